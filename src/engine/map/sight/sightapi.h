// Sight layer. Not built yet: a map gets an empty Sight record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct Props;
struct Zones;
struct Sight;

// clang-format off
Sight* SightCreate(const uint32_t guid[4], const float rect[4]); // an empty record
void SightDestroy(Sight* sight); // frees the record; null ignored
Sight* SightImport(const uint32_t guid[4], const float rect[4], uint32_t bytes, const uint8_t* data); // null: not built yet (logged once)
bool SightBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, Props* props, Zones* zones, MsProgress* progress, TArray<uint8_t>* dest); // false: not built yet (logged once)
// clang-format on
