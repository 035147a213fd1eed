// The mission client against the loopback login and game servers over 127.0.0.1: a request,
// the join, the loads the game server orders by its script, a transfer, and a loss the client
// resumes from.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/cinematic/cli/cineint.h"
#include "hv/cinematic/cli/cinetestscript.h"
#include "hv/comm/commapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/mission/cli/msclitest.h"
#include "hv/net/cli/netclitest.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliproto.h"
#include "hv/trade/cli/trdcliapi.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

using namespace netclitest;
using msclitest::Rec;

// The game server plays tools/gamepeer/travel.gps on the first connection. Its map loads
// name map file 300 (the row of mission 7); the transfer goes to mission 8, which may be
// resumed.
class MissionNet : public NetCliTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        NetCliTest::SetUp();
        m_mission.SetUpForNet();
        // A loss resets the clients above the mission client too.
        CharCliServicesInstall();
        CineCliServicesInstall();
        PartyCliServicesInstall();
    }
    void TearDown() override {
        NetCliTest::TearDown();
        NetCliSetGameRegistrars(nullptr, 0);
        m_mission.TearDownForNet();
        MissionCliCharServicesInstall(nullptr);
        MissionCliCineServicesInstall(nullptr);
        MissionCliPartyServicesInstall(nullptr);
        CharCliPartyServicesInstall(nullptr);
    }
    // Pumps the network client's events, handing the connection's kinds to the mission
    // client as its event-35 handler would.
    bool Run(const std::function<bool()>& done) {
        return Pump([&] {
            msclitest::HandConnectionEvents(TheEnv().seen, &m_handed);
            return done();
        });
    }
    msclitest::MissionFixture m_mission;
    size_t m_handed = 0;
};

// Requests a game and runs until the mission client is connected to the game peer.
#define CONNECT_TO(script)                                                                         \
    do {                                                                                           \
        GamePeerConfig gameConfig;                                                                 \
        gameConfig.scriptText = script;                                                            \
        game = GamePeerStart(gameConfig);                                                          \
        ASSERT_NE(game, nullptr);                                                                  \
        LoginPeerConfig loginConfig;                                                               \
        const uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};                                    \
        std::memcpy(loginConfig.gameAddress, address, sizeof(address));                            \
        StartLoginPeer(loginConfig);                                                               \
        unsigned count = 0;                                                                        \
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);                           \
        NetCliSetGameRegistrars(registrars, count);                                                \
        ASSERT_TRUE(StartClient(GamePeerGetPort(game)));                                           \
        ASSERT_TRUE(LogIn());                                                                      \
        MissionCliRequestDefault(0);                                                               \
        ASSERT_TRUE(Run([] { return MissionCliIsConnected(); }));                                  \
    } while (0)

TEST_F(MissionNet, AScriptLineThatFailsNamesItsNumberAndReactionsAnswer) {
    CONNECT_TO("on 143 send 431 77\nsend 408 41 7 0 3 2 0\nexpect 143 9\n");
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    std::string error;
    EXPECT_FALSE(GamePeerWaitScript(game, &error));
    EXPECT_EQ(error, "line 3: message 143: field 1 is 0, not 9");
    ASSERT_TRUE(Run([] { return !msclitest::Seen(UI_MSG_MISSION_DISTRICT).empty(); }))
        << "the reaction to 143 reached the client";
    EXPECT_EQ(MissionCliGetDistrictNumber(), 77u);
}

TEST_F(MissionNet, TravelLoadsTransferAndResume) {
    Rec().mapLoads = {false}; // the first map fails to load
    // Request, 29, join, 30.
    CONNECT_TO(GAMEPEER_TRAVEL_SCRIPT);
    const auto joining = msclitest::Seen(UI_MSG_MISSION_JOINING);
    ASSERT_EQ(joining.size(), 1u);
    EXPECT_EQ(joining[0].words, (std::vector<uint32_t>{1, 0, MISSION_ORIGIN_SERVER}))
        << "the login server named mission 1 (its default answer's a + 1)";

    // The server's script: 419 -> 138, 404 -> 142 with the machine id, 408 -> one 143, 420.
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); })) << "the script stalled";
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    EXPECT_EQ(GamePeerReceived(game, MISSION_CLI_MAP_FAILED).size(), 1u);
    const auto loaded = GamePeerReceived(game, MISSION_CLI_MAP_LOADED);
    ASSERT_EQ(loaded.size(), 1u);
    uint8_t machineId[16];
    NetCliGetMachineId(machineId);
    EXPECT_EQ(std::memcmp(loaded[0].data() + MISSION_MAP_LOADED_ID, machineId, 16), 0);
    EXPECT_EQ(GamePeerReceived(game, MISSION_CLI_LANGUAGES).size(), 1u) << "one 143";
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Aria");
    EXPECT_EQ(MissionCliGetPlayerId(), 41u);

    // The transfer joins the next server at once (origin 1), leaving this one.
    ASSERT_TRUE(Run([] { return msclitest::Seen(UI_MSG_MISSION_JOINING).size() == 2; }));
    const auto transfer = msclitest::Seen(UI_MSG_MISSION_JOINING)[1];
    EXPECT_EQ(transfer.words[0], 8u);
    EXPECT_EQ(transfer.words[2], MISSION_ORIGIN_SERVER);
    EXPECT_EQ(GamePeerReceived(game, GAME_CLI_LEAVE).size(), 1u);
}

// The item rows over the same connection: tools/gamepeer/inventory.gps builds an inventory,
// and answers the client's move request with the move.
TEST_F(MissionNet, TheGameServerBuildsAnInventoryAndMovesAnItem) {
    CONNECT_TO(GAMEPEER_INVENTORY_SCRIPT);
    ASSERT_TRUE(Run([] { return ItemCliGetGold() == 250; })) << "the inventory never came";
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), 7u);
    EXPECT_EQ(ItemCliGetItemSlot(100), 2u);
    EXPECT_EQ(std::u16string(ItemCliGetBaseName(100)), u"\x02F4");
    EXPECT_EQ(ItemCliGetQuantity(100), 3u);
    ASSERT_EQ(ItemCliSendMoveItem(100, 0, 4), 1);
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game) && ItemCliGetItemSlot(100) == 4; }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    ItemCliReset();
}

// The comm client over the same connections: tools/gamepeer/chat.gps asks back the line the
// client sent (98, then 261 for ring line 0), and the client passes it on to the login
// server as its message 17.
TEST_F(MissionNet, AChatLineTheGameServerAsksBackReachesTheLoginServer) {
    CONNECT_TO(GAMEPEER_CHAT_SCRIPT);
    CommCliSendChatLine(u"hi there", 3);
    std::string error;
    ASSERT_TRUE(Run([&] { return !LoginPeerReceived(login, LOGIN_CLI_CHAT_LINE).empty(); }))
        << "the line never reached the login server";
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    const auto sent = GamePeerReceived(game, COMM_CLI_CHAT_LINE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data() + 4), 3u) << "the line's value";
    const auto resent = LoginPeerReceived(login, LOGIN_CLI_CHAT_LINE);
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(Event({0, 0, resent[0]}).Text(4, 256), u"hi there");
}

TEST_F(MissionNet, ALossTheServerLetsResumeIsResumed) {
    CONNECT_TO("send 408 41 1 1 3 2 0\nexpect 143\n");
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    // The server lets the instance be resumed (as its message 397 does), then the connection
    // drops: the record stays, every client forgets the connection, and the client resumes.
    MissionCliStartResumeTimer();
    GamePeerDrop(game);
    ASSERT_TRUE(Run([] { return !MissionCliIsConnected(); }));
    const auto lost = msclitest::Seen(UI_MSG_MISSION_CONNECTION_LOST);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].words[0], 7u);
    EXPECT_EQ(Rec().resets.size(), 10u);
    ASSERT_TRUE(MissionCliResume());
    const auto resumed = msclitest::Seen(UI_MSG_MISSION_JOINING).back();
    EXPECT_EQ(resumed.words[0], 1u);
    EXPECT_EQ(resumed.words[2], MISSION_ORIGIN_RESUME);
    ASSERT_TRUE(Run([] { return MissionCliIsConnected(); }));
}

std::vector<uint32_t> s_tradeEvents;

void RecordTrade(uint32_t id, const void*, void*) {
    s_tradeEvents.push_back(id);
}

bool TradeSeen(uint32_t id) {
    return std::find(s_tradeEvents.begin(), s_tradeEvents.end(), id) != s_tradeEvents.end();
}

unsigned OwnEntries(uint32_t* gold) {
    unsigned count = 0;
    const TradeCliEntry* entries = nullptr;
    TradeCliGetOwnOffer(gold, &count, &entries);
    return count;
}

// The trade client over the same connection: tools/gamepeer/trade.gps opens a trade, takes
// an item, gold, the submission and the acceptance, ends the trade, and has the partner open
// one and cancel it.
TEST_F(MissionNet, ATradeRunsFromOpeningToItsEnd) {
    s_tradeEvents.clear();
    TradeCliSetBroadcastForTest(RecordTrade);
    CONNECT_TO(GAMEPEER_TRADE_SCRIPT);
    uint32_t gold = 0;
    unsigned partner = 0;
    const TradeCliEntry* entries = nullptr;
    ASSERT_TRUE(Run([&] {
        TradeCliGetPartnerOffer(&gold, &partner, &entries);
        return (TradeCliGetFlags() & TRADE_FLAG_OPEN) && partner == 1;
    })) << "the trade never opened";
    ASSERT_EQ(TradeCliOfferItem(100, 3), 1);
    ASSERT_TRUE(Run([&] { return OwnEntries(&gold) == 1 && !TradeCliIsRequestPending(); }));
    ASSERT_EQ(TradeCliOfferGold(500), 1);
    ASSERT_TRUE(Run([&] { return !TradeCliIsRequestPending(); }));
    OwnEntries(&gold);
    EXPECT_EQ(gold, 500u);
    ASSERT_EQ(TradeCliSubmitOffer(), 1);
    ASSERT_TRUE(Run([&] { return !TradeCliIsRequestPending(); }));
    ASSERT_EQ(TradeCliAccept(), 1);
    ASSERT_TRUE(Run([&] { return TradeSeen(TRADE_EVENT_ENDED); })) << "answer 2 never ended it";
    ASSERT_TRUE(Run([&] { return TradeSeen(TRADE_EVENT_CANCELLED); })) << "9 never came";
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    EXPECT_EQ(TradeCliGetFlags(), 0u);
    EXPECT_EQ(OwnEntries(&gold), 0u);
    EXPECT_EQ(std::count(s_tradeEvents.begin(), s_tradeEvents.end(), TRADE_EVENT_OPENED), 2)
        << "opened by 5, then by the partner's 0";
    EXPECT_EQ(std::count(s_tradeEvents.begin(), s_tradeEvents.end(), TRADE_EVENT_ITEM_REMOVED), 1)
        << "the end announces the item it takes back";
    TradeCliSetBroadcastForTest(nullptr);
    TradeCliReset();
}

std::vector<std::array<uintptr_t, 2>> s_guildResults;

void RecordGuild(uint32_t id, const void* record, void*) {
    const uintptr_t* words = static_cast<const uintptr_t*>(record);
    if (id == UI_MSG_GUILD_RESULT)
        s_guildResults.push_back({words[0], words[1]});
}

// The guild channel over the same connection: tools/gamepeer/guild.gps, once the client's
// transaction 2 is in, describes a guild the player leads, fills the roster with a staged update,
// and answers the client's transaction 177 with its context.
TEST_F(MissionNet, AGuildRosterArrivesAndATransactionIsAnswered) {
    s_guildResults.clear();
    GuildCliSetBroadcastForTest(RecordGuild);
    MissionCliSetCharacterName(u"Aria");
    CONNECT_TO(GAMEPEER_GUILD_SCRIPT);
    // The own guild is only taken once the connection is up: the script waits for this.
    GuildCliTransact2(1);
    const GuildCliMember* bo = nullptr;
    ASSERT_TRUE(Run([&] {
        uint32_t slot = 0;
        bo = GuildCliNextMember(&slot);
        return bo && bo->rank == 2 && GuildCliGetMemberCount() == 1 &&
               GuildCliGetOfficerCount() == 0;
    })) << "the roster never settled";
    EXPECT_EQ(GuildCliGetOwnGuildId(), 3u);
    EXPECT_EQ(GuildCliGetOwnRank(), GUILD_RANK_LEADER);
    EXPECT_EQ(std::u16string(GuildCliGetGuildName(3)), u"Hall");
    ASSERT_NE(GuildCliGetCharacterName(), nullptr);
    EXPECT_EQ(std::u16string(GuildCliGetCharacterName()), u"Aria");
    EXPECT_EQ(std::u16string(bo->displayName), u"Bobby");
    EXPECT_EQ(std::u16string(bo->secondName), u"Bob");
    EXPECT_EQ(std::u16string(bo->text), u"away");
    EXPECT_EQ(bo->valueA, 70u);
    EXPECT_EQ(bo->valueC, 80u);
    GuildCliTransact0(u"Dana", 7);
    ASSERT_TRUE(Run([] { return !s_guildResults.empty(); })) << "305 never came";
    EXPECT_EQ(s_guildResults[0][0], 7u);
    EXPECT_EQ(s_guildResults[0][1], 4u);
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    GuildCliOnResume(); // forgets the guild for the tests after this one
    GuildCliSetBroadcastForTest(nullptr);
}

// The character channel over the same connection: tools/gamepeer/heroes.gps fills the hero
// pool, activates a hero, answers the client's AI-mode request and sends the hero away.
TEST_F(MissionNet, HeroesComeAndGoAsTheGameServerSays) {
    CONNECT_TO(GAMEPEER_HEROES_SCRIPT);
    ASSERT_TRUE(Run([] { return CharCliHeroFindByAgent(60) != nullptr; }))
        << "hero 3 was never activated";
    ASSERT_NE(CharCliHeroDataFind(4), nullptr);
    EXPECT_EQ(std::u16string(CharCliHeroDataFind(4)->name), u"Hilde");
    CharCliSendAiModeMsg(60, 2);
    ASSERT_TRUE(Run([] {
        const CharCliHero* hero = CharCliHeroFindByAgent(60);
        return hero && hero->aiMode == 2 && hero->point.x == 10.0f;
    })) << "the mode and the point never came back";
    ASSERT_TRUE(Run([] { return CharCliHeroFindByAgent(60) == nullptr; })) << "116 never came";
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    EXPECT_EQ(CharCliHeroDataFind(3)->agentId, 0u);
    EXPECT_EQ(GamePeerReceived(game, CHAR_CLI_AI_MODE).size(), 1u);
}

// A cut-scene over the same connection: tools/gamepeer/cinematic.gps sends the script, the
// character and scene 1; the client's camera follows the key, its skip request goes out and
// the server's end closes the cinematic at the next frame. Then the server drops the
// connection. The cinematic's neighbours are recorded; its requests go on the wire.
TEST_F(MissionNet, ACutScenePlaysIsSkippedAndEnds) {
    cinetest::Recorder rec;
    cinetest::Current() = &rec;
    rec.validAgents = {50};
    static CineCliWorld world = cinetest::RecordingWorld();
    world.send = CineCliEngineWorld().send;
    CineCliSetWorldForTest(&world);
    CONNECT_TO(GAMEPEER_CINEMATIC_SCRIPT);
    ASSERT_TRUE(Run([] {
        const CineScript* script = CineCtx().script;
        return script && !script->angleKeys.empty();
    })) << "scene 1 never ran";
    EXPECT_EQ(CineCharAgent(CineCtx().script, 9), 50u);
    float position[3], lookAt[3], fov;
    uint32_t flags = 0;
    CineCliUpdateCamera(0.5f, position, lookAt, &fov, &flags);
    // 300 units at yaw 90 and pitch 20 from the look-at at the origin.
    EXPECT_NEAR(position[0], 0, 1e-3);
    EXPECT_NEAR(position[1], 300 * std::cos(20 * 3.14159265f / 180), 1e-2);
    EXPECT_NEAR(position[2], -300 * std::sin(20 * 3.14159265f / 180), 1e-2);
    EXPECT_EQ(CineCliRequestSkip(), 0u);
    ASSERT_TRUE(Run([&] {
        CineCliUpdateCamera(0.01f, position, lookAt, &fov, &flags);
        return !CineCliIsActive();
    })) << "253 never ended the cinematic";
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), UI_MSG_CINEMATIC_END), 1);
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    EXPECT_EQ(GamePeerReceived(game, CINE_CLI_SKIP).size(), 1u);
    GamePeerDrop(game);
    ASSERT_TRUE(Run([] { return !MissionCliIsConnected(); })) << "the loss never came";
    CineCliSetWorldForTest(nullptr);
    cinetest::Current() = nullptr;
}

bool InvitedBy(uint32_t partyId) {
    std::vector<uint32_t> parties;
    PartyCliGetInvitesReceived(&parties);
    return std::find(parties.begin(), parties.end(), partyId) != parties.end();
}

// The whole session on one connection, as tools/gamepeer/session.gps plays it: log in, request
// a game (29) and join (30); the loads with the map load listener and 143; an invitation
// accepted and the party built; a guild roster and a transaction; a cut-scene to its end; then
// the server drops the connection (31) and the client resumes within ten minutes.
TEST_F(MissionNet, ASessionRunsFromLoginThroughALossToItsResume) {
    s_guildResults.clear();
    GuildCliSetBroadcastForTest(RecordGuild);
    cinetest::Recorder rec;
    cinetest::Current() = &rec;
    rec.validAgents = {50};
    static CineCliWorld world = cinetest::RecordingWorld();
    world.send = CineCliEngineWorld().send;
    CineCliSetWorldForTest(&world);
    CONNECT_TO(GAMEPEER_SESSION_SCRIPT);
    ASSERT_EQ(msclitest::Seen(UI_MSG_MISSION_JOINING).size(), 1u);

    ASSERT_TRUE(Run([] { return MissionCliGetPlayerId() == 41 && InvitedBy(2); }))
        << "the loads or the invitation never came";
    const auto loads = msclitest::Seen(UI_MSG_MISSION_MAP_LOAD);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].words[0], 1u) << "the map load names the mission";
    EXPECT_EQ(GamePeerReceived(game, MISSION_CLI_LANGUAGES).size(), 1u);
    EXPECT_TRUE(GamePeerReceived(game, MISSION_CLI_MAP_FAILED).empty());
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Aria");
    EXPECT_EQ(PartyCliGetPlayerCount(0), 1u) << "the player's own party 1";
    EXPECT_TRUE(PartyCliGetStateFlags() & PARTY_STATE_LEADER);

    PartyCliAcceptInvite(2);
    ASSERT_TRUE(Run([] { return PartyCliGetOwnPartyId() == 2 && PartyCliGetPlayerCount(0) == 2; }))
        << "party 2 was never built as the own party";
    EXPECT_EQ(PartyCliGetPlayer(0, 0)->playerId, 77u);
    EXPECT_EQ(PartyCliGetPlayer(0, 1)->playerId, 41u);
    EXPECT_FALSE(PartyCliGetStateFlags() & PARTY_STATE_LEADER);

    GuildCliTransact2(1);
    ASSERT_TRUE(Run([] {
        uint32_t slot = 0;
        const GuildCliMember* bo = GuildCliNextMember(&slot);
        return bo && bo->rank == 2 && GuildCliGetOwnGuildId() == 3;
    })) << "the roster never settled";
    EXPECT_EQ(std::u16string(GuildCliGetGuildName(3)), u"Hall");
    GuildCliTransact0(u"Dana", 7);
    ASSERT_TRUE(Run([] { return !s_guildResults.empty(); })) << "305 never came";
    EXPECT_EQ(s_guildResults[0][0], 7u);

    // The camera runs the scene a frame at a time; 260 ends it after its second.
    float position[3], lookAt[3], fov;
    uint32_t flags = 0;
    ASSERT_TRUE(Run([&] {
        const CineScript* script = CineCtx().script;
        return script && !script->angleKeys.empty() && (script->flags & CINE_SCRIPT_ENDING);
    })) << "scene 1 or its end never came";
    EXPECT_EQ(CineCharAgent(CineCtx().script, 9), 50u);
    for (int frame = 0; frame < 200 && CineCliIsActive(); ++frame)
        CineCliUpdateCamera(0.1f, position, lookAt, &fov, &flags);
    EXPECT_FALSE(CineCliIsActive()) << "260 never ended the cut-scene";
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), UI_MSG_CINEMATIC_END), 1);
    std::string error;
    ASSERT_TRUE(Run([&] { return GamePeerScriptEnded(game); }));
    ASSERT_TRUE(GamePeerWaitScript(game, &error)) << error;
    EXPECT_EQ(GamePeerReceived(game, PARTY_CLI_INVITE_ACCEPT).size(), 1u);

    GamePeerDrop(game);
    ASSERT_TRUE(Run([] { return !MissionCliIsConnected(); })) << "the loss never came";
    ASSERT_EQ(msclitest::Seen(UI_MSG_MISSION_CONNECTION_LOST).size(), 1u);
    EXPECT_EQ(PartyCliGetOwnPartyId(), 0u) << "the loss forgets the party";
    Rec().minutes += 10;
    ASSERT_TRUE(MissionCliResume()) << "the resume record of 397 was not kept";
    const auto resumed = msclitest::Seen(UI_MSG_MISSION_JOINING).back();
    EXPECT_EQ(resumed.words[0], 1u);
    EXPECT_EQ(resumed.words[2], MISSION_ORIGIN_RESUME);
    ASSERT_TRUE(Run([] { return MissionCliIsConnected(); })) << "the resumed join never connected";
    EXPECT_EQ(GuildCliGetOwnGuildId(), 0u) << "the resume forgets the guild";
    GuildCliSetBroadcastForTest(nullptr);
    CineCliSetWorldForTest(nullptr);
    cinetest::Current() = nullptr;
}

} // namespace
