// Occluders layer: the map's occlusion polygons, never drawn, handed each frame to the graphics
// core's culling when their centroids lie within 20000 units of the camera. A search tree over
// the centroids is built lazily at the first search after an addition.
// Rule: the core reads four points per occluder, so only four-point records are imported.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

struct Occluders;

// The Occluders chunk, read in the stripped tag form (tag byte, no length) at every stage.
constexpr uint32_t OCCLUDERS_MAGIC = 0x46554342; // "BCUF" in file order
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr uint32_t OCCLUDERS_HEAD_BYTES = 8;
constexpr uint32_t OCCLUDERS_TAG_LIST = 0;
constexpr uint32_t OCCLUDERS_TAG_END = 255;
constexpr uint32_t OCCLUDERS_RECORD_HEAD_BYTES = 5; // point count byte, u32 id
constexpr uint32_t OCCLUDER_POINTS = 4;             // what the culling reads per occluder
constexpr float OCCLUDERS_SEARCH_RADIUS = 20000.0f;

// clang-format off
Occluders* OccludersCreate();                           // an empty layer
void     OccludersDestroy(Occluders* occluders);        // null ignored
Occluders* OccludersImport(uint32_t bytes, const uint8_t* data, const char16_t* deps); // null (logged): damaged
uint32_t OccludersAdd(Occluders* occluders, uint32_t count, const float* points, uint32_t id); // its index
// Appends the points (x, y, z each) of the occluders near eye; returns how many occluders.
uint32_t OccludersGatherPolys(Occluders* occluders, const float eye[3], TArray<float>* points);
void     OccludersShowRequest();                        // only logs: they are never shown
// clang-format on
