#include "external/smx/src/smx_api.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

using namespace Smx;

Result SmxSystemValidate(SmxSystem system, SystemI** out) {
    if (!system)
        return ResultInvalidHandle;
    if (!out)
        return ResultInvalidParam;
    if (const Result result = SystemI::validate(system))
        return result;
    *out = system;
    return ResultOk;
}

Result SmxSoundValidate(SmxSound sound, SoundI** out) {
    if (!sound)
        return ResultInvalidHandle;
    if (!out)
        return ResultInvalidParam;
    *out = sound;
    return ResultOk;
}

Result SmxSystemFindByIndex(int index, SystemI** out) {
    return SystemI::findByIndex(index, out);
}

Result SmxChannelValidate(SmxChannel channel, ChannelI** out) {
    if (!out)
        return ResultInvalidParam;
    *out = nullptr;
    SystemI* system = nullptr;
    if (SmxSystemFindByIndex(int(channel >> 28), &system) != ResultOk)
        return ResultInvalidHandle;
    return system->validateChannel(channel, out);
}

// The system behind a handle, or the validator's code.
#define SMX_SYSTEM(handle)                                                                         \
    SystemI* object = nullptr;                                                                     \
    if (const Result check = SmxSystemValidate(handle, &object))                                   \
    return check

#define SMX_CHANNEL(handle)                                                                        \
    ChannelI* object = nullptr;                                                                    \
    if (const Result check = SmxChannelValidate(handle, &object))                                  \
    return check

Result SmxSystemCreate(SmxSystem* system) {
    if (!system)
        return ResultInvalidParam;
    return SystemI::create(system);
}

Result SmxSystemRelease(SmxSystem system) {
    SMX_SYSTEM(system);
    return object->release();
}

Result SmxSystemSetOutput(SmxSystem system, int type) {
    SMX_SYSTEM(system);
    return object->setOutput(type);
}

Result SmxSystemGetDriverCount(SmxSystem system, int* count) {
    SMX_SYSTEM(system);
    return object->getDriverCount(count);
}

Result SmxSystemGetDriverInfo(SmxSystem system, int driver, char* name, int length,
                              uint32_t* identifier) {
    SMX_SYSTEM(system);
    if (identifier)
        *identifier = 0; // the outputs here name their drivers without identifiers
    return object->getDriverInfo(driver, name, length);
}

Result SmxSystemGetDriverCaps(SmxSystem system, int driver, uint32_t* caps, int* minimumRate,
                              int* maximumRate, int* speakerMode) {
    SMX_SYSTEM(system);
    return object->getDriverCaps(driver, caps, minimumRate, maximumRate, speakerMode);
}

Result SmxSystemGetDriver(SmxSystem system, int* driver) {
    SMX_SYSTEM(system);
    return object->getDriver(driver);
}

Result SmxSystemSetSoftwareChannels(SmxSystem system, int count) {
    SMX_SYSTEM(system);
    return object->setSoftwareChannels(count);
}

Result SmxSystemSetDspBufferSize(SmxSystem system, uint32_t length, int count) {
    SMX_SYSTEM(system);
    return object->setDspBufferSize(length, count);
}

Result SmxSystemSetSpeakerMode(SmxSystem system, int mode) {
    SMX_SYSTEM(system);
    return object->setSpeakerMode(mode);
}

Result SmxSystemInit(SmxSystem system, int maxChannels, uint32_t flags, void* driverData) {
    SMX_SYSTEM(system);
    return object->init(maxChannels, flags, driverData);
}

Result SmxSystemUpdate(SmxSystem system) {
    SMX_SYSTEM(system);
    return object->update();
}

Result SmxSystemSet3DSettings(SmxSystem system, float doppler, float distanceFactor,
                              float rolloff) {
    SMX_SYSTEM(system);
    return object->set3DSettings(doppler, distanceFactor, rolloff);
}

Result SmxSystemSet3DListenerAttributes(SmxSystem system, int listener, const float* position,
                                        const float* velocity, const float* forward,
                                        const float* up) {
    SMX_SYSTEM(system);
    return object->set3DListenerAttributes(listener, position, velocity, forward, up);
}

Result SmxSystemGetHardwareChannels(SmxSystem system, int* twoD, int* threeD, int* total) {
    SMX_SYSTEM(system);
    return object->getHardwareChannels(twoD, threeD, total);
}

Result SmxSystemCreateSound(SmxSystem system, const char* nameOrData, uint32_t mode,
                            SoundCreateInfo* info, SmxSound* sound) {
    SMX_SYSTEM(system);
    return object->createSound(nameOrData, mode, info, sound);
}

Result SmxSystemPlaySound(SmxSystem system, int index, SmxSound sound, bool paused,
                          SmxChannel* channel) {
    SMX_SYSTEM(system);
    return object->playSound(index, sound, paused, channel);
}

Result SmxSystemGetChannel(SmxSystem system, int index, SmxChannel* channel) {
    SMX_SYSTEM(system);
    return object->getChannel(index, channel);
}

Result SmxSoundRelease(SmxSound sound) {
    SoundI* object = nullptr;
    if (const Result check = SmxSoundValidate(sound, &object))
        return check;
    return object->release(true);
}

Result SmxSoundLock(SmxSound sound, uint32_t offset, uint32_t length, void** pointer1,
                    void** pointer2, uint32_t* length1, uint32_t* length2) {
    SoundI* object = nullptr;
    if (const Result check = SmxSoundValidate(sound, &object))
        return check;
    if (object->m_openState.load() != 0)
        return ResultNotReady;
    return object->lock(offset, length, pointer1, pointer2, length1, length2);
}

Result SmxSoundUnlock(SmxSound sound, void* pointer1, void* pointer2, uint32_t length1,
                      uint32_t length2) {
    SoundI* object = nullptr;
    if (const Result check = SmxSoundValidate(sound, &object))
        return check;
    if (object->m_openState.load() != 0)
        return ResultNotReady;
    return object->unlock(pointer1, pointer2, length1, length2);
}

Result SmxChannelStop(SmxChannel channel) {
    SMX_CHANNEL(channel);
    return object->stop();
}

Result SmxChannelSetPaused(SmxChannel channel, bool paused) {
    SMX_CHANNEL(channel);
    return object->setPaused(paused);
}

Result SmxChannelSetVolume(SmxChannel channel, float volume) {
    SMX_CHANNEL(channel);
    return object->setVolume(volume);
}

Result SmxChannelSetFrequency(SmxChannel channel, float frequency) {
    SMX_CHANNEL(channel);
    return object->setFrequency(frequency);
}

Result SmxChannelSetPan(SmxChannel channel, float pan) {
    SMX_CHANNEL(channel);
    return object->setPan(pan);
}

Result SmxChannelGetPosition(SmxChannel channel, uint32_t* position, uint32_t unit) {
    ChannelI* object = nullptr;
    if (const Result check = SmxChannelValidate(channel, &object)) {
        if (position)
            *position = 0;
        return check;
    }
    return object->getPosition(position, unit);
}

Result SmxChannelSet3DAttributes(SmxChannel channel, const float* position, const float* velocity) {
    SMX_CHANNEL(channel);
    return object->set3DAttributes(position, velocity);
}

Result SmxChannelSet3DMinMaxDistance(SmxChannel channel, float minimum, float maximum) {
    SMX_CHANNEL(channel);
    return object->set3DMinMaxDistance(minimum, maximum);
}

Result SmxChannelIsPlaying(SmxChannel channel, bool* playing) {
    ChannelI* object = nullptr;
    if (const Result check = SmxChannelValidate(channel, &object)) {
        if (playing)
            *playing = false;
        return check;
    }
    return object->isPlaying(playing);
}

Result SmxChannelSetLoopCount(SmxChannel channel, int count) {
    SMX_CHANNEL(channel);
    return object->setLoopCount(count);
}
