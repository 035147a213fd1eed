// The multimedia wave face: wave-out over a playback endpoint and wave-in over a capture
// endpoint. Devices are the endpoints in the order listed; AUDIO_WAVE_MAPPER is the default
// one. Wave-out plays its queued headers by the audio clock, looping headers endlessly; the
// byte position is 64 bits wide, so it does not wrap. On a sink with a device queue the
// headers play no faster than the queue takes them, and the position is what the listener
// has heard. Wave-in fills its queued headers from
// a driver thread (an audio timer) and reports each full one through the callback.
#pragma once

#include "platform/audio/audioformat.h"

#include <cstdint>

struct AudioWaveOut;
struct AudioWaveIn;

struct AudioWaveHeader {
    uint8_t* data;
    uint32_t bufferLength;
    uint32_t bytesRecorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
};

struct AudioWaveOutCaps {
    uint16_t manufacturer;
    uint16_t product;
    uint32_t driverVersion;
    char productName[32];
    uint32_t formats;
    uint16_t channels;
    uint32_t support;
};

struct AudioWaveInCaps {
    uint16_t manufacturer;
    uint16_t product;
    uint32_t driverVersion;
    char productName[32];
    uint32_t formats;
    uint16_t channels;
};

using AudioWaveInProc = void (*)(AudioWaveIn* handle, uint32_t message, void* instance,
                                 AudioWaveHeader* header);

constexpr uint32_t AUDIO_WAVE_MAPPER = 0xFFFFFFFF;
constexpr uint32_t AUDIO_MM_OK = 0;
constexpr uint32_t AUDIO_MM_BADDEVICEID = 2;
constexpr uint32_t AUDIO_MM_ALLOCATED = 4;
constexpr uint32_t AUDIO_MM_INVALHANDLE = 5;
constexpr uint32_t AUDIO_MM_NODRIVER = 6; // the endpoint went away
constexpr uint32_t AUDIO_MM_INVALPARAM = 11;
constexpr uint32_t AUDIO_WAVERR_BADFORMAT = 32;
constexpr uint32_t AUDIO_WAVERR_UNPREPARED = 34;
constexpr uint32_t AUDIO_WHDR_DONE = 0x01;
constexpr uint32_t AUDIO_WHDR_PREPARED = 0x02;
constexpr uint32_t AUDIO_WHDR_BEGINLOOP = 0x04;
constexpr uint32_t AUDIO_WHDR_ENDLOOP = 0x08;
constexpr uint32_t AUDIO_WHDR_INQUEUE = 0x10;
constexpr uint32_t AUDIO_WIM_OPEN = 0x3BE;
constexpr uint32_t AUDIO_WIM_CLOSE = 0x3BF;
constexpr uint32_t AUDIO_WIM_DATA = 0x3C0;
constexpr uint32_t AUDIO_WAVE_IN_PERIOD_MS = 5; // the driver thread's pass

// Fault names: "waveOutOpen", "waveOutPrepareHeader", "waveOutWrite", "waveInOpen",
// "waveInPrepareHeader", "waveInAddBuffer", "waveInStart".
// clang-format off
uint32_t AudioWaveOutGetNumDevs();
uint32_t AudioWaveOutGetDevCaps(uint32_t device, AudioWaveOutCaps* caps);
uint32_t AudioWaveOutOpen(AudioWaveOut** handle, uint32_t device, const AudioWaveFormat* format);
uint32_t AudioWaveOutPrepareHeader(AudioWaveOut* handle, AudioWaveHeader* header);
uint32_t AudioWaveOutUnprepareHeader(AudioWaveOut* handle, AudioWaveHeader* header);
uint32_t AudioWaveOutWrite(AudioWaveOut* handle, AudioWaveHeader* header);
uint32_t AudioWaveOutGetPosition(AudioWaveOut* handle, uint64_t* bytes); // bytes played
uint32_t AudioWaveOutReset(AudioWaveOut* handle);   // stops; every header back, position 0
uint32_t AudioWaveOutClose(AudioWaveOut* handle);

uint32_t AudioWaveInGetNumDevs();
uint32_t AudioWaveInGetDevCaps(uint32_t device, AudioWaveInCaps* caps);
uint32_t AudioWaveInOpen(AudioWaveIn** handle, uint32_t device, const AudioWaveFormat* format,
                         AudioWaveInProc proc, void* instance);
uint32_t AudioWaveInPrepareHeader(AudioWaveIn* handle, AudioWaveHeader* header);
uint32_t AudioWaveInUnprepareHeader(AudioWaveIn* handle, AudioWaveHeader* header);
uint32_t AudioWaveInAddBuffer(AudioWaveIn* handle, AudioWaveHeader* header);
uint32_t AudioWaveInStart(AudioWaveIn* handle);
uint32_t AudioWaveInReset(AudioWaveIn* handle);     // stops; queued headers come back done
uint32_t AudioWaveInClose(AudioWaveIn* handle);
// clang-format on
