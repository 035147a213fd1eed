// What the interface shell calls of the merchants. The merchants sit above the shell (they
// build on its stand-ins and lists), so the shell reaches them only through this table, which
// the merchants install at start-up (`VnServicesInstall`). Until then every entry answers as
// absent merchants would: account-name lists keep the order they were filled in.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Account-name list items answer this with their shown name (out: std::u16string*).
constexpr uint32_t VN_ACCOUNT_ITEM_MSG_GET_NAME = 72;

struct UiVendorServices {
    // 1 when account-name item a sorts after item b.
    int (*accountNameCompare)(uint32_t itemA, uint32_t itemB);
};

// clang-format off
void                    UiVendorServicesInstall(const UiVendorServices* services); // null: absent merchants
const UiVendorServices& UiVendorGet();
// clang-format on
