// The map window: the surroundings of the player drawn by a map view (or the mission's own map
// image), with map markers, hero flags, an observer's agent dots and the player's arrow. It
// follows the player, pans by dragging, zooms with the wheel or the right button and takes
// drops onto map points. Floating (the dialog row "MapWindow") or embedded (child 6 of the world
// map screen, frame style bit 0x1000).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_MAP_WINDOW_STYLE_EMBEDDED = 0x1000;
constexpr uint32_t GM_MAP_WINDOW_NOTIFY_DROP = 6; // data: the world point, 2 floats
constexpr uint32_t GM_MAP_WINDOW_MSG_ANCHOR = 70; // arg: FramePoint in the parent (embedded)
constexpr float GM_MAP_ZOOM_MIN = 1.0f;
constexpr float GM_MAP_ZOOM_MAX = 3.5f;

// clang-format off
uint32_t MapWindow(const FrameMsgHdr* hdr, const void* arg, void* out);
// Observer mode, or a mission with its own map image outside outposts.
bool     MapWindowUsesMissionImage();
// clang-format on
