// The playing screen's floating dialogs: one constant table of 57 rows; dialog i lives as child
// 18 + i of the game view, and its open state and placement survive in the window preferences.
// Everything that opens or closes a dialog goes through GmViewOpenDialog, so the saved open state
// always follows what the player did last.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_DIALOG_COUNT = 57;
constexpr uint32_t GM_TEMPLATE_DIALOGS = 7; // template dialogs 0-6 of the template requests

// Dialog indexes; the seven agent commanders are dialogs 0-6, a commander's slot is its index.
enum GmDialog : uint32_t {
    DLG_AGENT_COMMANDER_FIRST = 0,
    DLG_AGENT_COMMANDERS = 7,
    DLG_ANNOUNCEMENT = 7,
    DLG_ATTRIBUTES = 8,
    DLG_AUTO_TOURN = 9,
    DLG_DECK_BUILDER = 10,
    DLG_DYE = 11,
    DLG_FEAT_BOARD = 12,
    DLG_FRIENDS = 13,
    DLG_GUILD = 14,
    DLG_HAIR_STYLE = 15,
    DLG_HELP_GUIDE = 16,
    DLG_INVENTORY = 17,
    DLG_INV_ACCOUNT = 18,
    DLG_INV_AGGREGATE = 19,
    DLG_INV_AUXILIARY = 20,
    DLG_INV_EQUIP_SET = 21,
    DLG_INV_UPGRADE = 22,
    DLG_MAP_WINDOW = 23,
    DLG_MERCENARY_ROSTER = 24,
    DLG_NPC_INTERACT = 25,
    DLG_OBSERVE_SELECT = 26,
    DLG_PARTY_BATTLE = 27,
    DLG_PARTY_MINIONS = 28,
    DLG_PARTY_SEARCH = 29,
    DLG_PET_COMMANDER_PLAYER = 30,
    DLG_PET_COMMANDER_HERO_FIRST = 31, // the pet of the hero in commander slot n is 31 + n
    DLG_PVP_ITEM_CREATE = 38,
    DLG_QUEST = 39,
    DLG_SALVAGE = 40,
    DLG_SCORE_CHART = 41,
    DLG_SELECT_MISSION = 42,
    DLG_SKILL_CAPTURE = 43,
    DLG_SKILL_PLACE = 44,
    DLG_SKILL_TOME = 45,
    DLG_TEMPLATES_CODE_EQUIP = 46,
    DLG_TEMPLATES_CODE_SKILL = 47,
    DLG_TEMPLATES_LOAD_EQUIP = 48,
    DLG_TEMPLATES_LOAD_SKILL = 49,
    DLG_TEMPLATES_MANAGE = 50,
    DLG_TEMPLATES_SAVE_EQUIP = 51,
    DLG_TEMPLATES_SAVE_SKILL = 52,
    DLG_TRADE = 53,
    DLG_VENDOR = 54,
    DLG_VENDOR_NPC = 55, // the merchant row that shares the name "NPCInteract"
    DLG_VOTE = 56,
};

// Row flags; other bits are not read.
constexpr uint32_t GM_DIALOG_SAVE_OPEN = 0x1; // the open state lives in the row's window pref
constexpr uint32_t GM_DIALOG_REOPEN = 0x2;    // reopened at map entry without a start-menu item

// Window prefs that hold placements of children outside the table's own.
constexpr uint32_t GM_PREF_WINDOW_VENDOR = 92;     // the Vendor row has none of its own
constexpr uint32_t GM_PREF_WINDOW_PARTY_MAIN = 72; // the main party window (child 89)

// One row; the none values are TEXT_STRING_NONE (title), CONST_KEY_TERM (command),
// START_MENU_ITEMS (start item) and PREF_WINDOWS (window pref).
struct GmFloatingDialogDef {
    FrameProc proc;
    const char16_t* name; // frame name, also the form section that places it
    uint32_t dialogFlags; // UiCtlDlgProc's; 0x8 and 0x10 keep the saved width and height
    uint32_t style;       // FrameCreate's
    uint32_t flags;       // GM_DIALOG_*
    uint32_t title;       // text id
    uint32_t command;     // key command whose key is the hot-key label
    uint32_t startItem;   // start-menu item that opens it
    uint32_t windowPref;  // open state and placement
};

extern const GmFloatingDialogDef s_floatingDialogs[GM_DIALOG_COUNT];

// clang-format off
uint32_t GmViewOpenDialog(uint32_t frame, uint32_t dialog, bool open, uintptr_t parameter); // the dialog frame, or 0
uint32_t GmViewCreateDialogFrame(uint32_t frame, uint32_t dialog, uintptr_t parameter); // made, labelled, placed; 0 when it closed itself
void     GmViewToggleDialog(uint32_t frame, uint32_t dialog, uintptr_t parameter);
void     GmViewPlaceFromPref(uint32_t dialogFrame, bool keepWidth, bool keepHeight, uint32_t windowPref);
void     GmViewSaveDialogPlacement(uint32_t dialogFrame, uint32_t windowPref);
void     GmViewReopenDialogs(uint32_t frame);              // at map entry
void     GmViewRefreshDialogLabels(uint32_t frame);        // key bindings changed (message 63)
void     GmViewOnPlacementChanged(uint32_t frame, uint32_t child); // event 0x10000083 {child}
void     GmViewCloseNpcDialogs(uint32_t frame);
void     GmViewCloseAllDialogs(uint32_t frame);            // but trade; a dialog may veto
uint32_t GmViewStartMenuCommand(uint32_t frame, uint32_t item); // 1 when the item acted
uint32_t GmViewTemplateDialog(uint32_t templateDialog);    // a dialog index
// A notification of floating dialog `dialog` (message 46 from codes 18..74): data is the
// notification's first parameter, out its second; 1 when the table handled it.
uint32_t GmViewOnDialogNotify(uint32_t frame, uint32_t dialog, uint32_t notification,
                              const void* data, void* out);
bool     GmViewIsOtherPlayer(uint32_t agent);              // a player's character, not ours, not of allegiance 3
// clang-format on
