// The cinematic effects: the view's child 1, over the whole playing screen while a scripted
// cinematic plays. Black letterbox bars, a skip button with the server's skip count, subtitles,
// a title label and full-screen colour fades, all driven by the cinematic client's game events.
// The events come from the server: one out of order (a second start, an end without a start, a
// count without its text) is taken as it comes, never as a programming error.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/notice/gmlabel.h"

// Children.
constexpr uint32_t CHILD_BUTTON_SKIP = 0;
constexpr uint32_t CHILD_IMAGE_BAR_BOTTOM = 1;
constexpr uint32_t CHILD_IMAGE_BAR_TOP = 2;
constexpr uint32_t CHILD_IMAGE_FADE = 3;
constexpr uint32_t CHILD_LABEL = 4;
constexpr uint32_t CHILD_TEXT_SKIP_COUNT = 5;
constexpr uint32_t CHILD_TEXT_SUBTITLE = 6;

constexpr uint32_t GM_CINEMATIC_TIMER_SUBTITLE = 0;
constexpr uint32_t GM_CINEMATIC_KEY_BARS = 66; // a privileged player's key: bars on and off
constexpr uint32_t GM_CINEMATIC_KEY_FLAGS = 0x29;
constexpr uint32_t GM_CINEMATIC_KEY_MODS = 0x6;

// The letterbox event the cinematic client's range keeps: {flag} bars on or off.
constexpr uint32_t GM_MSG_CINEMATIC_BARS = 0x10000078;

// Texts.
constexpr uint32_t GM_CINEMATIC_TEXT_SKIP = 755;
constexpr uint32_t GM_CINEMATIC_TEXT_SKIP_COUNT = 756;
constexpr uint32_t GM_CINEMATIC_TEXT_START_TITLE = 47340;
constexpr uint32_t GM_CINEMATIC_TEXT_START_SUBTITLE = 47341;
constexpr float GM_CINEMATIC_START_LABEL_SECONDS = 5000;
constexpr uint32_t GM_CINEMATIC_BLACK = 0xFF000000;
constexpr uint32_t GM_CINEMATIC_FADE_OP = 7;

// The label request the cinematic hands the floating labels: title, subtitle, emphasis, display
// seconds, colour.
using GmCinematicLabel = GmLabelRequest;

// clang-format off
uint32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
float    GmCinematicBarHeight(FramePoint screen);     // one letterbox bar for a root of that size
void     GmCinematicGetBarInsets(float insets[4]);    // {0, bar, 0, bar}: left, lower, right, upper
// clang-format on
