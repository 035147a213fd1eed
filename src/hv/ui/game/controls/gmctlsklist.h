// The skill list control: a set of skills in collapsible groups, grouped and sorted by one of
// eight sort methods, shown in one of three view modes, with a card of the selected skill. The
// parent fills it entry by entry and hears of selection and drags through notifications. Sort
// method and view mode are account preferences (17 and 18): a change made in one list regroups
// every open list, each keeping its selected skill. Group expansion lives in the group memory
// (gmctlsklistcontext.h), shared by all lists of one character, memory kind and sort method.
// Style 0x1000 (GM_CTL_SKILL_LIST_STYLE_COMPACT): no card, and entries show no selection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/controls/gmctlsklistentry.h"

// Sort methods (preference 17).
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_ATTRIBUTE = 0;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_CHAPTER = 1;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_COST = 2;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_ELITE = 3;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_PROFESSION = 4;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_RECHARGE = 5;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_TYPE = 6;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_ACTIVATION = 7;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_NONE = SKILL_LIST_SORT_METHODS;
constexpr uint32_t GM_CTL_SKILL_LIST_GROUP_INVALID = 0xFFFFFFFF; // an attribute and a title

// Messages (values travel as the pointer value).
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_CLEAR = 70;
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_ADD = 71;           // const GmCtlSkillListEntry*
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_REMOVE = 72;        // const GmCtlSkillListEntry*
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73;      // out: uint32_t*
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74; // out: GmCtlSkillListEntry*
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_COUNT_COPIES =
    75; // const GmCtlSkillListEntry*; out: uint32_t*
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_SELECT_SKILL = 76; // skill: its first copy
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_SET_AGENT = 77;
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_SET_REFRESH_MASK = 78; // GM_CTL_SKILL_LIST_REFRESH_*
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 79;    // the group memory kind 0-4, 5 none
constexpr uint32_t GM_CTL_SKILL_LIST_MSG_SET_CAPTION = 80;      // coded text
constexpr uint32_t GM_CTL_SKILL_LIST_REFRESH_FLAG53 = 1u << 0;
constexpr uint32_t GM_CTL_SKILL_LIST_REFRESH_RARITY = 1u << 1;
// Notifications to the parent.
constexpr uint32_t GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6; // param2: FramePoint*, 56 x 56
constexpr uint32_t GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG = 7;  // param2: uint32_t*, offered 0
constexpr uint32_t GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8; // param1: GmCtlSkillListEntry*

// The sealed-deck menu's choice: {seed (preference 34), flags 73-77, count (preference 35),
// the chosen value}.
constexpr uint32_t GM_CTL_SKILL_LIST_EVENT_DECK_SETTINGS = 0x1000018F;
struct GmCtlSkillListDeckSettings {
    uint32_t seed;
    uint32_t flags[5];
    uint32_t count;
    uint32_t value;
};

// Children.
constexpr uint32_t GM_CTL_SKILL_LIST_GROUPS = 0; // a scroll view whose page lists the groups
constexpr uint32_t GM_CTL_SKILL_LIST_SEALED_MENU = 1;
constexpr uint32_t GM_CTL_SKILL_LIST_SORT_MENU = 2;
constexpr uint32_t GM_CTL_SKILL_LIST_VIEW_MENU = 3;
constexpr uint32_t GM_CTL_SKILL_LIST_CARD = 4;
constexpr uint32_t GM_CTL_SKILL_LIST_CAPTION = 5;
constexpr float GM_CTL_SKILL_LIST_CARD_HEIGHT = 145;
constexpr float GM_CTL_SKILL_LIST_MIN_GROUPS_HEIGHT = 60;

// The menu buttons (children 1-3): modes, messages and notifications to the list.
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_NONE = 0;
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_RARITY = 1;
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_ON_OFF = 2;
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_SORT = 3;
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_VIEW = 4;
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_SEALED = 5;
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_MSG_FIRST = 70;    // 70 + mode - 1: set that mode's value
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_MSG_GET_ITEM = 75; // out: GmCtlSkillListMenuItem*
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_DROP = 0;          // the drop menu child
constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_MENU_DISABLED = 58762;
constexpr uint32_t GM_CTL_SKILL_LIST_TEXT_UNKNOWN = 3;
struct GmCtlSkillListMenuItem {
    uint32_t icon;
    uint32_t text;
    uint32_t tip;
};
// The item drawer's faces, icons and highlight (art of the demo archive).
constexpr uint32_t GM_CTL_SKILL_LIST_ART_MENU_BACK = 898861;      // 3 of 24 x 24 in 64 x 64
constexpr uint32_t GM_CTL_SKILL_LIST_ART_MENU_ICONS = 898862;     // 36 of 24 x 24 in 256 x 128
constexpr uint32_t GM_CTL_SKILL_LIST_ART_MENU_HIGHLIGHT = 898863; // 1 of 32 x 32
constexpr uint32_t GM_CTL_SKILL_LIST_MENU_ICONS = 17;
constexpr float GM_CTL_SKILL_LIST_MENU_FACE = 23;

// Where a skill goes under a sort method.
struct GmCtlSkillListGrouping {
    uint32_t code;
    int32_t key;          // groups ascending by key, then by title
    std::u16string title; // coded
};

// clang-format off
uint32_t GmCtlSkillListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCtlSkillListGetAgent(uint32_t frameId); // whose skills a list shows; 0: none or no list
uint32_t GmCtlSkillListMenuProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: the menu mode
uint32_t GmCtlSkillListMenuItemProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the item drawer
GmCtlSkillListGrouping GmCtlSkillListGroupOf(uint32_t sortMethod, uint32_t skill, uint32_t agent);
GmCtlSkillListMenuItem GmCtlSkillListMenuGetItem(uint32_t mode, uint32_t value);
uint32_t GmCtlSkillListMenuIconImage(uint32_t drawKind, uint32_t icon, bool enabled); // in the icon list
// The menu's values in the order its drop list shows them; returns the count.
uint32_t GmCtlSkillListMenuGetOrder(uint32_t mode, uint32_t values[8]);
// The orders the frame lists keep: groups by key then title, entries by name (non-zero: a after b).
int      GmCtlSkillListCompareGroups(uint32_t groupA, uint32_t groupB);
int      GmCtlSkillListCompareEntries(uint32_t entryA, uint32_t entryB);
// Every entry the list holds, group by group (for its parents' tests).
std::vector<GmCtlSkillListEntry> GmCtlSkillListGetEntries(uint32_t list);
// clang-format on
