// Sight layer: whether a segment (or a sphere swept along it) between two points is blocked by
// the convex solids of the map's placed models, and how far along it the first block lies. A
// 2-D tree over the map plane lists the placements; it is built once when the map is expanded
// (from the props and zones) and read from the Sight chunk afterwards.
// Rule: the import checks every offset and count of the chunk against its area, so a query
// never meets a damaged one; a body that fails a check fails the chunk.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

class MsProgress;
struct Props;
struct Zones;
struct Sight;

// The Sight chunk: a head, tagged areas 0 nodes, 1 placements, 2 models, then the end tag.
constexpr uint32_t SIGHT_MAGIC = 0x53474854; // "THGS" in file order
constexpr uint32_t SIGHT_VERSION = 2;
constexpr uint32_t SIGHT_HEAD_BYTES = 8;
constexpr uint32_t SIGHT_NODE_BYTES = 16;      // before its placement indices
constexpr uint32_t SIGHT_PLACEMENT_BYTES = 56; // model offset, 3 x 4 rows, key
constexpr uint32_t SIGHT_SOLID_HEAD_BYTES = 8; // flags, plane count
constexpr uint32_t SIGHT_PLANE_BYTES = 16;
constexpr uint32_t SIGHT_NO_KEY = 0xFFFFFFFF;
enum SightTag : uint32_t {
    SIGHT_TAG_NODES = 0,
    SIGHT_TAG_PLACEMENTS = 1,
    SIGHT_TAG_MODELS = 2,
    SIGHT_TAG_END = 255,
};

// Solid flags: bits 0 and 1 tie a solid to one placement state, bits 2 and 3 are its kinds.
enum : uint32_t {
    SIGHT_SOLID_STATE_1 = 0x1,
    SIGHT_SOLID_STATE_2 = 0x2,
    SIGHT_SOLID_KINDS = 0xC,
    SIGHT_SOLID_FLAGS = 0xF,
};
constexpr uint32_t SIGHT_DEFAULT_KINDS = 8; // what a kind mask of 0 stands for

// clang-format off
Sight*   SightCreate(const uint32_t guid[4], const float rect[4]); // no sight data: nothing blocks
Sight*   SightImport(const uint32_t guid[4], const float rect[4], uint32_t bytes, const uint8_t* data); // null (logged): damaged
void     SightDestroy(Sight* sight);                  // null is a broken invariant
// Appends the expanded body built from the props and zones of the expansion; false (logged)
// when the stripped body is damaged.
bool     SightBloat(const float rect[4], uint32_t flags, uint32_t bytes, const uint8_t* data, Props* props, Zones* zones, MsProgress* progress, TArray<uint8_t>* dest);
// 1 when the segment from -> to is blocked: fraction (set to 1 first) gets the first block's
// fraction of the segment. Radius > 0 sweeps a sphere. Without sight data: 0, fraction untouched.
uint32_t SightQueryLine(Sight* sight, const float from[3], const float to[3], uint32_t kindMask, float* fraction, float radius);
void     SightSetPlacementState(Sight* sight, uint32_t key, uint32_t state); // nothing for an unknown key
// clang-format on
