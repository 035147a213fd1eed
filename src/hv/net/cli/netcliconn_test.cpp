// Server connections: retries and their log lines, lookup generations, and stop with
// connects and lookups still pending.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hv/net/cli/netclitest.h"

namespace {

using namespace netclitest;

// A loopback port nothing listens on: bound, then closed.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t bytes = sizeof(address);
    bind(fd, reinterpret_cast<sockaddr*>(&address), bytes);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &bytes);
    close(fd);
    return ntohs(address.sin_port);
}

class NetCliConn : public NetCliTest {};

TEST_F(NetCliConn, LoginConnectIsRetriedOnceThenFails) {
    LogLines log;
    const std::u16string address = u"127.0.0.1:" + Num(ClosedPort());
    NetCliSetLoginServer(address.c_str());
    ASSERT_TRUE(NetCliStart(0));
    ASSERT_TRUE(Pump([] { return NetCliCheckLoginConn() == NET_RESULT_NO_CONNECTION; }));
    auto lines = log.Take();
    EXPECT_EQ(CountContaining(lines, "2 Retrying auth server connection"), 1u);
    EXPECT_EQ(CountContaining(lines, "1 AuthSrv (127.0.0.1:"), 1u);

    // A transaction asks again: one more attempt with its retry, then 58.
    NetCliStoreSimpleRequest();
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_STORE_SIMPLE));
    EXPECT_EQ(Seen(NETCLI_EVENT_STORE_SIMPLE)[0].Word(0), uint32_t(NET_RESULT_NO_CONNECTION));
    EXPECT_EQ(CountContaining(log.Take(), "2 Retrying auth server connection"), 1u);
}

TEST_F(NetCliConn, GameConnectIsRetriedTwiceThenFailsWith5) {
    StartLoginPeer();
    ASSERT_TRUE(StartClient(ClosedPort()));
    LogLines log;
    uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};
    NetCliJoinGame(1, 2, address, 3, 4, 5);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_JOIN));
    EXPECT_EQ(Seen(NETCLI_EVENT_JOIN)[0].Word(0), uint32_t(NET_RESULT_GAME_CONN_FAILED));
    EXPECT_EQ(CountContaining(log.Take(), "2 Retrying game server connection"), 2u);
    EXPECT_FALSE(NetCliIsJoining());
}

TEST_F(NetCliConn, LookupResultsCountOnlyForTheCurrentGeneration) {
    NetCliSetLoginServer(u"not an address"); // no explicit address: the name is looked up
    ASSERT_TRUE(NetCliStart(0));
    EXPECT_EQ(NetCliGetGeneration(), 0u);
    EXPECT_EQ(NetCliCheckLoginConn(), NET_PENDING) << "the lookup is under way";
    StartLoginPeer();
    ExeAddr address;
    ExeAddrSet(&address, 0x7F000001, LoginPeerGetPort(login));
    NetCliLookupResult(5, 1, &address);
    EXPECT_EQ(NetCliGetAddressCount(), 0u) << "an older generation's result is dropped";
    // The real lookup of the test domain finds nothing: no address is known.
    ASSERT_TRUE(Pump([] {
        return NetCliCheckLoginConn() == NET_RESULT_NO_ADDRESS && NetCliOutstanding() == 0;
    }));
    // A result for the current generation connects to what it found.
    NetCliLookupResult(0, 1, &address);
    EXPECT_EQ(NetCliGetAddressCount(), 1u);
    ASSERT_TRUE(PumpUntilSeen(NETCLI_EVENT_SERVER_HELLO));
}

TEST_F(NetCliConn, StopWaitsForPendingConnectsAndLookups) {
    NetCliSetLoginServer(u"not an address");
    ASSERT_TRUE(NetCliStart(ClosedPort()));
    uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};
    NetCliJoinGame(0, 0, address, 0, 0, 0);
    NetCliStop();
    EXPECT_EQ(NetCliOutstanding(), 0u);
    EXPECT_EQ(NetCliGetGameConnection(), nullptr);
}

} // namespace
