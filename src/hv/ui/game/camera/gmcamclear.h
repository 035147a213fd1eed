// The camera's terrain clearance split into its geometry and its map queries: the limiter's
// walk over a terrain profile and the sweep over a patch of the height grid work on what they
// are given, so the terrain of the current map and a test's terrain take the same path.
#pragma once

#include <cstdint>
#include <vector>

#include "hv/ui/game/camera/gmcamint.h"

constexpr float GM_CAM_CELL = 96;            // the terrain's sample spacing
constexpr float GM_CAM_SWEEP_HEIGHT = 10000; // the sweep drops its sphere from this far above
constexpr float GM_CAM_LIMIT_CLEARANCE = 40; // the ray's clearance at the camera's distance
constexpr float GM_CAM_LIMIT_NEAR = 25;      // profile points this close never raise the ray

// Vertices (col0 .. col0 + cols - 1, row0 .. row0 + rows - 1) of a height grid whose vertex
// (0, 0) lies at (x0, y1) and whose rows run toward smaller y; heights row by row.
struct GmCamHeightPatch {
    float x0, y1;
    uint32_t col0, row0;
    uint32_t cols, rows;
    std::vector<float> heights;
};

// clang-format off
// The limiter's walk over the world points already in state.m_lineList (in order from base);
// the list is rewritten as (distance from base, 0, height over the ray's clearance).
float GmCamLimitProfile(GmCamState& state, float slope, float distance, const float base[3]);
// The sweep from above over the patch's cells; false when the sphere rests on none of them.
bool  GmCamSweepPatch(const GmCamHeightPatch& patch, const float point[3], float radius, float out[3]);
// clang-format on
