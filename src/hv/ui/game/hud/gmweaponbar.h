// The weapon bar: one slot per equipment set the player enabled (flag preferences 13-16), the
// active one highlighted. A click, a key or a cycle request switches sets through the character
// client and waits for the item client's word; a weapon dropped on the active set is equipped.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Messages of the bar.
constexpr uint32_t GM_WEAPON_BAR_MSG_SELECT = 70; // the set as the value
constexpr uint32_t GM_WEAPON_BAR_MSG_CYCLE = 71;  // value non-zero: the next set, 0: the previous
// A slot's notification: the set it shows was pressed (param1: the set).
constexpr uint32_t GM_WEAPON_SLOT_NOTIFY_PRESSED = 6;

constexpr uint32_t GM_WEAPON_SLOT_FIRST = 0x10000000; // + set: the slots' child codes
constexpr uint32_t GM_WEAPON_SET_PREF_FIRST = 13;     // flag preference 13 + set enables it
constexpr uint32_t GM_WEAPON_KEY_COMMAND_FIRST = 129; // key command 129 + set selects it
constexpr uint32_t GM_WEAPON_GLYPH_NONE = 24;
constexpr float GM_WEAPON_SLOT_SIDE = 52;
constexpr float GM_WEAPON_HIGHLIGHT_ACTIVE = 1.0f, GM_WEAPON_HIGHLIGHT_INACTIVE = 0.75f;
constexpr uint32_t GM_WEAPON_DROP_ACCEPT = 6;
constexpr uint32_t GM_WEAPON_BAR_ART = 144758;
constexpr uint32_t GM_WEAPON_KEY_ART = 143032;

struct GmWeaponBarGrid {
    uint32_t columns, rows;
    float size;
};

// A slot as its owner's tests read it.
struct GmWeaponSlotState {
    uint32_t set;
    bool active;
    float highlight;
    uint32_t glyph;
    uint32_t items[2];
};

// clang-format off
uint32_t        GmWeaponBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t        GmWeaponSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: set
GmWeaponBarGrid GmWeaponBarGetGrid(float width, float height);
FramePoint      GmWeaponBarMeasure(const GmWeaponBarGrid& grid);
uint32_t        GmWeaponBarKeyGlyph(uint32_t key);             // the key-label glyph of a key index
uint32_t        GmWeaponBarHighlightAlpha(float highlight);     // the slot model's alpha
// The set a cycle lands on from start: the next (or previous) enabled one, start when none.
uint32_t        GmWeaponBarCycle(uint32_t start, bool forward, uint32_t enabledMask);
GmWeaponSlotState GmWeaponSlotGetState(uint32_t frameId);       // the frame must be a slot
// clang-format on
