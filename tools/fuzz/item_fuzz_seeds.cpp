// Writes seeds for item_recv_fuzz: an inventory built the way a game server builds one
// (inventory, bags, items described and placed, gold, moves, weapon sets), then each item row
// alone with zero fields. Byte 0 of each seed is the block size.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "fuzz_util.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/item/itemname.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgtest.h"

namespace {

constexpr uint32_t SEED_CHANNEL = 73; // any channel the seeds alone use

// The plain bytes of messages sent by slots through the item rows, as a server sends them.
std::string Plain(std::initializer_list<std::vector<uintptr_t>> messages) {
    TestWire wire;
    MsgConn* conn = TestKeyedConn(SEED_CHANNEL, 1, &wire);
    for (const auto& slots : messages)
        MsgSend(conn, slots.data(), unsigned(slots.size()));
    MsgConnFlush(conn);
    MsgConnDestroy(conn, false, 0);
    return TestCipher(wire.bytes);
}

} // namespace

int main(int argc, char** argv) {
    unsigned count = 0;
    const MsgSendEntry* recv = ItemCliRecvDescs(&count);
    MsgChannelRegister(SEED_CHANNEL, 1, recv, count, nullptr, 0);
    const std::string inventory = Plain({
        {323, 7, 0},
        {318, 7, 1, 0, 40, 10, 0},
        {318, 7, 2, 0, 41, 9, 0},
        {349, 100, 0x80001000, 27, 0, 0, 0, 0, 0, 10},
        {349, 101, 0x1001, 24, 0, 0, 0, 0, 0, 10},
        {352, 102, 0x1002, 2, 0, 0, 1, 0, 0x200000, 10, 900, 1, uintptr_t(u"Axe"), 2, 5, 9},
        {351, 100, 900, 3, uintptr_t(u"\x02F4"), 1, uint32_t(ITEM_MOD_BOOK) << 20 | 5},
        {317, 7, 100, 40, 2},
        {317, 7, 101, 41, 1},
        {317, 7, 102, 41, 0},
        {319, 7, 250},
        {330, 7, 100, 40, 5},
        {326, 7, 1, 100, 101},
        {327, 7, 1},
        {336, 7, 101},
        {337, 7, 100, 102},
        {331, 7, 0, 3},
        {348, 0, 102},
    });
    std::vector<std::string> seeds = {std::string(1, '\x40') + inventory,
                                      std::string(1, '\x07') + inventory};
    for (unsigned i = 0; i < count; ++i) {
        TestWire wire;
        MsgConn* conn = TestKeyedConn(SEED_CHANNEL, 1, &wire);
        std::vector<uint8_t> record(
            std::max<uint32_t>(4, MsgPackedBytes(recv[i].cmds, recv[i].count)), 0);
        StoreU32(record.data(), recv[i].cmds[0]);
        MsgSendPacked(conn, unsigned(record.size()), record.data());
        MsgConnFlush(conn);
        MsgConnDestroy(conn, false, 0);
        seeds.push_back(std::string(1, '\x40') + inventory + TestCipher(wire.bytes));
    }
    return FuzzSeedMain(argc, argv, "item_recv", "inventory", seeds);
}
