// World map. Not built yet: only what the sound environment asks of it, answering as when no
// map is loaded.
#pragma once

#include <cstdint>

struct MapPoint {
    float x, y, z;
};

constexpr uint32_t MAP_TEST_TERRAIN = 0x10;

// clang-format off
bool MapIsCreated();                                     // the calling thread's context holds a map
bool MapLineTest(const MapPoint* from, const MapPoint* to, uint32_t flags, float* hitFraction,
                 float* second);                         // a hit writes the nearest fraction
// clang-format on
