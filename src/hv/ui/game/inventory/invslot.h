// The item slot: one cell that can hold an item (a bag slot, a bar slot, an equipment slot). It
// shows the item through the item image it is built on and carries the inventory's drag and
// drop: it drags its item, answers drag queries with an accept code, turns drops into
// notifications for its owner or into requests it sends itself, and runs the use modes in
// which a dye, kit or component is applied by clicking another item. The owner decides what a
// notification means.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Drag kinds of the playing screen the inventory deals in.
enum InvDragKind : uint32_t {
    INV_DRAG_BOOK_PAGE = 1, // data: {item, page}
    INV_DRAG_GOLD = 3,
    INV_DRAG_STORAGE_GOLD = 4,
    INV_DRAG_ITEM = 5,     // data: {item}
    INV_DRAG_BAG_ITEM = 6, // data: {item}, an item of type 3
    INV_DRAG_CART_ENTRY = 7,
    INV_DRAG_USE_COMPONENT = 11, // the use modes: data {item}
    INV_DRAG_USE_DYE = 12,
    INV_DRAG_USE_TOOL = 13,
    INV_DRAG_USE_SALVAGE = 14,
    INV_DRAG_USE_TYPE_21 = 15,
};

// Accept codes of a slot's drag query (0 refuses).
enum InvAccept : uint32_t {
    INV_ACCEPT_NONE = 0,
    INV_ACCEPT_APPLY = 2, // a component on an item
    INV_ACCEPT_MOVE = 3,  // into the slot, as a move
    INV_ACCEPT_TRASH = 4,
    INV_ACCEPT_TAKE = 5,  // gold or a cart entry taken by a window
    INV_ACCEPT_EQUIP = 6, // fits the slot's equip mask
    INV_ACCEPT_DYE = 7,
    INV_ACCEPT_OWN_BAG = 8,  // a placed bag: the drop does nothing
    INV_ACCEPT_SALVAGE = 11, // asks which part
    INV_ACCEPT_SALVAGE_PLAIN = 12,
    INV_ACCEPT_TOOL = 13,
};

// Slot flags (message INV_SLOT_MSG_FLAGS).
constexpr uint32_t INV_SLOT_FLAG_EMPTY_BAGS = 0x01; // accepts bag items whose bag is empty
constexpr uint32_t INV_SLOT_FLAG_FULL_BAGS = 0x02;  // ... whose bag holds items
constexpr uint32_t INV_SLOT_FLAG_MOVES = 0x04;      // accepts items as a move
constexpr uint32_t INV_SLOT_FLAG_DIMMED = 0x08;
constexpr uint32_t INV_SLOT_FLAG_SET_MARK = 0x20;
constexpr uint32_t INV_SLOT_FLAG_BADGE_B = 0x40;
constexpr uint32_t INV_SLOT_FLAG_WEAPON = 0x80;
constexpr uint32_t INV_SLOT_FLAG_LOCKED = 0x100;
constexpr uint32_t INV_SLOT_FLAG_NO_EQUIPPED = 0x200; // while occupied, refuses equipped items
constexpr uint32_t INV_SLOT_FLAG_HIGHLIGHT = 0x400;
constexpr uint32_t INV_SLOT_FLAG_COUNT = 0x800;
constexpr uint32_t INV_SLOT_FLAG_BUSY = 0x1000; // its item is dragged or used (the slot's own)

// Messages from the owner.
constexpr uint32_t INV_SLOT_MSG_USE_MODE = 77;   // arg: const InvSlotUseMode*
constexpr uint32_t INV_SLOT_MSG_BACKGROUND = 78; // arg: the background image index, as the value
constexpr uint32_t INV_SLOT_MSG_EQUIP_MASK = 79; // arg: the mask
constexpr uint32_t INV_SLOT_MSG_FLAGS = 80;      // arg: the slot flags
constexpr uint32_t INV_SLOT_MSG_KEY = 81;        // arg: the key label's key or 0
constexpr uint32_t INV_SLOT_MSG_ITEM = 82;       // arg: the item or 0
constexpr uint32_t INV_SLOT_MSG_MARKED = 83;     // arg: 1 in the player's trade offer

// Notifications to the owner.
constexpr uint32_t INV_SLOT_NOTIFY_PAGE = 6;   // param1: const uint32_t* {item, page}
constexpr uint32_t INV_SLOT_NOTIFY_CLICK = 7;  // param1: const FramePoint* in the owner
constexpr uint32_t INV_SLOT_NOTIFY_DOUBLE = 8; // param1: const FramePoint* in the owner
constexpr uint32_t INV_SLOT_NOTIFY_HOVER = 9;  // param1: the slot's item
constexpr uint32_t INV_SLOT_NOTIFY_DROP = 10;  // param1: const InvSlotDrop*
constexpr uint32_t INV_SLOT_NOTIFY_EQUIP = 11; // param1: the item
constexpr uint32_t INV_SLOT_NOTIFY_DRAG_ENDED = 12;

// Game events the slot broadcasts.
constexpr uint32_t INV_EVENT_DYE_WINDOW = 0x10000190; // {dye, item}
constexpr uint32_t INV_EVENT_SALVAGE = 0x10000100;    // {item, kit}
constexpr uint32_t INV_EVENT_UPGRADE = 0x100001A1;    // InvUpgradeRequest

constexpr uint32_t INV_SLOT_BACKGROUND_NONE = 15; // the index drawn for nothing
constexpr uint32_t INV_SLOT_BACKGROUND_OPEN = 13;
constexpr uint32_t INV_SLOT_BACKGROUND_ALT = 16;
constexpr uint32_t INV_SLOT_BACKGROUNDS = 20;
constexpr float INV_SLOT_WIDTH = 39;
constexpr float INV_SLOT_HEIGHT = 48;

struct InvSlotUseMode {
    uint32_t code;      // INV_DRAG_USE_...
    HandleRec* texture; // shown on the cursor; the slot keeps a reference of its own
};

struct InvSlotDrop {
    uint32_t item;
    uint32_t split; // the drop's Shift: ask for a quantity
};

struct InvUpgradeRequest {
    uint32_t reserved;
    uint32_t mode; // 0, 1: by the component's flags; 2, 3: as an upgrade or an inscription
    uint32_t item;
    uint32_t component;
};

// Cursor of a drag from a slot: the art file, with the refused overlay or not.
struct InvSlotCursor {
    uint32_t art;
    bool refusedOverlay;
    bool useTexture; // the use mode's texture on the cursor
};

// clang-format off
uint32_t InvSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The rules, on the item client's state.
uint32_t InvSlotAcceptCode(uint32_t kind, uint32_t dragged, uint32_t slotItem, uint32_t slotFlags,
                           uint32_t equipMask);
uint32_t InvSlotSalvageCode(uint32_t kit, uint32_t item); // 0, 11 or 12
uint32_t InvSlotComponentSound(uint32_t component);        // the sound's file id
uint32_t InvSlotComponentMode(uint32_t component);         // the upgrade record's mode
// The item image's state bits for the slot's flags, marks and background.
uint32_t InvSlotImageState(uint32_t slotFlags, bool marked, bool dropHover, uint32_t background,
                           bool empty);
InvSlotCursor InvSlotCursorFor(uint32_t kind, uint32_t accept);
void     InvSlotStartItemDrag(uint32_t frameId, uint32_t item); // the item's image follows the pointer
void     InvSlotShowDragCursor(uint32_t frameId, const FrameDragMsg& drag, HandleRec* useTexture);
bool     InvSlotCanDye(uint32_t item); // an item of the controlled character that takes dye
// clang-format on
