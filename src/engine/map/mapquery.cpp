// Map queries answered without path data: the search steps wait for the path layer.
#include "engine/map/mapquery.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// Within this squared distance a goal is the start.
constexpr float GOAL_EPSILON_SQ = 1.1920929e-07f;

} // namespace

float MapQueryTravelDistance(const MapPos4& a, const MapPos4& b, float limit, bool straight) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float distSq = dx * dx + dy * dy;
    if ((a.plane == b.plane && distSq <= 1.0f) || straight)
        return std::fmin(std::sqrt(distSq), limit + 1);
    // A path would be searched here; without path data none is found.
    return limit + 1;
}

void MapWalkDirect(const MapPos4& start, const float offset[2], uint32_t, uint32_t maxCount,
                   uint32_t* pathCount, MapPos4* pathArray) {
    ASSERT(maxCount);
    ASSERT(pathCount);
    ASSERT(pathArray);
    *pathCount = 0;
    if (offset[0] == 0 && offset[1] == 0) {
        pathArray[0] = start;
        *pathCount = 1;
    }
}

void MapFindPath(const MapPos4& start, const MapPos4& goal, float, uint32_t maxCount,
                 uint32_t* pathCount, MapPos4* pathArray) {
    ASSERT(maxCount);
    *pathCount = 0;
    const float dx = goal.x - start.x;
    const float dy = goal.y - start.y;
    if (dx * dx + dy * dy <= GOAL_EPSILON_SQ) {
        pathArray[0] = goal;
        *pathCount = 1;
    }
}
