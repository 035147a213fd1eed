// The map's path queries, answered by the outside path-finding library when the current map
// has one loaded (walks and paths), else by the map's path object. Without a map or path data
// nothing is walkable, no obstacle is near, only straight distances are known and a path is
// found only to a goal where the walk starts.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"

namespace {

// This is compared with a squared distance, so it stands for points about 0.00035 units apart.
constexpr float SAME_POINT_DIST_SQ = 1.1920929e-07f; // 2^-23
// The margin widens the search and not the answer: a limit of 100 searches to 600, yet the result
// is still capped at 101.
constexpr float TRAVEL_SEARCH_MARGIN = 500.0f;
constexpr uint32_t TRAVEL_WAYPOINTS = 20;
constexpr uint32_t WALK_SINGLE_STEP = 1;
// This is the size of the local point arrays, so a caller with room for more than 64 points still
// gets at most 64.
constexpr uint32_t MAX_POINTS = 64;

// Null stands both for no current map and for a library that is not loaded, so callers need one
// test to choose the fallback.
PathEngine* LoadedEngine() {
    const Map* map = MapGetCurrent();
    return map && PathEngineIsLoaded(map->pathEngine) ? map->pathEngine : nullptr;
}

Path* CurrentPath() {
    const Map* map = MapGetCurrent();
    return map ? map->path : nullptr;
}

// The fourth word of a MapPos has no place in a PathPos and is dropped here; the null trapezoid
// gives the path code no starting hint.
PathPos ToPath(const MapPos& pos) {
    return {pos.x, pos.y, pos.plane, nullptr};
}

// The fourth word comes out as 0, so a caller that must keep a goal's or start's own word has to
// copy the MapPos itself.
MapPos ToMap(const PathPos& pos) {
    return {pos.x, pos.y, pos.map, 0};
}

float FastLength(float dx, float dy) {
    const float lengthSq = dx * dx + dy * dy;
    return lengthSq > 0 ? MathFastSqrt(lengthSq) : 0.0f;
}

// The array needs room for `count` points; callers ensure this by passing the path code no more
// than the caller's own maximum.
void CopyOut(const PathPos* points, uint32_t count, unsigned* pathCount, MapPos* pathArray) {
    for (uint32_t i = 0; i < count; ++i)
        pathArray[i] = ToMap(points[i]);
    *pathCount = count;
}

// A goal (next to) where the search starts is the whole path.
bool GoalAtStart(const MapPos& start, const MapPos& goal, unsigned* pathCount, MapPos* pathArray) {
    // The test is on x and y alone, the planes do not take part. A goal 0.0001 away gives
    // 0.00000001, well below the threshold.
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    if (dx * dx + dy * dy > SAME_POINT_DIST_SQ)
        return false;
    // The goal is copied directly and not through ToMap, which would clear its fourth word.
    pathArray[0] = goal;
    *pathCount = 1;
    return true;
}

} // namespace

float MapPathTravelDistance(Path* path, const MapPos& a, const MapPos& b, float limit,
                            bool straight) {
    // The result does not depend on the argument order.
    const bool bFirst = b.plane > a.plane || (b.plane == a.plane && b.y > a.y);
    const MapPos& first = bFirst ? b : a;
    const MapPos& second = bFirst ? a : b;
    const float dx = first.x - second.x, dy = first.y - second.y;
    // One more than the limit is the answer for "too far"; it stands when there is no path data or
    // the search returns no waypoints.
    float result = limit + 1;
    // Near points skip the search: 0.9 apart gives 0.81, which is within 1. A forced straight
    // distance ignores the planes.
    if ((first.plane == second.plane && dx * dx + dy * dy <= 1.0f) || straight) {
        result = FastLength(dx, dy);
    } else if (path) {
        PathPos points[TRAVEL_WAYPOINTS];
        uint32_t count = 0;
        PathFindWaypoints(path, ToPath(first), ToPath(second), limit + TRAVEL_SEARCH_MARGIN,
                          TRAVEL_WAYPOINTS, &count, points);
        // The two end legs are added apart from the legs between waypoints, so the sum holds
        // whether or not the waypoints include the ends. From (50, 450) by (100, 100) to (450, 50)
        // it is 353.6 + 353.6 = 707.1.
        if (count) {
            result = FastLength(second.x - points[count - 1].x, second.y - points[count - 1].y) +
                     FastLength(points[0].x - first.x, points[0].y - first.y);
            for (uint32_t i = 1; i < count; ++i)
                result += FastLength(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        }
    }
    // The wider search can find a way longer than the limit: 707 with a limit of 100 becomes 101,
    // the same answer as no way.
    return std::fmin(result, limit + 1);
}

bool MapPathIsOnMap(Path* path, const MapPos& position) {
    return path && PathIsOnMap(path, ToPath(position));
}

float MapPathFindObstacle(Path* path, const float mapRect[4], const MapPos& position,
                          const float velocity[2], float radius, const float rect[4],
                          float centre[2], float* obstacleRadius) {
    // The outputs are cleared before the test for path data, so they are defined on the early
    // return too.
    centre[0] = centre[1] = 0;
    *obstacleRadius = 0;
    if (!path)
        return std::numeric_limits<float>::infinity();
    // With the velocity as the motion, the fraction of the motion is in seconds.
    return PathFindObstacle(path, mapRect, ToPath(position), velocity[0], velocity[1], radius, rect,
                            centre, obstacleRadius);
}

void MapPathWalkDirect(Path* path, const MapPos& start, const float offset[2], uint32_t flags,
                       unsigned maxCount, unsigned* pathCount, MapPos* pathArray) {
    ASSERTMSG(maxCount, "maxCount");
    ASSERTMSG(pathCount, "pathCount");
    ASSERTMSG(pathArray, "pathArray");
    *pathCount = 0;
    const float length = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1]);
    // The division by the length below needs it to be nonzero. This case comes before the test for
    // path data, so a zero offset yields the start even without any.
    if (length == 0) {
        pathArray[0] = start;
        *pathCount = 1;
        return;
    }
    if (!path)
        return;
    PathPos points[MAX_POINTS];
    uint32_t count = 0;
    const uint32_t room = maxCount < MAX_POINTS ? maxCount : MAX_POINTS;
    // The walk takes a unit direction and a length, half a unit longer than the offset: (-300, 0)
    // becomes direction (-1, 0) and length 300.5, so an open walk may end slightly past the
    // offset.
    PathWalkDirect(path, ToPath(start), offset[0] / length, offset[1] / length, length + 0.5f,
                   flags & WALK_SINGLE_STEP, room, &count, points);
    CopyOut(points, count, pathCount, pathArray);
}

void MapPathFindPath(Path* path, const float mapRect[4], const MapPos& start, const MapPos& goal,
                     float maxDistance, unsigned maxCount, unsigned* pathCount, MapPos* pathArray) {
    ASSERTMSG(maxCount && pathCount && pathArray, "maxCount");
    *pathCount = 0;
    // This has to come before the divisions by the distance below, which it keeps from being zero.
    // It also answers such a goal when there is no path data.
    if (GoalAtStart(start, goal, pathCount, pathArray))
        return;
    if (!path)
        return;
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    PathPos points[MAX_POINTS];
    uint32_t count = 0;
    const uint32_t room = maxCount < MAX_POINTS ? maxCount : MAX_POINTS;
    // A straight walk first: when it gets as far as the goal on the goal's plane, and the
    // goal is free, the goal ends it.
    const float distance = std::sqrt(dx * dx + dy * dy);
    // The extra half unit carries an open walk past the goal, so rounding does not leave `reached`
    // just short of `distance` in the test below.
    PathWalkDirect(path, ToPath(start), dx / distance, dy / distance, distance + 0.5f, true, room,
                   &count, points);
    if (count) {
        const PathPos& last = points[count - 1];
        const float reached = std::sqrt((last.x - start.x) * (last.x - start.x) +
                                        (last.y - start.y) * (last.y - start.y));
        if (reached >= distance && last.map == goal.plane &&
            PathIsPositionFree(path, mapRect, ToPath(goal))) {
            // The goal replaces the overshot end point but keeps the trapezoid the walk ended in.
            points[count - 1] = {goal.x, goal.y, goal.plane, last.trapezoid};
            // Points already at the goal are folded into the last one, so the path does not end
            // with the same point twice; three points whose second is at the goal become two.
            while (count > 1 && points[count - 2].x == goal.x && points[count - 2].y == goal.y) {
                points[count - 2] = points[count - 1];
                --count;
            }
            CopyOut(points, count, pathCount, pathArray);
            // CopyOut has cleared the fourth word of the last point, so the caller's goal is
            // written over it.
            pathArray[count - 1] = goal;
            return;
        }
    }
    // The straight walk was not enough, so its array and count are reused for the search. The
    // maximum distance applies to this search and not to the walk above.
    PathFindWaypoints(path, ToPath(start), ToPath(goal), maxDistance, room, &count, points);
    CopyOut(points, count, pathCount, pathArray);
}

float MapQueryTravelDistance(const MapPos& a, const MapPos& b, float limit, bool straight) {
    return MapPathTravelDistance(CurrentPath(), a, b, limit, straight);
}

bool MapIsOnPathMap(const MapPos& position) {
    return MapPathIsOnMap(CurrentPath(), position);
}

bool MapIsWalkable(const MapPos& position) {
    Path* path = CurrentPath();
    float mapRect[4];
    MapGetRect(mapRect);
    return path && PathIsWalkable(path, mapRect, ToPath(position));
}

float MapFindObstacle(const MapPos& position, const float velocity[2], float radius,
                      const float rect[4], float centre[2], float* obstacleRadius) {
    float mapRect[4];
    MapGetRect(mapRect);
    return MapPathFindObstacle(CurrentPath(), mapRect, position, velocity, radius, rect, centre,
                               obstacleRadius);
}

void MapWalkDirect(const MapPos& start, const float offset[2], uint32_t flags, unsigned maxCount,
                   unsigned* pathCount, MapPos* pathArray) {
    if (PathEngine* engine = LoadedEngine()) {
        ASSERTMSG(maxCount, "maxCount");
        ASSERTMSG(pathCount, "pathCount");
        ASSERTMSG(pathArray, "pathArray");
        PathPos points[MAX_POINTS];
        uint32_t count = 0;
        // The library gets the offset itself as the motion, without the split into direction and
        // length or the extra half unit of MapPathWalkDirect.
        PathEngineWalkDirect(engine, ToPath(start), offset[0], offset[1], flags & WALK_SINGLE_STEP,
                             std::min<unsigned>(maxCount, MAX_POINTS), &count, points);
        CopyOut(points, count, pathCount, pathArray);
    } else {
        MapPathWalkDirect(CurrentPath(), start, offset, flags, maxCount, pathCount, pathArray);
    }
    // This checks both branches: the count is bounded by the room passed down, and a larger one
    // would mean a write past the caller's array.
    ASSERTMSG(*pathCount <= maxCount, "*pathCount <= maxCount");
}

void MapFindPath(const MapPos& start, const MapPos& goal, float maxDistance, unsigned maxCount,
                 unsigned* pathCount, MapPos* pathArray) {
    PathEngine* engine = LoadedEngine();
    if (!engine) {
        float mapRect[4];
        MapGetRect(mapRect);
        MapPathFindPath(CurrentPath(), mapRect, start, goal, maxDistance, maxCount, pathCount,
                        pathArray);
        return;
    }
    ASSERTMSG(maxCount && pathCount && pathArray, "maxCount");
    // The goal is tested before the library is asked, so here too a goal at the start keeps its
    // fourth word.
    if (GoalAtStart(start, goal, pathCount, pathArray))
        return;
    // The library searches without a distance limit; the maximum distance is not passed on.
    PathPos points[MAX_POINTS];
    uint32_t count = 0;
    PathEngineFindPath(engine, ToPath(start), ToPath(goal), false,
                       std::min<unsigned>(maxCount, MAX_POINTS), &count, points);
    CopyOut(points, count, pathCount, pathArray);
}
