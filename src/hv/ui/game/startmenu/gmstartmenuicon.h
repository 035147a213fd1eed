// The start-menu icon: the small picture of one start-menu item, inside a row of the menu's
// popup and as a shortcut icon the player dragged onto the playing screen (the view's child
// 114 + item). As a shortcut it is a button: a click runs the item (notification 6), a drag
// moves it (11) or, dropped on the start-menu bar, removes it (9). Every icon shares one image
// list, made with the first icon and closed with the last.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

struct HandleRec;

// Messages.
constexpr uint32_t GM_START_MENU_ICON_MSG_DRAG_MODEL =
    81; // arg: GmStartMenuDragModelArgs*, out: HandleRec**
constexpr uint32_t GM_START_MENU_ICON_MSG_HIGHLIGHT = 82; // arg: flag

// Notifications to the parent.
constexpr uint32_t GM_START_MENU_ICON_NOTIFY_CLICK = 6;   // from the button base
constexpr uint32_t GM_START_MENU_ICON_NOTIFY_REMOVED = 9; // dropped on the start-menu bar
constexpr uint32_t GM_START_MENU_ICON_NOTIFY_HOVER = 10;  // {hover}
constexpr uint32_t GM_START_MENU_ICON_NOTIFY_MOVED = 11;  // {FramePoint* in the parent}

// Style bits the icon reads.
constexpr uint32_t GM_START_MENU_ICON_STYLE_NO_TIP = 0x800000;
constexpr uint32_t GM_START_MENU_ICON_STYLE_CURSOR = 0x1000000;

// Art.
constexpr uint32_t GM_START_MENU_ICON_ART = 143781;     // 256 x 256, 72 images of 24 x 24
constexpr uint32_t GM_START_MENU_CURSOR_POINT = 134684; // over a menu entry
constexpr uint32_t GM_START_MENU_CURSOR_NORMAL = 8957;
constexpr uint32_t GM_START_MENU_CURSOR_ACCEPT = 9075;
constexpr uint32_t GM_START_MENU_CURSOR_REFUSED = 89820; // the overlay of a refused drop

struct GmStartMenuDragModelArgs {
    float width;
    float height;
    float hotX;
    float hotY;
};

// clang-format off
uint32_t   GmStartMenuIconProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: item
uint32_t   GmStartMenuIconImage(uint32_t item, bool pushed, bool active); // its image in the list
HandleRec* GmStartMenuIconDragModel(uint32_t item, const GmStartMenuDragModelArgs& args); // null: no list
uint32_t   GmStartMenuIconCount();                      // icons alive (the list lives while > 0)
// clang-format on
