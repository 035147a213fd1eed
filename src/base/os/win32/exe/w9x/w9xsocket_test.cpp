#include "base/os/win32/exe/w9x/w9xsocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "platform/os/ossocket.h"
#include "platform/os/ossockettest.h"

namespace {

// How a client's read notifications consume what they are offered.
enum ConsumeMode {
    CONSUME_ALL,
    CONSUME_FOUR_ONCE, // nothing until four bytes wait, then four, then nothing more
    CONSUME_NOTHING,
};

struct Note {
    unsigned code;
    ExeSocket* socket;
    void* param;
    ExeAddr peer;
    uint8_t firstByte;
    std::string offered; // what a read notification was shown
    std::thread::id thread;
};

// The notifications of one socket. The connect parameter points here; the connect
// notification stores it in the socket's user word for the later ones.
struct Client {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Note> notes;
    std::string received; // the bytes consumed, in order
    ConsumeMode mode = CONSUME_ALL;
    bool consumedOnce = false;
    bool keepOnConnect = true;
    std::string writeOnConnect; // written from inside the connect notification
    ExeSocket* socket = nullptr;
    bool closeOnDisconnect = false; // closes the socket inside its disconnection notice
    std::function<void()> onRead;   // runs first in each read notification, without the lock

    size_t Count(unsigned code) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t count = 0;
        for (const Note& note : notes)
            count += note.code == code;
        return count;
    }
    // True once a notification with the code came.
    bool Wait(unsigned code) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] {
            for (const Note& note : notes)
                if (note.code == code)
                    return true;
            return false;
        });
    }
    bool WaitReceived(size_t bytes) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1),
                                [&] { return received.size() >= bytes; });
    }
    // True once a read notification was offered text containing c.
    bool WaitOffered(char c, std::string* offered) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] {
            for (const Note& note : notes)
                if (note.code == EXE_SOCKET_READ && note.offered.find(c) != std::string::npos) {
                    *offered = note.offered;
                    return true;
                }
            return false;
        });
    }
    Note First(unsigned code) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Note& note : notes)
            if (note.code == code)
                return note;
        return Note{};
    }
};

unsigned Consume(Client* client, unsigned offered) {
    switch (client->mode) {
    case CONSUME_ALL:
        return offered;
    case CONSUME_FOUR_ONCE:
        if (client->consumedOnce || offered < 4)
            return 0;
        client->consumedOnce = true;
        return 4;
    case CONSUME_NOTHING:
        return 0;
    }
    return 0;
}

bool Notify(ExeSocket* socket, unsigned code, void* record, uintptr_t* user) {
    Note note{code, socket, nullptr, {}, 0, {}, std::this_thread::get_id()};
    Client* client;
    if (code == EXE_SOCKET_CONNECTED || code == EXE_SOCKET_CONNECT_FAILED) {
        const auto* connect = static_cast<const ExeSocketConnectRecord*>(record);
        client = static_cast<Client*>(connect->connectParam);
        *user = reinterpret_cast<uintptr_t>(client);
        note.param = connect->connectParam;
        note.peer = connect->peer;
        note.firstByte = connect->firstByte;
        if (code == EXE_SOCKET_CONNECTED && !client->writeOnConnect.empty())
            ExeSocketWrite(socket, client->writeOnConnect.data(),
                           unsigned(client->writeOnConnect.size()));
    } else {
        client = reinterpret_cast<Client*>(*user);
    }
    if (code == EXE_SOCKET_READ && client->onRead)
        client->onRead();
    std::lock_guard<std::mutex> lock(client->mutex);
    if (code == EXE_SOCKET_CONNECTED)
        client->socket = socket;
    if (code == EXE_SOCKET_READ) {
        auto* read = static_cast<ExeSocketReadRecord*>(record);
        note.offered.assign(reinterpret_cast<const char*>(read->data), read->bytes);
        read->consumed = Consume(client, read->bytes);
        client->received.append(reinterpret_cast<const char*>(read->data), read->consumed);
    }
    client->notes.push_back(note);
    client->changed.notify_all();
    if (code == EXE_SOCKET_DISCONNECTED && client->closeOnDisconnect) {
        client->socket = nullptr;
        ExeSocketClose(socket);
    }
    return code == EXE_SOCKET_CONNECTED ? client->keepOnConnect : true;
}

// The same notifications under another procedure, for what must tell procedures apart.
bool NotifyOther(ExeSocket* socket, unsigned code, void* record, uintptr_t* user) {
    return Notify(socket, code, record, user);
}

uint32_t Open(Client& client, uint16_t port, const std::string& initial = "",
              ExeSocketNotifyProc proc = Notify) {
    ExeAddr addr;
    ExeAddrSet(&addr, TEST_LOOPBACK, port);
    uint32_t id = 0;
    const unsigned result = ExeSocketOpen(&id, &addr, proc, nullptr, &client, initial.data(),
                                          unsigned(initial.size()), nullptr, nullptr, 65535, 65535);
    EXPECT_TRUE(result == 0 || result == OS_SOCK_EWOULDBLOCK || result == OS_SOCK_ECONNREFUSED)
        << result;
    EXPECT_NE(id, 0u);
    return id;
}

// A connected socket with its peer's end.
struct Connection {
    TestPeer peer;
    Client client;
    int accepted = -1;
    uint32_t id = 0;

    explicit Connection(int peerRecvBuffer = 0) : peer(peerRecvBuffer) {}
    // Opens (the client is set up by then), accepts and waits for the connect notification.
    ExeSocket* Establish(const std::string& initial = "", ExeSocketNotifyProc proc = Notify) {
        id = Open(client, peer.Port(), initial, proc);
        accepted = peer.Accept();
        EXPECT_GE(accepted, 0);
        EXPECT_TRUE(client.Wait(EXE_SOCKET_CONNECTED)) << "no connect notification";
        // The socket counts as connected once its notification has returned.
        W9xSocketSync();
        std::lock_guard<std::mutex> lock(client.mutex);
        return client.socket;
    }
    // Ends the connection the way an owner does: disconnect, wait for code 2, close.
    void End() {
        ExeSocket* socket;
        {
            std::lock_guard<std::mutex> lock(client.mutex);
            socket = client.socket;
        }
        if (!socket)
            return;
        ExeSocketDisconnect(socket, true);
        EXPECT_TRUE(client.Wait(EXE_SOCKET_DISCONNECTED));
        ExeSocketClose(socket);
    }
    ~Connection() {
        if (accepted >= 0)
            close(accepted);
    }
};

// Holds the socket thread inside a connection's next read notification until released.
struct Gate {
    std::promise<void> entered;
    std::promise<void> go;
    void HoldNextRead(Connection& c, const std::string& data) {
        std::shared_future<void> released = go.get_future().share();
        c.client.onRead = [this, released] {
            entered.set_value();
            released.wait();
        };
        ASSERT_TRUE(TestPeer::SendAll(c.accepted, data));
        entered.get_future().wait();
    }
    void Release() { go.set_value(); }
};

std::string Pattern(size_t bytes, unsigned seed) {
    std::string data(bytes, 0);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = char((i * 131 + i / 997 + seed) & 0xFF);
    return data;
}

} // namespace

TEST(W9xSocket, ConnectGivesPeerAndFirstByteAndSendsInitialDataFirst) {
    Connection c;
    c.client.writeOnConnect = "+late";
    ExeSocket* socket = c.Establish("Xhello");
    ASSERT_NE(socket, nullptr);
    const Note note = c.client.First(EXE_SOCKET_CONNECTED);
    EXPECT_EQ(note.socket, socket);
    EXPECT_EQ(note.param, &c.client);
    EXPECT_EQ(note.firstByte, 'X');
    EXPECT_EQ(note.peer.family, EXE_ADDR_FAMILY_INET);
    EXPECT_EQ(ExeAddrGetIp(&note.peer), TEST_LOOPBACK);
    EXPECT_EQ(ExeAddrGetPort(&note.peer), c.peer.Port());
    // A write inside the connect notification waits behind the initial data.
    EXPECT_EQ(TestPeer::Receive(c.accepted, 11), "Xhello+late");
    EXPECT_EQ(c.client.Count(EXE_SOCKET_CONNECT_FAILED), 0u);
    c.End();
}

TEST(W9xSocket, RefusedConnectGivesCodeZeroWithoutSocketAndClosesIt) {
    W9xSocketSync();
    const unsigned before = W9xSocketCount();
    Client client;
    const uint32_t id = Open(client, TestPeer::RefusedPort(), "Q");
    ASSERT_TRUE(client.Wait(EXE_SOCKET_CONNECT_FAILED));
    const Note note = client.First(EXE_SOCKET_CONNECT_FAILED);
    EXPECT_EQ(note.socket, nullptr);
    EXPECT_EQ(note.param, &client);
    EXPECT_EQ(note.firstByte, 'Q');
    EXPECT_EQ(ExeAddrGetIp(&note.peer), 0u);
    // The layer closed the socket itself; asking for its result again finds nothing.
    ExeSocketWake(Notify, id);
    W9xSocketSync();
    EXPECT_EQ(W9xSocketCount(), before);
    EXPECT_EQ(client.Count(EXE_SOCKET_CONNECT_FAILED), 1u);
    EXPECT_EQ(client.Count(EXE_SOCKET_CONNECTED), 0u);
}

TEST(W9xSocket, DataFlowsBothWaysInOrderAndWritesQueueBehindBufferedBytes) {
    Connection c(4096);
    ExeSocket* socket = c.Establish();
    ASSERT_NE(socket, nullptr);
    // The peer reads nothing yet, so later writes pile up behind earlier ones.
    const std::string out = Pattern(1 << 20, 1);
    const size_t chunk = 4000;
    bool buffered = false;
    for (size_t at = 0; at < out.size(); at += chunk) {
        const size_t bytes = out.size() - at < chunk ? out.size() - at : chunk;
        ASSERT_TRUE(ExeSocketWrite(socket, out.data() + at, unsigned(bytes)));
        buffered |= W9xSocketSendBuffered(socket) != 0;
    }
    EXPECT_TRUE(buffered) << "the test never filled the connection";
    EXPECT_TRUE(TestPeer::Receive(c.accepted, out.size()) == out) << "bytes lost or reordered";

    const std::string in = Pattern(300000, 7);
    ASSERT_TRUE(TestPeer::SendAll(c.accepted, in));
    ASSERT_TRUE(c.client.WaitReceived(in.size()));
    EXPECT_TRUE(c.client.received == in) << "received bytes lost or reordered";
    for (const Note& note : c.client.notes)
        EXPECT_LE(note.offered.size(), EXE_SOCKET_RECV_BYTES);
    c.End();
}

// A socket closed with a backlog leaves its buffer's storage to the next one: none of the
// old bytes may reach the new peer, and the new ones still queue in order.
TEST(W9xSocket, NextSocketSendsOnlyItsOwnBytesAfterOneClosedWithABacklog) {
    {
        Connection first(4096);
        ExeSocket* socket = first.Establish();
        ASSERT_NE(socket, nullptr);
        const std::string stale = Pattern(1 << 20, 9);
        ASSERT_TRUE(ExeSocketWrite(socket, stale.data(), unsigned(stale.size())));
        EXPECT_NE(W9xSocketSendBuffered(socket), 0u) << "the test never filled the connection";
        first.End();
    }
    Connection second(4096);
    const std::string initial = "hello";
    ExeSocket* socket = second.Establish(initial);
    ASSERT_NE(socket, nullptr);
    const std::string out = Pattern(300000, 4);
    for (size_t at = 0; at < out.size(); at += 4000) {
        const size_t bytes = out.size() - at < 4000 ? out.size() - at : 4000;
        ASSERT_TRUE(ExeSocketWrite(socket, out.data() + at, unsigned(bytes)));
    }
    EXPECT_TRUE(TestPeer::Receive(second.accepted, initial.size() + out.size()) == initial + out)
        << "bytes of the closed socket sent, or new ones lost or reordered";
    second.End();
}

TEST(W9xSocket, UnconsumedBytesComeBackFirstWithNewOnesAppended) {
    Connection c;
    c.client.mode = CONSUME_FOUR_ONCE;
    c.Establish();
    ASSERT_TRUE(TestPeer::SendAll(c.accepted, "abcdef"));
    ASSERT_TRUE(c.client.WaitReceived(4));
    ASSERT_TRUE(TestPeer::SendAll(c.accepted, "gh"));
    std::string offered;
    ASSERT_TRUE(c.client.WaitOffered('h', &offered));
    EXPECT_EQ(offered, "efgh");
    EXPECT_EQ(c.client.received, "abcd");
    c.End();
}

TEST(W9xSocket, ProcedureThatNeverConsumesAFullBufferLosesTheConnection) {
    Connection c;
    c.client.mode = CONSUME_NOTHING;
    ExeSocket* socket = c.Establish();
    ASSERT_TRUE(TestPeer::SendAll(c.accepted, Pattern(EXE_SOCKET_RECV_BYTES + 100, 3)));
    ASSERT_TRUE(c.client.Wait(EXE_SOCKET_DISCONNECTED));
    EXPECT_TRUE(TestPeer::WaitClosed(c.accepted));
    ExeSocketClose(socket);
}

TEST(W9xSocket, PeerCloseGivesCodeTwoOnceAndLaterWritesAreRefused) {
    Connection c;
    ExeSocket* socket = c.Establish();
    close(c.accepted);
    c.accepted = -1;
    ASSERT_TRUE(c.client.Wait(EXE_SOCKET_DISCONNECTED));
    // The close event queued beside the read that saw the end is handled by now.
    W9xSocketSync();
    EXPECT_EQ(c.client.Count(EXE_SOCKET_DISCONNECTED), 1u);
    EXPECT_FALSE(ExeSocketWrite(socket, "x", 1));
    ExeSocketClose(socket);
}

TEST(W9xSocket, DisconnectShutsDownAndReportsCodeTwo) {
    struct Case {
        bool postClose;
    };
    const Case cases[] = {{true}, {false}};
    for (const Case& k : cases) {
        Connection c;
        ExeSocket* socket = c.Establish();
        ExeSocketDisconnect(socket, k.postClose);
        EXPECT_TRUE(TestPeer::WaitClosed(c.accepted)) << k.postClose;
        ASSERT_TRUE(c.client.Wait(EXE_SOCKET_DISCONNECTED)) << k.postClose;
        W9xSocketSync();
        EXPECT_EQ(c.client.Count(EXE_SOCKET_DISCONNECTED), 1u) << k.postClose;
        EXPECT_FALSE(ExeSocketWrite(socket, "x", 1));
        ExeSocketClose(socket);
    }
}

TEST(W9xSocket, ReleasedSocketIsClosedWithoutAnotherNotification) {
    W9xSocketSync();
    const unsigned before = W9xSocketCount();
    Connection c;
    ExeSocket* socket = c.Establish();
    ASSERT_NE(socket, nullptr);
    ASSERT_TRUE(ExeSocketWrite(socket, "bye", 3));
    SocketDisconnect(socket);
    EXPECT_EQ(TestPeer::Receive(c.accepted, 3), "bye");
    EXPECT_TRUE(TestPeer::WaitClosed(c.accepted));
    TestPeer::SendAll(c.accepted, "late"); // may fail: the socket is gone
    W9xSocketSync();
    EXPECT_EQ(c.client.Count(EXE_SOCKET_DISCONNECTED), 0u);
    EXPECT_EQ(c.client.Count(EXE_SOCKET_READ), 0u);
    EXPECT_EQ(W9xSocketCount(), before) << "the layer freed it";
}

TEST(W9xSocket, CancellingAProcedureReleasesItsSocketsOnly) {
    W9xSocketSync();
    const unsigned before = W9xSocketCount();
    Connection first;
    Connection second;
    Connection other;
    ASSERT_NE(first.Establish(), nullptr);
    ASSERT_NE(second.Establish(), nullptr);
    ExeSocket* otherSocket = other.Establish("", NotifyOther);
    ASSERT_NE(otherSocket, nullptr);

    SocketCancelProc(Notify, first.id);
    EXPECT_TRUE(TestPeer::WaitClosed(first.accepted));
    ASSERT_TRUE(TestPeer::SendAll(second.accepted, "still"));
    EXPECT_TRUE(second.client.WaitReceived(5)) << "another socket of the procedure stays";

    // The socket thread held inside the other procedure's read: a connect completing now
    // stays queued, and the cancel must reach it before its result is delivered.
    Gate gate;
    gate.HoldNextRead(other, "x");
    TestPeer pendingPeer;
    Client pending;
    Open(pending, pendingPeer.Port());
    const int pendingAccepted = pendingPeer.Accept();
    EXPECT_GE(pendingAccepted, 0);
    SocketCancelProc(Notify, 0);
    gate.Release();
    W9xSocketSync();
    other.client.onRead = nullptr;
    EXPECT_EQ(pending.notes.size(), 0u) << "a cancelled connect reports nothing";
    EXPECT_TRUE(TestPeer::WaitClosed(second.accepted));
    EXPECT_TRUE(TestPeer::WaitClosed(pendingAccepted));
    if (pendingAccepted >= 0)
        close(pendingAccepted);
    EXPECT_EQ(first.client.Count(EXE_SOCKET_DISCONNECTED) +
                  second.client.Count(EXE_SOCKET_DISCONNECTED),
              0u);
    first.client.socket = second.client.socket = nullptr; // released: nothing left to end

    // The other procedure's socket still works.
    EXPECT_EQ(other.client.received, "x");
    ASSERT_TRUE(ExeSocketWrite(otherSocket, "ok", 2));
    EXPECT_EQ(TestPeer::Receive(other.accepted, 2), "ok");
    other.End();
    W9xSocketSync();
    EXPECT_EQ(W9xSocketCount(), before);
}

TEST(W9xSocket, ReleasingTheSocketBeingHandledFreesItAfterItsNotification) {
    W9xSocketSync();
    const unsigned before = W9xSocketCount();
    Connection c;
    ASSERT_NE(c.Establish(), nullptr);
    Gate gate;
    gate.HoldNextRead(c, "abc");
    SocketCancelProc(Notify, c.id);
    EXPECT_EQ(W9xSocketCount(), before) << "unlisted at once";
    gate.Release();
    W9xSocketSync();
    EXPECT_TRUE(TestPeer::WaitClosed(c.accepted));
    EXPECT_EQ(c.client.Count(EXE_SOCKET_READ), 1u) << "the running notification finished";
    EXPECT_EQ(c.client.Count(EXE_SOCKET_DISCONNECTED), 0u);
    c.client.socket = nullptr;
}

TEST(W9xSocket, ProcedureRefusingTheConnectionGetsItShutDown) {
    Connection c;
    c.client.keepOnConnect = false;
    ExeSocket* socket = c.Establish();
    ASSERT_TRUE(c.client.Wait(EXE_SOCKET_DISCONNECTED));
    EXPECT_TRUE(TestPeer::WaitClosed(c.accepted));
    ExeSocketClose(socket);
}

TEST(W9xSocket, WakeAfterTheResultDeliversNothingMore) {
    Connection c;
    c.Establish();
    ExeSocketWake(Notify, 0);
    ExeSocketWake(Notify, c.id);
    W9xSocketSync();
    EXPECT_EQ(c.client.Count(EXE_SOCKET_CONNECTED), 1u);
    EXPECT_EQ(c.client.Count(EXE_SOCKET_CONNECT_FAILED), 0u);
    c.End();
}

TEST(W9xSocket, WriteWithNotificationReportsCodeFiveAfterTheWrite) {
    Connection c;
    ExeSocket* socket = c.Establish();
    EXPECT_TRUE(W9xGetApi().socketWriteNotify(socket, "ping", 4));
    ASSERT_TRUE(c.client.Wait(EXE_SOCKET_WRITTEN));
    EXPECT_EQ(TestPeer::Receive(c.accepted, 4), "ping");
    c.End();
}

TEST(W9xSocket, HeldWritesWaitForTheReleaseAndALongBurstStillFlows) {
    Connection c;
    ExeSocket* socket = c.Establish();
    W9xSocketHold(socket, true);
    EXPECT_TRUE(ExeSocketWrite(socket, "one ", 4));
    EXPECT_TRUE(ExeSocketWrite(socket, "two", 3));
    EXPECT_EQ(W9xSocketSendBuffered(socket), 7u) << "held writes queue";
    W9xSocketHold(socket, false);
    EXPECT_EQ(W9xSocketSendBuffered(socket), 0u);
    EXPECT_EQ(TestPeer::Receive(c.accepted, 7), "one two");

    // Held without a release, a long burst goes out once enough waits.
    W9xSocketHold(socket, true);
    const std::string block(1460, 'b');
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(ExeSocketWrite(socket, block.data(), unsigned(block.size())));
    EXPECT_LT(W9xSocketSendBuffered(socket), 40u * 1460u);
    W9xSocketHold(socket, false);
    EXPECT_EQ(TestPeer::Receive(c.accepted, 40 * 1460), std::string(40 * 1460, 'b'));
    c.End();
}

TEST(W9xSocket, DelayOptionSetsNoDelayToItsInverse) {
    Connection c;
    ExeSocket* socket = c.Establish();
    ExeSocketSetDelay(socket, false);
    EXPECT_TRUE(OsSocketGetNoDelay(W9xSocketGetOs(socket)));
    ExeSocketSetDelay(socket, true);
    EXPECT_FALSE(OsSocketGetNoDelay(W9xSocketGetOs(socket)));
    c.End();
}

TEST(W9xSocket, SocketIdsSkipZeroWhenTheCounterWraps) {
    struct Case {
        uint32_t last;
        uint32_t next;
    };
    const Case cases[] = {{0xFFFFFFFE, 0xFFFFFFFF}, {0xFFFFFFFF, 1}, {41, 42}};
    for (const Case& k : cases) {
        W9xSocketSetLastId(k.last);
        Client client;
        EXPECT_EQ(Open(client, TestPeer::RefusedPort()), k.next);
        EXPECT_TRUE(client.Wait(EXE_SOCKET_CONNECT_FAILED));
    }
    // Later tests get ids well away from the wrap.
    W9xSocketSetLastId(1000);
}

// Pumps on this thread until the connection ends; false when it never does.
bool PumpToTheEnd(ExeSocket* socket) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ExeSocketPump(socket, 1000)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

// The owner takes the reading over while the socket thread is held inside a read with bytes
// still unread: the thread stops at that notification, every byte comes once and in order,
// the thread's notifications all come before the owner's, and the peer's close reaches the
// owner as code 2, once and last.
TEST(W9xSocket, AnOwnerTakingOverTheReadingMidStreamGetsEveryByteInOrderAndTheEnd) {
    Connection c;
    ExeSocket* socket = c.Establish();
    ASSERT_NE(socket, nullptr);
    const std::string before = Pattern(200000, 5);
    const std::string after = Pattern(100000, 6);
    std::promise<void> entered;
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<bool> held{false};
    c.client.onRead = [&] {
        if (held.exchange(true))
            return;
        entered.set_value();
        released.wait();
    };
    ASSERT_TRUE(TestPeer::SendAll(c.accepted, before));
    entered.get_future().wait();
    // Most likely released once the take-over waits for the thread; either order is sound.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        go.set_value();
    });
    EXPECT_TRUE(ExeSocketPump(socket, 0));
    releaser.join();
    std::thread writer([&] {
        TestPeer::SendAll(c.accepted, after);
        close(c.accepted);
        c.accepted = -1;
    });
    const bool ended = PumpToTheEnd(socket);
    writer.join();
    ASSERT_TRUE(ended);
    W9xSocketSync();
    std::lock_guard<std::mutex> lock(c.client.mutex);
    EXPECT_TRUE(c.client.received == before + after) << "bytes lost, repeated or reordered";
    const std::thread::id here = std::this_thread::get_id();
    size_t firstHere = c.client.notes.size();
    for (size_t i = 0; i < c.client.notes.size(); ++i) {
        const Note& note = c.client.notes[i];
        if (note.code != EXE_SOCKET_READ && note.code != EXE_SOCKET_DISCONNECTED)
            continue;
        if (note.thread == here && firstHere == c.client.notes.size())
            firstHere = i;
        EXPECT_EQ(note.thread == here, i >= firstHere) << "note " << i << " on the wrong thread";
    }
    EXPECT_LT(firstHere, c.client.notes.size()) << "the owner never read";
    ASSERT_FALSE(c.client.notes.empty());
    EXPECT_EQ(c.client.notes.back().code, EXE_SOCKET_DISCONNECTED);
    size_t ends = 0;
    for (const Note& note : c.client.notes)
        ends += note.code == EXE_SOCKET_DISCONNECTED;
    EXPECT_EQ(ends, 1u);
    EXPECT_FALSE(ExeSocketWrite(socket, "x", 1));
    ExeSocketClose(socket);
}

// The owner's own disconnect ends a pumped socket through the pump alone; a time-out with
// nothing arriving keeps it, and closing inside the notice frees it once the pump is done.
TEST(W9xSocket, APumpedSocketEndsThroughItsPumpOnceAndMayCloseInsideTheNotice) {
    W9xSocketSync();
    const unsigned before = W9xSocketCount();
    const struct {
        bool postClose;
        bool closeInside;
    } cases[] = {{true, false}, {false, false}, {true, true}};
    for (const auto& k : cases) {
        Connection c;
        c.client.closeOnDisconnect = k.closeInside;
        ExeSocket* socket = c.Establish();
        ASSERT_NE(socket, nullptr);
        EXPECT_TRUE(ExeSocketPump(socket, 1)) << "a time-out keeps the connection";
        EXPECT_EQ(c.client.Count(EXE_SOCKET_READ), 0u);
        ASSERT_TRUE(ExeSocketWrite(socket, "ping", 4));
        EXPECT_EQ(TestPeer::Receive(c.accepted, 4), "ping") << "writes still go out";
        ExeSocketDisconnect(socket, k.postClose);
        EXPECT_TRUE(TestPeer::WaitClosed(c.accepted)) << k.postClose;
        ASSERT_TRUE(PumpToTheEnd(socket)) << k.postClose;
        W9xSocketSync();
        EXPECT_EQ(c.client.Count(EXE_SOCKET_DISCONNECTED), 1u) << k.postClose;
        EXPECT_EQ(c.client.First(EXE_SOCKET_DISCONNECTED).thread, std::this_thread::get_id());
        if (!k.closeInside) {
            EXPECT_FALSE(ExeSocketPump(socket, 1));
            ExeSocketClose(socket);
        }
        W9xSocketSync();
        EXPECT_EQ(W9xSocketCount(), before) << "the socket was not freed";
    }
}

class W9xSocketDeath : public ::testing::Test {
protected:
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }
    std::string m_style;
};

TEST_F(W9xSocketDeath, ClosingAConnectedSocketBeforeItsDisconnectionIsFatal) {
    Connection c;
    ExeSocket* socket = c.Establish();
    ASSERT_NE(socket, nullptr);
    EXPECT_DEATH(ExeSocketClose(socket), "IsDisconnected\\(\\) \\|\\| !IsConnected\\(\\)");
    c.End();
}

TEST_F(W9xSocketDeath, UnimplementedSlotIsFatal) {
    EXPECT_DEATH(W9xGetApi().socketSetNotifyProc(), "SocketSetNotifyProc");
}
