// The gold display: an amount as platinum (1000 gold) and gold, each with its coin. It shows
// the character's gold, the storage gold or an amount its owner gives; the coins of the first
// two can be dragged to move gold between character and account storage. The limits of such
// moves live here too, so every window applies the same ones.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_GOLD_CHARACTER_MAX = 100000; // carried
constexpr uint32_t GM_GOLD_STORAGE_MAX = 1000000;  // in the account storage
constexpr uint32_t GM_GOLD_PER_PLATINUM = 1000;

// Styles of the display.
constexpr uint32_t GM_GOLD_STYLE_FROM_LEFT = 0x1000;
constexpr uint32_t GM_GOLD_STYLE_PLATINUM_ALWAYS = 0x2000;
constexpr uint32_t GM_GOLD_STYLE_NO_DRAG = 0x4000;
constexpr uint32_t GM_GOLD_STYLE_CHARACTER = 0x8000;            // follows the character's gold
constexpr uint32_t GM_GOLD_STYLE_STORAGE = 0x10000;             // follows the storage gold
constexpr uint32_t GM_GOLD_STYLE_AFFORD = 0x20000;              // red above the character's gold
constexpr uint32_t GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT = 0x40000; // ... above both together
constexpr uint32_t GM_GOLD_STYLE_PLAIN = 0x80000;               // one number and a text

// Styles of a coin: what dragging it moves.
constexpr uint32_t GM_GOLD_COIN_DRAG_CHARACTER = 0x1000;
constexpr uint32_t GM_GOLD_COIN_DRAG_STORAGE = 0x2000;

// Drag kinds of gold.
constexpr uint32_t GM_DRAG_KIND_GOLD = 3;
constexpr uint32_t GM_DRAG_KIND_STORAGE_GOLD = 4;
constexpr uint32_t GM_GOLD_ACCEPT = 5; // the accept code of a window taking a gold drag

enum GmGoldChild : uint32_t {
    GM_GOLD_COIN_GOLD = 0,
    GM_GOLD_COIN_PLATINUM = 1,
    GM_GOLD_TEXT_GOLD = 2,
    GM_GOLD_TEXT_PLATINUM = 3,
    GM_GOLD_TEXT_EXTRA = 4, // plain mode only
};

constexpr uint32_t GM_GOLD_MSG_AMOUNT = 70;       // arg: the amount, as the value
constexpr uint32_t GM_GOLD_NOTIFY_DRAG_ENDED = 6; // param1: const FrameDragMsg*

constexpr uint32_t GM_GOLD_COLOR_NORMAL = 0xFFFFEAB8;
constexpr uint32_t GM_GOLD_COLOR_UNAFFORDABLE = 0xFFFC423B;
constexpr uint32_t GM_GOLD_COIN_IMAGE_PLATINUM = 0; // of the shared coin list
constexpr uint32_t GM_GOLD_COIN_IMAGE_GOLD = 1;

// What a display shows of an amount.
struct GmGoldParts {
    bool platinumShown;
    uint32_t platinum;
    uint32_t gold;
};

// clang-format off
uint32_t GmGoldGetMaxDeposit();                  // character to storage, within both limits
uint32_t GmGoldGetMaxWithdraw();                 // storage to character, within both limits
GmGoldParts GmGoldSplitAmount(uint32_t amount, uint32_t style);
uint32_t GmGoldColor(uint32_t style, uint32_t amount); // the texts' colour for the styles
uint32_t GmGoldProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmGoldIconProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: image index
// The coins' image list, shared by every display and gold entry: a reference is the caller's.
HFrameImageList GmGoldCoinListAcquire();
void     GmGoldCoinListRelease();
// clang-format on
