// The agent messages: wire bytes against the field lists, each row's effect, the clocks of
// messages 30 and 31, and every malformed message dropped with the connection kept.
#include "engine/agent/agtest.h"
#include "net/msg/msgtest.h"

#include <algorithm>
#include <set>

namespace {

using agtest::AgentTest;
using agtest::CreateFields;
using agtest::CreateRecord;
using agtest::Dispatch;
using agtest::Heard;
using agtest::Pt;
using agtest::Rec;

// Gives a float's bit pattern as a message slot, so 1.0f becomes 0x3F800000 and not 1.
uintptr_t F(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Writes each value in little-endian order with the given number of bytes: {0x1234, 2} gives 34
// 12. Sizes go up to 4, since a larger shift would exceed the 32-bit value.
std::string Le(std::initializer_list<std::pair<uint32_t, unsigned>> fields) {
    std::string out;
    for (const auto& [value, bytes] : fields)
        for (unsigned i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// Direct access to the two clocks lets a test move one of them alone, which the server's messages
// cannot do for the predicted one.
class AgentMsgTest : public AgentTest {
protected:
    AgentTimerQueue& SyncQueue() { return AgentGetContext()->world[WORLD_SYNC].timerQueue; }
    AgentTimerQueue& PredQueue() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue; }
};

// Sends real messages through a link and compares the plain bytes with hand-built ones, then looks
// at the agent to see that the decoded record has the offsets the handler reads.
TEST_F(AgentMsgTest, WireBytesFollowTheFieldLists) {
    AgentMsgRegister();
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = AgentMsgSendDescs(&sendCount);
    const MsgSendEntry* recv = AgentMsgRecvDescs(&recvCount);
    {
        // Lives in its own block so that the link is gone before the channel is unregistered
        // below.
        TestMsgLink link(0, send, sendCount, recv, recvCount);
        // 32: u32 agent, u32 client value, u8 def, u8 flags, 2 x f32 position, u16 plane,
        // 2 x f32 facing, u8 mode, f32 top speed, f32 move speed, u32 x 7, 2 x f32 velocity,
        // 2 x f32 target, u16 plane, u32 target agent, 2 x f32 segment end, u16 plane.
        ASSERT_TRUE(link.Inject({AGENT_SRV_CREATE,
                                 9,
                                 0x0A0B0C0D,
                                 1,
                                 0x101,
                                 F(100),
                                 F(200),
                                 0x1234,
                                 F(1),
                                 F(0),
                                 3,
                                 F(150),
                                 F(0.5f),
                                 F(20),
                                 5,
                                 F(10),
                                 0,
                                 0,
                                 7,
                                 0,
                                 F(0),
                                 F(0),
                                 F(0),
                                 F(0),
                                 0x10002,
                                 0,
                                 F(0),
                                 F(0),
                                 0x3}));
        // The id takes two bytes on the wire although it fills a 32-bit word in the record. The
        // flags were given as 0x101, but only the low byte travels.
        std::string wire = Le({{32, 2}, {9, 4}, {0x0A0B0C0D, 4}, {1, 1}, {0x01, 1}});
        wire += Le({{std::bit_cast<uint32_t>(100.0f), 4}, {std::bit_cast<uint32_t>(200.0f), 4}});
        wire += Le({{0x1234, 2}, {std::bit_cast<uint32_t>(1.0f), 4}, {0, 4}, {3, 1}});
        wire += Le({{std::bit_cast<uint32_t>(150.0f), 4}, {std::bit_cast<uint32_t>(0.5f), 4}});
        wire +=
            Le({{std::bit_cast<uint32_t>(20.0f), 4}, {5, 4}, {std::bit_cast<uint32_t>(10.0f), 4}});
        // Both stop times, the time of the position (7), the avoid count, velocity and target,
        // then the target plane: 0x10002 is cut to 16 bits and arrives as 2.
        wire += Le({{0, 4}, {0, 4}, {7, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {0, 4}, {2, 2}});
        wire += Le({{0, 4}, {0, 4}, {0, 4}, {3, 2}});
        EXPECT_EQ(link.InjectedPlain(), wire);
        // An assert, because the checks after it would dereference a null agent if the create had
        // been refused.
        ASSERT_EQ(AgentValidate(9), 1u) << "the record reached the handler";
        EXPECT_EQ(AgentGetPoint(9).plane, 0x1234u);
        EXPECT_EQ(Sync(9)->m_flags & 0xFF, 1u) << "u8 flags: 0x101 travels as 0x01";
        EXPECT_EQ(Sync(9)->m_clientValue, 0x0A0B0C0Du);
        EXPECT_EQ(Sync(9)->m_teamRadius, 10.0f);

        // 41: u32, 2 x f32, u16, u16; 46: u32 x 3.
        ASSERT_TRUE(link.Inject({AGENT_SRV_MOVE_TO_POINT, 9, F(300), F(200), 2, 0x1234}));
        ASSERT_TRUE(link.Inject({AGENT_SRV_ROTATE, 9, F(1.0f), F(2.0f)}));
        // Skips the bytes of the create, as InjectedPlain gathers everything sent so far.
        EXPECT_EQ(link.InjectedPlain().substr(wire.size()),
                  Le({{41, 2},
                      {9, 4},
                      {std::bit_cast<uint32_t>(300.0f), 4},
                      {std::bit_cast<uint32_t>(200.0f), 4},
                      {2, 2},
                      {0x1234, 2},
                      {46, 2},
                      {9, 4},
                      {std::bit_cast<uint32_t>(1.0f), 4},
                      {std::bit_cast<uint32_t>(2.0f), 4}}));
        EXPECT_EQ(Sync(9)->m_targetPoint.x, 300.0f);

        // The client's 10 and 11 are the id alone.
        AgentSetTrackingConnection(link.Client());
        // 1400 ms of ticks without a message 30 make the client report the stall with 10. The time
        // advance then resets m_msSinceTime, even with 0 elapsed, and the next tick sends 11. The
        // exact comparison also proves that each is sent once.
        for (int i = 0; i < 14; ++i)
            AgentTick(100);
        Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(0));
        AgentTick(10);
        EXPECT_EQ(link.ClientPlain(), Le({{10, 2}, {11, 2}}));
        // Detached while the link still exists, so the tracking state does not keep a connection
        // that is about to be destroyed.
        AgentSetTrackingConnection(nullptr);
    }
    MsgChannelUnregister(0, 0);
}

TEST_F(AgentMsgTest, RowsChangeTheWorldsTheyName) {
    Create(1, 100, 100);
    Create(2, 1000, 1000);
    // Clears what the two creates left behind, so that the later look at the notes starts fresh.
    TakeNotes();
    Dispatch(Rec(AGENT_SRV_CLIENT_VALUE).U32(1).U32(66));
    EXPECT_EQ(Sync(1)->m_clientValue, 66u);
    EXPECT_EQ(Pred(1)->m_clientValue, 66u);
    Dispatch(Rec(AGENT_SRV_FACING).U32(1).Pos(0, 1).U32(1));
    EXPECT_EQ(Sync(1)->m_facing.y, 1.0f);
    EXPECT_EQ(Pred(1)->m_facing.y, 1.0f);
    // The target lies 500 units along x, so the velocity is the whole top speed of 100 in x. One
    // tick later tracking has set the predicted agent moving too.
    Dispatch(Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(600, 100).U32(3).U32(0));
    EXPECT_EQ(Sync(1)->m_velocity.x, 100.0f) << "41 moves the synchronised agent";
    EXPECT_EQ(Pred(1)->m_velocity.x, 0.0f) << "the predicted one follows through tracking";
    AgentTick(10);
    EXPECT_GT(Pred(1)->m_velocity.x, 0.0f);
    // Half the top speed of 100, towards a target straight up in y, gives the expected velocity of
    // 50.
    Dispatch(Rec(AGENT_SRV_SPEED).U32(2).F32(0.5f).U32(2));
    Dispatch(Rec(AGENT_SRV_MOVE_TO_AGENT).U32(2).Pos(1000, 2000).U32(0).U32(0).U32(1));
    EXPECT_EQ(Sync(2)->m_velocity.y, 50.0f);
    EXPECT_EQ(Sync(2)->m_targetAgent, 1u);
    Dispatch(Rec(AGENT_SRV_STOP).U32(2));
    EXPECT_EQ(Sync(2)->m_velocity.y, 0.0f);
    Dispatch(Rec(AGENT_SRV_ROTATE).U32(2).F32(1.0f).F32(1.0f));
    EXPECT_TRUE(Sync(2)->IsRotating() && Pred(2)->IsRotating());
    Dispatch(Rec(AGENT_SRV_STOP_ROTATE).U32(2));
    EXPECT_FALSE(Sync(2)->IsRotating() || Pred(2)->IsRotating());
    Dispatch(Rec(AGENT_SRV_NOTIFY).U32(2).U32(0xBEEF));
    const auto notes = TakeNotes(2);
    EXPECT_NE(std::find(notes.begin(), notes.end(), Heard{AGENT_NOTIFY_SERVER, 2, 2, 0xBEEF}),
              notes.end());
    Dispatch(Rec(AGENT_SRV_NOTIFY).U32(77).U32(1)); // no such agent: ignored
    // This path returns without a flush, which is why the predicted object can still be found two
    // lines on although the agent no longer validates.
    Dispatch(Rec(AGENT_SRV_NOTIFY).U32(0).U32(0));
    EXPECT_EQ(AgentValidate(1), 0u) << "34 with agent 0 removes every agent";
    EXPECT_NE(Pred(1), nullptr) << "delivered at the next tick or message";
    // A tick of 0 ms delivers the pending removals without moving time.
    AgentTick(0);
    EXPECT_EQ(Pred(1), nullptr);
}

TEST_F(AgentMsgTest, PositionHashesReportOnlyAMismatch) {
    Create(1, 100, 100);
    TakeLog();
    Dispatch(Rec(AGENT_SRV_POSITION_HASH).U32(1).U32(Sync(1)->PositionHash()));
    EXPECT_TRUE(TakeLog().empty());
    // Flipping the lowest bit gives a hash that is sure to differ, whatever the position is.
    Dispatch(Rec(AGENT_SRV_POSITION_HASH).U32(1).U32(Sync(1)->PositionHash() ^ 1));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Agent 1 position out of sync with server"}));
    // Turns the report off, so even the wrong hash after it must log nothing.
    AgentSetPathingMismatch();
    Dispatch(Rec(AGENT_SRV_POSITION_HASH).U32(1).U32(0));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(AgentMsgTest, ControlledAgentsTurnOnlyOnTheServer) {
    Create(1, 100, 100);
    // Setting the facing from the client puts the agent under its control. The server's message
    // then turns the synchronised object to y, while the predicted one keeps x.
    AgentSetFacing(1, {1, 0}, 1);
    Dispatch(Rec(AGENT_SRV_FACING).U32(1).Pos(0, 1).U32(1));
    EXPECT_EQ(Sync(1)->m_facing.y, 1.0f);
    EXPECT_EQ(Pred(1)->m_facing.x, 1.0f);
}

TEST_F(AgentMsgTest, CreateTimesAreTakenToEachWorldsClock) {
    Dispatch(Rec(AGENT_SRV_TIME_SET).U32(10000));
    Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(300));
    // A lag of 300 is below the jump limit, so the clocks stay apart at 10300 and 10000.
    ASSERT_EQ(SyncQueue().Time() - PredQueue().Time(), 300u);
    CreateFields moving;
    moving.x = moving.timePoint = 0;
    moving.timePoint = 10300;
    moving.stopMovement = 12300;
    moving.stopRotation = 11300;
    moving.vx = 100;
    moving.tx = moving.sx = 200;
    Create(moving);
    EXPECT_EQ(Sync(1)->m_timeStopMovement, 12300u);
    // The predicted clock is 300 behind, so 12300 becomes 12000 and the rotation's 11300 becomes
    // 11000.
    EXPECT_EQ(Pred(1)->m_timeStopMovement, 12000u);
    EXPECT_EQ(Pred(1)->m_timeStopRotation, 11000u);
    EXPECT_EQ(Pred(1)->m_timePoint, 10300u) << "the time of the position is taken as sent";
}

TEST_F(AgentMsgTest, TimeAdvanceCatchesThePredictedClockUp) {
    // Predicted 20000 ms ahead: every pending predicted event fires at once, and the next
    // message brings the clock level.
    PredQueue().Advance(20000);
    Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(0));
    EXPECT_EQ(AgentGetContext()->m_lagMs, 0);
    // The predicted clock has been thrown half a range ahead while the lag reads 0; the 10 ms
    // advance that follows brings the clocks together.
    EXPECT_EQ(PredQueue().Time(), 20000u + 0x7FFFFFFFu);
    Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(10));
    EXPECT_EQ(PredQueue().Time(), SyncQueue().Time());

    // 1500 exceeds the limit and jumps level, while exactly 1000 does not. At lags of 1000 and 600
    // a tick of 1000 ms moves the predicted clock 31 ms further to catch up; at 200 and 0 it moves
    // by the tick alone.
    const struct {
        uint32_t behind;
        int32_t lagAfter;
        uint32_t tickAdvance; // predicted ms for a tick of 1000
    } cases[] = {{1500, 0, 1000}, {1000, 1000, 1031}, {600, 600, 1031}, {200, 200, 1000}};
    for (const auto& c : cases) {
        // Levels both clocks, so each case's advance is exactly its lag.
        Dispatch(Rec(AGENT_SRV_TIME_SET).U32(50000));
        // Cleared so that no fraction left from the case before alters this tick's advance.
        AgentGetContext()->tracking.m_rateRemainder = 0;
        Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(c.behind));
        EXPECT_EQ(AgentGetContext()->m_lagMs, c.lagAfter) << c.behind << " behind";
        const uint32_t before = PredQueue().Time();
        AgentTick(1000);
        EXPECT_EQ(PredQueue().Time() - before, c.tickAdvance) << c.behind << " behind";
    }
}

TEST_F(AgentMsgTest, MalformedMessagesAreDroppedAndTheConnectionKept) {
    Create(1, 100, 100);
    TakeNotes();
    TakeLog();
    const float nan = std::nanf("");
    // Left at the defaults: agent 1 exists already, so the id is what gets it refused.
    CreateFields occupied;
    CreateFields noFactory;
    noFactory.agent = 2;
    noFactory.def = 6;
    CreateFields outside;
    outside.agent = 3;
    outside.x = 9000;
    CreateFields notFinite;
    notFinite.agent = 4;
    notFinite.y = nan;
    CreateFields mode;
    mode.agent = 5;
    mode.facingMode = 16;
    CreateFields slow;
    slow.agent = 6;
    slow.moveSpeed = 0.005f;
    CreateFields team;
    team.agent = 7;
    team.teamRadius = 30;
    CreateFields huge;
    huge.agent = 65536;
    CreateFields wide;
    wide.agent = 8;
    wide.radius = 1e30f;
    // Keeps the team radius below the bounding radius, so the bounding radius alone is at fault.
    wide.teamRadius = 1;
    CreateFields fast;
    fast.agent = 9;
    fast.maxSpeed = 1e30f;
    // Creates first, then one or two bad fields per message kind. Some rows share kind and agent,
    // such as the two speeds and the two rotations of agent 1, and their second row must log
    // nothing.
    const Rec cases[] = {
        CreateRecord(occupied),
        CreateRecord(noFactory),
        CreateRecord(outside),
        CreateRecord(notFinite),
        CreateRecord(mode),
        CreateRecord(slow),
        CreateRecord(team),
        CreateRecord(huge),
        CreateRecord(wide),
        CreateRecord(fast),
        Rec(AGENT_SRV_TIME_ADVANCE).U32(uint32_t(-5)),
        Rec(AGENT_SRV_REMOVE).U32(99),
        Rec(AGENT_SRV_FLAGS).U32(99).U32(1),
        Rec(AGENT_SRV_TEAM).U32(70000).U32(1),
        Rec(AGENT_SRV_FACING).U32(1).Pos(1, 0).U32(16),
        Rec(AGENT_SRV_MAX_SPEED).U32(1).F32(-1),
        Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(9000, 100).U32(0).U32(0),
        Rec(AGENT_SRV_MOVE_TO_AGENT).U32(1).Pos(nan, 100).U32(0).U32(0).U32(0),
        Rec(AGENT_SRV_SPEED).U32(1).F32(1.5f).U32(0),
        Rec(AGENT_SRV_SPEED).U32(1).F32(0.5f).U32(16),
        Rec(AGENT_SRV_TELEPORT).U32(1).Pos(100, -5000).U32(0),
        Rec(AGENT_SRV_ROTATE).U32(1).F32(4.0f).F32(1),
        Rec(AGENT_SRV_ROTATE).U32(1).F32(1.0f).F32(0),
    };
    const uint32_t hashBefore = Sync(1)->PositionHash();
    // Mirrors the key that Refuse builds, to predict which rows are the first of their kind and
    // agent.
    std::set<uint64_t> seen;
    for (const Rec& record : cases) {
        const uint32_t id = LoadU32(record.bytes.data());
        EXPECT_EQ(Dispatch(record), 1) << "message " << id;
        // A refused time advance is logged under agent 0, as its first slot holds a time and not
        // an agent.
        const uint32_t agent = id == AGENT_SRV_CREATE ? LoadU32(record.bytes.data() + CREATE_AGENT)
                               : id == AGENT_SRV_TIME_ADVANCE
                                   ? 0
                                   : LoadU32(record.bytes.data() + MSG_AGENT);
        const bool first = seen.insert(uint64_t(id) << 32 | agent).second;
        EXPECT_EQ(TakeLog().size(), first ? 1u : 0u) << "message " << id << " logs once";
        EXPECT_EQ(Dispatch(record), 1);
        EXPECT_TRUE(TakeLog().empty()) << "once per kind and agent";
    }
    // Covers the agents of all refused creates except the occupied id and 65536, which is beyond
    // the id limit.
    for (uint32_t id = 2; id <= 9; ++id)
        EXPECT_EQ(AgentValidate(id), 0u) << "agent " << id << " was not created";
    // The checks from here on show that no refused message left a trace: position, facing mode,
    // move speed and clock are as they were after the create.
    EXPECT_EQ(Sync(1)->PositionHash(), hashBefore);
    EXPECT_EQ(Sync(1)->m_facingMode, 1u);
    EXPECT_EQ(Sync(1)->m_moveSpeed, 1.0f);
    EXPECT_EQ(SyncQueue().Time(), 0u);
}

TEST_F(AgentMsgTest, ASpeedChangeWithoutAMoveKeepsTheMotion) {
    // Without the mend the next timer callback of the agent ended the program.
    Create(1, 100, 100);
    Dispatch(Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(600, 100).U32(0).U32(0));
    // A speed message with no move order after it; the walk of 500 units at 100 per second is to
    // go on unchanged.
    Dispatch(Rec(AGENT_SRV_SPEED).U32(1).F32(0.5f).U32(1));
    TakeLog();
    // 6000 ms is more than the 5000 the walk needs at full speed. At half speed the agent would
    // only have reached 400, so the 600 checked below proves the old motion ran on.
    for (int i = 0; i < 60; ++i)
        Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(100));
    EXPECT_EQ(Sync(1)->PointAt(SyncQueue().Time()).x, 600.0f) << "walked on as it was";
    EXPECT_FALSE(Sync(1)->m_flags & INTERNAL_FLAG_MOVEMENT_STALE);
    EXPECT_EQ(TakeLog().size(), 1u);
}

TEST_F(AgentMsgTest, SettingTheClockKeepsAgentsWalking) {
    // The agents' times stayed on the old clock: the next query past the segment's old end
    // ended the program.
    Create(1, 100, 100);
    Dispatch(Rec(AGENT_SRV_MOVE_TO_POINT).U32(1).Pos(600, 100).U32(0).U32(0));
    // Lets tracking start the predicted agent as well, so both worlds hold a moving agent when the
    // clock is set.
    AgentTick(1);
    Dispatch(Rec(AGENT_SRV_TIME_ADVANCE).U32(1000));
    Dispatch(Rec(AGENT_SRV_TIME_SET).U32(90000));
    // The walk takes 5000 ms and 1000 have passed, so 4000 remain on the new clock and the agent
    // stands at 100 + 100 = 200, as before the change.
    EXPECT_EQ(Sync(1)->m_timeStopMovement, 90000u + 4000u);
    EXPECT_NEAR(Sync(1)->PointAt(SyncQueue().Time()).x, 200.0f, 0.01f);
    // 5000 ms of steps outlast the 4000 ms left, so both objects should have arrived.
    for (int i = 0; i < 50; ++i)
        Step(100);
    EXPECT_EQ(Sync(1)->PointAt(SyncQueue().Time()).x, 600.0f);
    EXPECT_NEAR(AgentGetPoint(1).x, 600.0f, 1.0f);
    AgentClearAll(1);
}

TEST_F(AgentMsgTest, MovingCreatesThatCannotRunAreCreatedStanding) {
    // Puts the clock at 5000, so the first create's stop time of 4000 is already over.
    Dispatch(Rec(AGENT_SRV_TIME_SET).U32(5000));
    CreateFields past; // its segment ended before the world's clock
    past.x = 100;
    past.stopMovement = 4000;
    past.vx = 100;
    past.tx = past.sx = 300;
    Create(past);
    EXPECT_FALSE(Sync(1)->IsMoving());
    EXPECT_EQ(AgentGetPoint(1).x, 300.0f) << "standing at its segment end";
    CreateFields wild = past;
    wild.agent = 2;
    wild.stopMovement = 9000;
    // Target and segment end are both unusable, so there is no place to move the agent to and its
    // own position has to serve.
    wild.tx = wild.sx = AGENT_INVALID_COORD;
    Create(wild);
    EXPECT_FALSE(Pred(2)->IsMoving());
    EXPECT_EQ(AgentGetPoint(2).x, 100.0f) << "no segment end: standing where it is";
    CreateFields away = past; // walking out of the world for a week woke it every 64 ms
    away.agent = 3;
    away.timePoint = 5000;
    // A week is 604800000 ms, which still fits the signed difference. At -100 per second the
    // extrapolated end lies some 60 million units to the left, far outside the world, while the
    // segment end of 300 is a good place to stand.
    away.stopMovement = 5000 + 7 * 24 * 3600 * 1000u;
    away.vx = -100;
    Create(away);
    EXPECT_FALSE(Sync(3)->IsMoving());
    EXPECT_EQ(AgentGetPoint(3).x, 300.0f);
}

} // namespace
