// Notify text: a short centred notice that the notify-text queue shows one at a time. It waits
// unseen until its text is decoded and the queue lets it show, fades in, stays long enough to
// be read (at least 4 s; each start again adds a second) and fades out.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_NOTIFY_TEXT_CHILD = 0; // the static text
constexpr float GM_NOTIFY_TEXT_MIN_SECONDS = 4;
constexpr uint32_t GM_NOTIFY_TEXT_COLOR = 0xFFF0F0F0;

// clang-format off
// create: the event's record, whose first word is the notice's coded text.
uint32_t GmNotifyTextProc(const FrameMsgHdr* hdr, const void* arg, void* out);
float    GmNotifyTextGetShowSeconds(uint32_t frame);  // 0: not shown yet
// clang-format on
