// The mercenary roster: the player makes the character he plays the mercenary of one of the
// account's slots (each a fixed hero), or releases a slot's mercenary after typing its name. A
// picker of small dolls shows the slots, a large doll the selected one (or the player's own
// character, weapons left out, for an empty slot).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_MERCENARY_SLOTS = 8;
constexpr uint32_t GM_MERCENARY_CHATTERS = 14;
constexpr uint32_t GM_MERCENARY_NONE = 0xFFFFFFFF;

// Children of the roster.
constexpr uint32_t GM_MERCENARY_APPLY = 0;  // "Apply": release the selected mercenary
constexpr uint32_t GM_MERCENARY_CANCEL = 1; // "Cancel"
constexpr uint32_t GM_MERCENARY_RANDOM = 2; // "Random": make the character the mercenary
constexpr uint32_t GM_MERCENARY_PREVIEW = 3;
constexpr uint32_t GM_MERCENARY_SPINNER = 4;
constexpr uint32_t GM_MERCENARY_COST_TEXT = 5; // the chosen chatter's text
constexpr uint32_t GM_MERCENARY_INFO_TEXT = 6;
constexpr uint32_t GM_MERCENARY_PICKER = 7;
constexpr uint32_t GM_MERCENARY_CONFIRM = 8;
constexpr uint32_t GM_MERCENARY_PICKER_ICONS = 0; // the picker's scroll view

// Messages of the picker, the preview and a tile.
constexpr uint32_t GM_MERCENARY_MSG_SELECTED = 84; // tile: flag; picker: the stored value
constexpr uint32_t GM_MERCENARY_MSG_SELECT = 85;   // picker: tile index; preview: slot
constexpr uint32_t GM_MERCENARY_MSG_COUNT = 86;    // picker: the tile count
constexpr uint32_t GM_MERCENARY_MSG_REFILL = 87;
constexpr uint32_t GM_MERCENARY_NOTIFY_PICKED = 8; // param1: the tile index
constexpr float GM_MERCENARY_FADE_SECONDS = 1;
constexpr float GM_MERCENARY_TILE_SIZE = 84;
constexpr uint32_t GM_MERCENARY_PREVIEW_NO_MODE = 43; // a component's colour mode 0 on the preview

// clang-format off
uint32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMercenaryPickerProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMercenaryTileProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: index
uint32_t GmMercenaryPreviewFadeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmMercenaryConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: name
uint32_t GmMercenarySlotCount();                   // the account's slots, at most 8
uint32_t GmMercenaryChatterText(uint32_t chatter); // chatter < 14
uint32_t GmMercenaryStepChatter(uint32_t chatter, int step); // wrapping within 0..13
// clang-format on

// The preview's name beside its fading frame.
inline uint32_t GmMercenaryPreviewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GmMercenaryPreviewFadeProc(hdr, arg, out);
}
