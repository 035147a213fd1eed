// 32 MiB over loopback through the socket layer (ExeSocketOpen with the game's 65,535-byte
// socket buffers, its 2,920-byte receive buffer and its notify procedure) against plain
// blocking TCP with the same socket buffers: writes in 16 KiB pieces to a peer reading 64 KiB
// at a time, and reads of what such a peer sends, the plain reader taking 2,920 bytes at a
// time. A pass ends when every byte has arrived; the ratio is project speed / plain speed.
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
        if (session->received < TRANSFER_BYTES)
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

void ProjectWrite(TestPeer& peer, const std::string& piece) {
    Session session;
    int accepted = -1;
    ExeSocket* socket = ProjectConnect(peer, session, &accepted);
    std::thread drain(Drain, accepted, TRANSFER_BYTES);
    for (size_t sent = 0; sent < TRANSFER_BYTES; sent += piece.size())
        ExeSocketWrite(socket, piece.data(), unsigned(piece.size()));
    drain.join();
    ProjectEnd(session, accepted);
}

void PlainWrite(TestPeer& peer, const std::string& piece) {
    int accepted = -1;
    const int fd = PlainConnect(peer, &accepted);
    std::thread drain(Drain, accepted, TRANSFER_BYTES);
    for (size_t sent = 0; sent < TRANSFER_BYTES; sent += piece.size())
        TestPeer::SendAll(fd, piece);
    drain.join();
    close(fd);
    close(accepted);
}

void ProjectRead(TestPeer& peer, const std::string& piece) {
    Session session;
    int accepted = -1;
    ProjectConnect(peer, session, &accepted);
    std::thread flood(Flood, accepted, std::cref(piece));
    session.WaitUntil([&] { return session.received >= TRANSFER_BYTES || session.disconnected; });
    flood.join();
    ProjectEnd(session, accepted);
}

void PlainRead(TestPeer& peer, const std::string& piece) {
    int accepted = -1;
    const int fd = PlainConnect(peer, &accepted);
    std::thread flood(Flood, accepted, std::cref(piece));
    char buffer[EXE_SOCKET_RECV_BYTES];
    for (size_t got = 0; got < TRANSFER_BYTES;) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    flood.join();
    close(fd);
    close(accepted);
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
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { ProjectWrite(peer, Piece()); }, [&] { PlainWrite(peer, Piece()); });
    pair.Report(state, double(TRANSFER_BYTES), "tcp");
}

void BM_SocketRead_vs_tcp(benchmark::State& state) {
    TestPeer peer(SOCKET_BUFFER_BYTES);
    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { ProjectRead(peer, Piece()); }, [&] { PlainRead(peer, Piece()); });
    pair.Report(state, double(TRANSFER_BYTES), "tcp");
}

} // namespace

BENCHMARK(BM_SocketWrite_vs_tcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SocketRead_vs_tcp)->Unit(benchmark::kMillisecond)->UseRealTime();
