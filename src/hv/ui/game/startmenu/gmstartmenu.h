// The start menu: the "StartMenuBar" button of the playing screen, the popup list of its 17
// items and the table that decides, for the view and other windows, whether an item exists in
// the current situation ("shown"), whether it can be used ("enabled"), its label, its hot key
// and the window preference that keeps its shortcut icon. An item number of 17 or more is a
// programming error everywhere here.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t START_MENU_ITEMS = 17; // items 0-16; 17 is none

// The items the view acts on by number.
enum GmStartMenuItem : uint32_t {
    START_MENU_ITEM_INV_AGGREGATE = 0,
    START_MENU_ITEM_ATTRIBUTES = 1,
    START_MENU_ITEM_DECK_BUILDER = 2,
    START_MENU_ITEM_QUIT = 3,
    START_MENU_ITEM_FRIENDS = 4,
    START_MENU_ITEM_GUILD = 5,
    START_MENU_ITEM_HELP_GUIDE = 6,
    START_MENU_ITEM_INVENTORY = 7,
    START_MENU_ITEM_WORLD_MAP = 8,
    START_MENU_ITEM_MAP_WINDOW = 9,
    START_MENU_ITEM_OBSERVE_SELECT = 10,
    START_MENU_ITEM_LEAVE_OBSERVER = 11,
    START_MENU_ITEM_OPTIONS = 12,
    START_MENU_ITEM_PARTY_WINDOW = 13,
    START_MENU_ITEM_PARTY_SEARCH = 14,
    START_MENU_ITEM_QUEST = 15,
    START_MENU_ITEM_SCORE_CHART = 16,
};

// Item flags: "shown" tests decide whether an item exists, "enabled" tests whether it is usable.
constexpr uint32_t START_MENU_SHOWN_PRIVILEGED = 0x1;
constexpr uint32_t START_MENU_SHOWN_PRIVILEGED_OR_GM = 0x2;
constexpr uint32_t START_MENU_ENABLED_NOT_TYPE_4 = 0x4;
constexpr uint32_t START_MENU_ENABLED_NOT_CHAPTER_FIVE_GAME = 0x8;
constexpr uint32_t START_MENU_SHOWN_GAME = 0x10;
constexpr uint32_t START_MENU_ENABLED_NOT_OBSERVER = 0x40;
constexpr uint32_t START_MENU_SHOWN_NOT_OBSERVER = 0x80;
constexpr uint32_t START_MENU_SHOWN_OBSERVER = 0x100;
constexpr uint32_t START_MENU_SHOWN_OUTPOST = 0x200;
constexpr uint32_t START_MENU_ENABLED_OUTPOST = 0x400;
constexpr uint32_t START_MENU_ENABLED_GAME_FLAG = 0x800;
constexpr uint32_t START_MENU_ENABLED_FORMING = 0x1000;
constexpr uint32_t START_MENU_ENABLED_SCORES = 0x2000;

// Flags of an item's window record (its shortcut icon).
constexpr uint32_t START_MENU_ICON_STORED = 0x1;
constexpr uint32_t START_MENU_ICON_NONE = 0x2;
constexpr uint32_t START_MENU_ICON_LEFT = 0x4;
constexpr uint32_t START_MENU_ICON_TOP = 0x8;
constexpr uint32_t START_MENU_ICON_RIGHT = 0x10;
constexpr uint32_t START_MENU_ICON_BOTTOM = 0x20;

// The bar: its message and notifications to the view.
constexpr uint32_t GM_START_MENU_BAR_MSG_TOGGLE = 81;    // opens or closes the popup
constexpr uint32_t GM_START_MENU_BAR_NOTIFY_DROPPED = 9; // {item, FramePoint* in root units}
constexpr uint32_t GM_START_MENU_BAR_NOTIFY_CHOSEN = 10; // {item}
constexpr uint32_t GM_START_MENU_BAR_POPUP = 0;          // the popup is the bar's child 0
constexpr uint32_t GM_START_MENU_BAR_ACCEPT_ICON = 9;    // answer to a dragged shortcut icon

// The popup: its messages (a point in its own units) and notifications to the bar.
constexpr uint32_t GM_START_MENU_POPUP_MSG_CLICK = 70;     // arg: FramePoint*
constexpr uint32_t GM_START_MENU_POPUP_MSG_HOVER = 71;     // arg: FramePoint*
constexpr uint32_t GM_START_MENU_POPUP_NOTIFY_DROPPED = 6; // {item, FramePoint* in root units}
constexpr uint32_t GM_START_MENU_POPUP_NOTIFY_CHOSEN = 7;  // {item}
constexpr uint32_t GM_START_MENU_POPUP_NOTIFY_CLOSE = 8;

// An item row: its children, message and notifications to the popup.
constexpr uint32_t GM_START_MENU_ROW_ICON = 0;
constexpr uint32_t GM_START_MENU_ROW_SELECTION = 1;
constexpr uint32_t GM_START_MENU_ROW_LABEL = 2;
constexpr uint32_t GM_START_MENU_ROW_KEY = 3;
constexpr uint32_t GM_START_MENU_ROW_MSG_HIGHLIGHT = 70; // arg: flag
constexpr uint32_t GM_START_MENU_ROW_NOTIFY_DROPPED = 6; // {FramePoint* in root units}
constexpr uint32_t GM_START_MENU_ROW_NOTIFY_CHOSEN = 7;
constexpr uint32_t GM_START_MENU_ROW_NOTIFY_CLOSE = 8;

constexpr uint32_t GM_START_MENU_POPUP_ENTRIES = 20;

// Art of our own archive: the bar's four states (128 x 128) and the popup's background.
constexpr uint32_t GM_START_MENU_BAR_ART = 302960;
constexpr uint32_t GM_START_MENU_POPUP_ART = 302961; // the menu order, separators included

// clang-format off
uint32_t GmStartMenuIsItemShown(uint32_t item);       // 1: every "shown" flag holds
uint32_t GmStartMenuIsItemEnabled(uint32_t item);     // 1: every "enabled" flag holds
uint32_t GmStartMenuIsItemAvailable(uint32_t item);   // shown and enabled; item 14 needs an own party
const char16_t* GmStartMenuGetItemText(uint32_t item); // the coded label
uint32_t GmStartMenuGetItemFlags(uint32_t item);
void     GmStartMenuGetItemKey(uint32_t item, uint32_t* command, uint32_t* osKey); // osKey 117: none
uint32_t GmStartMenuFindItemByKey(uint32_t command, uint32_t* index); // the next item; 17: none
unsigned GmStartMenuGetItemPref(uint32_t item);       // the window preference of its icon
uint32_t GmStartMenuGetIcon(uint32_t item);           // its icon number in the icon art
uint32_t GmStartMenuPopupEntry(uint32_t position);    // the menu order: an item, or 17 a separator
uint32_t GmStartMenuHasIcon(uint32_t item);           // 1: the player made a shortcut icon
void     GmStartMenuCreateIcon(uint32_t item, uint32_t parent, uint32_t childCode); // as stored
void     GmStartMenuPlaceIcon(uint32_t item, uint32_t parent, uint32_t childCode, FramePoint point);
void     GmStartMenuRemoveIcon(uint32_t item, uint32_t parent, uint32_t childCode);
uint32_t GmStartMenuBarProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmStartMenuPopupProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmStartMenuItemProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: item
// clang-format on

// The names the view's input calls these by.
inline constexpr auto& GmStartMenuFindItemForKey = GmStartMenuFindItemByKey;
inline constexpr auto& GmStartMenuPlaceWindow = GmStartMenuPlaceIcon;
inline constexpr auto& GmStartMenuResetWindow = GmStartMenuRemoveIcon;
inline constexpr auto& GmStartMenuWantsWindow = GmStartMenuHasIcon;
inline constexpr auto& GmStartMenuCreateWindow = GmStartMenuCreateIcon;

// Tests: with force, every item answers available by the mask (bit n: item n); without, the real
// answers come back.
void GmStartMenuForceAvailableForTest(bool force, uint32_t mask);
