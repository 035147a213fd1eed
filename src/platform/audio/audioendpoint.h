// The list of audio endpoints (playback and capture devices). The output stand-ins fill
// it; the sound library only counts it to notice a change of devices. Empty at start.
#pragma once

#include <cstdint>

enum class AudioEndpointKind { Playback, Capture };

// clang-format off
uint32_t AudioEndpointAdd(AudioEndpointKind kind, const char* name); // id, never 0
bool     AudioEndpointRemove(uint32_t id);                           // false when unknown
unsigned AudioEndpointCount(AudioEndpointKind kind);
// clang-format on
