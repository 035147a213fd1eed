// The order confirmation page: the order number and amounts of a purchase, and the choice to
// shop on (the cart empties) or to close the store.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

enum : uint32_t {
    STORE_CONFIRM_MSG_SHOW = 70, // the purchase reply (36 bytes)
    STORE_CONFIRM_CONTINUE = 0,  // children
    STORE_CONFIRM_CLOSE = 1,
    STORE_CONFIRM_ORDER = 2,
    STORE_CONFIRM_TOTALS = 3,
    STORE_CONFIRM_NOTIFY_CLOSE = 6,
    STORE_CONFIRM_NOTIFY_CONTINUE = 7,
};

constexpr uint32_t STORE_TEXT_ORDER_NUMBER = 34894;

// clang-format off
uint32_t StoreConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
