// The bag frame: one bag of the player's inventory as a grid of item slots, kept in step with
// the item client's events. What the player does with a slot becomes a request: moving an item
// (through the game view), using it, entering a use mode, equipping it on the agent the
// equipment panel shows. Outside data never decides an array index unchecked: an event naming a
// slot the frame has not loaded makes it load the bag again.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"
#include "hv/const/constdye.h"
#include "hv/item/cli/itemcliapi.h"

// Styles given by the creator.
constexpr uint32_t INV_BAG_STYLE_NO_TITLE = 0x1000;
constexpr uint32_t INV_BAG_STYLE_FIT_COLUMNS = 0x2000; // as many columns as fit, at least 5
constexpr uint32_t INV_BAG_STYLE_JOINED = 0x4000;      // continues the grid of the bags before it

constexpr uint32_t INV_BAG_SLOT_CODE_FIRST = 2; // child code of slot 0
constexpr uint32_t INV_BAG_COLUMNS = 5;
constexpr float INV_BAG_CELL_WIDTH = 41;
constexpr float INV_BAG_ROW_HEIGHT = 50;
constexpr uint32_t INV_BAG_SLOT_FLAGS = 0xA05;     // moves, empty bags, no equipped, counts
constexpr uint32_t INV_BAG_SLOT_FLAGS_SET = 0xA25; // ... and an item of an equipment set
constexpr uint32_t INV_ANY_SLOT = 255;

constexpr uint32_t INV_BAG_MSG_DROP = 70; // arg: const InvSlotDrop*: dropped on the bag as a whole
constexpr uint32_t INV_BAG_NOTIFY_DRAG_ENDED = 6;
constexpr uint32_t INV_BAG_NOTIFY_SIZE = 7;

// Game events the inventory windows broadcast; the game view carries them out.
constexpr uint32_t INV_EVENT_ASK_AGENT = 0x1000019C;    // out: the agent the equipment shows
constexpr uint32_t INV_EVENT_USE_ON_AGENT = 0x1000019D; // {item, agent}
constexpr uint32_t INV_EVENT_MOVE = 0x1000019E;         // {item, bag slot, slot or 255, ask flag}

// The grid of a bag: columns, the column it starts in and its rows.
struct InvBagGrid {
    uint32_t columns;
    uint32_t startColumn;
    uint32_t rows; // below the first, partial one of a joined bag
};

// clang-format off
uint32_t InvBagProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the bag slot
bool       InvDyeCursorTint(const ItemCliData& dye, ConstColorAdjust* tint); // false: the plain colour
InvBagGrid InvBagGetGrid(uint32_t bagSlot, uint32_t slotCount, uint32_t styles, float width);
FramePoint InvBagMeasure(uint32_t bagSlot, uint32_t slotCount, uint32_t styles, float width);
// Where slot i sits (its lower-left corner) in a frame of height h.
FramePoint InvBagSlotPos(const InvBagGrid& grid, uint32_t styles, uint32_t slot, float height);
// clang-format on
