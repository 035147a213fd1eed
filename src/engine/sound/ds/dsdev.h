// The DirectSound output device: one DirectSound buffer per device sound, hardware voices
// for streams and duplicates while the card has them, EAX listener and sound environments
// up to EAX 3. DirectSound is found through the module table ("dsound.dll"). The device
// takes no lock: DirectSound's buffers are safe against the decode thread's calls.
#pragma once

#include "engine/sound/snddev.h"

#include <cstdint>

// clang-format off
SndDevice* DsDevGet();           // the one device object
int32_t    DsDevHardwareVoices(); // hardware streaming buffers and duplicates alive
int32_t    DsDevEaxInUse();       // min(detected, maximum, 3); 0 after a failed property set
// clang-format on
