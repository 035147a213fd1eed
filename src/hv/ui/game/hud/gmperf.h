// The performance display: with the command-line flag "perf", a line of the drawing rate and
// network traffic refreshed once a second, and a sound graph fed every frame. The refresh timer
// and the graph live while a performance frame does.
#pragma once

#include <cstdint>
#include <string>

#include "base/rtl/handle.h"
#include "engine/frame/frameapi.h"

constexpr uint32_t GM_PERF_TEXT = 1115; // {rate} fps {batches} {bytes/s}
constexpr uint32_t GM_PERF_LAYER = 6;
constexpr uint32_t GM_PERF_SERIES = 5;

// clang-format off
uint32_t     GmPerfProc(const FrameMsgHdr* hdr, const void* arg, void* out);
void         GmPerfRefresh();                              // the once-a-second step
std::u16string GmPerfGetDecodedText(uint32_t frame);       // empty until decoded
HandleRec*   GmPerfGetSoundGraph();                        // null without a performance frame
bool         GmPerfTimerRunning();
// The five values the graph takes, from the sound layer's statistics.
void         GmPerfSoundValues(float values[GM_PERF_SERIES]);
// clang-format on
