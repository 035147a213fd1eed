// The checkout page and its payment and billing-address panels. The page asks the store
// service for the order's subtotal and payment options, tells the store window when all it
// needs is complete, fills the order record when the purchase is sent, and times out after 600
// seconds without changes. Card data never stays on screen or in the page longer than needed:
// the security code is typed as a password, the card number shows only while its field has the
// key focus, and the card number, code, issue number and account fields are emptied when the
// page is left, when it times out, when the store closes and after a purchase.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t NET_SHOP_CARDS = 14;       // payment slots of the panel
constexpr uint32_t NET_SHOP_CARD_INVALID = 0; // no option
constexpr float STORE_CHECKOUT_TIMEOUT_SECONDS = 600;

// Completeness bits of the checkout page.
enum : uint32_t {
    STORE_CHECKOUT_ADDRESS = 1,
    STORE_CHECKOUT_PAYMENT = 2,
    STORE_CHECKOUT_SUBTOTAL = 4,
    STORE_CHECKOUT_QUANTITIES = 8,
    STORE_CHECKOUT_ALL = 15,
};

// Children of the page and the panels.
enum : uint32_t {
    STORE_CHECKOUT_ORDER_LIST = 0,
    STORE_CHECKOUT_PAYMENT_PANEL = 1,
    STORE_CHECKOUT_ADDRESS_PANEL = 2,
    STORE_CHECKOUT_TOTALS = 3,
    STORE_CHECKOUT_NOTE = 4,
    STORE_CHECKOUT_ERROR = 6,
    STORE_PAY_HOLDER = 0,
    STORE_PAY_NUMBER = 1,
    STORE_PAY_CODE = 2,
    STORE_PAY_ACCOUNT1 = 3,
    STORE_PAY_ACCOUNT2 = 4,
    STORE_PAY_ACCOUNT3 = 5,
    STORE_PAY_ISSUE = 6,
    STORE_PAY_HEADING = 7,
    STORE_PAY_EXPIRY_LABEL = 8,
    STORE_PAY_INFO = 9,
    STORE_PAY_START_LABEL = 10,
    STORE_PAY_EXPIRY_MONTH = 11,
    STORE_PAY_EXPIRY_YEAR = 12,
    STORE_PAY_START_MONTH = 13,
    STORE_PAY_START_YEAR = 14,
    STORE_PAY_NO_START = 15,
    STORE_PAY_CARD_PICTURE = 16,
    STORE_PAY_OPTION_PICTURE = 17,
    STORE_PAY_OPTIONS = 18,
    STORE_ADDR_LINE1 = 0,
    STORE_ADDR_LINE2 = 1,
    STORE_ADDR_CITY = 2,
    STORE_ADDR_OTHER_STATE = 3,
    STORE_ADDR_OTHER_COUNTRY = 4,
    STORE_ADDR_POSTAL = 5,
    STORE_ADDR_HEADING = 6,
    STORE_ADDR_COUNTRY_LABEL = 7,
    STORE_ADDR_STATE_LABEL = 8,
    STORE_ADDR_COUNTRY = 9,
    STORE_ADDR_STATE = 10,
};

// Messages of the page and the panels.
enum : uint32_t {
    STORE_CHECKOUT_MSG_FILL = 70, // StoreOrderRecord*
    STORE_CHECKOUT_MSG_CART_CHANGED = 71,
    STORE_PAY_MSG_RESET = 70,
    STORE_PAY_MSG_WRITE = 71,        // StoreOrderRecord*
    STORE_PAY_MSG_OPTIONS = 72,      // the subtotal reply (STORE_SUBTOTAL_BYTES)
    STORE_PAY_MSG_WIPE = 73,         // empties the card and account fields
    STORE_ADDR_MSG_WRITE = 70,       // StoreOrderRecord*
    STORE_PANEL_NOTIFY_COMPLETE = 6, // 1 complete, 0 not
    STORE_CHECKOUT_NOTIFY_TIMED_OUT = 7,
};

// The subtotal reply (net event 60).
enum : uint32_t {
    STORE_SUBTOTAL_CURRENCY = 8,
    STORE_SUBTOTAL_OPTION_COUNT = 36,
    STORE_SUBTOTAL_OPTION_TYPES = 40,
    STORE_SUBTOTAL_OPTION_VALUES = 104,
    STORE_SUBTOTAL_BYTES = 168,
    STORE_SUBTOTAL_OPTIONS_SENT = 16, // the most a reply can list
    STORE_RESULT_BUSY_SUBTOTAL = 34,
    STORE_SUBTOTAL_BUSY_LIMIT = 10, // 34s in a row before the error dialog shows
};

// clang-format off
uint32_t StoreCheckoutProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StorePaymentPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreAddressPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreCardMaskClass(const FrameMsgHdr* hdr, const void* arg, void* out); // over the card number's edit
// The country and state lists' order: "__", "CA", "FR", "DE", "IT", "ES", "GB", "US" first.
int      StoreCountryOrder(const char16_t* textA, uint32_t valueA, const char16_t* textB, uint32_t valueB);
// The country and state lists of the address forms: filled (a chosen value kept, else item 1)
// and read back. A country's value is its index + 1 (0: none chosen).
void     StoreCountryListsFill(uint32_t countries, uint32_t states, uint32_t country, uint32_t state);
uint32_t StoreListSelectedValue(uint32_t list); // 0xFFFFFFFF: nothing selected
const char* StoreCountryCodeOf(uint32_t value); // "__" for none chosen; null for no value
const char* StoreStateCodeOf(uint32_t value);
float    StoreCheckoutBusyDelay(uint32_t busyCount); // seconds before the next subtotal request
// The date today (UTC) from the clock the interface runs on.
void     StoreGetDate(uint32_t* year, uint32_t* month, uint32_t* day);
// clang-format on
