// The category page: the entry list of the chosen category on the left and the chosen entry's
// details on the right, in one of two panels that cross-fade and slide on each change. It
// announces the entry it shows and sends entries put in the cart flying to the cart button.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
enum : uint32_t {
    STORE_CATEGORY_LIST = 0,
    STORE_CATEGORY_PANEL_1 = 1,
    STORE_CATEGORY_PANEL_2 = 2,
    STORE_CATEGORY_FLY = 3,
};

constexpr uint32_t STORE_CATEGORY_MSG_FORGET = 70; // the category is chosen again next time
constexpr uint32_t STORE_CATEGORY_NOTIFY_CART_RECT =
    6; // param2: FrameRectF* the cart button, filled

// clang-format off
uint32_t StoreCategoryPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The first featured entry of the category the offer test admits, -1 for none.
int32_t  StoreCategoryFeatured(uint32_t category);
// clang-format on
