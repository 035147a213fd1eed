// The game interface's entry points that are functions of tables and clients: map types, item
// upgrade kinds, reading time and whom the view may follow.
#include "hv/ui/game/gmapi.h"

#include <gtest/gtest.h>

#include <string>

#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/core/gmcoreint.h"

namespace gmapi_test {

namespace {

constexpr uint32_t SPLIT = 38;
constexpr uint32_t MISSION = 200, QUEST = 55;

// The character client's reset keeps the mission bits and the quests done: they are replaced
// whole by their messages, as here.
void ClearBits() {
    // Zero counts leave the sets without words. The check for mission 38 reads a word beyond a
    // set's end as 0, so an empty set means nothing is done.
    const uint32_t counts[CHAR_MISSION_BIT_SETS] = {};
    const uint32_t* const words[CHAR_MISSION_BIT_SETS] = {};
    CharCliMissionBitsSet(counts, words);
    CharCliQuestSetCompletedBits(0, nullptr);
}

class GmApi : public ::testing::Test {
protected:
    void SetUp() override {
        CharCliReset();
        // Needed at the start of each test, because TearDown's reset leaves the bits that the
        // previous test set.
        ClearBits();
        MissionCliResetForTest();
    }
    void TearDown() override {
        MissionCliResetForTest();
        CharCliReset();
    }
};

// A mission of world 4 that stays locked behind its quest.
ConstMissionClientData LockedRow() {
    // The row meets all the row's conditions for the lock at once, so changing any one word must
    // open it. Its own type, 7, differs from the locked type, 10, which tells the two results
    // apart.
    ConstMissionClientData row = {};
    row.words[CONST_MISSION_WORD_TYPE] = 7;
    row.words[CONST_MISSION_WORD_WORLD] = 4;
    row.words[CONST_MISSION_WORD_FLAGS] = 0x100;
    row.words[CONST_MISSION_WORD_QUEST] = QUEST;
    return row;
}

TEST_F(GmApi, AQuestLockedMissionOfWorldsFourAndFiveIsOfType10) {
    const struct {
        const char* what;
        unsigned word;
        uint32_t value;
        uint32_t want;
    } cases[] = {
        {"locked", CONST_MISSION_WORD_WORLD, 4, 10},
        {"world 5", CONST_MISSION_WORD_WORLD, 5, 10},
        {"world 3", CONST_MISSION_WORD_WORLD, 3, 7},
        {"no lock flag", CONST_MISSION_WORD_FLAGS, 0x200, 7},
        {"no quest", CONST_MISSION_WORD_QUEST, 1440, 7},
    };
    for (const auto& c : cases) {
        // A fresh row for each case, so that a single word differs from the locked one. Flags
        // 0x200, for example, lack the lock bit 0x100 and give type 7.
        ConstMissionClientData row = LockedRow();
        row.words[c.word] = c.value;
        EXPECT_EQ(GmMissionRowGetMapType(MISSION, row), c.want) << c.what;
    }
    // The lock holds only while the mission has no bits at all, so a bit of the second set opens
    // it too, with the quest still not done.
    CharCliMissionBitsUpdate(MISSION, CHAR_MISSION_FLAG_SECOND);
    EXPECT_EQ(GmMissionRowGetMapType(MISSION, LockedRow()), 7u) << "the mission has its bits";
    ClearBits();
    // The lock is back before the quest is marked, so the next change of type comes from the quest
    // alone.
    EXPECT_EQ(GmMissionRowGetMapType(MISSION, LockedRow()), 10u);
    // Quest 55 is bit 55 - 32 = 23 of the second word, hence two words with the first left empty.
    const uint32_t done[2] = {0, 1u << (QUEST - 32)};
    CharCliQuestSetCompletedBits(2, done);
    EXPECT_EQ(GmMissionRowGetMapType(MISSION, LockedRow()), 7u) << "the quest is done";
    // A row of the table: its type column.
    const ConstMissionClientData& table = *ConstMissionGetClientData(1);
    // In worlds 4 and 5 a quest could lock the mission and replace the row's type, so the column
    // is compared only for other worlds.
    if (table.words[CONST_MISSION_WORD_WORLD] != 4 && table.words[CONST_MISSION_WORD_WORLD] != 5) {
        EXPECT_EQ(GmMissionGetMapType(1), table.words[CONST_MISSION_WORD_TYPE]);
    }
}

// Mission 38 opens once missions 116, 117 and 118 are each done in the normal or alternate
// pair's first set.
TEST_F(GmApi, MissionThirtyEightOpensWithItsThreeMissions) {
    const uint32_t FIRST = CHAR_MISSION_FLAG_FIRST, ALT = CHAR_MISSION_FLAG_ALT;
    const struct {
        const char* what;
        uint32_t flags[3]; // of missions 116, 117, 118; 0: not done
        uint32_t want;
    } cases[] = {
        {"none done", {0, 0, 0}, 10},
        {"all in the normal set", {FIRST, FIRST, FIRST}, 5},
        {"spread over both pairs", {FIRST, FIRST | ALT, FIRST | ALT}, 5},
        {"one missing", {FIRST, FIRST, 0}, 10},
        {"second sets do not count", {FIRST, FIRST, CHAR_MISSION_FLAG_SECOND}, 10},
    };
    for (const auto& c : cases) {
        // Updates add to the bits already there, so without this a case would inherit the missions
        // done in the one before.
        ClearBits();
        // Mission 116 is bit 116 - 96 = 20 of word 3, mask 0x100000; 117 and 118 take the next two
        // bits. The normal and alternate words are combined before the three are tested, so each
        // mission may be done in either.
        for (unsigned i = 0; i < 3; ++i) {
            if (c.flags[i])
                CharCliMissionBitsUpdate(116 + i, c.flags[i]);
        }
        EXPECT_EQ(GmMissionGetMapType(SPLIT), c.want) << c.what;
    }
}

TEST_F(GmApi, ItemsNameTheirUpgradeKind) {
    constexpr uint32_t A = 0x10000, B = 0x100000, ANY = 0x4000000, NONE = 100298;
    // Flag A wins where the type has a text for it: type 19 with both flags gives 53717. Types 12,
    // 22 and 24 have none, so type 22 with both falls to B's 39660, and type 12 with A alone names
    // nothing. ANY is tested before the type is looked up, so even type 1, which the table lacks,
    // gives 39906.
    const struct {
        uint32_t type, flags, want;
    } cases[] = {
        {0, A, 53717},  {0, B, 8629},     {0, 0, 8629},   {19, A | B, 53717}, {16, 0, 8629},
        {2, A, 8624},   {2, B, 8636},     {2, 0, NONE},   {5, A | B, 8625},   {15, B, 8638},
        {26, A, 8627},  {27, B, 8640},    {32, A, 21694}, {32, B, 21697},     {35, A, 39535},
        {36, B, 39540}, {12, B, 39659},   {12, A, NONE},  {22, A | B, 39660}, {24, B, 39661},
        {24, 0, NONE},  {1, A | B, NONE}, {40, B, NONE},  {1, ANY, 39906},    {2, ANY | A, 39906},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmItemGetActionText(c.type, c.flags), c.want)
            << "type " << c.type << " flags 0x" << std::hex << c.flags;
}

TEST_F(GmApi, TextsAreShownLongerTheLongerTheyAre) {
    const std::u16string forty(40, u'x');
    // One second plus 0.075 for each character: four characters give 1 + 0.3 = 1.3 and forty give
    // 1 + 3 = 4. The empty text still gets its full second.
    const struct {
        const char16_t* text;
        float seconds;
    } cases[] = {{u"", 1.0f}, {u"abcd", 1.3f}, {forty.c_str(), 4.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(GmTextDisplaySeconds(c.text), c.seconds);
    EXPECT_DEATH(GmTextDisplaySeconds(nullptr), "text");
}

// No number is used twice among the players, agents and party, so an id taken for one of another
// kind finds nobody.
constexpr uint32_t OWN = 3, MATE = 4, STRANGER = 5;
constexpr uint32_t OWN_AGENT = 10, MATE_AGENT = 11, STRANGER_AGENT = 12;
constexpr uint32_t HENCHMAN = 20, HERO = 21, FOE = 22;
constexpr uint32_t PARTY = 6;

// The own player with a party mate, a henchman and a hero; a stranger and a foe outside it.
class GmWatch : public avtest::AvTest {
protected:
    void SetUp() override {
        // The base comes up before anything adds agents to the view, and TearDown takes it down
        // last.
        AvTest::SetUp();
        CharCliReset();
        PartyCliReset();
        MissionCliResetForTest();
        m_own = AddPlayer(OWN_AGENT, OWN);
        AddPlayer(MATE_AGENT, MATE);
        AddPlayer(STRANGER_AGENT, STRANGER);
        // These three belong to no player, so GmCanWatchAgent must decide on them by the
        // controlled agent and the party's helpers.
        for (uint32_t agent : {HENCHMAN, HERO, FOE})
            AddChar(agent, float(agent), 0);
        const CharCliAppearance look = {};
        // Ties the own player to its agent. The controlled character is found through this, so
        // with an own id of 0 there is none.
        CharCliPlayerAdd(OWN, OWN_AGENT, look, u"Me");
        PartyCliOnBuildBegin(PARTY);
        PartyCliOnPlayerAdd(PARTY, OWN, 0);
        PartyCliOnPlayerAdd(PARTY, MATE, 0);
        PartyCliOnHenchmanAdd(PARTY, HENCHMAN, u"Helper", 0, 0);
        PartyCliOnHeroAdd(PARTY, OWN, HERO, 1, 0);
        PartyCliOnBuildEnd(PARTY);
        // Names party 6 as the own one, which the lookups with OWN_PARTY depend on.
        PartyCliOnOwnParty(PARTY, 0);
    }
    void TearDown() override {
        MissionCliResetForTest();
        PartyCliReset();
        CharCliReset();
        AvTest::TearDown();
    }
    // The returned view lets Set change the character's status later. The fixture never deletes
    // it.
    IAgentView::CCharView* AddPlayer(uint32_t agent, uint32_t player) {
        Create(agent, float(agent), 0);
        auto* view = new IAgentView::CCharView(agent, 1, 1, player);
        ManagerAddAgent(view);
        return view;
    }
    // The own player's id (0: none), whether the view watches as an observer and whether the
    // own character lies dead.
    void Set(uint32_t own, bool observer, bool dead) {
        // Player id, flags and status are each overwritten whole, so nothing carries over from one
        // case to the next.
        MissionCliContext& mission = *MissionCliGetContext();
        mission.playerId = own;
        mission.playerFlags = observer ? PLAYER_FLAG_OBSERVER : 0;
        m_own->m_dataVisible.m_status = dead ? CHAR_STATUS_DEAD : 0;
    }
    IAgentView::CCharView* m_own = nullptr;
};

struct WatchCase {
    uint32_t own;
    bool observer, dead;
    // A player id in the first test below, an agent id in the second.
    uint32_t who;
    bool want;
};

TEST_F(GmWatch, PlayersAreWatchedByTheOwnPlayerAndWhileItLiesDeadItsParty) {
    // The order of the checks shows here: id 0 is refused first, then an observer may follow even
    // a stranger, and without an own player the answer is no even though the character lies dead.
    // Death opens the view to the mate but not to the stranger, who is in no party of ours.
    const WatchCase cases[] = {
        {OWN, false, false, 0, false},       {OWN, true, false, STRANGER, true},
        {0, false, true, MATE, false},       {OWN, false, false, OWN, true},
        {OWN, false, false, MATE, false},    {OWN, false, true, MATE, true},
        {OWN, false, true, STRANGER, false},
    };
    for (const WatchCase& c : cases) {
        Set(c.own, c.observer, c.dead);
        EXPECT_EQ(GmCanWatchPlayer(c.who), c.want) << "own " << c.own << " observer " << c.observer
                                                   << " dead " << c.dead << " player " << c.who;
    }
}

TEST_F(GmWatch, AgentsAreWatchedByTheirPlayerOrAsTheOwnPartysHelpers) {
    // Agents with a player are decided by GmCanWatchPlayer, so the mate's agent follows the same
    // rule as the mate. The henchman and the hero are found in the own party once the controlled
    // character is dead; the foe is in neither list and stays refused.
    const WatchCase cases[] = {
        {OWN, false, false, 0, false},        {OWN, true, false, FOE, true},
        {OWN, false, false, OWN_AGENT, true}, {OWN, false, false, MATE_AGENT, false},
        {OWN, false, true, MATE_AGENT, true}, {OWN, false, true, STRANGER_AGENT, false},
        {OWN, false, false, HENCHMAN, false}, {OWN, false, true, HENCHMAN, true},
        {OWN, false, true, HERO, true},       {OWN, false, true, FOE, false},
        {0, false, true, HENCHMAN, false}, // no controlled character
        {0, false, true, MATE_AGENT, false},
    };
    for (const WatchCase& c : cases) {
        Set(c.own, c.observer, c.dead);
        EXPECT_EQ(GmCanWatchAgent(c.who), c.want) << "own " << c.own << " observer " << c.observer
                                                  << " dead " << c.dead << " agent " << c.who;
    }
}

} // namespace

} // namespace gmapi_test
