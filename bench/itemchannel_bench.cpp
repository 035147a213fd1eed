// Item messages received: a stream of 100,000 item messages (gold both ways, moves there and
// back, weapon sets, quantities, prices, events) deciphered, decoded and dispatched to the
// item client's handlers through a keyed connection, beside the same handlers called from a
// plain switch on records decoded beforehand (ratio = project speed / switch speed; goal 0.5).
// The stream returns the inventory to where it started, so every run does the same work.
// Quantities and prices recompose the item's names and description, on both sides alike.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "benchpair.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

namespace {

constexpr unsigned STREAM_BLOCKS = 12500; // of eight messages
constexpr uint32_t SERVER_OWNER = 1;
constexpr uint32_t RECORD_CHANNEL = 74;
const uint8_t KEY[MSG_KEY_BYTES] = {9, 8, 7};
constexpr uintptr_t INV = 7, BAG = 40, EQUIP = 41, SWORD = 100, SHIELD = 101;

bool Collect(void* param, const void* data, unsigned bytes) {
    static_cast<std::string*>(param)->append(static_cast<const char*>(data), bytes);
    return true;
}

void NoFrames(uint32_t, const void*, void*) {}

// What a server on channel would write for the messages, ciphered.
std::string Encode(uint32_t channel, const std::vector<std::vector<uintptr_t>>& messages) {
    unsigned count = 0;
    const MsgSendEntry* recv = ItemCliRecvDescs(&count);
    MsgChannelRegister(channel, SERVER_OWNER, recv, count, nullptr, 0);
    uint32_t largest = 0;
    MsgChannel* server = MsgChannelAcquire(channel, SERVER_OWNER, &largest);
    std::string cipher;
    MsgConn* conn = MsgConnCreateKeyed(server, largest, KEY, Collect, &cipher);
    for (const auto& slots : messages) {
        MsgSend(conn, slots.data(), unsigned(slots.size()));
        MsgConnFlush(conn);
    }
    MsgConnDestroy(conn, false, 0);
    MsgChannelUnregister(channel, SERVER_OWNER);
    return cipher;
}

void Receive(uint32_t channel, const std::string& cipher) {
    uint32_t largest = 0;
    MsgChannel* client = MsgChannelAcquire(channel, 0, &largest);
    std::string none;
    MsgConn* conn = MsgConnCreateKeyed(client, largest, KEY, Collect, &none);
    uint32_t user[2] = {};
    MsgConnRecv(conn, cipher.data(), unsigned(cipher.size()), user);
    MsgConnDestroy(conn, false, 0);
}

// The decoded records back to back, and where each starts.
std::vector<uint8_t> s_records;
std::vector<size_t> s_starts;

int Keep(const uint8_t* record, void*) {
    unsigned count = 0;
    const MsgSendEntry* recv = ItemCliRecvDescs(&count);
    uint32_t bytes = 4;
    for (unsigned i = 0; i < count; ++i) {
        if (recv[i].cmds[0] == LoadU32(record))
            bytes = MsgRecordBytes(recv[i].cmds, recv[i].count, 4096);
    }
    s_starts.push_back(s_records.size());
    s_records.insert(s_records.end(), record, record + bytes);
    return 1;
}

void BM_ItemChannelReceive(benchmark::State& state) {
    ItemCliRegisterChannel();
    ItemCliSetBroadcastForTest(NoFrames);
    ItemCliReset();
    Receive(NETCLI_GAME_CHANNEL,
            Encode(NETCLI_GAME_CHANNEL,
                   {{323, INV, 0},
                    {318, INV, 1, 0, BAG, 40, 0},
                    {318, INV, 2, 0, EQUIP, 9, 0},
                    {352, SWORD, 0x1000, 27, 0, 0, 0, 0, 0, 10, 900, 1, uintptr_t(u"\x02F4"), 0},
                    {352, SHIELD, 0x1001, 24, 0, 0, 0, 0, 0, 10, 901, 1, uintptr_t(u"\x02F5"), 0},
                    {317, INV, SWORD, BAG, 3},
                    {317, INV, SHIELD, BAG, 4}}));
    std::vector<std::vector<uintptr_t>> block = {
        {319, INV, 5},
        {334, INV, 5},
        {330, INV, SWORD, BAG, 5},
        {330, INV, SWORD, BAG, 3},
        {326, INV, 1, SWORD, SHIELD},
        {326, INV, 1, 0, 0},
        {312, SWORD, 1},
        {340, SHIELD, 250},
    };
    std::vector<std::vector<uintptr_t>> messages;
    for (unsigned i = 0; i < STREAM_BLOCKS; ++i)
        messages.insert(messages.end(), block.begin(), block.end());
    const std::string stream = Encode(NETCLI_GAME_CHANNEL, messages);

    // The same stream decoded once into records, for the switch. The runner calls this
    // function several times: the records of an earlier call must not stay behind, or the
    // switch would replay every earlier stream as well.
    s_records.clear();
    s_starts.clear();
    unsigned count = 0;
    const MsgSendEntry* recv = ItemCliRecvDescs(&count);
    std::vector<MsgRecvEntry> keep;
    for (unsigned i = 0; i < count; ++i)
        keep.push_back({recv[i].cmds, recv[i].count, Keep});
    MsgChannelRegister(RECORD_CHANNEL, 0, nullptr, 0, keep.data(), unsigned(keep.size()));
    Receive(RECORD_CHANNEL, Encode(RECORD_CHANNEL, messages));
    MsgChannelUnregister(RECORD_CHANNEL, 0);
    if (s_starts.size() != messages.size())
        state.SkipWithError("the switch's records are not the stream's messages");
    uint32_t largest = 0;
    MsgChannel* channel = MsgChannelAcquire(NETCLI_GAME_CHANNEL, 0, &largest);
    const MsgDispatchProc gold = MsgChannelGetRecv(channel, 319)->dispatch;
    const MsgDispatchProc move = MsgChannelGetRecv(channel, 330)->dispatch;
    const MsgDispatchProc set = MsgChannelGetRecv(channel, 326)->dispatch;
    const MsgDispatchProc quantity = MsgChannelGetRecv(channel, 312)->dispatch;
    const MsgDispatchProc price = MsgChannelGetRecv(channel, 340)->dispatch;
    MsgChannelRelease(channel);
    const auto dispatch = [&] {
        for (size_t start : s_starts) {
            const uint8_t* record = s_records.data() + start;
            switch (LoadU32(record)) {
            case 319:
            case 334:
                gold(record, nullptr);
                break;
            case 330:
                move(record, nullptr);
                break;
            case 326:
                set(record, nullptr);
                break;
            case 312:
                quantity(record, nullptr);
                break;
            default:
                price(record, nullptr);
                break;
            }
        }
    };

    CBenchPair pair;
    for (auto _ : state)
        pair.Run([&] { Receive(NETCLI_GAME_CHANNEL, stream); }, dispatch);
    pair.Report(state, double(stream.size()), "switch");
    state.counters["hv_msgs_per_s"] =
        double(messages.size()) * double(state.iterations()) / pair.ProjectSeconds();
    if (ItemCliGetItemSlot(SWORD) != 3 || ItemCliGetGold() != 0)
        state.SkipWithError("the stream did not return the inventory to its start");
    ItemCliReset();
    MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
    ItemCliSetBroadcastForTest(nullptr);
}
BENCHMARK(BM_ItemChannelReceive)->Unit(benchmark::kMillisecond);

} // namespace
