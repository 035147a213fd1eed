// libFuzzer target for the mission client's channel-0 messages: whatever a game server sends
// through a keyed connection is decoded by the mission rows and dispatched to their handlers,
// which keep the instance inside the tables (a mission below 877 or none, a known map kind)
// and never reach an assertion. Byte 0 picks the block size; the rest is the plain stream.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcliproto.h"
#include "msg_fuzz.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "mission_recv_fuzz: %s\n", what);
    std::abort();
}

// The frames are not there: a map load is answered as failed, the rest only counted.
void NoFrames(uint32_t, const void*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        MissionCliRegisterChannel();
        MissionCliSetBroadcastForTest(NoFrames);
        return true;
    }();
    (void)registered;
    if (size < 1)
        return 0;
    const size_t step = data[0] ? data[0] : 1;
    std::vector<uint8_t> wire(data + 1, data + size);
    // A join is under way, so transfers wait for it instead of reaching the network client.
    MissionCliContext* context = MissionCliGetContext();
    MissionCliContextReset(context);
    context->stateFlags |= MISSION_STATE_JOINING;

    MsgConn* conn = FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire);
    for (size_t at = 0; at < wire.size(); at += step) {
        const size_t n = wire.size() - at < step ? wire.size() - at : step;
        if (!MsgConnRecv(conn, wire.data() + at, unsigned(n), nullptr))
            break;
        if (MissionCliGetMissionId() > MISSIONS || MissionCliGetMap() > MISSION_MAPS)
            Fail("an instance outside the tables");
    }
    MsgConnDestroy(conn, false, 0);
    return 0;
}
