// The world map's information panel: the callout a location's tag opens beside it, with the
// location's title, picture and description, the guild holding a guild hall, a district
// choice or a list of ports, and the Travel and Cancel buttons. The panel keeps the travel
// destination chosen in it; the world map reads it when the panel asks for travel.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

// Create record (required).
struct GmMapInfoCreate {
    uint32_t mission;
    float anchor[2]; // the location's map position in the parent's frame pixels
};

// Message 70's answer.
struct GmMapTravelDestination {
    uint32_t language; // 18: none
    uint32_t district; // ~0u: none; 0: any
    uint32_t mission;  // 877: none
    int32_t territory; // 7: none
};

constexpr uint32_t GM_MAP_INFO_MSG_DESTINATION = 70; // out: GmMapTravelDestination
constexpr uint32_t GM_MAP_INFO_NOTIFY_TRAVEL = 6;
constexpr uint32_t GM_MAP_INFO_STYLES = 0x28; // added to the panel's own styles
constexpr uint32_t GM_MAP_INFO_POINTER_COLOR = 0x60000000;
constexpr uint32_t GM_MAP_INFO_PORT_DOUBLE_CLICK = 8; // a port item's notification; param1 bit 0

// Children.
constexpr uint32_t GM_MAP_INFO_BORDER_THUMB = 0;
constexpr uint32_t GM_MAP_INFO_BTN_CANCEL = 1;
constexpr uint32_t GM_MAP_INFO_BTN_TRAVEL = 2;
constexpr uint32_t GM_MAP_INFO_DISTRICT = 3;  // not for a guild hall nor a port list
constexpr uint32_t GM_MAP_INFO_GAP_PORTS = 4; // port list only
constexpr uint32_t GM_MAP_INFO_LIST_PORTS = 5;
constexpr uint32_t GM_MAP_INFO_IMG_THUMB = 6;
constexpr uint32_t GM_MAP_INFO_TABARD = 7; // guild hall only
constexpr uint32_t GM_MAP_INFO_TXT_DESC = 8;
constexpr uint32_t GM_MAP_INFO_TXT_PORTS = 9;
constexpr uint32_t GM_MAP_INFO_TXT_TITLE = 10;

// clang-format off
uint32_t GmMapInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: GmMapInfoCreate*
// The pointer from the panel's rectangle r toward the anchor a (both in the panel's frame):
// three points per triangle, none while a lies within r's spans.
std::vector<FramePoint> GmMapInfoPointer(const FrameRectF& r, const FramePoint& anchor);
// clang-format on
