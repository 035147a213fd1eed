#include "platform/os/ossocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/ossockettest.h"

namespace {

constexpr uint32_t MSG_SOCKET = 0x8000;
constexpr uint32_t MSG_GIVE_UP = 0x7FFF; // posted when a test waited a minute in vain
constexpr uint32_t MSG_OTHER = 0x0400;

// The queue of one test, owned by the test's thread. A helper posts MSG_GIVE_UP after a
// minute so that a missing event fails the test instead of hanging it.
class Queue {
public:
    Queue() : m_select(OsSelectCreate()), m_guard([this] { Guard(); }) {}
    ~Queue() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_guard.join();
        OsSelectDestroy(m_select);
    }
    OsSelect* Get() { return m_select; }

    OsSelectMsg Next() {
        OsSelectMsg msg;
        OsSelectGet(m_select, &msg);
        return msg;
    }

    // The next event of the socket, skipping nothing: a message of another kind fails.
    uint32_t NextEvent(OsSocket* socket, unsigned* error) {
        const OsSelectMsg msg = Next();
        EXPECT_EQ(msg.message, MSG_SOCKET) << "no socket event came";
        EXPECT_EQ(msg.wParam, OsSocketHandle(socket));
        *error = OsSelectError(msg.lParam);
        return OsSelectEvent(msg.lParam);
    }

private:
    void Guard() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_done) {
            if (!m_changed.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; }))
                OsSelectPost(m_select, MSG_GIVE_UP, 0, 0);
        }
    }

    OsSelect* m_select;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    std::thread m_guard;
};

OsSocket* Connect(Queue& queue, uint16_t port, unsigned* result) {
    unsigned error = 0;
    OsSocket* socket = OsSocketCreate(&error);
    EXPECT_NE(socket, nullptr);
    EXPECT_EQ(error, 0u);
    OsSelectAsync(queue.Get(), socket, MSG_SOCKET,
                  OS_SOCK_READ | OS_SOCK_WRITE | OS_SOCK_CONNECT | OS_SOCK_CLOSE);
    *result = OsSocketConnect(socket, TEST_LOOPBACK, port);
    return socket;
}

} // namespace

TEST(OsSocket, ConnectToListenerReportsConnectThenWrite) {
    TestPeer peer;
    Queue queue;
    unsigned result;
    OsSocket* socket = Connect(queue, peer.Port(), &result);
    EXPECT_TRUE(result == 0 || result == OS_SOCK_EWOULDBLOCK) << result;
    unsigned error = 1;
    EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_CONNECT);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_WRITE);
    EXPECT_EQ(OsSocketPendingError(socket), 0u);
    uint32_t ip;
    uint16_t port;
    EXPECT_EQ(OsSocketGetPeer(socket, &ip, &port), 0u);
    EXPECT_EQ(ip, TEST_LOOPBACK);
    EXPECT_EQ(port, peer.Port());
    OsSocketClose(socket);
}

TEST(OsSocket, RefusedConnectReportsItsErrorThroughTheQueue) {
    Queue queue;
    unsigned result;
    OsSocket* socket = Connect(queue, TestPeer::RefusedPort(), &result);
    unsigned error = 0;
    EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_CONNECT);
    EXPECT_EQ(error, OS_SOCK_ECONNREFUSED);
    EXPECT_EQ(OsSocketPendingError(socket), OS_SOCK_ECONNREFUSED);
    uint32_t ip;
    uint16_t port;
    EXPECT_NE(OsSocketGetPeer(socket, &ip, &port), 0u);
    // Nothing else follows a failed connect: the next message is one posted after it.
    OsSelectPost(queue.Get(), MSG_OTHER, 7, 8);
    const OsSelectMsg msg = queue.Next();
    EXPECT_EQ(msg.message, MSG_OTHER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, 8u);
    OsSocketClose(socket);
}

TEST(OsSocket, ReadEventComesOncePerReceiveAndCloseFollowsThePeer) {
    TestPeer peer;
    Queue queue;
    unsigned result;
    OsSocket* socket = Connect(queue, peer.Port(), &result);
    const int accepted = peer.Accept();
    ASSERT_GE(accepted, 0);
    unsigned error;
    ASSERT_EQ(queue.NextEvent(socket, &error), OS_SOCK_CONNECT);
    ASSERT_EQ(queue.NextEvent(socket, &error), OS_SOCK_WRITE);

    ASSERT_TRUE(TestPeer::SendAll(accepted, "hello"));
    EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_READ);
    std::string got;
    char buffer[64];
    while (got.size() < 5) {
        const int bytes = OsSocketRecv(socket, buffer, sizeof(buffer), &error);
        if (bytes < 0) {
            ASSERT_EQ(error, OS_SOCK_EWOULDBLOCK);
            EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_READ);
            continue;
        }
        got.append(buffer, size_t(bytes));
    }
    EXPECT_EQ(got, "hello");

    close(accepted);
    // The hang-up shows as a read (which gives end of file) and one close event.
    EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_READ);
    EXPECT_EQ(OsSocketRecv(socket, buffer, sizeof(buffer), &error), 0);
    EXPECT_EQ(queue.NextEvent(socket, &error), OS_SOCK_CLOSE);
    EXPECT_EQ(error, 0u);
    OsSelectPost(queue.Get(), MSG_OTHER, 0, 0);
    EXPECT_EQ(queue.Next().message, MSG_OTHER) << "a hung-up socket reported again";
    OsSocketClose(socket);
}

TEST(OsSocket, PostFromAnotherThreadWakesTheOwner) {
    Queue queue;
    std::thread poster([&] { OsSelectPost(queue.Get(), MSG_OTHER, 1, 2); });
    const OsSelectMsg msg = queue.Next();
    poster.join();
    EXPECT_EQ(msg.message, MSG_OTHER);
    EXPECT_EQ(msg.wParam, 1u);
}

TEST(OsSocket, ClosingARegisteredSocketWhileTheOwnerPollsIsSafe) {
    TestPeer peer;
    Queue queue;
    unsigned result;
    OsSocket* socket = Connect(queue, peer.Port(), &result);
    unsigned error;
    ASSERT_EQ(queue.NextEvent(socket, &error), OS_SOCK_CONNECT);
    ASSERT_EQ(queue.NextEvent(socket, &error), OS_SOCK_WRITE);
    // The owner sleeps in the queue while another thread closes the socket.
    std::thread closer([&] {
        OsSocketClose(socket);
        OsSelectPost(queue.Get(), MSG_OTHER, 0, 0);
    });
    EXPECT_EQ(queue.Next().message, MSG_OTHER);
    closer.join();
    const int accepted = peer.Accept();
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(TestPeer::WaitClosed(accepted)) << "the closed socket's connection stayed up";
    close(accepted);
}

TEST(OsSocket, NoDelayOptionReadsBackAsSet) {
    unsigned error;
    OsSocket* socket = OsSocketCreate(&error);
    ASSERT_NE(socket, nullptr);
    EXPECT_TRUE(OsSocketSetNoDelay(socket, true));
    EXPECT_TRUE(OsSocketGetNoDelay(socket));
    EXPECT_TRUE(OsSocketSetNoDelay(socket, false));
    EXPECT_FALSE(OsSocketGetNoDelay(socket));
    EXPECT_TRUE(OsSocketSetBuffers(socket, 65535, 65535));
    OsSocketClose(socket);
}
