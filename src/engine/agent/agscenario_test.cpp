// A loopback game peer plays the server's agent messages through the real codec while two
// agents walk a generated maze over a real path object: the client walks one along its own
// route, the peer drives the other; afterwards both worlds agree, the client heard its
// moves complete in order, and it told the server once that its time messages stopped.
#include "engine/agent/agtest.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathapi.h"
#include "net/msg/msgtest.h"
#include "pathgen/pathgen.h"

namespace {

using agtest::AgentTest;
using agtest::Heard;

Path* s_mazePath = nullptr;
float s_mazeRect[4] = {};

uintptr_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

MapPos ToMap(const AgentPoint& p) {
    return {p.x, p.y, p.plane, 0};
}

unsigned CopyBack(const MapPos* points, unsigned count, AgentPoint* out) {
    for (unsigned i = 0; i < count; ++i)
        out[i] = {points[i].x, points[i].y, points[i].plane, 0};
    return count;
}

// The map's own query algorithms over the maze's path object.
const AgentMapServices MAZE_MAP = {
    [](const AgentPoint& p) { return MapPathIsOnMap(s_mazePath, ToMap(p)); },
    [](const AgentPoint& p, const AgentVec2& v, float radius, const float rect[4],
       AgentVec2* centre, float* obstacleRadius) {
        const float velocity[2] = {v.x, v.y};
        float at[2];
        const float t = MapPathFindObstacle(s_mazePath, s_mazeRect, ToMap(p), velocity, radius,
                                            rect, at, obstacleRadius);
        *centre = {at[0], at[1]};
        return t;
    },
    [](const AgentPoint& start, const AgentVec2& v, uint32_t flags, unsigned maxCount,
       AgentPoint* out) {
        MapPos points[16];
        unsigned count = 0;
        const float offset[2] = {v.x, v.y};
        MapPathWalkDirect(s_mazePath, ToMap(start), offset, flags, maxCount < 16 ? maxCount : 16,
                          &count, points);
        return CopyBack(points, count, out);
    },
    [](const AgentPoint& a, const AgentPoint& b, float limit, bool straight) {
        return MapPathTravelDistance(s_mazePath, ToMap(a), ToMap(b), limit, straight);
    },
    [](const AgentPoint& from, const AgentPoint& to, float limit, unsigned maxCount,
       AgentPoint* out) {
        MapPos points[16];
        unsigned count = 0;
        MapPathFindPath(s_mazePath, s_mazeRect, ToMap(from), ToMap(to), limit,
                        maxCount < 16 ? maxCount : 16, &count, points);
        return CopyBack(points, count, out);
    },
};

std::vector<AgentPoint> Route(AgentPoint from, AgentPoint to) {
    PathPos points[64];
    uint32_t count = 0;
    PathFindWaypoints(s_mazePath, {from.x, from.y, 0, nullptr}, {to.x, to.y, 0, nullptr}, 100000,
                      64, &count, points);
    std::vector<AgentPoint> route;
    for (uint32_t i = 0; i < count; ++i)
        route.push_back({points[i].x, points[i].y, points[i].map, 0});
    return route;
}

class AgentScenario : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        const std::vector<uint8_t> bytes = PathGenWrite(PathGenMaze(8, 6, 200, 11));
        const uint32_t guid[4] = {};
        s_mazePath = PathCreateFromData(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
        ASSERT_NE(s_mazePath, nullptr);
        const float rect[4] = {0, 0, 1600, 1200};
        std::copy(rect, rect + 4, s_mazeRect);
        AgentSetWorldRect(rect);
        AgentSetMapServices(&MAZE_MAP);
        AgentMsgRegister();
    }
    void TearDown() override {
        AgentSetTrackingConnection(nullptr);
        AgentTest::TearDown();
        MsgChannelUnregister(0, 0);
        PathDestroy(s_mazePath);
        s_mazePath = nullptr;
    }
};

TEST_F(AgentScenario, TwoAgentsWalkAMazeDrivenByClientAndPeer) {
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = AgentMsgSendDescs(&sendCount);
    const MsgSendEntry* recv = AgentMsgRecvDescs(&recvCount);
    TestMsgLink peer(0, send, sendCount, recv, recvCount);
    AgentSetTrackingConnection(peer.Client());

    const AgentPoint start1 = {100, 60, 0, 0}, goal1 = {1500, 1160, 0, 0};
    const AgentPoint start2 = {1500, 60, 0, 0}, goal2 = {100, 1160, 0, 0};
    const auto route1 = Route(start1, goal1), route2 = Route(start2, goal2);
    ASSERT_GT(route1.size(), 1u) << "the maze makes the walk turn";
    ASSERT_FALSE(route2.empty());
    ASSERT_TRUE(peer.Inject({AGENT_SRV_TIME_SET, 1000}));
    for (const auto& [id, at] : {std::pair{1u, start1}, std::pair{2u, start2}}) {
        ASSERT_TRUE(peer.Inject({AGENT_SRV_CREATE,
                                 id,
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
                                 0}));
    }
    ASSERT_TRUE(AgentValidate(1) && AgentValidate(2));
    TakeNotes();

    size_t next1 = 0, next2 = 0, serverNext1 = 0;
    std::vector<uint32_t> completed;
    for (int frame = 0; frame < 2000; ++frame) {
        // The client orders the next leg when the last one completed.
        for (const Heard& heard : TakeNotes(AGENT_NOTIFY_MOVE_STOPPED))
            if (heard.agent == 1)
                completed.push_back(heard.kind == AGENT_NOTIFY_MOVE_COMPLETE ? heard.value
                                                                             : 1000 + heard.value);
        if (next1 < route1.size() && completed.size() == next1) {
            AgentMoveTo(1, route1[next1], 1.0f, 1, uint32_t(next1));
            ++next1;
        }
        AgentTick(16);
        // The server: time, the client's moves of agent 1 as it granted them, and its own
        // orders for agent 2; it falls silent for two seconds once.
        const bool paused = frame >= 100 && frame < 225;
        if (paused)
            continue;
        ASSERT_TRUE(peer.Inject({AGENT_SRV_TIME_ADVANCE, frame == 225 ? 16u * 126 : 16u}));
        const CAgent* s1 = Sync(1);
        if (serverNext1 < next1 && !s1->IsMoving()) {
            const AgentPoint& to = route1[serverNext1++];
            ASSERT_TRUE(peer.Inject({AGENT_SRV_MOVE_TO_POINT, 1, Bits(to.x), Bits(to.y), 0, 0}));
        }
        const CAgent* s2 = Sync(2);
        if (next2 < route2.size() && !s2->IsMoving()) {
            const AgentPoint& to = route2[next2];
            const uint32_t id =
                next2 + 1 == route2.size() ? AGENT_SRV_MOVE_TO_AGENT : AGENT_SRV_MOVE_TO_POINT;
            if (id == AGENT_SRV_MOVE_TO_AGENT)
                ASSERT_TRUE(peer.Inject({id, 2, Bits(to.x), Bits(to.y), 0, 0, 0}));
            else
                ASSERT_TRUE(peer.Inject({id, 2, Bits(to.x), Bits(to.y), 0, 0}));
            ++next2;
        }
    }
    ASSERT_EQ(next1, route1.size());
    ASSERT_EQ(next2, route2.size());
    std::vector<uint32_t> inOrder;
    for (uint32_t i = 0; i < route1.size(); ++i)
        inOrder.push_back(i);
    EXPECT_EQ(completed, inOrder) << "every leg completed, in order";
    for (uint32_t agent : {1u, 2u}) {
        const AgentPoint sync = Sync(agent)->PointAt(AgentGetSyncTime());
        const AgentPoint predicted = AgentGetPoint(agent);
        EXPECT_NEAR(sync.x, predicted.x, 1.0f) << "agent " << agent;
        EXPECT_NEAR(sync.y, predicted.y, 1.0f) << "agent " << agent;
    }
    EXPECT_NEAR(AgentGetPoint(1).x, goal1.x, 1.0f);
    EXPECT_NEAR(AgentGetPoint(1).y, goal1.y, 1.0f);
    EXPECT_NEAR(AgentGetPoint(2).x, goal2.x, 1.0f);
    EXPECT_NEAR(AgentGetPoint(2).y, goal2.y, 1.0f);
    std::vector<uint32_t> sent;
    for (const auto& record : peer.Captured())
        sent.push_back(LoadU32(record.data()));
    EXPECT_EQ(sent, (std::vector<uint32_t>{AGENT_CLI_TIME_STALLED, AGENT_CLI_TIME_RESUMED}))
        << "message 10 once while the peer paused, 11 when it spoke again";
}

} // namespace
