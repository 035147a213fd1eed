// Terrain: the ground of one map. The map makes it through its Terrain chunk (empty for a
// map rectangle, or imported from the expanded Terrain body) and destroys it with the map.
// Terrain bodies are outside data: one that does not import yields null, logged.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct TerrainObject;

// clang-format off
TerrainObject* TerrainCreate(const float mapRect[4], uint32_t mapFlags);   // an empty terrain
// The terrain of an expanded Terrain body; deps lists the body's files (may be just "").
TerrainObject* TerrainCreateFromData(const float mapRect[4], uint32_t mapFlags, uint32_t bytes,
                                     const uint8_t* data, const char16_t* deps,
                                     MsProgress* progress);
void           TerrainDestroy(TerrainObject* terrain);
// Expands a stored Terrain body into dest; false: the body does not expand.
bool           TerrainBloat(const float mapRect[4], uint32_t mapFlags, uint32_t bytes,
                            const uint8_t* data, MsProgress* progress, TArray<uint8_t>* dest);
// clang-format on
