// The channel-0 tables as one list: sizes and offsets against hand-computed values, golden
// wire bytes both ways, one registration of every module, and the peer's arrays being the
// client's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/agent/agapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/comm/commapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netcliint.h"
#include "net/msg/msgtest.h"
#include "tools/gamepeer/gamepeer.h"

namespace {

const MsgSendEntry* Find(const MsgSendEntry* entries, unsigned count, uint32_t id) {
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i].cmds[0] == id)
            return &entries[i];
    }
    return nullptr;
}

// Registers what the network client registers at start, and drops it again.
class GameChannel : public ::testing::Test {
protected:
    void SetUp() override {
        NetCliGameRegister();
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        for (unsigned i = 0; i < count; ++i)
            registrars[i]();
    }
    void TearDown() override { MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0); }
};

TEST(GameProto, MissionRowsSizeAsTheirFieldListsSay) {
    // Sizes worked out by hand from the field lists: every scalar in a 32-bit slot, a word2
    // in two, a blob as its bytes, a string<=20 as 20 UTF-16 units.
    const struct {
        uint32_t id;
        bool sent;
        uint32_t recordBytes;
        uint32_t lastOffset; // of the last field, as named beside the descriptor
    } cases[] = {
        {MISSION_CLI_ALT_CONTENT_DONE, true, MISSION_MSG_EMPTY_BYTES, 0},
        {MISSION_CLI_MAP_FAILED, true, 4, 0},
        {MISSION_CLI_MAP_LOADED, true, 4 + 16, MISSION_MAP_LOADED_ID},
        {MISSION_CLI_LANGUAGES, true, 4 + 4 + 4, MISSION_LANGUAGES_SECOND},
        {MISSION_SRV_MAP_CHANGE, false, 4 + 4 + 8 + 4 + 4 + 4 + 8, MAP_CHANGE_TIME},
        {MISSION_SRV_LOAD, false, 4 + 6 * 4, LOAD_OBSERVER},
        {MISSION_SRV_LOAD_MAP, false, 4 + 6 * 4 + 4 + 8 + 3 * 4 + 40 + 8, LOAD_MAP_TIME},
        {MISSION_SRV_TRANSFER, false, 4 + 24 + 4 * 4 + 4, TRANSFER_VALUE},
        {MISSION_SRV_DISTRICT, false, 8, DISTRICT_NUMBER},
    };
    EXPECT_EQ(MISSION_MSG_MAP_LOADED_BYTES, 20u);
    EXPECT_EQ(MISSION_MSG_LANGUAGES_BYTES, 12u);
    EXPECT_EQ(MAP_CHANGE_BYTES, 36u);
    EXPECT_EQ(LOAD_BYTES, 28u);
    EXPECT_EQ(LOAD_MAP_BYTES, 100u);
    EXPECT_EQ(LOAD_MAP_NAME, 52u);
    EXPECT_EQ(TRANSFER_BYTES, 48u);
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = MissionCliSendDescs(&sendCount);
    const MsgSendEntry* recv = MissionCliRecvDescs(&recvCount);
    EXPECT_EQ(sendCount, 4u);
    EXPECT_EQ(recvCount, 5u);
    for (const auto& c : cases) {
        const MsgSendEntry* entry =
            c.sent ? Find(send, sendCount, c.id) : Find(recv, recvCount, c.id);
        ASSERT_NE(entry, nullptr) << "message " << c.id << " is not described";
        EXPECT_EQ(MsgRecordBytes(entry->cmds, entry->count, 4096), c.recordBytes)
            << "message " << c.id;
        EXPECT_EQ(MsgPackedBytes(entry->cmds, entry->count), c.recordBytes) << "message " << c.id;
        // The last field's offset plus its size ends the record.
        if (c.lastOffset) {
            const uint32_t last = entry->cmds[entry->count - 1];
            const uint32_t size =
                MSG_FIELD_TYPE_GET(last) == MSG_FIELD_BYTES ? MSG_FIELD_COUNT_GET(last) : 4;
            EXPECT_EQ(c.lastOffset + size, c.recordBytes) << "message " << c.id;
        }
    }
}

TEST(GameProto, PeerSpeaksTheClientsArraysConcatenated) {
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = GameProtoSendDescs(&sendCount);
    const MsgSendEntry* recv = GameProtoRecvDescs(&recvCount);
    // The connection's own ids first, then each module's in the listed order: the same
    // arrays, not copies.
    using Descs = const MsgSendEntry* (*)(unsigned*);
    const Descs modules[][2] = {{CharCliSendDescs, CharCliRecvDescs},
                                {CommCliSendDescs, CommCliRecvDescs},
                                {MissionCliSendDescs, MissionCliRecvDescs},
                                {AgentMsgSendDescs, AgentMsgRecvDescs}};
    EXPECT_EQ(send[0].cmds, NetCliGameSendDescs()[0].cmds);
    EXPECT_EQ(recv[4].cmds, NetCliGameRecvDescs()[4].cmds);
    unsigned sendAt = NETCLI_GAME_SEND_COUNT, recvAt = NETCLI_GAME_RECV_COUNT;
    for (const auto& module : modules) {
        unsigned moduleSend = 0, moduleRecv = 0;
        const MsgSendEntry* mSend = module[0](&moduleSend);
        const MsgSendEntry* mRecv = module[1](&moduleRecv);
        ASSERT_LE(sendAt + moduleSend, sendCount);
        ASSERT_LE(recvAt + moduleRecv, recvCount);
        for (unsigned i = 0; i < moduleSend; ++i)
            EXPECT_EQ(send[sendAt + i].cmds, mSend[i].cmds);
        for (unsigned i = 0; i < moduleRecv; ++i)
            EXPECT_EQ(recv[recvAt + i].cmds, mRecv[i].cmds);
        sendAt += moduleSend;
        recvAt += moduleRecv;
    }
    EXPECT_EQ(sendAt, sendCount);
    EXPECT_EQ(recvAt, recvCount);
    std::map<uint32_t, int> ids;
    for (unsigned i = 0; i < sendCount; ++i)
        EXPECT_EQ(ids[send[i].cmds[0]]++, 0) << "sent id " << send[i].cmds[0] << " twice";
    ids.clear();
    for (unsigned i = 0; i < recvCount; ++i)
        EXPECT_EQ(ids[recv[i].cmds[0]]++, 0) << "received id " << recv[i].cmds[0] << " twice";
}

TEST_F(GameChannel, EveryListedModuleIsRegisteredOnce) {
    uint32_t largest = 0;
    MsgChannel* channel = MsgChannelAcquire(NETCLI_GAME_CHANNEL, 0, &largest);
    ASSERT_NE(channel, nullptr);
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = GameProtoSendDescs(&sendCount);
    const MsgSendEntry* recv = GameProtoRecvDescs(&recvCount);
    for (unsigned i = 0; i < sendCount; ++i)
        EXPECT_EQ(MsgChannelGetSend(channel, send[i].cmds[0])->cmds, send[i].cmds);
    for (unsigned i = 0; i < recvCount; ++i) {
        const MsgRecvEntry* entry = MsgChannelGetRecv(channel, recv[i].cmds[0]);
        ASSERT_NE(entry, nullptr) << "received id " << recv[i].cmds[0] << " has no handler";
        EXPECT_EQ(entry->cmds, recv[i].cmds);
        EXPECT_NE(entry->dispatch, nullptr);
    }
    EXPECT_EQ(largest, 4u + 4 + 4 + 512 + 512) << "the largest record is message 14's";
    MsgChannelRelease(channel);
}

TEST_F(GameChannel, WireBytesAreTheFieldListsBothWays) {
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = GameProtoSendDescs(&sendCount);
    const MsgSendEntry* recv = GameProtoRecvDescs(&recvCount);
    TestMsgLink link(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);

    // 143 {u8 3, u8 5}: u16 id, then one byte each.
    const uint8_t languages[12] = {143, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0};
    MsgSendPacked(link.Client(), sizeof(languages), languages);
    // 142 {blob[16]}.
    uint8_t loaded[20] = {142};
    for (unsigned i = 0; i < 16; ++i)
        loaded[4 + i] = uint8_t(0xA0 + i);
    MsgSendPacked(link.Client(), sizeof(loaded), loaded);
    std::string expected = {char(143), 0, 3, 5, char(142), 0};
    for (unsigned i = 0; i < 16; ++i)
        expected += char(0xA0 + i);
    EXPECT_EQ(link.ClientPlain(), expected);
    const auto records = link.Captured();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], std::vector<uint8_t>(languages, languages + 12));

    // 431 {u32 0x01020304} and 420 by hand: blob[24], u32, u8, u16, u8, u32 (mission 899 is
    // refused by the handler, so no join starts).
    uint8_t address[24];
    for (unsigned i = 0; i < 24; ++i)
        address[i] = uint8_t(i + 1);
    ASSERT_TRUE(link.Inject({MISSION_SRV_DISTRICT, 0x01020304}));
    ASSERT_TRUE(link.Inject(
        {MISSION_SRV_TRANSFER, uintptr_t(address), 0x11223344, 0xFD, 0x0383, 1, 0x55667788}));
    std::string wire = {char(0xAF), 1, 4, 3, 2, 1, char(0xA4), 1};
    wire.append(reinterpret_cast<const char*>(address), 24);
    wire += std::string{0x44, 0x33, 0x22,       0x11, char(0xFD), char(0x83),
                        3,    1,    char(0x88), 0x77, 0x66,       0x55};
    EXPECT_EQ(link.InjectedPlain(), wire);
    EXPECT_EQ(MissionCliGetDistrictNumber(), 0x01020304u) << "431 reached its handler";
}

} // namespace

namespace {

TEST(GameProto, PeerScriptsNameTheirFirstBadLine) {
    const struct {
        const char* script;
        const char* error; // "" for a script that reads
    } cases[] = {
        {"# only a comment\n\nsend 13 30\nwait 5\nexpect 9 *\non 12 send 13 1\n", ""},
        {"send 431 1\nexpect 143 3\nexpect 142 x:00\n", ""},
        {"send 14 1 2 \"first\" \"second\"\n", ""},
        {"send 13\n", "line 1: fewer fields than the message has"},
        {"\n\nsend 13 1 2\n", "line 3: more fields than message 13 has"},
        {"send 13 1\nsend 999 1\n", "line 2: message 999 is not one the client takes"},
        {"expect 999\n", "line 1: message 999 is never sent by the client"},
        {"wait soon\n", "line 1: wait takes one number of milliseconds"},
        {"shout 13\n", "line 1: unknown command 'shout'"},
        {"send 142 x:00\n", "line 1: message 142 is not one the client takes"},
        {"send 420 x:0102 1 2 3 4 five\n", "line 1: 'five' is not a number"},
        {"send 431 *\n", "line 1: '*' is not a number"},
        {"on 9 13 1\n", "line 1: on takes '<id> send <id> <field>...'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GamePeerCheckScript(c.script), c.error) << c.script;
}

} // namespace
