// The store's phone payment page: the cart's phone entry paid through the player's phone. The
// page asks the store service for an option's terms, shows them in a panel that slides in,
// takes the phone number and sends the purchase; the panel links to the payment provider's
// terms, privacy and support pages.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frameapi.h"

// Children of the page.
enum : uint32_t {
    STORE_PHONE_TILE_0 = 0,
    STORE_PHONE_TILE_1 = 1,
    STORE_PHONE_PANEL_0 = 2,
    STORE_PHONE_PANEL_1 = 3,
    STORE_PHONE_WAIT = 4,
};

// Children of a panel.
enum : uint32_t {
    STORE_PANEL_PAY = 0,
    STORE_PANEL_BANNER = 4,
    STORE_PANEL_NUMBER = 6,
    STORE_PANEL_PRICE = 7,
    STORE_PANEL_NAME = 8,
    STORE_PANEL_TERMS = 9,
    STORE_PANEL_HELP_LINK = 10,
    STORE_PANEL_PRIVACY_LINK = 13,
    STORE_PANEL_SUPPORT_LINK = 14,
    STORE_PANEL_TERMS_LINK = 15,
    STORE_PANEL_HELP = 17,
    STORE_HELP_TERMS = 7,
    STORE_HELP_CLOSE = 14,
};

// Messages and notifications of the page's parts.
enum : uint32_t {
    STORE_PANEL_MSG_RESET = 70,
    STORE_PANEL_MSG_TERMS = 71,    // const StorePhoneQuote*
    STORE_PANEL_MSG_PRICE = 72,    // const StorePrice*
    STORE_TILE_MSG_PRICE = 70,     // const StorePrice*
    STORE_PHONE_NOTIFY_FAILED = 6, // to the store window: param1 the quote record
    STORE_PANEL_NOTIFY_BUY = 6,    // param1: const char16_t* the number
    STORE_TILE_NOTIFY_ASK = 6,     // param2: uint32_t* 1 when the tile's option is chosen
    STORE_TILE_NOTIFY_CHOOSE = 7,
};

constexpr uint32_t STORE_PHONE_PRODUCTS = 78; // product ids below; 78 is none
constexpr unsigned STORE_PHONE_CHARS = 17;    // the number's longest form

// The quote reply (event 190), as the service sends it.
struct StorePhoneQuote {
    uint32_t result;
    uint32_t currency;
    uint32_t unused;
    char16_t country[4];
    char16_t terms1[20]; // option 1's
    char16_t terms0[16]; // option 0's
};
static_assert(sizeof(StorePhoneQuote) == 92);

// clang-format off
uint32_t StorePhoneProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StorePhoneOptionProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: option
uint32_t StorePhonePanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: option
uint32_t StorePhoneHelpProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const std::u16string* terms
// The provider's page number for the phone entry, option and country (0 "GB", 1 "DE"); 0: none.
uint32_t StorePhonePageNumber(uint32_t entry, uint32_t option, uint32_t country);
// The address a panel's web link opens (13 privacy, 14 support, 15 terms); empty: none.
std::string StorePhoneWebAddress(uint32_t entry, uint32_t option, uint32_t country, uint32_t link);
// clang-format on
