// Messages per second through a message connection to the loopback peer, beside a blocking
// TCP echo of the same bytes, timed frame by frame in turn (ratio = project speed / echo
// speed). One frame is 256 messages of three u32 and a 32-character string, queued and
// flushed as the queue's 16 ms period would flush them; it ends when every echo has come back
// (and, for the connection, been deciphered and dispatched).
//
// The protocol ciphers every byte, four times a frame: the client's send, the peer's receive,
// the peer's send and the client's receive. Where OpenSSL is installed (bench/run installs
// libssl-dev) the echo does the same work, OpenSSL's RC4() over the same bytes on the same
// four passes in the same threads (tcp_rc4_echo), and its replies are checked against the
// frame outside the clock. Without it the echo is plain TCP (tcp_echo) and ratio_ceiling is
// the ratio the connection would reach if everything but the client's own two passes took
// no time at all. cipher2_ms times the client's two passes alone (and openssl_cipher2_ms
// the same two passes through RC4()).
//
// Per frame of each side, counted over the whole process (client, socket thread and peer,
// or the echo's two ends) on every 16th frame, outside the timed pair: sys_calls, the
// calls of send, recv, sendto, recvfrom, sendmsg, recvmsg, read, write, readv, writev and
// poll (this program interposes them to count), and switches, the voluntary context
// switches of every thread (each one a wait: a futex, a poll, a blocking receive).
// The counting wrappers below stand in for C library functions: no fortified inline ones.
#undef _FORTIFY_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/uio.h>

#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#ifdef HV_BENCH_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED // RC4() is the low-level call the anchor is about
#include <openssl/rc4.h>
#endif

#include "base/crypt/crypt.h"
#include "base/rtl/bytes.h"
#include "benchpair.h"
#include "net/msg/msgapi.h"
#include "tools/msgpeer/msgclient.h"
#include "tools/msgpeer/msgpeer.h"

std::atomic<uint64_t> g_sysCalls{0};

// Counting wrappers over the C library's calls, found once by name.
#define HV_COUNTED(ret, name, params, args)                                                        \
    extern "C" ret name params {                                                                   \
        static auto real = reinterpret_cast<ret(*) params>(dlsym(RTLD_NEXT, #name));               \
        g_sysCalls.fetch_add(1, std::memory_order_relaxed);                                        \
        return real args;                                                                          \
    }
HV_COUNTED(ssize_t, send, (int fd, const void* data, size_t bytes, int flags),
           (fd, data, bytes, flags))
HV_COUNTED(ssize_t, recv, (int fd, void* data, size_t bytes, int flags), (fd, data, bytes, flags))
HV_COUNTED(ssize_t, sendto,
           (int fd, const void* data, size_t bytes, int flags, const sockaddr* to, socklen_t size),
           (fd, data, bytes, flags, to, size))
HV_COUNTED(ssize_t, recvfrom,
           (int fd, void* data, size_t bytes, int flags, sockaddr* from, socklen_t* size),
           (fd, data, bytes, flags, from, size))
HV_COUNTED(ssize_t, sendmsg, (int fd, const msghdr* message, int flags), (fd, message, flags))
HV_COUNTED(ssize_t, recvmsg, (int fd, msghdr* message, int flags), (fd, message, flags))
HV_COUNTED(ssize_t, read, (int fd, void* data, size_t bytes), (fd, data, bytes))
HV_COUNTED(ssize_t, write, (int fd, const void* data, size_t bytes), (fd, data, bytes))
HV_COUNTED(ssize_t, readv, (int fd, const iovec* parts, int count), (fd, parts, count))
HV_COUNTED(ssize_t, writev, (int fd, const iovec* parts, int count), (fd, parts, count))
HV_COUNTED(int, poll, (pollfd * fds, nfds_t count, int timeout), (fds, count, timeout))
#undef HV_COUNTED

namespace {

constexpr uint32_t BENCH_CHANNEL = 71;
constexpr unsigned FRAME_MESSAGES = 256;
constexpr unsigned MESSAGE_WIRE_BYTES = 2 + 12 + 2 + 64;

const uint32_t s_echo[] = {1, MsgField(MSG_FIELD_U32_3, 0), MsgField(MSG_FIELD_STRING, 34, 1)};
unsigned s_echoes;

int OnEcho(const uint8_t*, void*) {
    ++s_echoes;
    return 1;
}

const MsgSendEntry s_send[] = {{s_echo, 3}};
const MsgRecvEntry s_recv[] = {{s_echo, 3, OnEcho}};

#ifdef HV_BENCH_OPENSSL
constexpr bool ECHO_CIPHERED = true;
const char ECHO_NAME[] = "tcp_rc4_echo";

// One RC4 stream, OpenSSL's; the keys of the two directions differ.
struct CEchoCipher {
    explicit CEchoCipher(uint8_t seed) {
        uint8_t key[MSG_KEY_BYTES];
        for (unsigned k = 0; k < MSG_KEY_BYTES; ++k)
            key[k] = uint8_t(seed + 7 * k);
        RC4_set_key(&state, int(sizeof(key)), key);
    }
    void Apply(const void* in, void* out, size_t bytes) {
        RC4(&state, bytes, static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out));
    }
    RC4_KEY state;
};
#else
constexpr bool ECHO_CIPHERED = false;
const char ECHO_NAME[] = "tcp_echo";

struct CEchoCipher {
    explicit CEchoCipher(uint8_t) {}
    void Apply(const void*, void*, size_t) {}
};
#endif

// A blocking TCP echo thread on 127.0.0.1 and the client end of it; with OpenSSL each end
// ciphers what it sends and deciphers what it receives, block by block as the bytes come.
class CPlainEcho {
public:
    CPlainEcho();
    ~CPlainEcho();
    bool Frame(); // ciphers and sends one frame's bytes, reads and deciphers them back
    bool BackMatches() const { return m_back == m_frame; }

private:
    int m_listener = -1;
    int m_fd = -1;
    std::thread m_echo;
    CEchoCipher m_send{1}; // the echo thread's receive key
    CEchoCipher m_recv{2}; // the echo thread's send key
    std::string m_frame = std::string(FRAME_MESSAGES * MESSAGE_WIRE_BYTES, 'm');
    std::string m_wire = std::string(FRAME_MESSAGES * MESSAGE_WIRE_BYTES, '\0');
    std::string m_back = std::string(FRAME_MESSAGES * MESSAGE_WIRE_BYTES, '\0');
};

CPlainEcho::CPlainEcho() {
    for (size_t i = 0; i < m_frame.size(); ++i)
        m_frame[i] = char('a' + i % 23);
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t bytes = sizeof(address);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), bytes);
    listen(m_listener, 1);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &bytes);
    m_echo = std::thread([listener = m_listener] {
        const int fd = accept(listener, nullptr, nullptr);
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        CEchoCipher recvCipher(1);
        CEchoCipher sendCipher(2);
        char block[8192];
        for (ssize_t got; (got = recv(fd, block, sizeof(block), 0)) > 0;) {
            recvCipher.Apply(block, block, size_t(got));
            sendCipher.Apply(block, block, size_t(got));
            for (ssize_t sent = 0; sent < got;)
                sent += send(fd, block + sent, size_t(got - sent), MSG_NOSIGNAL);
        }
        close(fd);
    });
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

CPlainEcho::~CPlainEcho() {
    close(m_fd);
    m_echo.join();
    close(m_listener);
}

bool CPlainEcho::Frame() {
    const std::string& out = ECHO_CIPHERED ? m_wire : m_frame;
    if (ECHO_CIPHERED)
        m_send.Apply(m_frame.data(), m_wire.data(), m_wire.size());
    for (size_t sent = 0; sent < out.size();) {
        const ssize_t n = send(m_fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    for (size_t got = 0; got < m_back.size();) {
        const ssize_t n = recv(m_fd, m_back.data() + got, m_back.size() - got, 0);
        if (n <= 0)
            return false;
        m_recv.Apply(m_back.data() + got, m_back.data() + got, size_t(n));
        got += size_t(n);
    }
    return true;
}

// The counted calls and the threads' voluntary switches so far.
struct SysCounts {
    uint64_t calls = 0;
    uint64_t switches = 0;
};

SysCounts ReadSysCounts() {
    SysCounts counts;
    char line[256];
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/status";
            FILE* status = std::fopen(path.c_str(), "r");
            if (!status)
                continue;
            unsigned long long value = 0;
            while (std::fgets(line, sizeof(line), status)) {
                if (std::sscanf(line, "voluntary_ctxt_switches: %llu", &value) == 1)
                    counts.switches += value;
            }
            std::fclose(status);
        }
        closedir(tasks);
    }
    counts.calls = g_sysCalls.load();
    return counts;
}

// Counts what run() costs; the counting's own reads come after the last count is taken.
template <class F> void CountSys(SysCounts* total, F run) {
    const SysCounts before = ReadSysCounts();
    const uint64_t calls = g_sysCalls.load();
    run();
    total->calls += g_sysCalls.load() - calls;
    total->switches += ReadSysCounts().switches - before.switches;
}

// Two cipher passes over one frame's bytes, as the client makes them per frame.
double CipherSeconds(Rc4State* cipher, std::string* frame) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(frame->data());
    const auto start = std::chrono::steady_clock::now();
    for (unsigned pass = 0; pass < 2; ++pass)
        MsgCipherApply(cipher, unsigned(frame->size()), bytes, bytes);
    benchmark::DoNotOptimize(frame->data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same two passes through OpenSSL's RC4(); 0 without it.
double AnchorCipherSeconds(CEchoCipher* cipher, std::string* frame) {
    if (!ECHO_CIPHERED)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    for (unsigned pass = 0; pass < 2; ++pass)
        cipher->Apply(frame->data(), frame->data(), frame->size());
    benchmark::DoNotOptimize(frame->data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool MsgFrame(CMsgTestClient* client, MsgQueue* queue, const std::u16string& text) {
    const unsigned target = s_echoes + FRAME_MESSAGES;
    for (uint32_t n = 0; n < FRAME_MESSAGES; ++n) {
        const uintptr_t slots[] = {1, n, n + 1, n + 2, uintptr_t(text.c_str())};
        MsgSend(client->Conn(), slots, 5);
    }
    MsgQueueFlush(queue);
    return client->PumpUntil([&] { return s_echoes >= target; });
}

void BM_MsgConnEcho(benchmark::State& state) {
    MsgChannelRegister(BENCH_CHANNEL, 0, s_send, 1, s_recv, 1);
    MsgPeerConfig config;
    config.channel = BENCH_CHANNEL;
    config.clientSend = config.clientRecv = s_send;
    config.clientSendCount = config.clientRecvCount = 1;
    MsgPeer* peer = MsgPeerStart(config);
    {
        CMsgTestClient client;
        CPlainEcho plain;
        unsigned paramsBytes = 0;
        const uint8_t* params = MsgGetServerParams(&paramsBytes);
        if (!peer ||
            !client.Connect(MsgPeerGetPort(peer), BENCH_CHANNEL, 16, paramsBytes, params) ||
            !client.PumpUntilKeyed()) {
            state.SkipWithError("no connection to the peer");
        } else {
            MsgConnSetNagle(client.Conn(), false);
            MsgQueue* queue = MsgQueueCreate(16);
            MsgConnSetQueue(client.Conn(), queue);
            const std::u16string text(32, u'm');
            s_echoes = 0;
            CBenchPair pair;
            bool msgOk = true;
            bool plainOk = true;
            Rc4State cipher;
            const uint8_t key[] = {1, 2, 3, 4, 5};
            Rc4Init(&cipher, key, sizeof(key));
            std::string cipherFrame(FRAME_MESSAGES * MESSAGE_WIRE_BYTES, 'm');
            double cipherSeconds = 0;
            CEchoCipher anchorCipher(3);
            double anchorCipherSeconds = 0;
            SysCounts msgSys;
            SysCounts plainSys;
            unsigned counted = 0;
            for (auto _ : state) {
                // Every 16th frame is counted, outside the timed pair.
                if ((counted++ & 15) == 0) {
                    CountSys(&msgSys, [&] { msgOk = msgOk && MsgFrame(&client, queue, text); });
                    CountSys(&plainSys, [&] { plainOk = plainOk && plain.Frame(); });
                }
                pair.Run([&] { msgOk = msgOk && MsgFrame(&client, queue, text); },
                         [&] { plainOk = plainOk && plain.Frame(); });
                cipherSeconds += CipherSeconds(&cipher, &cipherFrame);
                anchorCipherSeconds += AnchorCipherSeconds(&anchorCipher, &cipherFrame);
                if (!msgOk || !plainOk) {
                    state.SkipWithError(msgOk ? "echo ended" : "echoes stopped");
                    break;
                }
                if (!plain.BackMatches()) {
                    state.SkipWithError("the echo's bytes came back changed");
                    break;
                }
            }
            MsgConnSetQueue(client.Conn(), nullptr);
            MsgQueueDestroy(queue);
            pair.Report(state, FRAME_MESSAGES * MESSAGE_WIRE_BYTES, ECHO_NAME);
            if (pair.AnchorSeconds() > 0 && cipherSeconds > 0) {
                state.counters["cipher2_ms"] = cipherSeconds * 1e3 / double(state.iterations());
                if (ECHO_CIPHERED)
                    state.counters["openssl_cipher2_ms"] =
                        anchorCipherSeconds * 1e3 / double(state.iterations());
                else
                    state.counters["ratio_ceiling"] = pair.AnchorSeconds() / cipherSeconds;
            }
            const double countedFrames = double((counted + 15) / 16);
            state.counters["hv_sys_calls"] = double(msgSys.calls) / countedFrames;
            state.counters["hv_switches"] = double(msgSys.switches) / countedFrames;
            state.counters[std::string(ECHO_NAME) + "_sys_calls"] =
                double(plainSys.calls) / countedFrames;
            state.counters[std::string(ECHO_NAME) + "_switches"] =
                double(plainSys.switches) / countedFrames;
            state.SetItemsProcessed(int64_t(state.iterations()) * FRAME_MESSAGES);
        }
    }
    MsgPeerStop(peer);
    MsgChannelUnregister(BENCH_CHANNEL, 0);
}
BENCHMARK(BM_MsgConnEcho)->UseRealTime();

} // namespace
