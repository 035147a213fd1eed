// Interface controls. Only the controls' default frame procedure is here so far: it names
// the frame system's base class, so every control chain ends in FrameRootProc. It does no
// tab-stop navigation yet.
#pragma once

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t CtlDefProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: FrameRootProc
// clang-format on
