// Shore layer. Not built yet: a map gets an empty Shore record, and a body of this layer
// is refused ("not built", logged once), so no map is built from half of its chunks.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Shore;

// clang-format off
Shore* ShoreCreate(const float rect[4]); // an empty record
void ShoreDestroy(Shore* shore); // frees the record; null ignored
Shore* ShoreImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps); // null: not built yet (logged once)
// clang-format on
