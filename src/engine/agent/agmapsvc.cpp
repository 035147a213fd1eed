// The map's answers in the agents' terms: the current map's path queries by default, or a
// table the caller installs (tests put a fake map over a real path object there).
#include "engine/agent/agint.h"
#include "engine/map/mapapi.h"

namespace {

constexpr unsigned MAX_WALK_POINTS = 32;

MapPos ToMap(const AgentPoint& point) {
    return {point.x, point.y, point.plane, 0};
}

AgentPoint ToAgent(const MapPos& pos) {
    return {pos.x, pos.y, pos.plane, 0};
}

bool IsOnPathData(const AgentPoint& point) {
    return MapIsOnPathMap(ToMap(point));
}

float ObstacleTime(const AgentPoint& point, const AgentVec2& velocity, float radius,
                   const float rect[4], AgentVec2* centre, float* obstacleRadius) {
    const float motion[2] = {velocity.x, velocity.y};
    float at[2] = {};
    const float seconds = MapFindObstacle(ToMap(point), motion, radius, rect, at, obstacleRadius);
    *centre = {at[0], at[1]};
    return seconds;
}

unsigned Copy(const MapPos* from, unsigned count, unsigned maxCount, AgentPoint* points) {
    count = count < maxCount ? count : maxCount;
    for (unsigned i = 0; i < count; ++i)
        points[i] = ToAgent(from[i]);
    return count;
}

unsigned WalkDirect(const AgentPoint& start, const AgentVec2& vector, uint32_t flags,
                    unsigned maxCount, AgentPoint* points) {
    MapPos found[MAX_WALK_POINTS];
    unsigned count = 0;
    const float offset[2] = {vector.x, vector.y};
    const unsigned room = maxCount < MAX_WALK_POINTS ? maxCount : MAX_WALK_POINTS;
    MapWalkDirect(ToMap(start), offset, flags, room, &count, found);
    return Copy(found, count, room, points);
}

float TravelDistance(const AgentPoint& a, const AgentPoint& b, float limit, bool straight) {
    return MapQueryTravelDistance(ToMap(a), ToMap(b), limit, straight);
}

unsigned FindPath(const AgentPoint& from, const AgentPoint& to, float limit, unsigned maxCount,
                  AgentPoint* points) {
    MapPos found[MAX_WALK_POINTS];
    unsigned count = 0;
    const unsigned room = maxCount < MAX_WALK_POINTS ? maxCount : MAX_WALK_POINTS;
    MapFindPath(ToMap(from), ToMap(to), limit, room, &count, found);
    return Copy(found, count, room, points);
}

const AgentMapServices MAP_SERVICES = {IsOnPathData, ObstacleTime, WalkDirect, TravelDistance,
                                       FindPath};

} // namespace

const AgentMapServices& AgentMap() {
    const AgentMapServices* services = AgentGetContext()->map;
    return services ? *services : MAP_SERVICES;
}
