// Locations layer. Not built yet: a map gets an empty Locations record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Locations;

// clang-format off
Locations* LocationsCreate(); // an empty record
void LocationsDestroy(Locations* locations); // frees the record; null ignored
Locations* LocationsLoad(uint32_t bytes, const uint8_t* data); // null: not built yet (logged once)
bool LocationsExpand(uint32_t bytes, const uint8_t* data, TArray<uint8_t>* dest); // false: not built yet (logged once)
// clang-format on
