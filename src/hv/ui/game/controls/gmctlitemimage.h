// The item image: the square slot that shows one item in every window of the game (slots,
// lists, carts, the drag frame). It draws the item's icon over a slot background with a frame
// overlay, a badge, a key label and a stack count, gives itself the item's tooltip and shows a
// download placeholder while the item's model file is missing. Its geometry and art are
// shared by every slot; an instance holds at most ten small models and one icon material.
// The rule a reader must know: the icon is taken fresh from the icon cache at every paint.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Item kinds: what the item id names.
constexpr uint32_t GM_CTL_ITEM_KIND_ITEM = 0;   // an item of the item client
constexpr uint32_t GM_CTL_ITEM_KIND_PVP = 1;    // a PvP item index
constexpr uint32_t GM_CTL_ITEM_KIND_UNLOCK = 2; // a PvP unlock index
constexpr uint32_t GM_CTL_ITEM_TYPES = 3;       // also "none" before an item is set

constexpr uint32_t ITEM_MODELS = 10;
constexpr uint32_t ITEM_STACK_SIZE_MAX = 250;
constexpr uint32_t GM_CTL_ITEM_NO_OVERRIDE = ~0u; // the stack count is the item's quantity

// Control messages.
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 70;  // result: the item id
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 71; // result: the stack count shown
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 72; // arg: the override (<= 250 or ~0)
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 73; // arg: flags; repaints
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_SET_LABEL = 74; // arg: label code; repaints
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 75;  // arg: GmCtlItemImageItem*
constexpr uint32_t GM_CTL_ITEM_IMAGE_MSG_SET_SIZE = 76;  // arg: float[2] width, height

// The placeholder's notification to its item image: the file arrived.
constexpr uint32_t GM_CTL_ITEM_IMAGE_NOTIFY_FILE_PRESENT = 6;
constexpr uint32_t GM_CTL_ITEM_IMAGE_PENDING_CODE = 0; // the placeholder's child code

// Flags.
constexpr uint32_t GM_CTL_ITEM_IMAGE_NO_BACKGROUND = 0x1;
constexpr uint32_t GM_CTL_ITEM_IMAGE_NO_BACKGROUND_2 = 0x2;
constexpr uint32_t GM_CTL_ITEM_IMAGE_CELL_3 = 0x4; // background and overlay cell 3
constexpr uint32_t GM_CTL_ITEM_IMAGE_DIMMED = 0x8; // overlay cell 2, icon 192, no tooltip
constexpr uint32_t GM_CTL_ITEM_IMAGE_STACK_COUNT = 0x20;
constexpr uint32_t GM_CTL_ITEM_IMAGE_BADGE_A = 0x40;
constexpr uint32_t GM_CTL_ITEM_IMAGE_BADGE_B = 0x80; // wins over badge A
constexpr uint32_t GM_CTL_ITEM_IMAGE_TIP_PLACE_B = 0x100;
constexpr uint32_t GM_CTL_ITEM_IMAGE_REPLACEMENT = 0x200; // the fixed replacement icon
constexpr uint32_t GM_CTL_ITEM_IMAGE_NO_TOOLTIP = 0x400;
constexpr uint32_t GM_CTL_ITEM_IMAGE_OVERLAY_1 = 0x800;
constexpr uint32_t GM_CTL_ITEM_IMAGE_BACKGROUND_2 = 0x1000;

// Content layers the slot draws in.
constexpr uint32_t GM_CTL_ITEM_LAYER_BACKGROUND = 1;
constexpr uint32_t GM_CTL_ITEM_LAYER_ICON = 2;
constexpr uint32_t GM_CTL_ITEM_LAYER_OVERLAY = 4;
constexpr uint32_t GM_CTL_ITEM_LAYER_MARKS = 5; // badge and key label
constexpr uint32_t GM_CTL_ITEM_LAYER_DIGITS = 6;
constexpr uint32_t GM_CTL_ITEM_PAINT_LAYERS = 0x20; // the paint requests the slot answers

// The create parameter (optional) and the record of message 75.
struct GmCtlItemImageCreate {
    uint32_t flags;
    uint32_t variant;
    uint32_t itemId;
    uint32_t kind;
};
struct GmCtlItemImageItem {
    uint32_t variant;
    uint32_t itemId;
    uint32_t kind;
};

// The item tooltips, which sit above the controls; the game interface installs them at start.
struct GmCtlItemImageTips {
    FrameProc item;   // {item id, flags}
    FrameProc count;  // {item id, count, flags}
    FrameProc pvp;    // {PvP item index, flags}
    FrameProc unlock; // {PvP unlock index, flags}
};

// What one paint draws, decided from the slot's state alone.
constexpr uint32_t GM_CTL_ITEM_NONE = ~0u;
struct GmCtlItemImagePlan {
    bool background;          // model 0 on layer 1
    uint32_t backgroundCell;  // slot sheet cell
    uint32_t backgroundColor; // 0xAARRGGBB
    uint32_t overlayCell;     // model 3 on layer 4, always drawn
    bool icon;                // model 2 on layer 2
    uint32_t iconOpacity;
    uint32_t badgeModel; // 4, 5 or GM_CTL_ITEM_NONE
    uint32_t labelGlyph; // label sheet cell or GM_CTL_ITEM_NONE
    uint32_t digitCount; // models 6.. in turn
    uint32_t digits[4];
};

// A texture cell rectangle {s0, t0, s1, t1}.
struct GmCtlItemImageTexRect {
    float s0, t0, s1, t1;
};

// clang-format off
uint32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCtlItemImagePendingProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     GmCtlItemImageInstallTips(const GmCtlItemImageTips* tips); // null: no tooltips
FrameProc GmCtlItemImageItemTip();                                 // the installed item tooltip; null: none
// The cell rules: plain grid cells, and cells inset by half a texel (n must be a cell).
GmCtlItemImageTexRect GmCtlItemImageGridRect(float texW, float texH, float cellW, float cellH, uint32_t n);
GmCtlItemImageTexRect GmCtlItemImageCellRect(float texW, float texH, float cellW, float cellH, uint32_t n);
uint32_t GmCtlItemImageLabelGlyph(uint32_t labelCode);      // GM_CTL_ITEM_NONE: no label
uint32_t GmCtlItemImageStackDigits(uint32_t count, uint32_t digits[4]); // how many drawn
uint32_t GmCtlItemImageTint(uint32_t itemFlags);            // the background colour of a tinted slot
// The paint of a slot; itemFlags is the item's flags word, tint the preference that colours it.
GmCtlItemImagePlan GmCtlItemImagePlanPaint(uint32_t flags, uint32_t label, uint32_t itemId,
                                           uint32_t count, uint32_t itemFlags, bool tint);
// Whether the archive holds the item's model file (kind as above).
bool     GmCtlItemImageHasFile(uint32_t itemId, uint32_t kind);
// clang-format on
