// The game-server connection against the loopback game server.
#include <gtest/gtest.h>

#include <cstring>

#include "hv/net/cli/netclitest.h"

namespace {

using namespace netclitest;

// Runs the client's game connection against a scripted peer, with the timers fired by hand so that
// no test waits for a real delay. Each test hands a GamePeerConfig to Start, which brings up the
// peer, the login peer and the client and logs in; only then can Join ask for the game. From there
// the tests pump until an event or a peer-side record appears and check its bytes. The peer handle
// is shared by the fixture's methods and the test bodies.
class NetCliGame : public NetCliTest {
protected:
    void Start(const GamePeerConfig& config) {
        game = GamePeerStart(config);
        ASSERT_NE(game, nullptr);
        StartLoginPeer();
        ASSERT_TRUE(StartClient(GamePeerGetPort(game)));
        ASSERT_TRUE(LogIn());
    }
    bool Join(size_t count) {
        // Laid out like a socket address: family 2, the port in network order (0x17, 0x70 is
        // 6000), then 127.0.0.1.
        uint8_t address[24] = {2, 0, 0x17, 0x70, 127, 0, 0, 1}; // the port is replaced
        NetCliJoinGame(1, 2, address, 3, 4, 5);
        return PumpUntilSeen(NETCLI_EVENT_JOIN, count);
    }
    // The grace timer closes the connection; true once it is destroyed.
    bool CloseByTimer(EventHandler handler) {
        return FireTimer(handler) && Pump([] { return !NetCliIsJoining(); });
    }
};

// The leave handler is internal to the client, so it is recognised by its delay of 4 seconds. The
// keep-alive's delay, about 120 seconds, cannot match. Null means that no leave is under way.
EventHandler LeaveTimerHandler() {
    for (const Timer& timer : TheEnv().timers) {
        if (timer.seconds == 4.0f)
            return timer.handler;
    }
    return nullptr;
}

TEST_F(NetCliGame, JoinSendsThePreambleAndHandlesItsMessages) {
    GamePeerConfig config;
    // Each entry is a message id and its values. The notice (14) comes last, so once its event is
    // seen the three pings (13) before it have been handled too.
    config.script = {{13, 30},
                     {13, 5001},
                     {13, 40},
                     {12},
                     {14, 9, 10, uintptr_t(u"first"), uintptr_t(u"second")}};
    Start(config);
    ASSERT_TRUE(Join(1));
    const Event join = Seen(NETCLI_EVENT_JOIN)[0];
    ASSERT_EQ(join.data.size(), 48u);
    EXPECT_EQ(join.Word(0), 0u);
    EXPECT_EQ(join.Word(4), 1u);
    EXPECT_EQ(join.Word(8), 2u);
    // The address starts at offset 12 of the record, after three words, so its byte 4, the 127,
    // lies at 16. Its 24 bytes end at 36, where the next argument follows.
    EXPECT_EQ(join.data[16], 127);
    EXPECT_EQ(join.Word(36), 3u);
    EXPECT_EQ(join.Word(44), 5u);
    EXPECT_TRUE(NetCliGetGameConnection());

    ASSERT_TRUE(Pump([&] { return GamePeerPreambles(game).size() == 1; }));
    const auto preambles = GamePeerPreambles(game);
    // The join's arguments appear in little-endian order: 1, 2 and 3 before the two keys, 4 and 5
    // after them.
    std::vector<uint8_t> expected = {0x00, 0x05, 0x0C, 0x00, 0xDB, 0x91, 0, 0, 1, 0, 0, 0,
                                     1,    0,    0,    0,    2,    0,    0, 0, 3, 0, 0, 0};
    expected.insert(expected.end(), 16, 0xAC); // account key, unciphered
    expected.insert(expected.end(), 16, 0xCC); // character key
    expected.insert(expected.end(), {4, 0, 0, 0, 5, 0, 0, 0});
    EXPECT_EQ(preambles[0], expected);

    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_NOTICE_46));
    EXPECT_EQ(Seen(NETCLI_EVENT_PING).size(), 3u) << "every ping posts, even one not kept";
    uint32_t last = 0, average = 0;
    NetCliGetPing(&last, &average);
    EXPECT_EQ(last, 40u);
    // (30 + 40) / 2 is 35; with 5001 counted the average would be 1690.
    EXPECT_EQ(average, 35u) << "5001 ms is not kept";
    const Event notice = Seen(NETCLI_EVENT_NOTICE_46)[0];
    // Two words and two texts of 512 two-byte characters: 8 + 2 * 1024 = 2056.
    ASSERT_EQ(notice.data.size(), 2056u);
    EXPECT_EQ(notice.Word(0), 9u);
    EXPECT_EQ(notice.Word(4), 10u);
    EXPECT_EQ(notice.Text(8, 512), u"first");
    EXPECT_EQ(notice.Text(8 + 1024, 512), u"second");
    ASSERT_TRUE(GamePeerWaitReceived(game, 9, 1));
    EXPECT_EQ(LoadU32(GamePeerReceived(game, 9)[0].data() + 4), 40u) << "no frame rate: 40 ms";

    // Leaving twice sends one leave message and arms one timer.
    NetCliLeaveGame();
    NetCliLeaveGame();
    ASSERT_TRUE(Pump([&] { return !GamePeerReceived(game, 8).empty(); }));
    EXPECT_EQ(GamePeerReceived(game, 8).size(), 1u);
    EXPECT_EQ(NetCliGameStatus(), 1u);
    EventHandler timer = LeaveTimerHandler();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(TheEnv().timers.size(), 2u) << "keep-alive and one leave timer";
    ASSERT_TRUE(CloseByTimer(timer));
    EXPECT_EQ(NetCliGetGameConnection(), nullptr);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_GAME_LOST));
    EXPECT_EQ(Seen(NETCLI_EVENT_GAME_LOST)[0].Word(0), 1u) << "the end of a leave: status 1";
}

TEST_F(NetCliGame, ASecondJoinWaitsForTheFirstConnectionToGo) {
    Start(GamePeerConfig());
    ASSERT_TRUE(Join(1));
    ASSERT_TRUE(Pump([&] { return GamePeerPreambles(game).size() == 1; }));
    uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};
    NetCliJoinGame(6, 7, address, 8, 9, 10);
    EXPECT_TRUE(NetCliIsJoining()) << "the first connection is still open";
    EXPECT_EQ(Seen(NETCLI_EVENT_JOIN).size(), 1u) << "still waiting for the first to close";
    EventHandler timer = LeaveTimerHandler();
    ASSERT_NE(timer, nullptr) << "the second join left the game";
    ASSERT_TRUE(FireTimer(timer));
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_JOIN, 2));
    EXPECT_EQ(Seen(NETCLI_EVENT_JOIN)[1].Word(0), 0u);
    // The 6 shows that this event belongs to the second join, which could go ahead only after the
    // fired timer closed the first connection.
    EXPECT_EQ(Seen(NETCLI_EVENT_JOIN)[1].Word(4), 6u);
    EXPECT_TRUE(Pump([&] { return GamePeerPreambles(game).size() == 2; }));
}

TEST_F(NetCliGame, LossIsEvent31WithTheStatus) {
    GamePeerConfig config;
    // Closing after the script lets message 11 deliver its 77 first; the loss event must then
    // carry that value.
    config.fault = GAMEPEER_FAULT_CLOSE_AFTER_SCRIPT;
    config.script = {{11, 77}};
    Start(config);
    ASSERT_TRUE(Join(1));
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_GAME_LOST));
    EXPECT_EQ(Seen(NETCLI_EVENT_GAME_LOST)[0].Word(0), 77u);
    // The loss event alone does not show that the connection is destroyed, so this is waited for
    // before the pointer is checked.
    ASSERT_TRUE(Pump([] { return !NetCliIsJoining(); }));
    EXPECT_EQ(NetCliGetGameConnection(), nullptr);
}

TEST_F(NetCliGame, AFailedKeyExchangeEndsTheJoinWithItsCode) {
    GamePeerConfig config;
    config.fault = GAMEPEER_FAULT_ERROR_RECORD;
    config.errorCode = 0x33;
    Start(config);
    // A failed join posts the join event as well; word 0 holds the error code, where a join that
    // worked has 0.
    ASSERT_TRUE(Join(1));
    EXPECT_EQ(Seen(NETCLI_EVENT_JOIN)[0].Word(0), 0x33u);
}

} // namespace
