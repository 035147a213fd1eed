// One group of a skill list: an optional header with the title and entry count, and a frame
// list of entries kept in the group's order. Copies of one skill are items skill + copy index
// x 0x10000. The group forwards its entries' selection, drag queries and activation to the list
// and opens or closes only when the list tells it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/game/controls/gmctlsklistentry.h"

// The create parameter (a pointer to it).
struct GmCtlSkillListGroupCreate {
    int32_t sortKey;
    const char16_t* title; // coded; null or empty: no header
    CtlFrameListSortFunc compare;
};

constexpr uint32_t GM_CTL_SKILL_LIST_COPY_STEP = 0x10000;
constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_HEADER = 59833; // {10: title, 1: count}
constexpr float GM_CTL_SKILL_LIST_GROUP_INDENT = 10;

// Group messages (values travel as the pointer value).
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION = 70;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST = 71;  // when none, and activates it
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_ADD = 72;           // const GmCtlSkillListEntry*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE = 73;        // skill: its last copy
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY = 74;      // out: uint32_t*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE = 75;     // out: std::u16string*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION = 76; // out: GmCtlSkillListEntry*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_COUNT_COPIES = 77;  // skill; out: uint32_t*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES =
    78; // out: std::vector<GmCtlSkillListEntry>*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY = 79; // out: int32_t*
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL = 80; // skill: copy 0
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT = 81;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW = 82;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED = 83;

// Group notifications to the list.
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECT_ME = 7; // before an activation
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION = 8;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE = 9; // the entry's two values
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_CAN_DRAG = 10;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE = 11;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_TITLED = 12;    // the header's title is decoded
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_NOTIFY_ACTIVATED = 13; // param1: GmCtlSkillListEntry*

// Group children.
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_HEADER = 0;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_ENTRIES = 1;

// clang-format off
uint32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The entries' grid in the tile views: how many a row holds and where the first starts.
uint32_t GmCtlSkillListGridColumns(float width, float itemWidth);          // at least 1
float    GmCtlSkillListGridLeft(float width, float itemWidth);             // centres the rows
void     GmCtlSkillListGridMeasure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg);
void     GmCtlSkillListGridArrange(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg);
// clang-format on
