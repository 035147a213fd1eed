// The store's promotion page: a full-page advertisement of art and twelve texts, shown once after
// loading when the store was asked to; its link text leads back to the page before it.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
enum : uint32_t {
    STORE_PROMO_PICTURE = 0,
    STORE_PROMO_BULLET_FIRST = 1, // 1-4
    STORE_PROMO_TEXT_FIRST = 5,   // 5-16, rows 0-11
    STORE_PROMO_LINK = 5,
    STORE_PROMO_TEXTS = 12,
};

constexpr uint32_t STORE_PROMO_NOTIFY_LEAVE = 6;

// How a promotion text's art is mirrored: the model and the texture matrix's three rows.
using StorePromoTexTransformProc = void (*)(HandleRec* model, const float rows[3][4]);

// clang-format off
uint32_t StorePromoProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StorePromoTextClass(const FrameMsgHdr* hdr, const void* arg, void* out); // the mirrored band behind a text
uint32_t StorePromoTextId(uint32_t row, uint32_t currency); // row 0-11, currency 0-3
// Tests: the texture matrix goes here instead of the model; null restores the model's.
void     StorePromoSetTexTransformForTest(StorePromoTexTransformProc proc);
// clang-format on
