// The list of audio endpoints (playback and capture devices) behind every audio face. Each
// endpoint has a mix format and a sink (playback) or a test signal (capture). The program
// lists one playback endpoint on ALSA's default PCM the first time a face enumerates, none
// when that PCM does not open; tests
// switch to the test list first and add endpoints on capture or null sinks, so they never
// open a real device.
#pragma once

#include "platform/audio/audiosink.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class AudioEndpointKind { Playback, Capture };

struct AudioEndpointInfo {
    AudioEndpointKind kind;
    const char* name;          // the device description
    const char* interfaceName; // the friendly name of its interface
    uint32_t mixRate;
    uint16_t mixChannels;
    bool mixRateOnly; // refuses every other rate
};

struct AudioEndpointEntry {
    uint32_t id;
    AudioEndpointKind kind;
    std::string name;
    std::string interfaceName;
    uint32_t mixRate;
    uint16_t mixChannels;
    bool mixRateOnly;
    std::shared_ptr<AudioSink> sink;
};

// The ALSA PCM the program plays into.
constexpr const char* AUDIO_DEFAULT_PCM = "default";

// clang-format off
uint32_t AudioEndpointAdd(AudioEndpointKind kind, const char* name); // 48 kHz stereo, null sink; id, never 0
uint32_t AudioEndpointAddDevice(const AudioEndpointInfo& info, std::shared_ptr<AudioSink> sink);
bool     AudioEndpointRemove(uint32_t id);                           // false when unknown; open streams fail
unsigned AudioEndpointCount(AudioEndpointKind kind);
bool     AudioEndpointIsPresent(uint32_t id);
void     AudioEndpointSetDefault(AudioEndpointKind kind, uint32_t id); // 0: no default
uint32_t AudioEndpointDefault(AudioEndpointKind kind);                 // 0: none
std::vector<AudioEndpointEntry> AudioEndpointList(AudioEndpointKind kind); // in the order added
bool     AudioEndpointFind(uint32_t id, AudioEndpointEntry* entry);

void     AudioEndpointsOpenSystem();   // once: the program's endpoint, unless tests took over
void     AudioEndpointsUseTest();      // empties the list; the program's device is never opened
void     AudioEndpointsOpenSystemOn(const char* pcmName); // tests: the program's list, on this PCM
std::string AudioEndpointsSystemError(); // why the program's PCM did not open; empty when it did or was not tried
// clang-format on
