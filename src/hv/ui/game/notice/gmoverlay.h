// The screen overlay: a flash of one colour over the whole playing screen. The game view makes
// it for the flash event and fades it out; the flash never takes the mouse.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_OVERLAY_LAYER = 8; // the flash's content layer

// create: a pointer to the flash's ARGB colour.
uint32_t GmOverlayProc(const FrameMsgHdr* hdr, const void* arg, void* out);
