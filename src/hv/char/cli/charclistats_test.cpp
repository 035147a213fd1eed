// Statistics published behind the agent view, factions, visible bits, titles and tier texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/char/cli/charcliview.h"

namespace charclistatstest {

// Injects numbered server rows into a character client and checks what it publishes, stores and
// tells the agent view. A row enters through Inject; broadcasts come back through RecordEvent into
// s_seen, and view calls through RecordNote into s_notes. Stat additions are not published at
// once: their callback waits in m_world.queued until RunQueued. The two vectors are shared by the
// tests, so SetUp empties them, and a test clears s_seen again before it counts a new step.
struct Seen {
    uint32_t msg;
    std::vector<uint32_t> words;
    std::u16string text;
};
std::vector<Seen> s_seen;
std::vector<CharCliViewCall> s_notes;

// The message decides how the pointer is read: two words, a chat line, or a number carried in the
// pointer itself. A message with a real record must get its own branch, since the last one would
// keep just the low 32 bits of an address. Contents are copied so that tests can read them after
// the broadcast returns.
void RecordEvent(uint32_t msg, const void* record, void*) {
    Seen seen = {msg, {}, {}};
    if (msg == UI_MSG_CHAR_STATS_VISIBLE || msg == UI_MSG_CHAR_PLAYER_TITLE) {
        const auto* words = static_cast<const uint32_t*>(record);
        seen.words.assign(words, words + 2);
    } else if (msg == UI_MSG_CHAT_LINE) {
        const auto* line = static_cast<const CharCliChatLine*>(record);
        seen.words = {line->commType};
        seen.text = line->codedText;
    } else {
        seen.words = {uint32_t(reinterpret_cast<uintptr_t>(record))};
    }
    s_seen.push_back(seen);
}

void RecordNote(const CharCliViewCall& call) {
    s_notes.push_back(call);
}

class CharCliStats : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        s_notes.clear();
        m_world.Install();
        // Must follow Install, whose view table drops property calls; this hook is what fills
        // s_notes.
        CharCliSetViewForTest(RecordNote);
    }
    void TearDown() override {
        // The controlled pointer goes first, so that it never refers to a removed character. The
        // loop ends because each removal notification takes the head off the list, and it runs
        // while the world is still installed.
        CharCliCtx().playerControlledChar = nullptr;
        while (CharCliChar* object = CharCliCtx().charList.Head())
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        CharCliSetViewForTest(nullptr);
        CharCliReset();
        m_world.Uninstall();
    }
    bool Inject(std::initializer_list<uintptr_t> slots) { return m_client.Link().Inject(slots); }
    void Control(uint32_t agent) {
        // Indexing the map inserts a default agent, so the world answers that this agent exists.
        m_world.agents[agent];
        CharCliCtx().playerControlledChar =
            charclitest::FactoryMake(agent, CHAR_CLASS_MONSTER_BASE + 1);
    }
    charclitest::TestCharClient m_client{RecordEvent};
    charclitest::TestWorld m_world;
};

TEST_F(CharCliStats, AdditionsPublishOnceBehindTheAgentView) {
    Control(40);
    // The slots are row id, statistic and amount. Two additions of 5 wait here and give 10 once
    // published.
    ASSERT_TRUE(Inject({237, 1, 5}));
    ASSERT_TRUE(Inject({237, 1, 5}));
    ASSERT_TRUE(Inject({237, 3, uint32_t(-2)})); // a loss: no note
    ASSERT_TRUE(Inject({237, 15, 1}));           // no statistic 15: ignored
    EXPECT_EQ(m_world.queued.size(), 1u) << "one publication for every addition";
    EXPECT_EQ(CharCliGetStat(1), 0u) << "published before the view caught up";
    EXPECT_TRUE(s_seen.empty());
    ASSERT_EQ(s_notes.size(), 2u);
    // Two notes for two gains: each addition is noted as it arrives, while publication is shared.
    EXPECT_EQ(s_notes[0].call, CharCliView::NoteStatGain);
    EXPECT_EQ(s_notes[0].agent, 40u);
    EXPECT_EQ(s_notes[0].a, 0u) << "statistic 1 is note kind 0";
    EXPECT_EQ(s_notes[0].b, 5u);

    m_world.RunQueued();
    EXPECT_EQ(CharCliGetStat(1), 10u);
    // Amounts add modulo 2^32, so 0 less 2 reads back as 0xFFFFFFFE.
    EXPECT_EQ(CharCliGetStat(3), uint32_t(-2));
    // One event per changed statistic, not per addition: statistic 1 was raised twice and is
    // announced once.
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].words, std::vector<uint32_t>{1});
    EXPECT_EQ(s_seen[1].words, std::vector<uint32_t>{3});

    // Statistic 9 also goes to the chat: its value and the step after it.
    s_seen.clear();
    // The chat line comes second, after the ordinary event for statistic 9.
    ASSERT_TRUE(Inject({237, 9, 12}));
    m_world.RunQueued();
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[1].msg, UI_MSG_CHAT_LINE);
    EXPECT_EQ(s_seen[1].words, std::vector<uint32_t>{10});
    EXPECT_EQ(s_seen[1].text, std::u16string(TextEncodeParams(84410, TEXT_PARAM_NUM1, 12,
                                                              TEXT_PARAM_NUM1 + 1, 10, 0)));

    // The reset between queueing and publication leaves nothing to publish.
    ASSERT_TRUE(Inject({237, 0, 1}));
    // Statistic 0 has a note call of its own instead of a kind under NoteStatGain.
    EXPECT_EQ(s_notes.back().call, CharCliView::NoteStat0Gain);
    CharCliCtx().playerControlledChar = nullptr;
    CharCliReset();
    s_seen.clear();
    // The callback is still queued after the reset, so it has to cope with finding no pending
    // additions.
    m_world.RunQueued();
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(CharCliGetStat(0), 0u);
}

TEST_F(CharCliStats, SettingAllAnnouncesChangesButNotFirstReports) {
    // Slot 0 is the row id, so statistic k travels in slot k + 1; values[2] is slots[3], which is
    // changed below.
    uint32_t values[15] = {};
    values[2] = 5;
    std::vector<uintptr_t> slots = {232};
    slots.insert(slots.end(), values, values + 15);
    ASSERT_TRUE(m_client.Link().Inject(slots.data(), unsigned(slots.size())));
    EXPECT_TRUE(s_seen.empty()) << "0 to 5 is the first report";
    EXPECT_EQ(CharCliGetStat(2), 5u);
    slots[3] = 6;
    ASSERT_TRUE(m_client.Link().Inject(slots.data(), unsigned(slots.size())));
    // The other fourteen values are resent unchanged and raise nothing; only 5 to 6 counts as a
    // change.
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_STAT);
    EXPECT_EQ(s_seen[0].words, std::vector<uint32_t>{2});

    // With 4 as the third statistic, an equal first one answers 4, a smaller one 1 and a larger
    // one 0.
    const struct { uint32_t first, third, want; } compares[] = {{4, 4, 4}, {3, 4, 1}, {5, 4, 0}};
    for (const auto& c : compares) {
        values[1] = c.first;
        values[3] = c.third;
        CharCliStatsSetAll(values);
        EXPECT_EQ(CharCliCompareStats13(), c.want) << c.first << " and " << c.third;
    }
}

TEST_F(CharCliStats, VisibleBitsAndFactions) {
    ASSERT_TRUE(Inject({238, 0x40, 0}));
    ASSERT_TRUE(Inject({238, 0x05, 0x01})); // the value is not masked: bit 2 too
    // The first slot holds the bits and the second the mask: 0x40 joined with 0x05 is 0x45,
    // although mask 0x01 names bit 0 alone. The event carries the mask and the resulting bits.
    EXPECT_EQ(CharCliGetStatsVisMask(), 0x45u);
    EXPECT_TRUE(CharCliStatIsVisible(2));
    EXPECT_FALSE(CharCliStatIsVisible(1));
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[1].words, (std::vector<uint32_t>{1, 0x45}));

    s_seen.clear();
    for (uint32_t id = 233; id <= 236; ++id)
        ASSERT_TRUE(Inject({id, id * 10}));
    EXPECT_EQ(CharCliGetFactionA(), 2330u);
    EXPECT_EQ(CharCliGetFactionD(), 2360u);
    ASSERT_EQ(s_seen.size(), 4u);
    // Holds only while the four faction messages are numbered consecutively in the order of rows
    // 233 to 236.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(s_seen[i].msg, UI_MSG_CHAR_FACTION_A + i);
    CharCliReset();
    EXPECT_EQ(CharCliGetFactionB(), 0u);
    EXPECT_EQ(CharCliGetStatsVisMask(), 0u);
}

TEST_F(CharCliStats, TitlesTakePointsOnlyOnceDefined) {
    ASSERT_TRUE(Inject({244, 3, 50}));
    EXPECT_EQ(CharCliTitleGetPoints(3), 0u);
    EXPECT_TRUE(s_seen.empty()) << "points for a title never defined";
    // After the title id come eight words, then name and description; the last word, 8, is read
    // back below as words[7].
    ASSERT_TRUE(Inject({245, 3, 1, 0, 3, 4, 5, 6, 7, 8, uintptr_t(u"N"), uintptr_t(u"D")}));
    ASSERT_TRUE(Inject({244, 3, 50}));
    ASSERT_TRUE(Inject({245, 1, 0, 9, 0, 0, 0, 0, 0, 0, uintptr_t(u""), uintptr_t(u"")}));
    ASSERT_TRUE(Inject({244, 70000, 1})); // past the table: nothing
    EXPECT_EQ(CharCliTitleGetPoints(3), 50u);
    EXPECT_EQ(std::u16string(CharCliTitleGetName(3)), u"N");
    EXPECT_EQ(std::u16string(CharCliTitleGetDescription(3)), u"D");
    EXPECT_EQ(CharCliTitleGet(3)->words[7], 8u);
    // The iterator starts at 0 and is advanced by the call. Titles come in id order, not in order
    // of definition: 3 was defined before 1, yet 1 is listed first. Undefined ids are skipped and
    // 0xFFFFFFFF marks the end.
    uint32_t iterator = 0;
    EXPECT_EQ(CharCliTitleEnum(&iterator), 1u);
    EXPECT_EQ(CharCliTitleEnum(&iterator), 3u);
    EXPECT_EQ(CharCliTitleEnum(&iterator), 0xFFFFFFFFu);
    // The three events are title 3 defined, its points, and title 1 defined; the two ignored point
    // rows add none.
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[1].words, std::vector<uint32_t>{3});

    s_seen.clear();
    ASSERT_TRUE(Inject({243, 7, 3}));
    EXPECT_EQ(CharCliPlayerGetTitle(7), 3u);
    // A player without a title record answers 0 instead of failing.
    EXPECT_EQ(CharCliPlayerGetTitle(9000), 0u);
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].words, (std::vector<uint32_t>{7, 3}));
}

TEST_F(CharCliStats, TierTextsFormatTheirNumbers) {
    // Format 1 splits 25 into 2 and 5, the whole part and the tenths; format 0 passes 25 on
    // undivided.
    const std::u16string tenths =
        TextEncodeParams(33145, TEXT_PARAM_NUM1, 2, TEXT_PARAM_NUM1 + 1, 5, 0);
    EXPECT_EQ(std::u16string(CharCliFormatTierNumber(1, 25)), tenths);
    EXPECT_EQ(std::u16string(CharCliFormatTierNumber(0, 25)),
              std::u16string(TextEncodeParams(4, TEXT_PARAM_NUM1, 25, 0)));

    const std::u16string coded = TextEncode(700);
    // The slots are tier, format, number and text. With false as the last argument the text comes
    // back alone; with true the formatted number is joined to it.
    ASSERT_TRUE(Inject({242, 2, 1, 25, uintptr_t(coded.c_str())}));
    ASSERT_TRUE(Inject({242, 4, 0, 7, uintptr_t(u"plain")})); // not coded text
    EXPECT_EQ(std::u16string(CharCliTitleTierGetText(2, 0, false)), coded);
    const std::u16string grammar = TextEncode(10);
    const std::u16string want =
        TextAppendParams(grammar.c_str(), 33146, TEXT_PARAM_CODED1, coded.c_str(),
                         TEXT_PARAM_CODED1 + 1, tenths.c_str(), 0);
    EXPECT_EQ(std::u16string(CharCliTitleTierGetText(2, 1, true)), want);
    EXPECT_EQ(std::u16string(CharCliTitleTierGetText(4, 0, true)),
              std::u16string(TextEncodeParams(4, TEXT_PARAM_NUM1, 7, 0)))
        << "a tier text that is not coded gives the number alone";
    CharCliReset();
    EXPECT_EQ(CharCliTitleTierGet(2)->number, 25u) << "the reset keeps the tiers";
    EXPECT_EQ(CharCliTitleTierFind(2), CharCliTitleTierGet(2));
    // Tiers outlive the reset, and so TearDown too. This check needs tier 5 to stay unused by
    // every test that runs earlier in the same process.
    EXPECT_EQ(CharCliTitleTierFind(5), nullptr) << "a tier the server never sent";
}

} // namespace charclistatstest
