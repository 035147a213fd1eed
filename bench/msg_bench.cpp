// Messages per second through a message connection to the loopback peer, beside a plain
// blocking TCP echo of the same bytes. One iteration is one frame: 256 messages of three
// u32 and a 32-character string are queued, the queue is flushed as its 16 ms period
// would flush it, and the frame ends when every echo has come back and been dispatched.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "base/rtl/bytes.h"
#include "net/msg/msgapi.h"
#include "tools/msgpeer/msgclient.h"
#include "tools/msgpeer/msgpeer.h"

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

void BM_MsgConnEcho(benchmark::State& state) {
    MsgChannelRegister(BENCH_CHANNEL, 0, s_send, 1, s_recv, 1);
    MsgPeerConfig config;
    config.channel = BENCH_CHANNEL;
    config.clientSend = config.clientRecv = s_send;
    config.clientSendCount = config.clientRecvCount = 1;
    MsgPeer* peer = MsgPeerStart(config);
    {
        CMsgTestClient client;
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
            for (auto _ : state) {
                const unsigned target = s_echoes + FRAME_MESSAGES;
                for (uint32_t n = 0; n < FRAME_MESSAGES; ++n) {
                    const uintptr_t slots[] = {1, n, n + 1, n + 2, uintptr_t(text.c_str())};
                    MsgSend(client.Conn(), slots, 5);
                }
                MsgQueueFlush(queue);
                if (!client.PumpUntil([&] { return s_echoes >= target; })) {
                    state.SkipWithError("echoes stopped");
                    break;
                }
            }
            MsgConnSetQueue(client.Conn(), nullptr);
            MsgQueueDestroy(queue);
            state.SetItemsProcessed(int64_t(state.iterations()) * FRAME_MESSAGES);
        }
    }
    MsgPeerStop(peer);
    MsgChannelUnregister(BENCH_CHANNEL, 0);
}
BENCHMARK(BM_MsgConnEcho)->UseRealTime();

// The same bytes through a plain blocking TCP echo.
void BM_PlainTcpEcho(benchmark::State& state) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t bytes = sizeof(address);
    bind(listener, reinterpret_cast<sockaddr*>(&address), bytes);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &bytes);
    std::thread echo([listener] {
        const int fd = accept(listener, nullptr, nullptr);
        const int noDelay = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
        char block[8192];
        for (ssize_t got; (got = recv(fd, block, sizeof(block), 0)) > 0;) {
            for (ssize_t sent = 0; sent < got;)
                sent += send(fd, block + sent, size_t(got - sent), MSG_NOSIGNAL);
        }
        close(fd);
    });
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const std::string frame(FRAME_MESSAGES * MESSAGE_WIRE_BYTES, 'm');
    std::string back(frame.size(), '\0');
    for (auto _ : state) {
        for (size_t sent = 0; sent < frame.size();)
            sent += size_t(send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL));
        for (size_t got = 0; got < back.size();) {
            const ssize_t n = recv(fd, back.data() + got, back.size() - got, 0);
            if (n <= 0) {
                state.SkipWithError("echo ended");
                break;
            }
            got += size_t(n);
        }
    }
    close(fd);
    echo.join();
    close(listener);
    state.SetItemsProcessed(int64_t(state.iterations()) * FRAME_MESSAGES);
}
BENCHMARK(BM_PlainTcpEcho)->UseRealTime();

} // namespace
