// Contacts on the fake map: when two agents will touch, how far apart they keep, what a
// blocked move says, side steps around an obstacle and their limit, and reaching a target
// agent.
#include "engine/agent/agtest.h"

namespace {

using agtest::AgentTest;
using agtest::CreateFields;
using agtest::Heard;
using agtest::Pt;

// The team radius is half the radius, so two team mates of radius 20 keep 2 * 10 = 20 units.
CreateFields Agent(uint32_t id, uint32_t def, float x, float y, float radius) {
    CreateFields fields;
    fields.agent = id;
    fields.def = def;
    fields.x = x;
    fields.y = y;
    fields.radius = radius;
    fields.teamRadius = radius / 2;
    return fields;
}

TEST_F(AgentTest, ClosingAgentsGetTheirContactEventWhenTheyWillTouch) {
    CreateFields a = Agent(1, HV_AGENTDEF_CHAR, 1000, 1000, 20);
    a.maxSpeed = 50;
    Create(a);
    // A different definition from agent 1, so no spacing is added and the pair touches at 20 + 30
    // = 50 units.
    Create(Agent(2, HV_AGENTDEF_GADGET, 1100, 1000, 30));
    TakeNotes();
    AgentMoveTo(1, Pt(1300, 1000), 1.0f, 1, 0);
    EXPECT_EQ(Pred(1)->m_timeRadiusEvent, PredTime() + 1000) << "(100 - 50) / 50 s";
    // The same meeting given as plain numbers: 100 units apart, closing at 50 units per second,
    // contact radius 50.
    EXPECT_EQ(AgentTimeToContact(100 * 100, 50 * 50, -100 * 50, 50 * 50), 1.0f);
    EXPECT_EQ(AgentTimeToContact(100 * 100, 0, 0, 50 * 50), AGENT_INVALID_COORD) << "no motion";
    EXPECT_EQ(AgentTimeToContact(100 * 100, 50 * 50, 100 * 50, 50 * 50), AGENT_INVALID_COORD)
        << "moving apart";
}

TEST_F(AgentTest, AgentsKeepTheirDefinitionsSpacingAndTeamMatesTheirTeamRadius) {
    Create(Agent(1, HV_AGENTDEF_CHAR, 100, 100, 20));
    Create(Agent(2, HV_AGENTDEF_CHAR, 300, 100, 20));
    Create(Agent(3, HV_AGENTDEF_GADGET, 500, 100, 30));
    CAgent* a = Pred(1);
    CAgent* b = Pred(2);
    EXPECT_EQ(a->CombinedRadiusSq(b), 96.0f * 96.0f) << "20 + 20 + 56";
    EXPECT_EQ(a->CombinedRadiusSq(Pred(3)), 50.0f * 50.0f) << "other definitions: radii only";
    // Set on the predicted objects directly, since CombinedRadiusSq reads nothing but their
    // fields.
    a->m_teamToken = b->m_teamToken = 5;
    EXPECT_EQ(a->CombinedRadiusSq(b), 20.0f * 20.0f) << "team mates: twice the team radius";
    a->m_targetAgent = 2;
    EXPECT_EQ(a->CombinedRadiusSq(b), 96.0f * 96.0f) << "unless one targets the other";
}

TEST_F(AgentTest, AMoveIntoAnObstacleStopsAtItAsBlocked) {
    agtest::Map().circles.push_back({1500, 1000, 50});
    Create(1, 1000, 1000);
    TakeNotes();
    // The target is the obstacle's own centre, so ObstacleEvent stops the move instead of looking
    // for a way round.
    AgentMoveTo(1, Pt(1500, 1000), 1.0f, 1, 33);
    Steps(6000);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 33}}));
    // Contact events run at the end of their 64 ms block: up to 6.3 units late at 100 u/s.
    EXPECT_NEAR(AgentGetPoint(1).x, 1433.2f, 3.2f) << "stopped touching: 1500 - 50 - 20";
    EXPECT_EQ(AgentGetVelocity(1).x, 0.0f);
}

TEST_F(AgentTest, AnObstacleOnTheWayIsWalkedAroundAndTheMoveCompletes) {
    agtest::Map().circles.push_back({1500, 1010, 50});
    Create(1, 1000, 1000);
    TakeNotes();
    AgentMoveTo(1, Pt(2000, 1000), 1.0f, 1, 4);
    // The circles touch when x is about 1430.7, some 4.31 s into the walk, so 4400 ms falls just
    // after the contact, even when it is handled up to 64 ms late.
    Steps(4400);
    EXPECT_EQ(Pred(1)->m_avoidCount, 1u) << "one side step under way";
    // The centre lies at y 1010, above the path, so the step goes towards smaller y.
    EXPECT_LT(AgentGetPoint(1).y, 1000.0f);
    Steps(8000);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_COMPLETE, 1, 0, 4}}));
    EXPECT_EQ(AgentGetPoint(1).x, 2000.0f);
}

TEST_F(AgentTest, AfterSixSideStepsAgentsStopAndObstaclesAreWalkedThrough) {
    // The create message carries the side steps taken so far on the order.
    agtest::Map().circles.push_back({1500, 1010, 50});
    CreateFields moving = Agent(1, HV_AGENTDEF_CHAR, 1000, 1000, 20);
    // 1000 units at 100 units per second take 10000 ms, so arriving on time shows that the
    // obstacle cost no detour.
    moving.stopMovement = 10000;
    moving.avoid = 6;
    moving.vx = 100;
    moving.tx = moving.sx = 2000;
    moving.ty = moving.sy = 1000;
    Create(moving);
    EXPECT_EQ(Pred(1)->m_avoidCount, 6u);
    Steps(10000);
    EXPECT_EQ(AgentGetPoint(1).x, 2000.0f) << "ran on through the obstacle";
    // The contact is still counted, though it led to no step.
    EXPECT_EQ(Pred(1)->m_avoidCount, 7u);

    moving.agent = 2;
    // A row far from the obstacle, so that agent 3 is the only thing in the way.
    moving.y = moving.ty = moving.sy = 3000;
    // The first half has used up 10000 ms, so this move has to start from the present clock.
    moving.timePoint = AgentGetSyncTime();
    moving.stopMovement = moving.timePoint + 10000;
    Create(moving);
    Create(Agent(3, HV_AGENTDEF_CHAR, 1400, 3000, 20));
    TakeNotes();
    Steps(6000);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_STOPPED, 2, 0, 0}}));
    // Agents 2 and 3 share a definition and keep 20 + 20 + 56 = 96 units; the tolerance is 64 ms
    // of travel at 100 units per second.
    EXPECT_NEAR(AgentGetPoint(2).x, 1400.0f - 96.0f, 6.4f) << "stopped at the spacing";
}

TEST_F(AgentTest, TouchingTheTargetAgentCompletesTheMoveWithIt) {
    Create(1, 1000, 1000);
    Create(2, 1500, 1000);
    TakeNotes();
    Pred(1)->m_moveValue = 12;
    // Called on the agent itself to name agent 2 as the target, which the public AgentMoveTo has
    // no parameter for. The touch at 96 units then completes the move instead of starting a side
    // step.
    Pred(1)->MoveTo(Pt(1500, 1000), 2, -1);
    Steps(6000);
    EXPECT_EQ(TakeNotes(2), (std::vector<Heard>{{AGENT_NOTIFY_MOVE_COMPLETE, 1, 2, 12}}));
    EXPECT_NEAR(AgentGetPoint(1).x, 1500.0f - 96.0f, 6.4f);
}

// The obstacle and the agent share the point (1000, 1000), which meets the exact comparison in
// ObstacleEvent. The second order checks that the message is not written again.
TEST_F(AgentTest, AnObstacleCentredOnTheAgentIsSkippedAndLoggedOnce) {
    // Map data with an obstacle centred exactly on the agent once ended the program.
    agtest::Map().circles.push_back({1000, 1000, 10});
    Create(1, 1000, 1000);
    AgentMoveTo(1, Pt(1300, 1000), 1.0f, 1, 0);
    AgentTick(10);
    AgentMoveTo(1, Pt(1300, 1000), 1.0f, 1, 0);
    const auto log = TakeLog();
    size_t skipped = 0;
    for (const std::string& line : log)
        skipped += line.find("obstacle centred on the agent") != std::string::npos;
    EXPECT_EQ(skipped, 1u);
}

} // namespace
