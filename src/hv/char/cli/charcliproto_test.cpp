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

const MsgSendEntry* FindSent(uint32_t id) {
    unsigned count = 0;
    const MsgSendEntry* entries = CharCliSendDescs(&count);
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i].cmds[0] == id)
            return &entries[i];
    }
    return nullptr;
}

TEST(CharCliProto, SentRowsSizeAsTheirFieldListsSay) {
    // Every scalar in a 32-bit slot; an array as its count and its whole capacity.
    const struct {
        uint32_t id;
        uint32_t bytes;
    } cases[] = {
        {CHAR_CLI_ATTRIB_DECREASE, 4 + 3 * 4},
        {CHAR_CLI_ATTRIB_INCREASE, 4 + 3 * 4},
        {CHAR_CLI_ATTRIB_SET_ALL, 4 + 4 + (4 + 16 * 4) * 2}, // 144
        {CHAR_CLI_SKILL_USE, 4 + 4 * 4},
        {CHAR_CLI_SKILL_CANCEL, 4 + 3 * 4},
        {CHAR_CLI_ROTATE, 4 + 2 * 4}, // 12
        {CHAR_CLI_HOTKEY_SET, 4 + 4 * 4},
        {CHAR_CLI_HOTKEY_SET_ALL, 4 + 4 + 4 + 8 * 4},
        {CHAR_CLI_HOTKEY_SWAP, 4 + 5 * 4},
        {CHAR_CLI_HOTKEY_MOVE, 4 + 4 * 4},
        {CHAR_CLI_CREATE_PROFESSION, 4 + 2 * 4},
    };
    unsigned count = 0;
    CharCliSendDescs(&count);
    EXPECT_EQ(count, sizeof(cases) / sizeof(cases[0]));
    for (const auto& c : cases) {
        const MsgSendEntry* entry = FindSent(c.id);
        ASSERT_NE(entry, nullptr) << "message " << c.id;
        EXPECT_EQ(MsgPackedBytes(entry->cmds, entry->count), c.bytes) << "message " << c.id;
    }
    EXPECT_EQ(CHAR_MSG_ATTRIB_ALL_BYTES, 144u);
    EXPECT_EQ(CHAR_MSG_ROTATE_BYTES, 12u);
    EXPECT_EQ(CHAR_ATTRIB_ALL_LEVELS, 4u + 4 + 4 + 64);
}

class CharCliWire : public ::testing::Test {
protected:
    void SetUp() override { NetCliSetGameConnectionForTest(nullptr); }
    charclitest::TestCharLink m_charLink;
    TestMsgLink* m_link = &m_charLink.Link();
};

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
    MsgSendPacked(m_link->Client(), sizeof(all), all);

    // 62: u16 id, then two u32 (1.0f = 0x3F800000, 0.5f = 0x3F000000); 14: u16 id, u32 agent,
    // u16 count and its u32 elements, twice.
    const std::string expected = {62, 0, 0, 0, char(0x80), 0x3F, 0,    0, 0,  0x3F, 14,   0,
                                  7,  0, 0, 0, 2,          0,    0x11, 0, 0,  0,    0x22, 0,
                                  0,  0, 2, 0, 3,          0,    0,    0, 12, 0,    0,    0};
    EXPECT_EQ(m_link->ClientPlain(), expected);
    const auto records = m_link->Captured();
    ASSERT_EQ(records.size(), 2u);
    const uint8_t rotate[12] = {62, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F};
    EXPECT_EQ(records[0], std::vector<uint8_t>(rotate, rotate + 12));
    ASSERT_GE(records[1].size(), size_t(CHAR_ATTRIB_ALL_LEVELS + 12));
    EXPECT_EQ(LoadU32(records[1].data() + CHAR_ATTRIB_ALL_IDS + 8), 0x22u);
    EXPECT_EQ(LoadU32(records[1].data() + CHAR_ATTRIB_ALL_LEVELS + 8), 12u);
}

TEST_F(CharCliWire, CreationProfessionGoesOutAsTwoBytes) {
    NetCliSetGameConnectionForTest(m_link->Client());
    CharCliSendCreateProfession(2, 7);
    // 94: u16 id, u8 chapter, u8 profession.
    const std::string expected = {94, 0, 2, 7};
    EXPECT_EQ(m_link->ClientPlain(), expected);
}

} // namespace
