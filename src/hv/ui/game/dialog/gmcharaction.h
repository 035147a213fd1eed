// The character action button: a small button that opens a menu of up to six actions for one
// named character; a choice is reported to the button's parent (GM_CHAR_ACTION_NOTIFY_CHOSEN),
// which carries it out. The menu can be chosen from by pressing, dragging onto an entry and
// releasing there.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t CHAR_ACTIONS = 6;
constexpr uint32_t GM_CHAR_ACTION_NONE = CHAR_ACTIONS;
constexpr uint32_t GM_CHAR_ACTION_NAME_CHARS = 20;         // with the terminator
constexpr uint32_t GM_CHAR_ACTION_NOTIFY_CHOSEN = 9;       // param1: the action
constexpr uint32_t GM_CHAR_ACTION_MENU = 0;                // the button's child while open
constexpr uint32_t GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 70; // flag as the value
constexpr uint32_t GM_CHAR_ACTION_ITEM_NOTIFY_CHOSEN = 6;
constexpr uint32_t GM_CHAR_ACTION_ITEM_TEXT = 0;

// Text ids of the actions 0-5, each with the name as a literal parameter.
constexpr uint32_t GM_CHAR_ACTION_TEXTS[CHAR_ACTIONS] = {443, 439, 440, 441, 442, 445};

// The button's create parameter.
struct GmCharActionCreate {
    uint32_t mask; // bits 0-5: the actions offered
    const char16_t* name;
};

// A menu entry's create parameter.
struct GmCharActionItemCreate {
    uint32_t action;
    const char16_t* name;
};

// clang-format off
uint32_t GmCharActionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCharActionItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmCharActionHovered(uint32_t frameId); // the highlighted action; GM_CHAR_ACTION_NONE
// clang-format on
