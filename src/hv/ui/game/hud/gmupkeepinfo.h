// The tool tip over a maintained-effect icon: three fixed lines (the skill's name, the agent it
// is kept up on, an explanation). It keeps no state; its text is fixed for the tip's life and
// it never takes the mouse.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The create parameter, copied by the tool-tip machinery.
struct GmUpkeepInfoCreate {
    uint32_t buffId; // carried, not shown
    uint32_t skillId;
    uint32_t targetAgentId;
};

// Children: the three lines, top to bottom.
constexpr uint32_t GM_UPKEEP_INFO_SKILL = 0;
constexpr uint32_t GM_UPKEEP_INFO_TARGET = 1;
constexpr uint32_t GM_UPKEEP_INFO_NOTE = 2;
constexpr uint32_t GM_UPKEEP_INFO_SKILL_COLOR = 0xFFFFFF80;
constexpr uint32_t GM_UPKEEP_INFO_TEXT_NOT_CHARACTER = 704;
constexpr uint32_t GM_UPKEEP_INFO_TEXT_NOTE = 1114;

// clang-format off
uint32_t GmUpkeepInfoProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on
