// The game peer's road script and its player flags, through a real game connection. The
// client's side here reads the server's records by descriptors written out by hand from the
// message tables, not by the client's own, and compares what arrives byte for byte: a peer
// that shares the client's tables cannot catch a field the two have wrong together.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

using namespace netclitest;

// The records the road script sends, as the message tables give them.
const uint32_t INSTANCE_LOAD_MAP[] = {419,
                                      MsgField(MSG_FIELD_U32, 0),        // player id
                                      MsgField(MSG_FIELD_UINT, 2),       // mission
                                      MsgField(MSG_FIELD_UINT, 1),       // map kind
                                      MsgField(MSG_FIELD_U32, 0),        // district
                                      MsgField(MSG_FIELD_UINT, 1),       // language
                                      MsgField(MSG_FIELD_UINT, 1),       // observer
                                      MsgField(MSG_FIELD_U32, 0),        // map file id
                                      MsgField(MSG_FIELD_U32_2, 0),      // position
                                      MsgField(MSG_FIELD_UINT, 2),       //
                                      MsgField(MSG_FIELD_UINT, 1),       // facing
                                      MsgField(MSG_FIELD_UINT, 1),       // value
                                      MsgField(MSG_FIELD_STRING, 20, 1), // name
                                      MsgField(MSG_FIELD_BYTES, 8)};     // server time
const uint32_t INSTANCE_LOAD[] = {408,
                                  MsgField(MSG_FIELD_U32, 0),
                                  MsgField(MSG_FIELD_UINT, 2),
                                  MsgField(MSG_FIELD_UINT, 1),
                                  MsgField(MSG_FIELD_U32, 0),
                                  MsgField(MSG_FIELD_UINT, 1),
                                  MsgField(MSG_FIELD_UINT, 1)};
const uint32_t RESUME[] = {397};
const uint32_t PLAYER[] = {88,
                           MsgField(MSG_FIELD_U32, 0),  // player id
                           MsgField(MSG_FIELD_U32, 0),  // agent
                           MsgField(MSG_FIELD_U32, 0),  // appearance
                           MsgField(MSG_FIELD_UINT, 1), // value
                           MsgField(MSG_FIELD_U32, 0),  // value 2
                           MsgField(MSG_FIELD_U32, 0),  // not used
                           MsgField(MSG_FIELD_STRING, 32, 1)};
const uint32_t PLAYER_FLAGS[] = {365, 0x104};
const uint32_t TIME_SET[] = {31, 0x404};
const uint32_t TIME_ADVANCE[] = {30, 0x404};
// The agent's creation, in the table's own descriptor words.
const uint32_t CREATE[] = {32,    0x404, 0x404, 0x104, 0x104, 0x12,  0x204, 0x2,
                           0x104, 0x21,  0x1,   0x404, 0x404, 0x404, 0x404, 0x404,
                           0x404, 0x404, 0x2,   0x12,  0x204, 0x404, 0x12,  0x204};
const uint32_t AGENT_NOTICE[] = {34, 0x404, 0x404}; // agent, value: control flags
const uint32_t SET_POINT[] = {44, 0x404, 0x12, 0x204};
// What the test sends: the languages (the answer to a load), a chat line, a map click.
const uint32_t LANGUAGES[] = {143, MsgField(MSG_FIELD_UINT, 1), MsgField(MSG_FIELD_UINT, 1)};
const uint32_t CHAT_LINE[] = {98, MsgField(MSG_FIELD_U32, 0), MsgField(MSG_FIELD_STRING, 138, 1)};
const uint32_t MAP_CLICK[] = {70, MsgField(MSG_FIELD_U32_2, 0), MsgField(MSG_FIELD_U32, 0)};
const uint32_t REPORT_POSITION[] = {69, MsgField(MSG_FIELD_U32_2, 0), MsgField(MSG_FIELD_U32, 0)};

std::map<uint32_t, std::vector<uint8_t>>& Records() {
    static std::map<uint32_t, std::vector<uint8_t>> s_records;
    return s_records;
}

// The clock records (30, 31) in arrival order: id and first field.
std::vector<std::pair<uint32_t, uint32_t>>& ClockRecords() {
    static std::vector<std::pair<uint32_t, uint32_t>> s_clock;
    return s_clock;
}

int Keep(const uint8_t* record, void*) {
    const uint32_t id = LoadU32(record);
    if (id == 30 || id == 31)
        ClockRecords().emplace_back(id, LoadU32(record + 4));
    uint32_t bytes = 0;
    for (const auto& [cmds, count] : std::initializer_list<std::pair<const uint32_t*, unsigned>>{
             {INSTANCE_LOAD_MAP, std::size(INSTANCE_LOAD_MAP)},
             {INSTANCE_LOAD, std::size(INSTANCE_LOAD)},
             {RESUME, std::size(RESUME)},
             {PLAYER, std::size(PLAYER)},
             {PLAYER_FLAGS, std::size(PLAYER_FLAGS)},
             {TIME_SET, std::size(TIME_SET)},
             {TIME_ADVANCE, std::size(TIME_ADVANCE)},
             {CREATE, std::size(CREATE)},
             {AGENT_NOTICE, std::size(AGENT_NOTICE)},
             {SET_POINT, std::size(SET_POINT)}}) {
        if (cmds[0] == id)
            bytes = MsgRecordBytes(cmds, count, 4096);
    }
    Records()[id].assign(record, record + bytes);
    // The load is answered with the languages, as the mission client does.
    if (id == 408) {
        const uintptr_t languages[] = {143, 0, 0};
        MsgSend(NetCliGetGameConnection(), languages, 3);
    }
    return 1;
}

void RegisterHandWritten() {
    static const MsgRecvEntry s_recv[] = {
        {INSTANCE_LOAD_MAP, unsigned(std::size(INSTANCE_LOAD_MAP)), Keep},
        {INSTANCE_LOAD, unsigned(std::size(INSTANCE_LOAD)), Keep},
        {RESUME, unsigned(std::size(RESUME)), Keep},
        {PLAYER, unsigned(std::size(PLAYER)), Keep},
        {PLAYER_FLAGS, unsigned(std::size(PLAYER_FLAGS)), Keep},
        {TIME_SET, unsigned(std::size(TIME_SET)), Keep},
        {TIME_ADVANCE, unsigned(std::size(TIME_ADVANCE)), Keep},
        {CREATE, unsigned(std::size(CREATE)), Keep},
        {AGENT_NOTICE, unsigned(std::size(AGENT_NOTICE)), Keep},
        {SET_POINT, unsigned(std::size(SET_POINT)), Keep},
    };
    static const MsgSendEntry s_send[] = {
        {LANGUAGES, unsigned(std::size(LANGUAGES))},
        {CHAT_LINE, unsigned(std::size(CHAT_LINE))},
        {MAP_CLICK, unsigned(std::size(MAP_CLICK))},
        {REPORT_POSITION, unsigned(std::size(REPORT_POSITION))},
    };
    MsgChannelRegister(0, 0, s_send, unsigned(std::size(s_send)), s_recv,
                       unsigned(std::size(s_recv)));
}

class NetCliRoad : public NetCliTest {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        Records().clear();
        ClockRecords().clear();
        static const NetCliRegistrar s_registrars[] = {RegisterHandWritten};
        NetCliSetGameRegistrars(s_registrars, 1);
    }
    void TearDown() override {
        NetCliTest::TearDown();
        NetCliSetGameRegistrars(nullptr, 0);
    }
    void Start(const GamePeerConfig& config) {
        game = GamePeerStart(config);
        ASSERT_NE(game, nullptr);
        StartLoginPeer();
        ASSERT_TRUE(StartClient(GamePeerGetPort(game)));
        ASSERT_TRUE(LogIn());
        uint8_t address[24] = {2, 0, 0x17, 0x70, 127, 0, 0, 1}; // the port is replaced
        NetCliJoinGame(1, 2, address, 3, 4, 5);
        ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_JOIN));
    }
    static std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> bytes;
        for (uint32_t word : words) {
            for (unsigned i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(word >> (8 * i)));
        }
        return bytes;
    }
    static void Text(std::vector<uint8_t>* bytes, const char* text, unsigned chars) {
        for (unsigned i = 0; i < chars; ++i) {
            const char c = i < std::strlen(text) ? text[i] : 0;
            bytes->push_back(uint8_t(c));
            bytes->push_back(0);
        }
    }
};

// The road script's reactions and its opening up to the control notice, less the records this
// test holds no layout for (the player's team and look): what follows is the game around the
// player, which the client's own tables read.
std::string RoadOpening() {
    std::istringstream in(GAMEPEER_ROAD_SCRIPT);
    std::string opening, line;
    while (std::getline(in, line)) {
        if (line.starts_with("send 241 ") || line.starts_with("send 169 ") ||
            line.starts_with("send 158 "))
            continue;
        opening += line + "\n";
        if (line.starts_with("send 34 "))
            break;
    }
    return opening;
}

// The whole opening arrives and reads by the tables' layouts: the creation of the player's
// agent at the start point, its record and the control notice, byte for byte.
TEST_F(NetCliRoad, TheRoadScriptsRecordsReadByTheTablesLayouts) {
    GamePeerConfig config;
    config.scriptText = RoadOpening();
    Start(config);
    ASSERT_TRUE(Pump([] { return Records().count(34) != 0; }))
        << "the opening did not arrive whole";
    std::string error;
    EXPECT_TRUE(GamePeerWaitScript(game, &error)) << error;

    // Agent 1 of player 41 (class 0x30000000 + 41), definition 1, at (0, 0) on plane 0 facing
    // along x, top speed 200, move speed 1, radius 20, team radius 10, placed at 1016 ms.
    const std::vector<uint8_t> create =
        Bytes({32, 1,          0x30000029, 1,          0, 0,          0, 0, 0x3F800000, 0,
               1,  0x43480000, 0x3F800000, 0x41A00000, 0, 0x41200000, 0, 0, 1016,       0,
               0,  0,          0,          0,          0, 0,          0, 0, 0});
    EXPECT_EQ(Records()[32], create);
    // Player 41's record: agent 1, its look (profession 1 in the packed appearance bits), the
    // byte value 0, value 2 0, the unread word 0, then its name. The name's area past its
    // terminator holds whatever the receive record held before.
    std::vector<uint8_t> player = Bytes({88, 41, 1, 0x00100000, 0, 0, 0});
    Text(&player, "Aria", 5);
    ASSERT_EQ(Records()[88].size(), player.size() - 10 + 64);
    EXPECT_EQ(std::vector<uint8_t>(Records()[88].begin(), Records()[88].begin() + player.size()),
              player);
    EXPECT_EQ(Records()[34], Bytes({34, 1, 3})) << "control and the map reset";
    EXPECT_EQ(Records()[365], Bytes({365, 0})) << "no flags";
    EXPECT_EQ(Records()[31], Bytes({31, 1000}));
    EXPECT_EQ(Records()[30], Bytes({30, 16}));
    ASSERT_EQ(Records()[419].size(), 4u + 4 * 12 + 40 + 8);
    EXPECT_EQ(LoadU32(Records()[419].data() + 28), 300001u) << "the demo map";

    // The server places the agent where the client reports it (69 -> 44).
    const uintptr_t report[] = {69, 0x43480000, 0xC2C80000, 0}; // (200, -100) on plane 0
    MsgSend(NetCliGetGameConnection(), report, 4);
    ASSERT_TRUE(Pump([] { return Records().count(44) != 0; }));
    EXPECT_EQ(Records()[44], Bytes({44, 1, 0x43480000, 0xC2C80000, 0}));
}

// A chat line starting "/." and a map-click teleport (70) are a game master's requests: from a
// player without the flag they are counted and not answered; a game master's are answered as
// any other line is. Each request here is answered with a ping when it is answered at all.
TEST_F(NetCliRoad, GameMasterRequestsOfAPlayerWithoutTheFlagAreCountedNotAnswered) {
    const struct {
        const char* name;
        uint32_t flags;
        unsigned refused;
        size_t answered;
    } cases[] = {
        {"player", GAMEPEER_PLAYER_NONE, 2, 2},
        {"privileged", GAMEPEER_PLAYER_PRIVILEGED, 2, 2},
        {"game master", GAMEPEER_PLAYER_GAME_MASTER, 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GamePeerConfig config;
        config.playerFlags = c.flags;
        config.reactions = {{98, {13, 7}}, {70, {13, 7}}};
        Start(config);
        MsgConn* conn = NetCliGetGameConnection();
        ASSERT_TRUE(conn);
        const std::u16string lines[] = {u"/.examine 7", u"hello /. there", u"./not a command"};
        for (const std::u16string& line : lines) {
            const uintptr_t chat[] = {98, 0, uintptr_t(line.c_str())};
            MsgSend(conn, chat, 3);
        }
        const uintptr_t click[] = {70, 0x44800000, 0x44000000, 0}; // (1024, 512) on plane 0
        MsgSend(conn, click, 4);
        ASSERT_TRUE(Pump([&] {
            return GamePeerReceived(game, 98).size() == 3 && GamePeerReceived(game, 70).size() == 1;
        }));
        // A last ordinary line: once its answer is in, every earlier answer is too.
        const std::u16string last = u"bye";
        const uintptr_t chat[] = {98, 0, uintptr_t(last.c_str())};
        MsgSend(conn, chat, 3);
        ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_PING, c.answered + 1));
        EXPECT_EQ(GamePeerRefused(game), c.refused);
        EXPECT_EQ(Seen(NETCLI_EVENT_PING).size(), c.answered + 1);
        NetCliStop();
        LoginPeerStop(login);
        GamePeerStop(game);
        login = nullptr;
        game = nullptr;
        TheEnv().posted.clear();
        TheEnv().seen.clear();
        TheEnv().timers.clear();
        Records().clear();
    }
}

// The merchant's answers, as the item and character tables give them: gold taken (334) and
// given (319), an item described (349, 351), placed (317) and taken (332), the deal done (203).
const uint32_t GOLD_TAKEN[] = {334, MsgField(MSG_FIELD_UINT, 2), MsgField(MSG_FIELD_U32, 0)};
const uint32_t GOLD_GIVEN[] = {319, MsgField(MSG_FIELD_UINT, 2), MsgField(MSG_FIELD_U32, 0)};
const uint32_t ITEM_BASIC[] = {349,
                               MsgField(MSG_FIELD_U32, 0),  // item
                               MsgField(MSG_FIELD_U32, 0),  // file
                               MsgField(MSG_FIELD_UINT, 1), // type
                               MsgField(MSG_FIELD_UINT, 1), // dye parameter
                               MsgField(MSG_FIELD_UINT, 2), // dye colours
                               MsgField(MSG_FIELD_UINT, 2), // formula + 1
                               MsgField(MSG_FIELD_UINT, 1), // formula value
                               MsgField(MSG_FIELD_U32, 0),  // flags
                               MsgField(MSG_FIELD_U32, 0)}; // value per unit
const uint32_t ITEM_DETAIL[] = {351,
                                MsgField(MSG_FIELD_U32, 0),        // item
                                MsgField(MSG_FIELD_U32, 0),        // definition
                                MsgField(MSG_FIELD_U32, 0),        // quantity
                                MsgField(MSG_FIELD_STRING, 64, 1), // base name
                                MsgField(MSG_FIELD_LIST, 64),
                                MsgField(MSG_FIELD_U32, 0)}; // codes
const uint32_t ITEM_PLACE[] = {317, MsgField(MSG_FIELD_UINT, 2), MsgField(MSG_FIELD_U32, 0),
                               MsgField(MSG_FIELD_UINT, 2), MsgField(MSG_FIELD_UINT, 1)};
const uint32_t ITEM_REMOVE[] = {332, MsgField(MSG_FIELD_UINT, 2), MsgField(MSG_FIELD_U32, 0)};
const uint32_t VENDOR_DONE[] = {203, MsgField(MSG_FIELD_UINT, 1)};
// The deal refused (197: service, error code) and the backpack made (318: inventory, bag type,
// bag slot, bag, slot count, bag item), which the peer fills.
const uint32_t VENDOR_RESULT[] = {197, MsgField(MSG_FIELD_UINT, 1), MsgField(MSG_FIELD_U32, 0)};
const uint32_t BAG_ADD[] = {318,
                            MsgField(MSG_FIELD_UINT, 2),
                            MsgField(MSG_FIELD_UINT, 1),
                            MsgField(MSG_FIELD_UINT, 1),
                            MsgField(MSG_FIELD_UINT, 2),
                            MsgField(MSG_FIELD_UINT, 1),
                            MsgField(MSG_FIELD_U32, 0)};
// What the client asks: a transaction with quantities (75) and without (72): service, gold
// given, at most 16 items given (and their byte quantities), gold received, items received.
const uint32_t TRANSACT_QUANTITIES[] = {75,
                                        MsgField(MSG_FIELD_UINT, 1),
                                        MsgField(MSG_FIELD_U32, 0),
                                        MsgField(MSG_FIELD_COUNT, 16, 2),
                                        MsgField(MSG_FIELD_ARRAY, 0),
                                        MsgField(MSG_FIELD_COUNT, 16, 0),
                                        MsgField(MSG_FIELD_ARRAY, 0),
                                        MsgField(MSG_FIELD_U32, 0),
                                        MsgField(MSG_FIELD_COUNT, 16, 2),
                                        MsgField(MSG_FIELD_ARRAY, 0),
                                        MsgField(MSG_FIELD_COUNT, 16, 0),
                                        MsgField(MSG_FIELD_ARRAY, 0)};
const uint32_t TRANSACT[] = {72,
                             MsgField(MSG_FIELD_UINT, 1),
                             MsgField(MSG_FIELD_U32, 0),
                             MsgField(MSG_FIELD_COUNT, 16, 2),
                             MsgField(MSG_FIELD_ARRAY, 0),
                             MsgField(MSG_FIELD_U32, 0),
                             MsgField(MSG_FIELD_COUNT, 16, 2),
                             MsgField(MSG_FIELD_ARRAY, 0)};

// Every merchant answer in arrival order, each record whole.
std::vector<std::vector<uint8_t>>& Deals() {
    static std::vector<std::vector<uint8_t>> s_deals;
    return s_deals;
}

int KeepDeal(const uint8_t* record, void*) {
    const uint32_t id = LoadU32(record);
    for (const auto& [cmds, count] : std::initializer_list<std::pair<const uint32_t*, unsigned>>{
             {GOLD_TAKEN, std::size(GOLD_TAKEN)},
             {GOLD_GIVEN, std::size(GOLD_GIVEN)},
             {ITEM_PLACE, std::size(ITEM_PLACE)},
             {ITEM_REMOVE, std::size(ITEM_REMOVE)},
             {VENDOR_DONE, std::size(VENDOR_DONE)},
             {VENDOR_RESULT, std::size(VENDOR_RESULT)},
             {ITEM_BASIC, std::size(ITEM_BASIC)}}) {
        if (cmds[0] == id)
            Deals().emplace_back(record, record + MsgRecordBytes(cmds, count, 4096));
    }
    if (id == 351) // the name's area past its terminator is not the peer's
        Deals().emplace_back(record, record + 16);
    return 1;
}

void RegisterMerchant() {
    static const MsgRecvEntry s_recv[] = {
        {GOLD_TAKEN, unsigned(std::size(GOLD_TAKEN)), KeepDeal},
        {GOLD_GIVEN, unsigned(std::size(GOLD_GIVEN)), KeepDeal},
        {ITEM_BASIC, unsigned(std::size(ITEM_BASIC)), KeepDeal},
        {ITEM_DETAIL, unsigned(std::size(ITEM_DETAIL)), KeepDeal},
        {ITEM_PLACE, unsigned(std::size(ITEM_PLACE)), KeepDeal},
        {ITEM_REMOVE, unsigned(std::size(ITEM_REMOVE)), KeepDeal},
        {VENDOR_DONE, unsigned(std::size(VENDOR_DONE)), KeepDeal},
        {VENDOR_RESULT, unsigned(std::size(VENDOR_RESULT)), KeepDeal},
        {BAG_ADD, unsigned(std::size(BAG_ADD)), KeepDeal},
    };
    static const MsgSendEntry s_send[] = {
        {TRANSACT_QUANTITIES, unsigned(std::size(TRANSACT_QUANTITIES))},
        {TRANSACT, unsigned(std::size(TRANSACT))},
    };
    MsgChannelRegister(0, 0, s_send, unsigned(std::size(s_send)), s_recv,
                       unsigned(std::size(s_recv)));
}

// The road script's purchases and sales, its "on 75" and "on 72" lines, and the backpack they
// fill (318).
std::string RoadMerchant() {
    std::istringstream in(GAMEPEER_ROAD_SCRIPT);
    std::string lines, line;
    while (std::getline(in, line)) {
        if (line.starts_with("on 75 ") || line.starts_with("on 72 ") ||
            line.starts_with("send 318 "))
            lines += line + "\n";
    }
    return lines;
}

// Jonn sells at twice an item's value for each one bought: the draught stacks, so three are one
// item of quantity 3 in one slot; swords and shields are an item each, numbered on from 100,
// each in the backpack's first free slot (bag 40, five slots). A purchase the backpack has no
// room for is refused with error 3 and takes nothing; one at a wrong price gets no answer.
// Selling the first sword back gives its value and frees its slot for the next purchase.
TEST_F(NetCliRoad, TheRoadsMerchantFillsTheBackpacksFreeSlotsAndRefusesWhatDoesNotFit) {
    static const NetCliRegistrar s_registrars[] = {RegisterMerchant};
    NetCliSetGameRegistrars(s_registrars, 1);
    Deals().clear();
    GamePeerConfig config;
    config.scriptText = RoadMerchant();
    Start(config);
    MsgConn* conn = NetCliGetGameConnection();
    ASSERT_TRUE(conn);
    const auto buy = [&](uint32_t gold, uint32_t item, uint8_t quantity) {
        const uint8_t quantities[1] = {quantity};
        const uintptr_t record[] = {
            75, 1, gold, 0, 0, 0, 0, 0, 1, uintptr_t(&item), 1, uintptr_t(quantities)};
        MsgSend(conn, record, std::size(record));
    };
    constexpr uint32_t SWORD = 0x15, DRAUGHT = 0x16, SHIELD = 0x17;
    buy(20, SWORD, 1);
    buy(12, DRAUGHT, 3);
    buy(160, SHIELD, 2);
    buy(40, SWORD, 2); // one slot left
    buy(30, SWORD, 1); // not the sword's price
    const uint32_t sold = 100;
    const uintptr_t sale[] = {72, 11, 0, 1, uintptr_t(&sold), 10, 0, 0};
    MsgSend(conn, sale, std::size(sale));
    buy(40, SWORD, 2);
    buy(4, DRAUGHT, 1); // the backpack is full
    const auto answers = [] {
        return std::count_if(Deals().begin(), Deals().end(), [](const std::vector<uint8_t>& r) {
            return LoadU32(r.data()) == 203 || LoadU32(r.data()) == 197;
        });
    };
    ASSERT_TRUE(Pump([&] { return answers() == 7; }))
        << "four purchases and a sale done, two purchases refused";

    const auto item = [](uint32_t id, uint32_t model, uint32_t flags, uint32_t value,
                         uint32_t definition, uint32_t quantity) {
        return std::vector<std::vector<uint8_t>>{
            Bytes({349, id, model, 27, 0, 0, 0, 0, flags, value}),
            Bytes({351, id, definition, quantity})};
    };
    const auto sword = [&](uint32_t id) { return item(id, 0x7C0151, 0, 10, 900, 1); };
    const auto shield = [&](uint32_t id) { return item(id, 0x7C0153, 0, 40, 902, 1); };
    const std::vector<uint8_t> full = Bytes({197, 1, 3});
    const std::vector<std::vector<uint8_t>> expected = {
        Bytes({334, 1, 20}),
        sword(100)[0],
        sword(100)[1],
        Bytes({317, 1, 100, 40, 0}),
        Bytes({203, 1}),
        Bytes({334, 1, 12}),
        Bytes({349, 101, 0x7C0152, 27, 0, 0, 0, 0, 0x80000, 2}),
        Bytes({351, 101, 901, 3}),
        Bytes({317, 1, 101, 40, 1}),
        Bytes({203, 1}),
        Bytes({334, 1, 160}),
        shield(102)[0],
        shield(103)[0],
        shield(102)[1],
        shield(103)[1],
        Bytes({317, 1, 102, 40, 2}),
        Bytes({317, 1, 103, 40, 3}),
        Bytes({203, 1}),
        full,
        Bytes({319, 1, 10}),
        Bytes({332, 1, 100}),
        Bytes({203, 11}),
        Bytes({334, 1, 40}),
        sword(105)[0],
        sword(106)[0],
        sword(105)[1],
        sword(106)[1],
        Bytes({317, 1, 105, 40, 0}),
        Bytes({317, 1, 106, 40, 4}),
        Bytes({203, 1}),
        full,
    };
    EXPECT_EQ(Deals(), expected);
}

// A repeated message ("every") goes on while the script waits for the client, stops at
// "every off", starts again at the next "every" and ends with the script: the clock records
// arrive as 30 7 (until the client's chat line), 31 5, 30 9, 31 6 and nothing after.
TEST_F(NetCliRoad, ARepeatedMessageRunsThroughTheWaitsUntilTurnedOffOrTheEnd) {
    GamePeerConfig config;
    config.scriptText = "every 40 send 30 7\nexpect 98\nevery off\nsend 31 5\nwait 200\n"
                        "every 40 send 30 9\nwait 300\nsend 31 6\n";
    Start(config);
    const auto count = [](uint32_t id, uint32_t value) {
        return std::count(ClockRecords().begin(), ClockRecords().end(), std::make_pair(id, value));
    };
    ASSERT_TRUE(Pump([&] { return count(30, 7) >= 3; })) << "the repeat stopped at the expect";
    EXPECT_EQ(count(31, 5), 0) << "the script went past its expect";
    const std::u16string line = u"seen";
    const uintptr_t chat[] = {98, 0, uintptr_t(line.c_str())};
    MsgSend(NetCliGetGameConnection(), chat, 3);
    ASSERT_TRUE(Pump([&] { return count(31, 6) == 1; }));
    std::string error;
    EXPECT_TRUE(GamePeerWaitScript(game, &error)) << error;
    // Whatever the peer still sent would be here well within this time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    Pump([&] { return std::chrono::steady_clock::now() > until; });
    std::vector<std::pair<uint32_t, uint32_t>> runs; // each value once per run of equal records
    for (const auto& record : ClockRecords()) {
        if (runs.empty() || runs.back() != record)
            runs.push_back(record);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {30, 7}, {31, 5}, {30, 9}, {31, 6}};
    EXPECT_EQ(runs, expected);
    EXPECT_GE(count(30, 9), 2) << "sent at once and again within the 300 ms wait";
}

} // namespace
