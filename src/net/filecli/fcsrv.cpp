// File-server connections. Socket events arrive on the socket thread, lookup results on the
// lookup thread and the 300 ms timer on the timer thread; all of them, and the file
// client's calls, take the server lock. Records live from their first lookup answer until
// stop, and die only without a socket and without a pending connect.
#include "net/filecli/fcsrv.h"

#include "base/file/exearchive.h"
#include "base/file/exefile.h"
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exesocket.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exetime.h"
#include "base/rtl/product.h"
#include "base/services/dnsname.h"
#include "net/filecli/fcselect.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LOOKUP_INTERVAL_MS = 30000;
constexpr unsigned MAX_CONNECTS_IN_FLIGHT = 5;
constexpr unsigned MAX_DC_CONNECTIONS = 2;
constexpr uint32_t DC_ATTEMPT_GAP_MS = 5000;
constexpr uint32_t SERVER_RETRY_MS = 10000;
constexpr uint32_t KEEPALIVE_MS = 300000;
constexpr uint32_t SILENT_BUSY_MS = 30000;
constexpr uint32_t SILENT_IDLE_MS = 360000;
constexpr int TIMER_MS = 300;
constexpr unsigned SOCKET_BUFFER_BYTES = 65535;
constexpr uint32_t FLAG_ANSWERED = 1;
constexpr uint32_t FLAG_FAILED = 4;
constexpr uint32_t PROFILE_FILE_ID = 1;
constexpr unsigned RESOLVED = 3;
constexpr unsigned HOST_CHARS = 260;
constexpr uint32_t STOP_LOOKUP_WAIT_MS = 2000;

// The datacenter of each host name, by name number 1..12.
constexpr unsigned DNS_TO_DC[FC_HOST_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

struct FcServer {
    ExeAddr addr;
    unsigned datacenter = 0;
    uint32_t flags = 0;
    bool connecting = false;
    bool informed = false; // this connection's server information arrived
    uint32_t latency = 0;
    uint32_t lastAttempt = 0;
    ExeSocket* socket = nullptr;
    uint32_t lastReceive = 0;
    uint32_t lastActivity = 0;
    uint32_t programFileId = 0;
    uint32_t depTableFileId = 0;
    CFcConn conn;
};

struct SrvState {
    CCritSect lock;
    std::vector<FcServer*> dcList[FC_DATACENTERS];
    FcServer* current = nullptr;
    bool started = false;
    bool stopping = false;
    unsigned hostFlags = 0;
    unsigned mode = 0;
    bool busy = false;
    uint32_t lookupPending = 0;
    uint32_t generation = 0; // of the start: answers to an earlier start's lookups are dropped
    unsigned dnsState[FC_HOST_NAMES] = {};
    uint32_t lastLookup = 0;
    unsigned connectsInFlight = 0;
    unsigned dcConnections[FC_DATACENTERS] = {};
    uint16_t clientPort = FC_DEFAULT_PORT;
    unsigned saveCountdown = 0;
    ExeArchive* archive = nullptr;
    ExeTimerNode* timer = nullptr;
};

SrvState& TheSrvState() {
    static SrvState* state = new SrvState;
    return *state;
}

// Runs a call out to the file client with the server lock released.
template <typename Fn> void Unlocked(SrvState& state, Fn fn) {
    state.lock.Leave();
    fn();
    state.lock.Enter();
}

FcServer* FindByIp(SrvState& state, uint32_t ip) {
    for (auto& list : state.dcList) {
        for (FcServer* server : list) {
            if (ExeAddrGetIp(&server->addr) == ip)
                return server;
        }
    }
    return nullptr;
}

bool AnyServer(const SrvState& state) {
    for (const auto& list : state.dcList) {
        if (!list.empty())
            return true;
    }
    return false;
}

void Flush(FcServer* server) {
    TArray<uint8_t>* out = server->conn.Output();
    if (server->socket && out->Count())
        ExeSocketWrite(server->socket, out->Ptr(), out->Count());
    out->SetCount(0);
}

// "ClientPort" of section "File" in the profile stored as archive file 1: UTF-16 text.
uint16_t ReadClientPort(ExeArchive* archive) {
    uint16_t port = FC_DEFAULT_PORT;
    bool opened = false;
    if (!archive || !ExeArchiveOpenStream(archive, PROFILE_FILE_ID, 0, FILE_OPEN_READ, &opened))
        return port;
    uint32_t bytes = 0;
    if (const uint8_t* data = ExeArchiveLockStream(archive, PROFILE_FILE_ID, 0, &bytes)) {
        std::string text; // the text folded to 8 bits, enough for names and digits
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const unsigned ch = data[i] | data[i + 1] << 8;
            if (ch != 0xFEFF)
                text += ch < 0x80 ? char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch) : '?';
        }
        ExeUnlock(data);
        bool inFile = false;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            line.erase(std::remove_if(line.begin(), line.end(),
                                      [](char c) { return c == ' ' || c == '\t' || c == '\r'; }),
                       line.end());
            if (!line.empty() && line[0] == '[') {
                inFile = line == "[file]";
            } else if (inFile && line.rfind("clientport=", 0) == 0) {
                const unsigned long value = std::strtoul(line.c_str() + 11, nullptr, 0);
                if (value && value <= 0xFFFF)
                    port = uint16_t(value);
            }
        }
    }
    ExeArchiveCloseStream(archive, PROFILE_FILE_ID, 0, &opened);
    return port;
}

void WriteClientPort(ExeArchive* archive, uint16_t port) {
    if (!archive)
        return;
    const std::string text = "[File]\r\nClientPort=" + std::to_string(port) + "\r\n";
    std::vector<uint8_t> data = {0xFF, 0xFE};
    for (char c : text) {
        data.push_back(uint8_t(c));
        data.push_back(0);
    }
    bool opened = false;
    ExeArchiveWriteStream(archive, PROFILE_FILE_ID, 0, data.data(), uint32_t(data.size()), 0,
                          &opened);
    ExeArchiveCloseStream(archive, PROFILE_FILE_ID, 0, &opened);
}

void OnLookup(void* param, const char16_t name[], unsigned count, const ExeAddr addrs[]);
bool OnSocket(ExeSocket* socket, unsigned code, void* record, uintptr_t* user);
void Select(SrvState& state);

void LookupHosts(SrvState& state, bool force) {
    const uint32_t now = ExeTimeGetMs();
    if (!force && now - state.lastLookup < LOOKUP_INTERVAL_MS)
        return;
    state.lastLookup = now;
    unsigned names[FC_HOST_NAMES];
    unsigned count = 0;
    for (unsigned n = 0; n < FC_HOST_NAMES; ++n) {
        if (state.dnsState[n] != RESOLVED)
            names[count++] = n;
    }
    if (!count)
        return;
    // Lehmer generator seeded by the clock: spreads the clients over the names.
    uint32_t seed = now % 2147483646u + 1;
    auto next = [&seed] { return seed = uint32_t(uint64_t(seed) * 16807 % 2147483647u); };
    for (unsigned i = 0; i < 2 * count; ++i) {
        const unsigned a = next() % count;
        const unsigned b = next() % count;
        if (a != b)
            std::swap(names[a], names[b]);
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned n = names[i];
        if (state.lookupPending & (1u << n))
            continue;
        state.lookupPending |= 1u << n;
        const unsigned product = ProductGetId();
        unsigned dnsFlags = 0;
        if (product != 1 || (state.hostFlags & FC_HOST_FLAG_ALWAYS_INDEX))
            dnsFlags |= DNS_FLAG_ALWAYS_INDEX;
        if (state.hostFlags & FC_HOST_FLAG_ROOTED)
            dnsFlags |= DNS_FLAG_ROOTED;
        char16_t host[HOST_CHARS];
        DnsNameBuild(0, u"File", n + 1, product, HOST_CHARS, host, dnsFlags);
        uint32_t id = 0;
        const uintptr_t param = n | uintptr_t(state.generation) << 8;
        ExeAddrLookup(&id, OnLookup, host, state.clientPort, reinterpret_cast<void*>(param));
    }
}

void ConnectMore(SrvState& state, unsigned only) {
    if (state.current || state.stopping)
        return;
    const uint32_t now = ExeTimeGetMs();
    for (unsigned dc = 0; dc < FC_DATACENTERS; ++dc) {
        if (only < FC_DATACENTERS && dc != only)
            continue;
        if (state.connectsInFlight >= MAX_CONNECTS_IN_FLIGHT)
            return;
        std::vector<FcServer*>& list = state.dcList[dc];
        if (state.dcConnections[dc] >= MAX_DC_CONNECTIONS || list.empty())
            continue;
        uint32_t newest = ~0u; // the youngest attempt's age
        for (FcServer* server : list)
            newest = std::min(newest, now - server->lastAttempt);
        if (newest < DC_ATTEMPT_GAP_MS)
            continue;
        auto it = std::find_if(list.begin(), list.end(), [&](FcServer* server) {
            return !server->socket && !server->connecting &&
                   now - server->lastAttempt >= SERVER_RETRY_MS;
        });
        if (it == list.end())
            continue;
        FcServer* server = *it;
        list.erase(it);
        list.push_back(server);
        server->lastAttempt = now;
        if (server->flags & FLAG_FAILED) {
            server->flags &= ~FLAG_FAILED;
            ExeAddrSetPort(FcNextPort(uint16_t(ExeAddrGetPort(&server->addr))), &server->addr);
        }
        ++state.connectsInFlight;
        ++state.dcConnections[dc];
        server->connecting = true;
        uint8_t hello[FC_HELLO_BYTES];
        FcWriteHello(hello);
        uint32_t id = 0;
        ExeSocketOpen(&id, &server->addr, OnSocket, nullptr, server, hello, FC_HELLO_BYTES, nullptr,
                      nullptr, SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
        if (!id) { // not even a socket: nothing will report
            --state.connectsInFlight;
            --state.dcConnections[dc];
            server->connecting = false;
            server->flags |= FLAG_FAILED;
        }
    }
}

void Disconnected(SrvState& state, FcServer* server) {
    server->flags &= ~FLAG_ANSWERED;
    server->lastAttempt = ExeTimeGetMs();
    if (state.current != server)
        return;
    state.current = nullptr;
    server->conn.Connected(server->lastAttempt); // drops the file in progress
    Unlocked(state, [] { FileCliOnServer(0, 0); });
}

void CloseSocket(FcServer* server) {
    if (server->socket)
        ExeSocketDisconnect(server->socket, true);
}

void Select(SrvState& state) {
    for (;;) {
        if (state.stopping)
            return;
        std::vector<FcServer*> order;
        std::vector<FcServerSnapshot> snaps;
        int current = -1;
        const uint32_t now = ExeTimeGetMs();
        for (unsigned dc = 0; dc < FC_DATACENTERS; ++dc) {
            for (FcServer* server : state.dcList[dc]) {
                if (server == state.current)
                    current = int(order.size());
                order.push_back(server);
                snaps.push_back({dc, (server->flags & FLAG_ANSWERED) != 0, server->latency,
                                 now - server->lastAttempt});
            }
        }
        const int best = FcSelectServer(snaps.data(), unsigned(snaps.size()), current);
        if (best == FC_SELECT_KEEP)
            return;
        FcServer* chosen = order[best];
        const uint32_t chosenIp = ExeAddrGetIp(&chosen->addr);
        if (state.current) {
            Disconnected(state, state.current);
            chosen = FindByIp(state, chosenIp); // the lock was released
            if (!chosen || state.current)
                continue;
        }
        state.current = chosen;
        for (auto& list : state.dcList) {
            for (FcServer* server : list) {
                if (server != chosen)
                    CloseSocket(server);
            }
        }
        chosen->lastReceive = chosen->lastActivity = now;
        chosen->conn.SetBusy(state.busy);
        chosen->conn.SetMode(state.mode);
        Flush(chosen);
        const uint16_t port = uint16_t(ExeAddrGetPort(&chosen->addr));
        if (port != state.clientPort) {
            state.clientPort = port;
            if (!state.saveCountdown)
                state.saveCountdown = FC_PORT_SAVE_TICKS;
        }
        const uint32_t programId = chosen->programFileId;
        const uint32_t depId = chosen->depTableFileId;
        Unlocked(state, [&] { FileCliOnServer(programId, depId); });
        return;
    }
}

// Receives one connection's packets; file-client calls run with the server lock released.
class CHandler : public IFcConnHandler {
public:
    CHandler(SrvState& state, FcServer* server) : m_state(state), m_server(server) {}
    void OnServerInfo(uint32_t programFileId, uint32_t depTableFileId) override {
        m_server->programFileId = programFileId;
        m_server->depTableFileId = depTableFileId;
        m_server->flags |= FLAG_ANSWERED;
        m_server->informed = true;
        m_server->latency = ExeTimeGetMs() - m_server->lastAttempt;
        Select(m_state);
    }
    bool OnFileReceived(const FcFileHeader& header, TArray<uint8_t>* data) override {
        bool taken = false;
        Unlocked(m_state, [&] { taken = FileCliOnFileReceived(header, data); });
        return taken;
    }
    void OnCancelled(uint32_t fileId) override {
        Unlocked(m_state, [&] { FileCliOnCancelled(fileId); });
    }

private:
    SrvState& m_state;
    FcServer* m_server;
};

bool OnSocket(ExeSocket* socket, unsigned code, void* record, uintptr_t* user) {
    if (code == EXE_SOCKET_CONNECTED || code == EXE_SOCKET_CONNECT_FAILED)
        *user =
            reinterpret_cast<uintptr_t>(static_cast<ExeSocketConnectRecord*>(record)->connectParam);
    FcServer* server = reinterpret_cast<FcServer*>(*user);
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    const uint32_t now = ExeTimeGetMs();
    switch (code) {
    case EXE_SOCKET_CONNECT_FAILED:
        --state.connectsInFlight;
        --state.dcConnections[server->datacenter];
        server->flags |= FLAG_FAILED;
        server->connecting = false;
        ConnectMore(state, server->datacenter);
        Select(state);
        return true;
    case EXE_SOCKET_CONNECTED:
        --state.connectsInFlight;
        server->connecting = false;
        server->socket = socket;
        server->lastReceive = server->lastActivity = now;
        server->informed = false;
        server->conn.Connected(now);
        // Acknowledgements and requests are small writes: coalesced, one would wait behind
        // another until the server's delayed acknowledgement, tens of ms with the window
        // full and the server idle.
        ExeSocketSetDelay(socket, false);
        return !state.stopping;
    case EXE_SOCKET_DISCONNECTED:
        ExeSocketClose(socket);
        server->socket = nullptr;
        // Only a connection that never told its server information counts as failed: a
        // dropped current server has lost flag 1 already, yet its port worked.
        if (!server->informed)
            server->flags |= FLAG_FAILED;
        --state.dcConnections[server->datacenter];
        Disconnected(state, server);
        ConnectMore(state, server->datacenter);
        Select(state);
        return true;
    case EXE_SOCKET_READ: {
        auto* read = static_cast<ExeSocketReadRecord*>(record);
        server->lastReceive = server->lastActivity = now;
        CHandler handler(state, server);
        unsigned consumed = 0;
        const bool keep = server->conn.OnData(read->data, read->bytes, server == state.current, now,
                                              &handler, &consumed);
        read->consumed = consumed;
        Flush(server);
        if (keep)
            return true;
        read->consumed = read->bytes;
        Disconnected(state, server);
        Select(state);
        return false;
    }
    default:
        return true;
    }
}

void OnLookup(void* param, const char16_t[], unsigned count, const ExeAddr addrs[]) {
    const unsigned index = unsigned(reinterpret_cast<uintptr_t>(param) & 0xFF);
    const uint32_t generation = uint32_t(reinterpret_cast<uintptr_t>(param) >> 8);
    ASSERTMSG(index < FC_HOST_NAMES, "dnsIndex < arrsize(s_dns2dc)");
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    if (generation != state.generation)
        return;
    const unsigned dc = DNS_TO_DC[index];
    for (unsigned i = 0; i < count && !state.stopping; ++i) {
        if (FindByIp(state, ExeAddrGetIp(&addrs[i])))
            continue;
        FcServer* server = new FcServer;
        server->addr = addrs[i];
        server->datacenter = dc;
        server->lastAttempt = ExeTimeGetMs() - (SERVER_RETRY_MS + 1);
        state.dcList[dc].push_back(server);
    }
    state.lookupPending &= ~(1u << index);
    if (count && !state.stopping) {
        state.dnsState[index] = RESOLVED;
        ConnectMore(state, dc);
    }
}

int OnServerTimer(void*) {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    if (state.stopping)
        return EXE_TIMER_STOP;
    if (state.saveCountdown && !--state.saveCountdown)
        WriteClientPort(state.archive, state.clientPort);
    const uint32_t now = ExeTimeGetMs();
    if (FcServer* server = state.current) {
        if (now - server->lastActivity >= KEEPALIVE_MS) {
            server->conn.SendKeepAlive();
            Flush(server);
            server->lastActivity = now;
        }
        if (now - server->lastReceive >= (state.busy ? SILENT_BUSY_MS : SILENT_IDLE_MS)) {
            CloseSocket(server);
            Disconnected(state, server);
            Select(state);
        }
    } else {
        LookupHosts(state, false);
        ConnectMore(state, FC_DATACENTERS);
        Select(state);
    }
    return TIMER_MS;
}

} // namespace

void FcSrvStart(ExeArchive* archive, PropContext* context, unsigned hostFlags) {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    ASSERTMSG(!state.started, "!s_started");
    state.started = true;
    state.stopping = false;
    state.hostFlags = hostFlags;
    state.archive = archive;
    state.clientPort = ReadClientPort(archive);
    state.saveCountdown = 0;
    state.lookupPending = 0;
    state.generation = (state.generation + 1) & 0xFFFFFF;
    for (unsigned& dns : state.dnsState)
        dns = 0;
    LookupHosts(state, true);
    ExeTimerCreate(&state.timer, OnServerTimer, TIMER_MS, nullptr, context);
}

void FcSrvStop() {
    SrvState& state = TheSrvState();
    ExeTimerNode* timer;
    {
        CCritSectLock lock(state.lock);
        if (!state.started)
            return;
        state.stopping = true;
        timer = state.timer;
        state.timer = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT); // its procedure takes the server lock
    {
        CCritSectLock lock(state.lock);
        for (auto& list : state.dcList) {
            for (FcServer* server : list)
                CloseSocket(server);
        }
        state.current = nullptr;
    }
    ExeAddrLookupCancel(OnLookup, 0);
    const uint32_t stopStart = ExeTimeGetMs();
    for (;;) {
        {
            CCritSectLock lock(state.lock);
            bool left = false;
            for (auto& list : state.dcList) {
                auto gone = std::remove_if(list.begin(), list.end(), [](FcServer* server) {
                    if (server->socket || server->connecting)
                        return false;
                    delete server;
                    return true;
                });
                list.erase(gone, list.end());
                for (FcServer* server : list)
                    CloseSocket(server); // one that connected since
                left = left || !list.empty();
            }
            // A lookup stuck in the system resolver is not waited for long: its late
            // answer carries an old generation and is dropped.
            if (!left &&
                (!state.lookupPending || ExeTimeGetMs() - stopStart >= STOP_LOOKUP_WAIT_MS)) {
                state.started = false;
                state.generation = (state.generation + 1) & 0xFFFFFF;
                state.archive = nullptr;
                state.busy = false;
                state.mode = 0;
                state.connectsInFlight = 0;
                for (unsigned& count : state.dcConnections)
                    count = 0;
                return;
            }
        }
        ExeSleep(10);
    }
}

unsigned FcSrvGetState() {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    if (state.current)
        return FILECLI_STATE_CONNECTED;
    if (AnyServer(state))
        return FILECLI_STATE_CONNECTING;
    return state.lookupPending ? FILECLI_STATE_RESOLVING : FILECLI_STATE_CONNECT_FAILURE;
}

void FcSrvSendRequest(unsigned count, const FcRequestPair pairs[]) {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    if (FcServer* server = state.current) {
        server->conn.SendRequest(count, pairs, ExeTimeGetMs());
        Flush(server);
    }
}

void FcSrvSendCancel() {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    if (FcServer* server = state.current) {
        server->conn.SendCancel();
        Flush(server);
    }
}

void FcSrvSetMode(unsigned mode) {
    ASSERT(mode < 2);
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    state.mode = mode;
    if (FcServer* server = state.current) {
        server->conn.SetMode(mode);
        Flush(server);
    }
}

void FcSrvSetBusy(bool busy) {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    state.busy = busy;
    if (FcServer* server = state.current) {
        server->conn.SetBusy(busy);
        if (busy)
            server->lastReceive = server->lastActivity = ExeTimeGetMs();
    }
}

void FcSrvDropServer() {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    if (FcServer* server = state.current) {
        CloseSocket(server);
        Disconnected(state, server);
        Select(state);
    }
}

void FcSrvGetProgress(FcSrvProgress* progress) {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    progress->fileReceived = progress->fileCompressed = 0;
    progress->totalReceived = 0;
    for (const auto& list : state.dcList) {
        for (const FcServer* server : list)
            progress->totalReceived += server->conn.TotalReceived(); // kept over reconnects
    }
    if (FcServer* server = state.current) {
        progress->fileReceived = server->conn.FileReceived();
        progress->fileCompressed = server->conn.FileCompressed();
    }
}

uint16_t FileCliGetClientPort() {
    SrvState& state = TheSrvState();
    CCritSectLock lock(state.lock);
    return state.clientPort;
}
