// The navigation bar of the store's browsing states: cart, checkout and exit buttons, and the
// cart panel that drops down from the cart button with one line per cart line, where the player
// changes quantities or removes entries. The checkout page shows the same panel read-only.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Messages and notifications of the bar, the panel and its lines.
enum : uint32_t {
    STORE_NAVBAR_MSG_CART_RECT = 71, // out: FrameRectF of the cart button in the bar
    STORE_NAVBAR_MSG_PRESS_EXIT = 72,
    STORE_NAVBAR_MSG_GLOW = 73, // flag
    STORE_NAVBAR_NOTIFY_CHECKOUT = 70,
    STORE_NAVBAR_NOTIFY_EXIT = 71,
    STORE_PANEL_NOTIFY_HAS_LINES = 70, // flag
    STORE_PANEL_NOTIFY_CHECKOUT = 71,
    STORE_PANEL_NOTIFY_CLOSE = 72,
    STORE_LINE_MSG_GET_ENTRY = 70, // out: uint32_t
    STORE_LINE_MSG_QUANTITY = 71,  // quantity
};

constexpr uint32_t STORE_PANEL_READ_ONLY = 0x1000; // panel style
constexpr float STORE_PANEL_SIZE = 375;

// Children of the bar, the panel and a line.
enum : uint32_t {
    STORE_NAVBAR_CART = 0,
    STORE_NAVBAR_CHECKOUT = 1,
    STORE_NAVBAR_EXIT = 2,
    STORE_NAVBAR_PANEL = 3,
    STORE_PANEL_VIEW = 0,
    STORE_PANEL_CHECKOUT = 1,
    STORE_PANEL_CLOSE = 2,
    STORE_LINE_REMOVE = 0,
    STORE_LINE_QUANTITY = 1,
    STORE_LINE_NAME = 2,
    STORE_LINE_PRICE = 3,
    STORE_LINE_ICON = 4,
};

// clang-format off
uint32_t StoreNavBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreCartPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out); // style 0x1000: read-only
uint32_t StoreCartLineProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: entry
uint32_t StoreCartPanelList(uint32_t panel);    // the frame list holding the lines
uint32_t StoreCartIsReady();                    // lines, and every quantity above 0
// clang-format on
