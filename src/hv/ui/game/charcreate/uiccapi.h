// Character creation: its first page inside the pre-game scene and the creation screen that
// replaces the scene's pages. Not built yet: both stand in as frames that draw nothing.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t UiCreationKindProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // page
uint32_t UiCharCreateFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // screen
// clang-format on
