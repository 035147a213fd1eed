// Attributes and professions: predicted raises and refunds with their sequence numbers and
// the server's answers, the visible list by profession and chapter, and the server messages
// that used to reach assertions.
#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/mission/cli/msclisession.h"

namespace {

// Plays both the player and the server against the client's attribute code and checks the shown
// entry, the point counts and the records put on the test link. SetUp gives agent 15 a state with
// 3 points available and 40 in total, then two professions picked from the constant tables, so
// m_prof and m_attrib depend on what those tables hold. Increase and decrease calls stand for the
// player, set and mod-done calls for the server's messages. The client context is shared, so it is
// reset before and after each test.
constexpr uint32_t ATTRIB_AGENT = 15;

// Walks the profession's attributes through the cursor, which the enumerator moves on; an answer
// of CHAR_ATTRIBS or more ends the walk. Bit 0 of the kind decides whether an attribute counts as
// primary. The result may be empty, so a caller that takes [0] needs a profession known to have
// one.
std::vector<uint32_t> AttribsOf(uint32_t profession, bool primary) {
    std::vector<uint32_t> found;
    unsigned cursor = 0;
    for (uint32_t a = ConstAttribEnumProfession(profession, &cursor); a < CHAR_ATTRIBS;
         a = ConstAttribEnumProfession(profession, &cursor)) {
        if (bool(ConstAttribGetKind(a) & 1) == primary)
            found.push_back(a);
    }
    return found;
}

// Two professions of the first chapter, each with a primary and an ordinary attribute.
struct Professions {
    uint32_t first = 0, second = 0;
};

// Starts at 1 because 0 marks a place not yet filled: the first match goes to first, the next to
// second, and the search stops there. With fewer than two matches second stays 0, which SetUp
// turns into a failure.
Professions PickProfessions() {
    Professions picked;
    for (uint32_t p = 1; p < CHAR_PROFESSIONS; ++p) {
        if (ConstCharGetProfessionChapter(p) != 0 || AttribsOf(p, true).empty() ||
            AttribsOf(p, false).empty())
            continue;
        (picked.first ? picked.second : picked.first) = p;
        if (picked.second)
            break;
    }
    return picked;
}

std::vector<uint32_t> Visible(uint32_t agent) {
    std::vector<uint32_t> ids;
    uint32_t iterator = 0;
    while (const CharCliAttribEntry* entry = CharCliAttribEnum(agent, &iterator))
        ids.push_back(entry->attribute);
    return ids;
}

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class CharCliAttribs : public ::testing::Test {
protected:
    void SetUp() override {
        CharCliReset();
        MissionCliResetForTest();
        m_world.Install();
        m_prof = PickProfessions();
        ASSERT_NE(m_prof.second, 0u) << "the skill tables hold two first-chapter professions";
        m_attrib = AttribsOf(m_prof.first, false)[0];
        CharCliAttribStateAdd(ATTRIB_AGENT, 3, 40);
        CharCliProfessionSet(ATTRIB_AGENT, m_prof.first, m_prof.second, 0);
    }
    void TearDown() override {
        m_world.Uninstall();
        CharCliReset();
    }
    // Looks the entry up anew at each call, so an expectation after a change reads the current
    // one. The agent must hold an entry for m_attrib.
    const CharCliAttribEntry& Entry() { return *CharCliAgentGetAttribute(ATTRIB_AGENT, m_attrib); }
    // The sequence number sits at byte 8 of each record. A call yields only what was sent since
    // the one before: the sequence test reads {0, 1} first and {1} alone after one more raise.
    std::vector<uint32_t> SentSequences(uint32_t id) {
        std::vector<uint32_t> sequences;
        for (const auto& record : m_link.Sent(id))
            sequences.push_back(LoadU32(record.data() + 8));
        return sequences;
    }

    charclitest::TestWorld m_world;
    charclitest::TestCharLink m_link;
    Professions m_prof;
    uint32_t m_attrib = 0;
};

TEST_F(CharCliAttribs, RaisesCostPointsAndStopWhereThePointsEnd) {
    EXPECT_TRUE(Contains(Visible(ATTRIB_AGENT), m_attrib));
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 2, 2);
    EXPECT_EQ(Entry().nextCost, 3);
    EXPECT_EQ(Entry().refundCost, 2);
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ATTRIB_AGENT), 0u);
    EXPECT_EQ(Entry().level, 3);
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib); // 4 points needed, none left
    EXPECT_EQ(Entry().level, 3);
    EXPECT_EQ(SentSequences(CHAR_CLI_ATTRIB_INCREASE), (std::vector<uint32_t>{0}));

    // Answers the raise first; a modifier still pending would be added on top of the levels set
    // next.
    CharCliAttribModDone(ATTRIB_AGENT, 0);
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 12, 12);
    EXPECT_EQ(Entry().nextCost, -1) << "the top level";
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 0, 0);
    EXPECT_EQ(Entry().refundCost, 0);
    CharCliAttribDecrease(ATTRIB_AGENT, m_attrib);
    EXPECT_TRUE(SentSequences(CHAR_CLI_ATTRIB_DECREASE).empty()) << "nothing to refund at 0";

    // An attribute of no profession of the agent cannot be raised.
    uint32_t other = 1;
    // Looks for a third profession with an ordinary attribute. The tables must hold one, since
    // only a find ends the loop.
    while (other == m_prof.first || other == m_prof.second || AttribsOf(other, false).empty())
        ++other;
    const uint32_t foreign = AttribsOf(other, false)[0];
    CharCliAttribSet(ATTRIB_AGENT, foreign, 1, 1);
    EXPECT_EQ(CharCliAgentGetAttribute(ATTRIB_AGENT, foreign)->nextCost, -1);
}

TEST_F(CharCliAttribs, SequenceNumbersComeBackWithTheAnswers) {
    CharCliAttribSetPointsAvail(ATTRIB_AGENT, 10);
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 1, 1);
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib);
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib);
    EXPECT_EQ(SentSequences(CHAR_CLI_ATTRIB_INCREASE), (std::vector<uint32_t>{0, 1}));

    // The server's level for an attribute with pending raises shows them on top.
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 5, 5);
    // 5 from the server plus two pending raises makes 7; each answer then takes one off, giving 6
    // and 5.
    EXPECT_EQ(Entry().level, 7);
    CharCliAttribModDone(ATTRIB_AGENT, 0);
    EXPECT_EQ(Entry().level, 6);
    CharCliAttribModDone(ATTRIB_AGENT, 1);
    EXPECT_EQ(Entry().level, 5);
    const CharCliAttribState& state = CharCliCtx().attribStates[0];
    EXPECT_EQ(state.freeSequences, (std::vector<uint32_t>{0, 1}));
    // Freed numbers are reused from the back of the list: with {0, 1} free, the next raise goes
    // out as 1.
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib);
    EXPECT_EQ(SentSequences(CHAR_CLI_ATTRIB_INCREASE), (std::vector<uint32_t>{1}));
}

TEST_F(CharCliAttribs, NewPointCountsCutPendingDeltas) {
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 2, 2);
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib); // costs 3
    // The raise holds 3 points but the server now grants 2, so its delta is cut from -3 to -2 and
    // the available count ends at 0 instead of below it.
    CharCliAttribSetPointsAvail(ATTRIB_AGENT, 2);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ATTRIB_AGENT), 0u);
    EXPECT_EQ(CharCliCtx().attribStates[0].mods[0].pointDelta, -2);
    CharCliAttribSetPointsTotal(ATTRIB_AGENT, 77);
    EXPECT_EQ(CharCliAttribGetPointsTotal(ATTRIB_AGENT), 77u);
}

TEST_F(CharCliAttribs, HostileAnswersAreLoggedAndIgnored) {
    CharCliAttribSetPointsAvail(ATTRIB_AGENT, 30);
    CharCliAttribSet(ATTRIB_AGENT, m_attrib, 1, 1);
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib); // sequence 0
    CharCliAttribIncrease(ATTRIB_AGENT, m_attrib); // sequence 1
    // Answered out of order: the answer takes back its own modifier.
    CharCliAttribModDone(ATTRIB_AGENT, 1);
    const CharCliAttribState& state = CharCliCtx().attribStates[0];
    // The size is asserted first because mods[0] is read next.
    ASSERT_EQ(state.mods.size(), 1u);
    EXPECT_EQ(state.mods[0].sequence, 0u);
    CharCliAttribModDone(ATTRIB_AGENT, 9); // no such modifier
    CharCliAttribModDone(99, 0);           // no state
    EXPECT_EQ(state.mods.size(), 1u);

    // A second 55 replaces the counts and keeps the rest.
    CharCliAttribStateAdd(ATTRIB_AGENT, 5, 6);
    EXPECT_EQ(CharCliAttribGetPointsAvail(ATTRIB_AGENT), 5u);
    EXPECT_EQ(CharCliAttribGetPointsTotal(ATTRIB_AGENT), 6u);
    EXPECT_EQ(CharCliCtx().attribStates.size(), 1u);
    // 1 from the server plus the raise with sequence 0, which is still pending after the counts
    // were replaced.
    EXPECT_EQ(Entry().level, 2);

    // Messages for an agent without a state, and attribute ids past the table.
    const uint32_t bad[2] = {m_attrib, CHAR_ATTRIBS};
    const uint32_t levels[2] = {4, 4};
    CharCliAttribSetPointsAvail(99, 1);
    CharCliAttribSetPointsTotal(99, 1);
    CharCliAttribSet(99, m_attrib, 1, 1);
    CharCliAttribSetAll(99, 1, bad, levels, levels);
    CharCliProfessionSet(99, 1, 2, 0);
    CharCliAttribSet(ATTRIB_AGENT, 0xFFFF, 1, 1);
    CharCliAttribSetAll(ATTRIB_AGENT, 2, bad, levels, levels);
    CharCliProfessionSet(ATTRIB_AGENT, 12, 1, 0); // professions past the table
    EXPECT_FALSE(CharCliAttribHasState(99));
    EXPECT_EQ(Entry().level, 2) << "a list with a bad id changes nothing";
    EXPECT_EQ(CharCliProfessionGetPrimary(ATTRIB_AGENT), m_prof.first);
    EXPECT_EQ(CharCliProfessionGetPrimary(99), 1u) << "the record is kept without a state";
}

TEST_F(CharCliAttribs, VisibleListFollowsProfessionsAndChapters) {
    const uint32_t secondaryPrimary = AttribsOf(m_prof.second, true)[0];
    const uint32_t firstPrimary = AttribsOf(m_prof.first, true)[0];
    std::vector<uint32_t> shown = Visible(ATTRIB_AGENT);
    EXPECT_TRUE(Contains(shown, firstPrimary));
    EXPECT_FALSE(Contains(shown, secondaryPrimary)) << "the secondary's primary attribute";
    EXPECT_TRUE(Contains(shown, AttribsOf(m_prof.second, false)[0]));

    // Professions swapped: the old primary's primary attribute leaves unless it has a level.
    const uint32_t firstPlain = AttribsOf(m_prof.first, false)[0];
    CharCliAttribSet(ATTRIB_AGENT, firstPlain, 3, 3);
    CharCliProfessionSet(ATTRIB_AGENT, m_prof.second, 0, 0);
    shown = Visible(ATTRIB_AGENT);
    EXPECT_FALSE(Contains(shown, firstPrimary));
    EXPECT_TRUE(Contains(shown, firstPlain)) << "an attribute with a level stays";
    EXPECT_TRUE(Contains(shown, secondaryPrimary));

    // SetAll replaces the list; an id given twice is listed twice.
    const uint32_t ids[2] = {firstPlain, firstPlain};
    const uint32_t levels[2] = {1, 1};
    CharCliAttribSetAll(ATTRIB_AGENT, 2, ids, levels, levels);
    shown = Visible(ATTRIB_AGENT);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), firstPlain), 2);

    // The controlled character shows only the chapters its account may use.
    m_world.agents[ATTRIB_AGENT];
    CharCliChar* object = charclitest::FactoryMake(ATTRIB_AGENT, CHAR_CLASS_PLAYER_BASE + 2);
    CharCliCtx().playerControlledChar = object;
    // Both picked professions belong to chapter 0, so closing that chapter leaves nothing to show.
    m_world.contentMaskA = 0;
    CharCliAttribStateAdd(ATTRIB_AGENT + 1, 0, 0);
    // Removing the state and adding it again drops the entries and levels left by the steps above.
    CharCliAttribStateRemove(ATTRIB_AGENT);
    CharCliAttribStateAdd(ATTRIB_AGENT, 0, 0);
    CharCliProfessionSet(ATTRIB_AGENT, m_prof.first, m_prof.second, 0);
    EXPECT_TRUE(Visible(ATTRIB_AGENT).empty());
    m_world.contentMaskB = 1;
    CharCliProfessionSet(ATTRIB_AGENT, m_prof.first, m_prof.second, 1);
    EXPECT_FALSE(Visible(ATTRIB_AGENT).empty()) << "the second mask allows chapter 0";
    // The destructor takes the object off the character list and clears playerControlledChar, so
    // the context does not point at it when TearDown runs.
    delete object;
}

TEST_F(CharCliAttribs, SendAllClampsToSixteen) {
    uint32_t ids[20], levels[20];
    for (uint32_t i = 0; i < 20; ++i) {
        // Each value tells its position, and the offset of 100 tells levels from ids.
        ids[i] = i;
        levels[i] = i + 100;
    }
    CharCliAttribSendAll(ATTRIB_AGENT, 20, ids, levels);
    const auto sent = m_link.Sent(CHAR_CLI_ATTRIB_SET_ALL);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data() + CHAR_ATTRIB_ALL_IDS), 16u);
    // The list starts with its count, so the sixteenth id, index 15, lies 4 + 4 * 15 = 4 * 16
    // bytes in; its level is 15 + 100.
    EXPECT_EQ(LoadU32(sent[0].data() + CHAR_ATTRIB_ALL_IDS + 4 * 16), 15u);
    EXPECT_EQ(LoadU32(sent[0].data() + CHAR_ATTRIB_ALL_LEVELS + 4 * 16), 115u);
}

} // namespace
