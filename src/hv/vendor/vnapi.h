// The in-game store window. Not built: it stands in as a frame that draws nothing.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
