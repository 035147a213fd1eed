// The blurb window: a notice popup the game view's "Blurb" queue creates. It lists the
// character client's notices as bulleted lines, fades in when its queue lets it, stays 21
// seconds and fades out. Its queue decides when it may show (notifications 9 and 10) and
// removes it when it reports done (7) or hidden (8).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_BLURB_LIST = 0;
constexpr uint32_t GM_BLURB_MSG_SHOW = 70;
constexpr uint32_t GM_BLURB_MSG_HIDE = 71; // out: uint32_t, 0
constexpr uint32_t GM_BLURB_TIMER_SHOWN = 0;
constexpr uint32_t GM_BLURB_TIMER_FADED = 1;
constexpr float GM_BLURB_SHOWN_SECONDS = 21;
constexpr float GM_BLURB_WIDTH_MAX = 500;
constexpr uint32_t GM_BLURB_SOUND = 144773;

// Notice flags.
constexpr uint32_t GM_BLURB_NOTICE_HIGHLIGHT = 0x1; // no bullet, highlighted
constexpr uint32_t GM_BLURB_NOTICE_CLEARS = 0x2;    // empties the list first

// An entry's children and message.
constexpr uint32_t GM_BLURB_ENTRY_TEXT = 0;
constexpr uint32_t GM_BLURB_ENTRY_BULLET = 1;
constexpr uint32_t GM_BLURB_ENTRY_MSG_BULLET = 70; // arg: nonzero shows the bullet

// clang-format off
uint32_t GmBlurbProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmBlurbEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: CharCliTextListEvent*
// clang-format on
