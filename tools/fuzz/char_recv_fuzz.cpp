// libFuzzer target for the character channel's received rows 48-252: whatever a game server
// sends through a keyed connection is decoded by the character rows and dispatched to their
// handlers, which keep the character client's tables consistent and never reach an assertion.
// Byte 0 picks the block size; the rest is the plain stream.
#include <vector>

#include "base/rtl/prop.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "msg_fuzz.h"

namespace {

void NoFrames(uint32_t, const void*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        PropContextSet(PropContextCreate(PROP_CONTEXT_INTERACTIVE));
        CharCliRegisterChannel();
        CharCliSetBroadcastForTest(NoFrames);
        return true;
    }();
    (void)registered;
    if (size < 1)
        return 0;
    const size_t step = data[0] ? data[0] : 1;
    std::vector<uint8_t> wire(data + 1, data + size);
    CharCliReset();

    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, "char_recv_fuzz",
                       CharCliCheckState);
    return 0;
}
