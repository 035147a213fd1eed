// The focus-releasing edit: the game's edit box that gives up the key focus when it reports
// Return, Escape or Tab, so the playing screen's keys work again after a one-line entry.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Class flags (FrameAddClass): keep the focus on that report.
constexpr uint32_t GM_CTL_EDIT_KEEP_ON_ENTER = 1;
constexpr uint32_t GM_CTL_EDIT_KEEP_ON_ESCAPE = 2;
constexpr uint32_t GM_CTL_EDIT_KEEP_ON_TAB = 4;

// clang-format off
uint32_t GmCtlEditFocusReleaseProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: the game edit
// clang-format on
