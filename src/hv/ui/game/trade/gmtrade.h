// The player trade window ("DlgTrade"): one trade with one other player. A request the partner
// started first shows a prompt; a trade the player started opens the trade view at once. The
// rule a reader must know: the window sends one request at a time; its state and its one
// pending transaction decide which controls are live, and the window goes away only by a
// confirmed cancel, the cancel event or the completion event.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/trade/cli/trdcliapi.h"

// States.
enum : uint32_t {
    TRADE_STATE_NONE = 0, // the prompt of an incoming request
    TRADE_STATE_EDIT = 1,
    TRADE_STATE_OFFERED = 2,
    TRADE_STATE_ACCEPTED = 3,
    TRADE_STATE_FINISHING = 4,
    TRADE_STATE_CANCELLED = 5,
};

// Window transactions, at most one pending.
enum : uint32_t {
    TRADE_TRANSACT_NONE = 0,
    TRADE_TRANSACT_CANCEL = 1,
    TRADE_TRANSACT_ACCEPT = 2,
    TRADE_TRANSACT_REOPEN = 3,
    TRADE_TRANSACT_ADD_ITEM = 4,
    TRADE_TRANSACT_REVOKE_ITEM = 5,
    TRADE_TRANSACT_SUBMIT = 6,
    TRADE_TRANSACT_WITHDRAW = 7,
};

// Children.
enum : uint32_t {
    GM_TRADE_MODIFY = 0,
    GM_TRADE_CANCEL = 1,
    GM_TRADE_ACCEPT = 2,
    GM_TRADE_PARTNER_OFFER_TEXT = 3,
    GM_TRADE_PARTNER_MODIFYING = 4,
    GM_TRADE_WARN_MODIFIED = 5,
    GM_TRADE_PLAYER_OFFER_TEXT = 6,
    GM_TRADE_CART_PARTNER = 7,
    GM_TRADE_CART_PLAYER = 8,
    GM_TRADE_GOLD_PARTNER = 9,
    GM_TRADE_GOLD_EDIT = 10,
    GM_TRADE_CONFIRM = 11,
    GM_TRADE_PROMPT = 12,
    GM_TRADE_DECLINE = 13,
    GM_TRADE_VIEW = 14,
};

// Messages to the window, and its notifications to the game view.
constexpr uint32_t GM_TRADE_MSG_PRESS_VIEW = 70;
constexpr uint32_t GM_TRADE_MSG_IS_VIEW = 71;
constexpr uint32_t GM_TRADE_MSG_GET_PARTNER = 72;
// Its notifications are GM_TRADE_NOTIFY_CLOSED (a trade of the view ended) and
// GM_TRADE_NOTIFY_SHOW_INVENTORY (the player left the prompt for the view).

// The cart's and the gold controls' messages and notifications.
constexpr uint32_t GM_CART_MSG_ADD = 70;  // {item, quantity}
constexpr uint32_t GM_CART_MSG_KEEP = 71; // the pending item stays
constexpr uint32_t GM_CART_MSG_CLEAR = 72;
constexpr uint32_t GM_CART_MSG_DROP = 73;    // the pending item goes again
constexpr uint32_t GM_CART_MSG_LOCK = 74;    // arg: 1 locked
constexpr uint32_t GM_CART_MSG_FINISH = 75;  // arg: 1
constexpr uint32_t GM_CART_NOTIFY_ADDED = 6; // param1: const uint32_t* {item, quantity}
constexpr uint32_t GM_CART_NOTIFY_TAKEN = 7; // param1: the item
constexpr uint32_t GM_GOLD_MSG_SET = 70;
constexpr uint32_t GM_GOLD_EDIT_MSG_GET = 71;       // out: uint32_t
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_CHANGED = 6; // param1: the amount

// What the window asks of the trade client; tests give a fake.
struct GmTradeClient {
    int (*cancel)();
    int (*accept)(); // the offers are final
    int (*reopen)(); // an accepted offer opens again
    int (*addItem)(uint32_t item, uint32_t quantity);
    int (*revokeItem)(uint32_t item);
    int (*submit)(uint32_t gold);
    int (*withdraw)();
    int (*isBusy)();
    void (*getOwnOffer)(uint32_t* gold, unsigned* count, const TradeCliEntry** entries);
    void (*getPartnerOffer)(uint32_t* gold, unsigned* count, const TradeCliEntry** entries);
};

// clang-format off
uint32_t GmTradeProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: {incoming, partner}
void     GmTradeSetClientForTest(const GmTradeClient* client);             // null: the trade client
// The window's state and pending transaction, for tests; 0 for another frame.
uint32_t GmTradeGetState(uint32_t frameId);
uint32_t GmTradeGetTransaction(uint32_t frameId);
// The state after a transaction succeeds from a state.
uint32_t GmTradeStateAfter(uint32_t transaction, uint32_t state);
// clang-format on
