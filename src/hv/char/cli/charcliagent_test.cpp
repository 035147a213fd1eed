// The character client's monster classes, per-agent records, display entries and henchmen,
// with the game events they raise and the server ids they must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/msclisession.h"

namespace {

struct Event {
    uint32_t msg;
    uint32_t agent;
    std::u16string name;
};

std::vector<Event> s_events;

void Record(uint32_t msg, const void* record, void*) {
    Event event = {msg, *static_cast<const uint32_t*>(record), {}};
    if (msg == UI_MSG_CHAR_AGENT_NAME)
        event.name = static_cast<const CharCliAgentNameEvent*>(record)->codedName;
    s_events.push_back(event);
}

class CharCliAgents : public ::testing::Test {
protected:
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
    const CharCliMonsterClass* cls = CharCliAgentGetMonsterClass(40);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->appearance.words[7], 20u);
    EXPECT_EQ(cls->codedName, u"coded");
    EXPECT_EQ(cls->composites, (std::vector<uint32_t>{11, 12, 13}));

    CharCliMonsterClassSetComposites(7, 10, ids); // more than a class holds, from the server
    EXPECT_EQ(cls->composites.size(), MONSTER_COMPOSITE_MAX_DWORDS);
    CharCliMonsterClassSet(7, block, u"again");
    EXPECT_TRUE(cls->composites.empty()) << "a new class description drops its composites";

    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_MONSTER_BASE + 7), &cls->appearance);
    CharCliMonsterClassSet(65536, block, u"x"); // past the u16 ids: ignored
    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_MONSTER_BASE + 65536), nullptr);
}

TEST_F(CharCliAgents, ClassIdsSelectTheirTable) {
    CharCliPlayerAdd(3, 90, CharCliAppearance{{0, 0, 0, 0x55, 0, 0, 0, 0}}, u"Dara");
    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_PLAYER_BASE + 3), CharCliPlayerGetAppearance(3));
    EXPECT_EQ(CharCliClassGetAppearance(CHAR_CLASS_PLAYER_BASE + 3)->words[3], 0x55u);
    EXPECT_EQ(CharCliClassGetAppearance(0x10000003), nullptr) << "neither monster nor player";
    CharCliDisplayAdd(90, 0, CHAR_CLASS_PLAYER_BASE + 3);
    EXPECT_EQ(CharCliAgentGetMonsterClass(90), nullptr) << "a player has no monster class";
    EXPECT_EQ(CharCliAgentGetMonsterClass(91), nullptr) << "no display entry";
}

TEST_F(CharCliAgents, AgentNamesRaiseAnEventOnlyWhenChangedAndDisplayed) {
    CharCliAgentSetName(5, u"one"); // no display entry yet
    EXPECT_TRUE(s_events.empty());
    CharCliDisplayAdd(5, 0, CHAR_CLASS_MONSTER_BASE);
    const struct {
        const char16_t* name;
        bool event;
    } steps[] = {{u"one", false}, {u"two", true}, {u"two", false}, {u"", true}, {u"", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(
            std::string(step.name, step.name + std::char_traits<char16_t>::length(step.name)));
        s_events.clear();
        CharCliAgentSetName(5, step.name);
        ASSERT_EQ(s_events.size(), step.event ? 1u : 0u);
        if (step.event) {
            EXPECT_EQ(s_events[0].msg, UI_MSG_CHAR_AGENT_NAME);
            EXPECT_EQ(s_events[0].agent, 5u);
            EXPECT_EQ(s_events[0].name, step.name);
        }
    }
    CharCliAgentSetName(65536, u"far");
    EXPECT_EQ(CharCliAgentGetRecord(65536), nullptr);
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
    EXPECT_EQ(CharCliAgentGetRecord(9)->look, 0u);
    EXPECT_TRUE(CharCliAgentGetRecord(9)->codedName.empty());
    EXPECT_TRUE(s_events.empty()) << "not a henchman: no event";
}

TEST_F(CharCliAgents, DisplayEntriesStaySortedAndTheFirstWins) {
    for (uint32_t agent : {30u, 10u, 20u, 10u})
        CharCliDisplayAdd(agent, agent * 100, CHAR_CLASS_MONSTER_BASE + agent);
    EXPECT_EQ(CharCliDisplayFind(10)->teamToken, 1000u);
    CharCliDisplayAdd(20, 7, CHAR_CLASS_MONSTER_BASE);
    EXPECT_EQ(CharCliDisplayFind(20)->teamToken, 2000u) << "an existing entry is kept";
    for (uint32_t agent : {10u, 20u, 30u})
        EXPECT_TRUE(CharCliDisplayExists(agent)) << agent;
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
    while (uint32_t agent = CharCliHenchmanEnum(&it))
        seen.push_back(agent);
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 5, 8}));

    s_events.clear();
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
    EXPECT_EQ(CharCliAppearancePack(0, 31), 0x000F8000u);
    EXPECT_EQ(CharCliAppearanceUnpack(4, 0xC0000000), 3u);
    uint32_t current = 0, next = 0;
    CharCliExperienceGetSkillRange(2000, &current, &next);
    EXPECT_EQ(current, 2000u);
    EXPECT_EQ(next, 4600u);
    EXPECT_EQ(CharCliSkillGetLearnCost(35), 1000u);
}

} // namespace
