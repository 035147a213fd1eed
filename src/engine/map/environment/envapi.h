// Environment layer. Not built yet: a map gets an empty Environment record, and a body of this
// layer is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct TerrainObject;
struct MapWater;
struct Environment;

// clang-format off
Environment* EnvCreate(const float rect[4]); // an empty record
void EnvDestroy(Environment* env); // frees the record; null ignored
Environment* EnvImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps, TerrainObject* terrain, MapWater* water); // null: not built yet (logged once)
// clang-format on
