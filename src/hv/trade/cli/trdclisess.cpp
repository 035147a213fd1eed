// The trade session: the per-thread context, the requests, and the handlers of what the
// server sends. Every handler keeps the connection: what does not fit is logged and ignored.
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/trade/cli/trdcliapi.h"

namespace {

// Keeps one trade's state per thread and changes it through a cycle of request and answer. A
// request function checks its precondition, Begin notes the kind and arguments as pending, and
// Send puts the record on the game connection. The answer carries only a status, so OnAnswer
// applies it to whatever is pending, which is why one request at a time may wait. Own entries and
// gold change on acceptance, while the submitted and gold flags are set on sending and taken back
// on refusal. The other handlers apply the server's own reports, and EndTrade or TradeCliReset
// brings everything back to closed.
struct Offer {
    uint32_t gold = 0;
    std::vector<TradeCliEntry> entries;
    void Clear() {
        gold = 0;
        entries.clear();
    }
};

// The arguments belong to the pending request: item and quantity for adding or removing, the
// amount for offering gold. They mean nothing while pending is TRADE_REQUEST_NONE.
struct TradeCliContext {
    uint32_t flags = 0;
    uint32_t pending = TRADE_REQUEST_NONE;
    uint32_t argument1 = 0;
    uint32_t argument2 = 0;
    Offer own;
    Offer partner;
    // Tells a forgotten name from a stored empty one, as partnerName is empty in both cases.
    // Neither EndTrade nor TradeCliReset touches the name.
    bool hasPartnerName = false;
    std::u16string partnerName;
};

// Shared by all threads, unlike the context.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

void* ContextCreate() {
    return new TradeCliContext;
}

void ContextDestroy(void* context) {
    delete static_cast<TradeCliContext*>(context);
}

// Finds the calling thread's context, creating it on first use. Callers may hold the reference
// across other calls here, because the context is not replaced once its slot is set.
TradeCliContext& Ctx() {
    if (void* context = PropGet(PROP_SLOT_TRADE_CLIENT))
        return *static_cast<TradeCliContext*>(context);
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_TRADE_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_TRADE_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
    // Reached only when the slot is still empty on this thread; storing the pointer makes the next
    // call return early.
    TradeCliContext* context = new TradeCliContext;
    PropSet(PROP_SLOT_TRADE_CLIENT, context);
    return *context;
}

// The record lives on this stack frame, so its address is valid only until s_broadcast returns.
void Broadcast(uint32_t event, uint32_t a = 0, uint32_t b = 0) {
    const uint32_t record[2] = {a, b};
    s_broadcast(event, record, nullptr);
}

// Sends id and its fields, each in a 32-bit slot of the packed record.
void Send(uint32_t id, std::initializer_list<uint32_t> words) {
    MsgConn* conn = NetCliGetGameConnection();
    if (!conn)
        return;
    // One slot for the id and one for each word: an item offer takes 4 * (1 + 2) = 12 bytes here,
    // whatever the fields' width on the wire.
    std::vector<uint8_t> bytes(4 * (1 + words.size()));
    StoreU32(bytes.data(), id);
    unsigned at = 4;
    for (uint32_t word : words) {
        StoreU32(bytes.data() + at, word);
        at += 4;
    }
    MsgSendPacked(conn, unsigned(bytes.size()), bytes.data());
}

// Starts a request: none may be waiting.
bool Begin(uint32_t kind, uint32_t argument1 = 0, uint32_t argument2 = 0) {
    TradeCliContext& ctx = Ctx();
    if (ctx.pending != TRADE_REQUEST_NONE)
        return false;
    // Kept until the answer arrives, because the answer does not repeat what was asked.
    ctx.pending = kind;
    ctx.argument1 = argument1;
    ctx.argument2 = argument2;
    return true;
}

// Announces every own entry as removed, then closes the trade.
void EndTrade(uint32_t event) {
    TradeCliContext& ctx = Ctx();
    // Must run before own.Clear(), which drops the entries being announced. The partner's entries
    // are not announced.
    for (const TradeCliEntry& entry : ctx.own.entries)
        Broadcast(TRADE_EVENT_ITEM_REMOVED, entry.item);
    Broadcast(event);
    ctx.flags = 0;
    ctx.pending = TRADE_REQUEST_NONE;
    ctx.own.Clear();
    ctx.partner.Clear();
}

// Carries out the pending request. Submit and cancel fall to the default: submitting set its flag
// when it was sent, and cancelling leaves the closing to a later server message. The pending slot
// is freed before TRADE_EVENT_ACCEPTED goes out, so a receiver may answer that event with a new
// request.
void ApplyAccepted(TradeCliContext& ctx) {
    switch (ctx.pending) {
    case TRADE_REQUEST_ADD_ITEM:
        ctx.own.entries.push_back({ctx.argument1, ctx.argument2});
        Broadcast(TRADE_EVENT_ITEM_ADDED, ctx.argument1);
        break;
    case TRADE_REQUEST_ACCEPT:
        // The trade stays open and own.gold keeps its amount; only the two flags fall.
        ctx.flags &= ~(TRADE_FLAG_GOLD_OFFERED | TRADE_FLAG_SUBMITTED);
        break;
    case TRADE_REQUEST_REMOVE_ITEM: {
        auto& entries = ctx.own.entries;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Both values must match, since one item may be offered in several entries: with (10,
            // 2) and (10, 3) listed, a removal of 10 with quantity 2 leaves the second. Of equal
            // entries the first goes.
            if (it->item == ctx.argument1 && it->quantity == ctx.argument2) {
                entries.erase(it);
                Broadcast(TRADE_EVENT_ITEM_REMOVED, ctx.argument1);
                // Erasing made the iterator invalid, so the loop must end here.
                break;
            }
        }
        break;
    }
    case TRADE_REQUEST_WITHDRAW_GOLD:
        // Only the flag falls; own.gold still reads the old amount until another gold offer is
        // accepted or the offer is cleared.
        ctx.flags &= ~TRADE_FLAG_GOLD_OFFERED;
        break;
    case TRADE_REQUEST_OFFER_GOLD:
        // The amount is stored only now, while TRADE_FLAG_GOLD_OFFERED has been set since the
        // request was sent.
        ctx.own.gold = ctx.argument1;
        break;
    default:
        break;
    }
    ctx.argument1 = ctx.argument2 = 0;
    ctx.pending = TRADE_REQUEST_NONE;
    Broadcast(TRADE_EVENT_ACCEPTED);
}

// Takes back what a request set ahead of its answer: the submitted flag or the gold flag. Adding,
// removing, accepting, withdrawing and cancelling changed no flag or offer on sending, so there is
// nothing of theirs to undo.
void ApplyRefused(TradeCliContext& ctx) {
    switch (ctx.pending) {
    case TRADE_REQUEST_SUBMIT:
        ctx.flags &= ~TRADE_FLAG_SUBMITTED;
        break;
    case TRADE_REQUEST_OFFER_GOLD:
        ctx.flags &= ~TRADE_FLAG_GOLD_OFFERED;
        ctx.argument1 = ctx.argument2 = 0;
        break;
    case TRADE_REQUEST_ADD_ITEM:
    case TRADE_REQUEST_REMOVE_ITEM:
        ctx.argument1 = ctx.argument2 = 0;
        break;
    default:
        break;
    }
    ctx.pending = TRADE_REQUEST_NONE;
    Broadcast(TRADE_EVENT_REFUSED);
}

// Skips the id in the first slot: field 0 is at byte 4, field 1 at byte 8. A field that is one
// byte on the wire still fills a whole slot here.
uint32_t Field(const uint8_t* record, unsigned index) {
    return LoadU32(record + 4 + 4 * index);
}

int OnOpenedByPartner(const uint8_t* record, void*) {
    const uint32_t value = Field(record, 0);
    Ctx().flags |= TRADE_FLAG_OPEN;
    // Sent without Begin, so the echo goes out even while a request waits and does not take its
    // place.
    Send(TRADE_CLI_OPEN_ECHO, {value});
    Broadcast(TRADE_EVENT_OPENED, 1, value);
    return 1;
}

int OnAnswer(const uint8_t* record, void*) {
    TradeCliContext& ctx = Ctx();
    // An answer that arrives after the trade closed must not be applied to the empty state.
    if (!(ctx.flags & TRADE_FLAG_OPEN))
        return 1;
    switch (Field(record, 0)) {
    case TRADE_STATUS_ACCEPTED:
        ApplyAccepted(ctx);
        break;
    case TRADE_STATUS_REFUSED:
        ApplyRefused(ctx);
        break;
    case TRADE_STATUS_ENDED:
        EndTrade(TRADE_EVENT_ENDED);
        break;
    case TRADE_STATUS_HELD:
        // The request stays pending, so new requests are refused until a further answer settles it
        // or the trade is closed.
        Broadcast(TRADE_EVENT_HELD);
        break;
    default:
        break;
    }
    return 1;
}

// Any other status is the server's mistake, not a reason to end the game.
int OnOfferCount(const uint8_t* record, void*) {
    const uint32_t status = Field(record, 0);
    if (status != TRADE_STATUS_OFFER_COUNT) {
        LogMsgA(2, "Trade client: message 2 with status %u ignored.", status);
        return 1;
    }
    Broadcast(TRADE_EVENT_OFFER_COUNT, Field(record, 1));
    return 1;
}

// Replaces the bits the client set itself as well. Clearing the open bit makes OnAnswer ignore
// answers, but the offers and the pending request are left as they are.
int OnFlags(const uint8_t* record, void*) {
    Ctx().flags = Field(record, 0);
    Broadcast(TRADE_EVENT_FLAGS);
    return 1;
}

int OnPartnerItem(const uint8_t* record, void*) {
    // Appended as reported: a repeated item gets a second entry and is not merged with the first.
    Ctx().partner.entries.push_back({Field(record, 0), Field(record, 1)});
    return 1;
}

int OnOpened(const uint8_t* record, void*) {
    Ctx().flags |= TRADE_FLAG_OPEN;
    Broadcast(TRADE_EVENT_OPENED, 0, Field(record, 0));
    return 1;
}

int OnNotice(const uint8_t*, void*) {
    Broadcast(TRADE_EVENT_NOTICE);
    return 1;
}

// Serves messages 7 and 8, told apart by the id in the first slot. Only 7 clears the submitted
// flag, after which TradeCliAccept refuses until the offer is submitted again.
int OnPartnerCleared(const uint8_t* record, void*) {
    TradeCliContext& ctx = Ctx();
    ctx.partner.Clear();
    if (LoadU32(record) == TRADE_SRV_PARTNER_CHANGED)
        ctx.flags &= ~TRADE_FLAG_SUBMITTED;
    Broadcast(TRADE_EVENT_PARTNER_CLEARED);
    return 1;
}

int OnCancelled(const uint8_t*, void*) {
    EndTrade(TRADE_EVENT_CANCELLED);
    return 1;
}

// Sent, in the send table's order.
NETCLI_DESC(s1, TRADE_CLI_CANCEL);
NETCLI_DESC(s0, TRADE_CLI_OPEN_ECHO, U32);
NETCLI_DESC(s7, TRADE_CLI_SUBMIT_OFFER);
// U8 gives the quantity one byte on the wire, where 300 would become 44; TradeCliOfferItem
// therefore refuses anything above 255.
NETCLI_DESC(s2, TRADE_CLI_OFFER_ITEM, U32, U8);
NETCLI_DESC(s4, TRADE_CLI_ACCEPT);
NETCLI_DESC(s5, TRADE_CLI_REMOVE_ITEM, U32, U8);
NETCLI_DESC(s6, TRADE_CLI_WITHDRAW_GOLD);
NETCLI_DESC(s3, TRADE_CLI_OFFER_GOLD, U32);

const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s1), NETCLI_ENTRY(s0), NETCLI_ENTRY(s7), NETCLI_ENTRY(s2),
    NETCLI_ENTRY(s4), NETCLI_ENTRY(s5), NETCLI_ENTRY(s6), NETCLI_ENTRY(s3),
};
// Registration and TradeCliSendDescs pass the constant and not the array's size, so the two must
// agree.
static_assert(sizeof(SEND) / sizeof(SEND[0]) == TRADE_SEND_ROWS);

// Received.
NETCLI_DESC(r0, TRADE_SRV_OPEN_BY_PARTNER, U32);
NETCLI_DESC(r1, TRADE_SRV_ANSWER, U8);
NETCLI_DESC(r2, TRADE_SRV_OFFER_COUNT, U8, U32);
NETCLI_DESC(r3, TRADE_SRV_FLAGS, U32);
NETCLI_DESC(r4, TRADE_SRV_PARTNER_ITEM, U32, U8);
NETCLI_DESC(r5, TRADE_SRV_OPEN, U32);
NETCLI_DESC(r6, TRADE_SRV_NOTICE);
NETCLI_DESC(r7, TRADE_SRV_PARTNER_CHANGED);
NETCLI_DESC(r8, TRADE_SRV_PARTNER_CLEARED);
NETCLI_DESC(r9, TRADE_SRV_CANCELLED);

// The name must be an array and not a pointer, or sizeof would give a wrong field count.
#define RECV(name, proc)                                                                           \
    { name, sizeof(name) / sizeof(name[0]), proc }

const MsgRecvEntry RECV_TABLE[] = {
    RECV(r0, OnOpenedByPartner), RECV(r1, OnAnswer),         RECV(r2, OnOfferCount),
    RECV(r3, OnFlags),           RECV(r4, OnPartnerItem),    RECV(r5, OnOpened),
    RECV(r6, OnNotice),          RECV(r7, OnPartnerCleared), RECV(r8, OnPartnerCleared),
    RECV(r9, OnCancelled),
};
static_assert(sizeof(RECV_TABLE) / sizeof(RECV_TABLE[0]) == TRADE_RECV_ROWS);

// The received messages again without their handlers, for TradeCliRecvDescs. A message added to
// RECV_TABLE needs a row here too.
const MsgSendEntry RECV_DESCS[] = {
    NETCLI_ENTRY(r0), NETCLI_ENTRY(r1), NETCLI_ENTRY(r2), NETCLI_ENTRY(r3), NETCLI_ENTRY(r4),
    NETCLI_ENTRY(r5), NETCLI_ENTRY(r6), NETCLI_ENTRY(r7), NETCLI_ENTRY(r8), NETCLI_ENTRY(r9),
};
static_assert(sizeof(RECV_DESCS) / sizeof(RECV_DESCS[0]) == TRADE_RECV_ROWS);

// Hands out a pointer into the vector, good only until that offer changes next. For an empty offer
// the count is 0 and the pointer must not be read.
void GetOffer(const Offer& offer, uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
    *gold = offer.gold;
    *count = unsigned(offer.entries.size());
    *entries = offer.entries.data();
}

} // namespace

int TradeCliCancel() {
    // Tested before Begin, so cancelling without a trade leaves nothing pending.
    if (!(Ctx().flags & TRADE_FLAG_OPEN))
        return 1;
    if (!Begin(TRADE_REQUEST_CANCEL))
        return 0;
    Send(TRADE_CLI_CANCEL, {});
    return 1;
}

int TradeCliSubmitOffer() {
    if (!Begin(TRADE_REQUEST_SUBMIT))
        return 0;
    // Set ahead of the answer; ApplyRefused clears it again.
    Ctx().flags |= TRADE_FLAG_SUBMITTED;
    Send(TRADE_CLI_SUBMIT_OFFER, {});
    return 1;
}

int TradeCliOfferItem(uint32_t item, uint32_t quantity) {
    // A larger quantity would reach the server cut to 8 bits while the own offer kept it whole.
    if (quantity > TRADE_QUANTITY_MAX) {
        LogMsgA(2, "Trade client: quantity %u of item %u does not fit the request.", quantity,
                item);
        return 0;
    }
    if (!Begin(TRADE_REQUEST_ADD_ITEM, item, quantity))
        return 0;
    Send(TRADE_CLI_OFFER_ITEM, {item, quantity});
    return 1;
}

int TradeCliAccept() {
    // The flag is tested first: Begin has a side effect, and a failed precondition must not leave
    // a request pending that was never sent.
    if (!(Ctx().flags & TRADE_FLAG_SUBMITTED) || !Begin(TRADE_REQUEST_ACCEPT))
        return 0;
    Send(TRADE_CLI_ACCEPT, {});
    return 1;
}

int TradeCliRemoveItem(uint32_t item) {
    TradeCliContext& ctx = Ctx();
    // Checked up front, so the Begin below cannot fail and its result needs no test.
    if (ctx.pending != TRADE_REQUEST_NONE)
        return 0;
    for (const TradeCliEntry& entry : ctx.own.entries) {
        if (entry.item != item)
            continue;
        // The entry's own quantity is kept as the second argument, which lets ApplyAccepted find
        // the same entry again.
        Begin(TRADE_REQUEST_REMOVE_ITEM, item, entry.quantity);
        Send(TRADE_CLI_REMOVE_ITEM, {item, entry.quantity});
        return 1;
    }
    return 0;
}

int TradeCliWithdrawGold() {
    if (!(Ctx().flags & TRADE_FLAG_GOLD_OFFERED) || !Begin(TRADE_REQUEST_WITHDRAW_GOLD))
        return 0;
    Send(TRADE_CLI_WITHDRAW_GOLD, {});
    return 1;
}

int TradeCliOfferGold(uint32_t amount) {
    if ((Ctx().flags & TRADE_FLAG_GOLD_OFFERED) || !Begin(TRADE_REQUEST_OFFER_GOLD, amount))
        return 0;
    // Also blocks a second gold offer once this one is answered, until a withdrawal, a refusal or
    // another flag change clears it.
    Ctx().flags |= TRADE_FLAG_GOLD_OFFERED;
    Send(TRADE_CLI_OFFER_GOLD, {amount});
    return 1;
}

void TradeCliGetOwnOffer(uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
    GetOffer(Ctx().own, gold, count, entries);
}

void TradeCliGetPartnerOffer(uint32_t* gold, unsigned* count, const TradeCliEntry** entries) {
    GetOffer(Ctx().partner, gold, count, entries);
}

int TradeCliIsRequestPending() {
    return Ctx().pending != TRADE_REQUEST_NONE;
}

uint32_t TradeCliGetFlags() {
    return Ctx().flags;
}

uint32_t TradeCliGetPendingRequest() {
    return Ctx().pending;
}

void TradeCliSetPartnerName(const char16_t* name) {
    TradeCliContext& ctx = Ctx();
    ctx.hasPartnerName = name != nullptr;
    // A std::u16string must not be assigned a null pointer, so null becomes an empty string.
    ctx.partnerName = name ? name : u"";
}

int TradeCliIsPartner(const char16_t* name) {
    const TradeCliContext& ctx = Ctx();
    // Compares exactly, letter case included; null matches nothing, not even a forgotten name.
    return ctx.hasPartnerName && name && ctx.partnerName == name;
}

// Closes the trade silently, where EndTrade would announce the removed entries and the end.
void TradeCliReset() {
    TradeCliContext& ctx = Ctx();
    ctx.own.Clear();
    ctx.partner.Clear();
    ctx.flags = 0;
    ctx.pending = TRADE_REQUEST_NONE;
    ctx.argument1 = 0;
}

CRect RectAroundPoint(const CVec2& point) {
    return {point.x - 4, point.y - 4, point.x + 4, point.y + 4};
}

void TradeCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, TRADE_SEND_ROWS, RECV_TABLE, TRADE_RECV_ROWS);
}

const MsgSendEntry* TradeCliSendDescs(unsigned* count) {
    *count = TRADE_SEND_ROWS;
    return SEND;
}

const MsgSendEntry* TradeCliRecvDescs(unsigned* count) {
    *count = TRADE_RECV_ROWS;
    return RECV_DESCS;
}

void TradeCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    // Null brings the default back, so Broadcast can call the pointer without a test.
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

#undef RECV
