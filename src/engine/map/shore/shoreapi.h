// Shore layer: surf strips along the map's shoreline chains, built only for a window of at
// most 10 x 10 chunk-sized cells around the camera, each cell one model drawn twice with two
// wave phases. Bodies are outside data: a chain cut short, with fewer than two points, a bad
// opacity or a texture name past the list fails the import, and a failure frees everything.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Shore;
struct HandleRec;

constexpr uint32_t SHORE_MAGIC = 0x53484F52;
constexpr uint32_t SHORE_VERSION = 3;
constexpr uint32_t SHORE_TAG_END = 255;
constexpr uint32_t SHORE_CHAIN_LOOP = 1; // chain flags: closed

// clang-format off
Shore*   ShoreCreate(const float rect[4]);               // an empty layer over the map rectangle
Shore*   ShoreImport(const float rect[4], uint32_t bytes, const uint8_t* data, const char16_t* deps); // null: broken
void     ShoreDestroy(Shore* shore);                     // null ignored
// Moves the window with the camera and advances the waves; water at or below 0 lifts them.
void     ShoreUpdate(Shore* shore, float seconds, float waterLevel, const float eye[3]);
void     ShoreSetLight(Shore* shore, const float direction[3], const uint8_t diffuseColor[3],
                       float diffuse, const uint8_t ambientColor[3], float ambient);
void     ShoreDraw(Shore* shore, TArray<HandleRec*>* models); // the cells the camera sees
// clang-format on
