// The stack-split window: asks how many items of a stack to move or offer. Its parent gets
// notification GM_ITEM_SPLIT_NOTIFY_CHOSEN {item, count} when OK is pressed; the window closes
// itself when its item leaves the inventory and follows a shrinking stack.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The create parameter.
struct GmItemSplitParams {
    uint32_t item;              // nonzero, a stack of at least 2
    const char16_t* okText;     // coded
    const char16_t* promptText; // coded
};

// Where the chosen items go (messages 70 and 71).
struct GmItemSplitTarget {
    int32_t bagSlot;
    uint32_t slot;
};

enum GmItemSplitChild : uint32_t {
    GM_ITEM_SPLIT_TXT_PROMPT = 0,
    GM_ITEM_SPLIT_EDIT_VALUE = 1,
    GM_ITEM_SPLIT_SPINNER = 2,
    GM_ITEM_SPLIT_BTN_OK = 3,
    GM_ITEM_SPLIT_BTN_MAX = 4,
    GM_ITEM_SPLIT_BTN_CANCEL = 5,
};

constexpr uint32_t GM_ITEM_SPLIT_MSG_GET_TARGET = 70; // out: GmItemSplitTarget
constexpr uint32_t GM_ITEM_SPLIT_MSG_SET_TARGET = 71; // arg: const GmItemSplitTarget*
constexpr uint32_t GM_ITEM_SPLIT_NOTIFY_CHOSEN = 6;   // param1 the item, param2 the count
constexpr uint32_t GM_ITEM_SPLIT_TEXT_MAX = 962;      // the Max button: "%num1%"-style label

// clang-format off
uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmItemSplitParseCount(const char16_t* text);    // decimal digits; 0 for none or too many
// clang-format on
