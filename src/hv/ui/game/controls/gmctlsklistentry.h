// One copy of one skill inside a skill list's group: a large or small icon tile (view modes 0
// and 1) or a row with icon, name and cost figures (view mode 2). The entry reports a press
// (which selects it), asks its group whether and how big a drag may start, and tells when its
// name is decoded so that the group can sort it.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The unit a skill list's parent adds and the list reports.
struct GmCtlSkillListEntry {
    uint32_t skill; // non-zero
    uint32_t flags; // GM_CTL_SKILL_LIST_ENTRY_*
};
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_UNAVAILABLE = 1u << 0; // the icon is desaturated
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_TAG_903 = 1u << 1;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_TAG_904 = 1u << 2;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_TAGS =
    GM_CTL_SKILL_LIST_ENTRY_TAG_903 | GM_CTL_SKILL_LIST_ENTRY_TAG_904;
constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_TAG_903 = 903, GM_CTL_SKILL_LIST_TEXT_TAG_904 = 904;
constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_TAGGED_NAME = 31485; // {7: name, 10: tag}
constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_LITERAL = 8;         // {7: literal}

// Style of lists, groups and entries that show no selection and no card.
constexpr uint32_t GM_CTL_SKILL_LIST_STYLE_COMPACT = 0x1000;

// View modes.
constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_LARGE = 0;
constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_SMALL = 1;
constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_ROWS = 2;
constexpr uint32_t SKILL_LIST_VIEW_MODES = 3; // 3: none yet
constexpr float GM_CTL_SKILL_LIST_LARGE_TILE = 84, GM_CTL_SKILL_LIST_SMALL_TILE = 44;
constexpr float GM_CTL_SKILL_LIST_ROW_HEIGHT = 26;
constexpr float GM_CTL_SKILL_LIST_DRAG_SIZE = 56;

// Name colours of a row.
constexpr uint32_t GM_CTL_SKILL_LIST_COLOR_FLAG25 = 0xFFB932E6; // skill flag bit 25
constexpr uint32_t GM_CTL_SKILL_LIST_COLOR_ELITE = 0xFFE6B932;

// Entry messages (values travel as the pointer value).
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_SHOW_UNSELECTED = 70;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_SHOW_SELECTED = 71;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME = 72;  // out: std::u16string*
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY = 73; // out: GmCtlSkillListEntry*
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT = 74;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW = 75;
// Entry notifications to its group.
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESS = 7;     // before a drag: select me
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE = 8; // param2: FramePoint*, 56 x 56
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_CAN_DRAG = 9;  // param2: uint32_t*, offered 0
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED = 10;    // the name is decoded

// Entry children.
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_SELECTION = 0;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_ICON = 1;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_STAT_COST = 2;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_STAT_CAST = 3;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_STAT_RECHARGE = 4;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_STAT_EXTRA = 5;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_NAME = 6;
constexpr uint32_t GM_CTL_SKILL_LIST_ENTRY_TAG = 7;

// clang-format off
uint32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: GmCtlSkillListEntry*
// clang-format on
