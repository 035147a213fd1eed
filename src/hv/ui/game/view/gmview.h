// The playing screen's frame: the game view, which the interface shell creates (a game
// interface entry point, gmapi.h).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The playing screen: child 6 of the top game frame, made on the map's first agent report with
// the mission-connect flags as its create parameter (bit 0: start with the interface hidden).
uint32_t GmViewProc(const FrameMsgHdr* hdr, const void* arg, void* out);
