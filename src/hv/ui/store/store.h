// The in-game store: child 4 of the top game frame, with its cart, checkout and store account
// pages. Its pages talk to each other through frame broadcasts numbered from 0x20000000; the
// window answers `STORE_MSG_GET_CART` with its cart.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The store's broadcasts (parameters in the comments).
enum : uint32_t {
    STORE_MSG_CART_ADDED = 0x20000000,        // entry
    STORE_MSG_CATEGORY_CHANGED = 0x20000001,  // category
    STORE_MSG_SELECTION_CLEARED = 0x20000003, // none
    STORE_MSG_GET_CART = 0x20000004,          // out: StoreShopCart** (the window writes it)
    STORE_MSG_FILE_READY = 0x20000006,        // file id
    STORE_MSG_SHOW_ENTRY = 0x20000007,        // entry
    STORE_MSG_PHONE_CHECKOUT = 0x20000008,    // entry
    STORE_MSG_CART_REMOVED = 0x2000000A,      // entry, or -1 after a clear
    STORE_MSG_CART_QUANTITY = 0x2000000B,     // const StoreCartQuantity*
    STORE_MSG_SHOW_CATEGORY = 0x2000000C,     // category
    STORE_MSG_ENTRY_REPLACED = 0x2000000E,    // const StoreEntryReplaced*
    STORE_MSG_REGION_REFRESHED = 0x2000000F,  // none
};

struct StoreCartQuantity {
    uint32_t entry;
    uint32_t quantity;
};

struct StoreEntryReplaced {
    uint32_t oldEntry;
    uint32_t newEntry;
};

// clang-format off
uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // child 4; create: the open record
// clang-format on
