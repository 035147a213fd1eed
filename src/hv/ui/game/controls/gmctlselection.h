// The selection highlight: a frame of the game's list rows that draws the shared highlight art
// around its own rectangle. It takes no mouse input, so the row beneath keeps its clicks.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Messages (the flag travels as the pointer value; non-zero sets the bit).
constexpr uint32_t GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED = 70;
constexpr uint32_t GM_CTL_SELECTION_MSG_SET_ACTIVE = 71;

// Flags of the control.
constexpr uint32_t GM_CTL_SELECTION_HIGHLIGHTED = 1u << 0;
constexpr uint32_t GM_CTL_SELECTION_ACTIVE = 1u << 1;

// clang-format off
uint32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
