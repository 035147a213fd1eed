// Inside the frontier: the field, the raster, the contour chains and the strips, each a
// function of its inputs so that tests compare values at points.
#pragma once

#include <cstdint>
#include <vector>

#include "hv/ui/game/map/gmmapfrontier.h"

constexpr uint32_t GM_MAP_FRONTIER_STATES = 2;
constexpr float GM_MAP_FRONTIER_CELL = 25.0f;
constexpr float GM_MAP_FRONTIER_RAMP_LOW = 0.17f;
constexpr float GM_MAP_FRONTIER_RAMP_HIGH = 0.18f;
constexpr float GM_MAP_FRONTIER_WIDTH = 32.0f; // the band reaches this far outside the contour
constexpr float GM_MAP_FRONTIER_U_WRAP = 1000.0f;
constexpr uint32_t GM_MAP_FRONTIER_MAX_CELLS = 4096; // raster columns or rows at most

struct GmMapFrontierPoint {
    uint32_t mission, state;
    float x, y; // map pixels, y negated
};

struct GmMapFrontierField {
    float k, s, e, t;
    float e2, c0, m, offset; // derived
};

struct GmMapFrontierSample {
    float value;
    float gradient[2];
    float other; // the other states' density
};

struct GmMapFrontierRaster {
    float x0, y0; // the lower-left corner
    uint32_t columns, rows;
};

struct GmMapFrontierCrossing {
    float x, y;
    float gradient[2];
    float other;
};

// A strip vertex: position, colour, texture coordinates (format position | diffuse | set 0).
struct GmMapFrontierVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct GmMapFrontierRecord {
    uint32_t state;
    HGrMaterial material = nullptr;
    float textureScale = 0.5f;
    HGrModel model = nullptr;
    bool dirty = true;
};

struct GmMapFrontier {
    uint32_t mapKind = 0, world = 0;
    std::vector<GmMapFrontierPoint> points;
    std::vector<GmMapFrontierRecord> records;
    GmMapFrontierField field = {};
    float cell = GM_MAP_FRONTIER_CELL;
    float ramp[2] = {GM_MAP_FRONTIER_RAMP_LOW, GM_MAP_FRONTIER_RAMP_HIGH};
};

// clang-format off
GmMapFrontierField  GmMapFrontierMakeField(float a, float s, float e, float t);
GmMapFrontierSample GmMapFrontierEvaluate(const GmMapFrontierField& field,
                                          const std::vector<GmMapFrontierPoint>& points,
                                          uint32_t state, float x, float y);
// The box of the points grown by e, in cells; false (logged when not a number) when unusable.
bool GmMapFrontierRasterBounds(const std::vector<GmMapFrontierPoint>& points, float e,
                               float cell, GmMapFrontierRaster* raster);
// The zero contour of a state's field as chains of crossings in raster order; a closed loop
// ends with its first crossing again.
std::vector<std::vector<GmMapFrontierCrossing>>
                    GmMapFrontierExtract(const GmMapFrontierField& field,
                                         const std::vector<GmMapFrontierPoint>& points,
                                         uint32_t state, const GmMapFrontierRaster& raster,
                                         float cell);
uint32_t            GmMapFrontierAlpha(float other, const float ramp[2]); // 0..255
// The strips of the chains: quads of inner and outer vertices, two triangles each.
void                GmMapFrontierBuildStrips(const std::vector<std::vector<GmMapFrontierCrossing>>& chains,
                                             float textureScale, const float ramp[2],
                                             std::vector<GmMapFrontierVertex>* vertices,
                                             std::vector<uint16_t>* indices);
// clang-format on
