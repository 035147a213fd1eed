// The damage monitor: the skills that recently hurt the controlled character, one entry per
// skill (its icon popping in, its name, a hit counter). Repeated hits raise the counter; an
// entry fades about five seconds after its last hit and is then free for the next skill. The
// window never holds more entries than fit, plus the one a shrink leaves.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/agentview/avapi.h"

// The damage event: {amount, skill}.
constexpr uint32_t GM_DAMAGE_EVENT = AV_MSG_DAMAGE_SHOWN;

// Children: the window's entry list; an entry's icon (a floater) and texts.
constexpr uint32_t GM_DAMAGE_LIST = 0;
constexpr uint32_t GM_DAMAGE_ENTRY_ICON = 0;
constexpr uint32_t GM_DAMAGE_ENTRY_NAME = 1;
constexpr uint32_t GM_DAMAGE_ENTRY_COUNT = 2;

// Messages of an entry.
constexpr uint32_t GM_DAMAGE_ENTRY_MSG_RESET_COUNT = 70;
constexpr uint32_t GM_DAMAGE_ENTRY_MSG_GET_AGE = 71;   // out: float
constexpr uint32_t GM_DAMAGE_ENTRY_MSG_GET_SKILL = 72; // out: GmDamageRecord
constexpr uint32_t GM_DAMAGE_ENTRY_MSG_COUNT_HIT = 73;
constexpr uint32_t GM_DAMAGE_ENTRY_MSG_SET_UP = 74; // arg: const GmDamageRecord*

constexpr uint32_t GM_DAMAGE_TEXT_COUNT = 55319; // {count}
constexpr float GM_DAMAGE_FADE_AFTER = 4.75f;
constexpr float GM_DAMAGE_ICON_SIDE = 32;

// A hit, and an entry's total and skill (0: a free entry).
struct GmDamageRecord {
    uint32_t amount;
    uint32_t skill;
};

// clang-format off
uint32_t GmDamageMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmDamageEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: GmDamageRecord*
float    GmDamageEntryHeight(uint32_t frameId);   // of entries in the frame's text style
// clang-format on
