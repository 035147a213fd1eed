// The level progress window: a thin bar of the experience gained within the current level
// step, with a text button under or over it after a level-up (flag preference 49).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_LEVEL_BUTTON = 0; // child codes
constexpr uint32_t GM_LEVEL_BAR = 1;
constexpr uint32_t GM_LEVEL_NOTIFY_BUTTON = 6; // to the parent: the button was clicked

// clang-format off
uint32_t   GmLevelProgressProc(const FrameMsgHdr* hdr, const void* arg, void* out);
FramePoint GmLevelProgressMeasure(FramePoint requested);   // keeps the bar thin
// The button's rectangle for the window's size and flags: {x, y, w, h}.
FrameRectF GmLevelProgressButtonRect(FramePoint size, FramePoint button, bool vertical,
                                     bool lowerHalf, bool rightHalf);
// clang-format on
