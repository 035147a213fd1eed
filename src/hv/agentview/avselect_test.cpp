/*
 * Exercises the selection through the public agent view calls and reads back the targets, the view
 * flags, the announced events, the log and the messages to the server. A test places characters by
 * coordinates, sets targets or runs the automatic choice, and may then move a view by writing its
 * position directly. The selection state carries over from step to step within a test, so the
 * order of the calls is part of what is checked. Events, log lines and sent messages are taken as
 * they are read, so a later check sees just what came after.
 */
#include <cmath>

#include "hv/agentview/avtest.h"
#include "hv/char/cli/charclitestlink.h"

using avtest::AvTest;
using avtest::Event;
using avtest::Events;

namespace {

// The selection with the camera looking east from the player's character at the origin.
class AvSelectTest : public AvTest {
protected:
    // The base set-up comes first because the character and the focus point need its manager.
    // Agent 1 and the focus both start at the origin, so a coordinate in a test is also a distance
    // from the focus.
    void SetUp() override {
        AvTest::SetUp();
        AddChar(1, 0, 0);
        const float focus[3] = {0, 0, 0};
        ManagerSetFocusPoint(focus);
    }
    // Both modes are set by one call, so the current near mode is passed back unchanged. The
    // choice then runs at once, without waiting for the frame countdown.
    void Auto(bool on) {
        SelectSetModes(on, SelectGetState().nearModeOn);
        SelectUpdateAuto();
    }
};

} // namespace

// The three candidates stand at the same distance, 100 units, so their direction alone decides the
// result.
TEST_F(AvSelectTest, AgentsAheadScoreAboveAgentsBehindOrAside) {
    AddChar(2, -100, 0);
    AddChar(3, 0, 100);
    AddChar(4, 100, 0);
    Auto(true);
    EXPECT_EQ(AvGetAutoTarget(), 4u) << "100 units ahead beats 100 behind and 100 aside";
    EXPECT_EQ(AvGetTarget(), 4u) << "no manual target: the automatic one is shown";
    EXPECT_TRUE(ManagerFindAgent(4)->m_flags & AV_FLAG_SELECTED);
}

// The limit is held as a square: 1250 x 1250 = 1562500. The edge itself counts as in reach, so a
// strict comparison there would fail the first check.
TEST_F(AvSelectTest, CandidatesReachTo1250Units) {
    IAgentView::CCharView* edge = AddChar(2, 1250, 0);
    Auto(true);
    EXPECT_EQ(AvGetAutoTarget(), 2u) << "1250 units is still in reach";
    edge->m_position[0] = 1250.1f;
    SelectUpdateAuto();
    EXPECT_EQ(AvGetAutoTarget(), 0u) << "1250.1 is not";
}

TEST_F(AvSelectTest, ANewAutomaticTargetIsPreferredForAFifthOfASecond) {
    // Two agents ahead whose scores differ by about 5%: the current target keeps the place
    // while its bias lasts (b = 1.1 at once, falling to 1 over 0.2 s).
    IAgentView::CCharView* first = AddChar(2, 300, 0);
    IAgentView::CCharView* second = AddChar(3, 700, 0);
    Auto(true);
    ASSERT_EQ(AvGetAutoTarget(), 2u);
    EXPECT_FLOAT_EQ(SelectGetState().autoBiasTime, 0.2f);
    // The distances change places: agent 2 goes from 300 to 370 and agent 3 from 700 to 300. Agent
    // 3 is now the better candidate, but by less than the 1.1 bias.
    first->m_position[0] = 370; // now scores a little below the other
    second->m_position[0] = 300;
    SelectUpdateAuto();
    EXPECT_EQ(AvGetAutoTarget(), 2u) << "the bias keeps the current target";
    SelectUpdate(0.25f); // the pass runs at once (countdown 0) with the bias spent
    EXPECT_EQ(AvGetAutoTarget(), 3u) << "without bias the better score wins";
}

TEST_F(AvSelectTest, TheAutomaticPassRunsEverySecondFrame) {
    Auto(true);
    SelectUpdate(0.01f); // pass; countdown 2
    AddChar(2, 100, 0);
    SelectUpdate(0.01f);
    EXPECT_EQ(AvGetAutoTarget(), 0u) << "the frame after a pass has none";
    SelectUpdate(0.01f);
    EXPECT_EQ(AvGetAutoTarget(), 2u);
}

// The secondary mark depends on the manual target's allegiance: an ally leaves the automatic enemy
// marked, while an enemy removes the mark although agent 4 is still in view.
TEST_F(AvSelectTest, AnEnemyManualTargetShowsNoSecondary) {
    AddChar(2, 100, 0, CHAR_ALLEGIANCE_TEAM);
    AddChar(3, 200, 0, CHAR_ALLEGIANCE_OTHER_TEAM);
    AddChar(4, 300, 0, CHAR_ALLEGIANCE_OTHER_TEAM);
    SelectSetTargets(0, 4);
    // Setting the automatic target has already announced a change; clearing it leaves the single
    // event of AvSetTarget to be counted.
    Events().clear();
    AvSetTarget(2);
    EXPECT_TRUE(ManagerFindAgent(2)->m_flags & AV_FLAG_SELECTED) << "the ally is shown";
    EXPECT_FALSE(ManagerFindAgent(4)->m_flags & AV_FLAG_SELECTED);
    EXPECT_TRUE(ManagerFindAgent(4)->m_flags & AV_FLAG_SECONDARY) << "the enemy is secondary";
    std::vector<Event> changed = Take(AV_MSG_SELECTION_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].words, (std::vector<uint32_t>{2, 1, 4, 0, 2, 1}));
    AvSetTarget(3);
    EXPECT_FALSE(ManagerFindAgent(4)->m_flags & AV_FLAG_SECONDARY)
        << "a manual target of the other team shows no secondary mark";
    EXPECT_EQ(SelectGetSecondary(), 0u);
}

TEST_F(AvSelectTest, TargetsGoToTheServerAsMessage191) {
    charclitest::TestCharLink link;
    AddChar(2, 100, 0, CHAR_ALLEGIANCE_TEAM);
    AddChar(3, 200, 0);
    SelectSetTargets(0, 3);
    AvSetTarget(2);
    std::vector<std::vector<uint8_t>> sent = link.Sent(191);
    ASSERT_EQ(sent.size(), 2u);
    // The record's words: the id, the shown target, the secondary target.
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 3u);
    // With no manual target the automatic one, 3, is sent as shown and the secondary is 0. Once
    // ally 2 is chosen by hand, 2 is shown and 3 moves to the secondary word.
    EXPECT_EQ(LoadU32(sent[0].data() + 8), 0u);
    EXPECT_EQ(LoadU32(sent[1].data() + 4), 2u);
    EXPECT_EQ(LoadU32(sent[1].data() + 8), 3u);
    AvSetTarget(2);
    EXPECT_TRUE(link.Sent(191).empty()) << "no change, nothing sent";
}

TEST_F(AvSelectTest, AManualTargetReturnsWithItsView) {
    AddChar(2, 100, 0);
    AvSetTarget(2);
    // Losing the view clears the manual target but keeps its id as remembered, which is what lets
    // the selection return. SelectDrop, by contrast, does not remember.
    AvRemoveCharView(2);
    EXPECT_EQ(AvGetManualTarget(), 0u);
    EXPECT_EQ(SelectGetState().rememberedTarget, 2u);
    // The map context says "explorable" only after start-up; an outpost keeps it cleared.
    ManagerAddAgent(new IAgentView::CCharView(2, 1, 3, 0));
    SelectOnViewCreated(2);
    EXPECT_EQ(AvGetMapKind(), 2) << "no map loaded: kind 2 (not an outpost)";
    EXPECT_EQ(AvGetManualTarget(), 2u) << "re-selected when its view comes back";
}

TEST_F(AvSelectTest, HidingTheInterfaceClearsAndShowingRestores) {
    AddChar(2, 100, 0);
    AddChar(3, 150, 0);
    AvSetTarget(2);
    AvSetHover(3);
    Events().clear();
    AvHideInterfaceBegin();
    EXPECT_EQ(AvGetManualTarget(), 0u);
    EXPECT_EQ(AvGetHoverAgent(), 0u);
    // The manual target and the hovered agent are cleared together, so one announcement covers
    // both.
    EXPECT_EQ(Take(AV_MSG_SELECTION_CHANGED).size(), 1u);
    // This attempt must not replace the saved target either: after the interface returns, the
    // target is 2 and not 3.
    AvSetTarget(3);
    EXPECT_EQ(AvGetManualTarget(), 0u) << "the selection does not change while hidden";
    AvHideInterfaceEnd();
    EXPECT_EQ(AvGetManualTarget(), 2u);
    EXPECT_EQ(AvGetHoverAgent(), 3u);
}

TEST_F(AvSelectTest, IdsWithoutAViewCountAsNone) {
    AvSetTarget(99);
    EXPECT_EQ(AvGetManualTarget(), 0u);
    AvSetHover(98);
    EXPECT_EQ(AvGetHoverAgent(), 0u);
    // Two lines are expected, one for the target call and one for the hover call. The second bad
    // target, 97, adds none, so the report is kept per operation and not per id.
    const std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 2u) << "each operation reports once";
    AvSetTarget(97);
    EXPECT_TRUE(TakeLog().empty());
}

// Reach is measured from the focus point. From agent 1 at 500, agent 3 at 120 would be 380 units
// away and out of reach, yet it is the expected choice. The limit is again a square, 200 x 200 =
// 40000.
TEST_F(AvSelectTest, NearModeTakesTheNearestWithin200Units) {
    ManagerFindAgent(1)->m_position[0] = 500; // the player's own view away from the focus
    // Near mode takes the neutral characters (allegiance 6).
    AddChar(2, 150, 0, CHAR_ALLEGIANCE_NEUTRAL);
    AddChar(3, 120, 0, CHAR_ALLEGIANCE_NEUTRAL);
    AddChar(4, 0, 199, CHAR_ALLEGIANCE_NEUTRAL);
    SelectSetModes(0, 1);
    SelectUpdateAuto();
    EXPECT_EQ(AvGetAutoTarget(), 3u);
    // Moving both nearer agents to 250 leaves agent 4, which stands aside at 199, as the sole
    // candidate.
    ManagerFindAgent(2)->m_position[0] = 250;
    ManagerFindAgent(3)->m_position[0] = 250;
    SelectUpdateAuto();
    EXPECT_EQ(AvGetAutoTarget(), 4u) << "199 units is in reach";
    ManagerFindAgent(4)->m_position[1] = 201;
    SelectUpdateAuto();
    EXPECT_EQ(AvGetAutoTarget(), 0u) << "201 is not";
}
