// libFuzzer target for the store window's replies: an open store (its shop flags and a cart of
// a few entries from the input) is handed a run of net events (a count byte), each a selector byte
// (open, shop data, card purchase, subtotal, close, phone quote, phone purchase), a size and that
// many bytes, delivered to the window and to its checkout page as the frame system delivers them.
// Then, through the network client, a run of store requests, each answered by replies 28-31, 35
// and 36 from the input that carry its live transaction id and handed to the login table's
// handlers, and ended by a result; its completion event goes to the store. Whatever the store
// service answers, neither the client nor the store reaches an assertion or reads past a reply;
// nothing goes on a wire (no login connection is current).
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "fuzz_util.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netcliint.h"
#include "hv/net/cli/netcliproto.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/store/storeint.h"
#include "net/msg/msgapi.h"

namespace {

using Input = FuzzReader;

constexpr uint32_t STORE_EVENTS[] = {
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
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, const char16_t*) {},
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

// The transaction queue's view of the world: the login connection is up, completions are kept
// for the store.
struct Posted {
    uint32_t type;
    std::vector<uint8_t> data;
};
std::vector<Posted> s_posted;

int LoginUp(uint32_t* connId) {
    *connId = 1;
    return 0;
}
void NoConnect(unsigned) {}
void Keep(uint32_t type, unsigned bytes, const void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_posted.push_back({type, std::vector<uint8_t>(p, p + (p ? bytes : 0))});
}
const NetTransHooks HOOKS = {LoginUp, nullptr, NoConnect, Keep, nullptr, nullptr, nullptr};

constexpr unsigned CART_MAX = 20;      // above the sixteen lines a quote reply carries
constexpr unsigned RECORD_BYTES = 256; // above every store reply's decoded record
constexpr unsigned REPLIES_MAX = 140;  // past the catalogue's 128 entries

// One store request through the network client's operations, as the store makes them.
void Request(Input& in) {
    uint32_t listA[CART_MAX] = {}, listB[CART_MAX] = {};
    const uint32_t count = in.Byte() % (CART_MAX + 1);
    for (uint32_t i = 0; i < count; ++i) {
        listA[i] = in.Byte();
        listB[i] = in.Byte() % 8;
    }
    const uint32_t values[5] = {in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    static const char16_t* const texts[16] = {
        u"a@example.com", u"Password1", u"Name", u"Street", u"City", u"WA",      u"US", u"98000",
        u"0129",          u"",          u"",     u"",       u"",     u"5550100", u"",   u""};
    switch (in.Byte() % 10) {
    case 0:
        NetCliStoreRequest(in.Word());
        break;
    case 1:
        NetCliGetStoreCatalogue();
        break;
    case 2:
        NetCliGetStoreCatalogueAlt();
        break;
    case 3:
        NetCliStoreMailCode(u"a@example.com", u"CODE");
        break;
    case 4:
        NetCliStoreOrder(values, texts);
        break;
    case 5: {
        NetCardOrder card = {u"4111111111111111", u"123", {}};
        for (unsigned i = 0; i < 12; ++i)
            card.texts[i] = texts[i];
        NetCliStoreCardOrder(count, listA, listB, values, card);
        break;
    }
    case 6:
        NetCliStoreQuote(count, listA, listB);
        break;
    case 7:
        NetCliStorePhoneConfirm(in.Word(), in.Word());
        break;
    case 8:
        NetCliStorePhoneOrder(in.Word(), in.Word(), in.Word(), u"5550100");
        break;
    default:
        NetCliStoreSimpleRequest();
        break;
    }
}

// The replies the login connection hands to the store operations, by message id.
struct Reply {
    uint32_t id;
    MsgDispatchProc proc;
};
constexpr Reply REPLIES[] = {
    {LOGIN_SRV_STORE_VALUE, NetCliOnStoreValue},
    {LOGIN_SRV_CATALOGUE_END, NetCliOnCatalogueEnd},
    {LOGIN_SRV_STORE_TOTALS, NetCliOnStoreTotals},
    {LOGIN_SRV_CART_LINES, NetCliOnCartLines},
    {LOGIN_SRV_CATALOGUE_ENTRY, NetCliOnCatalogueEntry},
    {LOGIN_SRV_PHONE_DETAILS, NetCliOnPhoneDetails},
};

// Replies with the live transaction id (or, now and then, a stale one), then the result.
void Answer(Input& in, uint32_t transId) {
    uint8_t record[RECORD_BYTES];
    for (unsigned n = in.Byte() % REPLIES_MAX; n > 0 && !in.Done(); --n) {
        const Reply& reply = REPLIES[in.Byte() % std::size(REPLIES)];
        for (uint8_t& b : record)
            b = in.Byte();
        StoreU32(record, reply.id);
        StoreU32(record + 4, (record[4] & 0xF0) == 0xF0 ? transId + 1 : transId);
        reply.proc(record, nullptr);
    }
    const uint32_t result[3] = {LOGIN_SRV_RESULT, transId, in.Byte() % 4 ? 0u : in.Word()};
    uint8_t end[sizeof(result)];
    for (unsigned i = 0; i < 3; ++i)
        StoreU32(end + 4 * i, result[i]);
    NetCliOnResult(end, nullptr);
    NetCliRunTransactions();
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
    // A bounded run, so that the input's tail reaches the requests below.
    for (unsigned events = in.Byte() % 16; events > 0 && !in.Done() && FrameIsValid(store);
         --events) {
        const uint32_t event = STORE_EVENTS[in.Byte() % std::size(STORE_EVENTS)];
        std::vector<uint8_t> reply(in.Word() % REPLY_MAX);
        for (uint8_t& b : reply)
            b = in.Byte();
        Deliver(store, event, reply);
        if (FrameIsValid(store))
            Deliver(FrameGetChild(store, STORE_CHILD_CHECKOUT), event, reply);
    }
    // The store's requests through the network client, answered with their live ids.
    s_posted.clear();
    NetTransSetHooks(HOOKS);
    for (unsigned requests = in.Byte() % 4; requests > 0 && FrameIsValid(store); --requests) {
        const uint32_t counter = in.Word() & 0x7FFFFFFF;
        NetTransSetIdCounter(counter);
        Request(in);
        NetCliRunTransactions();
        Answer(in, counter + 1);
        for (const Posted& posted : s_posted) {
            Deliver(store, posted.type, posted.data);
            if (FrameIsValid(store))
                Deliver(FrameGetChild(store, STORE_CHILD_CHECKOUT), posted.type, posted.data);
        }
        s_posted.clear();
    }
    NetCliDeleteTransactions();
    NetTransSetHooks(NetTransHooks{});
    if (FrameIsValid(store))
        FrameDestroy(store);
    StoreRequestSetOpsForTest(nullptr);
    IFrameResetForTests();
    IFrameSetTextDecoder(nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
