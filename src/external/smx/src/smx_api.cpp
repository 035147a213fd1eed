#include "external/smx/src/smx_api.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

Smx::Result SmxSystemValidate(SmxSystem system, Smx::SystemI** out) {
    if (!system)
        return Smx::ResultInvalidHandle;
    if (!out)
        return Smx::ResultInvalidParam;
    if (const Smx::Result result = Smx::SystemI::validate(system))
        return result;
    *out = system;
    return Smx::ResultOk;
}

Smx::Result SmxSoundValidate(SmxSound sound, Smx::SoundI** out) {
    if (!sound)
        return Smx::ResultInvalidHandle;
    if (!out)
        return Smx::ResultInvalidParam;
    *out = sound;
    return Smx::ResultOk;
}

Smx::Result SmxSystemFindByIndex(int index, Smx::SystemI** out) {
    return Smx::SystemI::findByIndex(index, out);
}

Smx::Result SmxChannelValidate(SmxChannel channel, Smx::ChannelI** out) {
    if (!out)
        return Smx::ResultInvalidParam;
    *out = nullptr;
    Smx::SystemI* system = nullptr;
    if (SmxSystemFindByIndex(int(channel >> 28), &system) != Smx::ResultOk)
        return Smx::ResultInvalidHandle;
    return system->validateChannel(channel, out);
}

// The system behind a handle, or the validator's code.
#define SMX_SYSTEM(handle)                                                                         \
    Smx::SystemI* object = nullptr;                                                                \
    if (const Smx::Result check = SmxSystemValidate(handle, &object))                              \
    return check

#define SMX_CHANNEL(handle)                                                                        \
    Smx::ChannelI* object = nullptr;                                                               \
    if (const Smx::Result check = SmxChannelValidate(handle, &object))                             \
    return check

Smx::Result SmxSystemCreate(SmxSystem* system) {
    if (!system)
        return Smx::ResultInvalidParam;
    return Smx::SystemI::create(system);
}

Smx::Result SmxSystemRelease(SmxSystem system) {
    SMX_SYSTEM(system);
    return object->release();
}

Smx::Result SmxSystemSetOutput(SmxSystem system, int type) {
    SMX_SYSTEM(system);
    return object->setOutput(type);
}

Smx::Result SmxSystemGetDriverCount(SmxSystem system, int* count) {
    SMX_SYSTEM(system);
    return object->getDriverCount(count);
}

Smx::Result SmxSystemGetDriverInfo(SmxSystem system, int driver, char* name, int length,
                                   uint32_t* identifier) {
    SMX_SYSTEM(system);
    if (identifier)
        *identifier = 0; // the outputs here name their drivers without identifiers
    return object->getDriverInfo(driver, name, length);
}

Smx::Result SmxSystemGetDriverCaps(SmxSystem system, int driver, uint32_t* caps, int* minimumRate,
                                   int* maximumRate, int* speakerMode) {
    SMX_SYSTEM(system);
    return object->getDriverCaps(driver, caps, minimumRate, maximumRate, speakerMode);
}

Smx::Result SmxSystemGetDriver(SmxSystem system, int* driver) {
    SMX_SYSTEM(system);
    return object->getDriver(driver);
}

Smx::Result SmxSystemSetSoftwareChannels(SmxSystem system, int count) {
    SMX_SYSTEM(system);
    return object->setSoftwareChannels(count);
}

Smx::Result SmxSystemSetDspBufferSize(SmxSystem system, uint32_t length, int count) {
    SMX_SYSTEM(system);
    return object->setDspBufferSize(length, count);
}

Smx::Result SmxSystemSetSpeakerMode(SmxSystem system, int mode) {
    SMX_SYSTEM(system);
    return object->setSpeakerMode(mode);
}

Smx::Result SmxSystemInit(SmxSystem system, int maxChannels, uint32_t flags, void* driverData) {
    SMX_SYSTEM(system);
    return object->init(maxChannels, flags, driverData);
}

Smx::Result SmxSystemUpdate(SmxSystem system) {
    SMX_SYSTEM(system);
    return object->update();
}

Smx::Result SmxSystemSet3DSettings(SmxSystem system, float doppler, float distanceFactor,
                                   float rolloff) {
    SMX_SYSTEM(system);
    return object->set3DSettings(doppler, distanceFactor, rolloff);
}

Smx::Result SmxSystemSet3DListenerAttributes(SmxSystem system, int listener, const float* position,
                                             const float* velocity, const float* forward,
                                             const float* up) {
    SMX_SYSTEM(system);
    return object->set3DListenerAttributes(listener, position, velocity, forward, up);
}

Smx::Result SmxSystemGetHardwareChannels(SmxSystem system, int* twoD, int* threeD, int* total) {
    SMX_SYSTEM(system);
    return object->getHardwareChannels(twoD, threeD, total);
}

Smx::Result SmxSystemCreateSound(SmxSystem system, const char* nameOrData, uint32_t mode,
                                 Smx::SoundCreateInfo* info, SmxSound* sound) {
    SMX_SYSTEM(system);
    return object->createSound(nameOrData, mode, info, sound);
}

Smx::Result SmxSystemPlaySound(SmxSystem system, int index, SmxSound sound, bool paused,
                               SmxChannel* channel) {
    SMX_SYSTEM(system);
    return object->playSound(index, sound, paused, channel);
}

Smx::Result SmxSystemGetChannel(SmxSystem system, int index, SmxChannel* channel) {
    SMX_SYSTEM(system);
    return object->getChannel(index, channel);
}

Smx::Result SmxSoundRelease(SmxSound sound) {
    Smx::SoundI* object = nullptr;
    if (const Smx::Result check = SmxSoundValidate(sound, &object))
        return check;
    return object->release(true);
}

Smx::Result SmxSoundLock(SmxSound sound, uint32_t offset, uint32_t length, void** pointer1,
                         void** pointer2, uint32_t* length1, uint32_t* length2) {
    Smx::SoundI* object = nullptr;
    if (const Smx::Result check = SmxSoundValidate(sound, &object))
        return check;
    if (object->m_openState.load() != 0)
        return Smx::ResultNotReady;
    return object->lock(offset, length, pointer1, pointer2, length1, length2);
}

Smx::Result SmxSoundUnlock(SmxSound sound, void* pointer1, void* pointer2, uint32_t length1,
                           uint32_t length2) {
    Smx::SoundI* object = nullptr;
    if (const Smx::Result check = SmxSoundValidate(sound, &object))
        return check;
    if (object->m_openState.load() != 0)
        return Smx::ResultNotReady;
    return object->unlock(pointer1, pointer2, length1, length2);
}

Smx::Result SmxChannelStop(SmxChannel channel) {
    SMX_CHANNEL(channel);
    return object->stop();
}

Smx::Result SmxChannelSetPaused(SmxChannel channel, bool paused) {
    SMX_CHANNEL(channel);
    return object->setPaused(paused);
}

Smx::Result SmxChannelSetVolume(SmxChannel channel, float volume) {
    SMX_CHANNEL(channel);
    return object->setVolume(volume);
}

Smx::Result SmxChannelSetFrequency(SmxChannel channel, float frequency) {
    SMX_CHANNEL(channel);
    return object->setFrequency(frequency);
}

Smx::Result SmxChannelSetPan(SmxChannel channel, float pan) {
    SMX_CHANNEL(channel);
    return object->setPan(pan);
}

Smx::Result SmxChannelGetPosition(SmxChannel channel, uint32_t* position, uint32_t unit) {
    Smx::ChannelI* object = nullptr;
    if (const Smx::Result check = SmxChannelValidate(channel, &object)) {
        if (position)
            *position = 0;
        return check;
    }
    return object->getPosition(position, unit);
}

Smx::Result SmxChannelSet3DAttributes(SmxChannel channel, const float* position,
                                      const float* velocity) {
    SMX_CHANNEL(channel);
    return object->set3DAttributes(position, velocity);
}

Smx::Result SmxChannelSet3DMinMaxDistance(SmxChannel channel, float minimum, float maximum) {
    SMX_CHANNEL(channel);
    return object->set3DMinMaxDistance(minimum, maximum);
}

Smx::Result SmxChannelIsPlaying(SmxChannel channel, bool* playing) {
    Smx::ChannelI* object = nullptr;
    if (const Smx::Result check = SmxChannelValidate(channel, &object)) {
        if (playing)
            *playing = false;
        return check;
    }
    return object->isPlaying(playing);
}

Smx::Result SmxChannelSetLoopCount(SmxChannel channel, int count) {
    SMX_CHANNEL(channel);
    return object->setLoopCount(count);
}
