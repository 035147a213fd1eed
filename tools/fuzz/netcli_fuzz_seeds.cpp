// Writes seeds for netcli_recv_fuzz: every login and game reply the client knows, as a
// server built on the same descriptors sends it, with zero fields.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "fuzz_util.h"
#include "hv/net/cli/netcliproto.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgtest.h"

namespace {

// The plain bytes a server sends for each descriptor of a table.
std::vector<std::string> Replies(uint32_t channel, const MsgSendEntry* descs, unsigned count) {
    MsgChannelRegister(channel, 1, descs, count, nullptr, 0); // a server sends these
    std::vector<std::string> replies;
    for (unsigned i = 0; i < count; ++i) {
        TestWire wire;
        MsgConn* conn = TestKeyedConn(channel, 1, &wire);
        std::vector<uint8_t> record(
            std::max<uint32_t>(4, MsgPackedBytes(descs[i].cmds, descs[i].count)), 0);
        StoreU32(record.data(), descs[i].cmds[0]);
        MsgSendPacked(conn, unsigned(record.size()), record.data());
        MsgConnFlush(conn);
        MsgConnDestroy(conn, false, 0);
        replies.push_back(TestCipher(wire.bytes));
    }
    return replies;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    const struct {
        uint8_t selector;
        std::vector<std::string> replies;
    } tables[] = {
        {0, Replies(71, NetCliLoginRecvDescs(), NETCLI_LOGIN_RECV_COUNT)},
        {1, Replies(72, NetCliGameRecvDescs(), NETCLI_GAME_RECV_COUNT)},
    };
    for (const auto& table : tables) {
        std::string all;
        for (const std::string& reply : table.replies) {
            seeds.push_back(std::string(1, char(table.selector)) + '\x40' + reply);
            all += reply;
        }
        seeds.push_back(std::string(1, char(table.selector)) + '\x07' + all);
    }
    return FuzzSeedMain(argc, argv, "netcli_recv", "reply", seeds);
}
