// Flag markers: up to eight numbered markers the player places on the ground through the
// compass, each an endless ghost effect standing at the flag's place.
#pragma once

#include <cstdint>

constexpr uint32_t AV_FLAGS = 8;
constexpr uint32_t AV_FLAG_GHOST_FLAGS = 2; // made even when the file is not preloaded

struct AvFlagPlace {
    float x, y;
    uint32_t plane;
};

// clang-format off
uint32_t AvFlagGetFile(uint32_t flag);                  // the marker effect's archive file
// Replaces the flag's marker; a hidden interface leaves the flag cleared, and a marker whose
// file cannot start shows nothing (logged).
void     AvFlagSet(uint32_t flag, const AvFlagPlace& place);
void     AvFlagClear(uint32_t flag);                    // a flag never set: nothing
bool     AvFlagIsShown(uint32_t flag);
void     AvFlagShutdown();
// clang-format on

// The compass window's name for clearing.
inline void AvFlagRemove(uint32_t flag) {
    AvFlagClear(flag);
}
