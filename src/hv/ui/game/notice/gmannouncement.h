// The announcement window: a floating dialog that shows one coded text, given at creation, in a
// scroll view.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_ANNOUNCEMENT_VIEW = 0;

// clang-format off
uint32_t AnnouncementProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: coded text
// clang-format on
