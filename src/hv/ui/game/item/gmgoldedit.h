// The gold entry: edits an amount of gold within a minimum and a maximum, with a platinum and a
// gold edit field and a spinner for each. Its maximum is set by its owner or follows one of the
// gold limits (deposit, withdraw, the character's gold) as the gold changes. Its layout is the
// form "GmGoldEdit".
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Styles choosing the maximum; none of them: only message GM_GOLD_EDIT_MSG_SET_MAXIMUM sets it.
constexpr uint32_t GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000;
constexpr uint32_t GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000;
constexpr uint32_t GM_GOLD_EDIT_STYLE_CHARACTER = 0x4000;

enum GmGoldEditChild : uint32_t {
    GM_GOLD_EDIT_GOLD = 0,
    GM_GOLD_EDIT_PLATINUM = 1,
    GM_GOLD_EDIT_ICON_GOLD = 2,
    GM_GOLD_EDIT_ICON_PLATINUM = 3,
    GM_GOLD_EDIT_SPIN_GOLD = 4,
    GM_GOLD_EDIT_SPIN_PLATINUM = 5,
};

constexpr uint32_t GM_GOLD_EDIT_MSG_FOLLOW = 70;    // arg: 1 follows the gold events, 0 stops
constexpr uint32_t GM_GOLD_EDIT_MSG_VALUE = 71;     // out: uint32_t
constexpr uint32_t GM_GOLD_EDIT_MSG_MAXIMUM = 72;   // out: uint32_t
constexpr uint32_t GM_GOLD_EDIT_MSG_SET_VALUE = 73; // arg: the value, clamped
constexpr uint32_t GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM = 74;
constexpr uint32_t GM_GOLD_EDIT_MSG_SET_MAXIMUM = 75; // arg: the value
constexpr uint32_t GM_GOLD_EDIT_MSG_SET_MINIMUM = 76; // arg: the value
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_VALUE = 6;     // param1: the new value
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_MAXIMUM = 7;   // param1: the new maximum
constexpr uint32_t GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM = 8;

// clang-format off
uint32_t GmGoldEditProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The value a typed number gives; the current value when it falls outside the bounds.
uint32_t GmGoldEditTyped(uint32_t value, const char16_t* text, bool platinum, uint32_t minimum,
                         uint32_t maximum);
// clang-format on
