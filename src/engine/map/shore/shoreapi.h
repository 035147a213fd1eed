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

// Until the layer is built the shore has nothing to move, light or draw.
struct HandleRec;
// clang-format off
void ShoreUpdate(Shore* shore, float seconds, float waterLevel, const float eye[3]);
void ShoreSetLight(Shore* shore, const float direction[3], const uint8_t diffuseColor[3],
                   float diffuse, const uint8_t ambientColor[3], float ambient);
void ShoreDraw(Shore* shore, TArray<HandleRec*>* models);
// clang-format on
