// The trade client: the client's side of a trade between two players. The server runs the
// trade; the client sends one request at a time, applies the server's answers and announces
// every change as a game event. The own offer changes only by answers the server accepted,
// the partner's only by what the server reports.
#pragma once

#include <cstdint>

#include "base/rtl/rtlmath.h"
#include "hv/net/cli/netcliproto.h"

// Sent on channel 0 of the game connection.
enum : uint32_t {
    TRADE_CLI_OPEN_ECHO = 0,
    TRADE_CLI_CANCEL = 1,
    TRADE_CLI_OFFER_ITEM = 2,
    TRADE_CLI_OFFER_GOLD = 3,
    TRADE_CLI_ACCEPT = 4,
    TRADE_CLI_REMOVE_ITEM = 5,
    TRADE_CLI_WITHDRAW_GOLD = 6,
    TRADE_CLI_SUBMIT_OFFER = 7,
};

// Received.
enum : uint32_t {
    TRADE_SRV_OPEN_BY_PARTNER = 0,
    TRADE_SRV_ANSWER = 1,
    TRADE_SRV_OFFER_COUNT = 2,
    TRADE_SRV_FLAGS = 3,
    TRADE_SRV_PARTNER_ITEM = 4,
    TRADE_SRV_OPEN = 5,
    TRADE_SRV_NOTICE = 6,
    TRADE_SRV_PARTNER_CHANGED = 7,
    TRADE_SRV_PARTNER_CLEARED = 8,
    TRADE_SRV_CANCELLED = 9,
};

constexpr unsigned TRADE_SEND_ROWS = 8;
constexpr unsigned TRADE_RECV_ROWS = 10;

// The flags word; the server may replace it whole (message 3).
constexpr uint32_t TRADE_FLAG_OPEN = 1u << 0;
constexpr uint32_t TRADE_FLAG_GOLD_OFFERED = 1u << 1;
constexpr uint32_t TRADE_FLAG_SUBMITTED = 1u << 2;

// The request waiting for the server's answer.
enum : uint32_t {
    TRADE_REQUEST_NONE = 0,
    TRADE_REQUEST_CANCEL = 1,
    TRADE_REQUEST_SUBMIT = 2,
    TRADE_REQUEST_ADD_ITEM = 3,
    TRADE_REQUEST_ACCEPT = 4,
    TRADE_REQUEST_REMOVE_ITEM = 5,
    TRADE_REQUEST_WITHDRAW_GOLD = 6,
    TRADE_REQUEST_OFFER_GOLD = 7,
};

// The status of the answer (message 1), and the one status message 2 may carry.
enum : uint32_t {
    TRADE_STATUS_ACCEPTED = 0,
    TRADE_STATUS_REFUSED = 1,
    TRADE_STATUS_ENDED = 2,
    TRADE_STATUS_HELD = 3,
};
constexpr uint32_t TRADE_STATUS_OFFER_COUNT = 0;

// Game events; each record is two u32 words, unused ones 0.
enum : uint32_t {
    TRADE_EVENT_ITEM_ADDED = 0x10000102,   // item id, 0
    TRADE_EVENT_ITEM_REMOVED = 0x10000103, // item id
    TRADE_EVENT_ENDED = 0x1000015D,
    TRADE_EVENT_FLAGS = 0x1000015E,
    TRADE_EVENT_CANCELLED = 0x1000015F,
    TRADE_EVENT_OPENED = 0x10000160, // 1 when the partner opened it (message 0), else 0; value
    TRADE_EVENT_NOTICE = 0x10000161,
    TRADE_EVENT_PARTNER_CLEARED = 0x10000162,
    TRADE_EVENT_HELD = 0x10000163,
    TRADE_EVENT_OFFER_COUNT = 0x10000164, // count
    TRADE_EVENT_REFUSED = 0x10000165,
    TRADE_EVENT_ACCEPTED = 0x10000166,
};

// The largest quantity the wire carries: quantities travel as 8 bits.
constexpr uint32_t TRADE_QUANTITY_MAX = 0xFF;

struct TradeCliEntry {
    uint32_t item;
    uint32_t quantity;
};

// clang-format off
// Requests: each returns 0 and sends nothing while another request waits for its answer or
// when its precondition fails, else 1.
int      TradeCliCancel();                         // 1 without a trade, sending nothing
int      TradeCliSubmitOffer();                    // message 7
int      TradeCliOfferItem(uint32_t item, uint32_t quantity); // quantity 1..255
int      TradeCliAccept();                         // only after the offer was submitted
int      TradeCliRemoveItem(uint32_t item);        // the first own entry of that item
int      TradeCliWithdrawGold();                   // only while gold is offered
int      TradeCliOfferGold(uint32_t amount);       // only while no gold is offered

void     TradeCliGetOwnOffer(uint32_t* gold, unsigned* count, const TradeCliEntry** entries);
void     TradeCliGetPartnerOffer(uint32_t* gold, unsigned* count, const TradeCliEntry** entries);
int      TradeCliIsRequestPending();               // 1 while a request waits for its answer
uint32_t TradeCliGetFlags();                       // TRADE_FLAG_...
uint32_t TradeCliGetPendingRequest();              // TRADE_REQUEST_...
void     TradeCliSetPartnerName(const char16_t* name); // a copy; null forgets it
int      TradeCliIsPartner(const char16_t* name);  // 1 when name equals the stored partner name
void     TradeCliReset();                          // closed, both offers empty, nothing pending

// The 8 x 8 square centred on a point: the placement control's grab squares.
CRect    RectAroundPoint(const CVec2& point);

// Channel 0 rows; the registrar is listed with the other game modules.
void     TradeCliRegisterChannel();
const MsgSendEntry* TradeCliSendDescs(unsigned* count);
const MsgSendEntry* TradeCliRecvDescs(unsigned* count);
// Tests: where the trade events go (null: the frame broadcast).
void     TradeCliSetBroadcastForTest(void (*broadcast)(uint32_t msg, const void* record, void* user));
// clang-format on
