// The inventory window: the bags bar with its trash can, the equipment panel of the agent
// chosen in the posse roster, and at most one open bag. The item client owns every piece of
// inventory state; the window reads it and asks the item client, the game view (through game
// events) or the services the game view installs to act. The open bag is kept in numeric
// preference 9 as its bag slot plus one.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

enum InvChild : uint32_t {
    INV_CHILD_BAG_LAST = 4, // 0-4: the open bag, by its bag slot
    INV_CHILD_BAGS = 6,
    INV_CHILD_EQUIPMENT = 7,
    INV_CHILD_DIVIDER = 8,
    INV_CHILD_ROSTER = 9,
};

constexpr uint32_t INV_NO_BAG = 21; // the selected bag slot when none is open

// Messages of the window.
constexpr uint32_t INV_MSG_AGGREGATE_OPENED = 70; // show bag slot 4 alone
constexpr uint32_t INV_MSG_AGGREGATE_CLOSED = 71; // reopen the saved bag
constexpr uint32_t INV_MSG_OPEN_BAG = 72;         // arg: the bag slot
constexpr uint32_t INV_MSG_TOGGLE_BAG = 73;       // arg: the bag slot
// Notifications to the parent.
constexpr uint32_t INV_NOTIFY_BAG_OPENED = 6; // param1: the bag slot
constexpr uint32_t INV_NOTIFY_BAR_USED = 7; // a bag other than slot 4 chosen: the aggregate closes
constexpr uint32_t INV_NOTIFY_KEEP_BAG = 8; // param1: uint32_t* out, nonzero keeps the current bag
constexpr uint32_t INV_NOTIFY_EQUIP_SETS = 9;
constexpr uint32_t INV_NOTIFY_PVP_ITEMS = 10;

// The bags bar.
constexpr uint32_t INV_BAGS_TRASH = 5;          // child code of the trash can; 0-4 the bar slots
constexpr uint32_t INV_BAGS_MSG_HIGHLIGHT = 70; // arg: the bar slot shown open, any other: none
constexpr uint32_t INV_BAGS_NOTIFY_CLICK = 6;   // param1: the bag slot
constexpr uint32_t INV_BAGS_NOTIFY_HOVER = 7;   // param1: the bag slot
constexpr uint32_t INV_BAG_SLOT_BAR_FLAGS = 7;  // loose bags, placed bags, moves
constexpr uint32_t INV_KEY_COMMAND_BAG_FIRST = 178; // 178-181 open bag slots 0-3

// The trash can.
constexpr uint32_t INV_TRASH_CONFIRM = 0; // child code of its confirmation

// The posse roster's messages the window uses.
constexpr uint32_t INV_ROSTER_MSG_SELECTED = 70;   // out: uint32_t, the selected agent
constexpr uint32_t INV_ROSTER_NOTIFY_SELECTED = 6; // param1: the agent
// The equipment panel's.
constexpr uint32_t INV_EQUIPMENT_MSG_AGENT = 70; // arg: the agent
constexpr uint32_t INV_EQUIPMENT_NOTIFY_SETS = 6;
constexpr uint32_t INV_EQUIPMENT_NOTIFY_PVP = 7;

// What the inventory asks of the game view, installed at start-up; absent until then (the
// roster draws nothing, an unequip is logged).
struct InvServices {
    FrameProc posseRoster;
    void (*unequip)(uint32_t agent, uint32_t equipSlot, int bagSlot, uint32_t slot);
    uint32_t (*inventoryAgent)(uint32_t inventory); // 0: none
    uint32_t (*maxWithdraw)();                      // the storage gold that may be withdrawn
    uint32_t (*agentInventory)(uint32_t agent);     // 0: none
    FrameProc gold;                                 // the gold display
    FrameProc agentDoll;                            // the equipment doll (84: the agent)
    FrameProc templatesMenu;                        // the equipment template menu (70: the agent)
    uint32_t (*maxDeposit)();                       // the character gold that may be stored
    // The gold amount dialog as a child (notifies 6 {amount}); 0 when none could be made.
    uint32_t (*goldAmountDialog)(uint32_t parent, uint32_t code, uint32_t style,
                                 const char16_t* prompt, const char16_t* ok);
};

// clang-format off
uint32_t InventoryProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t InvBagsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t InvTrashProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     InvServicesInstall(const InvServices* services); // null: the absent ones
const InvServices& InvGetServices();
// clang-format on
