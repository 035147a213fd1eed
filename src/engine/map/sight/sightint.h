// The sight layer's records and the steps its query and its tests share.
#pragma once

#include "engine/map/sight/sightapi.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The deepest node a query descends to; the import refuses deeper trees and the build stops
// splitting there, so a query's recursion stays bounded.
constexpr uint32_t SIGHT_MAX_DEPTH = 48;

struct SightData {
    uint32_t guid[4] = {};
    float rect[4] = {};
    TArray<uint8_t> nodes;
    TArray<uint8_t> placements;
    TArray<uint8_t> models;
    std::unordered_map<uint32_t, uint32_t> keyIndex; // key -> placement index; first wins
};

struct Sight {
    SightData data;
    TArray<uint32_t> stamps;
    TArray<uint32_t> states;
    uint32_t counter = 0;
    // How far a swept sphere of radius 1 can reach past a footprint: the largest world length
    // of a model unit over the placements times the farthest a solid's corner moves when its
    // planes move out by 1. The swept walk keeps this margin times the radius.
    float sweepReach = 1;
};

struct SightPlane {
    float n[3], d; // inside where n.q + d <= 0
};

// A corner of a convex solid: where three of its planes meet inside all the others, and how
// far it moves per unit the three planes move out.
struct SightCorner {
    float point[3];
    float move[3];
};

// clang-format off
void     SightSolidCorners(const std::vector<SightPlane>& planes, std::vector<SightCorner>* corners);
// Whether the segment a -> b (model space) meets the solid at offset in the model area, with its
// hit fraction; radius > 0 sweeps a sphere.
bool     SightSolidHit(const SightData& data, uint32_t solidOffset, const float a[3], const float b[3], float radius, float* fraction);
// Whether solid flags take part in a query of kindMask for a placement state.
bool     SightSolidApplies(uint32_t flags, uint32_t kindMask, uint32_t state);
// Model-space ends of a world segment for the placement's rows.
void     SightToModel(const SightData& data, uint32_t placement, const float from[3], const float to[3], float a[3], float b[3]);
bool     SightValidate(const SightData& data);      // every offset and count inside its area
float    SightSweepReach(const SightData& data);    // see Sight::sweepReach
// The three areas of the tree over rect for the solid placements of the props and zones.
bool     SightBuild(const float rect[4], Props* props, Zones* zones, TArray<uint8_t>* nodes, TArray<uint8_t>* placements, TArray<uint8_t>* models);
// clang-format on
