// Orders to one agent, observed as a client sees them: point, facing, velocity and the
// notifications under AgentTick.
#include "engine/agent/agtest.h"

namespace {

using agtest::AgentTest;
using agtest::CreateFields;
using agtest::Dispatch;
using agtest::Heard;
using agtest::Pt;
using agtest::Rec;

constexpr float PI_F = 3.14159265f;

using AgentOrderTest = AgentTest;

// Half of the top speed of 200 is 100 units a second, so 100 units take 1000 ms. The steps stop at
// 900, 999 and 1000 ms to show that the notification comes on the last millisecond and not before.
TEST_F(AgentOrderTest, AMoveEndsAtItsTargetAfterDistanceOverSpeedAndSaysSo) {
    CreateFields fields;
    fields.x = 100;
    fields.y = 100;
    fields.maxSpeed = 200;
    Create(fields);
    AgentMoveTo(1, Pt(200, 100), 0.5f, 1, 42);
    EXPECT_EQ(AgentGetVelocity(1).x, 100.0f);
    Steps(900);
    EXPECT_NEAR(AgentGetPoint(1).x, 190.0f, 0.01f);
    EXPECT_TRUE(TakeNotes(2).empty());
    Steps(99, 99);
    EXPECT_TRUE(TakeNotes(2).empty()) << "floor(100 * 1000 / 100) = 1000 ms";
    Step(1);
    EXPECT_EQ(AgentGetPoint(1).x, 200.0f);
    EXPECT_EQ(AgentGetVelocity(1).x, 0.0f);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_COMPLETE, 1, 0, 42}}));
}

// The positions of many agents at once are each one's own: moving, standing and stopped.
TEST_F(AgentOrderTest, PositionsOfSeveralAgentsAreEachOnesPointNow) {
    for (uint32_t agent = 1; agent <= 3; ++agent) {
        CreateFields fields;
        fields.agent = agent;
        fields.x = 100 * float(agent);
        fields.y = -50;
        fields.maxSpeed = 200;
        Create(fields);
    }
    // The straight line to x = 400 runs through agent 2 at x = 200, so no exact position is
    // expected of agent 1, only that it has left x = 100.
    AgentMoveTo(1, Pt(400, -50), 0.5f, 1, 0);
    AgentMoveTo(3, Pt(300, 250), 0.5f, 1, 0);
    Steps(700);
    // Out of order and with agent 3 twice: each result must follow its index in the request, not
    // the agent's id.
    const uint32_t ids[] = {3, 1, 2, 3};
    AgentVec2 at[4] = {};
    AgentGetPositions(ids, 4, at);
    for (uint32_t i = 0; i < 4; ++i) {
        const AgentVec2 one = AgentGetPosition(ids[i]);
        EXPECT_EQ(at[i].x, one.x) << i;
        EXPECT_EQ(at[i].y, one.y) << i;
    }
    EXPECT_GT(at[1].x, 100.0f) << "agent 1 has moved";
    EXPECT_EQ(at[2].x, 200.0f) << "agent 2 stands";
    EXPECT_GT(at[0].y, -50.0f) << "agent 3 has moved";
}

// The squared distance is 0.25, within the limit of 1, so SegmentStart takes the target at once
// and sets the end one millisecond ahead.
TEST_F(AgentOrderTest, AMoveOfHalfAUnitCompletesOneMillisecondLaterWithoutTurning) {
    CreateFields fields;
    fields.x = 100;
    fields.y = 100;
    // The facing is at right angles to the move, so a turn by mode 1 would show up as y = 0.
    fields.fx = 0;
    fields.fy = 1;
    Create(fields);
    AgentMoveTo(1, Pt(100.5f, 100), 1.0f, 1, 7);
    EXPECT_EQ(AgentGetVelocity(1).x, 0.0f);
    EXPECT_EQ(AgentGetFacing(1).y, 1.0f) << "no facing change";
    // No time passes, so the end at one millisecond is not yet due.
    AgentTick(0);
    EXPECT_TRUE(TakeNotes(2).empty());
    AgentTick(1);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_COMPLETE, 1, 0, 7}}));
    EXPECT_EQ(AgentGetPoint(1).x, 100.5f);
}

// The expected values are for the direction (1, 0): mode 2, for example, is (2, -1) / sqrt(5).
// Modes 0, 9 and 15 must keep the facing, which shows as (0, 1).
TEST_F(AgentOrderTest, FacingModesTurnTheDirection) {
    const struct {
        uint32_t mode;
        float x, y;
    } cases[] = {
        {0, 0, 1},
        {1, 1, 0},
        {2, 0.894427f, -0.447214f},
        {3, 0.894427f, 0.447214f},
        {4, -1, 0},
        {5, -0.707107f, -0.707107f},
        {6, -0.707107f, 0.707107f},
        {7, 0, -1},
        {8, 0, 1},
        {9, 0, 1},
        {15, 0, 1},
    };
    CreateFields fields;
    fields.fx = 0;
    fields.fy = 1;
    Create(fields);
    for (const auto& c : cases) {
        // Resets the facing before each case, so a mode that keeps it cannot pass with the
        // previous case's result.
        AgentSetFacing(1, {0, 1}, 1);
        AgentSetFacing(1, {1, 0}, c.mode);
        EXPECT_NEAR(AgentGetFacing(1).x, c.x, 1e-5f) << "mode " << c.mode;
        EXPECT_NEAR(AgentGetFacing(1).y, c.y, 1e-5f) << "mode " << c.mode;
    }
    // The same modes through a move order: a quarter turn from the walking direction (1, 0) gives
    // (0, -1).
    AgentMoveTo(1, Pt(500, 0), 1.0f, 7, 0);
    EXPECT_NEAR(AgentGetFacing(1).x, 0.0f, 1e-6f);
    EXPECT_NEAR(AgentGetFacing(1).y, -1.0f, 1e-6f) << "mode 7 moving along (1, 0)";
}

TEST_F(AgentOrderTest, RotationsWrapThroughPiAndClampTheirRate) {
    CreateFields fields;
    // Starts at angle 3.0, just short of PI, so the short way to -3.0 crosses the point where
    // angles wrap.
    fields.fx = std::cos(3.0f);
    fields.fy = std::sin(3.0f);
    Create(fields);
    AgentRotate(1, -3.0f, 1.0f, 9);
    Step(100);
    EXPECT_NEAR(std::atan2(AgentGetFacing(1).y, AgentGetFacing(1).x), 3.1f, 1e-3f)
        << "turns by +0.283 through PI, not by -6";
    // With the 100 ms before, this makes 282 ms, one short of the end.
    Steps(182); // floor(0.283185 * 1000 / 1) = 283 ms in all
    EXPECT_TRUE(TakeNotes(2).empty());
    Step(1);
    // The tolerance is tighter than one millisecond's turn of 0.001, so the end must set the exact
    // target and not the angle reached after 283 ms.
    EXPECT_NEAR(std::atan2(AgentGetFacing(1).y, AgentGetFacing(1).x), -3.0f, 1e-5f);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_ROTATE_COMPLETE, 1, 0, 9}}));

    // Out-of-range rates are brought to the limits, about 20 PI and PI / 100 a second, before they
    // reach the agent.
    AgentRotate(1, 1.0f, 100.0f, 0);
    EXPECT_EQ(Pred(1)->m_rotationRate, 62.831856f);
    AgentRotate(1, 1.0f, 0.001f, 0);
    EXPECT_EQ(Pred(1)->m_rotationRate, 0.031415928f);
    AgentStopRotate(1, 5);
    AgentTick(0);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_ROTATE_STOPPED, 1, 0, 5}}));
    AgentRotate(1, -AGENT_INVALID_COORD, 1.0f, 0);
    // From -3.0 half a second at rate 1 leads to -3.5, which wraps to 2.783185.
    Step(500);
    EXPECT_NEAR(std::atan2(AgentGetFacing(1).y, AgentGetFacing(1).x), 2.783185f, 2e-3f)
        << "an infinite target turns without end in its direction";
}

// Without the flag, Rotate returns early while the agent walks. With it, the turn starts and
// SegmentStart leaves it alone when the second move begins.
TEST_F(AgentOrderTest, RotatingWhileMovingNeedsPersistentRotation) {
    for (uint32_t flags :
         {AGENT_FLAG_COLLIDE, AGENT_FLAG_COLLIDE | AGENT_FLAG_PERSISTENT_ROTATION}) {
        CreateFields fields;
        fields.flags = flags;
        Create(fields);
        AgentMoveTo(1, Pt(1000, 0), 1.0f, 0, 0);
        AgentRotate(1, PI_F / 2, 1.0f, 0);
        const bool persistent = flags & AGENT_FLAG_PERSISTENT_ROTATION;
        EXPECT_EQ(Pred(1)->IsRotating(), persistent);
        AgentMoveTo(1, Pt(1000, 500), 1.0f, 0, 0);
        EXPECT_EQ(Pred(1)->IsRotating(), persistent) << "a new segment keeps a persistent turn";
        // The next round creates agent 1 again, and Create needs the id to be free.
        AgentClearAll(1);
    }
}

// The top speed is 100 at first, so half speed gives 50 and the agent is at 50 after one second.
// After the doubling it covers 100 in the next second and reaches 150.
TEST_F(AgentOrderTest, SpeedChangeThenMoveAndTopSpeedMidMove) {
    Create(1, 0, 0);
    AgentMoveTo(1, Pt(1000, 0), 0.5f, 1, 0);
    EXPECT_EQ(AgentGetVelocity(1).x, 50.0f);
    // MoveTo has cleared the mark that SetSpeed leaves.
    EXPECT_FALSE(Pred(1)->m_flags & INTERNAL_FLAG_MOVEMENT_STALE);
    Steps(1000);
    // The server doubles the top speed: from now the agent walks at 100.
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_MAX_SPEED).U32(1).F32(200)), 1);
    EXPECT_EQ(AgentGetVelocity(1).x, 100.0f);
    EXPECT_NEAR(AgentGetPoint(1).x, 50.0f, 0.01f);
    Steps(1000);
    EXPECT_NEAR(AgentGetPoint(1).x, 150.0f, 0.01f);
}

// The flags message reaches the agent in every world. Going invisible empties its first cell
// rectangle but not the second, and the message's bits must not wipe the internal ones.
TEST_F(AgentOrderTest, InvisibleAgentsLeaveTheContactLayer) {
    Create(1, 100, 100);
    EXPECT_NE(Pred(1)->m_cellRect[0], AgentCellRect{});
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_FLAGS).U32(1).U32(AGENT_FLAG_COLLIDE | AGENT_FLAG_INVISIBLE)),
              1);
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        const CAgent* agent = AgentFind(world, 1);
        EXPECT_EQ(agent->m_cellRect[0], AgentCellRect{}) << "world " << world;
        EXPECT_NE(agent->m_cellRect[1], AgentCellRect{}) << "still sees";
        EXPECT_TRUE(agent->m_flags & INTERNAL_FLAG_IN_WORLD) << "internal bits kept";
    }
}

// A teleport in mid-walk drops the walk and takes over position and plane in all worlds, without
// waiting for a tick.
TEST_F(AgentOrderTest, TeleportTeamAndStop) {
    Create(1, 100, 100);
    AgentMoveTo(1, Pt(900, 100), 1.0f, 1, 3);
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_TELEPORT).U32(1).Pos(2000, 2000).U32(4)), 1);
    for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
        const AgentPoint point = AgentFind(world, 1)->m_point;
        EXPECT_EQ(point.x, 2000.0f);
        EXPECT_EQ(point.plane, 4u);
    }
    EXPECT_EQ(AgentGetVelocity(1).x, 0.0f);
    EXPECT_FALSE(AgentGetContext()->tracking.m_states[1].clientControlled);
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_TEAM).U32(1).U32(77)), 1);
    EXPECT_EQ(AgentGetTeamToken(1), 77u);
    EXPECT_EQ(TakeNotes(3), (std::vector<Heard>{{AGENT_NOTIFY_TEAM, 1, 0, 77}}));
    // At 100 units a second, 100 ms bring the agent from 2000 to 2010, where the stop order must
    // hold it.
    AgentMoveTo(1, Pt(2500, 2000), 1.0f, 1, 8);
    Step(100);
    AgentStopMove(1, 11);
    // Advances no time, but delivers the queued notification.
    AgentTick(0);
    EXPECT_EQ(TakeNotes(3), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 11}}));
    EXPECT_NEAR(AgentGetPoint(1).x, 2010.0f, 0.01f);
    Steps(1000);
    EXPECT_NEAR(AgentGetPoint(1).x, 2010.0f, 0.01f) << "stopped where it was";
}

// Unknown ids, both 0 and one far beyond those in use, answer 0 and also clear the output
// arguments, which start with other values here to prove it.
TEST_F(AgentOrderTest, QueriesOfUnknownIdsAndTheTickOfZero) {
    uint32_t def = 9;
    void* client = &def;
    EXPECT_EQ(AgentGetDef(0, &def, &client), 0u);
    EXPECT_EQ(def, 0u);
    EXPECT_EQ(client, nullptr);
    EXPECT_EQ(AgentGetDef(5000, &def, &client), 0u);
    EXPECT_EQ(AgentValidate(5000), 0u);
    Create(3, 10, 10);
    EXPECT_EQ(AgentGetDef(3, &def, &client), 1u);
    EXPECT_EQ(def, HV_AGENTDEF_CHAR);
    EXPECT_EQ(client, &agtest::s_clientObject);
    EXPECT_EQ(TakeNotes(), (std::vector<Heard>{{AGENT_NOTIFY_CREATED, 3, 0, 0}}));
    // Half a unit, so the move is complete after a single millisecond.
    AgentMoveTo(3, Pt(10.5f, 10), 1.0f, 1, 1);
    AgentTick(1);
    AgentStopMove(3, 2); // standing: still says stopped
    EXPECT_EQ(agtest::Notes().size(), 1u) << "queued until delivered";
    AgentTick(0);
    EXPECT_EQ(TakeNotes(), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_COMPLETE, 3, 0, 1},
                                               {AGENT_NOTIFY_MOVE_STOPPED, 3, 0, 2}}));
}

// Clearing with 0 marks the agents but leaves deletion and notifications to the next tick. Even a
// tick of no duration does both.
TEST_F(AgentOrderTest, ClearingWithoutFlushLeavesObjectsUntilTheNextTick) {
    Create(1, 10, 10);
    Create(2, 500, 10);
    TakeNotes();
    AgentClearAll(0);
    EXPECT_NE(Pred(1), nullptr);
    EXPECT_EQ(AgentValidate(1), 0u) << "being destroyed";
    EXPECT_TRUE(TakeNotes().empty());
    AgentTick(0);
    EXPECT_EQ(Pred(1), nullptr);
    EXPECT_EQ(Sync(2), nullptr);
    // The list is compared in order: agent 2's removal is heard before agent 1's.
    EXPECT_EQ(TakeNotes(), (std::vector<Heard>{{AGENT_NOTIFY_REMOVED, 2, 0, 0},
                                               {AGENT_NOTIFY_REMOVED, 1, 0, 0}}));
}

// Starts at a value the test does not expect, so a handler that never ran fails the check for 0.
// It sits outside the test because the handler captures nothing.
uint32_t s_validateInHandler = 99;

TEST_F(AgentOrderTest, ARemovedAgentIsInvalidInsideItsRemovalHandler) {
    Create(4, 10, 10);
    agtest::OnRemoved() = [](uint32_t agent) {
        s_validateInHandler = AgentValidate(agent);
        EXPECT_NE(AgentFind(WORLD_PREDICTED, agent), nullptr) << "deleted only afterwards";
    };
    // Dispatching the message already delivers the removal: the handler has run and both worlds'
    // objects are gone without a tick.
    ASSERT_EQ(Dispatch(Rec(AGENT_SRV_REMOVE).U32(4)), 1);
    EXPECT_EQ(s_validateInHandler, 0u);
    EXPECT_EQ(Pred(4), nullptr);
    EXPECT_EQ(Sync(4), nullptr);
}

} // namespace
