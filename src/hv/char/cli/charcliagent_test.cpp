// The character client's monster classes, per-agent records, display entries and henchmen,
// with the game events they raise and the server ids they must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/msclisession.h"

namespace {

// Drives the character client through its public calls and checks both the state it keeps and the
// events it broadcasts. The fixture installs Record as the broadcast, so each event raised lands
// in s_events, where a test counts it and reads it back; tests clear that list before the step
// they judge. State is global to the client, so the fixture resets it around each test. The
// targeting test runs without the fixture because it passes in all the facts it needs.
struct Event {
    uint32_t msg;
    uint32_t agent;
    std::u16string name;
};

std::vector<Event> s_events;

// Reads the record's first word as the agent id, so it fits only events whose record is non-null
// and starts with the agent. The name is copied into the event, which lets a test compare it after
// the broadcast has returned.
void Record(uint32_t msg, const void* record, void*) {
    Event event = {msg, *static_cast<const uint32_t*>(record), {}};
    if (msg == UI_MSG_CHAR_AGENT_NAME)
        event.name = static_cast<const CharCliAgentNameEvent*>(record)->codedName;
    s_events.push_back(event);
}

class CharCliAgents : public ::testing::Test {
protected:
    // The recorder goes in after the resets, so nothing the resets raise can be recorded. TearDown
    // takes it out before its own reset for the same reason.
    void SetUp() override {
        CharCliReset();
        MissionCliResetForTest();
        s_events.clear();
        CharCliSetBroadcastForTest(Record);
    }
    void TearDown() override {
        CharCliSetBroadcastForTest(nullptr);
        CharCliReset();
    }
};

TEST_F(CharCliAgents, MonsterClassesKeepBlockNameAndAtMostEightComposites) {
    const CharCliAppearance block = {{1, 2, 0x64000010, 4, 0x130, 6, 0, 20}};
    CharCliMonsterClassSet(7, block, u"coded");
    const uint32_t ids[10] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    CharCliMonsterClassSetComposites(7, 3, ids);
    CharCliDisplayAdd(40, 0x1111, CHAR_CLASS_MONSTER_BASE + 7);
    // This pointer is used again after the later calls on class 7, so the test also relies on
    // those calls updating the entry in place.
    const CharCliMonsterClass* cls = CharCliAgentGetMonsterClass(40);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->appearance.words[7], 20u);
    EXPECT_EQ(cls->codedName, u"coded");
    EXPECT_EQ(cls->composites, (std::vector<uint32_t>{11, 12, 13}));

    // Ten ids are offered and eight are kept: the list is cut to the limit, not refused.
    CharCliMonsterClassSetComposites(7, 10, ids); // more than a class holds, from the server
    EXPECT_EQ(cls->composites.size(), MONSTER_COMPOSITE_MAX_DWORDS);
    CharCliMonsterClassSet(7, block, u"again");
    EXPECT_TRUE(cls->composites.empty()) << "a new class description drops its composites";

    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_MONSTER_BASE + 7), &cls->appearance);
    CharCliMonsterClassSet(65536, block, u"x"); // past the u16 ids: ignored
    // 0x20000000 + 65536 is 0x20010000, which still carries the monster base bits, so it is the
    // index bound that must give null here.
    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_MONSTER_BASE + 65536), nullptr);
}

TEST_F(CharCliAgents, ClassIdsSelectTheirTable) {
    CharCliPlayerAdd(3, 90, CharCliAppearance{{0, 0, 0, 0x55, 0, 0, 0, 0}}, u"Dara");
    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_PLAYER_BASE + 3), CharCliPlayerGetAppearance(3));
    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_PLAYER_BASE + 3)->words[3], 0x55u);
    // The top four bits choose the table: 2 for monsters, 3 for players. Here they are 1, so the
    // index 3 must not be looked up in either.
    EXPECT_EQ(CharCliClassGetAppearance(0x10000003), nullptr) << "neither monster nor player";
    CharCliDisplayAdd(90, 0, CHAR_CLASS_PLAYER_BASE + 3);
    EXPECT_EQ(CharCliAgentGetMonsterClass(90), nullptr) << "a player has no monster class";
    EXPECT_EQ(CharCliAgentGetMonsterClass(91), nullptr) << "no display entry";
}

TEST_F(CharCliAgents, AgentNamesRaiseAnEventOnlyWhenChangedAndDisplayed) {
    // The name is stored although no event goes out. That is why the first step below, setting
    // "one" again once the agent is displayed, counts as unchanged.
    CharCliAgentSetName(5, u"one"); // no display entry yet
    EXPECT_TRUE(s_events.empty());
    CharCliDisplayAdd(5, 0, CHAR_CLASS_MONSTER_BASE);
    // Each step builds on the name the step before it left. The two empty names at the end both
    // raise an event, so an empty name is not covered by the unchanged rule.
    const struct {
        const char16_t* name;
        bool event;
    } steps[] = {{u"one", false}, {u"two", true}, {u"two", false}, {u"", true}, {u"", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(
            std::string(step.name, step.name + std::char_traits<char16_t>::length(step.name)));
        s_events.clear();
        CharCliAgentSetName(5, step.name);
        // This must be an ASSERT: the checks below index s_events[0], which does not exist when no
        // event came.
        ASSERT_EQ(s_events.size(), step.event ? 1u : 0u);
        if (step.event) {
            EXPECT_EQ(s_events[0].msg, UI_MSG_CHAR_AGENT_NAME);
            EXPECT_EQ(s_events[0].agent, 5u);
            EXPECT_EQ(s_events[0].name, step.name);
        }
    }
    CharCliAgentSetName(65536, u"far");
    EXPECT_EQ(CharCliAgentGetRecord(65536), nullptr);
    // 65535 is accepted where 65536 was ignored, which pins the bound from both sides.
    CharCliAgentSetLook(65535, 0x01000000); // the last id that travels
    ASSERT_NE(CharCliAgentGetRecord(65535), nullptr);
    EXPECT_EQ(CharCliAgentGetRecord(65535)->look, 0x01000000u);
}

TEST_F(CharCliAgents, RecordsReadZeroBeyondTheTableAndClearOnRemoval) {
    EXPECT_EQ(CharCliAgentGetAppearanceData(9), 0u);
    EXPECT_EQ(CharCliAgentGetAppearanceFile(9, 4), 0u);
    EXPECT_EQ(CharCliAgentGetAppearanceColor(9, 0), 0u);
    EXPECT_EQ(CharCliAgentGetRecord(9), nullptr) << "reading does not grow";
    CharCliAgentSetLook(9, 0x7F00FF00);
    CharCliAgentSetName(9, u"nine");
    CharCliDisplayAdd(9, 0x2222, CHAR_CLASS_MONSTER_BASE + 1);
    ASSERT_NE(CharCliAgentGetRecord(9), nullptr);
    EXPECT_EQ(CharCliAgentGetRecord(9)->look, 0x7F00FF00u);
    s_events.clear();
    CharCliAgentRemove(9);
    EXPECT_FALSE(CharCliDisplayExists(9));
    // The record is still there after removal but reads as zero, because removal empties the entry
    // and does not shrink the table. An agent id used again therefore starts without the old look
    // or name.
    EXPECT_EQ(CharCliAgentGetRecord(9)->look, 0u);
    EXPECT_TRUE(CharCliAgentGetRecord(9)->codedName.empty());
    EXPECT_TRUE(s_events.empty()) << "not a henchman: no event";
}

TEST_F(CharCliAgents, DisplayEntriesStaySortedAndTheFirstWins) {
    // Agent 10 is added twice with the same token, 1000, so this loop alone cannot show which
    // entry won. The later add of agent 20 with token 7 does, since 2000 must remain.
    for (uint32_t agent : {30u, 10u, 20u, 10u})
        CharCliDisplayAdd(agent, agent * 100, CHAR_CLASS_MONSTER_BASE + agent);
    EXPECT_EQ(CharCliDisplayFind(10)->teamToken, 1000u);
    CharCliDisplayAdd(20, 7, CHAR_CLASS_MONSTER_BASE);
    EXPECT_EQ(CharCliDisplayFind(20)->teamToken, 2000u) << "an existing entry is kept";
    for (uint32_t agent : {10u, 20u, 30u})
        EXPECT_TRUE(CharCliDisplayExists(agent)) << agent;
    // 15 falls between the entries 10 and 20, so a sorted search that accepts the nearest
    // neighbour without comparing ids would fail here.
    EXPECT_FALSE(CharCliDisplayExists(15));
    CharCliAgentRemove(20);
    EXPECT_TRUE(CharCliDisplayExists(10));
    EXPECT_FALSE(CharCliDisplayExists(20));
    EXPECT_TRUE(CharCliDisplayExists(30));
}

TEST_F(CharCliAgents, HenchmenAreEnumeratedInOrderAndLeaveWithTheirAgent) {
    for (uint32_t agent : {8u, 3u, 8u, 5u})
        CharCliHenchmanAdd(agent);
    ASSERT_EQ(s_events.size(), 3u) << "a present henchman raises nothing";
    EXPECT_EQ(s_events[0].msg, UI_MSG_CHAR_HENCHMAN_ADD);
    std::vector<uint32_t> seen;
    uint32_t it = 0;
    // Zero ends the enumeration, so agent id 0 cannot be told apart from the end of the list.
    while (uint32_t agent = CharCliHenchmanEnum(&it))
        seen.push_back(agent);
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 5, 8}));

    s_events.clear();
    // Player 2 is tied to agent 5, which is already a henchman. Removing the player must therefore
    // remove henchman 5 and raise exactly one event, leaving 3 and 8.
    CharCliPlayerAdd(2, 5, CharCliAppearance{}, u"Eli");
    CharCliPlayerRemove(2); // takes its agent with it
    ASSERT_EQ(s_events.size(), 1u);
    EXPECT_EQ(s_events[0].msg, UI_MSG_CHAR_HENCHMAN_REMOVE);
    EXPECT_EQ(s_events[0].agent, 5u);
    it = 0;
    EXPECT_EQ(CharCliHenchmanEnum(&it), 3u);
    EXPECT_EQ(CharCliHenchmanEnum(&it), 8u);
    EXPECT_EQ(CharCliHenchmanEnum(&it), 0u);
    CharCliReset();
    it = 0;
    EXPECT_EQ(CharCliHenchmanEnum(&it), 0u);
}

TEST_F(CharCliAgents, InterfaceForwardsReachTheCharacterData) {
    // 31 shifted left by 15 is 0x000F8000, so slot 0 starts at bit 15. In the next check
    // 0xC0000000 gives 3, so slot 4 starts at bit 30.
    EXPECT_EQ(CharCliAppearancePack(0, 31), 0x000F8000u);
    EXPECT_EQ(CharCliAppearanceUnpack(4, 0xC0000000), 3u);
    uint32_t current = 0, next = 0;
    // 2000 is itself a threshold: it must be returned as the start of its own range, with 4600 as
    // the next one.
    CharCliExperienceGetSkillRange(2000, &current, &next);
    EXPECT_EQ(current, 2000u);
    EXPECT_EQ(next, 4600u);
    EXPECT_EQ(CharCliSkillGetLearnCost(35), 1000u);
}

// The rows fix the order of the rules. Flags 0x300 hold both 0x100 and 0x200 and give 6, so 0x200
// wins. Token 0x6E6F6E6E gives 6 even for a player class, so that token outranks the class. With
// the own token, 0x8 alone gives 4, while 0x10 or 0x20 gives 1.
TEST_F(CharCliAgents, AllegianceFollowsTeamTokenAndClassFlags) {
    CharCliSetPlayerTeamToken(0x1234);
    const struct {
        uint32_t token, classFlags;
        bool player;
        uint32_t allegiance;
        bool friendly;
    } cases[] = {
        {0x1234, 0, true, 1, true},        {0x1234, 0x10, false, 1, true},
        {0x1234, 0x20, false, 1, true},    {0x1234, 0x300, false, 6, true},
        {0x1234, 0x100, false, 5, true},   {0x1234, 0x8, false, 4, true},
        {0x616E696D, 0, false, 2, true},   {0x6E6F6E63, 0, false, 6, true},
        {0x6E6F6E6E, 0x30, true, 6, true}, {0x9999, 0x30, true, 3, false},
    };
    // Each case needs its own agent id, since the first display entry for an agent is kept and a
    // reused id would be judged by an earlier case's token.
    uint32_t agent = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(agent);
        CharCliAppearance block = {};
        block.words[4] = c.classFlags;
        CharCliMonsterClassSet(agent, block, u"m");
        const uint32_t cls =
            c.player ? CHAR_CLASS_PLAYER_BASE + agent : CHAR_CLASS_MONSTER_BASE + agent;
        CharCliDisplayAdd(agent, c.token, cls);
        EXPECT_EQ(CharCliAgentGetAllegiance(agent), c.allegiance);
        EXPECT_EQ(CharCliAllegianceIsFriendly(c.allegiance), c.friendly);
        ++agent;
    }
    EXPECT_EQ(CharCliAgentGetAllegiance(999), CHAR_ALLEGIANCE_OTHER_TEAM) << "no team known";
    EXPECT_EQ(CharCliAgentGetAllegiance(70000), CHAR_ALLEGIANCE_OTHER_TEAM);
    EXPECT_FALSE(CharCliAllegianceIsFriendly(0));
    // 0 and 7 lie just outside the allegiance range 1 to 6 and must not count as friendly.
    EXPECT_FALSE(CharCliAllegianceIsFriendly(7));
}

TEST(CharCliTargeting, EachTargetTypeAsksItsOwnFacts) {
    constexpr uint32_t DEAD = CHAR_STATUS_DEAD;
    // {allegiance, status, classFlags, self, player, partyMember, ownPet}
    const CharCliTargetFacts me = {1, 0, 0, true, true, true, false};
    const CharCliTargetFacts ally = {1, 0, 0, false, true, true, false};
    const CharCliTargetFacts deadAlly = {1, DEAD, 0, false, true, true, false};
    const CharCliTargetFacts foe = {3, 0, 0x4308, false, false, false, false};
    const CharCliTargetFacts deadFoe = {3, DEAD, 0x8, false, false, false, false};
    // Differs from deadFoe only in status bit 4, so the two type 11 rows show that this bit alone
    // turns a dead foe from allowed to refused.
    const CharCliTargetFacts deadFoeBit2 = {3, DEAD | 4, 0x8, false, false, false, false};
    const CharCliTargetFacts npc = {4, 0, 0x4300, false, false, false, false};
    const CharCliTargetFacts deadPet = {1, DEAD, 0, false, false, false, true};
    // Pairs of rows isolate a fact where they can: type 7 takes deadPet but not deadAlly. The foe
    // and npc rows differ in both allegiance and class flag 0x8, so they do not show which one
    // decides. Types 17 and 20 are refused even for the controlled character.
    const struct {
        uint32_t type;
        const CharCliTargetFacts* target;
        bool allowed;
    } cases[] = {
        {0, &me, true},
        {0, &ally, false},
        {1, &deadAlly, false},
        {1, &foe, true},
        {2, &me, false},
        {2, &ally, true},
        {3, &ally, true},
        {3, &foe, false},
        {4, &me, false},
        {4, &npc, true},
        {5, &foe, true},
        {5, &npc, false},
        {16, &foe, true},
        {16, &deadFoe, false},
        {6, &deadAlly, true},
        {6, &deadFoe, false},
        {7, &deadPet, true},
        {7, &deadAlly, false},
        {8, &me, false},
        {8, &foe, false},
        {10, &deadAlly, false},
        {9, &foe, true},
        {9, &ally, false},
        {11, &deadFoe, true},
        {11, &deadFoeBit2, false},
        {11, &foe, false}, // the living never qualify
        {11, &deadAlly, false},
        {12, &me, true},
        {12, &npc, false},
        {13, &me, false},
        {13, &ally, true},
        {14, &npc, true},
        {14, &foe, false},
        {15, &deadAlly, true},
        {15, &ally, false},
        {18, &npc, true},
        {18, &foe, false},
        {19, &foe, true},
        {19, &ally, false},
        {17, &me, false},
        {20, &me, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharCliTargetTypeAllows(c.type, *c.target), c.allowed) << "type " << c.type;
}

} // namespace
