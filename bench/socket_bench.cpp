// 32 MiB over loopback through the socket layer (ExeSocketOpen with the game's 65,535-byte
// socket buffers, its 2,920-byte receive buffer and its notify procedure) against plain
// blocking TCP with the same socket buffers: writes in 16 KiB pieces to a peer reading 64 KiB
// at a time, and reads of what such a peer sends, the plain reader taking 2,920 bytes at a
// time. A pass ends when every byte has arrived; the ratio is project speed / plain speed.
// Each runs with a fresh connection per pass and with one connection kept for all passes.
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "benchpair.h"
#include "platform/os/ossockettest.h"

#include <benchmark/benchmark.h>

#include <netinet/tcp.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr size_t TRANSFER_BYTES = size_t(32) << 20;
constexpr unsigned WRITE_PIECE = 16384;
constexpr int SOCKET_BUFFER_BYTES = 65535;

// What the project's notify procedure sees of one connection.
struct Session {
    std::mutex mutex;
    std::condition_variable changed;
    ExeSocket* socket = nullptr;
    bool connected = false;
    bool disconnected = false;
    size_t received = 0;
    size_t goal = TRANSFER_BYTES; // the count at which a read pass ends

    template <class F> void WaitUntil(F done) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, done);
    }
};

bool Notify(ExeSocket* socket, unsigned code, void* record, uintptr_t* user) {
    if (code == EXE_SOCKET_CONNECTED || code == EXE_SOCKET_CONNECT_FAILED)
        *user =
            reinterpret_cast<uintptr_t>(static_cast<ExeSocketConnectRecord*>(record)->connectParam);
    Session* session = reinterpret_cast<Session*>(*user);
    std::lock_guard<std::mutex> lock(session->mutex);
    if (code == EXE_SOCKET_CONNECTED) {
        session->socket = socket;
        session->connected = true;
    } else if (code == EXE_SOCKET_CONNECT_FAILED || code == EXE_SOCKET_DISCONNECTED) {
        session->disconnected = true;
    } else if (code == EXE_SOCKET_READ) {
        auto* read = static_cast<ExeSocketReadRecord*>(record);
        read->consumed = read->bytes;
        session->received += read->bytes;
        // Waking the waiting thread on every read would bill its wake-ups to the layer.
        if (session->received < session->goal)
            return true;
    }
    session->changed.notify_all();
    return true;
}

// Opens a project socket to the peer and returns it connected, with the accepted end.
ExeSocket* ProjectConnect(TestPeer& peer, Session& session, int* accepted) {
    ExeAddr addr;
    ExeAddrSet(&addr, TEST_LOOPBACK, peer.Port());
    uint32_t id = 0;
    ExeSocketOpen(&id, &addr, Notify, nullptr, &session, nullptr, 0, nullptr, nullptr,
                  SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
    *accepted = peer.Accept();
    session.WaitUntil([&] { return session.connected || session.disconnected; });
    return session.socket;
}

void ProjectEnd(Session& session, int accepted) {
    ExeSocketDisconnect(session.socket, true);
    session.WaitUntil([&] { return session.disconnected; });
    ExeSocketClose(session.socket);
    close(accepted);
}

int PlainConnect(TestPeer& peer, int* accepted) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SOCKET_BUFFER_BYTES, sizeof(SOCKET_BUFFER_BYTES));
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &SOCKET_BUFFER_BYTES, sizeof(SOCKET_BUFFER_BYTES));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.Port());
    address.sin_addr.s_addr = htonl(TEST_LOOPBACK);
    connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    *accepted = peer.Accept();
    return fd;
}

// The peer's side of a write pass: reads everything, 64 KiB at a time.
void Drain(int fd, size_t bytes) {
    static thread_local char chunk[65536];
    for (size_t got = 0; got < bytes;) {
        const ssize_t n = recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return;
        got += size_t(n);
    }
}

// The peer's side of a read pass.
void Flood(int fd, const std::string& data) {
    for (size_t sent = 0; sent < TRANSFER_BYTES; sent += data.size())
        if (!TestPeer::SendAll(fd, data))
            return;
}

// One project connection and one plain one, each with its peer's end. With kept false, every
// pass opens and ends its own; with kept true, they stay open across passes, as the game's
// connection does, and a pass measures the flow alone.
struct Connections {
    Connections(TestPeer& testPeer, bool keep) : peer(testPeer), kept(keep) {}

    TestPeer& peer;
    bool kept;
    Session session;
    ExeSocket* socket = nullptr;
    int projectPeer = -1;
    int plain = -1;
    int plainPeer = -1;

    void OpenProject() {
        if (socket)
            return;
        session.connected = session.disconnected = false;
        session.received = 0;
        session.goal = TRANSFER_BYTES;
        socket = ProjectConnect(peer, session, &projectPeer);
    }
    void EndProject(bool always) {
        if (!socket || (kept && !always))
            return;
        ProjectEnd(session, projectPeer);
        socket = nullptr;
    }
    void OpenPlain() {
        if (plain < 0)
            plain = PlainConnect(peer, &plainPeer);
    }
    void EndPlain(bool always) {
        if (plain < 0 || (kept && !always))
            return;
        close(plain);
        close(plainPeer);
        plain = plainPeer = -1;
    }
};

void ProjectWrite(Connections& c, const std::string& piece) {
    c.OpenProject();
    std::thread drain(Drain, c.projectPeer, TRANSFER_BYTES);
    for (size_t sent = 0; sent < TRANSFER_BYTES; sent += piece.size())
        ExeSocketWrite(c.socket, piece.data(), unsigned(piece.size()));
    drain.join();
    c.EndProject(false);
}

void PlainWrite(Connections& c, const std::string& piece) {
    c.OpenPlain();
    std::thread drain(Drain, c.plainPeer, TRANSFER_BYTES);
    for (size_t sent = 0; sent < TRANSFER_BYTES; sent += piece.size())
        TestPeer::SendAll(c.plain, piece);
    drain.join();
    c.EndPlain(false);
}

void ProjectRead(Connections& c, const std::string& piece) {
    c.OpenProject();
    size_t goal;
    {
        std::lock_guard<std::mutex> lock(c.session.mutex);
        goal = c.session.goal = c.session.received + TRANSFER_BYTES;
    }
    std::thread flood(Flood, c.projectPeer, std::cref(piece));
    c.session.WaitUntil([&] { return c.session.received >= goal || c.session.disconnected; });
    flood.join();
    c.EndProject(false);
}

void PlainRead(Connections& c, const std::string& piece) {
    c.OpenPlain();
    std::thread flood(Flood, c.plainPeer, std::cref(piece));
    char buffer[EXE_SOCKET_RECV_BYTES];
    for (size_t got = 0; got < TRANSFER_BYTES;) {
        const ssize_t n = recv(c.plain, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    flood.join();
    c.EndPlain(false);
}

const std::string& Piece() {
    static const std::string s_piece = [] {
        std::string piece(WRITE_PIECE, 0);
        for (size_t i = 0; i < piece.size(); ++i)
            piece[i] = char(i * 131 + 7);
        return piece;
    }();
    return s_piece;
}

void BM_SocketWrite_vs_tcp(benchmark::State& state) {
    TestPeer peer(SOCKET_BUFFER_BYTES);
    Connections c(peer, state.range(0) != 0);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { ProjectWrite(c, Piece()); }, [&] { PlainWrite(c, Piece()); });
    c.EndProject(true);
    c.EndPlain(true);
    pair.Report(state, double(TRANSFER_BYTES), "tcp");
}

void BM_SocketRead_vs_tcp(benchmark::State& state) {
    TestPeer peer(SOCKET_BUFFER_BYTES);
    Connections c(peer, state.range(0) != 0);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { ProjectRead(c, Piece()); }, [&] { PlainRead(c, Piece()); });
    c.EndProject(true);
    c.EndPlain(true);
    pair.Report(state, double(TRANSFER_BYTES), "tcp");
}

} // namespace

// kept 0: a connection per pass; 1: one connection for every pass
BENCHMARK(BM_SocketWrite_vs_tcp)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SocketRead_vs_tcp)
    ->ArgName("kept")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
