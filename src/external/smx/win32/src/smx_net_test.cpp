/*
 * Exercises the socket layer over real loopback connections, so the tests need no outside network.
 * LoopbackPair listens, connects and accepts within one thread; tests then write on the peer's
 * side and read on the client's. A test that closes the peer early sets it to OS_NET_NONE, so that
 * the destructor does not close the same handle twice.
 */
#include "external/smx/src/smx_os.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Smx;

namespace {

// A connected pair over loopback: the library's side and the peer's side.
struct LoopbackPair {
    int listener = OS_NET_NONE;
    int client = OS_NET_NONE;
    int peer = OS_NET_NONE;

    LoopbackPair() {
        // Port 0 lets the system pick a free port, which comes back in port for the connect.
        unsigned port = 0;
        EXPECT_EQ(OsNetListen(0, &listener, &port), ResultOk);
        EXPECT_EQ(OsNetConnect("127.0.0.1", port, &client), ResultOk);
        Result result;
        // Accept does not wait, so it is polled until the connection arrives.
        while ((result = OsNetAccept(listener, &peer)) == ResultNetWouldBlock)
            OsSleep(1);
        EXPECT_EQ(result, ResultOk);
    }
    ~LoopbackPair() {
        OsNetClose(client);
        OsNetClose(peer);
        OsNetClose(listener);
    }
};

} // namespace

// The peer sends everything and closes before the first read, so the steps run through one fixed
// stream, each going on where the last stopped.
TEST(SmxOsNet, ReadLineSplitsDropsCarriageReturnsAndCutsAtCapacity) {
    LoopbackPair pair;
    const std::string sent = "HTTP/1.1 200 OK\r\nabcdefghij\n\nlast";
    uint32_t done = 0;
    ASSERT_EQ(OsNetWrite(pair.peer, sent.data(), uint32_t(sent.size()), &done), ResultOk);
    EXPECT_EQ(done, sent.size());
    OsNetClose(pair.peer);
    pair.peer = OS_NET_NONE;
    // With capacity 5 the line is four characters and a terminator, and the e is used up without
    // being returned. The last step shows that a closed connection still gives ResultOk and an
    // empty line.
    struct Step {
        uint32_t capacity;
        const char* line;
    };
    const Step steps[] = {
        {64, "HTTP/1.1 200 OK"},
        {5, "abcd"}, // five bytes read, four kept, the rest left for the next call
        {64, "fghij"},
        {64, ""},
        {64, "last"}, // the closed connection ends the line
        {64, ""},
    };
    for (const Step& step : steps) {
        // The x fill makes a missing terminator show up in the comparison.
        std::vector<char> buffer(step.capacity, 'x');
        EXPECT_EQ(OsNetReadLine(pair.client, buffer.data(), step.capacity), ResultOk);
        EXPECT_STREQ(buffer.data(), step.line);
    }
}

TEST(SmxOsNet, ArgumentErrors) {
    char buffer[8] = "x";
    EXPECT_EQ(OsNetReadLine(OS_NET_NONE, buffer, 8), ResultNetSocket);
    EXPECT_STREQ(buffer, "") << "the buffer is emptied first";
    EXPECT_EQ(OsNetRead(OS_NET_NONE, buffer, 8, nullptr), ResultNetSocket);
    EXPECT_EQ(OsNetWrite(OS_NET_NONE, buffer, 8, nullptr), ResultNetSocket);
    // Both arguments are bad here, and the null pointer is reported ahead of the socket.
    EXPECT_EQ(OsNetAccept(OS_NET_NONE, nullptr), ResultInvalidParam);
    int socket = 0;
    EXPECT_EQ(OsNetAccept(OS_NET_NONE, &socket), ResultNetSocket);
    LoopbackPair pair;
    EXPECT_EQ(OsNetReadLine(pair.client, nullptr, 8), ResultInvalidParam);
    EXPECT_EQ(OsNetReadLine(pair.client, buffer, 0), ResultInvalidParam);
    EXPECT_EQ(OsNetRead(pair.client, buffer, 0, nullptr), ResultInvalidParam);
    // The pair has already accepted its one connection, so nothing is pending.
    EXPECT_EQ(OsNetAccept(pair.listener, &socket), ResultNetWouldBlock);
}

TEST(SmxOsNet, ReadFillsTheBufferAndReportsTheClose) {
    LoopbackPair pair;
    ASSERT_EQ(OsNetWrite(pair.peer, "0123456789", 10, nullptr), ResultOk);
    char buffer[8];
    uint32_t read = 0;
    EXPECT_EQ(OsNetRead(pair.client, buffer, 6, &read), ResultOk);
    EXPECT_EQ(std::string(buffer, read), "012345");
    OsNetClose(pair.peer);
    pair.peer = OS_NET_NONE;
    // Four of eight bytes arrive before the close: the call reports the end and still delivers
    // them, so a caller must use the count even with ResultEndOfData.
    EXPECT_EQ(OsNetRead(pair.client, buffer, 8, &read), ResultEndOfData);
    EXPECT_EQ(std::string(buffer, read), "6789");
}

TEST(SmxOsNet, ConnectsByHostName) {
    unsigned port = 0;
    int listener = OS_NET_NONE;
    ASSERT_EQ(OsNetListen(0, &listener, &port), ResultOk);
    int socket = OS_NET_NONE;
    ASSERT_EQ(OsNetConnect("localhost", port, &socket), ResultOk);
    EXPECT_NE(socket, OS_NET_NONE);
    OsNetClose(socket);
    OsNetClose(listener);
    // The space makes the name impossible to resolve, so the lookup fails before the port matters.
    EXPECT_EQ(OsNetConnect("no such host.invalid", port, &socket), ResultNetHostLookup);
}

TEST(SmxOsNet, ConnectToAClosedPortFails) {
    unsigned port = 0;
    int listener = OS_NET_NONE;
    ASSERT_EQ(OsNetListen(0, &listener, &port), ResultOk);
    OsNetClose(listener); // the port is now closed
    // Starts as a plausible handle to prove that a failed connect overwrites it.
    int socket = 7;
    EXPECT_EQ(OsNetConnect("127.0.0.1", port, &socket), ResultNetConnect);
    EXPECT_EQ(socket, OS_NET_NONE);
}
