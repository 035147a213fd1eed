// Path data. Not built yet: a map gets an empty Path record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct TerrainObject;
struct Props;
struct Zones;
struct Collision;
struct Path;

// clang-format off
Path* PathCreate(const uint32_t guid[4], uint32_t startCount, const float* startPoints); // an empty record
void PathDestroy(Path* path); // frees the record; null ignored
Path* PathCreateFromData(const uint32_t guid[4], uint32_t bytes, const uint8_t* data, MsProgress* progress); // null: not built yet (logged once)
bool PathBloat(uint32_t level, const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, TerrainObject* terrain, Props* props, Zones* zones, Collision* collision, MsProgress* progress, TArray<uint8_t>* dest); // false: not built yet (logged once)
// clang-format on
