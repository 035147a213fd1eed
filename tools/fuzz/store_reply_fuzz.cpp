// libFuzzer target for the store window's replies: an open store (its shop flags and a cart of
// a few entries from the input) is handed a run of net events, each a selector byte (open, shop
// data, card purchase, subtotal, close, phone quote, phone purchase), a size and that many
// bytes, delivered to the window and to its checkout page as the frame system delivers them.
// Whatever the store service answers, the store never reaches an assertion or reads past a
// reply; its requests go nowhere.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "fuzz_util.h"
#include "hv/ui/store/storeint.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(Byte()) << (8 * i);
        return value;
    }
    bool Done() const { return at >= size; }
};

constexpr uint32_t EVENTS[] = {
    STORE_EVENT_OPEN,  STORE_EVENT_DATA,        STORE_EVENT_PURCHASE,      STORE_EVENT_SUBTOTAL,
    STORE_EVENT_CLOSE, STORE_EVENT_PHONE_QUOTE, STORE_EVENT_PHONE_PURCHASE};
constexpr uint32_t REPLY_MAX = 12000; // above the largest reply (the shop data's 10768 bytes)

const StoreRequestOps NO_REQUESTS = {
    [](uint32_t) {},
    [] {},
    [] {},
    [](const char16_t*, const char16_t*) {},
    [](const uint32_t*, const char16_t* const*) {},
    [](uint32_t, const uint32_t*, const uint32_t*, const uint32_t*, const NetCardOrder&) {},
    [](uint32_t, const uint32_t*, const uint32_t*) {},
    [] {},
};

void NoDecode(const char16_t*, FrameTextResult, void*) {}
void NoCancel(FrameTextResult, void*) {}
const FrameTextDecoder NO_DECODER = {NoDecode, NoCancel};

void Deliver(uint32_t frameId, uint32_t event, const std::vector<uint8_t>& reply) {
    if (!frameId || !FrameIsValid(frameId))
        return;
    const FramePostedMsg msg = {event, 0, uint32_t(reply.size()), reply.data()};
    IFrameSend(frameId, FRAME_MSG_POSTED, &msg, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    IFrameResetForTests();
    IFrameSetTextDecoder(&NO_DECODER);
    IFrameSystemStart(1024, 768);
    StoreRequestSetOpsForTest(&NO_REQUESTS);

    Input in = {data, size};
    const uint32_t record[3] = {in.Word(), in.Word(), in.Byte() & 1u};
    const uint32_t store = FrameCreate(0, 64, 4, StoreFrameProc, uintptr_t(record), nullptr);
    for (unsigned lines = in.Byte() % 4; lines > 0 && StoreShopCartGet(); --lines)
        StoreShopCartAdd(in.Byte() % STORE_ENTRIES);
    while (!in.Done() && FrameIsValid(store)) {
        const uint32_t event = EVENTS[in.Byte() % std::size(EVENTS)];
        std::vector<uint8_t> reply(in.Word() % REPLY_MAX);
        for (uint8_t& b : reply)
            b = in.Byte();
        Deliver(store, event, reply);
        if (FrameIsValid(store))
            Deliver(FrameGetChild(store, STORE_CHILD_CHECKOUT), event, reply);
    }
    if (FrameIsValid(store))
        FrameDestroy(store);
    StoreRequestSetOpsForTest(nullptr);
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
