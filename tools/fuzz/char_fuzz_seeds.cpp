// Writes seeds for char_recv_fuzz: a session as a game server plays one (account record,
// players, heroes, quests, markers, an explored-map transfer, relays), then each character row
// alone with zero fields. Byte 0 of each seed is the block size.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgtest.h"

namespace {

constexpr uint32_t SEED_CHANNEL = 74; // any channel the seeds alone use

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
    const MsgSendEntry* recv = CharCliRecvDescs(&count);
    MsgChannelRegister(SEED_CHANNEL, 1, recv, count, nullptr, 0);
    const uint32_t map[2] = {0x00020004, 0x00000505};
    const uint32_t thirds[6] = {1, 2, 3, 4, 5, 6};
    const std::string session = Plain({
        {48, uintptr_t(u"Account"), 1, 2, 3, 4, 5, 6},
        {85, 3, 10, 11, 12, 13, 14, 15, 18, uintptr_t(u"M")},
        {88, 4, 70, 0, 9, 77, 0, uintptr_t(u"Ann")},
        {55, 70, 20, 30},
        {58, 70, 6, uintptr_t(thirds)},
        {114, 3, 10, 1, 2, 3, 4, 5, 0},
        {113, 3, 60, 1000, 1},
        {97, 60, 2},
        {101, 60, 0x41200000, 0x41A00000, 1},
        {72, 7, 0x41200000, 0x41A00000, 0, 50, 0x10, uintptr_t(u"N"), uintptr_t(u"D"),
         uintptr_t(u"T"), 3},
        {75, 7, uintptr_t(u"one"), uintptr_t(u"two")},
        {140, 5, 0x3F800000, 0x40000000, 2, 1, 10, 20, uintptr_t(u"M")},
        {138, 32, 16, 8},
        {137, 2, uintptr_t(map)},
        {139, 3, 3},
        {127, uintptr_t(u"dialog")},
        {128, 60},
        {116, 60},
        {148, 40, 5},
        {151, 3, 1, 2, 3},
        {150, 1, uintptr_t(u"rewards")},
        {152, 33, 0},
        {169, 4, 5, 2},
        {154, 4, uintptr_t(u"Bea")},
        {155, 4, 9},
        {156, 4, 0x3F000000, 0},
        {159, CHAR_PROP_20, 4, 60, 5},
        {162, CHAR_PROP_F16, 4, 60, 0xBF800000},
        {163, 4, 0x41280000, 0xC0800000, 0, 0x40200000, 7, 8, 0},
        {170},
    });
    std::vector<std::string> seeds = {std::string(1, '\x40') + session,
                                      std::string(1, '\x07') + session};
    for (unsigned i = 0; i < count; ++i) {
        TestWire wire;
        MsgConn* conn = TestKeyedConn(SEED_CHANNEL, 1, &wire);
        std::vector<uint8_t> record(
            std::max<uint32_t>(4, MsgPackedBytes(recv[i].cmds, recv[i].count)), 0);
        StoreU32(record.data(), recv[i].cmds[0]);
        MsgSendPacked(conn, unsigned(record.size()), record.data());
        MsgConnFlush(conn);
        MsgConnDestroy(conn, false, 0);
        seeds.push_back(std::string(1, '\x40') + session + TestCipher(wire.bytes));
    }
    return FuzzSeedMain(argc, argv, "char_recv", "session", seeds);
}
