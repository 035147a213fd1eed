// The hint window: one tutorial notice of the view's hint queue, a coded text beside a picture
// or the icon of one of the player's skill-bar skills. It shows when the queue lets it, tells the
// skill bar which slot it is about, stays its display time (or the time its text takes to read)
// and fades out. A picture the archive cannot open leaves the hint without one.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
constexpr uint32_t GM_HINT_TEXT = 0;
constexpr uint32_t GM_HINT_PICTURE = 1;
constexpr uint32_t GM_HINT_SKILL = 2;

constexpr uint32_t GM_HINT_TIMER_END = 0;
constexpr uint32_t GM_HINT_SUBJECT_SKILL_FIRST = 6; // subjects 6-13 name hot keys 0-7
constexpr uint32_t GM_HINT_SUBJECT_SKILL_LAST = 13;
constexpr float GM_HINT_PICTURE_SIDE = 96;
constexpr float GM_HINT_SKILL_SIDE = 64;

// clang-format off
uint32_t GmHintProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const CharCliHintEvent*
// clang-format on
