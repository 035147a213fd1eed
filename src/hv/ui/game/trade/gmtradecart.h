// The trade cart: the row of up to seven items one side of a player trade offers, with a
// one-line summary. The player fills it by dropping items (a stack asks how many), empties it
// by dragging entries out or double-clicking them; the owner hears of every change the player
// makes, and fills, clears, disables and locks it itself. Entries are always compact.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_CART_CAPACITY = 7;
constexpr uint32_t GM_CART_STYLE_DISABLED = 0x1000; // disabled from the start (the partner's)

enum GmCartChild : uint32_t {
    GM_CART_SUMMARY = 0,
    GM_CART_LIST = 1,  // the entries, codes 0-6
    GM_CART_SPLIT = 2, // while a stack asks how many
};

// Messages from the owner, by number.
constexpr uint32_t GM_CART_MSG_ADD_ENTRY = 70;  // arg: const uint32_t* {item, quantity}; no notice
constexpr uint32_t GM_CART_MSG_NOTHING = 71;    // the entry stays as it is
constexpr uint32_t GM_CART_MSG_CLEAR_ALL = 72;  // every entry leaves with its notice
constexpr uint32_t GM_CART_MSG_DROP_LAST = 73;  // the last entry leaves without notice
constexpr uint32_t GM_CART_MSG_DISABLE = 74;    // arg: the flag as the value
constexpr uint32_t GM_CART_MSG_SET_LOCKED = 75; // arg: the flag; removals do nothing while set
// Notifications to the owner.
constexpr uint32_t GM_CART_NOTIFY_PLAYER_ADDED = 6; // param1: const uint32_t* {item, quantity}
constexpr uint32_t GM_CART_NOTIFY_REMOVED = 7;      // param1: the item, param2: the quantity

// An entry's notifications to the cart, through the list (param2: uint32_t* out).
constexpr uint32_t GM_CART_ENTRY_ASK_DISABLED = 6;
constexpr uint32_t GM_CART_ENTRY_ASK_ABSENT = 7; // param1: the item; out 1 when not in the cart
constexpr uint32_t GM_CART_ENTRY_ACTION = 8;     // param1: 0 removes the entry, else an item to add

constexpr uint32_t GM_DRAG_KIND_CART_ENTRY = 7;
constexpr uint32_t GM_CART_TEXT_OK = 1097;
constexpr uint32_t GM_CART_TEXT_PROMPT = 1098;

// clang-format off
uint32_t GmTradeCartProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmTradeCartEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
