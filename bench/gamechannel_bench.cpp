// Channel-0 receive: a recorded stream of 100,000 mixed game-server messages (every mission
// row and the connection's own pings, notices, statuses and results, with realistic field
// sizes) deciphered, decoded and dispatched to the client's handlers through a keyed
// connection, beside a plain loop that only walks the same records by their encoded sizes
// (ratio = project speed / walk speed; goal 0.3). handler_share is the part of the project's
// time spent in the handlers, found by running the same stream against no-op handlers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "base/rtl/bytes.h"
#include "benchpair.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

namespace {

constexpr unsigned STREAM_MESSAGES = 100000;
constexpr uint32_t NOOP_CHANNEL = 72;
const uint8_t KEY[MSG_KEY_BYTES] = {9, 8, 7};

struct Stream {
    std::string cipher;          // as the server wrote it
    std::vector<uint32_t> sizes; // encoded size of each message
};

bool Collect(void* param, const void* data, unsigned bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

int NoOp(const uint8_t*, void*) {
    return 1;
}

void NoFrames(uint32_t, const void*, void*) {}

// The server's end: the client's receive tables sent under owner 1 on each channel.
Stream Record(uint32_t channel) {
    unsigned count = 0;
    const MsgSendEntry* recv = GameProtoRecvDescs(&count);
    MsgChannelRegister(channel, 1, recv, count, nullptr, 0);
    uint32_t largest = 0;
    MsgChannel* server = MsgChannelAcquire(channel, 1, &largest);
    Stream stream;
    MsgConn* conn = MsgConnCreateKeyed(server, largest, KEY, Collect, &stream.cipher);
    std::mt19937 random(35);
    uint8_t address[24] = {2, 0, 0, 0, 127, 0, 0, 1};
    uint8_t time[8] = {};
    const char16_t* name = u"Aria Stormwind";
    const char16_t* text = u"The district will close for maintenance in five minutes.";
    for (unsigned i = 0; i < STREAM_MESSAGES; ++i) {
        const size_t before = stream.cipher.size() + MsgConnGetBuffered(conn);
        std::vector<uintptr_t> slots;
        switch (random() % 8) {
        case 0:
            slots = {MISSION_SRV_LOAD, 41, 7, 0, 3, 2, 0};
            break;
        case 1:
            slots = {MISSION_SRV_LOAD_MAP, 41, 7, 0, 3, 2, 0, 300, 0, 0, 0, 64, 5, uintptr_t(name),
                     uintptr_t(time)};
            break;
        case 2:
            slots = {MISSION_SRV_MAP_CHANGE, 300, 0, 0, 0, 64, 5, uintptr_t(time)};
            break;
        case 3:
            slots = {MISSION_SRV_TRANSFER, uintptr_t(address), 99, 0xFD, 8, 1, 6};
            break;
        case 4:
            slots = {MISSION_SRV_DISTRICT, random() % 40};
            break;
        case 5:
            slots = {GAME_SRV_PING, random() % 300};
            break;
        case 6:
            slots = {GAME_SRV_STATUS, 0};
            break;
        default:
            slots = {GAME_SRV_NOTICE, 1, 2, uintptr_t(text), uintptr_t(name)};
            break;
        }
        MsgSend(conn, slots.data(), unsigned(slots.size()));
        MsgConnFlush(conn);
        stream.sizes.push_back(uint32_t(stream.cipher.size() - before));
    }
    MsgConnDestroy(conn, false, 0);
    MsgChannelUnregister(channel, 1);
    return stream;
}

// The client's end: decodes and dispatches the whole stream.
void Receive(uint32_t channel, const Stream& stream) {
    uint32_t largest = 0;
    MsgChannel* client = MsgChannelAcquire(channel, 0, &largest);
    std::string none;
    MsgConn* conn = MsgConnCreateKeyed(client, largest, KEY, Collect, &none);
    // Transfers wait for a join under way, so none reaches the network client.
    MissionCliGetContext()->stateFlags |= MISSION_STATE_JOINING;
    uint32_t user[2] = {};
    MsgConnRecv(conn, stream.cipher.data(), unsigned(stream.cipher.size()), user);
    MsgConnDestroy(conn, false, 0);
}

uint64_t Walk(const Stream& stream) {
    uint64_t sum = 0;
    size_t at = 0;
    for (uint32_t size : stream.sizes) {
        sum += uint8_t(stream.cipher[at]);
        at += size;
    }
    return sum;
}

void BM_GameChannelReceive(benchmark::State& state) {
    NetCliGameRegister();
    MissionCliRegisterChannel();
    MissionCliSetBroadcastForTest(NoFrames);
    // The same tables with handlers that do nothing, for the handlers' share.
    unsigned count = 0;
    const MsgSendEntry* recv = GameProtoRecvDescs(&count);
    std::vector<MsgRecvEntry> noop;
    for (unsigned i = 0; i < count; ++i)
        noop.push_back({recv[i].cmds, recv[i].count, NoOp});
    MsgChannelRegister(NOOP_CHANNEL, 0, nullptr, 0, noop.data(), unsigned(noop.size()));
    const Stream stream = Record(NETCLI_GAME_CHANNEL);
    const Stream noopStream = Record(NOOP_CHANNEL);
    CBenchPair pair;
    double noopSeconds = 0;
    uint64_t sink = 0;
    for (auto _ : state) {
        pair.Run([&] { Receive(NETCLI_GAME_CHANNEL, stream); }, [&] { sink += Walk(stream); });
        const auto start = std::chrono::steady_clock::now();
        Receive(NOOP_CHANNEL, noopStream);
        noopSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sink);
    pair.Report(state, double(stream.cipher.size()), "walk");
    state.counters["hv_msgs_per_s"] =
        double(STREAM_MESSAGES) * double(state.iterations()) / pair.ProjectSeconds();
    state.counters["handler_share"] = 1.0 - noopSeconds / pair.ProjectSeconds();
    MsgChannelUnregister(NOOP_CHANNEL, 0);
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    MissionCliSetBroadcastForTest(nullptr);
}
BENCHMARK(BM_GameChannelReceive)->Unit(benchmark::kMillisecond);

} // namespace
