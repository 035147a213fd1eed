// Cursors and sounds named by archive file id, as every inventory control sets them; the drag
// cursor of items and gold is one rule: the accepting art, or the refusing art with its cross.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t INV_CURSOR_ITEM = 134684; // over something that can be dragged
constexpr FramePoint INV_CURSOR_ITEM_HOT = {7, 14};
constexpr uint32_t INV_CURSOR_ACCEPTED = 9075;
constexpr uint32_t INV_CURSOR_REFUSED = 8957;
constexpr uint32_t INV_CURSOR_REFUSED_OVERLAY = 89820;

// clang-format off
void     InvSetCursorFile(uint32_t frame, uint32_t fileId, FramePoint hotSpot);
void     InvSetCursorOverlayFile(uint32_t frame, uint32_t fileId);
void     InvSetDragCursor(uint32_t frame, bool accepted);
// clang-format on
