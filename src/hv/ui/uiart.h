// Small pieces of interface art that several windows share: a marker, a three-state icon button, an
// art strip, a bottom banner, textured quads with any number of coordinate sets and a nine-slice
// panel. Art files are named by archive id. The highlight around a rectangle sits with the game
// controls, whose list skin draws it.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uictlapi.h"

constexpr uint32_t UI_ART_MARKER_FILE = 192402;
constexpr uint32_t UI_ART_ICON_BUTTON_FILE = 151338;
constexpr uint32_t UI_ART_STRIP_FILE = 164426;
constexpr uint32_t UI_ART_BANNER_FILE = 205455;
constexpr uint32_t UI_ART_PANEL_FILE = 164437;
constexpr uint32_t UI_ART_BANNER_VERTICES = UI_CTL_BAND_VERTICES;
constexpr uint32_t UI_ART_BANNER_INDICES = UI_CTL_BAND_INDICES;
constexpr uint32_t UI_ART_QUAD_SETS = 8; // texture-coordinate sets a vertex format can carry

// A banner vertex: position, then its one texture-coordinate pair.
using UiArtBannerVertex = UiCtlBandVertex;

// clang-format off
void       UiArtDrawStrip(uint32_t frameId, const FrameRectF& rect, uint32_t layer);
void       UiArtDrawBanner(uint32_t frameId, FramePoint size, uint32_t layer); // along the bottom 128 units
void       UiArtBannerVertices(FramePoint size, UiArtBannerVertex out[UI_ART_BANNER_VERTICES]);
const uint16_t* UiArtBannerIndices();                 // three quads: end, stretched middle, mirrored end
// Four vertices over {0, 0, w, h} with n coordinate sets; null for n of 0 or above 8.
HandleRec* UiArtCreateQuadGeoset(FramePoint size, uint32_t setCount, const FramePoint* extents,
                                 const FramePoint* bases);
uint32_t   UiArtMarkerProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // class
uint32_t   UiArtIconButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out); // over the button
uint32_t   UiArtPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out);      // class

// The name the game windows use for the 32 x 16 menu button.
inline constexpr auto& UiArtMenuButtonProc = UiArtIconButtonProc;
// clang-format on
