// The gold amount dialog: asks how much gold to deposit or withdraw, with a Max button showing
// the limit; OK raises GM_GOLD_SPLIT_NOTIFY_AMOUNT and closes it. It closes by itself when the
// limit falls below what may be asked. Its layout is the form "GmGoldSplit".
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The create parameter; both texts coded. The dialog's style 0x1000 or 0x2000 picks the
// deposit or withdraw limit (as the gold entry's styles), else the character's gold.
struct GmGoldSplitParams {
    const char16_t* promptText;
    const char16_t* okText;
};

enum GmGoldSplitChild : uint32_t {
    GM_GOLD_SPLIT_TXT_PROMPT = 0,
    GM_GOLD_SPLIT_GOLD_EDIT = 1,
    GM_GOLD_SPLIT_BTN_MAX = 2,
    GM_GOLD_SPLIT_BTN_OK = 3,
    GM_GOLD_SPLIT_BTN_CANCEL = 4,
};

constexpr uint32_t GM_GOLD_SPLIT_NOTIFY_AMOUNT = 6; // param1: the amount
constexpr uint32_t GM_GOLD_SPLIT_TEXT_MAX = 963;    // the Max button, the limit nested

// clang-format off
uint32_t GmGoldSplitProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmGoldSplitOpen(uint32_t parent, uint32_t code, uint32_t style, const char16_t* prompt,
                         const char16_t* ok); // with the dialog class; 0 when it closed at once
// clang-format on
