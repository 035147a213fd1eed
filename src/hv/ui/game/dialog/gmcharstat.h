// The character statistic control: one of the character client's statistics as a labelled
// value with a tooltip, following the statistic's changes (the Attributes window's experience
// panel).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t GmCharStatProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the statistic
uint32_t GmCharStatGetLabel(uint32_t stat);          // text id; 3 for a statistic without one
const char16_t* GmCharStatGetTipText(uint32_t stat); // coded, into a scratch buffer
// clang-format on
