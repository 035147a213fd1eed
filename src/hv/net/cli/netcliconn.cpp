// The network client's sockets. The socket and lookup threads touch only connect records,
// the address list and the counters, under one lock, and hand everything else to the game
// thread as posted network events; the dispatcher there gives each socket event to the
// protocol that owns the connection. Stop cancels, then waits until no platform callback
// can still arrive before anything is freed.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/services/dnsname.h"
#include "hv/net/cli/netcliint.h"
#include "hv/param/param.h"
#include "net/gamelib/gmapi.h"
#include "net/msg/msgapi.h"

namespace {

constexpr uint32_t LOGIN_PREAMBLE_MAGIC = 0x000C0400;
constexpr uint32_t LOGIN_PREAMBLE_KIND = 4;
constexpr unsigned LOGIN_PREAMBLE_BYTES = 16;
constexpr unsigned LOGIN_RETRIES = 1;
constexpr unsigned GAME_RETRIES = 2;
constexpr unsigned GAME_GENERATION = 1;
constexpr unsigned REUSE_GENERATION = 1; // keeps the current generation
constexpr unsigned DNS_HOST_CHARS = 256;
constexpr unsigned STOP_POLL_MS = 10;
constexpr unsigned SOCKET_BUFFER_BYTES = 65535;

struct ConnectRecord {
    int refs = 1; // under the lock
    uint32_t connId = 0;
    uint32_t protocol = 0;
    uint32_t generation = 0;
    ExeSocket* socket = nullptr;
    unsigned retries = 0;
    ExeAddr address{};
    std::vector<uint8_t> firstBytes;
    bool cancelled = false; // stop or a protocol close: a late connect is refused
    bool eventHeld = false; // a reference travels with a connected event not yet handled
};

struct ServerConn {
    uint32_t connId;
    ExeSocket* socket;
    ConnectRecord* record;
    void* protoConn;
    NetCliProtoProc proc;
};

struct ConnState {
    std::mutex lock;
    bool running = false; // s_context is set
    uint32_t port = 0;
    std::mt19937 random;
    uint32_t generation = 1;
    uint32_t lookupPending = 0; // one bit per generation (low 5 bits of it)
    std::vector<ExeAddr> addresses;
    bool explicitAddress = false;
    ExeAddr preferred{};
    ConnectRecord* loginAttempt = nullptr;
    std::atomic<unsigned> outstanding{0};
    uint32_t idCounter = 0;
    std::map<uint32_t, ConnectRecord*> records;
    // Game thread only.
    std::map<uint32_t, ServerConn> servers;
    MsgQueue* queue = nullptr;
};

ConnState& TheConnState() {
    static ConnState s_state;
    return s_state;
}

uint32_t LookupBit(uint32_t generation) {
    return 1u << (generation & 31);
}

NetCliProtoProc ProtocolProc(uint32_t protocol) {
    switch (protocol) {
    case NET_PROTOCOL_GAME:
        return NetCliGameProc;
    case NET_PROTOCOL_LOGIN:
        return NetCliLoginProc;
    default:
        FATAL("No valid case for switch variable 'protocol'");
    }
}

// Under the lock.
ConnectRecord* MakeRecord(ConnState& state, uint32_t protocol, uint32_t generation,
                          unsigned retries) {
    ConnectRecord* record = new ConnectRecord;
    do {
        ++state.idCounter;
    } while (!state.idCounter || state.records.count(state.idCounter));
    record->connId = state.idCounter;
    record->protocol = protocol;
    record->generation = generation;
    record->retries = retries;
    ++state.outstanding;
    state.records[record->connId] = record;
    return record;
}

// Under the lock.
void Release(ConnState& state, ConnectRecord* record) {
    ASSERT(record->refs > 0);
    if (--record->refs)
        return;
    ASSERTMSG(!record->refs, "!m_refCount");
    if (record->socket)
        ExeSocketClose(record->socket);
    state.records.erase(record->connId);
    delete record;
    --state.outstanding;
}

bool SocketNotify(ExeSocket* socket, unsigned code, void* data, uintptr_t* user);
void ConnectFailed(ConnState& state, ConnectRecord* record);

// Under the lock. A refusal at once still reports code 0 to SocketNotify; a socket that
// cannot even be made reports nothing, so it fails here.
void OpenSocket(ConnState& state, ConnectRecord* record) {
    uint32_t id = 0;
    ExeSocketOpen(&id, &record->address, SocketNotify, nullptr, record, record->firstBytes.data(),
                  unsigned(record->firstBytes.size()), nullptr, nullptr, SOCKET_BUFFER_BYTES,
                  SOCKET_BUFFER_BYTES);
    if (!id)
        ConnectFailed(state, record);
}

// Under the lock.
void StartLoginAttempt(ConnState& state) {
    if (state.loginAttempt || state.addresses.empty())
        return;
    ConnectRecord* record = MakeRecord(state, NET_PROTOCOL_LOGIN, state.generation, LOGIN_RETRIES);
    record->firstBytes.resize(LOGIN_PREAMBLE_BYTES);
    StoreU32(&record->firstBytes[0], LOGIN_PREAMBLE_MAGIC);
    StoreU32(&record->firstBytes[4], ProductGetBuild());
    StoreU32(&record->firstBytes[8], ProductGetId());
    StoreU32(&record->firstBytes[12], LOGIN_PREAMBLE_KIND);
    state.loginAttempt = record;
    auto same = std::find_if(state.addresses.begin(), state.addresses.end(), [&](const ExeAddr& a) {
        return !std::memcmp(&a, &state.preferred, sizeof(a));
    });
    if (same != state.addresses.end())
        record->address = *same;
    else
        record->address = state.addresses[state.random() % state.addresses.size()];
    OpenSocket(state, record);
}

void LookupProc(void* param, const char16_t*, unsigned count, const ExeAddr addrs[]) {
    NetCliLookupResult(uint32_t(reinterpret_cast<uintptr_t>(param)), count, addrs);
    --TheConnState().outstanding;
}

// Under the lock.
void StartLookup(ConnState& state) {
    if (state.lookupPending & LookupBit(state.generation))
        return;
    state.lookupPending |= LookupBit(state.generation);
    if (state.generation != 0)
        FATAL("No valid case for switch variable 'dns'");
    char16_t host[DNS_HOST_CHARS];
    DnsNameBuild(0, u"Auth", 1, ProductGetId(), DNS_HOST_CHARS, host,
                 ParamGetFlag(PARAM_FLAG_FQDN) ? DNS_FLAG_ROOTED : 0);
    ++state.outstanding;
    uint32_t id = 0;
    ExeAddrLookup(&id, LookupProc, host, state.port,
                  reinterpret_cast<void*>(uintptr_t(state.generation)));
}

void ConnectFailed(ConnState& state, ConnectRecord* record) {
    if (state.loginAttempt == record)
        state.loginAttempt = nullptr;
    if (state.running && !record->cancelled) {
        if (record->retries) {
            --record->retries;
            LogMsgA(2, "Retrying %s server connection",
                    record->protocol == NET_PROTOCOL_LOGIN ? "auth" : "game");
            if (record->protocol == NET_PROTOCOL_LOGIN)
                state.loginAttempt = record;
            OpenSocket(state, record);
            return;
        }
        uint8_t protocol[4];
        StoreU32(protocol, record->protocol);
        NetCliPost(NETEV_CONNECT_FAILED, 0, protocol, sizeof(protocol));
    }
    Release(state, record);
    std::memset(&state.preferred, 0, sizeof(state.preferred));
}

bool SocketNotify(ExeSocket* socket, unsigned code, void* data, uintptr_t* user) {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    switch (code) {
    case EXE_SOCKET_CONNECT_FAILED: {
        auto* record =
            static_cast<ConnectRecord*>(static_cast<ExeSocketConnectRecord*>(data)->connectParam);
        ConnectFailed(state, record);
        return false;
    }
    case EXE_SOCKET_CONNECTED: {
        auto* record =
            static_cast<ConnectRecord*>(static_cast<ExeSocketConnectRecord*>(data)->connectParam);
        *user = reinterpret_cast<uintptr_t>(record);
        record->socket = socket;
        if (!state.running || record->cancelled)
            return false;
        NetConnectedEvent event{};
        event.protocol = record->protocol;
        event.connId = record->connId;
        event.address = record->address;
        RandomPoolGetBytes(NETCLI_RANDOM_BYTES, event.random);
        if (!NetCliPost(NETEV_CONNECTED, 0, &event, sizeof(event)))
            return false;
        ++record->refs;
        record->eventHeld = true;
        return true;
    }
    case EXE_SOCKET_DISCONNECTED: {
        auto* record = reinterpret_cast<ConnectRecord*>(*user);
        if (state.loginAttempt == record)
            state.loginAttempt = nullptr;
        NetCliPost(NETEV_DISCONNECTED, record->connId, nullptr, 0);
        Release(state, record);
        return false;
    }
    case EXE_SOCKET_READ: {
        auto* record = reinterpret_cast<ConnectRecord*>(*user);
        auto* read = static_cast<ExeSocketReadRecord*>(data);
        read->consumed = read->bytes;
        return NetCliPost(NETEV_DATA, record->connId, read->data, read->bytes);
    }
    default:
        return false;
    }
}

ServerConn* FindServer(uint32_t connId) {
    auto found = TheConnState().servers.find(connId);
    return found == TheConnState().servers.end() ? nullptr : &found->second;
}

void HandleConnected(const void* data, uint32_t bytes) {
    ConnState& state = TheConnState();
    if (bytes != sizeof(NetConnectedEvent))
        return;
    NetConnectedEvent event;
    std::memcpy(&event, data, sizeof(event));
    ConnectRecord* record = nullptr;
    ExeSocket* socket = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        auto found = state.records.find(event.connId);
        if (found == state.records.end() || !found->second->eventHeld)
            return;
        record = found->second;
        record->eventHeld = false; // the reference passes to the server connection
        socket = record->socket;
    }
    ServerConn& server = state.servers[event.connId];
    server = {event.connId, socket, record, nullptr, ProtocolProc(event.protocol)};
    if (!server.proc(NETCONN_CONNECTED, server.socket, sizeof(event), &event, &server.protoConn))
        ExeSocketDisconnect(server.socket, true);
}

void FreeServer(ServerConn* server) {
    ConnState& state = TheConnState();
    const uint32_t connId = server->connId;
    {
        std::lock_guard<std::mutex> lock(state.lock);
        Release(state, server->record);
    }
    state.servers.erase(connId);
}

} // namespace

bool NetCliConnStart(uint32_t port) {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.running = true;
    state.port = port;
    uint32_t seed = 0;
    RandomPoolGetU32(&seed);
    state.random.seed(seed);
    state.generation = 1;
    state.lookupPending = 0;
    state.loginAttempt = nullptr;
    ExeNotifyProcAdd(SocketNotify);
    return true;
}

void NetCliConnStop() {
    ConnState& state = TheConnState();
    for (auto& entry : state.servers)
        ExeSocketDisconnect(entry.second.socket, true);
    ExeAddrLookupCancel(LookupProc, 0);
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.running = false;
        state.loginAttempt = nullptr;
        for (auto& entry : state.records) {
            entry.second->cancelled = true;
        }
    }
    ExeSocketWake(SocketNotify, 0);
    NetCliPortalCleanup();
    while (!state.servers.empty()) {
        ServerConn* server = &state.servers.begin()->second;
        server->proc(NETCONN_DESTROY, server->socket, 0, nullptr, &server->protoConn);
        FreeServer(server);
    }
    {
        // Connected events that never reached the dispatcher give their references back.
        std::lock_guard<std::mutex> lock(state.lock);
        std::vector<ConnectRecord*> held;
        for (auto& entry : state.records) {
            if (entry.second->eventHeld)
                held.push_back(entry.second);
        }
        for (ConnectRecord* record : held) {
            record->eventHeld = false;
            if (record->socket)
                ExeSocketDisconnect(record->socket, true);
            Release(state, record);
        }
    }
    while (state.outstanding.load())
        ExeSleep(STOP_POLL_MS);
    ExeNotifyProcRemove(SocketNotify);
}

unsigned NetCliConnectLogin(unsigned generation, const ExeAddr* preferred) {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    unsigned result = 0;
    if (generation != state.generation && generation != REUSE_GENERATION) {
        state.generation = generation;
        state.loginAttempt = nullptr;
        for (auto& entry : state.records) {
            ConnectRecord* record = entry.second;
            if (record->protocol != NET_PROTOCOL_LOGIN)
                continue;
            record->cancelled = true;
            if (record->socket)
                ExeSocketDisconnect(record->socket, true);
        }
        if (!state.explicitAddress)
            state.addresses.clear();
        result = 1;
    }
    if (!state.explicitAddress) {
        if (preferred)
            state.preferred = *preferred;
        else
            std::memset(&state.preferred, 0, sizeof(state.preferred));
    }
    if (!state.addresses.empty())
        StartLoginAttempt(state);
    else
        StartLookup(state);
    return result;
}

void NetCliLookupResult(uint32_t generation, unsigned count, const ExeAddr addrs[]) {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    state.lookupPending &= ~LookupBit(generation);
    if (generation != state.generation || !state.running)
        return;
    state.addresses.assign(addrs, addrs + count);
    StartLoginAttempt(state);
    NetCliPost(NETEV_LOOKUP_DONE, 0, nullptr, 0);
}

void NetCliConnectGame(const ExeAddr* address, unsigned bytes, const void* data) {
    if (NetCliIsPlayback())
        return;
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    ConnectRecord* record = MakeRecord(state, NET_PROTOCOL_GAME, GAME_GENERATION, GAME_RETRIES);
    record->address = *address;
    ExeAddrSetPort(state.port, &record->address);
    const uint8_t* first = static_cast<const uint8_t*>(data);
    record->firstBytes.assign(first, first + bytes);
    OpenSocket(state, record);
}

void NetCliCloseProtocol(uint32_t protocol) {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    for (auto& entry : state.records) {
        ConnectRecord* record = entry.second;
        if (record->protocol != protocol)
            continue;
        record->cancelled = true;
        if (record->socket)
            ExeSocketDisconnect(record->socket, true);
    }
}

void NetCliLoginAttemptEnded(uint32_t connId) {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.loginAttempt && state.loginAttempt->connId == connId)
        state.loginAttempt = nullptr;
}

int NetCliConnError() {
    ConnState& state = TheConnState();
    std::lock_guard<std::mutex> lock(state.lock);
    if (state.loginAttempt || (state.lookupPending & LookupBit(state.generation)))
        return NET_PENDING;
    return state.addresses.empty() ? NET_RESULT_NO_ADDRESS : NET_RESULT_NO_CONNECTION;
}

void NetCliSetLoginServer(const char16_t* text) {
    ASSERTMSG(text, "address");
    ConnState& state = TheConnState();
    ExeAddr address;
    const bool parsed = ExeAddrFromString(&address, text, 6112);
    std::lock_guard<std::mutex> lock(state.lock);
    if (!parsed) {
        state.explicitAddress = false;
        return;
    }
    LogMsgA(1, "AuthSrv (%S)", text);
    state.addresses.assign(1, address);
    state.explicitAddress = true;
}

void NetCliJoinQueue(MsgConn* conn) {
    MsgConnSetQueue(conn, TheConnState().queue);
}

MsgQueue* NetCliGetQueue() {
    return TheConnState().queue;
}

void NetCliSetQueue(MsgQueue* queue) {
    TheConnState().queue = queue;
}

uint32_t NetCliGetServerPort() {
    return TheConnState().port;
}

uint32_t NetCliGetGeneration() {
    std::lock_guard<std::mutex> lock(TheConnState().lock);
    return TheConnState().generation;
}

unsigned NetCliGetAddressCount() {
    std::lock_guard<std::mutex> lock(TheConnState().lock);
    return unsigned(TheConnState().addresses.size());
}

unsigned NetCliOutstanding() {
    return TheConnState().outstanding.load();
}

bool NetCliHandleNetEvent(uint32_t type, uint32_t source, uint32_t bytes, const void* data) {
    switch (type) {
    case NETEV_CONNECT_FAILED: {
        if (bytes < 4)
            return true;
        ProtocolProc(LoadU32(data))(NETCONN_FAILED, nullptr, 0, nullptr, nullptr);
        return true;
    }
    case NETEV_CONNECTED:
        HandleConnected(data, bytes);
        return true;
    case NETEV_DISCONNECTED:
        if (ServerConn* server = FindServer(source)) {
            server->proc(NETCONN_DISCONNECTED, server->socket, 0, nullptr, &server->protoConn);
            NetCliPost(NETEV_DESTROY, source, nullptr, 0);
        }
        return true;
    case NETEV_DESTROY:
        if (ServerConn* server = FindServer(source)) {
            server->proc(NETCONN_DESTROY, server->socket, 0, nullptr, &server->protoConn);
            FreeServer(server);
        }
        return true;
    case NETEV_DATA:
        if (ServerConn* server = FindServer(source)) {
            if (!server->proc(NETCONN_DATA, server->socket, bytes, data, &server->protoConn))
                ExeSocketDisconnect(server->socket, true);
        }
        return true;
    case NETEV_LOOKUP_DONE:
        return true;
    case NETEV_PORTAL:
        NetCliPortalPump();
        return true;
    default:
        return false;
    }
}
