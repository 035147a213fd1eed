// Map sound layer. Not built yet: a map gets an empty MapSound record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Environment;
struct MapSound;

// clang-format off
MapSound* MapSoundCreate(const float rect[4], Environment* env); // an empty record
void MapSoundDestroy(MapSound* sound); // frees the record; null ignored
MapSound* MapSoundImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps); // null: not built yet (logged once)
// clang-format on

// Until the layer is built there are no emitters to move.
void MapSoundUpdate(MapSound* sound, const float target[3]);
