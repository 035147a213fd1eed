// Collision layer: polygon outlines in the world plane. A loaded client map keeps it empty;
// only an expansion parses the body, and hands the outlines to the path-data build. Bodies
// are outside data: every count and vertex is checked against the body's end and against the
// declared vertex total, and a failure frees whatever was built.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr uint32_t COLLISION_MAGIC = 0xFA9A8550;
constexpr uint8_t COLLISION_VERSION = 0;
constexpr uint32_t COLLISION_HEADER_BYTES = 9; // magic, version, polygon count, vertex count
constexpr uint32_t COLLISION_VERTEX_BYTES = 9; // s32 x, s32 y, u8 flags
constexpr uint32_t COLLISION_EDGE_MARK_A = 1;  // vertex flags: the edge from here is marked
constexpr uint32_t COLLISION_EDGE_MARK_B = 2;
constexpr uint16_t COLLISION_FIRST_MARK = 0x8000;

struct MapCollisionVertex {
    float x, y;
    uint32_t flags;
};

struct MapCollisionPolygon {
    uint32_t count;
    MapCollisionVertex* first; // into the layer's vertex array
};

struct MapCollision {
    TArray<MapCollisionPolygon*> polygons;
    TArray<MapCollisionVertex> vertices; // sized once, so the polygons' pointers stay valid
};

// clang-format off
MapCollision* CollisionCreate();                          // an empty layer
// parse 0: an empty layer, the body unread (a loaded map); 1: the body's outlines; null: broken.
MapCollision* CollisionCreateFromData(uint32_t bytes, const uint8_t* data, uint32_t parse);
void     CollisionDestroy(MapCollision* collision);        // null ignored
// clang-format on
