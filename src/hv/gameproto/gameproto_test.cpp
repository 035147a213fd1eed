// The channel-0 tables as one list: sizes and offsets against hand-computed values, golden
// wire bytes both ways, one registration of every module, and the peer's arrays being the
// client's.
#include <gtest/gtest.h>

#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/agent/agapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/comm/commapi.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/trade/cli/trdcliapi.h"
#include "net/msg/msgtest.h"
#include "tools/gamepeer/gamepeer.h"
#include "tools/gamepeer/gamepeerscript.h"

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
    EXPECT_EQ(sendCount, 15u);
    EXPECT_EQ(recvCount, 68u);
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

TEST(GameProto, ItemRowsSizeAsTheirFieldListsSay) {
    // Worked out by hand: the id and every scalar in a 32-bit slot, a string<=N as N UTF-16
    // units, an array as its count and capacity, a repeat as its count and one item more
    // than it may hold (the receive record's spare).
    const struct {
        uint32_t id;
        bool sent;
        uint32_t bytes;
    } cases[] = {
        {308, false, 4 + 4 + 4 + 4},
        {311, false, 4 + 4 + 4 + 4 * 16},
        {313, false, 4 + 4 + 64},
        {318, false, 4 + 6 * 4},
        {347, false, 4 + 4 + 4 + 8 * 7 * 4},
        {349, false, 4 + 9 * 4},
        {351, false, 4 + 3 * 4 + 128 + 4 + 65 * 4},
        {352, false, 4 + 9 * 4 + 2 * 4 + 128 + 4 + 65 * 4},
        {354, false, 4 + 4 + 4 + 4 + 12},
        {355, false, 4},
        {104, true, 4 + 4 + 4 + 16},
        {112, true, 4 + 3 * 4},
        {122, true, 4 + 2 * 4},
        {132, true, 4 + 4 + 4 + 4 + 8 + 3 * 4},
        {118, true, 4},
    };
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = ItemCliSendDescs(&sendCount);
    const MsgSendEntry* recv = ItemCliRecvDescs(&recvCount);
    EXPECT_EQ(sendCount, 34u);
    EXPECT_EQ(recvCount, 56u);
    for (const auto& c : cases) {
        const MsgSendEntry* entry =
            c.sent ? Find(send, sendCount, c.id) : Find(recv, recvCount, c.id);
        ASSERT_NE(entry, nullptr) << "message " << c.id << " is not described";
        EXPECT_EQ(MsgRecordBytes(entry->cmds, entry->count, 4096), c.bytes) << "message " << c.id;
    }
    // The same sizes counted by hand from the field lists, as plain numbers.
    const std::pair<uint32_t, uint32_t> table[] = {{308, 16}, {318, 28}, {347, 236}, {351, 408}};
    for (const auto& row : table) {
        const MsgSendEntry* entry = Find(recv, recvCount, row.first);
        EXPECT_EQ(MsgRecordBytes(entry->cmds, entry->count, 4096), row.second) << row.first;
    }
    EXPECT_EQ(MsgPackedBytes(Find(send, sendCount, 104)->cmds, Find(send, sendCount, 104)->count),
              28u);
    EXPECT_EQ(MsgPackedBytes(Find(send, sendCount, 132)->cmds, Find(send, sendCount, 132)->count),
              36u);
}

TEST(GameProto, ChannelZeroIsWhole) {
    using Descs = const MsgSendEntry* (*)(unsigned*);
    const struct {
        const char* module;
        Descs send, recv;
        unsigned sent, received;
    } modules[] = {
        {"character", CharCliSendDescs, CharCliRecvDescs, 86, 201},
        {"cinematic", CineCliSendDescs, CineCliRecvDescs, 1, 8},
        {"gadget", GadgetCliSendDescs, GadgetCliRecvDescs, 0, 15},
        {"account", AccountCliSendDescs, AccountCliRecvDescs, 0, 12},
        {"item", ItemCliSendDescs, ItemCliRecvDescs, 34, 56},
        {"trade", TradeCliSendDescs, TradeCliRecvDescs, 8, 10},
        {"mission", MissionCliSendDescs, MissionCliRecvDescs, 15, 68},
        {"comm", CommCliSendDescs, CommCliRecvDescs, 1, 1},
        {"party", PartyCliSendDescs, PartyCliRecvDescs, 27, 52},
        {"guild", GuildCliSendDescs, GuildCliRecvDescs, 13, 31},
    };
    unsigned sentAll = NETCLI_GAME_SEND_COUNT, receivedAll = NETCLI_GAME_RECV_COUNT;
    EXPECT_EQ(NETCLI_GAME_SEND_COUNT, 2u);
    EXPECT_EQ(NETCLI_GAME_RECV_COUNT, 5u);
    for (const auto& module : modules) {
        unsigned sent = 0, received = 0;
        module.send(&sent);
        module.recv(&received);
        EXPECT_EQ(sent, module.sent) << "messages the " << module.module << " client sends";
        EXPECT_EQ(received, module.received)
            << "messages the " << module.module << " client receives";
        sentAll += module.sent;
        receivedAll += module.received;
    }
    // The agent engine's own rows go in with the game state's; the game peer speaks the
    // same linked arrays.
    unsigned agentSent = 0, agentReceived = 0;
    AgentMsgSendDescs(&agentSent);
    AgentMsgRecvDescs(&agentReceived);
    unsigned sendCount = 0, recvCount = 0;
    GameProtoSendDescs(&sendCount);
    GameProtoRecvDescs(&recvCount);
    EXPECT_EQ(sendCount, sentAll + agentSent);
    EXPECT_EQ(recvCount, receivedAll + agentReceived);
}

TEST(GameProto, ContextsMadeAfterStartUpHoldTheGadgetAndCinematicClients) {
    GameProtoRegisterSlots();
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    // Made with the context, so the gadget agents' factory is there before any gadget.
    EXPECT_NE(PropGet(PROP_SLOT_GADGET), nullptr);
    EXPECT_NE(PropGet(PROP_SLOT_CINEMATIC), nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(GameProto, PeerSpeaksTheClientsArraysConcatenated) {
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = GameProtoSendDescs(&sendCount);
    const MsgSendEntry* recv = GameProtoRecvDescs(&recvCount);
    // The connection's own ids first, then each module's in the listed order: the same
    // arrays, not copies.
    using Descs = const MsgSendEntry* (*)(unsigned*);
    const Descs modules[][2] = {
        {AccountCliSendDescs, AccountCliRecvDescs}, {CharCliSendDescs, CharCliRecvDescs},
        {CineCliSendDescs, CineCliRecvDescs},       {CommCliSendDescs, CommCliRecvDescs},
        {GadgetCliSendDescs, GadgetCliRecvDescs},   {GuildCliSendDescs, GuildCliRecvDescs},
        {ItemCliSendDescs, ItemCliRecvDescs},       {MissionCliSendDescs, MissionCliRecvDescs},
        {PartyCliSendDescs, PartyCliRecvDescs},     {TradeCliSendDescs, TradeCliRecvDescs},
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
    // Message 391: id, 16 bytes, a name of 20 units, the u16, the count and 1024 bytes.
    EXPECT_EQ(largest, 4u + 16 + 40 + 4 + 4 + 1024) << "the largest record is message 391's";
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

TEST_F(GameChannel, ItemWireBytesBothWays) {
    unsigned sendCount = 0, recvCount = 0;
    const MsgSendEntry* send = GameProtoSendDescs(&sendCount);
    const MsgSendEntry* recv = GameProtoRecvDescs(&recvCount);
    TestMsgLink link(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
    NetCliSetGameConnectionForTest(link.Client());
    ItemCliReset();

    // 323 {u16 7, u8 0}; 318 {u16 7, u8 1, u8 0, u16 0x0102, u8 10, u32 0}; 351 after 349:
    // u32 item, u32 definition, u32 quantity, string "Ab", u8 count 2, two u32 codes.
    ASSERT_TRUE(link.Inject({323, 7, 0}));
    ASSERT_TRUE(link.Inject({318, 7, 1, 0, 0x0102, 10, 0}));
    ASSERT_TRUE(link.Inject({349, 100, 5, 1, 0, 0, 0, 0, 0, 0}));
    const size_t before = link.InjectedPlain().size();
    ASSERT_TRUE(link.Inject({351, 100, 900, 3, uintptr_t(u"Ab"), 2, 0x12345678, 9}));
    const std::string detail = {0x5F, 1,    100,  0,    0,    0, char(0x84), 3, 0,   0,
                                3,    0,    0,    0,    2,    0, 'A',        0, 'b', 0,
                                2,    0x78, 0x56, 0x34, 0x12, 9, 0,          0, 0};
    EXPECT_EQ(link.InjectedPlain().substr(before), detail);
    const std::string head = {
        char(323 & 0xFF), 1, 7, 0, 0, 62, 1, 7, 0, 1, 0, 2, 1, 10, 0, 0, 0, 0};
    EXPECT_EQ(link.InjectedPlain().substr(0, head.size()), head);
    const uint32_t* codes = nullptr;
    ASSERT_EQ(ItemCliGetCodes(100, &codes), 2u);
    EXPECT_EQ(codes[0], 0x12345678u);
    EXPECT_EQ(ItemCliGetBagId(0), 0x0102u);

    // 132 {u16 inv, u16 PvP item, u16 count 2, two u16 unlocks, u8 value, u8 slot, u8 mode}.
    const uint32_t unlocks[] = {5, 300};
    ItemCliSendPvpItemCreate(7, 12, 2, unlocks, 9, 3, 1);
    const std::string pvp = {char(132), 0, 7, 0, 12, 0, 2, 0, 5, 0, 0x2C, 1, 9, 3, 1};
    EXPECT_EQ(link.ClientPlain(), pvp);
    const auto records = link.Captured();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 36u);
    EXPECT_EQ(LoadU32(records[0].data() + 12), 2u);
    EXPECT_EQ(LoadU16(records[0].data() + 18), 300u);
    ItemCliReset();
    NetCliSetGameConnectionForTest(nullptr);
}

} // namespace

namespace {

TEST(GameProto, PeerScriptsNameTheirFirstBadLine) {
    const char* const ON_USAGE = "line 1: on takes '<id> [<field>...] [each <n>] [room|full <bag> "
                                 "<n>] [after <ms>] send <id> <field>...'";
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
        {"send 78 x:00\n", "line 1: message 78 is not one the client takes"},
        {"send 420 x:0102 1 2 3 4 five\n", "line 1: 'five' is not a number"},
        {"send 431 *\n", "line 1: '*' is not a number"},
        {"on 9 13 1\n", ON_USAGE},
        {"on 98 * \"!*\"\n", ON_USAGE},
        {"on 98 * \"!*\" send\n", ON_USAGE},
        // A reaction may first name what its record holds, as an expectation does.
        {"on 98 * \"!*\" send 96 41 3\non 68 61 send 104 1\n", ""},
        {"on 98 * \"!\" 5 send 96 41 3\n", "line 1: more fields than message 98 has"},
        {"on 68 x send 104 1\n", "line 1: 'x' is not a number"},
        // A reaction may come later, after its record.
        {"on 68 after 4000 send 229 1 @1 @2\non 68 61 after 10 send 104 1\n", ""},
        {"on 68 after soon send 104 1\n", ON_USAGE},
        // A loop repeats beside the others, for the connection's life.
        {"loop 1000 send 30 1000\nloop 8000 send 41 3 1.0f 2.0f 0 0\n", ""},
        {"loop 0 send 30 1000\n", "line 1: loop takes '<ms> send <id> <field>...'"},
        {"loop off\n", "line 1: loop takes '<ms> send <id> <field>...'"},
        // A reaction's text joins pieces, "@n" a text of the record it answers (98: value, text).
        {"on 98 send 92 w:01080107+\"a + b\"+@2:1+w:0001\n", ""},
        {"on 98 send 92 @2\n", ""},
        {"on 98 send 92 @1\n", "line 1: '@1' names no text of message 98"},
        {"on 98 send 92 w:0108+@3\n", "line 1: '@3' names no text of message 98"},
        {"on 98 send 92 w:0108+@2:x\n", "line 1: '@2:x' names no text of message 98"},
        {"on 98 send 92 w:0108+hi\n", "line 1: 'hi' is not a text"},
        {"send 92 w:0108+@2\n", "line 1: '@2' is not a text"},
        // A text the script gives may join pieces too, within its area.
        {"send 92 w:0003+\"Hello, there\"+w:0001\n", ""},
        {"send 48 w:0003+\"0123456789012345678901234567890\"+w:0001 1 2 3 4 5 6\n",
         "line 1: w:000300300031003200330034003500360037003800390030003100320033003400350036"
         "003700380039003000310032003300340035003600370038003900300001 is not a text of fewer "
         "than 32 characters"},
        // A reaction's "@n" names a number field of the record it answers (69: x, y, plane).
        {"on 69 send 44 1 @1 @2 @3\n", ""},
        {"on 69 send 44 1 @1 @2 @4\n", "line 1: '@4' names no number of message 69"},
        {"on 69 send 44 1 @0 @2 @3\n", "line 1: '@0' names no number of message 69"},
        {"on 98 send 13 @2\n", "line 1: '@2' names no number of message 98"},
        {"on 999 send 13 1\n", "line 1: message 999 is never sent by the client"},
        {"send 13 @1\n", "line 1: '@1' is not a number"},
        // "@n" of an array takes its first word (72: ..., the items given, ...); "$b" counts
        // the records of the answered id (a fresh item id, a free slot).
        {"on 72 11 send 332 1 @4\n", ""},
        {"on 75 send 317 1 $100 40 $0\n", ""},
        {"on 75 send 317 1 $x 40 $0\n", "line 1: '$x' is not a count"},
        {"on 75 send 317 1 $ 40 $0\n", "line 1: '$' is not a number"},
        {"send 317 1 $100 40 0\n", "line 1: '$100' is not a number"},
        // A purchase priced by its quantity (75's 11th field, a byte array), answered once
        // for each unit into the bag's free slots while the bag has room, refused when not.
        {"on 75 1 20*@11 room 40 @11 each @11 after 10 send 317 1 $100 40 %40\n"
         "on 75 1 20*@11 full 40 @11 send 197 1 3\non 75 each 2 send 203 1\n",
         ""},
        {"on 75 1 20*@12 send 203 1\n",
         "line 1: '20*@12' is no multiple of a number of message 75"},
        {"on 98 3*@2 send 203 1\n", "line 1: '3*@2' is no multiple of a number of message 98"},
        {"send 317 1 2 40 %40\n", "line 1: '%40' is not a number"},
        {"on 75 send 317 1 2 40 %x\n", "line 1: '%x' names no bag"},
        {"on 75 each send 203 1\n", ON_USAGE},
        {"on 75 each 2 each 3 send 203 1\n", ON_USAGE},
        {"on 75 room 40 1 full 40 1 send 203 1\n", ON_USAGE},
        {"on 75 room 40 send 203 1\n", ON_USAGE},
        {"on 75 each @12 send 203 1\n",
         "line 1: 'each' takes a count: a number or '@n' naming a number of message 75"},
        {"on 75 full x 1 send 203 1\n",
         "line 1: 'full' takes a bag and a count: a number or '@n' naming a number of message 75"},
        {"on 98 room 40 @2 send 203 1\n",
         "line 1: 'room' takes a bag and a count: a number or '@n' naming a number of message 98"},
        {"on 75 after 10 1 send 203 1\n", ON_USAGE},
        // A raw line is hex bytes in words of whole bytes, whatever message they make.
        {"raw 0001 ff\nraw FFFF # an id no one takes\n", ""},
        {"raw\n", "line 1: raw needs at least one byte"},
        {"send 431 1\nraw 0a1\n", "line 2: '0a1' is not hex bytes"},
        {"raw 0g\n", "line 1: '0g' is not hex bytes"},
        {"raw 01 +1\n", "line 1: '+1' is not hex bytes"},
        {"raw x:0102\n", "line 1: 'x:0102' is not hex bytes"},
        // A repeat names its period and its message like a send, or ends with "off".
        {"every 1000 send 30 1000\nexpect 98\nevery off\n", ""},
        {"every 0 send 30 1000\n", "line 1: every takes '<ms> send <id> <field>...' or 'off'"},
        {"every 1000 30 1000\n", "line 1: every takes '<ms> send <id> <field>...' or 'off'"},
        {"every off 30\n", "line 1: every takes '<ms> send <id> <field>...' or 'off'"},
        {"every 1000 send 30\n", "line 1: fewer fields than the message has"},
        {"every 1000 send 30 @1\n", "line 1: '@1' is not a number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GamePeerCheckScript(c.script), c.error) << c.script;
}

// The tables the game peer reads its scripts against: the client's, directions swapped.
ScriptTables PeerTables() {
    ScriptTables tables = {};
    tables.peerSend = GameProtoRecvDescs(&tables.peerSendCount);
    tables.peerRecv = GameProtoSendDescs(&tables.peerRecvCount);
    return tables;
}

// A chat line as the client packs it (98: id, value, 138 units): the reaction that matches its
// designator answers with the line after it inside a literal (string 8, literal kind 7), and a
// line too long for the answer's area is cut there.
TEST(GameProto, PeerReactionsMatchTheirRecordAndEchoItsText) {
    const ScriptTables tables = PeerTables();
    std::list<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ScriptParse("on 98 * \"#*\" send 92 w:01080107+@2:1+w:0001\n"
                            "on 98 0 \"!*\" send 96 41 3\n",
                            tables, &lines, &error))
        << error;
    const MsgSendEntry* chat = Find(tables.peerRecv, tables.peerRecvCount, COMM_CLI_CHAT_LINE);
    ASSERT_NE(chat, nullptr);
    auto record = [](const std::u16string& text) {
        std::vector<uint8_t> bytes(4 + 4 + 2 * 138, 0);
        bytes[0] = 98;
        for (size_t i = 0; i < text.size() && i < 137; ++i) {
            bytes[8 + 2 * i] = uint8_t(text[i]);
            bytes[9 + 2 * i] = uint8_t(text[i] >> 8);
        }
        return bytes;
    };
    const ScriptLine& party = lines.front();
    const ScriptLine& local = lines.back();

    const std::vector<ScriptField> hello = ScriptRecordFields(*chat, record(u"#hello").data());
    EXPECT_EQ(ScriptCompare(party.expect, hello), "");
    EXPECT_EQ(ScriptCompare(local.expect, hello), "field 2 differs");
    std::list<std::u16string> texts;
    const std::vector<uintptr_t> slots = ScriptReactionSlots(party.send, hello, &texts);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0], 92u);
    const std::u16string echoed = {0x0108, 0x0107, u'h', u'e', u'l', u'l', u'o', 0x0001};
    EXPECT_EQ(reinterpret_cast<const char16_t*>(slots[1]), echoed);
    EXPECT_EQ(ScriptCompare(local.expect, ScriptRecordFields(*chat, record(u"!hi").data())), "");

    // 136 characters after the designator do not fit 92's 122 units with the words around:
    // the line is cut, the literal still closed.
    const std::vector<ScriptField> longLine =
        ScriptRecordFields(*chat, record(u"#" + std::u16string(136, u'x')).data());
    const std::vector<uintptr_t> cut = ScriptReactionSlots(party.send, longLine, &texts);
    const std::u16string kept = reinterpret_cast<const char16_t*>(cut[1]);
    EXPECT_EQ(kept, echoed.substr(0, 2) + std::u16string(118, u'x') + u"\x0001")
        << "the text is cut to the area less its terminator";
}

// A purchase as the client packs it (75: service, gold given, items given and their
// quantities, gold received, items received and their quantities; 16 of each at most, the
// quantities bytes), and a sale without quantities (72). A reaction matches the item and the
// quantity, numbers its answer by the purchases before it and names the sold item.
std::vector<uint8_t> TransactRecord(uint32_t id, std::initializer_list<uint32_t> head,
                                    uint32_t given, uint32_t gold, uint32_t received,
                                    uint8_t quantity) {
    std::vector<uint8_t> bytes;
    auto word = [&](uint32_t value) {
        for (unsigned i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    };
    auto side = [&](uint32_t item) {
        word(item ? 1 : 0);
        for (unsigned i = 0; i < 16; ++i)
            word(i == 0 ? item : 0);
        if (id != 75)
            return;
        word(item ? 1 : 0);
        for (unsigned i = 0; i < 16; ++i)
            bytes.push_back(i == 0 && item ? quantity : 0);
    };
    word(id);
    for (uint32_t value : head)
        word(value);
    side(given);
    word(gold);
    side(received);
    return bytes;
}

TEST(GameProto, PeerReactionsCountTheirRecordsAndReadAnArraysFirstWord) {
    const ScriptTables tables = PeerTables();
    std::list<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ScriptParse("on 75 1 20 0 x: 0 x: 0 1 x:15000000 1 x:01 send 317 1 $100 40 $0\n"
                            "on 72 11 0 1 * 10 0 x: send 332 1 @4\n",
                            tables, &lines, &error))
        << error;
    const MsgSendEntry* buy = Find(tables.peerRecv, tables.peerRecvCount, 75);
    const MsgSendEntry* sell = Find(tables.peerRecv, tables.peerRecvCount, 72);
    ASSERT_TRUE(buy && sell);
    const ScriptLine& bought = lines.front();
    const ScriptLine& sold = lines.back();

    const std::vector<uint8_t> sword = TransactRecord(75, {1, 20}, 0, 0, 0x15, 1);
    ASSERT_EQ(sword.size(), 192u) << "the record as the client's table lays it out";
    const std::vector<ScriptField> fields = ScriptRecordFields(*buy, sword.data());
    EXPECT_EQ(ScriptCompare(bought.expect, fields), "");
    EXPECT_NE(
        ScriptCompare(bought.expect,
                      ScriptRecordFields(*buy, TransactRecord(75, {1, 40}, 0, 0, 0x15, 2).data())),
        "")
        << "two swords are another purchase";
    EXPECT_NE(
        ScriptCompare(bought.expect,
                      ScriptRecordFields(*buy, TransactRecord(75, {1, 20}, 0, 0, 0x16, 1).data())),
        "")
        << "another item at the sword's price";
    std::list<std::u16string> texts;
    for (uint32_t earlier : {0u, 3u}) {
        const std::vector<uintptr_t> slots =
            ScriptReactionSlots(bought.send, fields, &texts, earlier);
        const std::vector<uintptr_t> placed = {317, 1, 100 + earlier, 40, earlier};
        EXPECT_EQ(slots, placed) << earlier << " purchases before";
    }

    const std::vector<uint8_t> sale = TransactRecord(72, {11, 0}, 0x65, 10, 0, 0);
    ASSERT_EQ(sale.size(), 152u);
    const std::vector<ScriptField> saleFields = ScriptRecordFields(*sell, sale.data());
    EXPECT_EQ(ScriptCompare(sold.expect, saleFields), "");
    const std::vector<uintptr_t> removed = {332, 1, 0x65};
    EXPECT_EQ(ScriptReactionSlots(sold.send, saleFields, &texts), removed);
}

// A purchase priced by its quantity (the first byte of 75's quantities) matches at that price
// only; while the bag has room for the quantity its answers go one a unit into the bag's free
// slots, as the peer's own bag messages left them, and once it has not the refusal answers.
TEST(GameProto, PeerReactionsPriceByQuantityAndFillTheBagsFreeSlots) {
    const ScriptTables tables = PeerTables();
    std::list<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ScriptParse("on 75 1 20*@11 0 x: 0 x: 0 1 x:15000000 1 * room 40 @11 each @11 "
                            "send 317 1 $100 40 %40\n"
                            "on 75 1 20*@11 0 x: 0 x: 0 1 x:15000000 1 * full 40 @11 "
                            "send 197 1 3\n",
                            tables, &lines, &error))
        << error;
    const MsgSendEntry* buy = Find(tables.peerRecv, tables.peerRecvCount, 75);
    ASSERT_TRUE(buy);
    const ScriptLine& placed = lines.front();
    const ScriptLine& refused = lines.back();
    const auto fields = [&](uint32_t gold, uint8_t quantity) {
        return ScriptRecordFields(*buy, TransactRecord(75, {1, gold}, 0, 0, 0x15, quantity).data());
    };
    const struct {
        uint32_t gold;
        uint8_t quantity;
        const char* differs;
    } prices[] = {{20, 1, ""},
                  {60, 3, ""},
                  {200, 10, ""},
                  {20, 3, "field 2 is 20, not 60"},
                  {61, 3, "field 2 is 61, not 60"},
                  {40, 1, "field 2 is 40, not 20"}};
    for (const auto& c : prices)
        EXPECT_EQ(ScriptCompare(placed.expect, fields(c.gold, c.quantity)), c.differs)
            << c.quantity << " for " << c.gold;

    // Bag 40 of five slots with item 7 in its second.
    ScriptBags bags;
    ScriptBagsNote(&bags, {318, 1, 1, 0, 40, 5, 50});
    ScriptBagsNote(&bags, {317, 1, 7, 40, 1});
    const std::vector<ScriptField> three = fields(60, 3);
    ASSERT_EQ(ScriptCountOf(placed.each, three), 3u);
    EXPECT_TRUE(ScriptGuardHolds(placed, three, bags));
    EXPECT_FALSE(ScriptGuardHolds(refused, three, bags));
    std::list<std::u16string> texts;
    const uint32_t slotOf[] = {0, 2, 3};
    for (uint32_t unit = 0; unit < 3; ++unit) {
        const std::vector<uintptr_t> slots =
            ScriptReactionSlots(placed.send, three, &texts, 5 + unit, &bags);
        const std::vector<uintptr_t> expected = {317, 1, 105 + unit, 40, slotOf[unit]};
        EXPECT_EQ(slots, expected) << "unit " << unit;
        ScriptBagsNote(&bags, slots);
    }
    EXPECT_EQ(ScriptBagsFree(bags, 40), 1u);
    EXPECT_FALSE(ScriptGuardHolds(placed, three, bags)) << "three more in one free slot";
    EXPECT_TRUE(ScriptGuardHolds(refused, three, bags));
    EXPECT_TRUE(ScriptGuardHolds(placed, fields(20, 1), bags));

    // Item 7 taken frees the second slot, the first free one again; item 0 frees nothing.
    ScriptBagsNote(&bags, {332, 1, 0});
    EXPECT_EQ(ScriptBagsFree(bags, 40), 1u);
    ScriptBagsNote(&bags, {332, 1, 7});
    EXPECT_EQ(ScriptBagsFree(bags, 40), 2u);
    EXPECT_EQ(ScriptReactionSlots(placed.send, three, &texts, 8, &bags)[4], 1u);
    EXPECT_EQ(ScriptBagsFree(bags, 41), 0u) << "a bag never made has no room";
    ScriptBagsNote(&bags, {318, 1, 1, 0, 40, 5, 50});
    EXPECT_EQ(ScriptBagsFree(bags, 40), 5u) << "a bag made again starts empty";
}

TEST(GameProto, PeerRawLinesKeepTheirBytesInOrder) {
    const ScriptTables tables = PeerTables();
    std::list<ScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ScriptParse("send 431 1\nraw 0001 Ff 00\n", tables, &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.back().op, SCRIPT_RAW);
    EXPECT_EQ(lines.back().number, 2u);
    EXPECT_EQ(lines.back().raw, std::string({0, 1, char(0xFF), 0}));
}

} // namespace
