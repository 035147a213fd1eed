// The map's path queries while no path object answers them: the map has no path data, so
// nothing is walkable, no obstacle is near, only straight distances are known and a path
// is found only to a goal where the walk starts.
#include <cmath>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"

namespace {

constexpr float SAME_POINT_DIST_SQ = 1.1920929e-07f; // 2^-23

} // namespace

float MapQueryTravelDistance(const MapPos& a, const MapPos& b, float limit, bool straight) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float distSq = dx * dx + dy * dy;
    float result = limit + 1;
    if ((a.plane == b.plane && distSq <= 1.0f) || straight)
        result = distSq > 0 ? MathFastSqrt(distSq) : 0.0f;
    return std::fmin(result, limit + 1);
}

bool MapIsOnPathMap(const MapPos& position) {
    (void)position;
    return false;
}

float MapFindObstacle(const MapPos& position, const float velocity[2], float radius,
                      const float rect[4], float centre[2], float* obstacleRadius) {
    (void)position;
    (void)velocity;
    (void)radius;
    (void)rect;
    centre[0] = 0;
    centre[1] = 0;
    *obstacleRadius = 0;
    return std::numeric_limits<float>::infinity();
}

void MapWalkDirect(const MapPos& start, const float offset[2], uint32_t flags, unsigned maxCount,
                   unsigned* pathCount, MapPos* pathArray) {
    (void)flags;
    ASSERT(maxCount && pathCount && pathArray);
    *pathCount = 0;
    if (offset[0] == 0 && offset[1] == 0) {
        pathArray[0] = start;
        *pathCount = 1;
    }
}

void MapFindPath(const MapPos& start, const MapPos& goal, float maxDistance, unsigned maxCount,
                 unsigned* pathCount, MapPos* pathArray) {
    (void)maxDistance;
    ASSERT(maxCount && pathCount && pathArray);
    *pathCount = 0;
    const float dx = goal.x - start.x;
    const float dy = goal.y - start.y;
    if (dx * dx + dy * dy <= SAME_POINT_DIST_SQ) {
        pathArray[0] = goal;
        *pathCount = 1;
    }
}
