// The path debug view's geometry: the ground path map's walls as the view draws them, and
// their vertical bands gathered into geosets small enough for 16-bit indices.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/path/pathint.h"

struct PathDebugSegment {
    float x0, y0, x1, y1;
    bool operator==(const PathDebugSegment&) const = default;
};

// One geoset's worth of bands: x, y, z per vertex and triangles of u16 indices.
struct PathDebugGeoset {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

// The ground's altitude at a point (the map answers it).
using PathAltitudeProc = float (*)(uintptr_t user, float x, float y);

constexpr float PATH_DEBUG_BAND_HALF = 100.0f;        // a band reaches this far above and below
constexpr uint32_t PATH_DEBUG_GEOSET_INDICES = 60000; // a geoset closes past this many

constexpr uint32_t PATH_DEBUG_TEX_OP = 7; // blend by the texture's alpha
constexpr uint32_t PATH_DEBUG_MATERIAL_FLAGS = 128;
constexpr uint32_t PATH_DEBUG_CYLINDER_SIDES = 16;
constexpr float PATH_DEBUG_ALTITUDE_RADIUS = 10.0f; // the map's altitude query radius

// clang-format off
// enable: builds the model in the colour (0xAARRGGBB), or recolours it when built; else
// closes it. Without path maps nothing is built.
void PathDebugBuild(Path* path, bool enable, uint32_t color, PathAltitudeProc altitude, uintptr_t user);
void PathDebugToggle(Path* path, uint32_t color, PathAltitudeProc altitude, uintptr_t user); // on when off
void PathDebugCollect(const Path* path, TArray<HandleRec*>* models); // the model, when on
void PathDebugWalls(const Path* path, std::vector<PathDebugSegment>* walls); // path map 0, trapezoid order
void PathDebugBands(const std::vector<PathDebugSegment>& walls, PathAltitudeProc altitude, uintptr_t user,
                    std::vector<PathDebugGeoset>* geosets);
// clang-format on
