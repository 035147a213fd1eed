// Prediction: the clock rate, the correction of server-driven agents onto their histories,
// and client control with its consistency check.
#include "engine/agent/agtest.h"

namespace {

using agtest::AgentTest;
using agtest::Dispatch;
using agtest::Pt;
using agtest::Rec;

TEST_F(AgentTest, TheClockRateAbsorbsLagAndStopsWhenTheServerFallsSilent) {
    const struct {
        int32_t lag;
        uint32_t since; // ms since the last time message, before the tick
        int32_t tick;
        int32_t advance;
        uint32_t remainder;
    } cases[] = {
        {300, 0, 1000, 1031, 8}, // 1000 x 33 / 32 = 1031.25
        {-60, 0, 1000, 968, 24}, // x 31 / 32
        {250, 0, 1000, 1000, 0}, {-50, 0, 1000, 1000, 0},
        {0, 1250, 1000, 500, 0}, // 2250 ms: 32 - (72000 - 40000) / 2000 = 16
        {0, 2000, 1250, 0, 0},   // 3250 ms and beyond: the clock stands
        {0, 1240, 10, 10, 0},    // 1250 exactly: still 32
    };
    AgentContext* context = AgentGetContext();
    for (const auto& c : cases) {
        context->m_lagMs = c.lag;
        context->m_msSinceTime = c.since;
        context->tracking.m_rateRemainder = 0;
        const uint32_t before = PredTime();
        AgentTick(c.tick);
        EXPECT_EQ(int32_t(PredTime() - before), c.advance) << "lag " << c.lag << ", " << c.since;
        EXPECT_EQ(context->tracking.m_rateRemainder, c.remainder) << "lag " << c.lag;
    }
}

// The server steps its clock once a second whatever the client draws: a walk of four seconds
// covers the same ground at 60 frames a second and at one, and leaves the clocks level.
TEST_F(AgentTest, AWalkCoversTheSameGroundAtAnyFrameRate) {
    const int32_t frames[] = {16, 100, 250, 500, 1000};
    uint32_t agent = 0;
    for (const int32_t frame : frames) {
        ++agent;
        Create(agent, 100, 100 * float(agent));
        AgentMoveTo(agent, Pt(4000, 100 * float(agent)), 1.0f, 1, 0);
        int32_t serverDue = 1000;
        for (int32_t t = frame; t <= 4000; t += frame) {
            AgentTick(frame);
            for (; serverDue <= t; serverDue += 1000)
                Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(1000));
        }
        EXPECT_NEAR(AgentGetPoint(agent).x, 500.0f, 1.0f)
            << "four seconds at 100 units a second in frames of " << frame << " ms";
        EXPECT_EQ(AgentGetContext()->m_lagMs, 0) << "frames of " << frame << " ms";
    }
}

class AgentTrackTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        Create(1, 100, 100);
        // The server walks the agent east; the predicted one takes the move from its history.
        Dispatch(Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(1100, 100).U32(0).U32(0));
        AgentTick(1);
    }
};

TEST_F(AgentTrackTest, ServerDrivenAgentsAreCorrectedOntoTheirHistory) {
    ASSERT_EQ(Pred(1)->m_targetPoint.x, 1100.0f) << "the step sent it on toward the history target";
    const struct {
        float offset;
        bool placed;
    } cases[] = {{30, true}, {20, false}};
    for (const auto& c : cases) {
        const AgentPoint here = AgentGetPoint(1);
        Pred(1)->SetPoint(Pt(here.x, here.y + c.offset));
        AgentTick(1);
        EXPECT_EQ(AgentGetPoint(1).y == 100.0f, c.placed) << c.offset << " units off";
        EXPECT_EQ(Pred(1)->m_targetPoint.x, 1100.0f) << "sent on toward the target";
        EXPECT_GT(AgentGetVelocity(1).x, 0.0f);
    }
}

TEST_F(AgentTrackTest, ControlledAgentsAreLeftAloneWhileTheServerStaysNearTheirPath) {
    AgentMoveTo(1, Pt(100, 1100), 1.0f, 1, 0);
    for (int i = 0; i < 10; ++i)
        AgentTick(100);
    EXPECT_NEAR(AgentGetPoint(1).y, 200.0f, 0.5f);
    EXPECT_EQ(Pred(1)->m_targetPoint.y, 1100.0f) << "not pulled back east by the step";
    EXPECT_TRUE(AgentGetContext()->tracking.m_states[1].clientControlled);
    // The server takes the same way: within 100 units of the client's recorded path.
    Dispatch(Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(100, 1100).U32(0).U32(0));
    EXPECT_TRUE(AgentGetContext()->tracking.m_states[1].clientControlled);
    EXPECT_EQ(Pred(1)->m_targetPoint.y, 1100.0f);
}

TEST_F(AgentTrackTest, AServerMoveFarFromTheClientsPathResynchronises) {
    Create(2, 2000, 2000);
    AgentMoveTo(1, Pt(100, 1100), 1.0f, 1, 0);
    for (int i = 0; i < 30; ++i) {
        AgentTick(100);
        Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(100));
    }
    // The server had the agent walk east all along: 3000 ms later it is 300 units from the
    // client's path and more than 300 from the client's agent.
    Dispatch(Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(1100, 300).U32(0).U32(0));
    EXPECT_FALSE(AgentGetContext()->tracking.m_states[1].clientControlled);
    EXPECT_NEAR(AgentGetPoint(1).x, 400.0f, 0.5f) << "the predicted agent took the server's place";
    EXPECT_NEAR(AgentGetPoint(1).y, 100.0f, 0.5f);
    EXPECT_EQ(Pred(1)->m_targetPoint.y, 300.0f) << "and its move";
}

} // namespace
