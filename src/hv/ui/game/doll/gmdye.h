// The dye window: the player drops an item of the character's equipment onto a turning preview
// of the character and up to four dyes into slots; the preview shows the mix on its backdrop and
// on the item, a warning line says why a mix cannot be applied, and Apply sends the dye request.
// The rule a reader must know: the colours travel as a mix code, the dyes' colour nibbles in slot
// order (each dye's lowest nibble first), of which only the last four are kept.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_DYE_SLOTS = 4;
constexpr uint32_t GM_DYE_ITEM_TYPE = 10;           // the item-data type of a dye
constexpr uint32_t GM_DYE_FLAG_NOT_DYEABLE = 0x200; // item-data flag
constexpr uint32_t GM_DYE_FLAG_DYED = 0x20000000;   // item-data flag: dyed already
constexpr uint32_t GM_DYE_SOUND_APPLY = 91632;
constexpr uint32_t GM_DYE_BACKDROP_NONE = 0xFF808080; // the backdrop without a dye
constexpr uint32_t GM_DYE_WARNING_COLOR = 0xFFFC423B;

// Children of the window.
constexpr uint32_t GM_DYE_APPLY = 0;
constexpr uint32_t GM_DYE_CANCEL = 1;
constexpr uint32_t GM_DYE_SLOT_FIRST = 2; // 2..5: the dye slots
constexpr uint32_t GM_DYE_PREVIEW = 6;
constexpr uint32_t GM_DYE_WARNING = 8;

// Messages and notifications of the slots and the preview.
constexpr uint32_t GM_DYE_SLOT_MSG_EMPTY = 77;  // empties the slot without a notification
constexpr uint32_t GM_DYE_PREVIEW_MSG_MIX = 84; // arg: the mix code
constexpr uint32_t GM_DYE_MSG_STATE = 99;       // to the window; out: GmDyeState*
constexpr uint32_t GM_DYE_NOTIFY_SLOT = 6;      // param1: the slot's dye id, 0 emptied
constexpr uint32_t GM_DYE_NOTIFY_ITEM = 8;      // param1: the item shown, 0 none
constexpr uint32_t GM_DYE_DRAG_ITEM = 5;        // drag kinds: an item of a bag
constexpr uint32_t GM_DYE_DRAG_SLOT = 2;        //             a dye out of a slot

// The warnings, in the order they are looked for; 0: none.
constexpr uint32_t GM_DYE_WARN_NO_ITEM = 56451;
constexpr uint32_t GM_DYE_WARN_NO_DYE = 56450;
constexpr uint32_t GM_DYE_WARN_MIXED_KINDS = 56400; // single- and multi-colour dyes together
constexpr uint32_t GM_DYE_WARN_ONE_COLOR = 56453;   // every nibble the same colour
constexpr uint32_t GM_DYE_WARN_SAME_COLORS = 56452; // the item wears these colours already

// The optional create parameter.
struct GmDyeCreate {
    uint32_t dye;
    uint32_t item;
};

// The state of a window as tests read it.
struct GmDyeState {
    uint32_t mixCode;
    uint32_t dyes[GM_DYE_SLOTS];
    uint32_t item;
};

// clang-format off
uint32_t GmDyeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmDyeSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmDyePreviewProc(const FrameMsgHdr* hdr, const void* arg, void* out);
bool     GmDyeStateOf(uint32_t frame, GmDyeState* out);     // false: no dye window there
// An item the window takes: not a dye, dyeable, worn in an equip slot 0-8, and lying in the
// controlled character's inventory.
bool     GmDyeCanDyeItem(uint32_t item);
uint32_t GmDyeColorHistogram(uint32_t nibbles);             // 2-bit counter per colour
uint32_t GmDyeMixCode(const uint32_t components[GM_DYE_SLOTS]); // slots' colours, 0: empty slot
// The warning string of a mix for an item (0: none); components as above.
uint32_t GmDyeWarning(uint32_t item, uint32_t mixCode, const uint32_t components[GM_DYE_SLOTS]);
uint32_t GmDyeBackdropColor(uint32_t mixCode);              // opaque ARGB
int32_t  GmDyeEquipView(uint32_t equipSlot);                // the doll's view; -1: none
// clang-format on
