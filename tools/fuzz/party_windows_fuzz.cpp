// libFuzzer target for the party windows under the server's party messages: the input first
// picks the map kind, observer mode, mission and player, then is the plain stream of a keyed
// game connection (byte 0 its block size) whose party-channel records the party client
// decodes and dispatches while the party window, a formation panel and the minion roster are
// open. Whatever the server repeats, omits or names, no window reaches an assertion.
#include <cstdint>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "msg_fuzz.h"

namespace {

constexpr char TARGET[] = "party_windows_fuzz";

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
const FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

uint32_t ParentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The party rows alone: the connection's own rows answer the server, and here there is no
    // connection to answer on.
    static const bool s_registered = [] {
        PartyCliRegisterChannel();
        return true;
    }();
    (void)s_registered;
    if (size < 8)
        return 0;
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    PartyCliReset();
    PartyCliSetBroadcastForTest(nullptr);

    MissionCliContext& mission = *MissionCliGetContext();
    mission.map = data[1] % 3;
    mission.playerFlags = (data[2] & 1) ? PLAYER_FLAG_OBSERVER : 0;
    mission.missionId = (uint32_t(data[3]) | uint32_t(data[4]) << 8) % (MISSIONS + 1);
    mission.playerId = data[5];
    const size_t step = data[0] ? data[0] : 1;

    const uint32_t parent = FrameCreate(0, 0, 1, ParentProc, 0, nullptr);
    const uint32_t window = FrameCreate(parent, 0x20, 89, PtFrameProc, 0, u"Party");
    const uint32_t formation = FrameCreate(parent, 0x380, 2, PtFormationProc, 0, nullptr);
    const uint32_t minions = FrameCreate(parent, 0x20, 3, PartyMinions, 0, nullptr);
    for (uint32_t frame : {window, formation, minions}) {
        if (FrameIsValid(frame))
            FrameSetRect(frame, {10, 10}, {300, 400});
    }

    std::vector<uint8_t> wire(data + 6, data + size);
    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, TARGET,
                       []() -> const char* {
                           TextRecycleBuffers();
                           return nullptr;
                       });

    for (uint32_t frame : {minions, formation, window}) {
        if (FrameIsValid(frame))
            FrameDestroy(frame);
    }
    PartyCliReset();
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
