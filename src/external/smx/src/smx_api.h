// The library's entry points: plain functions over opaque handles. Each checks its handle,
// forwards to one operation of the object behind it and returns that operation's result
// code unchanged (0 success; the codes are those of smx_result.h). They add no locking:
// the caller serialises every call. A channel handle packs the system index (bits 31-28),
// the channel index (27-16) and a generation (15-0; 0 reaches the slot whatever plays).
#pragma once

#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {
class ChannelI;
class SoundI;
class SystemI;
struct SoundCreateInfo;
} // namespace Smx

using SmxSystem = Smx::SystemI*;
using SmxSound = Smx::SoundI*;
using SmxChannel = uint32_t;

// clang-format off
Smx::Result SmxSystemCreate(SmxSystem* system);                  // 42 with 15 systems alive
Smx::Result SmxSystemRelease(SmxSystem system);
Smx::Result SmxSystemSetOutput(SmxSystem system, int type);       // 0 chooses automatically
Smx::Result SmxSystemGetDriverCount(SmxSystem system, int* count);
Smx::Result SmxSystemGetDriverInfo(SmxSystem system, int driver, char* name, int length, uint32_t* identifier);
Smx::Result SmxSystemGetDriverCaps(SmxSystem system, int driver, uint32_t* caps, int* minimumRate, int* maximumRate, int* speakerMode);
Smx::Result SmxSystemGetDriver(SmxSystem system, int* driver);
Smx::Result SmxSystemSetSoftwareChannels(SmxSystem system, int count);
Smx::Result SmxSystemSetDspBufferSize(SmxSystem system, uint32_t length, int count);
Smx::Result SmxSystemSetSpeakerMode(SmxSystem system, int mode);
Smx::Result SmxSystemInit(SmxSystem system, int maxChannels, uint32_t flags, void* driverData);
Smx::Result SmxSystemUpdate(SmxSystem system);
Smx::Result SmxSystemSet3DSettings(SmxSystem system, float doppler, float distanceFactor, float rolloff);
Smx::Result SmxSystemSet3DListenerAttributes(SmxSystem system, int listener, const float* position, const float* velocity, const float* forward, const float* up);
Smx::Result SmxSystemGetHardwareChannels(SmxSystem system, int* twoD, int* threeD, int* total);
Smx::Result SmxSystemCreateSound(SmxSystem system, const char* nameOrData, uint32_t mode, Smx::SoundCreateInfo* info, SmxSound* sound);
Smx::Result SmxSystemPlaySound(SmxSystem system, int index, SmxSound sound, bool paused, SmxChannel* channel);
Smx::Result SmxSystemGetChannel(SmxSystem system, int index, SmxChannel* channel);
Smx::Result SmxSoundRelease(SmxSound sound);
Smx::Result SmxSoundLock(SmxSound sound, uint32_t offset, uint32_t length, void** pointer1, void** pointer2, uint32_t* length1, uint32_t* length2);
Smx::Result SmxSoundUnlock(SmxSound sound, void* pointer1, void* pointer2, uint32_t length1, uint32_t length2);
Smx::Result SmxChannelStop(SmxChannel channel);
Smx::Result SmxChannelSetPaused(SmxChannel channel, bool paused);
Smx::Result SmxChannelSetVolume(SmxChannel channel, float volume);
Smx::Result SmxChannelSetFrequency(SmxChannel channel, float frequency);
Smx::Result SmxChannelSetPan(SmxChannel channel, float pan);
Smx::Result SmxChannelGetPosition(SmxChannel channel, uint32_t* position, uint32_t unit); // 0 on a handle error
Smx::Result SmxChannelSet3DAttributes(SmxChannel channel, const float* position, const float* velocity);
Smx::Result SmxChannelSet3DMinMaxDistance(SmxChannel channel, float minimum, float maximum);
Smx::Result SmxChannelIsPlaying(SmxChannel channel, bool* playing);  // false on a handle error
Smx::Result SmxChannelSetLoopCount(SmxChannel channel, int count);

// The handle checks the entry points make.
Smx::Result SmxSystemValidate(SmxSystem system, Smx::SystemI** out);
Smx::Result SmxSoundValidate(SmxSound sound, Smx::SoundI** out);
Smx::Result SmxChannelValidate(SmxChannel channel, Smx::ChannelI** out);
Smx::Result SmxSystemFindByIndex(int index, Smx::SystemI** out); // 37 when no live system has it
// clang-format on
