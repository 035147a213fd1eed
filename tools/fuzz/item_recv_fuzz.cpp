// libFuzzer target for the item client's channel-0 messages: whatever a game server sends
// through a keyed connection is decoded by the item rows and dispatched to their handlers,
// which keep items, bags and inventories pointing at each other and never reach an assertion;
// described items have their names composed from the fuzzed codes.
// Byte 0 picks the block size; the rest is the plain stream.
#include <vector>

#include "engine/text/textapi.h"
#include "fuzz_util.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "msg_fuzz.h"

namespace {

void NoFrames(uint32_t, const void*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        ItemCliRegisterChannel();
        ItemCliSetBroadcastForTest(NoFrames);
        return true;
    }();
    (void)registered;
    if (size < 1)
        return 0;
    const size_t step = data[0] ? data[0] : 1;
    std::vector<uint8_t> wire(data + 1, data + size);
    ItemCliReset();

    FuzzMsgFeedChecked(FuzzKeyedConn(NETCLI_GAME_CHANNEL, &wire), wire, step, "item_recv_fuzz",
                       ItemCliCheckState);
    // Item names are composed into the text scratch buffers, which a frame would recycle.
    TextRecycleBuffers();
    return 0;
}
