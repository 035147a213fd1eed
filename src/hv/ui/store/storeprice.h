// Every price the store shows: one record, one formatter and the controls that show them. The
// amount is always printed "%.2f" from the single-precision value the store service sent; an
// amount that is no number (StoreAmountIsReadable) is never printed: the words below stand in
// its place.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// Coded texts of the prices.
enum : uint32_t {
    STORE_TEXT_AMOUNT = 33142,         // currencies 0 and 1 {literal amount}
    STORE_TEXT_AMOUNT_COMMA = 34889,   // currency 2
    STORE_TEXT_AMOUNT_3 = 34891,       // currency 3
    STORE_TEXT_STRUCK = 78936,         // {nested regular, nested shown}
    STORE_TEXT_SEPARATOR = 2,          // between currency 0's two amounts
    STORE_TEXT_TOTAL_DISCOUNT = 34893, // the totals panel's labels
    STORE_TEXT_TOTAL_SHIPPING = 34885,
    STORE_TEXT_TOTAL_SUBTOTAL = 34880,
    STORE_TEXT_TOTAL_TAX = 34883,
    STORE_TEXT_TOTAL = 34881,
};

// Messages of the price controls.
enum : uint32_t {
    STORE_PRICE_MSG_SET = 78,  // const StorePrice*
    STORE_TOTALS_MSG_SET = 70, // the subtotal reply (at least STORE_TOTALS_BYTES)
};

// The subtotal reply as the totals panel reads it: its currency, then five amounts.
enum : uint32_t {
    STORE_TOTALS_CURRENCY = 8,
    STORE_TOTALS_AMOUNTS = 16, // subtotal, shipping, discount, tax, total
    STORE_TOTALS_BYTES = 36,
};

constexpr unsigned STORE_AMOUNT_CHARS = 128;
constexpr char16_t STORE_PRICE_UNREADABLE[] = u"The store's price could not be read.";

struct StorePrice {
    float price[4];    // one amount per currency
    uint32_t currency; // the account's currency
    float regular;     // shown struck through; 0 = none
};

// clang-format off
std::u16string StorePriceAmountText(uint32_t currency, float amount);   // coded
std::u16string StorePriceText(const StorePrice& price);                 // coded
bool           StorePriceIsReadable(const StorePrice& price);           // every amount the text would print
float          StoreGetRegularPrice(float price);                       // in the cart's currency; 0 = none
StorePrice     StorePriceOfCartLine(uint32_t entry);                    // halves for chapter entries
StorePrice     StorePriceOfDetails(uint32_t entry);                     // looks the regular price up
uint32_t       StorePriceTextProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: StorePrice* or 0
uint32_t       StoreOrderTotalsProc(const FrameMsgHdr* hdr, const void* arg, void* out); // five labelled amounts
bool           StoreTotalsAreReadable(const uint8_t* reply);            // the subtotal reply's five amounts
// clang-format on
