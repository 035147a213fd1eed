// PvP item creation: the "PvpItemCreate" dialog in which a character builds equipment from the
// PvP item and unlock tables for itself or a hero, one page per equipment category, each with
// a list of items fitting the page's slot and the agent's profession, up to three lists of
// upgrades fitting the chosen item, and a dye shared across the pages. The equipment record
// and the unlock bits are the server's; an index past the tables in the record is ignored.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t PVP_PAGE_TYPES = 8;
constexpr uint32_t PVP_PAGE_NONE = 8;
constexpr uint32_t PVP_ITEM_TYPE_NONE = 46; // no item type known yet
constexpr uint32_t PVP_SLOT_NONE = 9;
constexpr uint32_t PVP_PROFESSION_NONE = 11;
constexpr uint32_t PVP_KIND_ITEMS = 0xFFFFFFFF;
constexpr uint32_t PVP_KIND_UPGRADE_A = 0x10000;
constexpr uint32_t PVP_KIND_UPGRADE_B = 0x100000;
constexpr uint32_t PVP_KIND_UPGRADE_C = 0x4000000;
constexpr uint32_t PVP_DYES = 8;
constexpr uint32_t PVP_FLAG_WORD_UNEQUIPPED = 0xFF; // the item goes to the bags
constexpr uint32_t PVP_TEXT_NONE = 100298;

// List messages and notification.
constexpr uint32_t PVP_LIST_MSG_SELECTED = 70;    // out: int32_t, -1 none
constexpr uint32_t PVP_LIST_MSG_HAS_ENTRIES = 71; // out: uint32_t
constexpr uint32_t PVP_LIST_MSG_SELECT = 72;      // arg: the code (no notification)
constexpr uint32_t PVP_LIST_MSG_SETUP = 73;       // arg: const PvpListSetup*
constexpr uint32_t PVP_LIST_MSG_RECHECK = 74;
constexpr uint32_t PVP_LIST_NOTIFY_SELECTED = 6; // param1: the code
// Entry messages and notifications.
constexpr uint32_t PVP_ENTRY_MSG_INDEX = 70; // out: uint32_t
constexpr uint32_t PVP_ENTRY_MSG_SELECT = 71;
constexpr uint32_t PVP_ENTRY_MSG_RECHECK = 72;
constexpr uint32_t PVP_ENTRY_MSG_STATE = 80; // out: PvpEntryState (tests, the list's orders)
constexpr uint32_t PVP_ENTRY_NOTIFY_PRESS = 6;
constexpr uint32_t PVP_ENTRY_NOTIFY_DOUBLE = 7;
constexpr uint32_t PVP_ENTRY_NOTIFY_DECODED = 8;
constexpr uint32_t PVP_ENTRY_NOTIFY_AGENT = 9; // param2: uint32_t* to fill
// Page messages and notifications.
constexpr uint32_t PVP_PAGE_MSG_REFRESH = 70;
constexpr uint32_t PVP_PAGE_MSG_RECORD = 71; // out: PvpCreationRecord
constexpr uint32_t PVP_PAGE_MSG_AGENT = 72;  // arg: the agent
constexpr uint32_t PVP_PAGE_MSG_COLOR = 73;  // arg: the colour index
constexpr uint32_t PVP_PAGE_NOTIFY_COLOR = 6;
constexpr uint32_t PVP_PAGE_NOTIFY_CHANGED = 7;

// Dialog children.
constexpr uint32_t PVP_DLG_ROSTER = 0;
constexpr uint32_t PVP_DLG_CREATE = 1;
constexpr uint32_t PVP_DLG_EQUIP = 2;
constexpr uint32_t PVP_DLG_PAGES = 3;
constexpr uint32_t PVP_DLG_NOTE = 4;
constexpr uint32_t PVP_DLG_NOTICE = 6;
constexpr uint32_t PVP_DLG_CONFIRM = 7;
// Page children.
constexpr uint32_t PVP_PAGE_PICKER = 0;
constexpr uint32_t PVP_PAGE_TEXT = 2;
constexpr uint32_t PVP_PAGE_UPGRADES_C = 3;
constexpr uint32_t PVP_PAGE_ITEMS = 4;
constexpr uint32_t PVP_PAGE_UPGRADES_A = 5;
constexpr uint32_t PVP_PAGE_UPGRADES_B = 6;
// List children.
constexpr uint32_t PVP_LIST_HEADER = 0;
constexpr uint32_t PVP_LIST_VIEW = 1;

// A list's create record and the setup record of message 73.
struct PvpListCreate {
    uint32_t agent;
    uint32_t kindMask;
    uint32_t upgradeList; // 0 items, 1 upgrades
};
struct PvpListSetup {
    uint32_t agent;
    uint32_t pageType;
    uint32_t itemType;
    uint32_t profession;
    uint32_t slot;
};
// An entry's create record: index 0 is the empty entry.
struct PvpEntryCreate {
    uint32_t agent;
    uint32_t index;
    uint32_t item;
    uint32_t slot;
};
struct PvpEntryState {
    uint32_t unmet;
    uint32_t index;
    uint32_t item;
    uint32_t selected;
    uint32_t kind; // 0 item, 1 upgrade
    uint32_t agent;
};
// A page's create record and creation record.
struct PvpPageCreate {
    uint32_t agent;
    uint32_t pageType;
};
struct PvpCreationRecord {
    uint32_t pvpItem;
    uint32_t upgrades[3]; // of the lists 5, 6 and 3
    uint32_t dye;
};

// What the dialog uses of the game view and the HUD, installed by the game interface; until
// then the roster draws nothing, the agent's inventory is the player's for the controlled
// character and none for another, and no upgrade kind has a name.
struct PvpServices {
    FrameProc rosterProc;                       // 70: out the selected agent; notify 6
    uint32_t (*agentInventory)(uint32_t agent); // 0: none
    uint32_t (*upgradeKindText)(uint32_t itemType, uint32_t kindMask); // 100298: none
};

// clang-format off
void     PvpServicesInstall(const PvpServices* services);    // null: the absent ones
const PvpServices& PvpGetServices();

// Rules of the module.
uint32_t PvpItemPageTypeSlot(uint32_t pageType);             // asserts a page type
bool     PvpItemTypeBelongsToPage(uint32_t itemType, uint32_t pageType);
bool     PvpItemUpgradeFits(uint32_t listItemType, uint32_t upgradeItemType);
bool     PvpItemIsUnlockLocked(uint32_t unlock);              // asserts an unlock index
uint32_t PvpItemSlotItemType(uint32_t slot);                  // the item type an empty slot implies

// Frame classes.
uint32_t PvpItemCreate(const FrameMsgHdr* hdr, const void* arg, void* out);     // row "PvpItemCreate"
uint32_t PvpItemPageProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const PvpPageCreate*
uint32_t PvpItemListProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // create: const PvpListCreate*
uint32_t PvpItemEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: const PvpEntryCreate*
uint32_t PvpUpgradeEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
