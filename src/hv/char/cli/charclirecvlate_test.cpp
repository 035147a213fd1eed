// The character channel's rows 171-252 through the server's end of a link: the table, the
// wire of a few rows against bytes written out by hand, score series, vendor windows, the
// integer lists they hand over and the remaining relays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirecv.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/preftest.h"

namespace charclirecvlatetest {

using charclitest::WireOut;

// Checks the rows from the wire to the interface: a test injects a row as slots through the
// server's end of a link, the handler calls the client, and the client's broadcast reaches
// RecordEvent. That function flattens the event into numbers and a text and appends it to s_seen,
// which the tests compare with hand-computed lists. s_seen is shared, so the fixtures clear it in
// SetUp and tests clear it again between steps. One fixture owns a whole test client; the other
// runs inside the preference tests' event context.
struct Seen {
    uint32_t msg;
    std::vector<uint32_t> words;
    std::u16string text;
};
// Global because the broadcast callback is a plain function that makes no use of its context
// argument.
std::vector<Seen> s_seen;

// The order is kind, agent, value, fresh, scale, count, the list, then three values. Scale is
// stored times ten to keep one decimal as an integer, 2.0 becoming 20. For a learn-skill window
// count means pairs, so twice as many words are copied: 2 pairs give 5, 0, 7, 1.
void RecordVendor(Seen& seen, const CharCliVendorEvent& v) {
    seen.words = {v.kind, v.agent, v.value, v.fresh, uint32_t(v.scale * 10), v.count};
    const uint32_t listed = v.kind == CHAR_TRANSACTION_LEARN_SKILL ? 2 * v.count : v.count;
    if (v.words)
        seen.words.insert(seen.words.end(), v.words, v.words + listed);
    seen.words.insert(seen.words.end(), v.values, v.values + 3);
    // A string cannot be built from a null pointer, so an event without a text is recorded as an
    // empty one.
    seen.text = v.text ? v.text : u"";
}

// The message decides what the record pointer means. Without a case of its own an event counts as
// a bare number carried in the pointer, so a new event that points to a structure needs a case
// here, or its address is recorded.
void RecordEvent(uint32_t msg, const void* record, void*) {
    Seen seen = {msg, {}, {}};
    const auto* words = static_cast<const uint32_t*>(record);
    switch (msg) {
    case UI_MSG_CHAR_VENDOR:
        RecordVendor(seen, *static_cast<const CharCliVendorEvent*>(record));
        break;
    case UI_MSG_CHAR_VENDOR_RESULT:
    case UI_MSG_CHAR_TRADER_VALUE:
        seen.words.assign(words, words + 2);
        break;
    case UI_MSG_CHAR_VENDOR_CLOSE:
    case UI_MSG_CHAR_HOTKEYS:
        seen.words.assign(words, words + 1);
        break;
    case UI_MSG_CHAR_UNLOCK_ITEM_VALUE:
        seen.words.assign(words, words + 3);
        break;
    case UI_MSG_CHAR_INT_LISTS:
    case UI_MSG_CHAR_SKILL_LISTS: {
        // Each list is written behind its own count, so the expected words show where the first
        // ends: 0, 2, 8, 9, 3, 1, 2, 3 is value 0, then 8, 9, then 1, 2, 3.
        const auto* lists = static_cast<const CharCliIntListsEvent*>(record);
        seen.words = {lists->value, lists->firstCount};
        seen.words.insert(seen.words.end(), lists->first, lists->first + lists->firstCount);
        seen.words.push_back(lists->secondCount);
        seen.words.insert(seen.words.end(), lists->second, lists->second + lists->secondCount);
        break;
    }
    case UI_MSG_CHAR_SCORE_TEXT: {
        const auto* text = static_cast<const CharCliScoreTextEvent*>(record);
        seen.words = {text->a, text->b, text->c};
        seen.text = std::u16string(text->text) + u"|" + text->text2;
        break;
    }
    case UI_MSG_CHAR_SCORE_SLICE:
        seen.words = {*words};
        break;
    case UI_MSG_CHAR_NAME_NOTICE: {
        const auto* notice = static_cast<const CharCliNameNoticeEvent*>(record);
        seen.words = {notice->value};
        seen.text = notice->name;
        break;
    }
    case UI_MSG_CHAR_LOCATION_TAG: {
        const auto* tag = static_cast<const CharCliLocationTagEvent*>(record);
        seen.words = {tag->zero, tag->count};
        seen.words.insert(seen.words.end(), tag->entry, tag->entry + 4);
        break;
    }
    default:
        seen.words = {uint32_t(reinterpret_cast<uintptr_t>(record))};
        break;
    }
    s_seen.push_back(seen);
}

class CharCliRecvLate : public ::testing::Test {
protected:
    // Runs after the client member is built, so events raised while it starts up are not counted.
    void SetUp() override { s_seen.clear(); }
    // A slot holds either a number or, for a text or an array, a pointer to it, hence the
    // pointer-sized type.
    bool Inject(std::initializer_list<uintptr_t> slots) { return m_link.Inject(slots); }
    bool Inject(const std::vector<uintptr_t>& slots) {
        return m_link.Inject(slots.data(), unsigned(slots.size()));
    }
    std::vector<uint32_t> Column(uint32_t series, uint32_t column) {
        // Starts empty, so a series without data compares as an empty column.
        std::vector<uint32_t> words;
        CharCliScoreGetColumn(series, column, &words);
        return words;
    }
    charclitest::TestCharClient m_client{RecordEvent};
    // Bound to the client's own link, so it must be declared after m_client.
    TestMsgLink& m_link = m_client.Link();
};

// Takes the channel's joined table, not just the late part, so it also shows that these rows
// follow the earlier ones in order: 48 to 252 are 205 ids, less four makes 201.
TEST(CharCliRecvLateTable, RowsRunFrom171WithoutTheUnsentIdsAndTheirSizesAreCountedByHand) {
    unsigned count = 0;
    const MsgRecvEntry* table = CharCliRecvTable(&count);
    ASSERT_EQ(count, CHAR_RECV_ROWS);
    std::vector<uint32_t> want;
    for (uint32_t id = 48; id <= 252; ++id) {
        if (id != 78 && id != 84 && id != 126 && id != 183)
            want.push_back(id);
    }
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i)
        ids.push_back(table[i].cmds[0]);
    EXPECT_EQ(ids, want);
    // The id and every scalar in a 4-byte slot, a string<=N as N units, an array as its count
    // and its capacity.
    const struct {
        uint32_t id, bytes;
    } sizes[] = {
        {171, 4 + 8},        {177, 4 + 8 + 64 + 12}, {180, 4 + 4 + 256},         {190, 4 + 4 + 256},
        {191, 4 + 12 + 512}, {198, 4 + 8 + 4 + 64},  {217, 4 + 4 + 36 + 36 + 4}, {231, 4 + 20},
        {252, 4 + 64 + 4},   {232, 4 + 60},          {242, 4 + 12 + 16},         {245, 4 + 36 + 32},
    };
    for (const auto& size : sizes) {
        const MsgRecvEntry* entry = nullptr;
        for (unsigned i = 0; i < count; ++i)
            if (table[i].cmds[0] == size.id)
                entry = &table[i];
        ASSERT_NE(entry, nullptr) << size.id;
        EXPECT_EQ(MsgRecordBytes(entry->cmds, entry->count, 4096), size.bytes) << size.id;
    }
}

// The record pads scalars to 4 bytes but the wire does not: 176 is 6 bytes there. The values have
// differing bytes, so exchanged fields or bytes would show.
TEST_F(CharCliRecvLate, RowsTakeTheirHandWrittenWire) {
    const uint32_t words[2] = {0x01020304, 5};
    const struct {
        std::vector<uintptr_t> slots;
        std::string wire;
    } cases[] = {
        {{171, 0x0A0B0C0D, 1}, WireOut().U16(171).U32(0x0A0B0C0D).U8(1).bytes},
        {{176, 0x0102, 0x0304}, WireOut().U16(176).U16(0x0102).U16(0x0304).bytes},
        {{198, 10, 7, 2, uintptr_t(words)},
         WireOut().U16(198).U8(10).U32(7).U16(2).U32(0x01020304).U32(5).bytes},
        {{204, 12, 9, 3, 4}, WireOut().U16(204).U8(12).U32(9).U8(3).U8(4).bytes},
        {{213, 0x0102, 0x0304, 5}, WireOut().U16(213).U16(0x0102).U16(0x0304).U32(5).bytes},
        {{252, uintptr_t(u"Al"), 6}, WireOut().U16(252).Text(u"Al").U8(6).bytes},
    };
    for (const auto& c : cases) {
        // The link keeps the bytes of all rows injected so far; the old length marks where this
        // row begins.
        const size_t before = m_link.InjectedPlain().size();
        ASSERT_TRUE(Inject(c.slots));
        EXPECT_EQ(m_link.InjectedPlain().substr(before), c.wire) << "message " << c.slots[0];
    }
}

TEST_F(CharCliRecvLate, ScoreSeriesFollowTheMaskAndTheSliceOrder) {
    // 192 with mask 0b101 and 4 slices: 24 words in two pieces of 190.
    std::vector<uint32_t> words(24);
    // The words run series by series, then slice by slice, with three columns each. Series 2 is
    // the second set bit, so its block starts at word 12, and column 2 of its first slice is word
    // 14, value 114.
    for (uint32_t i = 0; i < 24; ++i)
        words[i] = 100 + i;
    // 20 is not a multiple of three, so the first piece ends inside a slice and the second has to
    // continue it.
    ASSERT_TRUE(Inject({190, 20, uintptr_t(words.data())}));
    ASSERT_TRUE(Inject({190, 4, uintptr_t(words.data() + 20)}));
    ASSERT_TRUE(Inject({192, 4, 0b101}));
    ASSERT_EQ(CharCliScoreGetSeriesCount(), 3u);
    EXPECT_EQ(Column(0, 0), (std::vector<uint32_t>{100, 103, 106, 109}));
    EXPECT_EQ(Column(2, 2), (std::vector<uint32_t>{114, 117, 120, 123}));
    EXPECT_TRUE(Column(1, 0).empty()) << "series 1 exists and is empty";
    // The enumeration skips the empty series 1. It returns 0 at the end as well as for series 0,
    // so only the iterator tells the two apart.
    uint32_t iterator = 0;
    EXPECT_EQ(CharCliScoreEnumSeries(&iterator), 0u);
    EXPECT_EQ(CharCliScoreEnumSeries(&iterator), 2u);
    EXPECT_EQ(CharCliScoreEnumSeries(&iterator), 0u);
    EXPECT_EQ(iterator, 3u) << "the end leaves the iterator at the series count";

    // Slice 4 for series 3, not in the last 192: slices 0-3 read 0.
    const uint32_t slice[6] = {1, 2, 3, 7, 8, 9};
    ASSERT_TRUE(Inject({190, 6, uintptr_t(slice)}));
    s_seen.clear();
    // Mask 0b1001 gives words 1, 2, 3 to series 0 and 7, 8, 9 to series 3. The event carries the
    // new slice count, 5.
    ASSERT_TRUE(Inject({193, 4, 0b1001}));
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_SCORE_SLICE);
    EXPECT_EQ(s_seen[0].words, std::vector<uint32_t>{5});
    EXPECT_EQ(Column(0, 1), (std::vector<uint32_t>{101, 104, 107, 110, 2}));
    EXPECT_EQ(Column(3, 2), (std::vector<uint32_t>{0, 0, 0, 0, 9}));

    // Broken counts and slices out of order: logged, nothing changes, the words are gone.
    s_seen.clear();
    // The steps build on each other: a rejected 192 or 193 also discards the collected words, so
    // the next 190 starts from nothing. The last 192 names no series and thus needs no words,
    // which leaves its slice count as the reason to reject it.
    const std::vector<std::vector<uintptr_t>> broken = {
        {190, 2, uintptr_t(slice)},
        {192, 1, 1}, // 2 words where 3 are due
        {190, 3, uintptr_t(slice)},
        {193, 7, 1},          // slice 7 where 5 is due
        {193, 5, 1},          // the words went with the dropped 193
        {192, 0xFFFFFFFF, 0}, // a slice count past the bound
    };
    for (const auto& slots : broken)
        ASSERT_TRUE(Inject(slots)) << slots[0];
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(CharCliScoreGetTimeSliceCount(), 5u);
    EXPECT_EQ(Column(0, 0).size(), 5u);
    EXPECT_TRUE(CharCliCtx().accumScoreData.empty());

    ASSERT_TRUE(Inject({191, 1, 2, 3, uintptr_t(u"a"), uintptr_t(u"b")}));
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].words, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(s_seen[0].text, u"a|b");
}

TEST_F(CharCliRecvLate, VendorEventsCarryTheAgentFreshOnce) {
    const uint32_t list[2] = {5, 0x80000007};
    const uint32_t three[3] = {40, 41, 42};
    // One sequence, not separate cases: the agent from 195, the fresh mark and the words from 214
    // carry over from step to step. After 202 with kind 3, for example, the following 201 shows a
    // count of 0. Expected words use RecordVendor's order, so 1, 77, 9, 1 is kind, agent, value
    // and fresh.
    const struct {
        std::vector<uintptr_t> slots;
        uint32_t msg; // 0: no event
        std::vector<uint32_t> words;
        std::u16string text = u"";
    } steps[] = {
        {{195, 77}, 0, {}},
        {{194, 1, 9}, UI_MSG_CHAR_VENDOR, {1, 77, 9, 1, 0, 0, 0, 0, 0}},
        {{194, 1, 9}, UI_MSG_CHAR_VENDOR, {1, 77, 9, 0, 0, 0, 0, 0, 0}},
        {{214, 2, uintptr_t(list)}, 0, {}},
        {{202, 10}, UI_MSG_CHAR_VENDOR, {10, 77, 0, 0, 0, 2, 5, 0, 7, 1, 0, 0, 0}},
        {{214, 2, uintptr_t(list)}, 0, {}},
        {{202, 3}, 0, {}}, // other kinds only empty list 0
        {{201, 3, 0x40000000}, UI_MSG_CHAR_VENDOR, {3, 77, 0, 0, 20, 0, 0, 0, 0}},
        {{214, 3, uintptr_t(three)}, 0, {}},
        {{196, 4, uintptr_t(u"buy")},
         UI_MSG_CHAR_VENDOR,
         {4, 77, 0, 0, 10, 2, 41, 42, 40, 0, 0},
         u"buy"},
        {{196, 4, uintptr_t(u"none")}, 0, {}}, // list 0 empty: dropped
        {{198, 11, 6, 2, uintptr_t(three)},
         UI_MSG_CHAR_VENDOR,
         {11, 77, 6, 0, 0, 2, 40, 41, 0, 0, 0}},
        {{199, 5, 1, 2}, UI_MSG_CHAR_VENDOR, {5, 77, 0, 0, 0, 0, 1, 2, 0}},
        {{200, 8, 3}, UI_MSG_CHAR_VENDOR, {8, 77, 0, 0, 0, 0, 3, 0, 0}},
        {{204, 12, 1, 2, 3}, UI_MSG_CHAR_VENDOR, {12, 77, 0, 0, 0, 0, 1, 2, 3}},
        {{204, 13, 1, 2, 3}, UI_MSG_CHAR_VENDOR, {13, 77, 0, 0, 0, 0, 1, 2, 0}},
        {{204, 9, 1, 2, 3}, 0, {}},
        {{197, 2, 5}, UI_MSG_CHAR_VENDOR_RESULT, {2, 5}},
        {{203, 2}, UI_MSG_CHAR_VENDOR_CLOSE, {2}},
        {{205, 6, 7}, UI_MSG_CHAR_UNLOCK_ITEM_VALUE, {15, 6, 7}},
        {{246, 6, 7}, UI_MSG_CHAR_TRADER_VALUE, {6, 7}},
        {{195, 78}, 0, {}},
        {{200, 8, 3}, UI_MSG_CHAR_VENDOR, {8, 78, 0, 1, 0, 0, 3, 0, 0}},
    };
    for (const auto& step : steps) {
        s_seen.clear();
        ASSERT_TRUE(Inject(step.slots));
        const uint32_t id = uint32_t(step.slots[0]);
        if (!step.msg) {
            EXPECT_TRUE(s_seen.empty()) << "message " << id;
            continue;
        }
        ASSERT_EQ(s_seen.size(), 1u) << "message " << id;
        EXPECT_EQ(s_seen[0].msg, step.msg) << "message " << id;
        EXPECT_EQ(s_seen[0].words, step.words) << "message " << id;
        EXPECT_EQ(s_seen[0].text, step.text) << "message " << id;
    }
    // Each list the steps collected was handed over or dropped, so none is left for a later
    // window.
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());
}

TEST_F(CharCliRecvLate, IntegerListsAreHandedOverWholeAndEmptied) {
    const uint32_t a[3] = {1, 2, 3}, b[2] = {8, 9};
    // List 0 becomes 1, 2, 3 from a 214 and a 223, list 1 becomes 8, 9 from a 215 and a 248. The
    // 211 sends list 1 first.
    ASSERT_TRUE(Inject({214, 1, uintptr_t(a)}));
    ASSERT_TRUE(Inject({223, 0, 2, uintptr_t(a + 1)})); // any value but 2: list 0
    ASSERT_TRUE(Inject({215, 1, uintptr_t(b)}));
    ASSERT_TRUE(Inject({248, 1, uintptr_t(b + 1)}));
    ASSERT_TRUE(Inject({211}));
    // The 211 emptied both lists, so the 224 finds only these two words. Its event has list 0
    // first, with count 0, and then 8, 9.
    ASSERT_TRUE(Inject({223, 2, 2, uintptr_t(b)})); // list 1
    ASSERT_TRUE(Inject({224, 4}));
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_INT_LISTS);
    EXPECT_EQ(s_seen[0].words, (std::vector<uint32_t>{0, 2, 8, 9, 3, 1, 2, 3}));
    EXPECT_EQ(s_seen[1].msg, UI_MSG_CHAR_SKILL_LISTS);
    EXPECT_EQ(s_seen[1].words, (std::vector<uint32_t>{4, 0, 2, 8, 9}));
    EXPECT_TRUE(CharCliCtx().accumIntList[1].empty());
}

TEST_F(CharCliRecvLate, NoticesTagsAndForgottenAgents) {
    const uint32_t tags[2] = {0, 0x10};
    ASSERT_TRUE(Inject({249, 2, uintptr_t(tags)}));
    // Sets bit 1 of the first word, turning 0 into 2 and leaving 0x10 alone. Of the two tag rows
    // only this one raises an event, which is why three events are expected below.
    ASSERT_TRUE(Inject({250, 1, 7, 8}));
    EXPECT_EQ(CharCliGetMapTagBits(), (std::vector<uint32_t>{2, 0x10}));
    ASSERT_TRUE(Inject({252, uintptr_t(u"Ann"), 3}));
    ASSERT_TRUE(Inject({212}));
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_LOCATION_TAG);
    EXPECT_EQ(s_seen[0].words, (std::vector<uint32_t>{0, 1, 4, 7, 0, 8}));
    EXPECT_EQ(s_seen[1].words, std::vector<uint32_t>{3});
    EXPECT_EQ(s_seen[1].text, u"Ann");
    EXPECT_EQ(s_seen[2].msg, UI_MSG_CHAR_SKILL_CAPTURE_DONE);

    // Preference rows before the preferences are loaded: ignored, nothing announced.
    ASSERT_FALSE(PrefIsInitialized());
    s_seen.clear();
    const uint8_t block[2] = {1, 2};
    ASSERT_TRUE(Inject({180, 2, uintptr_t(block)}));
    ASSERT_TRUE(Inject({222, 5, 9}));
    EXPECT_TRUE(s_seen.empty());

    // 247 drops the agent's first effect entry, the last moving into its place.
    CharCliEffectAdd(5, 1);
    CharCliEffectAdd(6, 2);
    CharCliEffectAdd(5, 3);
    CharCliEffectAdd(7, 4);
    ASSERT_TRUE(Inject({247, 5}));
    // The keys 5, 6, 5, 7 become 7, 6, 5: the second entry of agent 5 stays.
    std::vector<uint32_t> keys;
    for (const CharCliEffect& effect : CharCliCtx().effectList)
        keys.push_back(effect.key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{7, 6, 5}));

    // The text list and quest missions through their rows.
    ASSERT_TRUE(Inject({184, uintptr_t(u"line"), 9}));
    ASSERT_TRUE(Inject({186, 4, 1, uintptr_t(u"four")}));
    ASSERT_TRUE(Inject({187, 4}));
    ASSERT_TRUE(Inject({188, 4, uintptr_t(u"renamed")}));
    EXPECT_EQ(CharCliQuestMissionGet(4)->text, u"renamed");
    EXPECT_EQ(CharCliQuestMissionGet(4)->flags, 1u | CHAR_QUEST_MISSION_DONE);
    uint32_t iterator = 0, value = 0;
    const char16_t* text = nullptr;
    ASSERT_TRUE(CharCliTextListEnum(&iterator, &text, &value));
    EXPECT_EQ(value, 9u);
    ASSERT_TRUE(Inject({185}));
    // The iterator has moved on, so it is reset; otherwise a false result could mean the end of a
    // list that still has its line.
    iterator = 0;
    EXPECT_FALSE(CharCliTextListEnum(&iterator, &text, &value));
}

// The preference rows once the preferences are loaded. They run inside the game's event
// context, as the connection's rows do: a change arms its store's flush on the context's
// timers.
class CharCliPrefRows : public preftest::PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        s_seen.clear();
        // This fixture has a bare link and no test client, so it installs the recorder itself.
        // TearDown takes it out again, or later tests would go on filling s_seen.
        CharCliSetBroadcastForTest(RecordEvent);
        Initialize();
    }
    void TearDown() override {
        CharCliSetBroadcastForTest(nullptr);
        PrefTest::TearDown();
    }
    // The lambda borrows slots by reference, so it has to run before InjectAt returns. The tests
    // rely on that too and check the effect right after the call.
    void InjectAt(uint32_t ms, std::vector<uintptr_t> slots) {
        At(ms, [&] { ASSERT_TRUE(m_link.Link().Inject(slots.data(), unsigned(slots.size()))); });
    }
    charclitest::TestCharLink m_link;
};

TEST_F(CharCliPrefRows, TheServersCharacterBlockIsLoaded) {
    constexpr unsigned CHAR_FLAG = 49; // a character flag whose default is 0
    // The block is built while the flag is 1 and the stores are reset afterwards. The flag then
    // reads 0, so a 1 after the row can only have come from the block.
    PrefSetFlagInner(CHAR_FLAG, 1, false);
    const preftest::Bytes block = preftest::Build(PREF_LOCATION_CHAR);
    At(0, [] { PrefResetServerStores(); });
    ASSERT_EQ(PrefGetFlag(CHAR_FLAG), 0u);
    InjectAt(16, {180, block.size(), uintptr_t(block.data())});
    EXPECT_EQ(PrefGetFlag(CHAR_FLAG), 1u) << "180 did not load the character block";
    EXPECT_FALSE(preftest::IsDirty(PREF_LOCATION_CHAR)) << "a block from the server went back";
    EXPECT_TRUE(s_seen.empty());
}

TEST_F(CharCliPrefRows, TheServersSealedSettingsAreSetAnnouncedAndFlushed) {
    constexpr unsigned SEALED_FLAGS = 5;
    // Cleared first, so that the ones found later are the row's work.
    for (unsigned i = 0; i < SEALED_FLAGS; ++i)
        PrefSetFlagInner(PREF_FLAG_SEALED_C0 + i, 0, false);
    // 5 is the agent and 9 the parameter; the agent's number has nothing to do with the five
    // flags.
    InjectAt(16, {222, 5, 9});
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SEALED_SEED), 9u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SEALED_COUNT), 20u);
    for (unsigned i = 0; i < SEALED_FLAGS; ++i)
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_SEALED_C0 + i), 1u) << "flag " << PREF_FLAG_SEALED_C0 + i;
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_PREFS);
    EXPECT_EQ(s_seen[0].words, std::vector<uint32_t>{9}) << "the value is the parameter";
    EXPECT_EQ(s_seen[1].msg, UI_MSG_CHAR_HOTKEYS);
    EXPECT_EQ(s_seen[1].words, std::vector<uint32_t>{5}) << "the agent";
    // The store must be seen dirty before time moves on, or the final check would also pass if
    // nothing had been changed.
    ASSERT_TRUE(preftest::IsDirty(PREF_LOCATION_LOCAL));
    // The local store's flush runs on the context's timer within its longest delay.
    Step(m_start + 16 + 30000 + 16);
    EXPECT_FALSE(preftest::IsDirty(PREF_LOCATION_LOCAL)) << "the flush never ran";
}

} // namespace charclirecvlatetest
