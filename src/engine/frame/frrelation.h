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
