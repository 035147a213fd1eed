// Occluders layer. Not built yet: a map gets an empty Occluders record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Occluders;

// clang-format off
Occluders* OccludersCreate(); // an empty record
void OccludersDestroy(Occluders* occluders); // frees the record; null ignored
Occluders* OccludersImport(uint32_t bytes, const uint8_t* data, const char16_t* deps); // null: not built yet (logged once)
// clang-format on

// Until the layer is built there are no occluders near any point: the count is 0.
uint32_t OccludersGatherPolys(Occluders* occluders, const float eye[3], TArray<float>* points);
