/*
 * Checks which default action and which menu list an agent gets, by allegiance, life, player,
 * class flag, map and the player's own state. The fixture builds character views and client
 * context by hand, and the tests compare whole lists, so the order counts as well as the content.
 * The weapon slot is left empty throughout, so interact is not expected anywhere.
 */
#include "hv/ui/game/hud/gmcoreaction.h"

#include <gtest/gtest.h>

#include <vector>

#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"

namespace gmcoreaction_test {

namespace {

constexpr uint32_t W0 = CORE_ACTION_WORLD_FIRST;
using Actions = std::vector<uint32_t>;

class CoreActionTest : public avtest::AvTest {
protected:
    // The map starts as a game map, so talking by class flag is off until a test switches to an
    // outpost.
    void SetUp() override {
        AvTest::SetUp();
        MissionCliResetForTest();
        MissionCliGetContext()->map = MISSION_MAP_GAME;
    }
    // Classes and players are shared client state that tests fill in; they are cleared here so
    // nothing carries over to the next test.
    void TearDown() override {
        CharCliCtx().monsterClasses.clear();
        CharCliCtx().players.clear();
        MissionCliResetForTest();
        AvTest::TearDown();
    }
    IAgentView::CCharView* Char(uint32_t agent, uint32_t allegiance, uint32_t player = 0,
                                uint32_t status = 0) {
        IAgentView::CCharView* view = AddChar(agent, float(agent), 0, allegiance);
        view->m_playerId = player;
        view->m_dataVisible.m_status = status;
        return view;
    }
    static Actions List(uint32_t agent) {
        // The stray 99 shows that GmCoreActionList clears the vector; if it only appended, each
        // comparison would fail.
        Actions actions = {99};
        GmCoreActionList(agent, &actions);
        return actions;
    }
};

// Without an armed weapon, by allegiance, life and being a player.
TEST_F(CoreActionTest, DefaultsAndListsByTheTarget) {
    struct Case {
        const char* name;
        uint32_t allegiance, player, status;
        uint32_t defaultAction;
        Actions list;
    } cases[] = {
        {"an enemy", 3, 0, 0, WORLD_ACTION_APPROACH, {W0 + 1, 3}},
        {"an enemy player", 3, 8, 0, WORLD_ACTION_APPROACH, {W0 + 1, 3}},
        {"an ally player", 1, 8, 0, WORLD_ACTION_APPROACH, {W0 + 1, W0 + 4, 3}},
        {"a talker", 6, 0, 0, WORLD_ACTION_TALK, {W0 + 2, W0 + 1, 3}},
        {"a neutral", 2, 0, 0, WORLD_ACTION_APPROACH, {W0 + 1, 3}},
        {"no allegiance", 7, 0, 0, WORLD_ACTIONS, {W0 + 1, 3}},
        {"a dead ally", 6, 0, CHAR_STATUS_DEAD, WORLD_ACTION_APPROACH, {W0 + 1, 3}},
    };
    // The number is raised before use, so the cases get agents 11 to 17 in table order. The text
    // checks after the loop rely on this: 11 is the living enemy and 17 the dead ally.
    uint32_t agent = 10;
    for (const Case& c : cases) {
        Char(++agent, c.allegiance, c.player, c.status);
        EXPECT_EQ(GmCoreActionGetDefault(agent), c.defaultAction) << c.name;
        EXPECT_EQ(List(agent), c.list) << c.name;
    }
    EXPECT_EQ(GmCoreActionText(W0 + 1, 11), GM_CORE_TEXT_ATTACK);
    EXPECT_EQ(GmCoreActionText(W0 + 1, 17), GM_CORE_TEXT_APPROACH) << "the dead are approached";
}

// In an outpost a character whose class has flag 0x10 talks, whatever its allegiance; byte 5
// of the same record is what the windows read of it.
TEST_F(CoreActionTest, AClassWithFlag10TalksInAnOutpost) {
    CharCliAppearance look = {};
    look.words[1] = 0x00ABCD00;
    // Word 4 carries the flag. Byte 5 is the second byte of word 1, so 0x00ABCD00 yields 0xCD.
    look.words[4] = 0x10;
    CharCliMonsterClassSet(3, look, u"");
    CharCliMonsterClassSet(4, CharCliAppearance{}, u"");
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    // Both are ally players, so both also offer trade; only the class differs.
    Char(30, 1, 8)->m_classId = CHAR_CLASS_MONSTER_BASE + 3;
    Char(31, 1, 9)->m_classId = CHAR_CLASS_MONSTER_BASE + 4;
    EXPECT_EQ(AvCharGetBaseFlag(30), 0x10u);
    EXPECT_EQ(AvCharGetRecordByte(30), 0xCDu);
    EXPECT_EQ(GmCoreActionGetDefault(30), WORLD_ACTION_TALK);
    EXPECT_EQ(List(30), (Actions{W0 + 2, W0 + 1, W0 + 4, 3}));
    EXPECT_EQ(GmCoreActionGetDefault(31), WORLD_ACTION_APPROACH) << "a class without the flag";
    EXPECT_EQ(List(31), (Actions{W0 + 1, W0 + 4, 3}));
    EXPECT_EQ(AvCharGetBaseFlag(999), 0u) << "no view";
    EXPECT_EQ(AvCharGetRecordByte(999), 0u) << "no view";
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    EXPECT_EQ(GmCoreActionGetDefault(30), WORLD_ACTION_APPROACH) << "talking is the outposts'";
}

TEST_F(CoreActionTest, TheOwnCharacterObserversAndTheGoneOfferLittle) {
    IAgentView::CCharView* self = Char(20, 1, 3);
    MissionCliGetContext()->playerId = 3;
    // Player 3 is looked up by index, so the table needs four entries before agent 20 can count as
    // the controlled character.
    CharCliCtx().players.resize(4);
    CharCliCtx().players[3].agent = 20;
    EXPECT_EQ(List(20), (Actions{CORE_ACTION_REPORT})) << "the own character: report only";
    Char(21, 3);
    self->m_dataVisible.m_status = CHAR_STATUS_DEAD;
    EXPECT_EQ(List(21), (Actions{CORE_ACTION_REPORT})) << "the dead player reports only";
    // The own character is still dead here, yet the list is now empty: the observer test comes
    // before the report is added.
    MissionCliGetContext()->playerFlags = PLAYER_FLAG_OBSERVER;
    EXPECT_EQ(List(21), Actions{}) << "observers have no actions";
    EXPECT_EQ(List(999), Actions{});
    EXPECT_EQ(GmCoreActionGetDefault(999), WORLD_ACTIONS) << "an agent gone has no action";
    GmCoreActionPerform(WORLD_ACTION_TALK, 999, true); // gone since chosen: nothing happens
    GmCoreActionPerform(WORLD_ACTIONS, 21, true);      // none
    // Six is accepted as "none"; seven is the first value to trip the assertion.
    EXPECT_DEATH(GmCoreActionPerform(WORLD_ACTIONS + 1, 21, true), "action < WORLD_ACTIONS");
}

} // namespace

} // namespace gmcoreaction_test
