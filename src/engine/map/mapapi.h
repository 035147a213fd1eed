// World map. Not built yet: only what the sound environment and the downloader ask of it,
// answering as when no map is loaded; received map files are stored as they came.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct MapPoint {
    float x, y, z;
};

constexpr uint32_t MAP_TEST_TERRAIN = 0x10;

// clang-format off
bool MapIsCreated();                                     // the calling thread's context holds a map
bool MapLineTest(const MapPoint* from, const MapPoint* to, uint32_t flags, float* hitFraction,
                 float* second);                         // a hit writes the nearest fraction
// Expands a received map file into the archive's map streams; nonzero on success.
uint32_t MapBloatBytes(uint32_t fileId, uint32_t bytes, const uint8_t* data, uint32_t reserved1,
                       uint32_t reserved2, uint32_t reserved3);
// The engine's terrain texture made from a received "OTTX" image; empty: keep the file as is.
void MapBloatTerrainTexture(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* newBytes);
// clang-format on
