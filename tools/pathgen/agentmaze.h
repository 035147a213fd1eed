// Test kit of the agent scenarios (header only: the tests link the agents and the map): a
// generated maze loaded into a real path object, answering the agents' map queries through
// the map's own path algorithms, routes through it, the server's messages for agents in it
// and the scenario's frame loop, shared by the in-process and the socket scenario.
#pragma once

#include <bit>
#include <functional>
#include <vector>

#include "engine/agent/agtest.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathapi.h"
#include "pathgen/pathgen.h"

namespace agmaze {

inline Path*& MazePath() {
    static Path* s_path = nullptr;
    return s_path;
}

inline float* MazeRect() {
    static float s_rect[4] = {0, 0, 1600, 1200};
    return s_rect;
}

inline MapPos ToMap(const AgentPoint& p) {
    return {p.x, p.y, p.plane, 0};
}

inline unsigned CopyBack(const MapPos* points, unsigned count, AgentPoint* out) {
    for (unsigned i = 0; i < count; ++i)
        out[i] = {points[i].x, points[i].y, points[i].plane, 0};
    return count;
}

inline const AgentMapServices MAZE_MAP = {
    [](const AgentPoint& p) { return MapPathIsOnMap(MazePath(), ToMap(p)); },
    [](const AgentPoint& p, const AgentVec2& v, float radius, const float rect[4],
       AgentVec2* centre, float* obstacleRadius) {
        const float velocity[2] = {v.x, v.y};
        float at[2];
        const float t = MapPathFindObstacle(MazePath(), MazeRect(), ToMap(p), velocity, radius,
                                            rect, at, obstacleRadius);
        *centre = {at[0], at[1]};
        return t;
    },
    [](const AgentPoint& start, const AgentVec2& v, uint32_t flags, unsigned maxCount,
       AgentPoint* out) {
        MapPos points[16];
        unsigned count = 0;
        const float offset[2] = {v.x, v.y};
        MapPathWalkDirect(MazePath(), ToMap(start), offset, flags, maxCount < 16 ? maxCount : 16,
                          &count, points);
        return CopyBack(points, count, out);
    },
    [](const AgentPoint& a, const AgentPoint& b, float limit, bool straight) {
        return MapPathTravelDistance(MazePath(), ToMap(a), ToMap(b), limit, straight);
    },
    [](const AgentPoint& from, const AgentPoint& to, float limit, unsigned maxCount,
       AgentPoint* out) {
        MapPos points[16];
        unsigned count = 0;
        MapPathFindPath(MazePath(), MazeRect(), ToMap(from), ToMap(to), limit,
                        maxCount < 16 ? maxCount : 16, &count, points);
        return CopyBack(points, count, out);
    },
};

// Loads the 8 x 6 maze of 200-unit cells and points the agents at it; false when it does
// not load.
inline bool Open() {
    const std::vector<uint8_t> bytes = PathGenWrite(PathGenMaze(8, 6, 200, 11));
    const uint32_t guid[4] = {};
    MazePath() = PathCreateFromData(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
    if (!MazePath())
        return false;
    AgentSetWorldRect(MazeRect());
    AgentSetMapServices(&MAZE_MAP);
    return true;
}

inline void Close() {
    PathDestroy(MazePath());
    MazePath() = nullptr;
}

inline std::vector<AgentPoint> Route(AgentPoint from, AgentPoint to) {
    PathPos points[64];
    uint32_t count = 0;
    PathFindWaypoints(MazePath(), {from.x, from.y, 0, nullptr}, {to.x, to.y, 0, nullptr}, 100000,
                      64, &count, points);
    std::vector<AgentPoint> route;
    for (uint32_t i = 0; i < count; ++i)
        route.push_back({points[i].x, points[i].y, points[i].map, 0});
    return route;
}

inline uintptr_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Message 32's slots: a standing character of radius 20 and top speed 200 at the point,
// created at server time 1000.
inline std::vector<uintptr_t> CreateSlots(uint32_t agent, const AgentPoint& at) {
    return {AGENT_SRV_CREATE,
            agent,
            0,
            HV_AGENTDEF_CHAR,
            0,
            Bits(at.x),
            Bits(at.y),
            0,
            Bits(1),
            Bits(0),
            1,
            Bits(200),
            Bits(1),
            Bits(20),
            0,
            Bits(10),
            0,
            0,
            1000,
            0,
            Bits(0),
            Bits(0),
            Bits(0),
            Bits(0),
            0,
            0,
            Bits(0),
            Bits(0),
            0};
}

// Message 41 (or 42, which also names a target agent: none) to a point.
inline std::vector<uintptr_t> MoveSlots(uint32_t agent, const AgentPoint& to, bool toAgent) {
    if (toAgent)
        return {AGENT_SRV_MOVE_TO_AGENT, agent, Bits(to.x), Bits(to.y), 0, 0, 0};
    return {AGENT_SRV_MOVE_TO_POINT, agent, Bits(to.x), Bits(to.y), 0, 0};
}

// Delivers one server message and returns once the client handled it; false when it never
// did.
using MazeSend = std::function<bool(const std::vector<uintptr_t>&)>;

struct MazeRun {
    std::vector<AgentPoint> route1, route2;
    size_t next1 = 0, next2 = 0;
    std::vector<uint32_t> completed; // agent 1's legs: the value, 1000 + it when blocked
};

inline constexpr AgentPoint START1 = {100, 60, 0, 0}, GOAL1 = {1500, 1160, 0, 0};
inline constexpr AgentPoint START2 = {1500, 60, 0, 0}, GOAL2 = {100, 1160, 0, 0};

// Agent 1's move notifications since the last call.
inline void TakeMoves(std::vector<uint32_t>* completed) {
    for (const agtest::Heard& heard : agtest::Notes())
        if (heard.kind >= AGENT_NOTIFY_MOVE_STOPPED && heard.agent == 1)
            completed->push_back(heard.kind == AGENT_NOTIFY_MOVE_COMPLETE ? heard.value
                                                                          : 1000 + heard.value);
    agtest::Notes().clear();
}

// The scenario: the server sets its clock and creates two agents at opposite corners. Each
// 16 ms frame the client orders agent 1's next leg of its own route once the last one
// completed and ticks; the server then advances its clock, grants agent 1's legs as the
// client ordered them and drives agent 2 along its own route (the last leg by message 42).
// The server falls silent for two seconds once (frames 100 to 224).
inline ::testing::AssertionResult RunMaze(const MazeSend& send, MazeRun* run) {
    run->route1 = Route(START1, GOAL1);
    run->route2 = Route(START2, GOAL2);
    if (run->route1.size() < 2 || run->route2.empty())
        return ::testing::AssertionFailure() << "the maze makes both walks turn";
    if (!send({AGENT_SRV_TIME_SET, 1000}) || !send(CreateSlots(1, START1)) ||
        !send(CreateSlots(2, START2)))
        return ::testing::AssertionFailure() << "the clock and the agents did not arrive";
    if (!AgentValidate(1) || !AgentValidate(2))
        return ::testing::AssertionFailure() << "an agent was refused";
    agtest::Notes().clear();
    size_t serverNext1 = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        TakeMoves(&run->completed);
        if (run->next1 < run->route1.size() && run->completed.size() == run->next1) {
            AgentMoveTo(1, run->route1[run->next1], 1.0f, 1, uint32_t(run->next1));
            ++run->next1;
        }
        AgentTick(16);
        if (frame >= 100 && frame < 225)
            continue;
        if (!send({AGENT_SRV_TIME_ADVANCE, frame == 225 ? 16u * 126 : 16u}))
            return ::testing::AssertionFailure() << "frame " << frame << ": time lost";
        if (serverNext1 < run->next1 && !AgentFind(WORLD_SYNC, 1)->IsMoving() &&
            !send(MoveSlots(1, run->route1[serverNext1++], false)))
            return ::testing::AssertionFailure() << "frame " << frame << ": agent 1's move lost";
        if (run->next2 < run->route2.size() && !AgentFind(WORLD_SYNC, 2)->IsMoving()) {
            const bool last = run->next2 + 1 == run->route2.size();
            if (!send(MoveSlots(2, run->route2[run->next2++], last)))
                return ::testing::AssertionFailure()
                       << "frame " << frame << ": agent 2's move lost";
        }
    }
    TakeMoves(&run->completed);
    return ::testing::AssertionSuccess();
}

// Both routes walked to their ends, agent 1's legs completed in order, both worlds level.
inline void ExpectWalked(const MazeRun& run) {
    EXPECT_EQ(run.next1, run.route1.size());
    EXPECT_EQ(run.next2, run.route2.size());
    std::vector<uint32_t> inOrder;
    for (uint32_t i = 0; i < run.route1.size(); ++i)
        inOrder.push_back(i);
    EXPECT_EQ(run.completed, inOrder) << "every leg completed, in order";
    for (uint32_t agent : {1u, 2u}) {
        const AgentPoint sync = AgentFind(WORLD_SYNC, agent)->PointAt(AgentGetSyncTime());
        const AgentPoint predicted = AgentGetPoint(agent);
        EXPECT_NEAR(sync.x, predicted.x, 1.0f) << "agent " << agent;
        EXPECT_NEAR(sync.y, predicted.y, 1.0f) << "agent " << agent;
    }
    EXPECT_NEAR(AgentGetPoint(1).x, GOAL1.x, 1.0f);
    EXPECT_NEAR(AgentGetPoint(1).y, GOAL1.y, 1.0f);
    EXPECT_NEAR(AgentGetPoint(2).x, GOAL2.x, 1.0f);
    EXPECT_NEAR(AgentGetPoint(2).y, GOAL2.y, 1.0f);
}

} // namespace agmaze
