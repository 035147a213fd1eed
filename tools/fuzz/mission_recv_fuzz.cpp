// libFuzzer target for the mission client's channel-0 messages: whatever a game server sends
// through a keyed connection is decoded by the mission rows and dispatched to their handlers,
// which keep the instance inside the tables (a mission below 877 or none, a known map kind)
// and never reach an assertion. Byte 0 picks the block size; the rest is the plain stream.
#include <vector>

#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcliproto.h"
#include "msg_fuzz.h"

namespace {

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

    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, "mission_recv_fuzz",
                       []() -> const char* {
                           return MissionCliGetMissionId() > MISSIONS ||
                                          MissionCliGetMap() > MISSION_MAPS
                                      ? "an instance outside the tables"
                                      : nullptr;
                       });
    return 0;
}
