// Collision layer. Not built yet: a map gets an empty Collision record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Collision;

// clang-format off
Collision* CollisionCreate(); // an empty record
void CollisionDestroy(Collision* collision); // frees the record; null ignored
Collision* CollisionCreateFromData(uint32_t bytes, const uint8_t* data); // null: not built yet (logged once)
// clang-format on
