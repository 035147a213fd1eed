// The loading screen shown while a map loads. Not built yet: it stands in as a frame that
// draws nothing; its fade-out request (message 70) is answered as a query nobody handles.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_LOADING_MSG_FADE_OUT = 70;

uint32_t UiLoadingFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
