// Small dialogs of the game interface built on the game message dialog: the network wait,
// shown only when a server keeps the player waiting more than three seconds, and the
// countdown question that answers by itself when its time runs out.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_TEXT_CANCEL = 24;
constexpr uint32_t UI_TEXT_NET_WAIT = 342;
constexpr uint32_t UI_TEXT_COUNTDOWN = 1416;       // {the question, the seconds left}
constexpr uint32_t DLG_NET_WAIT_NOTIFY_CANCEL = 7; // its one button

// clang-format off
// Network wait: no create parameter; notification 7 is its one button; it stays open until
// its owner destroys it.
uint32_t DlgNetCancelProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// Countdown: create parameter = the question's coded text; notification 11 is button 6,
// 9 is button 4 or the time running out.
uint32_t DlgTimeoutProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void     DlgTimeoutStart(uint32_t dialogId, uint32_t seconds); // the first number shows at once
// Options dialog: not built yet; it stands in as a frame that draws nothing and stays until
// its owner destroys it.
uint32_t DlgOptionsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
