#include "platform/os/ostcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// A connected pair over loopback: the client's socket and the one the listener accepted.
struct Pair {
    int listener = OS_TCP_NONE;
    int client = OS_TCP_NONE;
    int server = OS_TCP_NONE;
    Pair() {
        unsigned port = 0;
        listener = OsTcpListen(OS_TCP_LOOPBACK, 0, &port);
        client = OsTcpConnect(OS_TCP_LOOPBACK, port, 5000, nullptr);
        server = OsTcpAccept(listener, 5000, nullptr);
    }
    ~Pair() {
        OsTcpClose(client);
        OsTcpClose(server);
        OsTcpClose(listener);
    }
};

TEST(OsTcp, LoopbackCarriesBytesBothWaysAndSeesTheClose) {
    Pair pair;
    ASSERT_NE(pair.client, OS_TCP_NONE);
    ASSERT_NE(pair.server, OS_TCP_NONE);
    ASSERT_TRUE(OsTcpSendAll(pair.client, "helo x\r\n", 8, 5000, nullptr));
    char buffer[64] = {};
    unsigned got = 0;
    while (got < 8) {
        const int n = OsTcpRecv(pair.server, buffer + got, sizeof(buffer) - got, 5000, nullptr);
        ASSERT_GT(n, 0) << "the server lost the client's bytes";
        got += unsigned(n);
    }
    EXPECT_EQ(std::string(buffer, got), "helo x\r\n");

    ASSERT_TRUE(OsTcpSendAll(pair.server, "250 ok\r\n", 8, 5000, nullptr));
    OsTcpClose(pair.server);
    pair.server = OS_TCP_NONE;
    got = 0;
    int n;
    while ((n = OsTcpRecv(pair.client, buffer + got, sizeof(buffer) - got, 5000, nullptr)) > 0)
        got += unsigned(n);
    EXPECT_EQ(n, 0) << "a closed peer reads as 0, not as a failure";
    EXPECT_EQ(std::string(buffer, got), "250 ok\r\n");
}

TEST(OsTcp, SilentPeerTimesOut) {
    Pair pair;
    ASSERT_NE(pair.server, OS_TCP_NONE);
    char buffer[8];
    EXPECT_EQ(OsTcpRecv(pair.client, buffer, sizeof(buffer), 0, nullptr), -1);
}

TEST(OsTcp, AbortEndsWaitsNowAndLater) {
    Pair pair;
    ASSERT_NE(pair.server, OS_TCP_NONE);
    OsTcpAbort* abort = OsTcpAbortCreate();
    ASSERT_NE(abort, nullptr);
    EXPECT_FALSE(OsTcpAbortIsRaised(abort));
    int result = 0;
    // The reader waits without time limit; only the abort can end it.
    std::thread reader([&] {
        char buffer[8];
        result = OsTcpRecv(pair.client, buffer, sizeof(buffer), OS_TCP_FOREVER, abort);
    });
    OsTcpAbortRaise(abort);
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(OsTcpAbortIsRaised(abort));
    EXPECT_EQ(OsTcpAccept(pair.listener, OS_TCP_FOREVER, abort), OS_TCP_NONE);
    EXPECT_FALSE(OsTcpSendAll(pair.client, "x", 1, OS_TCP_FOREVER, abort));
    OsTcpAbortClose(abort);
}

TEST(OsTcp, ConnectFailsCleanly) {
    unsigned port = 0;
    const int listener = OsTcpListen(OS_TCP_LOOPBACK, 0, &port);
    ASSERT_NE(listener, OS_TCP_NONE);
    OsTcpClose(listener); // nobody listens there now
    EXPECT_EQ(OsTcpConnect(OS_TCP_LOOPBACK, port, 5000, nullptr), OS_TCP_NONE);
    EXPECT_EQ(OsTcpConnect(OS_TCP_LOOPBACK, 0, 5000, nullptr), OS_TCP_NONE);
    EXPECT_EQ(OsTcpConnect(OS_TCP_LOOPBACK, 70000, 5000, nullptr), OS_TCP_NONE);
}

TEST(OsTcp, ResolveGivesIpv4Addresses) {
    uint32_t addresses[4] = {};
    ASSERT_EQ(OsTcpResolve("127.0.0.1", addresses, 4), 1u);
    EXPECT_EQ(addresses[0], OS_TCP_LOOPBACK);
    EXPECT_EQ(OsTcpResolve("", addresses, 4), 0u);
    EXPECT_EQ(OsTcpResolve("127.0.0.1", addresses, 0), 0u);
    EXPECT_EQ(OsTcpResolve("no-such-host.invalid", addresses, 4), 0u);
}

} // namespace
