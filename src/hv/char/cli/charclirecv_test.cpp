// The character channel's received rows through the server's end of a link: each row's
// fields reach the character client as the row says, and what does not fit the client's
// tables is logged and ignored with the connection kept.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/char/cli/charclirecv.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/char/cli/charcliview.h"
#include "hv/mission/cli/msclisession.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace charclirecv_test {

namespace {

// One captured broadcast. The fields are copied out while the callback runs, so the checks do not
// depend on how long the sender keeps its record.
struct Seen {
    uint32_t msg;
    std::vector<uint32_t> words;
};
// Lies outside the fixture because the recorder is a plain function with no context to use.
// Entries stand in broadcast order; a test that wants just the events of its next message clears
// the list first.
std::vector<Seen> s_seen;

// The message id decides which type the untyped record is read as, so a case label must stand with
// the struct its broadcast really passes. Messages without a case of their own fall to the
// default, which is enough where a test looks at the id alone or the argument is a plain number.
void RecordEvent(uint32_t msg, const void* record, void*) {
    Seen seen = {msg, {}};
    switch (msg) {
    case UI_MSG_CHAR_HERO_ACTIVATE:
    case UI_MSG_CHAR_HERO_AI_MODE:
    case UI_MSG_CHAR_HERO_DEACTIVATE:
    case UI_MSG_CHAR_HERO_TARGET: {
        const auto* hero = static_cast<const CharCliHero*>(record);
        seen.words = {hero->hero, hero->agent, hero->inventory, hero->aiMode, hero->target};
        break;
    }
    case UI_MSG_CHAR_HERO_DATA_ADD:
    case UI_MSG_CHAR_HERO_DISABLE:
    case UI_MSG_CHAR_HERO_ENABLE:
    case UI_MSG_CHAR_HERO_VALUE: {
        const auto* data = static_cast<const CharCliHeroData*>(record);
        seen.words = {data->hero, data->level, data->flags, data->values[3]};
        break;
    }
    case UI_MSG_CHAR_PET_AI_MODE:
    case UI_MSG_CHAR_PET_TARGET:
    case UI_MSG_CHAR_PET_ADD: {
        // The pet events are read as two consecutive 32-bit words, not through a named struct.
        const auto* pair = static_cast<const uint32_t*>(record);
        seen.words = {pair[0], pair[1]};
        break;
    }
    case UI_MSG_CHAR_HERO_MOVE_POINT: {
        const auto* move = static_cast<const CharCliHeroMoveEvent*>(record);
        seen.words = {move->agent, uint32_t(move->point.x), uint32_t(move->point.y),
                      move->point.plane};
        break;
    }
    default:
        // Some events pass a number in place of a pointer, and this recovers it: row 111 with 2 is
        // seen as words[0] == 2. The cast goes through uintptr_t because a pointer cannot be cast
        // straight to a narrower integer. Where the argument is a real address, the word is just
        // its low 32 bits and means nothing.
        seen.words = {uint32_t(reinterpret_cast<uintptr_t>(record))};
        break;
    }
    s_seen.push_back(seen);
}

// Base of the tests that need a live client. GoogleTest builds a new fixture, and so a new client,
// for each test, while the recorded lists are shared by the whole file and have to be emptied by
// hand.
class CharCliRecv : public ::testing::Test {
protected:
    // Runs after the members are constructed, so whatever the client broadcasts while it is being
    // set up is dropped too.
    void SetUp() override { s_seen.clear(); }
    // Slot 0 is the message id and the rest are its fields in row order. Slots are pointer-sized
    // so that strings and arrays can go in as addresses; an array takes two slots, its element
    // count and then its address. The result is false when the message costs the connection.
    bool Inject(std::initializer_list<uintptr_t> slots) { return m_link.Inject(slots); }
    charclitest::TestCharClient m_client{RecordEvent};
    // Must stay below m_client: members are initialized in declaration order, and this reference
    // is taken from the finished client.
    TestMsgLink& m_link = m_client.Link();
};

// Checks the table itself, without a client or a link. Ids 48 to 170 are 123 numbers; without 78,
// 84 and 126 there must be 120 rows in rising order.
TEST(CharCliRecvTable, RowsRunFrom48WithoutTheUnsentIds) {
    unsigned count = 0;
    const MsgRecvEntry* table = CharCliRecvTable(&count);
    ASSERT_EQ(count, CHAR_RECV_ROWS);
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < count; ++i)
        ids.push_back(table[i].cmds[0]);
    // The index i moves on just for ids that should have a row, so a missing or swapped row shows
    // up as a mismatch at its own id.
    for (uint32_t id = 48, i = 0; id <= 170; ++id) {
        if (id == 78 || id == 84 || id == 126)
            continue;
        // Stops the test before a table that is too short is read past its end.
        ASSERT_LT(i, ids.size());
        EXPECT_EQ(ids[i++], id) << "the receive table skips or reorders " << id;
    }
    // Decoded record sizes counted by hand: the id and every scalar in a 4-byte slot, a
    // string<=N as N units, an array as its count and capacity, a repeat as its count and
    // one group more than it may hold.
    const struct {
        // Strings count two bytes a unit. Row 92 is the id and 122 units, 4 + 244 = 248 bytes; row
        // 58 is the id, one scalar, the count and 48 words, 4 + 4 + 4 + 192 = 204; row 119 has
        // room for 33 groups of five slots, one more than the 32 it may hold.
        uint32_t id, bytes;
    } sizes[] = {
        {48, 4 + 64 + 24},
        {58, 4 + 4 + 4 + 48 * 4},
        {72, 4 + 4 + 8 + 8 + 4 + 48 + 4},
        {85, 4 + 4 + 20 + 8 + 16},
        {88, 4 + 6 * 4 + 64},
        {92, 4 + 244},
        {115, 4 + 8 * 4 + 44 + 64},
        {119, 4 + 4 + 4 + 33 * 5 * 4},
        {134, 4 + 3 * 4 + 15 * 4},
        {136, 4 + 4 + 12 + 8},
        {144, 4 + 8 + 4 + 64},
        {147, 4 + 5 * (4 + 128)},
        {148, 4 + 4 + 4},
        {149, 4 + 5 * 4},
        {150, 4 + 4 + 256},
        {151, 4 + 4 * 4},
        {152, 4 + 4 + 4},
    };
    for (const auto& size : sizes) {
        const MsgRecvEntry* entry = nullptr;
        // Rows are searched by id because the gaps shift them: id 85 sits at index 35, not 37,
        // since 78 and 84 have no row.
        for (unsigned i = 0; i < count; ++i)
            if (table[i].cmds[0] == size.id)
                entry = &table[i];
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(MsgRecordBytes(entry->cmds, entry->count, 4096), size.bytes) << size.id;
    }
}

// Each field gets a number of its own, so a value that lands in the wrong word is noticed.
TEST_F(CharCliRecv, RowsReachTheClientAsTheirFieldsSay) {
    // Monster class 3: words 0-4 the values, 5 value 6, 6 zero, 7 value 8.
    ASSERT_TRUE(Inject({85, 3, 10, 11, 12, 13, 14, 15, 18, uintptr_t(u"M")}));
    // Sent as a counted array: the second 3 in the next line is its element count.
    const uint32_t composites[3] = {41, 42, 43};
    ASSERT_TRUE(Inject({86, 3, 3, uintptr_t(composites)}));
    // The message carries the bare number 3; the client files the block under the monster base
    // plus that number. Reading it after row 86 also shows that the composites leave the
    // appearance words alone.
    const CharCliAppearance* block = CharCliClassGetAppearance(CHAR_CLASS_MONSTER_BASE + 3);
    ASSERT_NE(block, nullptr);
    const CharCliAppearance expected = {{10, 11, 12, 13, 14, 15, 0, 18}};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(block->words[i], expected.words[i]) << "word " << i;

    // Player 4 on agent 70: word 3 the bits, 4 value 2, 6 the byte; the sixth field unread.
    ASSERT_TRUE(Inject({88, 4, 70, 0, 9, 77, 0xDEAD, uintptr_t(u"Ann")}));
    // Fields 1 and 2 of row 88 are the player and its agent. The 9 and the 77 then come out in
    // words 6 and 4, so the order on the wire is not the order in the block.
    EXPECT_EQ(CharCliPlayerGetAgentId(4), 70u);
    const CharCliAppearance* player = CharCliPlayerGetAppearance(4);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->words[4], 77u);
    EXPECT_EQ(player->words[6], 9u);
    // Wrapped in a string so that the characters are compared; two raw pointers would be compared
    // by address.
    EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(4)), u"Ann");
    ASSERT_TRUE(Inject({87, 4, uintptr_t(u"Bea")}));
    EXPECT_EQ(std::u16string(CharCliPlayerGetPlainName(4)), u"Bea");

    ASSERT_TRUE(Inject({90, 0x44}));
    ASSERT_TRUE(Inject({123, 5}));
    ASSERT_TRUE(Inject({124, 6}));
    // Sent last of the four settings because the check below takes the newest broadcast to be the
    // one this row causes.
    ASSERT_TRUE(Inject({111, 2}));
    EXPECT_EQ(CharCliGetClientFlags(), 0x44u);
    EXPECT_EQ(CharCliGetServerValue123(), 5u);
    EXPECT_EQ(CharCliGetPartyFormation(), 2u);
    ASSERT_FALSE(s_seen.empty());
    EXPECT_EQ(s_seen.back().msg, 0x10000035u);
    EXPECT_EQ(s_seen.back().words[0], 2u);
}

// One array holds ids, levels and values one after the other. With n elements there are n / 3
// attributes, and attribute i takes elements i, n / 3 + i and 2n / 3 + i.
TEST_F(CharCliRecv, AttributeListsArriveInThirds) {
    // Gives agent 9 its points before any list arrives. The first number, 20, must still be the
    // available amount at the end, after three lists have replaced one another.
    ASSERT_TRUE(Inject({55, 9, 20, 30}));
    // Two attributes: ids 1 and 2, levels 3 and 4, values 5 and 6.
    const uint32_t thirds[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(Inject({58, 9, 6, uintptr_t(thirds)}));
    // Id 2 is at index 1 of the first third, so its level is element 3, which is 4, and its value
    // is element 5, which is 6.
    const CharCliAttribEntry* second = CharCliAgentGetAttribute(9, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->level, 4);
    EXPECT_EQ(second->value, 6);
    // 48 elements carry 16 attributes.
    uint32_t full[48];
    // Fills the three thirds in one pass: ids 0 to 15, level 1 for each, value 2 for each.
    for (uint32_t i = 0; i < 16; ++i)
        full[i] = i, full[16 + i] = 1, full[32 + i] = 2;
    ASSERT_TRUE(Inject({58, 9, 48, uintptr_t(full)}));
    // Id 15 is the last one that fits, so reading it proves that the whole array was taken.
    EXPECT_EQ(CharCliAgentGetAttribute(9, 15)->level, 1);
    // 0 elements: an empty list.
    ASSERT_TRUE(Inject({58, 9, 0, uintptr_t(full)}));
    // After the empty list the lookup still returns an entry, now with level 0. The earlier levels
    // must not survive a shorter list.
    EXPECT_EQ(CharCliAgentGetAttribute(9, 15)->level, 0);
    EXPECT_EQ(CharCliAttribGetPointsAvail(9), 20u);
}

// The last view call flattened into words: the call, the agent, a, b and, if the call has a value
// list, its 15 values.
std::vector<uint32_t> s_viewValues;

// Overwrites and does not append, so it suits a test that causes a single call. The values are
// copied here because the call holds just a pointer to them.
void RecordView(const CharCliViewCall& call) {
    s_viewValues = {uint32_t(call.call), call.agent, call.a, call.b};
    // A call without values leaves four words. With values, exactly 15 are read, which fits the
    // three groups of five of row 134 and would overrun a shorter list.
    if (call.values)
        s_viewValues.insert(s_viewValues.end(), call.values, call.values + 15);
}

TEST_F(CharCliRecv, MannequinLooksReachTheAgentViewInThreeGroups) {
    CharCliSetViewForTest(RecordView);
    // The groups start at 11, 21 and 31, so swapped groups as well as swapped members would show
    // in the comparison.
    ASSERT_TRUE(Inject({134, 2, 7, 8, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35}));
    // The hook is not part of the fixture, so it is taken out by hand before the comparison.
    CharCliSetViewForTest(nullptr);
    const std::vector<uint32_t> expected = {uint32_t(CharCliView::Msg134),
                                            2,
                                            7,
                                            8,
                                            11,
                                            12,
                                            13,
                                            14,
                                            15,
                                            21,
                                            22,
                                            23,
                                            24,
                                            25,
                                            31,
                                            32,
                                            33,
                                            34,
                                            35};
    EXPECT_EQ(s_viewValues, expected);
}

// Every message here is well formed for its row and fails on what it refers to. The client has to
// return success for each, since a failure would end the connection, and must not broadcast
// anything.
TEST_F(CharCliRecv, UnfitMessagesKeepTheConnection) {
    // A piece never delivered, agents no table knows, ids past the tables, broken order.
    const std::vector<std::vector<uintptr_t>> cases = {
        {92, uintptr_t(u"chat piece")}, // kept for a line that never comes
        {48 + 1, uintptr_t(u"no account record")},
        {50, 1, 2, 3, 4, 5, 6},
        {121, 0x10000001, uintptr_t(u"tag"), 1, 2, 3}, // a hint id of the client's range
        {130, 1, 6, 0},                                // no cinematic kind 6
        {61, 999},
        {63, 999, 5},
        {67, 999, 5},
        {87, 0x30000001, uintptr_t(u"class bits")},
        {89, 70000},
        {110, 999, 12, 1},
        {116, 999},
        {117, 0},
        {118, 38},
        {120, 5, 1},
        {101, 999, 0, 0, 0},
        {139, 5, 5},                                // no explored map
        {137, 1, uintptr_t(u"\x0102\x0304")},       // no transfer awaits bytes
        {138, 33, 16, 0},                           // rows of no whole words
        {138, 64, 100000, 0},                       // past the map bound
        {141, 9},                                   // no such marker
        {140, 0, 0, 0, 0, 0, 0, 0, uintptr_t(u"")}, // marker id 0
        {75, 99, uintptr_t(u"a"), uintptr_t(u"b")}, // no such quest
        {76, 99, 0, 0, 0, 0},
        {79, 5, 1, uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), 0}, // filled texts claimed
    };
    for (const auto& slots : cases) {
        // Calls the link directly because the fixture's Inject takes a braced list, and these
        // slots are vectors built at run time.
        EXPECT_TRUE(m_link.Inject(slots.data(), unsigned(slots.size())))
            << "message " << slots[0] << " dropped the connection";
    }
    // Checked once after all cases. Reading s_seen[0] for the message is in bounds because
    // GoogleTest evaluates the streamed part just when the check fails, which means the list has
    // an entry.
    EXPECT_TRUE(s_seen.empty()) << "an ignored message broadcast " << s_seen[0].msg;
}

// The relays' records, captured while the broadcast runs.
struct Relay {
    uint32_t msg;
    // Numbers in the order RecordRelay pushes them, which is not the record's order for every
    // event. The expected lists in the tests follow this order.
    std::vector<uint32_t> words;
    std::u16string text;
};
std::vector<Relay> s_relays;

// Fills one Relay for each broadcast. A new event whose contents matter needs a case here; without
// one just its id is recorded, which still counts when a test checks the number of broadcasts.
void RecordRelay(uint32_t msg, const void* record, void*) {
    Relay relay = {msg, {}, {}};
    // For records that begin with n 32-bit words; it copies them without naming the struct.
    auto words = [&](unsigned n) {
        const auto* w = static_cast<const uint32_t*>(record);
        relay.words.assign(w, w + n);
    };
    switch (msg) {
    case UI_MSG_CHAR_ACCT_NAME_CREATE:
    case UI_MSG_CHAR_ACCT_NAME_SET:
    case UI_MSG_CHAR_ACCT_NAME_UPDATE: {
        const auto* data = static_cast<const CharCliAccountNameData*>(record);
        relay.text = data->name;
        relay.words.assign(data->numbers, data->numbers + 6);
        break;
    }
    case UI_MSG_CHAR_SERVER_TEXT:
        // Here the record is the text itself, not a struct that points to it.
        relay.text = static_cast<const char16_t*>(record);
        break;
    case UI_MSG_CHAR_COMPLETION_REWARD:
    case UI_MSG_CHAR_COMPLETION_REWARD_ALT: {
        const auto* reward = static_cast<const CharCliRewardEvent*>(record);
        relay.words = {reward->count};
        // Tests the pointer and not the count, so a record with count 0 but a leftover pointer
        // would add four words and fail the comparison.
        if (reward->entries)
            relay.words.insert(relay.words.end(), reward->entries, reward->entries + 4);
        break;
    }
    case UI_MSG_CHAR_COMPLETION_MISSION: {
        const auto* done = static_cast<const CharCliMissionCompletionEvent*>(record);
        relay.words = {done->zero, done->count};
        if (done->entries)
            relay.words.insert(relay.words.end(), done->entries, done->entries + 4);
        // Pushed as second, then first. In both cases the expected numbers equal the low two bits
        // of the row's second and first words: 7 and 6 give first 3 and second 2, while 0xFD and 2
        // give first 1 and second 2.
        relay.words.insert(relay.words.end(), {done->second, done->first});
        break;
    }
    case UI_MSG_CHAR_COMPLETION_TEXT: {
        const auto* list = static_cast<const CharCliRewardListEvent*>(record);
        relay.words = {list->value, list->count};
        for (uint32_t i = 0; i < list->count; ++i) {
            const CharCliReward& r = list->rewards[i];
            // Five words for each reward. The last joins two of the zero fields with OR, so it is
            // 0 just when both are 0.
            relay.words.insert(relay.words.end(), {r.kind, r.a, r.b, r.c, r.zero[0] | r.zero[3]});
        }
        relay.text = list->text;
        break;
    }
    case UI_MSG_CHAR_MISSION_BIT5:
    case UI_MSG_CHAR_MORALE:
        words(2);
        break;
    case UI_MSG_CHAR_SERVER_MESSAGE: {
        const auto* message = static_cast<const CharCliServerMessageEvent*>(record);
        relay.words = {message->agent, message->zero, message->kind};
        // Both texts share one string with a bar between them, so a single comparison covers the
        // name and the message.
        relay.text = std::u16string(message->name) + u"|" + message->text;
        break;
    }
    case UI_MSG_CHAR_SPEECH: {
        const auto* speech = static_cast<const CharCliSpeechEvent*>(record);
        relay.words = {speech->agent, speech->zero[0], speech->zero[1]};
        relay.text = speech->text;
        break;
    }
    case UI_MSG_HINT: {
        const auto* hint = static_cast<const CharCliHintEvent*>(record);
        // The text precedes the numbers on the wire. For the row {121, 5, tag, 2, 8, 9} the 8 and
        // 9 pass through, while the 2 comes out as a duration of 2500 ms.
        relay.words = {hint->hintId, hint->a, hint->durationMs, hint->b};
        relay.text = hint->text;
        break;
    }
    case UI_MSG_CHAR_DIALOG: {
        const auto* dialog = static_cast<const CharCliDialogEvent*>(record);
        // The third word tells a null text from an empty one, which the string below cannot show.
        relay.words = {dialog->one, dialog->agent, dialog->text ? 1u : 0u};
        // A string must not be assigned from a null pointer, so null is recorded as an empty text.
        relay.text = dialog->text ? dialog->text : u"";
        break;
    }
    case UI_MSG_CHAR_INT_LIST: {
        const auto* list = static_cast<const CharCliIntListEvent*>(record);
        relay.words = {list->value, list->count};
        relay.words.insert(relay.words.end(), list->words, list->words + list->count);
        break;
    }
    case UI_MSG_CHAR_INT_LIST_PAIR: {
        const auto* pair = static_cast<const CharCliIntListPairEvent*>(record);
        // One count serves both lists, which is why the client can send this event just for lists
        // of equal length.
        relay.words = {pair->value, pair->count};
        relay.words.insert(relay.words.end(), pair->first, pair->first + pair->count);
        relay.words.insert(relay.words.end(), pair->second, pair->second + pair->count);
        break;
    }
    case UI_MSG_CHAR_MINIMAP_DRAW: {
        const auto* draw = static_cast<const CharCliMinimapDrawEvent*>(record);
        relay.words = {draw->a, draw->b, draw->count};
        // The count is in pairs, so there are twice as many numbers. They may be negative and are
        // kept as unsigned words: x = -1 is expected as 0xFFFFFFFF.
        for (uint32_t i = 0; i < 2 * draw->count; ++i)
            relay.words.push_back(uint32_t(draw->pairs[i]));
        break;
    }
    case UI_MSG_CHAR_PROGRESS: {
        const auto* progress = static_cast<const CharCliProgressEvent*>(record);
        // Stored in tenths so that a fraction fits a list of whole numbers: 1.4 becomes 14.
        relay.words = {progress->value2, uint32_t(progress->fraction * 10)};
        break;
    }
    case UI_MSG_CHAR_COMPASS_PING:
    case UI_MSG_CHAR_SKILL_INVENTORY_BIT:
        // For the ping the packed word 0xFFFE0003 is split into its low half, 3, and its
        // sign-extended high half, -2, seen as 0xFFFFFFFE. For the skill bit the row's two numbers
        // arrive swapped: 70, 5 is expected as 5, 70, 0.
        words(3);
        break;
    case UI_MSG_CHAR_EFFECT:
        words(2);
        break;
    case UI_MSG_CHAR_CINEMATIC_FIRST:
        words(3);
        break;
    default:
        break;
    }
    s_relays.push_back(relay);
}

// The same client with RecordRelay as its recorder. The base SetUp runs first and the recorder is
// replaced after it, so tests of this fixture read s_relays and not s_seen.
class CharCliServerRelays : public CharCliRecv {
protected:
    void SetUp() override {
        CharCliRecv::SetUp();
        CharCliSetBroadcastForTest(RecordRelay);
        s_relays.clear();
    }
};

// The cases run on one client and build on each other, so their order matters. Row 49 keeps the
// numbers of 48, row 50 keeps the name of 49, 132 sends what 131 appended, and 150 hands over the
// rewards of both 151 messages.
TEST_F(CharCliServerRelays, EachRowBroadcastsItsRecord) {
    // The slots hold addresses of these arrays, so they must live until the loop is done.
    const uint32_t ints[3] = {7, 8, 9};
    const uint32_t knot[1] = {0x0005FFFF};
    const struct {
        std::vector<uintptr_t> slots;
        // 0 marks a row that must not broadcast at all.
        uint32_t msg;
        std::vector<uint32_t> words;
        std::u16string text;
    } cases[] = {
        {{48, uintptr_t(u"Acct"), 1, 2, 3, 4, 5, 6},
         UI_MSG_CHAR_ACCT_NAME_CREATE,
         {1, 2, 3, 4, 5, 6},
         u"Acct"},
        {{49, uintptr_t(u"Renamed")}, UI_MSG_CHAR_ACCT_NAME_SET, {1, 2, 3, 4, 5, 6}, u"Renamed"},
        {{50, 6, 5, 4, 3, 2, 1}, UI_MSG_CHAR_ACCT_NAME_UPDATE, {6, 5, 4, 3, 2, 1}, u"Renamed"},
        {{51, uintptr_t(u"notice")}, UI_MSG_CHAR_SERVER_TEXT, {}, u"notice"},
        // Three zero words: no entry and a null pointer; else one entry {4, a, c, b}.
        {{77, 0, 0, 0}, UI_MSG_CHAR_COMPLETION_REWARD, {0}, u""},
        {{107, 1, 2, 3}, UI_MSG_CHAR_COMPLETION_REWARD_ALT, {1, 4, 1, 3, 2}, u""},
        {{106, 7, 3}, UI_MSG_CHAR_PROGRESS, {3, 14}, u""}, // 7 / 5 = 1.4
        {{121, 5, uintptr_t(u"tag"), 2, 8, 9}, UI_MSG_HINT, {5, 8, 2500, 9}, u"tag"},
        {{130, 0x55, 0, 3}, UI_MSG_CHAR_CINEMATIC_FIRST, {0x55, 1, 2}, u""},
        {{131, 3, uintptr_t(ints)}, 0, {}, u""}, // appended: no event yet
        {{132, 4}, UI_MSG_CHAR_INT_LIST, {4, 3, 7, 8, 9}, u""},
        {{132, 4}, UI_MSG_CHAR_INT_LIST, {4, 0}, u""}, // the list was emptied
        // A knot word 0x0005FFFF is x = -1, y = 5.
        {{144, 2, 3, 1, uintptr_t(knot)}, UI_MSG_CHAR_MINIMAP_DRAW, {2, 3, 1, 0xFFFFFFFF, 5}, u""},
        {{145, 0xFFFE0003, 6}, UI_MSG_CHAR_COMPASS_PING, {3, 0xFFFFFFFE, 6}, u""},
        {{129, 70, 5}, UI_MSG_CHAR_SKILL_INVENTORY_BIT, {5, 70, 0}, u""},
        // Third and fifth words 0: no entry; else one {4, third, fifth, fourth}.
        {{149, 7, 6, 0, 9, 0}, UI_MSG_CHAR_COMPLETION_MISSION, {0, 0, 2, 3}, u""},
        {{149, 0xFD, 2, 10, 11, 12},
         UI_MSG_CHAR_COMPLETION_MISSION,
         {0, 1, 4, 10, 12, 11, 2, 1},
         u""},
        {{151, 3, 1, 2, 3}, 0, {}, u""}, // appended: no event yet
        {{151, 5, 4, 5, 6}, 0, {}, u""},
        {{150, 9, uintptr_t(u"done")},
         UI_MSG_CHAR_COMPLETION_TEXT,
         {9, 2, 3, 1, 2, 3, 0, 5, 4, 5, 6, 0},
         u"done"},
        {{150, 1, uintptr_t(u"")}, UI_MSG_CHAR_COMPLETION_TEXT, {1, 0}, u""}, // handed over once
        {{152, 40, 7}, UI_MSG_CHAR_MISSION_BIT5, {40, 7}, u""},
        {{155, 12, 80}, UI_MSG_CHAR_MORALE, {12, 80}, u""},
        {{157, 12, uintptr_t(u"Ann"), 3, uintptr_t(u"hello")},
         UI_MSG_CHAR_SERVER_MESSAGE,
         {12, 0, 3},
         u"Ann|hello"},
        {{164, 12, uintptr_t(u"hi")}, UI_MSG_CHAR_SPEECH, {12, 0, 0}, u"hi"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the size check counts the broadcasts of this one message.
        s_relays.clear();
        ASSERT_TRUE(m_link.Inject(c.slots.data(), unsigned(c.slots.size())));
        const uint32_t id = uint32_t(c.slots[0]);
        if (!c.msg) {
            EXPECT_TRUE(s_relays.empty()) << "message " << id;
            continue;
        }
        // Exactly one broadcast is required, which also makes the reads of s_relays[0] below
        // valid.
        ASSERT_EQ(s_relays.size(), 1u) << "message " << id;
        EXPECT_EQ(s_relays[0].msg, c.msg) << "message " << id;
        EXPECT_EQ(s_relays[0].words, c.words) << "message " << id;
        EXPECT_EQ(s_relays[0].text, c.text) << "message " << id;
    }
    // A second account record replaces the first and is announced as new.
    s_relays.clear();
    ASSERT_TRUE(Inject({48, uintptr_t(u"Other"), 9, 0, 0, 0, 0, 0}));
    ASSERT_EQ(s_relays.size(), 1u);
    EXPECT_EQ(s_relays[0].msg, UI_MSG_CHAR_ACCT_NAME_CREATE);
    EXPECT_EQ(std::u16string(CharCliGetAccountNameData()->name), u"Other");
    EXPECT_EQ(CharCliGetAccountNameData()->numbers[0], 9u);
}

// A reward waits in the client until row 150 collects it. The reset between the two must empty
// that list, or the next connection would announce a reward it was not given; value 0 and count 0
// are expected.
TEST_F(CharCliServerRelays, RewardsOfALostConnectionAreNotHandedOver) {
    ASSERT_TRUE(Inject({151, 3, 1, 2, 3}));
    CharCliReset();
    ASSERT_TRUE(Inject({150, 0, uintptr_t(u"after")}));
    ASSERT_EQ(s_relays.size(), 1u);
    EXPECT_EQ(s_relays[0].words, (std::vector<uint32_t>{0, 0}));
}

// In row 148, flag 4 picks the pair, sets 0 and 1 without it and sets 2 and 3 with it. Flag 1 is
// the new state of the mission's bit in the first set of the pair and flag 2 in the second, so a
// missing flag clears the bit.
TEST_F(CharCliRecv, MissionBitsFollowTheFlagsAndClearsDropTrailingWords) {
    const uint32_t low[1] = {1};
    const uintptr_t at = uintptr_t(low);
    // Five sets, each as a count and an address. The first two start as {1} and the rest empty; an
    // empty set still takes both slots.
    ASSERT_TRUE(Inject({147, 1, at, 1, at, 0, at, 0, at, 0, at}));
    // Each step starts from the sets the previous one left. Mission 40 is word 40 / 32 = 1, bit 8,
    // hence 0x100. Clearing it in set 0 turns {1, 0x100} into {1}, because a trailing zero word is
    // dropped. Clearing mission 0 in set 1 gives {0, 0x100}: the zero word stays because a used
    // word follows it.
    const struct {
        uint32_t mission, flags;
        std::vector<uint32_t> sets[4];
    } steps[] = {
        {40, 3, {{1, 0x100}, {1, 0x100}, {}, {}}},
        {40,
         5,
         {{1, 0x100}, {1, 0x100}, {0, 0x100}, {}}}, // alternate pair: first set, second clear
        {40, 2, {{1}, {1, 0x100}, {0, 0x100}, {}}},
        {40, 4, {{1}, {1, 0x100}, {}, {}}},
        {0, 0, {{}, {0, 0x100}, {}, {}}},
        {0xFFFF, 6, {{}, {0, 0x100}, {}, std::vector<uint32_t>(2048, 0)}},
    };
    for (const auto& step : steps) {
        s_seen.clear();
        ASSERT_TRUE(Inject({148, step.mission, step.flags}));
        ASSERT_EQ(s_seen.size(), 1u);
        EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_MISSION_BITS);
        for (unsigned set = 0; set < 4; ++set) {
            // Mission 0xFFFF is word 2047, bit 31, so its set must grow to 2048 words. The table
            // spells that as all zeros, and the length of 2048 marks the one list whose last word
            // is patched here.
            std::vector<uint32_t> want = step.sets[set];
            if (want.size() == 2048)
                want.back() = 0x80000000;
            EXPECT_EQ(CharCliGetMissionBitSet(set), want)
                << "mission " << step.mission << " flags " << step.flags << " set " << set;
        }
    }
    // By now sets 0 and 2 are empty, while set 1 still has mission 40 and set 3 has 0xFFFF, so
    // both answers rest on the second set of their pair.
    EXPECT_EQ(CharCliMissionTestBits(32 + 8), 1u);
    EXPECT_EQ(CharCliMissionTestBitsAlt(0xFFFF), 1u);

    // Mission 33 is word 1, bit 1, hence {0, 2}. The second field is 0 and the bit is set all the
    // same.
    ASSERT_TRUE(Inject({152, 33, 0}));
    EXPECT_EQ(CharCliGetMissionBitSet(4), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(CharCliGetMissionBitSet(0), std::vector<uint32_t>{}) << "only the fifth set";
}

// Looks and names are kept for an agent before it has a display; whether a new name is announced
// depends on the display and on the name being different.
TEST_F(CharCliRecv, AgentLooksNamesMoraleAndDisplays) {
    ASSERT_TRUE(Inject({153, 7, 0xABC}));
    ASSERT_TRUE(Inject({154, 7, uintptr_t(u"Ann")}));
    EXPECT_EQ(CharCliAgentGetRecord(7)->look, 0xABCu);
    EXPECT_EQ(CharCliAgentGetRecord(7)->codedName, u"Ann");
    EXPECT_TRUE(s_seen.empty()) << "a name without a display is not announced";

    // From here agent 7 has a display, so the silence after the next Ann can come just from the
    // name being unchanged.
    ASSERT_TRUE(Inject({169, 7, 5, 2}));
    ASSERT_TRUE(CharCliDisplayExists(7));
    EXPECT_EQ(CharCliDisplayFind(7)->baseClass, 2u);
    // Drops what creating the display broadcast, leaving the name as the one possible event.
    s_seen.clear();
    ASSERT_TRUE(Inject({154, 7, uintptr_t(u"Ann")}));
    EXPECT_TRUE(s_seen.empty()) << "the stored name again";
    ASSERT_TRUE(Inject({154, 7, uintptr_t(u"Bea")}));
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_AGENT_NAME);

    ASSERT_TRUE(Inject({155, 7, 9}));
    EXPECT_EQ(CharCliMoraleGet(7), 9u);
    // 0 is also the answer for an agent without a report, so the getter cannot tell that from a
    // reported 0.
    EXPECT_EQ(CharCliMoraleGet(8), 0u) << "never reported";
    // An agent past the tables: logged, nothing kept or announced.
    s_seen.clear();
    ASSERT_TRUE(Inject({155, 70000, 9}));
    ASSERT_TRUE(Inject({153, 70000, 1}));
    ASSERT_TRUE(Inject({154, 70000, uintptr_t(u"X")}));
    EXPECT_EQ(CharCliMoraleGet(70000), 0u);
    EXPECT_TRUE(s_seen.empty());
    CharCliReset();
    EXPECT_EQ(CharCliMoraleGet(7), 0u) << "morale lasts until the reset";
}

TEST_F(CharCliRecv, MapResetEmptiesTheTextListAndQuestMissions) {
    CharCliQuestMissionAdd(9, 0, u"nine");
    CharCliQuestMissionAdd(4, 1, u"four");
    // Neither the text nor the flags of the first entry change; the flags of 9 are still 0 at the
    // end.
    CharCliQuestMissionAdd(9, 5, u"again"); // a known id: nothing
    CharCliQuestMissionSetDone(4);
    CharCliQuestMissionSetText(9, u"renamed");
    CharCliQuestMissionSetDone(5); // absent: ignored
    CharCliQuestMissionSetText(5, u"x");
    std::vector<uint32_t> msgs;
    for (const Seen& seen : s_seen)
        msgs.push_back(seen.msg);
    // Eight calls would be too many events: the repeated id and the two calls on the absent id 5
    // must leave no trace, so two additions, one completion and one text remain.
    EXPECT_EQ(msgs, (std::vector<uint32_t>{
                        UI_MSG_CHAR_QUEST_MISSION_ADDED, UI_MSG_CHAR_QUEST_MISSION_ADDED,
                        UI_MSG_CHAR_QUEST_MISSION_DONE, UI_MSG_CHAR_QUEST_MISSION_TEXT}));
    // Enumeration goes by rising id and not by insertion, so 4 comes before 9 though it was added
    // later. An index past the end gives 0xFFFFFFFF.
    EXPECT_EQ(CharCliQuestMissionEnum(0), 4u);
    EXPECT_EQ(CharCliQuestMissionEnum(1), 9u);
    EXPECT_EQ(CharCliQuestMissionEnum(2), 0xFFFFFFFFu);
    EXPECT_EQ(CharCliQuestMissionGet(4)->flags, 1u | CHAR_QUEST_MISSION_DONE);
    EXPECT_EQ(CharCliQuestMissionGet(9)->text, u"renamed");
    EXPECT_EQ(CharCliQuestMissionGet(9)->flags, 0u);

    CharCliTextListAdd(u"a", 1);
    CharCliTextListAdd(u"b", 2);
    // A finite position, so that the infinite one expected after the reset can have come just from
    // the reset.
    CharCliCtx().lastReportedPos = AgentPoint{1, 2, 0, 0};
    s_seen.clear();
    ASSERT_TRUE(Inject({170}));
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].msg, UI_MSG_CHAR_MAP_RESET);
    // Both outputs start with values other than null and 0, which shows that a failed enumeration
    // overwrites them.
    uint32_t iterator = 0, value = 7;
    const char16_t* text = u"";
    EXPECT_FALSE(CharCliTextListEnum(&iterator, &text, &value));
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(CharCliQuestMissionEnum(0), 0xFFFFFFFFu);
    EXPECT_EQ(CharCliQuestMissionGet(4), nullptr);
    EXPECT_TRUE(std::isinf(CharCliCtx().lastReportedPos.x));
}

// Whole calls are kept here. A values pointer in a copy is not followed, since it may no longer
// point to anything.
std::vector<CharCliViewCall> s_viewCalls;

void RecordViewCall(const CharCliViewCall& call) {
    s_viewCalls.push_back(call);
}

// Both agents are in the test world, but just the first gets a character object. That difference
// decides between the character and the gadget form of a view call.
constexpr uint32_t VIEW_CHAR = 12, VIEW_GADGET = 13;

// Adds a world with a fixed clock and the two agents to the client, and records the view calls.
class CharCliRecvView : public CharCliRecv {
protected:
    void SetUp() override {
        CharCliRecv::SetUp();
        MissionCliResetForTest();
        m_world.Install();
        m_world.now = 5000;
        CharCliSetViewForTest(RecordViewCall);
        m_world.agents[VIEW_CHAR];
        charclitest::FactoryMake(VIEW_CHAR, CHAR_CLASS_MONSTER_BASE + 1);
        m_world.agents[VIEW_GADGET];
        // Making the character may itself call the view, so the list is emptied once the setup is
        // complete.
        s_viewCalls.clear();
    }
    void TearDown() override {
        // Takes the head again on each pass because the removal notice is what takes the object
        // off the list; the loop ends when none is left. It runs while the world and the view hook
        // are still installed.
        while (CharCliChar* object = CharCliCtx().charList.Head())
            charclitest::NotifyChar(object, AGENT_NOTIFY_REMOVED);
        CharCliSetViewForTest(nullptr);
        m_world.Uninstall();
        CharCliReset();
    }
    charclitest::TestWorld m_world;
};

// Float fields go into slots as their IEEE bit patterns: 0x40200000 is 2.5, 0x3F000000 is 0.5 and
// 0xBF800000 is -1.
TEST_F(CharCliRecvView, AgentRowsReachTheViewWithTheirFields) {
    const uintptr_t x = 0x41280000, y = 0xC0800000; // 10.5, -4.0
    const struct {
        std::vector<uintptr_t> slots;
        // Members left out of the braces are zero, so a case also demands that the call leaves
        // those fields at 0. Not all expected numbers come from the wire: the 4 of PlayFile is
        // supplied by the client, and the 9 sent with the turn property is not passed on.
        CharCliViewCall call;
    } cases[] = {
        {{160, x, y, 3, VIEW_CHAR, 1, 2, 3},
         {CharCliView::Msg160, VIEW_CHAR, 3, 1, 2, 3, 10.5f, -4.0f}},
        // The trailing byte of 163 is not read.
        {{163, VIEW_CHAR, x, y, 3, 0x40200000, 7, 8, 0xFF},
         {CharCliView::Effect163, VIEW_CHAR, 3, 7, 8, 0, 10.5f, -4.0f, 2.5f}},
        {{163, VIEW_GADGET, x, y, 3, 0x40200000, 7, 8, 0},
         {CharCliView::GadgetEffect163, VIEW_GADGET, 3, 7, 8, 0, 10.5f, -4.0f, 2.5f}},
        {{165, VIEW_CHAR, 4, 9}, {CharCliView::SetClassBytes, VIEW_CHAR, 4, 9}},
        {{166, VIEW_GADGET, 1, 2}, {CharCliView::GadgetAnimate166, VIEW_GADGET, 1, 2}},
        {{168, VIEW_CHAR, 9000}, {CharCliView::PlayFile, VIEW_CHAR, 9000, 4}},
        // Properties: 158 and 161 without a source, 159 and 162 with one.
        {{158, CHAR_PROP_TURN_4, VIEW_CHAR, 9}, {CharCliView::Prop4, VIEW_CHAR, 0}},
        {{159, CHAR_PROP_TURN_4, VIEW_CHAR, 40, 9}, {CharCliView::Prop4, VIEW_CHAR, 40}},
        {{158, CHAR_PROP_11, VIEW_CHAR, 5}, {CharCliView::Prop11, VIEW_CHAR, 5}},
        {{161, CHAR_PROP_POOL2_FRACTION, VIEW_CHAR, 0x3F000000},
         {CharCliView::SetPoolFraction, VIEW_CHAR, 1, 0, 0, 0, 0.5f}},
        {{162, CHAR_PROP_F16, VIEW_CHAR, 40, 0xBF800000},
         {CharCliView::PropF16, VIEW_CHAR, 40, 0, 0, 0, -1.0f}},
    };
    for (const auto& c : cases) {
        s_viewCalls.clear();
        ASSERT_TRUE(m_link.Inject(c.slots.data(), unsigned(c.slots.size())));
        const uint32_t id = uint32_t(c.slots[0]);
        ASSERT_EQ(s_viewCalls.size(), 1u) << "message " << id;
        const CharCliViewCall& got = s_viewCalls[0];
        EXPECT_EQ(got.call, c.call.call) << "message " << id;
        EXPECT_EQ(got.agent, c.call.agent) << "message " << id;
        EXPECT_EQ(got.a, c.call.a) << "message " << id;
        EXPECT_EQ(got.b, c.call.b) << "message " << id;
        EXPECT_EQ(got.c, c.call.c) << "message " << id;
        EXPECT_EQ(got.d, c.call.d) << "message " << id;
        // Exact comparison is fine for these floats, since each value is representable and is
        // passed on without arithmetic.
        EXPECT_EQ(got.x, c.call.x) << "message " << id;
        EXPECT_EQ(got.y, c.call.y) << "message " << id;
        EXPECT_EQ(got.z, c.call.z) << "message " << id;
    }

    // Pool 1 takes its fraction of the maximum; the sound is kept until the reset.
    ASSERT_TRUE(Inject({156, VIEW_CHAR, 0x3F000000, 0}));
    // The value is asked for at the world's clock, which SetUp holds at 5000, so no time passes
    // between the report and the reading.
    EXPECT_FLOAT_EQ(CharPoolGetValue(CharCliCtx().agentPools[VIEW_CHAR].pools[1], m_world.now),
                    0.5f);
    ASSERT_TRUE(Inject({167, x, y, 0, 0x1234}));
    EXPECT_EQ(CharCliCtx().sounds.size(), 1u);

    // Effects and animations of an agent the world does not know: logged, nothing shown.
    s_viewCalls.clear();
    // Agent 99 was not put into the test world. Both rows still have to be accepted.
    for (const std::vector<uintptr_t>& slots :
         std::vector<std::vector<uintptr_t>>{{163, 99, x, y, 0, 0, 0, 0, 0}, {166, 99, 1, 2}}) {
        EXPECT_TRUE(m_link.Inject(slots.data(), unsigned(slots.size()))) << slots[0];
    }
    EXPECT_TRUE(s_viewCalls.empty());
}

// Four messages give two broadcasts, since the pieces of row 127 are just stored. The second 128
// finds nothing stored and passes a null text, which the recorder shows as a last word of 0.
TEST_F(CharCliServerRelays, DialogPiecesJoinAndEmptyOnShow) {
    std::u16string piece(121, u'a');
    ASSERT_TRUE(Inject({127, uintptr_t(piece.c_str())}));
    ASSERT_TRUE(Inject({127, uintptr_t(u"end")}));
    ASSERT_TRUE(Inject({128, 44}));
    ASSERT_TRUE(Inject({128, 45}));
    ASSERT_EQ(s_relays.size(), 2u);
    EXPECT_EQ(s_relays[0].text, piece + u"end");
    EXPECT_EQ(s_relays[0].words, (std::vector<uint32_t>{1, 44, 1}));
    EXPECT_EQ(s_relays[1].words, (std::vector<uint32_t>{1, 45, 0})) << "no pieces: no text";
}

TEST_F(CharCliServerRelays, ListPairsNeedEqualCountsAndFilesAreRequestedOnce) {
    const uint32_t two[2] = {1, 2};
    ASSERT_TRUE(Inject({131, 2, uintptr_t(two)}));
    ASSERT_TRUE(Inject({133, 1})); // list 1 is empty: dropped, both emptied
    EXPECT_TRUE(s_relays.empty());
    // The refused pair empties the lists as well, so leftovers cannot join the next list.
    EXPECT_TRUE(CharCliCtx().accumIntList[0].empty());

    ASSERT_TRUE(Inject({105, 900}));
    ASSERT_TRUE(Inject({105, 900}));
    ASSERT_TRUE(Inject({105, 800}));
    // The repeated 900 is stored once, and 800 stands first though it came last: the list is kept
    // sorted and free of duplicates.
    EXPECT_EQ(CharCliCtx().requestedFiles, (std::vector<uint32_t>{800, 900}));

    // Two effects of one key: two entries, both holding the second value.
    ASSERT_TRUE(Inject({146, 70, 1}));
    ASSERT_TRUE(Inject({146, 70, 2}));
    ASSERT_EQ(CharCliCtx().effectList.size(), 2u);
    EXPECT_EQ(CharCliCtx().effectList[0].value, 2u);
    EXPECT_EQ(*CharCliEffectFind(70), 2u);
    EXPECT_EQ(CharCliEffectFind(71), nullptr);
    CharCliReset();
    EXPECT_TRUE(CharCliCtx().requestedFiles.empty()) << "only the reset forgets requests";
}

struct ChatSeen {
    uint32_t msg;
    uint32_t first; // channel, agent or player
    std::u16string text;
};
std::vector<ChatSeen> s_chat;

// Events other than the four chat forms are ignored, so the size of s_chat counts delivered lines
// and nothing else, even when a test also creates players.
void RecordChat(uint32_t msg, const void* record, void*) {
    if (msg == UI_MSG_CHAT_LINE) {
        const auto* line = static_cast<const CharCliChatLine*>(record);
        s_chat.push_back({msg, line->commType, line->codedText});
    } else if (msg == UI_MSG_CHAR_CHAT_AGENT) {
        const auto* line = static_cast<const CharCliChatAgentEvent*>(record);
        s_chat.push_back({msg, line->agent, line->codedText});
    } else if (msg == UI_MSG_CHAR_CHAT_NAMED) {
        const auto* line = static_cast<const CharCliChatNamedEvent*>(record);
        s_chat.push_back({msg, line->channel, line->codedText});
    } else if (msg == UI_MSG_CHAR_CHAT_PLAYER) {
        const auto* line = static_cast<const CharCliChatPlayerEvent*>(record);
        s_chat.push_back({msg, line->player, line->codedText});
    }
}

// Stands in for the player's ignore list, with Bea as its one name.
bool IgnoresBea(const char16_t* name) {
    return std::u16string(name) == u"Bea";
}

class CharCliChat : public CharCliRecv {
protected:
    void SetUp() override {
        CharCliRecv::SetUp();
        CharCliSetBroadcastForTest(RecordChat);
        CharCliSetIgnoreCheck(IgnoresBea);
        s_chat.clear();
    }
    // The check is set outside the client object, so it is removed here to keep it from acting on
    // later tests.
    void TearDown() override { CharCliSetIgnoreCheck(nullptr); }
    // Sends a coded text in pieces of at most 121 units, as the server does.
    void SendPieces(const std::u16string& coded) {
        // The last piece is whatever remains, since substr stops at the end of the text. An empty
        // text sends no piece at all. A failed ASSERT leaves just this helper, and the calling
        // test goes on.
        for (size_t at = 0; at < coded.size(); at += 121) {
            const std::u16string piece = coded.substr(at, 121);
            ASSERT_TRUE(Inject({92, uintptr_t(piece.c_str())}));
        }
    }
};

TEST_F(CharCliChat, PiecesJoinIntoOneLineThatEmptiesTheAccumulator) {
    // A literal of 300 characters: its coded form takes three pieces.
    const std::u16string literal(300, u'x');
    const std::u16string coded = TextEncodeParams(5, TEXT_PARAM_STR1, literal.c_str(), 0);
    // Two full pieces hold 242 units, so anything longer needs at least a third.
    ASSERT_GT(coded.size(), 242u);
    SendPieces(coded);
    ASSERT_TRUE(Inject({94, 70, 3, uintptr_t(u"tag")}));
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_EQ(s_chat[0].msg, UI_MSG_CHAR_CHAT_AGENT);
    EXPECT_EQ(s_chat[0].first, 70u);
    EXPECT_EQ(s_chat[0].text, coded);
    EXPECT_TRUE(CharCliCtx().accumText[0].empty());
    // No pieces since: nothing is delivered.
    ASSERT_TRUE(Inject({94, 70, 3, uintptr_t(u"tag")}));
    EXPECT_EQ(s_chat.size(), 1u);
}

// A line is judged when the row that names its speaker arrives, after its pieces are already
// stored. A dropped line must therefore clear the stored text too, or it would become the start of
// the next line.
TEST_F(CharCliChat, InvalidAndIgnoredLinesAreDropped) {
    // Row 93 names its speaker by player number, so the two names must be known before the ignore
    // check can apply; row 95 brings the name with it.
    ASSERT_TRUE(Inject({88, 4, 70, 0, 0, 0, 0, uintptr_t(u"Bea")}));
    ASSERT_TRUE(Inject({88, 5, 71, 0, 0, 0, 0, uintptr_t(u"Cid")}));
    const std::u16string coded = TextEncode(5);
    SendPieces(u"plain words"); // not a coded text
    ASSERT_TRUE(Inject({93, 5, 1}));
    EXPECT_TRUE(s_chat.empty()) << "an invalid text was delivered";
    SendPieces(coded);
    ASSERT_TRUE(Inject({93, 4, 1})); // Bea is ignored
    ASSERT_TRUE(Inject({95, 2, uintptr_t(u"Bea"), uintptr_t(u"")}));
    EXPECT_TRUE(s_chat.empty()) << "an ignored player's line was delivered";
    // The next line starts empty: only its own piece arrives.
    SendPieces(coded);
    ASSERT_TRUE(Inject({96, 5, 2}));
    ASSERT_EQ(s_chat.size(), 1u);
    EXPECT_EQ(s_chat[0].msg, UI_MSG_CHAR_CHAT_PLAYER);
    EXPECT_EQ(s_chat[0].text, coded);
    // 93 appends the grammar marker of the speaking player to the line.
    SendPieces(coded);
    ASSERT_TRUE(Inject({93, 5, 1}));
    ASSERT_EQ(s_chat.size(), 2u);
    EXPECT_EQ(s_chat[1].msg, UI_MSG_CHAT_LINE);
    EXPECT_EQ(s_chat[1].first, 1u);
    EXPECT_EQ(s_chat[1].text, std::u16string(TextAppend(coded.c_str(), 11)));
    SendPieces(coded);
    // No player was given the name Dee, yet the line is delivered, because the name in the row is
    // enough.
    ASSERT_TRUE(Inject({95, 2, uintptr_t(u"Dee"), uintptr_t(u"")}));
    EXPECT_EQ(s_chat.back().msg, UI_MSG_CHAR_CHAT_NAMED);
}

} // namespace

} // namespace charclirecv_test
