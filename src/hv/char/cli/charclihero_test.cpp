// Heroes and pets: the pool and the active heroes from the server's rows, pets through the
// client's operations, and the log-and-ignore answers to what does not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclitestlink.h"

namespace {

// Feeds numbered server messages, as lists of slots, and direct pet calls into a test client, then
// checks the hero and pet tables and the events broadcast. A receiver flattens each event into one
// static list, which the fixture empties before a test. Some tests empty it again after their
// setup, so that indexes and counts cover only the steps under test. State is read back through
// the lookup and enumeration functions, never from the tables themselves.
struct HeroSeen {
    uint32_t msg;
    uint32_t first, second; // hero and agent, hero and flags, or the pet pair
    bool inTable;           // a hero record that still lies in the active table
};
std::vector<HeroSeen> s_heroEvents;

// The type behind record depends on msg, so the message must pick the branch before anything is
// read. Values are copied out and the pointer is not kept. The last branch reads two words from
// whatever is left, so a new message with a record of another shape needs its own branch.
void RecordHero(uint32_t msg, const void* record, void*) {
    HeroSeen seen = {msg, 0, 0, false};
    if (msg == UI_MSG_CHAR_HERO_ACTIVATE || msg == UI_MSG_CHAR_HERO_DEACTIVATE ||
        msg == UI_MSG_CHAR_HERO_AI_MODE || msg == UI_MSG_CHAR_HERO_TARGET) {
        const auto* hero = static_cast<const CharCliHero*>(record);
        seen.first = hero->hero;
        seen.second = msg == UI_MSG_CHAR_HERO_AI_MODE  ? hero->aiMode
                      : msg == UI_MSG_CHAR_HERO_TARGET ? hero->target
                                                       : hero->agent;
        // Compares addresses, not contents: true only when the event hands out the very record the
        // lookup finds. A hero already removed is looked up as null, which gives false.
        seen.inTable = CharCliHeroFindByAgent(hero->agent) == hero;
    } else if (msg == UI_MSG_CHAR_HERO_DATA_ADD || msg == UI_MSG_CHAR_HERO_DISABLE ||
               msg == UI_MSG_CHAR_HERO_ENABLE || msg == UI_MSG_CHAR_HERO_VALUE) {
        const auto* data = static_cast<const CharCliHeroData*>(record);
        seen.first = data->hero;
        seen.second = msg == UI_MSG_CHAR_HERO_VALUE ? data->values[3] : data->flags;
    } else if (msg == UI_MSG_CHAR_PET_REMOVE || msg == UI_MSG_CHAR_PET_RENAME) {
        // These two messages carry the agent id in the pointer itself, so it must not be
        // dereferenced.
        seen.first = uint32_t(reinterpret_cast<uintptr_t>(record));
    } else if (msg == UI_MSG_CHAR_HERO_MOVE_POINT) {
        const auto* move = static_cast<const CharCliHeroMoveEvent*>(record);
        seen.first = move->agent;
        // The fraction is dropped to fit the word: 10.0 is kept as 10.
        seen.second = uint32_t(move->point.x);
    } else {
        const auto* pair = static_cast<const uint32_t*>(record);
        seen.first = pair[0];
        seen.second = pair[1];
    }
    s_heroEvents.push_back(seen);
}

class CharCliHeroes : public ::testing::Test {
protected:
    void SetUp() override { s_heroEvents.clear(); }
    void Inject(std::initializer_list<uintptr_t> slots) {
        // A fatal assertion in a helper returns from the helper only, so the test goes on after a
        // failed message. Slots are pointer-sized, which lets the address of a string travel among
        // the numbers.
        ASSERT_TRUE(m_client.Link().Inject(slots)) << "message " << *slots.begin();
    }
    // 114: hero, level, values 1-4, value 5, disabled.
    void AddHero(uint32_t hero, uint32_t disabled = 0) {
        Inject({114, hero, 10, 1, 2, 3, 4, 5, disabled});
    }
    std::vector<uint32_t> PoolIds() {
        std::vector<uint32_t> ids;
        uint32_t iterator = 0;
        // The call advances the iterator from 0 and ends with null. The ids stay in enumeration
        // order, so comparing them also checks the sorting.
        while (const CharCliHeroData* data = CharCliHeroEnumData(&iterator))
            ids.push_back(data->hero);
        return ids;
    }
    // gtest builds a new fixture for each test, so the client and its receiver are made anew each
    // time.
    charclitest::TestCharClient m_client{RecordHero};
};

TEST_F(CharCliHeroes, PoolKeepsHeroesSortedWithTheirData) {
    AddHero(9);
    AddHero(2, 1);
    AddHero(5);
    EXPECT_EQ(PoolIds(), (std::vector<uint32_t>{2, 5, 9}));
    EXPECT_EQ(CharCliHeroGetDataCount(), 3u);
    EXPECT_EQ(CharCliHeroGetPoolCount(), 3u);
    const CharCliHeroData* data = CharCliHeroDataFind(9);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->level, 10u);
    EXPECT_EQ(data->values[0], 1u);
    EXPECT_EQ(data->values[3], 4u);
    EXPECT_EQ(data->value5, 5u);
    EXPECT_EQ(data->look, 0u);
    EXPECT_TRUE(CharCliHeroIsDisabled(2));
    EXPECT_FALSE(CharCliHeroIsDisabled(9));
    EXPECT_FALSE(CharCliHeroIsDisabled(30)) << "a hero not in the pool";

    // 117 disables hero 9, 118 enables hero 2, which was added disabled, and 120 overwrites the
    // fourth value of hero 5, until now 4.
    Inject({117, 9});
    Inject({118, 2});
    Inject({120, 5, 77});
    EXPECT_TRUE(CharCliHeroIsDisabled(9));
    EXPECT_FALSE(CharCliHeroIsDisabled(2));
    EXPECT_EQ(CharCliHeroDataFind(5)->values[3], 77u);
    // Three adds and three changes make six events, so the changes start at index 3.
    ASSERT_EQ(s_heroEvents.size(), 6u);
    EXPECT_EQ(s_heroEvents[3].msg, UI_MSG_CHAR_HERO_DISABLE);
    EXPECT_EQ(s_heroEvents[4].msg, UI_MSG_CHAR_HERO_ENABLE);
    EXPECT_EQ(s_heroEvents[5].msg, UI_MSG_CHAR_HERO_VALUE);
    EXPECT_EQ(s_heroEvents[5].second, 77u);
}

TEST_F(CharCliHeroes, LookAndNameComeWithMessage115) {
    // Word 0 is the look, words 1 to 5 are its files and words 6 to 10 its dyes. Hence
    // lookFiles[4] is 105, from word 5, and lookDyes[0] is 201, from word 6.
    const uint32_t look[11] = {1, 101, 102, 103, 104, 105, 201, 202, 203, 204, 205};
    // A name of 25 characters keeps its first 19.
    Inject({115,     7,        3,
            1,       2,        3,
            4,       5,        0,
            look[0], look[1],  look[2],
            look[3], look[4],  look[5],
            look[6], look[7],  look[8],
            look[9], look[10], uintptr_t(u"ABCDEFGHIJKLMNOPQRSTUVWXY")});
    const CharCliHeroData* data = CharCliHeroDataFind(7);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->look, 1u);
    EXPECT_EQ(data->lookFiles[4], 105u);
    EXPECT_EQ(data->lookDyes[0], 201u);
    EXPECT_EQ(std::u16string(data->name), u"ABCDEFGHIJKLMNOPQRS");
    // Has name 0: the name field is not read.
    Inject({115, 8, 3, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"Ignored")});
    EXPECT_EQ(std::u16string(CharCliHeroDataFind(8)->name), u"");

    // Look 0 must clear the files and dyes too, which held 105 and 201 at the places checked
    // below.
    CharCliHeroDataSetLook(7, 0);
    data = CharCliHeroDataFind(7); // the table changed since
    EXPECT_EQ(data->look, 0u);
    EXPECT_EQ(data->lookFiles[4], 0u);
    EXPECT_EQ(data->lookDyes[0], 0u);
}

TEST_F(CharCliHeroes, ActiveHeroesTakeCommandsAndLeaveWithACopy) {
    AddHero(3);
    AddHero(4);
    s_heroEvents.clear();
    // The agents run against the hero ids, 3 on 60 and 4 on 50, so an enumeration that starts with
    // agent 50 cannot be mistaken for one sorted by hero.
    Inject({113, 3, 60, 1000, 1});
    Inject({113, 4, 50, 1001, 2});
    EXPECT_EQ(CharCliHeroGetActiveCount(), 2u);
    EXPECT_EQ(CharCliGetActiveHeroCount(), 2u);
    EXPECT_EQ(CharCliHeroDataFind(3)->agentId, 60u);
    uint32_t iterator = 0;
    EXPECT_EQ(CharCliHeroEnum(&iterator)->agent, 50u) << "active heroes sort by agent";

    Inject({97, 60, 2});
    Inject({98, 60, 77});
    // Slots hold integers, so the coordinates are passed as the bit patterns of floats. A plain 10
    // would arrive as a number close to zero.
    Inject({101, 60, 0x41200000, 0x41A00000, 1}); // {10.0, 20.0} on plane 1
    const CharCliHero* hero = CharCliHeroFindByAgent(60);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->aiMode, 2u);
    EXPECT_EQ(hero->target, 77u);
    EXPECT_EQ(hero->point.x, 10.0f);
    EXPECT_EQ(hero->point.y, 20.0f);
    EXPECT_EQ(hero->point.plane, 1u);

    // Level by agent property kind 37 reaches the pool record of an active hero.
    CharCliHeroSetLevel(60, 15);
    EXPECT_EQ(CharCliHeroDataFind(3)->level, 15u);

    s_heroEvents.clear();
    // Message 116 names the agent, while the event is checked for the hero that stood behind it:
    // 60 goes in, 3 comes out.
    Inject({116, 60});
    ASSERT_EQ(s_heroEvents.size(), 1u);
    EXPECT_EQ(s_heroEvents[0].msg, UI_MSG_CHAR_HERO_DEACTIVATE);
    EXPECT_EQ(s_heroEvents[0].first, 3u);
    EXPECT_FALSE(s_heroEvents[0].inTable) << "the event carries a copy, not the table's record";
    EXPECT_EQ(CharCliHeroFindByAgent(60), nullptr);
    // Deactivation ends only the active entry. The pool record stays, with its agent back at 0.
    EXPECT_EQ(CharCliHeroDataFind(3)->agentId, 0u);
}

TEST_F(CharCliHeroes, AiModeAndTargetReachBothHeroAndPetOfOneAgent) {
    AddHero(3);
    Inject({113, 3, 60, 1000, 1});
    // The pet gets the same agent as hero 3, so one command has to reach two tables.
    CharCliPetAdd(60, 5, u"Rex", 1, 2, 0);
    s_heroEvents.clear();
    Inject({97, 60, 2});
    Inject({98, 60, 9});
    Inject({97, 61, 2}); // neither
    // Two events each for the two commands on agent 60, hero before pet, and none for agent 61,
    // which is in neither table: 2 + 2 + 0 = 4.
    ASSERT_EQ(s_heroEvents.size(), 4u);
    EXPECT_EQ(s_heroEvents[0].msg, UI_MSG_CHAR_HERO_AI_MODE);
    EXPECT_EQ(s_heroEvents[1].msg, UI_MSG_CHAR_PET_AI_MODE);
    EXPECT_EQ(s_heroEvents[1].second, 2u);
    EXPECT_EQ(s_heroEvents[2].msg, UI_MSG_CHAR_HERO_TARGET);
    EXPECT_EQ(s_heroEvents[3].msg, UI_MSG_CHAR_PET_TARGET);
    CharCliPet pet = {};
    ASSERT_TRUE(CharCliPetGet(60, &pet));
    EXPECT_EQ(pet.aiMode, 2u);
    EXPECT_EQ(pet.commandTarget, 9u);
}

TEST_F(CharCliHeroes, PetsAreAddedRenamedEnumeratedAndRemoved) {
    CharCliPetAdd(40, 5, u"Rex", 1, 2, 1);
    CharCliPetAdd(30, 6, u"Fido", 3, 4, 0);
    // The second add for agent 40 must change nothing: the owner is still 5 below, not 7.
    CharCliPetAdd(40, 7, u"Again", 0, 0, 0); // logged: already added
    CharCliPetRename(40, u"Max");
    CharCliPetRename(41, u"Nobody"); // logged: not reported
    CharCliPet pet = {};
    ASSERT_TRUE(CharCliPetGet(40, &pet));
    EXPECT_EQ(pet.owner, 5u);
    EXPECT_EQ(std::u16string(pet.name), u"Max");
    EXPECT_EQ(pet.values[1], 2u);
    EXPECT_FALSE(CharCliPetGet(41, &pet));
    std::vector<uint32_t> agents;
    uint32_t iterator = 0;
    while (CharCliPetNext(&iterator, &pet))
        agents.push_back(pet.agent);
    // Agent 40 was added first but comes second, since pets are kept sorted by agent.
    EXPECT_EQ(agents, (std::vector<uint32_t>{30, 40}));
    CharCliPetRemove(40);
    CharCliPetRemove(40); // logged: not added
    CharCliPetForget(99); // silent
    EXPECT_FALSE(CharCliPetGet(40, &pet));
    // Of the eight add, rename, remove and forget calls, four broadcast. The repeated add, the
    // rename of unknown agent 41, the second remove and the forget leave no event.
    const std::vector<uint32_t> expected = {UI_MSG_CHAR_PET_ADD, UI_MSG_CHAR_PET_ADD,
                                            UI_MSG_CHAR_PET_RENAME, UI_MSG_CHAR_PET_REMOVE};
    ASSERT_EQ(s_heroEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(s_heroEvents[i].msg, expected[i]) << "event " << i;
    EXPECT_EQ(s_heroEvents[3].first, 40u);
}

TEST_F(CharCliHeroes, WhatDoesNotFitThePoolIsLoggedAndIgnored) {
    AddHero(3);
    AddHero(4);
    Inject({113, 3, 60, 1000, 1});
    // The two adds and the activation have broadcast already; without this the check for an empty
    // list would fail.
    s_heroEvents.clear();
    // Each case leaves the pool {3, 4} with hero 3 active on agent 60 and broadcasts nothing.
    const std::vector<std::vector<uintptr_t>> cases = {
        {114, 3, 99, 0, 0, 0, 0, 0, 0}, // already added
        {114, 0, 1, 0, 0, 0, 0, 0, 0},  // hero id 0
        {114, 38, 1, 0, 0, 0, 0, 0, 0}, // past the hero ids
        {113, 3, 60, 1, 1},             // agent already a hero
        {113, 3, 61, 1, 1},             // the hero is already active as another agent
        {113, 4, 0, 1, 1},              // agent 0
        {113, 12, 61, 1, 1},            // no pool record: mended from a fatal check
        {113, 38, 62, 1, 1},
        {116, 61},
        {117, 0},
        {118, 38},
        {117, 12},
        {120, 38, 5},
        {120, 12, 5},
        {101, 61, 0, 0, 0},
    };
    // The cases run in turn on one pool with no reset between them, so the checks after the loop
    // cover them all together. Inject must still return true: a message that is ignored counts as
    // handled, not as a failure of the link.
    for (const auto& slots : cases)
        ASSERT_TRUE(m_client.Link().Inject(slots.data(), unsigned(slots.size())));
    // The streamed text is evaluated only when the check fails, so the first element is not read
    // from an empty list.
    EXPECT_TRUE(s_heroEvents.empty()) << "message broadcast " << s_heroEvents[0].msg;
    EXPECT_EQ(PoolIds(), (std::vector<uint32_t>{3, 4}));
    // Still the level from the setup: the repeated add with level 99 did not overwrite it.
    EXPECT_EQ(CharCliHeroDataFind(3)->level, 10u);
    EXPECT_EQ(CharCliHeroDataFind(4)->agentId, 0u);
    EXPECT_EQ(CharCliHeroGetActiveCount(), 1u);
    EXPECT_EQ(CharCliHeroFindByAgent(61), nullptr);
    CharCliHeroForget(61); // silent
    // Unlike 61, agent 60 has an active hero, so this call takes the count from 1 to 0.
    CharCliHeroForget(60);
    EXPECT_EQ(CharCliHeroGetActiveCount(), 0u);
}

} // namespace
