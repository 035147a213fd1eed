// The mission client without sockets: server messages injected through the server's end of
// channel 0, what it sends captured from its connection, and the network client's events of
// the connection's life handed in as the event-35 handler gets them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/rtl/bytes.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/rtltime.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/mission/cli/msclitest.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitest.h"
#include "net/msg/msgtest.h"

namespace {

using msclitest::Rec;
using msclitest::Seen;

// The resume test tells a filled address from a zeroed one by byte 4, which is 10 here.
const uint8_t ADDRESS[24] = {2, 0, 0x17, 0x70, 10, 0, 0, 9};
const uint8_t KEY[16] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8,
                         0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0};

// The network client started against the loopback login server (joins and requests go to
// it as in the game), the mission tables on channel 0, and a link whose client end stands in
// for the game connection.
class MissionCli : public netclitest::NetCliTest {
protected:
    // The mission fixture is set up before the client starts, and the channel is registered before
    // a link stands in as the game connection. The log queue is opened last, so the lines searched
    // by a test are not those of the start-up.
    void SetUp() override {
        NetCliTest::SetUp();
        m_mission.SetUpForNet();
        StartLoginPeer();
        ASSERT_TRUE(StartClient());
        MissionCliRegisterChannel();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = MissionCliSendDescs(&sendCount);
        const MsgSendEntry* recv = MissionCliRecvDescs(&recvCount);
        m_link = new TestMsgLink(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        NetCliSetGameConnectionForTest(m_link->Client());
        m_log = LogQueueOpen(0);
    }
    void TearDown() override {
        // The client is made to let go of the connection before the link that owns it is deleted;
        // otherwise the network client's teardown could still reach freed memory. The mission
        // fixture, set up between the base's SetUp and the client's start, goes last.
        NetCliSetGameConnectionForTest(nullptr);
        delete m_link;
        LogQueueClose(m_log);
        NetCliTest::TearDown();
        m_mission.TearDownForNet();
    }
    std::string ResumeBytes() { return m_mission.ResumeBytesForNet(); }
    void PutResumeBytes(const std::string& bytes) { m_mission.PutResumeBytesForNet(bytes); }
    // Fetched anew on each use, because MissionCliResetForTest deletes the context and puts
    // another in its place; a reference held across that call would dangle.
    MissionCliContext& Ctx() { return *MissionCliGetContext(); }
    // The first four bytes of a captured record are its message id. Reading takes the records
    // away, so a second call returns only what was sent in between.
    std::vector<uint32_t> SentIds() {
        std::vector<uint32_t> ids;
        for (const auto& record : m_link->Captured())
            ids.push_back(LoadU32(record.data()));
        return ids;
    }
    bool Logged(const char* part) { return msclitest::LoggedLine(m_log, part); }
    // Event 35 as the network client posts it: the kind, then its record.
    static void Notify(uint32_t kind, const std::vector<uint8_t>& body) {
        // Calls the handler directly, so its effects are complete when this returns and a test can
        // check them on the next line.
        std::vector<uint8_t> record(4 + body.size());
        StoreU32(record.data(), kind);
        std::memcpy(record.data() + 4, body.data(), body.size());
        MissionCliOnConnection(record.data(), uint32_t(record.size()));
    }
    // Kind 29: the enter-game record (84 bytes).
    static void RequestResult(uint32_t result, uint32_t server, uint32_t mission,
                              uint32_t block0 = 0) {
        // Result at 0, server at 4, mission at 8, a block from 12, the address at 56-79 and a last
        // value at 80. The fixed 77 is what the tests later look for in join.value.
        std::vector<uint8_t> body(84);
        StoreU32(body.data(), result);
        StoreU32(body.data() + 4, server);
        StoreU32(body.data() + 8, mission);
        StoreU32(body.data() + 12, block0);
        std::memcpy(body.data() + 56, ADDRESS, 24);
        StoreU32(body.data() + 80, 77);
        Notify(NETCLI_EVENT_ENTER_GAME, body);
    }
    // Kind 30: the join record (48 bytes), whose six-word block is the address.
    static void Connected(uint32_t result) {
        // Bytes not filled here stay zero. A result of 0 means the connection is up; the cancel
        // test uses 1 for one that did not come up.
        std::vector<uint8_t> body(48);
        StoreU32(body.data(), result);
        std::memcpy(body.data() + 12, ADDRESS, 24);
        Notify(NETCLI_EVENT_JOIN, body);
    }
    static void Lost(uint32_t reason) {
        std::vector<uint8_t> body(4);
        StoreU32(body.data(), reason);
        Notify(NETCLI_EVENT_GAME_LOST, body);
    }
    void Load(uint32_t mission, uint32_t map, uint32_t observer) {
        // The fixed words are player id 41, district 3 and language 2. The assert covers only the
        // delivery: a load that the client refuses is still delivered, and its refusal shows in
        // the log and in the unchanged context.
        ASSERT_TRUE(m_link->Inject({MISSION_SRV_LOAD, 41, mission, map, 3, 2, observer}));
    }
    // 419 with map file f, facing 64 and an 8-byte server time.
    void LoadWithMap(uint32_t mission, uint32_t mapFile, uint64_t serverTime) {
        // The time and the name travel in the word list as pointers, so this buffer has to live
        // until Inject returns.
        uint8_t time[8];
        StoreU64(time, serverTime);
        float x = 1.5f, y = -2.5f;
        uint32_t xBits, yBits;
        // The message carries coordinates as raw 32-bit words, so the float's bits are copied; a
        // plain conversion would send -2.5 as an integer.
        std::memcpy(&xBits, &x, 4);
        std::memcpy(&yBits, &y, 4);
        ASSERT_TRUE(
            m_link->Inject({MISSION_SRV_LOAD_MAP, 41, mission, MISSION_MAP_OUTPOST, 3, 2, 0,
                            mapFile, xBits, yBits, 0, 64, 5, uintptr_t(u"Aria"), uintptr_t(time)}));
    }

    TestMsgLink* m_link = nullptr;
    LogQueue* m_log = nullptr;
    msclitest::MissionFixture m_mission;
};

// The resume record written out by hand from its field list.
std::string ResumeRecord(uint32_t minutes, uint32_t mission = 8, uint32_t resumable = 1,
                         uint32_t defaultFlag = 0, uint8_t version = 1) {
    // 73 bytes: version at 0, build at 1, server value at 5, mission at 9, resumable at 13,
    // address at 17, value at 41, default flag at 45, key at 49, minutes at 65 and the checksum at
    // 69. The fields are unaligned, hence the byte-wise stores.
    std::string bytes(73, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(bytes.data());
    p[0] = version;
    StoreU32(p + 1, ProductGetBuild());
    StoreU32(p + 5, 99);
    StoreU32(p + 9, mission);
    StoreU32(p + 13, resumable);
    std::memcpy(p + 17, ADDRESS, 24);
    StoreU32(p + 41, 6);
    StoreU32(p + 45, defaultFlag);
    std::memcpy(p + 49, KEY, 16);
    StoreU32(p + 65, minutes);
    // Computed last, over the 69 bytes before it. A record made here with a bad version, mission
    // or flag therefore has a sound checksum and can be refused only for the field itself.
    StoreU32(p + 69, Crc32(0, p, 69));
    return bytes;
}

TEST_F(MissionCli, ResumeRecordIsTrustedOnlyWhenSoundAndRecent) {
    const std::string good = ResumeRecord(1000);
    std::string badCrc = good;
    // Byte 20 lies inside the address and the checksum is left as it was, so only the checksum can
    // give the damage away.
    badCrc[20] ^= 1;
    std::string otherBuild = good;
    otherBuild[1] ^= 1;
    const struct {
        const char* what;
        std::string bytes;
        uint32_t now;
        bool valid;
    } cases[] = {
        {"written this minute", good, 1000, true},
        {"ten minutes old", good, 1010, true},
        {"eleven minutes old", good, 1011, false},
        {"from the future", good, 999, false},
        {"a damaged byte", badCrc, 1000, false},
        {"another build", otherBuild, 1000, false},
        {"one byte short", good.substr(0, 72), 1000, false},
        {"another version", ResumeRecord(1000, 8, 1, 0, 2), 1000, false},
        {"a mission past the table", ResumeRecord(1000, 877), 1000, false},
        {"a resumable flag of 2", ResumeRecord(1000, 8, 2), 1000, false},
        {"a default flag of 2", ResumeRecord(1000, 8, 1, 2), 1000, false},
    };
    // The three ways into the record, matching the key, reading the address and resuming, have to
    // agree on each case, so none of them may skip the validation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PutResumeBytes(c.bytes);
        Rec().minutes = c.now;
        EXPECT_EQ(MissionCliResumeMatchesKey(KEY), c.valid);
        uint8_t address[24];
        MissionCliGetResumeAddress(address);
        // A refused record has to give a zeroed address, not leave the caller's buffer as it was.
        EXPECT_EQ(address[4], c.valid ? 10 : 0);
        EXPECT_EQ(MissionCliResume(), c.valid);
        EXPECT_EQ(Seen(UI_MSG_MISSION_JOINING).size(), c.valid ? 1u : 0u);
        // The fixture's list of broadcasts grows across cases, so it is emptied to let the next
        // one count from zero.
        Rec().seen.clear();
    }
    EXPECT_FALSE(MissionCliResumeMatchesKey(ADDRESS)) << "another character's key";
}

TEST_F(MissionCli, ResumeJoinsWithTheRecordsWordsFromOriginZero) {
    PutResumeBytes(ResumeRecord(1000));
    ASSERT_TRUE(MissionCliResume());
    const auto joining = Seen(UI_MSG_MISSION_JOINING);
    ASSERT_EQ(joining.size(), 1u);
    // The words are the mission, a zero and the origin, which tells listeners that this join came
    // from a stored record and not from the server.
    EXPECT_EQ(joining[0].words, (std::vector<uint32_t>{8, 0, MISSION_ORIGIN_RESUME}));
    EXPECT_TRUE(MissionCliIsTravelling());
    uint8_t address[24];
    MissionCliGetJoinAddress(address);
    EXPECT_EQ(std::memcmp(address, ADDRESS, 24), 0);
    EXPECT_EQ(Ctx().join.serverValue, 99u);
    EXPECT_EQ(Ctx().join.value, 6u);
}

TEST_F(MissionCli, TheResumeRecordIsWrittenFieldByFieldAndOnlyWhenResumable) {
    MissionCliSetCharacterKey(KEY);
    // In order: server value, mission, resumable, address, value, guild value and default flag.
    // The guild value is nonzero so that writing it by mistake would break the byte comparison.
    Ctx().join = {99, 8, 1, {}, 6, 0x5555, 0};
    std::memcpy(Ctx().join.address, ADDRESS, 24);
    Rec().minutes = 1234;
    // Starting the timer also writes the record at once, with no tick needed, which the next line
    // relies on.
    MissionCliStartResumeTimer();
    EXPECT_EQ(ResumeBytes(), ResumeRecord(1234)) << "the guild value is not stored";
    Ctx().join.resumable = 0;
    // Writing with resumable at 0 has to remove the record already stored; merely skipping the
    // write would leave the old one to be resumed.
    MissionCliWriteResumeRecord();
    EXPECT_EQ(ResumeBytes(), "") << "an instance that cannot be resumed leaves no record";
}

TEST_F(MissionCli, LoadsStoreTheInstanceAndObserversKeepThePlayersMission) {
    Load(7, MISSION_MAP_OUTPOST, 0);
    EXPECT_EQ(MissionCliGetMissionId(), 7u);
    EXPECT_EQ(MissionCliGetPlayerMissionId(), 7u);
    EXPECT_EQ(MissionCliGetPlayerId(), 41u);
    EXPECT_EQ(MissionCliGetDistrictNumber(), 3u);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 2u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_OUTPOST);
    Load(8, MISSION_MAP_GAME, 1);
    EXPECT_EQ(MissionCliGetMissionId(), 8u);
    // Mission 8 became the current one, but the player's own mission moves only with a load whose
    // observer word is 0.
    EXPECT_EQ(MissionCliGetPlayerMissionId(), 7u) << "an observer load";
    EXPECT_TRUE(MissionCliIsObserver());
    Load(7, MISSION_MAP_OUTPOST, 0);
    // A load without the observer word does not clear the flag. It goes when the context is reset,
    // which zeroes all player flags.
    EXPECT_TRUE(MissionCliIsObserver()) << "until the next loss";

    // Outside the tables: refused, logged, nothing stored.
    Load(877, MISSION_MAP_OUTPOST, 0);
    // Mission 7 is valid here and already current, so it is the map number alone that gets this
    // load refused.
    Load(7, 2, 0);
    EXPECT_TRUE(Logged("refused"));
    EXPECT_EQ(MissionCliGetMissionId(), 7u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_OUTPOST);
}

TEST_F(MissionCli, LanguagesGoOutOnceAfterBothTheConnectionAndALoad) {
    const struct {
        bool loadFirst;
        uint32_t text, second;
        uint32_t sentText, sentSecond;
    } cases[] = {
        {true, 3, 4, 3, 4},
        {false, 3, 4, 3, 4},
        {true, 7, 7, 0, 7}, // the chat's list leaves 7 out; 7 is a valid second language
        {false, 11, 6, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "load first " << c.loadFirst << ", " << c.text);
        // Makes the client forget both the connection and the load of the previous case, so each
        // case has to see both again before anything is sent.
        MissionCliResetForTest();
        PrefGetState().values[PREF_VALUE_LANGUAGE] = c.text;
        PrefGetState().values[PREF_VALUE_LANGUAGE_AUDIO] = c.second;
        if (c.loadFirst)
            Load(7, MISSION_MAP_OUTPOST, 0);
        else
            Connected(0);
        // This also empties the capture, so the single record expected below must come from the
        // second event.
        EXPECT_TRUE(m_link->Captured().empty()) << "not before both";
        if (c.loadFirst)
            Connected(0);
        else
            Load(7, MISSION_MAP_OUTPOST, 0);
        const auto sent = m_link->Captured();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_LANGUAGES);
        // A value not accepted for its field goes out as 0 instead of holding the message back: 11
        // and 6 are sent as 0 and 0, while 7 is dropped as text but kept as the second language.
        EXPECT_EQ(LoadU32(sent[0].data() + MISSION_LANGUAGES_TEXT), c.sentText);
        EXPECT_EQ(LoadU32(sent[0].data() + MISSION_LANGUAGES_SECOND), c.sentSecond);
    }
}

TEST_F(MissionCli, AMapNoListenerLoadedLosesOnlyTheMissionsOwnFile) {
    // Both files really exist, so the checks below can tell a deleted one from one that was never
    // there.
    for (uint32_t id : {300u, 301u}) {
        HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, "map", 3);
        HandleClose(file);
    }
    // Both loads below are answered with false, as if no listener could load the map.
    Rec().mapLoads = {false, false};
    // Mission 7's own map is file 300. For 301 the client reports the failure but must leave the
    // file alone, since the id came from the server and could name any file.
    LoadWithMap(7, 301, 0);
    EXPECT_TRUE(FileIdStreamExists(nullptr, 301, 0)) << "a server-sent id deletes nothing";
    EXPECT_TRUE(Logged("is not the map of mission 7"));
    LoadWithMap(7, 300, 0);
    EXPECT_FALSE(FileIdStreamExists(nullptr, 300, 0)) << "the mission's own map is fetched again";
    // The server is told of the failure both times, whether or not a file was deleted.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{MISSION_CLI_MAP_FAILED, MISSION_CLI_MAP_FAILED}));
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"Aria");
}

TEST_F(MissionCli, ALoadedMapChangeAnswersWithTheMachineId) {
    Load(7, MISSION_MAP_OUTPOST, 0);
    // Drops anything captured so far, so the count below covers only the map change.
    m_link->Captured();
    const uint64_t now = TimeGetFileTime();
    uint8_t time[8];
    StoreU64(time, now + 3600 * TIME_FILETIME_PER_SECOND);
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_MAP_CHANGE, 300, 0, 0, 0, 255, 9, uintptr_t(time)}));
    const auto load = Seen(UI_MSG_MISSION_MAP_LOAD);
    ASSERT_EQ(load.size(), 1u);
    // The message names no mission or map, only the file; the two words come from the instance
    // stored by the earlier load. A map change without a load before it would have nothing to
    // announce.
    EXPECT_EQ(load[0].words, (std::vector<uint32_t>{7, MISSION_MAP_OUTPOST}));
    // The facing byte is scaled by 255, not 256, so 255 gives exactly two pi.
    EXPECT_NEAR(load[0].facing, 2 * 3.1415927f, 1e-5f) << "byte 255 is a whole turn";
    const auto sent = m_link->Captured();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(LoadU32(sent[0].data()), MISSION_CLI_MAP_LOADED);
    uint8_t machineId[16];
    NetCliGetMachineId(machineId);
    EXPECT_EQ(std::memcmp(sent[0].data() + MISSION_MAP_LOADED_ID, machineId, 16), 0);
    const int64_t ahead = int64_t(MissionCliGetServerTime() - TimeGetFileTime());
    // The client keeps an offset, not the time itself. 3500 instead of 3600 seconds leaves room
    // for the time the test takes.
    EXPECT_GT(ahead, int64_t(3500 * TIME_FILETIME_PER_SECOND)) << "the server runs an hour ahead";
    // 419 loads without a follow-up.
    LoadWithMap(7, 300, now);
    EXPECT_TRUE(m_link->Captured().empty());

    // Times at the ends of the range (found by the fuzz target) are kept as sent.
    for (const uint64_t far : {uint64_t(0), uint64_t(1) << 63, ~uint64_t(0)}) {
        StoreU64(time, far);
        ASSERT_TRUE(
            m_link->Inject({MISSION_SRV_MAP_CHANGE, 300, 0, 0, 0, 255, 9, uintptr_t(time)}));
        // The subtraction is unsigned, so it gives the ticks elapsed since the message even when
        // the sum wraps. With all bits set and 5 ticks gone by, the server time is 4, and 4 minus
        // the sent value is again 5.
        EXPECT_LT(MissionCliGetServerTime() - far, 3600 * TIME_FILETIME_PER_SECOND) << far;
    }
}

TEST_F(MissionCli, ATransferDuringAJoinWaitsForTheConnection) {
    NetCliSetTerritory(1);
    Ctx().stateFlags |= MISSION_STATE_JOINING;
    // The words after the address are server value 99, territory 4, mission 8, resumable 1 and
    // value 6.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TRANSFER, uintptr_t(ADDRESS), 99, 4, 8, 1, 6}));
    // The territory changes at once, while the join itself is held until the pending connection is
    // answered.
    EXPECT_EQ(NetCliGetTerritory(), 4);
    EXPECT_TRUE(Seen(UI_MSG_MISSION_JOINING).empty());
    Connected(0);
    ASSERT_EQ(Rec().seen.size(), 2u);
    // Listeners hear the outcome of the old connection before the new join starts. The other way
    // round, the result would look like the new join's answer.
    EXPECT_EQ(Rec().seen[0].msgId, UI_MSG_MISSION_CONNECT_RESULT);
    EXPECT_EQ(Rec().seen[1].msgId, UI_MSG_MISSION_JOINING);
    EXPECT_EQ(Rec().seen[1].words, (std::vector<uint32_t>{8, 0, MISSION_ORIGIN_SERVER}));
    EXPECT_FALSE(Ctx().stateFlags & MISSION_STATE_CONNECT_DONE) << "the next connection decides";
    EXPECT_EQ(Ctx().join.resumable, 1u);
    // Not joining (the deferred join ended): at once; -3 keeps the territory.
    Ctx().stateFlags &= ~MISSION_STATE_JOINING;
    // 0xFD is -3 as a signed byte, so the territory stays at the 4 set by the first transfer.
    ASSERT_TRUE(m_link->Inject({MISSION_SRV_TRANSFER, uintptr_t(ADDRESS), 99, 0xFD, 7, 0, 6}));
    EXPECT_EQ(NetCliGetTerritory(), 4);
    // The count includes the deferred join's broadcast, as the list is not emptied in between.
    EXPECT_EQ(Seen(UI_MSG_MISSION_JOINING).size(), 2u);
}

TEST_F(MissionCli, RequestResultsJoinRedirectOrReachTheInterface) {
    const struct {
        const char* what;
        uint32_t travelKind;
        uint32_t result;
        uint32_t mission;
        uint32_t joins;     // UI_MSG_MISSION_JOINING
        uint32_t resumable; // of the join
        bool redirect;      // a kind-3 request recorded
        bool connectResult; // UI_MSG_MISSION_CONNECT_RESULT
    } cases[] = {
        {"0, a resumable mission", TRAVEL_REQUEST_DEFAULT, 0, 8, 1, 1, false, false},
        {"0, an outpost", TRAVEL_REQUEST_DEFAULT, 0, 7, 1, 0, false, false},
        {"1 is silent", TRAVEL_REQUEST_DEFAULT, 1, 0, 0, 0, false, false},
        {"20 after a game request", TRAVEL_REQUEST_GAME, 20, 0, 0, 0, true, false},
        {"20 after the default request", TRAVEL_REQUEST_DEFAULT, 20, 0, 0, 0, false, true},
        {"another code", TRAVEL_REQUEST_DEFAULT, 42, 0, 0, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MissionCliResetForTest();
        Rec().seen.clear();
        // The cancelled bit is set beforehand to show that any answer clears it, and that it does
        // not hold back the join of a result of 0.
        Ctx().stateFlags = MISSION_STATE_REQUESTING | MISSION_STATE_REQUEST_CANCELLED;
        Ctx().travel.kind = c.travelKind;
        RequestResult(c.result, 12, c.mission, 0xB0);
        EXPECT_FALSE(Ctx().stateFlags & MISSION_STATE_REQUEST_CANCELLED);
        const auto joins = Seen(UI_MSG_MISSION_JOINING);
        ASSERT_EQ(joins.size(), c.joins);
        if (c.joins) {
            EXPECT_EQ(joins[0].words[2], MISSION_ORIGIN_SERVER);
            // The server's record has no resumable field here; the value follows from the mission,
            // 1 for mission 8 and 0 for the outpost 7.
            EXPECT_EQ(Ctx().join.resumable, c.resumable);
            EXPECT_EQ(Ctx().join.value, 77u);
            EXPECT_EQ(Ctx().join.serverValue, 12u);
        }
        // No case starts with this kind, so finding it means the client has recorded a new request
        // of its own. The requesting bit then stays set because that request is still open.
        EXPECT_EQ(Ctx().travel.kind == TRAVEL_REQUEST_MISSION, c.redirect);
        EXPECT_EQ(bool(Ctx().stateFlags & MISSION_STATE_REQUESTING), c.redirect);
        const auto answers = Seen(UI_MSG_MISSION_CONNECT_RESULT);
        ASSERT_EQ(answers.size(), c.connectResult ? 1u : 0u);
        if (c.connectResult) {
            EXPECT_EQ(answers[0].words[0], c.result);
            // Word 0 is the result, words 1-6 are the 24-byte address and word 7 begins the block,
            // so the record is rearranged on its way from the network event to the interface.
            EXPECT_EQ(answers[0].words[1], LoadU32(ADDRESS));
            EXPECT_EQ(answers[0].words[7], 0xB0u) << "the block's first word";
        }
    }
}

TEST_F(MissionCli, ALossResetsEveryClientOnceInOrderAndKeepsAResumableRecord) {
    // The order is part of the contract: the manifest and the mission context go first, then the
    // clients that hold state of their own.
    const std::vector<std::string> order = {"MissionCliManifestReset",
                                            "MissionCliContextReset",
                                            "AccountCliReset",
                                            "CineCliReset",
                                            "CommCliReset",
                                            "PartyCliReset",
                                            "CharCliReset",
                                            "ItemCliReset",
                                            "GuildCliReset",
                                            "TradeCliReset"};
    const struct {
        const char* what;
        bool connected;
        bool timer;
        uint32_t reason;
        bool recordKept;
    } cases[] = {
        {"reason 7 while the record is kept up", true, true, 7, true},
        {"another reason", true, true, 5, false},
        {"reason 7 without the record's timer", true, false, 7, false},
        {"before the connection was up", false, true, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MissionCliResetForTest();
        Rec().seen.clear();
        Rec().resets.clear();
        MissionCliSetCharacterKey(KEY);
        // Resumable is 1 in each case, so whether the record survives depends only on the reason
        // and the timer.
        Ctx().join = {99, 8, 1, {}, 6, 0, 0};
        if (c.connected)
            Connected(0);
        Load(8, MISSION_MAP_GAME, 0);
        if (c.timer)
            MissionCliStartResumeTimer();
        // Moves the clock on after the timer's first write, so the stamp checked below can only
        // come from a second write made by the loss.
        Rec().minutes += 3;
        Lost(c.reason);
        EXPECT_EQ(ResumeBytes().size(), c.recordKept ? 73u : 0u);
        if (c.recordKept) {
            EXPECT_EQ(LoadU32(ResumeBytes().data() + 65), Rec().minutes) << "rewritten";
        }
        EXPECT_FALSE(Ctx().stateFlags & MISSION_STATE_RESUME_TIMER);
        const auto lost = Seen(UI_MSG_MISSION_CONNECTION_LOST);
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].words[0], c.reason);
        // Without a connection there was nothing to reset, but the loss is still broadcast and the
        // record still handled.
        EXPECT_EQ(Rec().resets, c.connected ? order : std::vector<std::string>());
        EXPECT_FALSE(MissionCliIsConnected());
        if (c.connected) {
            EXPECT_EQ(MissionCliGetMissionId(), MISSIONS) << "the instance is forgotten";
        }
        // The context reset leaves this field out on purpose of its callers: after a loss the
        // player's own mission can still be asked for.
        EXPECT_EQ(MissionCliGetPlayerMissionId(), 8u) << "the reset keeps it";
    }
    // Stopping while connected resets the same way and drops the record.
    Rec().resets.clear();
    Connected(0);
    MissionCliStartResumeTimer();
    MissionCliStop();
    EXPECT_EQ(Rec().resets, order);
    EXPECT_EQ(ResumeBytes(), "");
}

// The clients above the mission client are reset through the tables they install, in the
// loss's order; without the tables a loss resets only what sits below.
std::vector<std::string> s_upperResets;

TEST_F(MissionCli, ALossResetsTheClientsAboveThroughTheirTables) {
    // The callbacks are captureless, so they record through the namespace-scope list. Static
    // storage keeps the tables valid until they are uninstalled below.
    static const MissionCliCharServices charServices = {
        .reset = [] { s_upperResets.push_back("char"); }};
    static const MissionCliCineServices cineServices = {
        .reset = [] { s_upperResets.push_back("cine"); }};
    static const MissionCliPartyServices partyServices = {
        .reset = [] { s_upperResets.push_back("party"); },
        .getOwnPartyId = [] { return 0u; },
        .isEntering = [] { return false; },
        .isEnteringOrServerBit = [] { return false; },
        .testFlag7 = [] { return false; },
        .battlesChanged = [] {},
    };
    MissionCliCharServicesInstall(&charServices);
    MissionCliCineServicesInstall(&cineServices);
    MissionCliPartyServicesInstall(&partyServices);
    s_upperResets.clear();
    Connected(0);
    Lost(5);
    // The order is the loss's own, not the char, cine, party order in which the tables were
    // installed.
    EXPECT_EQ(s_upperResets, (std::vector<std::string>{"cine", "party", "char"}));

    // Uninstalling also keeps these callbacks from running in later tests of the same process.
    MissionCliCharServicesInstall(nullptr);
    MissionCliCineServicesInstall(nullptr);
    MissionCliPartyServicesInstall(nullptr);
    s_upperResets.clear();
    Connected(0);
    Lost(5);
    EXPECT_TRUE(s_upperResets.empty());
    // Ten steps a loss, twice. A missing table skips only the call upward, not the step.
    EXPECT_EQ(Rec().resets.size(), 20u) << "both losses ran every step";
}

TEST_F(MissionCli, NothingIsSentBetweenGames) {
    NetCliSetGameConnectionForTest(nullptr);
    // With a connection, the load and the connect together would send the languages, and the
    // failed map load would send its report. The link is still there to be read, but the client no
    // longer has it.
    Load(7, MISSION_MAP_OUTPOST, 0);
    Connected(0);
    Rec().mapLoads = {false};
    LoadWithMap(7, 300, 0);
    EXPECT_TRUE(m_link->Captured().empty());
    EXPECT_TRUE(MissionCliIsConnected());
}

TEST_F(MissionCli, CancellingClearsTheTravelWhenTheNetworkAnswers) {
    Ctx().stateFlags = MISSION_STATE_REQUESTING | MISSION_STATE_JOINING;
    EXPECT_TRUE(MissionCliIsTravelling());
    // Cancelling only marks the two operations. The travel bits stay until the network has
    // answered both, since an answer is still on its way.
    MissionCliCancelRequests();
    EXPECT_TRUE(Ctx().stateFlags & MISSION_STATE_REQUEST_CANCELLED);
    EXPECT_TRUE(Ctx().stateFlags & MISSION_STATE_JOIN_CANCELLED);
    RequestResult(1, 0, 0);
    Connected(1);
    EXPECT_FALSE(MissionCliIsTravelling());
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(Ctx().stateFlags & (MISSION_STATE_REQUEST_CANCELLED | MISSION_STATE_JOIN_CANCELLED),
              0u);
}

TEST_F(MissionCli, RetryRepeatsTheRecordedRequest) {
    const uint8_t args[16] = {1, 2, 3};
    MissionCliRequestGame(5, args);
    EXPECT_EQ(Ctx().travel.kind, TRAVEL_REQUEST_GAME);
    Ctx().travel.gameType = 5;
    // Clears the requesting bit left by the first request, so the travelling check below can only
    // be satisfied by the retry.
    Ctx().stateFlags = 0;
    MissionCliRetryRequest();
    EXPECT_TRUE(MissionCliIsTravelling());
    EXPECT_EQ(Ctx().travel.kind, TRAVEL_REQUEST_GAME);
    EXPECT_EQ(Ctx().travel.args[2], 3);
    // A redirect overwrites the recorded request, so a retry after it would repeat the mission
    // request and not the game request.
    MissionCliRedirect(3, 8, -3, 2, 9);
    EXPECT_EQ(Ctx().travel.kind, TRAVEL_REQUEST_MISSION);
    EXPECT_EQ(Ctx().travel.mission, 8u);
    MissionCliResetForTest();
    MissionCliRetryRequest();
    EXPECT_FALSE(MissionCliIsTravelling()) << "no recorded request: nothing";
}

using MissionCliDeathTest = MissionCli;

// The alias reuses the fixture under a suite name ending in DeathTest, which googletest runs ahead
// of the other suites.
TEST_F(MissionCliDeathTest, ASecondConnectionWithoutALossIsAProgramError) {
    Connected(0);
    // Runs in a child process, so the parent keeps its first connection and can go on to the next
    // check.
    EXPECT_DEATH(Connected(0), "PLAYER_FLAG_CONNECTED");
    EXPECT_DEATH(MissionCliRedirect(17, 1, -3, 0, 0), "gameType < GAME_TYPES");
}

} // namespace
