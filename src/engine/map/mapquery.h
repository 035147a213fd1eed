// Questions about walking space on the current map: travel distances, direct walks and
// paths. The path data is not built yet, so only what needs no path data is answered:
// distances within one unit on a plane, a zero walk and a goal at the start.
#pragma once

#include <cstdint>

// A position in the four-word form the path code takes: plane 0 is the ground.
struct MapPos4 {
    float x;
    float y;
    uint32_t plane;
    float z;
};

// clang-format off
// Travel distance, at most limit + 1 (no path data: limit + 1 beyond straight reach).
float    MapQueryTravelDistance(const MapPos4& a, const MapPos4& b, float limit, bool straight);
// Walks from start along offset: up to maxCount points (no path data: none unless offset is 0).
void     MapWalkDirect(const MapPos4& start, const float offset[2], uint32_t flags,
                       uint32_t maxCount, uint32_t* pathCount, MapPos4* pathArray);
// A path of up to maxCount points to goal (no path data: the goal alone when it is the start).
void     MapFindPath(const MapPos4& start, const MapPos4& goal, float maxDistance,
                     uint32_t maxCount, uint32_t* pathCount, MapPos4* pathArray);
// clang-format on
