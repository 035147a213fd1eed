// The closed sets of the frame tree's relations: which relative FrameGetRelation answers and
// where FrameSetSiblingOrder puts a frame.
#pragma once

#include <cstdint>

// Relations: by depth order or by sibling order.
constexpr uint32_t FRAME_REL_FIRST_BY_DEPTH = 0;
constexpr uint32_t FRAME_REL_FIRST_CHILD = 1;
constexpr uint32_t FRAME_REL_NEXT_BY_DEPTH = 2;
constexpr uint32_t FRAME_REL_LAST_CHILD = 3;
constexpr uint32_t FRAME_REL_PREVIOUS_BY_DEPTH = 4;
constexpr uint32_t FRAME_REL_NEXT = 5;
constexpr uint32_t FRAME_REL_PREVIOUS = 6;
constexpr uint32_t FRAME_REL_LAST_BY_DEPTH = 7;

// Sibling order places of FrameSetSiblingOrder: after the sibling (none: first), before it
// (none: last).
constexpr uint32_t FRAME_ORDER_AFTER = 0;
constexpr uint32_t FRAME_ORDER_BEFORE = 1;

// All children in sibling order at once, for a list that sorts many: one pass rather than a
// relation lookup or a move per child.
// clang-format off
uint32_t FrameGetChildIds(uint32_t parentId, uint32_t* ids, uint32_t capacity); // the count; ids may be null
uint32_t FrameGetChildAt(uint32_t parentId, uint32_t index);  // the child at that place in sibling order; 0 past the end
// The listed children first, in that order, then the others as they were. An id that is not a
// child of the parent, or one listed twice, is a fatal assertion.
void     FrameSetChildOrder(uint32_t parentId, const uint32_t* ids, uint32_t count);
// clang-format on
