// The promotion popup (the view's child 270 on the promotion events): no design describes it
// yet, so it is a frame that draws nothing and takes its create record {kind, record}.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// clang-format off
uint32_t GmPromotionProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const GmPromotionParams*
// clang-format on
