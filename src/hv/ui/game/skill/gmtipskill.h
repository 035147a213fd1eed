// The skill tooltip: one skill's name with a small figure for each of its costs and timings on
// one row, its description below, optionally followed by a hint about a hero's use of the
// skill. Windows attach it with FrameSetTooltip(frame, 0, GmTipSkillProc, &create,
// sizeof create).
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The create parameter: five words.
struct TipSkillMsgCreate {
    static constexpr uint32_t FLAG_SHOW_HERO_HINT = 1;      // hint text 54515
    static constexpr uint32_t FLAG_SHOW_ENABLE_AI_HINT = 2; // hint text 56680
    static constexpr uint32_t POWER_AGENT = 0;              // the agent's current rank
    static constexpr uint32_t POWER_RANGE = 1;              // every rank as ranges
    static constexpr uint32_t POWER_VALUE = 2;              // the given rank
    uint32_t skillId;                                       // non-zero
    uint32_t m_tipSkillFlags;                               // at most one of the flags
    uint32_t m_powerType;
    uint32_t agentId;    // POWER_AGENT's agent
    uint32_t powerValue; // POWER_VALUE's rank
};

// Child codes: the stats by their kind (0-9), then the texts.
constexpr uint32_t GM_TIP_SKILL_DESCRIPTION = 11;
constexpr uint32_t GM_TIP_SKILL_NAME = 12;
constexpr uint32_t GM_TIP_SKILL_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t GM_TIP_SKILL_DESCRIPTION_COLOR = 0xFFF0F0F0;
constexpr uint32_t GM_TIP_SKILL_HINT_KEY = 208; // the key command the hints name
constexpr float GM_TIP_SKILL_MIN_WIDTH = 200;
constexpr float GM_TIP_SKILL_STAT_MIN_WIDTH = 35;

// clang-format off
uint32_t        GmTipSkillProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// The description the tooltip shows for its create parameter, as coded text.
const char16_t* GmTipSkillDescription(const TipSkillMsgCreate& create);
// clang-format on
