// libFuzzer target for the login and game replies as the client receives them: the
// connection decodes whatever a server sends through the client's own receive descriptors,
// or refuses it, and once it refused it refuses every later block. Byte 0 picks the table
// (bit 0: the game connection's, else the login connection's), byte 1 the block size; the
// rest are the plain bytes of an already keyed stream.
#include <cstdint>
#include <vector>

#include "fuzz_util.h"
#include "hv/net/cli/netcliproto.h"
#include "msg_fuzz.h"
#include "net/msg/msgapi.h"
#include "net/msg/msgint.h"
#include "net/msg/msgkey.h"

namespace {

constexpr uint32_t LOGIN_CHANNEL = 61;
constexpr uint32_t GAME_CHANNEL = 62;

int Accept(const uint8_t*, void*) {
    return 1;
}

// The client's receive descriptors, each decoded and then accepted.
std::vector<MsgRecvEntry> RecvTable(const MsgSendEntry* descs, unsigned count) {
    std::vector<MsgRecvEntry> table;
    for (unsigned i = 0; i < count; ++i)
        table.push_back({descs[i].cmds, descs[i].count, Accept});
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<MsgRecvEntry> s_login =
        RecvTable(NetCliLoginRecvDescs(), NETCLI_LOGIN_RECV_COUNT);
    static const std::vector<MsgRecvEntry> s_game =
        RecvTable(NetCliGameRecvDescs(), NETCLI_GAME_RECV_COUNT);
    static const bool registered = [] {
        MsgChannelRegister(LOGIN_CHANNEL, 0, nullptr, 0, s_login.data(), unsigned(s_login.size()));
        MsgChannelRegister(GAME_CHANNEL, 0, nullptr, 0, s_game.data(), unsigned(s_game.size()));
        return true;
    }();
    (void)registered;
    if (size < 2)
        return 0;
    const uint32_t channelId = (data[0] & 1) ? GAME_CHANNEL : LOGIN_CHANNEL;
    const size_t step = data[1] ? data[1] : 1;
    std::vector<uint8_t> wire(data + 2, data + size);

    MsgConn* conn = FuzzKeyedConn(channelId, &wire);
    FuzzMsgFeed(conn, wire, step, "netcli_recv_fuzz");
    return 0;
}
