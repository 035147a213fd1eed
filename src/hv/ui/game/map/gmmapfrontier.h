// The explored-area frontier of the world map: a soft band along the borders between regions.
// Control points (one per mission location, tagged with its location state) make a scalar
// field per state; its zero contour, traced on a raster with marching squares, is linked into
// chains, and each chain becomes a textured strip that fades in only where the other state's
// density is high. One model per state; only maps of kind 2 have a frontier.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/grmodel.h"

struct GmMapFrontier;

constexpr uint32_t GM_MAP_FRONTIER_KIND = 2;           // the map kind that has a frontier
constexpr uint32_t GM_MAP_FRONTIER_TEXTURE_0 = 897000; // the band of state 0 (content)
constexpr uint32_t GM_MAP_FRONTIER_TEXTURE_1 = 897001; // the band of state 1

// clang-format off
GmMapFrontier* GmMapFrontierCreate(uint32_t mapKind, uint32_t world);
void GmMapFrontierDestroy(GmMapFrontier* frontier);          // null allowed
// Kernel scale 1/a, falloff from s to e (s < e), threshold t; a change dirties the models.
void GmMapFrontierSetField(GmMapFrontier* frontier, float a, float s, float e, float t);
void GmMapFrontierUpdate(GmMapFrontier* frontier);           // control points from the missions
// Appends a new reference to each state's model (map kind 2 only); models must be empty.
void GmMapFrontierGetModels(GmMapFrontier* frontier, std::vector<HGrModel>* models);
// clang-format on
