// Inside the terrain queries: the disc's rectangles, the triangle test and the cell walk that
// the altitude queries, the level-of-detail variant and the overlay geometry share.
#pragma once

#include "engine/map/terrain/trnapi.h"

#include <cstdint>

constexpr uint32_t TRN_QUERY_TASK_BUDGET = 3; // what a query lets the updater spend on a chunk
constexpr uint32_t TRN_BOX_CHILDREN = 4;
constexpr uint32_t TRN_MAX_LEAF_INDICES = 6 * 1024; // a leaf box of 32 cells, two triangles each
constexpr uint32_t TRN_QUERY_ALTITUDE = 1;
constexpr uint32_t TRN_QUERY_NORMAL = 2;

struct TrnQueryAccum {
    uint32_t flags;
    float altitude;  // the smallest z found; +infinity before
    float normal[3]; // the sum of the touched triangles' unit face normals
};

// clang-format off
// Samples (x0, y0, x1, y1, end exclusive) and chunks under the disc's square clipped to the
// terrain; false when the disc misses it. The radius is not 0.
bool TrnQueryDiscRect(const TerrainObject* terrain, const TrnDisc& disc, uint32_t samples[4],
                      uint32_t chunks[4]);
// Corners relative to the disc centre; true when the triangle touches the disc of radius r.
bool TrnTriangleTouchesDisc(const float a[3], const float b[3], const float c[3], float r,
                            TrnQueryAccum* acc);
// The full-resolution triangles of chunk (cx, cy)'s cells within samples.
bool TrnQueryChunkCells(const TerrainObject* terrain, const TrnDisc& disc,
                        const uint32_t samples[4], uint32_t cx, uint32_t cy, TrnQueryAccum* acc);
// clang-format on
