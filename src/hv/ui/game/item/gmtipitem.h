// Item tooltips: the tip frames windows attach to items with FrameSetTooltip. Each is the
// shell's tip panel holding two marked-up texts per item, its name and its description, and
// rebuilds them when the item client reports the item changed while the tip is open. The
// create parameters are records of u32 words, copied by FrameSetTooltip.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children of a tip.
constexpr uint32_t GM_TIP_ITEM_BODY = 0;
constexpr uint32_t GM_TIP_ITEM_NAME = 1;
constexpr uint32_t GM_TIP_ITEM_SECOND_BODY = 2; // the pair's second item
constexpr uint32_t GM_TIP_ITEM_SECOND_NAME = 3;
constexpr uint32_t GM_TIP_ITEM_STACK_LINE = 2; // the stack tip's line

constexpr uint32_t GM_TIP_ITEM_STYLE_LEVEL = 0x1000; // mode 0 reads its owner's level
constexpr float GM_TIP_ITEM_WIDTH_MAX = 400;
constexpr float GM_TIP_ITEM_GAP = 5;

// Texts.
constexpr uint32_t GM_TEXT_TIP_EMPTY = 1;
constexpr uint32_t GM_TEXT_TIP_STACKS = 1060;   // {10 name, 1 stacks, 2 stack size}
constexpr uint32_t GM_TEXT_TIP_NO_STACK = 1061; // {10 name, 1 stack size}
constexpr uint32_t GM_TEXT_TIP_ELEMENT = 2457;
constexpr uint32_t GM_TEXT_TIP_ELEMENT_ALT = 2458;

// clang-format off
uint32_t GmTipItemElementProc(const FrameMsgHdr* hdr, const void* arg, void* out); // param: element index
uint32_t GmTipItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);        // {item id, flags}
uint32_t GmTipItemPvpProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // {PvP item index, flags}
uint32_t GmTipItemUnlockProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // {PvP unlock index, flags}
uint32_t GmTipItemCountProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // {item id, count, flags}
uint32_t GmTipItemPairProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // {first, second, flags}
uint32_t GmTipItemStackProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // {item id, stack size, flags}
// The level the formatter gets for an item in a tip of these styles (0: none).
uint32_t GmTipItemLevel(uint32_t item, uint32_t styles);
// The size of a name over a body in the available size, 5 units apart when the body has height.
FramePoint GmTipItemMeasure(uint32_t nameFrame, uint32_t bodyFrame, FramePoint avail);
// The stack line's coded text: how many whole stacks of the size the item's quantity makes.
const char16_t* GmTipItemStackLine(uint32_t item, uint32_t stackSize, uint32_t flags);
// clang-format on

// Callers' names.
inline constexpr auto& GmTipElementProc = GmTipItemElementProc;
inline constexpr auto& GmTipItemQuantityProc = GmTipItemCountProc;
