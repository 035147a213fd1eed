// The character channel's sent rows: record sizes worked out by hand from the field lists,
// and the bytes on the wire written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/net/cli/netcli.h"
#include "net/msg/msgtest.h"

namespace {

// Scans the send table for the row whose first descriptor entry is the message id, and gives null
// when no row has it. The pointer goes into the table itself, so there is nothing to free.
const MsgSendEntry* FindSent(uint32_t id) {
    unsigned count = 0;
    const MsgSendEntry* entries = CharCliSendDescs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i].cmds[0] == id)
            return &entries[i];
    }
    return nullptr;
}

// The sizes are written as plain numbers rather than computed, so a wrong field in a descriptor
// cannot also move the expected value. Row 75, for example, is 4 for the id, 4 and 4 for kind and
// value, 68 for the given items, 20 for their byte quantities, 4 for the second value, then 68 and
// 20 again: 192.
TEST(CharCliProto, SentRowsSizeAsTheirFieldListsSay) {
    // Every row in the send table's order, with the packed size counted by hand: the id and
    // every scalar in a 4-byte slot, a word2 in 8, an array as a 4-byte count and its whole
    // capacity (u8 lists as bytes), a string<=N as N UTF-16 units.
    const struct {
        uint32_t id;
        uint32_t bytes;
    } cases[] = {
        {12, 16}, {13, 16}, {14, 144}, {15, 8},   {16, 8},  {17, 4},   {18, 12},  {19, 12},
        {20, 12}, {21, 8},  {22, 8},   {23, 12},  {24, 20}, {25, 16},  {26, 20},  {27, 16},
        {28, 8},  {29, 8},  {30, 8},   {31, 12},  {32, 12}, {33, 12},  {34, 12},  {35, 16},
        {36, 12}, {37, 20}, {38, 4},   {39, 8},   {40, 8},  {41, 76},  {42, 12},  {44, 4},
        {45, 8},  {46, 8},  {47, 12},  {48, 8},   {49, 8},  {50, 32},  {51, 16},  {52, 84},
        {53, 28}, {54, 36}, {55, 12},  {56, 28},  {57, 8},  {58, 8},   {59, 28},  {60, 16},
        {61, 12}, {62, 12}, {63, 12},  {64, 8},   {65, 8},  {66, 8},   {67, 264}, {68, 20},
        {69, 16}, {70, 16}, {71, 8},   {72, 152}, {73, 8},  {74, 156}, {75, 192}, {76, 252},
        {77, 16}, {78, 20}, {79, 12},  {80, 12},  {81, 8},  {82, 32},  {83, 8},   {84, 12},
        {85, 12}, {86, 8},  {87, 4},   {88, 4},   {89, 8},  {90, 20},  {91, 44},  {92, 24},
        {93, 20}, {94, 12}, {95, 68},  {190, 72}, {96, 72}, {191, 12},
    };
    unsigned count = 0;
    const MsgSendEntry* entries = CharCliSendDescs(&count);
    // Must stop the test on a mismatch, because the loop below indexes the cases by the table's
    // row number.
    ASSERT_EQ(count, sizeof(cases) / sizeof(cases[0]));
    // Ids 12 to 95 without 43 make 83 rows, and 190, 96 and 191 bring them to 86.
    ASSERT_EQ(count, 86u);
    for (unsigned i = 0; i < count; ++i) {
        // Compares position as well as presence: 190 stands before 96, so sorting the table by id
        // would fail here.
        EXPECT_EQ(entries[i].cmds[0], cases[i].id) << "row " << i << " is out of order";
        EXPECT_EQ(MsgPackedBytes(entries[i].cmds, entries[i].count), cases[i].bytes)
            << "message " << cases[i].id;
    }
    // Ties the header's named sizes to the descriptors. Changing a field list without its
    // constant, or the constant without the list, shows up in this loop.
    const std::pair<uint32_t, unsigned> named[] = {
        {CHAR_CLI_MINIMAP_DRAW, CHAR_MSG_MINIMAP_DRAW_BYTES},
        {CHAR_CLI_GUILD_SERVICE, CHAR_MSG_GUILD_SERVICE_BYTES},
        {CHAR_CLI_GUILD_REGISTER, CHAR_MSG_GUILD_REGISTER_BYTES},
        {CHAR_CLI_GUILD_TABARD, CHAR_MSG_GUILD_TABARD_BYTES},
        {CHAR_CLI_PREFERENCE_BLOCK, CHAR_MSG_PREFERENCE_BLOCK_BYTES},
        {CHAR_CLI_TRANSACTION, CHAR_MSG_TRANSACTION_BYTES},
        {CHAR_CLI_TRADER_TRANSACTION, CHAR_MSG_TRADER_TRANSACTION_BYTES},
        {CHAR_CLI_TRANSACTION_QUANTITIES, CHAR_MSG_TRANSACTION_QUANTITIES_BYTES},
        {CHAR_CLI_ACCT_NAME_SET, CHAR_MSG_ACCT_NAME_SET_BYTES},
        {CHAR_CLI_VOTE, CHAR_MSG_VOTE_BYTES},
        {CHAR_CLI_ATTRIB_SET_ALL, CHAR_MSG_ATTRIB_ALL_BYTES},
    };
    for (const auto& row : named) {
        const MsgSendEntry* entry = FindSent(row.first);
        EXPECT_EQ(MsgPackedBytes(entry->cmds, entry->count), row.second) << row.first;
    }
    // The levels follow the id (4), the agent (4), the count of ids (4) and the full capacity of
    // 16 ids (64), however many ids are in use: offset 76.
    EXPECT_EQ(CHAR_ATTRIB_ALL_LEVELS, 4u + 4 + 4 + 64);
}

// Fixture for what really leaves a sender. A test starts with no game connection and installs the
// link's client end itself; after that Wire() gives the bytes as transmitted and One() the packed
// record behind them, so both forms of one message can be checked.
class CharCliWire : public ::testing::Test {
protected:
    // Starting without a connection lets a test show that a sender stays silent until one is set.
    void SetUp() override { NetCliSetGameConnectionForTest(nullptr); }
    // The one record sent since the last call.
    std::vector<uint8_t> One() {
        // A function that returns a value cannot use the ASSERT macros, so a wrong count is only
        // recorded here. With no record at all the caller gets an empty vector instead of an
        // access past the end, and its own size check then fails too.
        auto records = m_link->Captured();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? std::vector<uint8_t>() : records[0];
    }
    // The plain wire bytes since the last call.
    std::string Wire() {
        // The link hands back the whole stream so far, so the fixture remembers how much was
        // already compared. If 7 bytes were taken earlier and the stream now holds 11, the last 4
        // are returned and the mark moves to 11.
        const std::string all = m_link->ClientPlain();
        const std::string fresh = all.substr(m_wireTaken);
        m_wireTaken = all.size();
        return fresh;
    }
    // Must stay declared above m_link: members are initialised in declaration order, and m_link
    // takes its address from this object.
    charclitest::TestCharLink m_charLink;
    TestMsgLink* m_link = &m_charLink.Link();
    size_t m_wireTaken = 0;
};

// Checks one scalar message and one with two lists in both forms, the compact wire and the
// fixed-size packed record. The first call is made without a connection, and the exact wire and
// record count further down prove that it left nothing behind.
TEST_F(CharCliWire, RotateAndAttributeListsGoOutAsTheFieldsSay) {
    CharCliSendRotate(1.0f, 0.5f); // no connection: nothing goes out
    NetCliSetGameConnectionForTest(m_link->Client());
    CharCliSendRotate(1.0f, 0.5f);
    // 14 {agent 7, two lists of 2}: packed by hand with the capacities.
    uint8_t all[CHAR_MSG_ATTRIB_ALL_BYTES] = {};
    StoreU32(all, CHAR_CLI_ATTRIB_SET_ALL);
    StoreU32(all + 4, 7);
    StoreU32(all + CHAR_ATTRIB_ALL_IDS, 2);
    StoreU32(all + CHAR_ATTRIB_ALL_IDS + 4, 0x11);
    StoreU32(all + CHAR_ATTRIB_ALL_IDS + 8, 0x22);
    StoreU32(all + CHAR_ATTRIB_ALL_LEVELS, 2);
    StoreU32(all + CHAR_ATTRIB_ALL_LEVELS + 4, 3);
    StoreU32(all + CHAR_ATTRIB_ALL_LEVELS + 8, 12);
    // Sends the hand-built record directly. Of its 144 bytes just 26 reach the wire: id 2, agent
    // 4, and for each list a 2-byte count and two 4-byte elements. The unused capacity is not
    // transmitted.
    MsgSendPacked(m_link->Client(), sizeof(all), all);

    // 62: u16 id, then two u32 (1.0f = 0x3F800000, 0.5f = 0x3F000000); 14: u16 id, u32 agent,
    // u16 count and its u32 elements, twice.
    const std::string expected = {62, 0, 0, 0, char(0x80), 0x3F, 0,    0, 0,  0x3F, 14,   0,
                                  7,  0, 0, 0, 2,          0,    0x11, 0, 0,  0,    0x22, 0,
                                  0,  0, 2, 0, 3,          0,    0,    0, 12, 0,    0,    0};
    EXPECT_EQ(Wire(), expected);
    const auto records = m_link->Captured();
    // Two records, not three: the rotate sent before the connection was set must not turn up
    // later.
    ASSERT_EQ(records.size(), 2u);
    // In the packed form the id fills a 32-bit slot, so it takes four bytes here against two on
    // the wire.
    const uint8_t rotate[12] = {62, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F};
    EXPECT_EQ(records[0], std::vector<uint8_t>(rotate, rotate + 12));
    // Guards the loads below, the last of which reads up to byte 88.
    ASSERT_GE(records[1].size(), size_t(CHAR_ATTRIB_ALL_LEVELS + 12));
    EXPECT_EQ(LoadU32(records[1].data() + CHAR_ATTRIB_ALL_IDS + 8), 0x22u);
    EXPECT_EQ(LoadU32(records[1].data() + CHAR_ATTRIB_ALL_LEVELS + 8), 12u);
}

// Runs each sender once and compares the complete wire message, so a field of the wrong width,
// order or sign fails. The hero cases sit on their upper limits: 37 is the largest hero for 28,
// while 29 also takes 38. Message 18 ends in 0 when the quest has a marker and in 1 when it has
// none.
TEST_F(CharCliWire, ScalarSendersPutEachFieldInItsWireWidth) {
    NetCliSetGameConnectionForTest(m_link->Client());
    // On the wire: a u16 id, then each field in its own width (u8, u16 or u32).
    const struct {
        // A plain function pointer, so the lambdas in the table can capture nothing and carry
        // their arguments as constants.
        void (*send)();
        std::string wire;
    } cases[] = {
        {[] { CharCliSendCreateProfession(2, 7); }, {94, 0, 2, 7}},
        {[] { CharCliSendQuestSelect(0x0102, true); }, {18, 0, 2, 1, 0, 0, 0}},
        {[] { CharCliSendQuestSelect(0x0102, false); }, {18, 0, 2, 1, 0, 0, 1}},
        {[] { CharCliSendQuestDeselect(); }, {17, 0}},
        {[] { CharCliSendHeroAddMsg(37); }, {28, 0, 37, 0}},
        {[] { CharCliSendHeroKickMsg(38); }, {29, 0, 38, 0}},
        {[] { CharCliSendHeroLookMsg(5, 3); }, {84, 0, 5, 0, 3, 0, 0, 0}},
        {[] { CharCliSendTargetActionMsg(2, 0x0304); }, {33, 0, 2, 4, 3, 0, 0}},
        {[] { CharCliSendHotKeyUseMsg(true, 9, 1, 5, 1); },
         {37, 0, 9, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 1}},
        {[] { CharCliSendHotKeyUseMsg(false, 9, 1, 5, 0); },
         {68, 0, 9, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0}},
        {[] { CharCliSendMsg77Record(1, 0x0203, 4); }, {77, 0, 1, 3, 2, 4}},
        {[] { CharCliSendMsg78Record(6, 1, 0x0203, 4); }, {78, 0, 6, 0, 0, 0, 1, 3, 2, 4}},
        {[] { CharCliSendVoteMsg(u"Al", 5); },
         std::string({char(190), 0, 2, 0, 'A', 0, 'l', 0, 5})},
        {[] { CharCliSendGuildFactionMsg(1, 2, 3); }, {51, 0, 1, 0, 0, 0, 2, 3, 0, 0, 0}},
        {[] { CharCliSendByte(CHAR_CLI_WEAPON_SET, 3); }, {48, 0, 3}},
        {[] { CharCliSendAgentValue(CHAR_CLI_INTERACT, 9, 1); }, {36, 0, 9, 0, 0, 0, 1}},
        {[] { CharCliSendEmpty(CHAR_CLI_DROP_BUNDLE); }, {44, 0}},
        {[] { CharCliSendMsg191Record(1, 2); }, {char(191), 0, 1, 0, 0, 0, 2, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        c.send();
        // Reading the wire after each send keeps the messages apart. The first byte identifies the
        // message because these ids are below 256; the cast keeps 190 and 191 from printing as
        // negative characters converted to huge numbers.
        EXPECT_EQ(Wire(), c.wire) << "message " << unsigned(uint8_t(c.wire[0]));
    }
}

using charclitest::WireOut;

// Covers the senders that clip, fill in or choose a message. The wire shows just the elements in
// use, while the packed size stays that of the full capacity.
TEST_F(CharCliWire, RecordsWithListsAndTextsMatchTheirHandWrittenWire) {
    NetCliSetGameConnectionForTest(m_link->Client());
    // Five items, one more than message 50 can hold, to reach its clipping.
    const uint32_t items[5] = {11, 12, 13, 14, 15};
    // The sixth word exceeds a byte on purpose: it travels as a u16, the other six as u8.
    const uint32_t tabard[7] = {1, 2, 3, 4, 5, 0x0607, 8};
    const uint8_t block[3] = {0xA, 0xB, 0xC};
    const struct {
        // The lambdas cannot capture the arrays above, so each case hands its array through this
        // untyped pointer and casts it back.
        void (*send)(const void* data);
        const void* data;
        std::string wire;
        uint32_t packedBytes; // of the record the sender packed, as the server decodes it
    } cases[] = {
        // Texts cut to their area less the terminator: 31 and 5 characters.
        {[](const void*) {
             // Packed, the texts always take their full areas: 4 for the id, 4 for the value, 64
             // for 32 units and 12 for 6 units make 84.
             CharCliSendGuildRegisterMsg(7, u"Guild of a name longer than 31 characters",
                                         u"ABCDEFG");
         },
         nullptr,
         WireOut().U16(52).U32(7).Text(u"Guild of a name longer than 31 ").Text(u"ABCDE").bytes,
         84},
        // More than 4 service items: the first 4.
        {[](const void* d) {
             CharCliSendGuildServiceMsg(3, 1, 5, static_cast<const uint32_t*>(d));
         },
         items, WireOut().U16(50).U32(3).U8(1).U16(4).U32(11).U32(12).U32(13).U32(14).bytes, 32},
        {[](const void* d) { CharCliSendGuildTabardMsg(9, static_cast<const uint32_t*>(d)); },
         tabard, WireOut().U16(54).U32(9).U8(1).U8(2).U8(3).U8(4).U8(5).U16(0x0607).U8(8).bytes,
         36},
        {[](const void* d) { CharCliSendPreferenceBlockMsg(3, d); }, block,
         WireOut().U16(67).U16(3).U8(0xA).U8(0xB).U8(0xC).bytes, 264},
        {[](const void*) { CharCliSendAcctNameSetMsg(2, u"hi"); }, nullptr,
         WireOut().U16(76).U8(2).Text(u"hi").bytes, 252},
        // No quantity list: 72.
        {[](const void*) {
             const uint32_t g[2] = {21, 22}, r[1] = {31};
             // Both quantity pointers are null, which selects 72. Its record is 12 bytes of
             // scalars, 68 for the given side, 4 for the second value and 68 for the received
             // side: 152.
             CharCliSendTransactionMsg(1, 100, {2, g, nullptr}, 200, {1, r, nullptr});
         },
         nullptr,
         WireOut().U16(72).U8(1).U32(100).U16(2).U32(21).U32(22).U32(200).U16(1).U32(31).bytes,
         152},
        // Only the received quantities: 75, the given ones all 1s.
        {[](const void*) {
             const uint32_t g[2] = {21, 22}, r[1] = {31}, q[1] = {5};
             // One list is enough to select 75. The given side then needs quantities as well, so
             // its two items go out with a count of 2 and the bytes 1, 1.
             CharCliSendTransactionMsg(1, 100, {2, g, nullptr}, 200, {1, r, q});
         },
         nullptr,
         WireOut()
             .U16(75)
             .U8(1)
             .U32(100)
             .U16(2)
             .U32(21)
             .U32(22)
             .U16(2)
             .U8(1)
             .U8(1)
             .U32(200)
             .U16(1)
             .U32(31)
             .U16(1)
             .U8(5)
             .bytes,
         192},
        // 74 sends its flag as 0 or 1.
        {[](const void*) {
             const uint32_t g[1] = {21};
             // An empty side may have null items; it appears on the wire as a count of 0 with
             // nothing after it.
             CharCliSendTraderTransactionMsg(2, true, 7, {1, g, nullptr}, 8, {0, nullptr, nullptr});
         },
         nullptr, WireOut().U16(74).U8(2).U8(1).U32(7).U16(1).U32(21).U32(8).U16(0).bytes, 156},
    };
    for (const auto& c : cases) {
        c.send(c.data);
        const unsigned id = uint8_t(c.wire[0]);
        EXPECT_EQ(Wire(), c.wire) << "message " << id;
        // Fetched in every round, so that each case finds exactly its own record.
        const auto record = One();
        EXPECT_EQ(record.size(), c.packedBytes) << "message " << id;
    }
}

// Checks the two senders that compute a field from their arguments rather than passing it on.
TEST_F(CharCliWire, KnotsPackSignedHalvesAndWalkingPicksItsDirectionCode) {
    NetCliSetGameConnectionForTest(m_link->Client());
    // Negative coordinates show whether the low half is masked. {-1, 5} gives 0x0005FFFF; without
    // the mask the sign bits of -1 would overwrite the 5. {3, -2} gives 0xFFFE0003.
    const int32_t knots[2][2] = {{-1, 5}, {3, -2}};
    CharCliSendMinimapDrawMsg(9, 2, knots);
    const auto draw = One();
    ASSERT_EQ(draw.size(), size_t(CHAR_MSG_MINIMAP_DRAW_BYTES));
    // The id and the value take the first 8 bytes, so the count lies at 8 and the knots start at
    // 12.
    EXPECT_EQ(LoadU32(draw.data() + 8), 2u);
    EXPECT_EQ(LoadU32(draw.data() + 12), 0x0005FFFFu);
    EXPECT_EQ(LoadU32(draw.data() + 16), 0xFFFE0003u);

    // (a, b) -> code, as the direction table says.
    const struct {
        // The table holds all nine combinations of negative, zero and positive. No movement at all
        // gives 1, the same code as (1, 0).
        float a, b;
        uint32_t code;
    } codes[] = {{0, 0, 1},  {1, 0, 1},  {1, 1, 3},   {1, -1, 2}, {0, 1, 8},
                 {0, -1, 7}, {-1, 1, 6}, {-1, -1, 5}, {-1, 0, 4}};
    for (const auto& c : codes)
        EXPECT_EQ(CharCliWalkDirectionCode(c.a, c.b), c.code) << c.a << ", " << c.b;

    // Seven slots: id, x, y, plane, the two direction floats and the code. The direction (0.5, -1)
    // and the pair (-1, 1) disagree in sign on purpose, so the 6 in the last slot proves that the
    // code comes from the pair.
    CharCliSendWalkDirectionMsg({1.0f, 2.0f, 3}, 0.5f, -1.0f, -1.0f, 1.0f);
    const auto walk = One();
    ASSERT_EQ(walk.size(), 28u);
    EXPECT_EQ(LoadU32(walk.data() + 4), 0x3F800000u);
    EXPECT_EQ(LoadU32(walk.data() + 8), 0x40000000u);
    EXPECT_EQ(LoadU32(walk.data() + 12), 3u);
    EXPECT_EQ(LoadU32(walk.data() + 16), 0x3F000000u);
    EXPECT_EQ(LoadU32(walk.data() + 20), 0xBF800000u);
    EXPECT_EQ(LoadU32(walk.data() + 24), 6u);
}

// Each call goes one past its limit: 17 knots or items against 16, 257 bytes against 256, and vote
// 6 where 0 to 5 are valid. These senders abort, unlike the service list and the texts above,
// which are cut. The patterns are matched against the assertion's text, so rewording a condition
// in a sender breaks this test.
TEST(CharCliProtoDeath, ListsPastTheirBoundsAreTheCallersMistake) {
    const int32_t knots[17][2] = {};
    // The arrays truly have the length that is passed, so the calls fail on the bound and not on a
    // bad read.
    const uint32_t items[17] = {};
    uint8_t block[257] = {};
    EXPECT_DEATH(CharCliSendMinimapDrawMsg(0, 17, knots), "knotCount <= arrsize");
    EXPECT_DEATH(CharCliSendTransactionMsg(0, 0, {17, items, nullptr}, 0, {0, nullptr, nullptr}),
                 "given.count");
    EXPECT_DEATH(CharCliSendPreferenceBlockMsg(257, block), "bytes <=");
    EXPECT_DEATH(CharCliSendVoteMsg(u"x", CHAR_VOTES), "vote < CHAR_VOTES");
}

} // namespace
