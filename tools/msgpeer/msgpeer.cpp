// The loopback message server. Plain blocking sockets with poll; every wait gives up after
// a minute so a broken client fails its test rather than hanging it.
#include "tools/msgpeer/msgpeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/services/bignum.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"
#include "platform/os/ossys.h"
#include "tools/msgpeer/msgpeerkeys.h"

namespace {

constexpr uint32_t PEER_OWNER = 1;
constexpr int PEER_WAIT_MS = 60000;
constexpr int PEER_POLL_MS = 50;
constexpr size_t PEER_BLOCK_BYTES = 65536;

// poll also reports a hang-up or error here, so true means that the next recv or accept has
// something to tell, not that bytes are there. A timeout and a failing poll both give false.
bool WaitReadable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, ms) == 1;
}

// recv may return part of what was asked for, so this loops; the time limit starts anew with each
// piece. An orderly close by the client counts as failure. For 0 bytes it succeeds without
// touching the socket, as with an empty preamble.
bool ReadExact(int fd, uint8_t* out, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        if (!WaitReadable(fd, PEER_WAIT_MS))
            return false;
        const ssize_t got = recv(fd, out + done, bytes - done, 0);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t bytes) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    while (bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the process.
        const ssize_t sent = send(fd, in, bytes, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        in += sent;
        bytes -= size_t(sent);
    }
    return true;
}

} // namespace

// One accepted client, served by its own thread. The peer's list owns it, and it must not move in
// memory, because the thread and the connection hold its address; a std::list keeps it in place as
// others are added.
struct MsgPeerSession {
    MsgPeer* peer;
    // Shut down when the session ends but closed by MsgPeerStop, so the number cannot be reused
    // while MsgPeerDropSessions may still act on it.
    int fd;
    // Null until the handshake has succeeded and again once RunSession has destroyed it.
    MsgConn* conn;
    std::string pending; // ciphered bytes of one received block's replies, sent in one write
    std::thread thread;
    std::vector<uint8_t> preamble;
    void* data = nullptr;
};

// While the threads run, mutex guards sessions, messages and ended. The config, the tables and the
// port are filled in before acceptThread starts and stay unchanged, so they are read without it.
struct MsgPeer {
    MsgPeerConfig config;
    std::vector<MsgSendEntry> sendTable; // the client's receive descriptors
    std::vector<MsgRecvEntry> recvTable; // the client's send descriptors, dispatched here
    int listenFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptThread;
    std::mutex mutex;
    std::condition_variable changed;
    std::list<MsgPeerSession> sessions;
    uint32_t messages = 0;
    uint32_t ended = 0;
};

namespace {

const MsgSendEntry* FindClientRecv(const MsgPeer* peer, uint32_t id) {
    for (unsigned i = 0; i < peer->config.clientRecvCount; ++i) {
        if (peer->config.clientRecv[i].cmds[0] == id)
            return &peer->config.clientRecv[i];
    }
    return nullptr;
}

// The message is counted before it is handled, so MsgPeerWaitMessages can return while the handler
// or echo is still to run. A configured handler replaces the echo; without one, a message whose id
// has no client receive descriptor is counted and then dropped.
int Dispatch(const uint8_t* record, void* user) {
    MsgPeerSession* session = static_cast<MsgPeerSession*>(user);
    MsgPeer* peer = session->peer;
    {
        std::lock_guard<std::mutex> lock(peer->mutex);
        ++peer->messages;
    }
    peer->changed.notify_all();
    if (peer->config.handler)
        return peer->config.handler(session, record, peer->config.param);
    const MsgSendEntry* echo = FindClientRecv(peer, LoadU32(record));
    if (echo)
        MsgSendPacked(session->conn, MsgPackedBytes(echo->cmds, echo->count), record);
    return 1;
}

// Gathers bytes without touching the socket; a broken connection shows up in SendPending.
bool ConnWrite(void* param, const void* data, unsigned bytes) {
    static_cast<MsgPeerSession*>(param)->pending.append(static_cast<const char*>(data), bytes);
    return true;
}

// Flushes the connection and sends what its writes gathered.
bool SendPending(MsgPeerSession* session) {
    MsgConnFlush(session->conn);
    const bool sent = WriteAll(session->fd, session->pending.data(), session->pending.size());
    session->pending.clear();
    return sent;
}

// The shared value's first 20 bytes from the client's public value.
void SharedKeyMaterial(const uint8_t* publicValue, unsigned bytes,
                       uint8_t material[MSG_KEY_BYTES]) {
    unsigned paramsBytes = 0;
    const uint8_t* params = MsgGetServerParams(&paramsBytes);
    const CBigNum p(64, params + 8);
    const CBigNum secret(sizeof(MSGPEER_SERVER_SECRET), MSGPEER_SERVER_SECRET);
    const CBigNum clientValue(bytes, publicValue);
    CBigNum shared;
    // The server's half of a Diffie-Hellman exchange: the client's value raised to the server's
    // secret, modulo p, gives the number the client reaches from its own secret.
    shared.ModExp(clientValue, secret, p);
    unsigned sharedBytes = 0;
    const uint8_t* sharedData = shared.GetBytes(&sharedBytes);
    // Zeroed first, so a shared value shorter than MSG_KEY_BYTES leaves zeros at the end.
    std::memset(material, 0, MSG_KEY_BYTES);
    std::memcpy(material, sharedData, sharedBytes < MSG_KEY_BYTES ? sharedBytes : MSG_KEY_BYTES);
}

// Misbehaviour after the key: bytes the client's decoder must refuse.
void SendFault(MsgPeerSession* session) {
    const MsgPeer* peer = session->peer;
    uint8_t bytes[4 + 2 * 4096];
    unsigned count = 0;
    if (peer->config.fault == MSGPEER_FAULT_UNKNOWN_ID) {
        // Searches down from the top for an id without a descriptor: if the client knows 0xFFFF,
        // 0xFFFE is tried next.
        uint32_t id = 0xFFFF;
        while (FindClientRecv(peer, id))
            --id;
        StoreU16(bytes, uint16_t(id));
        count = 2;
    } else if (peer->config.fault == MSGPEER_FAULT_LONG_STRING) {
        // Takes the first message whose first field is a string and sends as many characters as
        // the field's declared count. A count of 34 makes 4 + 2 * 34 = 72 bytes. Without such a
        // message nothing is sent.
        for (unsigned i = 0; i < peer->config.clientRecvCount && !count; ++i) {
            const MsgSendEntry& entry = peer->config.clientRecv[i];
            if (entry.count < 2 || MSG_FIELD_TYPE_GET(entry.cmds[1]) != MSG_FIELD_STRING)
                continue;
            const uint32_t chars = MSG_FIELD_COUNT_GET(entry.cmds[1]);
            StoreU16(bytes, uint16_t(entry.cmds[0]));
            StoreU16(bytes + 2, uint16_t(chars));
            for (unsigned c = 0; c < chars; ++c)
                StoreU16(bytes + 4 + 2 * c, u'x');
            count = 4 + 2 * chars;
        }
    }
    if (count) {
        MsgConnSendRaw(session->conn, bytes, count);
        SendPending(session);
    }
}

// Preamble, client record, key record; false ends the session.
bool Handshake(MsgPeerSession* session, uint8_t key[MSG_KEY_BYTES]) {
    const MsgPeerConfig& config = session->peer->config;
    std::vector<uint8_t>& preamble = session->preamble;
    preamble.resize(config.preambleBytes);
    if (!ReadExact(session->fd, preamble.data(), preamble.size()))
        return false;
    uint8_t header[2];
    // The length byte counts the two header bytes too. Its bounds keep the subtraction from going
    // negative and the read inside publicValue.
    if (!ReadExact(session->fd, header, 2) || header[0] != MSG_HANDSHAKE_TYPE_PUBLIC ||
        header[1] < 2 || header[1] > 2 + MSG_PUBLIC_MAX_BYTES)
        return false;
    uint8_t publicValue[MSG_PUBLIC_MAX_BYTES];
    if (!ReadExact(session->fd, publicValue, header[1] - 2u))
        return false;

    if (config.fault == MSGPEER_FAULT_ERROR_RECORD) {
        uint8_t record[6] = {MSG_HANDSHAKE_TYPE_ERROR, 6};
        StoreU32(record + 2, config.errorCode);
        WriteAll(session->fd, record, sizeof(record));
        return false;
    }
    uint8_t material[MSG_KEY_BYTES];
    SharedKeyMaterial(publicValue, header[1] - 2u, material);
    OsSysRandomBytes(key, MSG_KEY_BYTES);
    uint8_t record[MSG_HANDSHAKE_KEY_BYTES + 1] = {MSG_HANDSHAKE_TYPE_KEY, MSG_HANDSHAKE_KEY_BYTES};
    // The client undoes this with the same material: 0x3C ^ 0x0F is sent as 0x33, and 0x33 ^ 0x0F
    // gives 0x3C again.
    for (unsigned k = 0; k < MSG_KEY_BYTES; ++k)
        record[2 + k] = key[k] ^ material[k];
    unsigned bytes = MSG_HANDSHAKE_KEY_BYTES;
    // Stated length and bytes sent grow together; the extra byte is the spare zero at the end of
    // record.
    if (config.fault == MSGPEER_FAULT_BAD_LENGTH)
        record[1] = uint8_t(++bytes);
    if (config.fault == MSGPEER_FAULT_SPLIT_KEY) {
        // Two segments: no coalescing, and a pause the client's reader is likely to see.
        const int on = 1;
        setsockopt(session->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        if (!WriteAll(session->fd, record, 7))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return WriteAll(session->fd, record + 7, bytes - 7);
    }
    return WriteAll(session->fd, record, bytes);
}

// The thread body of a session. A failed handshake skips the connection but still reaches the
// shutdown and the count, so ended includes clients that never got a key.
void RunSession(MsgPeerSession* session) {
    MsgPeer* peer = session->peer;
    uint8_t key[MSG_KEY_BYTES];
    if (Handshake(session, key)) {
        uint32_t largest = 0;
        MsgChannel* channel = MsgChannelAcquire(peer->config.channel, PEER_OWNER, &largest);
        session->conn = MsgConnCreateKeyed(channel, largest, key, ConnWrite, session);
        SendFault(session);
        bool open = true;
        if (peer->config.onStart) {
            open = peer->config.onStart(session, peer->config.param) != 0;
            if (peer->config.fault == MSGPEER_FAULT_CUT_MESSAGE) {
                // Without the flush: the buffer still being filled never leaves.
                WriteAll(session->fd, session->pending.data(), session->pending.size());
                open = false;
            } else {
                // SendPending comes first in the expression, so what onStart queued goes out even
                // when it asked to end the session.
                open = SendPending(session) && open;
            }
        }
        std::vector<uint8_t> block(PEER_BLOCK_BYTES);
        while (open && !peer->stopping.load()) {
            if (peer->config.idle &&
                (!peer->config.idle(session, peer->config.param) || !SendPending(session)))
                break;
            // Bytes already waiting are taken without a poll first: one call per block.
            ssize_t got = recv(session->fd, block.data(), block.size(), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Idle until the next block: the keystream it takes is made now.
                MsgConnFillKeystream(session->conn);
                WaitReadable(session->fd, PEER_POLL_MS);
                continue;
            }
            if (got <= 0 || !MsgConnRecv(session->conn, block.data(), unsigned(got), session) ||
                !SendPending(session))
                break;
        }
        MsgConnDestroy(session->conn, false, 0);
        session->conn = nullptr;
    }
    shutdown(session->fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(peer->mutex);
        ++peer->ended;
    }
    peer->changed.notify_all();
}

void AcceptLoop(MsgPeer* peer) {
    while (!peer->stopping.load()) {
        if (!WaitReadable(peer->listenFd, PEER_POLL_MS))
            continue;
        const int fd = accept4(peer->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Echoes go out at once, as a game server's replies do.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // Held until thread is assigned. RunSession takes it too before counting itself as ended,
        // so that cannot happen while the entry is incomplete.
        std::lock_guard<std::mutex> lock(peer->mutex);
        peer->sessions.push_back(MsgPeerSession{peer, fd, nullptr, {}, {}, {}, nullptr});
        MsgPeerSession* session = &peer->sessions.back();
        session->thread = std::thread(RunSession, session);
    }
}

} // namespace

// The entries are copied, but their cmds arrays and config.clientRecv itself are used by address
// later, so the caller must keep both alive until MsgPeerStop.
MsgPeer* MsgPeerStart(const MsgPeerConfig& config) {
    MsgPeer* peer = new MsgPeer;
    peer->config = config;
    for (unsigned i = 0; i < config.clientRecvCount; ++i)
        peer->sendTable.push_back(config.clientRecv[i]);
    for (unsigned i = 0; i < config.clientSendCount; ++i)
        peer->recvTable.push_back(
            {config.clientSend[i].cmds, config.clientSend[i].count, Dispatch});

    peer->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free one, which getsockname reads back below.
    address.sin_port = htons(config.port);
    // Only loopback addresses: the peers serve this machine's own tests and runs.
    const uint32_t listenOn = (config.address >> 24) == 127 ? config.address : INADDR_LOOPBACK;
    address.sin_addr.s_addr = htonl(listenOn);
    const int on = 1;
    setsockopt(peer->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    socklen_t bytes = sizeof(address);
    if (peer->listenFd < 0 || bind(peer->listenFd, reinterpret_cast<sockaddr*>(&address), bytes) ||
        listen(peer->listenFd, 64) ||
        getsockname(peer->listenFd, reinterpret_cast<sockaddr*>(&address), &bytes)) {
        if (peer->listenFd >= 0)
            close(peer->listenFd);
        delete peer;
        return nullptr;
    }
    peer->port = ntohs(address.sin_port);
    // After the last step that can return null, so the error path has nothing to unregister, and
    // before the accept thread, whose sessions acquire the channel.
    MsgChannelRegister(config.channel, PEER_OWNER, peer->sendTable.data(),
                       unsigned(peer->sendTable.size()), peer->recvTable.data(),
                       unsigned(peer->recvTable.size()));
    peer->acceptThread = std::thread(AcceptLoop, peer);
    return peer;
}

uint16_t MsgPeerGetPort(const MsgPeer* peer) {
    return peer->port;
}

// The order matters. Once the accept thread has ended, the session list no longer grows and can be
// walked without the mutex; the channel is unregistered after the last session has ended and
// before delete frees its tables. A client stuck in the handshake can hold this up for
// PEER_WAIT_MS, since ReadExact does not look at stopping; calling MsgPeerDropSessions first cuts
// that short.
void MsgPeerStop(MsgPeer* peer) {
    if (!peer)
        return;
    peer->stopping.store(true);
    peer->acceptThread.join();
    for (MsgPeerSession& session : peer->sessions) {
        session.thread.join();
        close(session.fd);
    }
    close(peer->listenFd);
    MsgChannelUnregister(peer->config.channel, PEER_OWNER);
    delete peer;
}

uint32_t MsgPeerMessages(const MsgPeer* peer) {
    std::lock_guard<std::mutex> lock(const_cast<MsgPeer*>(peer)->mutex);
    return peer->messages;
}

// count is a total since the peer started, so this returns at once if that many have already come,
// and false after PEER_WAIT_MS.
bool MsgPeerWaitMessages(MsgPeer* peer, uint32_t count) {
    std::unique_lock<std::mutex> lock(peer->mutex);
    return peer->changed.wait_for(lock, std::chrono::milliseconds(PEER_WAIT_MS),
                                  [&] { return peer->messages >= count; });
}

bool MsgPeerWaitSessionsEnded(MsgPeer* peer, uint32_t count) {
    std::unique_lock<std::mutex> lock(peer->mutex);
    return peer->changed.wait_for(lock, std::chrono::milliseconds(PEER_WAIT_MS),
                                  [&] { return peer->ended >= count; });
}

// RunSession sets and clears the field on the session's thread without a lock, so use this from
// the callbacks that run there.
MsgConn* MsgPeerSessionConn(MsgPeerSession* session) {
    return session->conn;
}

const uint8_t* MsgPeerSessionPreamble(const MsgPeerSession* session) {
    return session->preamble.data();
}

void*& MsgPeerSessionData(MsgPeerSession* session) {
    return session->data;
}

// Shutting the socket down wakes a session that waits in poll or recv; its thread then leaves by
// itself and counts as ended. The entries stay in the list for MsgPeerStop.
void MsgPeerDropSessions(MsgPeer* peer) {
    std::lock_guard<std::mutex> lock(peer->mutex);
    for (MsgPeerSession& session : peer->sessions)
        shutdown(session.fd, SHUT_RDWR);
}

// Static, because MsgPeerStart keeps the addresses of the cmds arrays. The first element is the
// message id, here 1, and the count of 3 includes it.
const MsgSendEntry* MsgPeerEchoTable(unsigned* countOut) {
    static const uint32_t s_echo[] = {1, MsgField(MSG_FIELD_U32_3, 0),
                                      MsgField(MSG_FIELD_STRING, 34, 1)};
    static const MsgSendEntry s_table[] = {{s_echo, 3}};
    *countOut = 1;
    return s_table;
}

namespace {

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

// Must run before MsgPeerStart: new threads inherit the mask, and a thread without it could take
// the signal and end the process.
void MsgPeerBlockStopSignals() {
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

// The signals have to be blocked already. One that arrived between the blocking and this call is
// still pending and ends the wait at once.
void MsgPeerWaitStopSignal() {
    const sigset_t signals = StopSignals();
    int signal = 0;
    sigwait(&signals, &signal);
}
