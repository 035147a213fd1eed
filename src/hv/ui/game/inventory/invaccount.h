// The account storage window: the storage panes (bag slots 7-20) as pages with tabs, the
// material storage (bag slot 5) as the last page, and the storage gold with Deposit and
// Withdraw. Panes beyond what the account has unlocked stay disabled; a server that reports
// no panes gets a window with every pane page disabled.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

enum InvAccountChild : uint32_t {
    INV_ACCOUNT_PAGES = 0,
    INV_ACCOUNT_GOLD = 1,
    INV_ACCOUNT_DEPOSIT = 2,
    INV_ACCOUNT_WITHDRAW = 3,
    INV_ACCOUNT_DEPOSIT_DIALOG = 4,
    INV_ACCOUNT_WITHDRAW_DIALOG = 5,
};

constexpr uint32_t INV_ACCOUNT_PANES = 14; // pane i is bag slot i + 7
constexpr uint32_t INV_ACCOUNT_PANE_BAG_FIRST = 7;
constexpr uint32_t INV_ACCOUNT_MATERIAL_PAGE = 14;
constexpr uint32_t INV_ACCOUNT_TABS = 15;
constexpr uint32_t INV_BAG_SLOT_MATERIAL = 5;
constexpr uint32_t INV_ACCOUNT_FEATURE_PANES = 100; // the account feature counting bought panes

// The create parameter: a word this window does not read, then two flags.
struct InvAccountParams {
    uint32_t unused;
    uint32_t materialShown;
    uint32_t extraPane;
};

// A tab's tool tip text and icon.
struct InvAccountTab {
    uint32_t text;
    uint32_t icon;
};

// The element bag (material storage).
constexpr uint32_t INV_ELEMENT_MSG_HIGHLIGHT = 71; // to a cell: arg 1 or 0
constexpr uint32_t INV_ELEMENT_MSG_ITEM = 72;      // to a cell: arg the item
constexpr uint32_t INV_ELEMENT_NOTIFY_DRAG_ENDED = 6;
constexpr uint32_t INV_ELEMENT_NONE = 41;

// clang-format off
uint32_t InvAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // create: InvAccountParams*
uint32_t InvAccountPagesProc(const FrameMsgHdr* hdr, const void* arg, void* out); // a class of the page control
uint32_t InvAccountTabProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t InvElementBagProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: the bag slot
uint32_t InvElementSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: the element
// The panes unlocked without the extra pane, from the first chapter mask and the bought panes.
uint32_t InvAccountUnlockedPanes(uint32_t chapterMask, uint32_t boughtPanes);
InvAccountTab InvAccountTabLook(uint32_t tab, uint32_t unlocked, bool extraPane);
// The cell colour and icon list of an element cell: amount, highlighted.
uint32_t InvElementTextColor(uint32_t quantity, bool highlighted);
uint32_t InvElementIconList(uint32_t quantity, bool highlighted); // 0 bright, 1 plain, 2 dimmed
bool     InvElementIconsOpen();                                    // while a cell lives
// The tips of a cell: of its item ({item, detail}) or, when empty, of its element (the index).
void     InvElementSetTips(FrameProc itemTip, FrameProc elementTip);
FramePoint InvElementBagMeasure(uint32_t cells);
// clang-format on
