// The in-game store: child 4 of the top game frame, with its cart, checkout and store account
// pages. Its pages talk to each other through frame broadcasts numbered from 0x20000000; the
// window answers `STORE_MSG_GET_CART` with its cart.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// The store's broadcasts (parameters in the comments).
enum : uint32_t {
    STORE_MSG_CART_ADDED = 0x20000000,        // entry
    STORE_MSG_CATEGORY_CHANGED = 0x20000001,  // category
    STORE_MSG_PURCHASE_DONE = 0x20000002,     // 1 success, 0 failure
    STORE_MSG_SELECTION_CLEARED = 0x20000003, // none
    STORE_MSG_GET_CART = 0x20000004,          // out: StoreShopCart** (the window writes it)
    STORE_MSG_GET_CATEGORY = 0x20000005,      // out: uint32_t, in states 9 and 10 only
    STORE_MSG_FILE_READY = 0x20000006,        // file id
    STORE_MSG_SHOW_ENTRY = 0x20000007,        // entry, -1 none
    STORE_MSG_PHONE_CHECKOUT = 0x20000008,    // entry
    STORE_MSG_WAIT = 0x20000009,              // none: the purchase wait text
    STORE_MSG_CART_REMOVED = 0x2000000A,      // entry, or -1 after a clear
    STORE_MSG_CART_QUANTITY = 0x2000000B,     // const StoreCartQuantity*
    STORE_MSG_SHOW_CATEGORY = 0x2000000C,     // category
    STORE_MSG_SHOW_PROMO = 0x2000000D,        // none
    STORE_MSG_ENTRY_REPLACED = 0x2000000E,    // const StoreEntryReplaced*
    STORE_MSG_REGION_REFRESHED = 0x2000000F,  // none
    STORE_MSG_LINK_REFRESH = 0x20000010,      // none
};

constexpr uint32_t STORE_NOTIFY_CLOSED = 6;          // to the parent
constexpr uint32_t STORE_MSG_CLOSE_ALL = 0x1000009B; // the shell closes the store and its dialogs

struct StoreCartQuantity {
    uint32_t entry;
    uint32_t quantity;
};

struct StoreEntryReplaced {
    uint32_t oldEntry;
    uint32_t newEntry;
};

// What the store uses of the interface shell around it, installed at start-up. Without it no
// error dialog opens (logged) and the language rule is not checked.
struct StoreServices {
    // The error dialog of a failed store request: its event id and record; the dialog frame.
    uint32_t (*showRecordError)(uint32_t parent, uint32_t childCode, uint32_t kind,
                                const uint8_t* record, uint32_t bytes);
    void (*checkLanguage)(); // the shell's rule for the text language while the store is open
    void (*openUrlById)(unsigned urlId);         // a web page of the shell's table
    uint32_t (*skillIconFileId)(uint32_t skill); // 0: none
    HFrameImageList (*createIconImageList)(uint32_t count, uint32_t flags); // 56 x 56 cells
    // Outside text made safe to stand in marked-up text (its tags shown, not read).
    std::u16string (*markupLiteral)(const char16_t* text);
};

// clang-format off
void     StoreSetServices(const StoreServices* services);             // null: none
uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // child 4; create: the open record
// clang-format on
