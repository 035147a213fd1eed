// The store's cart and its purchase rules. One cart lives in the store window's instance; the
// operations below work on the cart made current by StoreShopCartInit (the window's), and every
// change is broadcast (store.h) so the open pages redraw. An entry is a row number 0-99 of the
// store table (conststore.h).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "hv/const/conststore.h"

constexpr uint32_t STORE_ENTRIES = 100;
constexpr uint32_t STORE_NO_ENTRY = 100; // mainEntry when the cart holds no priority entry
constexpr uint32_t NET_SHOP_CURS = 4;    // currencies of the store service
constexpr uint32_t NET_SHOP_DISCOUNTS = 4;

// Why an entry cannot be added (StoreShopCartCanAdd).
enum : uint32_t {
    STORE_ADD_OK = 0,
    STORE_ADD_NOT_AVAILABLE = 1,
    STORE_ADD_NEEDS_CHAPTER = 2,     // an owned chapter or a chapter entry in the cart
    STORE_ADD_NEEDS_FIRST = 3,       // content bit 0
    STORE_ADD_NEEDS_OWN_CHAPTER = 4, // the entry's own chapter, owned or in the cart
    STORE_ADD_CART_FULL = 5,
};

// Shop flags (the create parameter's) the rules test.
enum : uint32_t {
    STORE_FLAG_DISCOUNT_CHAPTERS = 0x4,
    STORE_FLAG_DISCOUNT_8 = 0x8,
    STORE_FLAG_DISCOUNT_ALL = 0x10,
    STORE_FLAG_DISCOUNT_800 = 0x800,
    STORE_FLAG_DISCOUNT_1000 = 0x1000,
    STORE_FLAG_DISCOUNT_2000 = 0x2000,
};

// The shop data reply (net event 56) as the cart reads it: result, currency, discount kind,
// product count, 128 product ids, then tables A, C and B of 4 currencies x 128 floats.
enum : uint32_t {
    STORE_SHOP_CURRENCY = 4,
    STORE_SHOP_DISCOUNT = 8,
    STORE_SHOP_COUNT = 12,
    STORE_SHOP_PRODUCTS = 16,
    STORE_SHOP_TABLE_A = 528,
    STORE_SHOP_TABLE_C = 2576,
    STORE_SHOP_TABLE_B = 4624,
    STORE_SHOP_BYTES = 6672,
    STORE_SHOP_PRODUCTS_MAX = 128,
    STORE_SHOP_TABLE_STRIDE = 512, // one currency's column
};
constexpr uint32_t STORE_PURCHASE_FLOAT = 24; // the purchase reply's amount that notes a purchase
// Amounts from the store service at or beyond this size are not prices: a float counts whole
// units only below 2^24, and "%.2f" of the largest prints 39 digits.
constexpr float STORE_AMOUNT_LIMIT = 16777216.0f;

struct StoreCartLine {
    const ConstStoreRow* row; // the entry is row->words[0]
    uint32_t quantity;
};

struct StoreShopCart {
    TArray<StoreCartLine> lines; // insertion order; a removal moves the last line in its place
    uint32_t phoneEntry;
    uint32_t currency;     // 0-3
    uint32_t discountKind; // 0-3
    uint32_t shopFlags;
    uint32_t mainEntry; // the highest-priority discount entry held, STORE_NO_ENTRY for none
    uint32_t purchaseNoted;
};

// clang-format off
void     StoreShopCartInit(StoreShopCart* cart);              // empty; the current cart from now
void     StoreShopCartFree();                                 // frees the lines; no current cart
StoreShopCart* StoreShopCartGet();                            // the current cart, null when none
int32_t  StoreShopCartFind(uint32_t entry);                   // line index, -1 when absent
uint32_t StoreShopCartGetQuantity(uint32_t entry);            // 0 when absent
uint32_t StoreShopCartGetTotalQuantity();                     // all lines' quantities
uint32_t StoreShopCartHasFlags(uint32_t bits);                // shopFlags & bits
bool     StoreShopCartHasGroup(uint32_t mask);                // holds an entry of a group in the mask
void     StoreShopCartAdd(uint32_t entry);                    // one more; no limit tested
void     StoreShopCartRemove(uint32_t entry);                 // and the lines that depended on it
void     StoreShopCartSetQuantity(uint32_t entry, uint32_t quantity); // capped by the rules
void     StoreShopCartClear();
uint32_t StoreShopCartCanAdd(uint32_t entry);                 // STORE_ADD_*
uint32_t StoreShopCartGetMaxQuantity(uint32_t entry, uint32_t countCart); // how many more, 0 = none
bool     StoreShopCartIsDiscounted(uint32_t entry, uint32_t inCart);
// The shop data reply (bytes long; the caller checked currency and discount kind).
void     StoreShopCartApplyShopData(const uint8_t* reply, uint32_t bytes);
void     StoreShopCartSetFlags(uint32_t bits);
void     StoreShopCartNotePurchase(const uint8_t* reply, uint32_t bytes); // a purchase reply
void     StoreShopCartResolveRegion();                        // lines to the account's region's rows
void     StoreShopCartSetPhoneEntry(uint32_t entry);          // and broadcasts the phone checkout
uint32_t StoreShopCartGetPhoneEntry();
uint32_t StoreShopCartGetPhoneProductId();
void     StoreShopCartGetPhonePricesB(float out[4]);
void     StoreShopCartGetPhonePricesC(float out[4]);
uint32_t StoreGetProductId(uint32_t entry);                   // the store service's product
void     StoreGetPrices(uint32_t entry, float out[4]);        // table A
void     StoreGetHalfPrices(uint32_t entry, float out[4]);    // table A, halved
uint32_t StoreCountBits(uint32_t word);
// A finite amount below STORE_AMOUNT_LIMIT either way: the only kind shown as a price or bought.
bool     StoreAmountIsReadable(float amount);
bool     StoreIsEntryOffered(uint32_t entry);                 // the pages' offer test: none
void     StoreSetOfferTestForTest(bool (*offered)(uint32_t entry)); // tests admit entries; null: none
// clang-format on
