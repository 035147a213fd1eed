// The animation monitor ("AnimMonitor", child 0 of the game view): a diagnostic dialog that
// lists, one row per agent, the agent id, its name and the sequence and animation it plays,
// from report events. Closing it only hides it; it shows again with the next report.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_ANIM_EVENT_GONE = 0x10000016; // the agent id

// The report record (event 0x10000015 and a row's create parameter).
struct GmAnimReport {
    uint32_t agent;
    const char16_t* codedName;
    const char16_t* sequence;  // plain text
    const char16_t* animation; // plain text
};

// Children of the monitor and of a row.
enum : uint32_t {
    GM_ANIM_HEADER_FIRST = 0, // 0-3: "Agent", "Name", "Sequence", "Animation"
    GM_ANIM_PANEL = 4,
    GM_ANIM_VIEW = 5,
};
constexpr uint32_t GM_ANIM_COLUMNS = 4;

// A column's x and width for the available width.
struct GmAnimColumn {
    float x, width;
};

// clang-format off
uint32_t     GmAnimMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t     GmAnimMonitorRowProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmAnimColumn GmAnimMonitorColumn(uint32_t column, float width);
uint32_t     GmAnimMonitorRow(uint32_t monitor, uint32_t agent); // the row frame; 0: none
// clang-format on
