// The window placement handle of the layout customizing mode, the anchor rule it places
// windows by, and the small layout pieces of the character windows (stat lines, titled
// sections, the "+" button, the small text).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Anchor flags of UiRectGetAnchorFlags; 0 is centred both ways. "Top" is the edge at y = 0.
constexpr uint32_t UI_ANCHOR_LEFT = 2;
constexpr uint32_t UI_ANCHOR_TOP = 4;
constexpr uint32_t UI_ANCHOR_RIGHT = 8;
constexpr uint32_t UI_ANCHOR_BOTTOM = 16;

// The edges of its container a rectangle lies nearest to on each axis; without noCentre an
// axis whose centre lies nearer still anchors to neither edge.
uint32_t UiRectGetAnchorFlags(const float pos[2], const float size[2], const float container[2],
                              bool noCentre);

// Window placement handle of the layout customizing mode, a child of the windows' parent over
// the window with the target code. Broadcasts it hears: leave (it destroys itself) and show
// {flag}; a window preference change for its own window makes it follow the window again.
struct UiCtlPlaceParams {
    uint32_t targetCode;
    unsigned windowPref;
};
constexpr uint32_t UI_PLACE_MSG_LEAVE = 0x10000174;
constexpr uint32_t UI_PLACE_MSG_SHOW = 0x10000175; // arg: const uint32_t* flag

// Hit codes of the handle's sizing squares; UI_HIT_MOVE is the rest of it.
enum : uint32_t {
    UI_HIT_PLACE_LEFT_TOP = 4,
    UI_HIT_PLACE_RIGHT_TOP = 5,
    UI_HIT_PLACE_RIGHT_BOTTOM = 6,
    UI_HIT_PLACE_LEFT_BOTTOM = 7,
    UI_HIT_PLACE_TOP = 8,
    UI_HIT_PLACE_RIGHT = 9,
    UI_HIT_PLACE_BOTTOM = 10,
    UI_HIT_PLACE_LEFT = 11,
};

// Stat line: a name on the left and a value on the right.
constexpr uint32_t UI_STAT_MSG_SET_NAME = 70;   // arg: coded name
constexpr uint32_t UI_STAT_MSG_SET_TEXT = 71;   // arg: coded value
constexpr uint32_t UI_STAT_MSG_SET_NUMBER = 72; // arg: const int32_t*, shown with its sign text

// clang-format off
uint32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out);     // create: UiCtlPlaceParams*
uint32_t UiCtlStatProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiCtlSectionProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // titled panel
uint32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // base: game button "+"
uint32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, const void* arg, void* out); // base: static text
// clang-format on
