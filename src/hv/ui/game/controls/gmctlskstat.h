// The skill stat: one cost or timing figure of a skill beside its small icon, with a tooltip
// naming what the figure is. The skill card, list rows and the skill tooltips show them.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Stat kinds; a stat's child code in the tooltips is its kind.
constexpr uint32_t GM_CTL_SKILL_STAT_NONE = 0;
constexpr uint32_t GM_CTL_SKILL_STAT_ADRENALINE = 1;
constexpr uint32_t GM_CTL_SKILL_STAT_FIVE = 2; // a fixed 5
constexpr uint32_t GM_CTL_SKILL_STAT_ENERGY = 3;
constexpr uint32_t GM_CTL_SKILL_STAT_SACRIFICE = 4;
constexpr uint32_t GM_CTL_SKILL_STAT_ACTIVATION = 5;
constexpr uint32_t GM_CTL_SKILL_STAT_RECHARGE = 6;
constexpr uint32_t GM_CTL_SKILL_STAT_UPKEEP = 7;
constexpr uint32_t GM_CTL_SKILL_STAT_OTHER = 8;
constexpr uint32_t GM_CTL_SKILL_STAT_SPECIAL_COST = 9;
constexpr uint32_t GM_CTL_SKILL_STAT_TYPES = 10;

constexpr uint32_t GM_CTL_SKILL_STAT_ICON_FILE = 9131; // 11 icons of 16 x 16 in 128 x 32
constexpr uint32_t GM_CTL_SKILL_STAT_CHILD_ICON = 0;
constexpr uint32_t GM_CTL_SKILL_STAT_CHILD_TEXT = 1;

// The create parameter (a pointer to it).
struct GmCtlSkillStatCreate {
    uint32_t skill;
    uint32_t kind; // below GM_CTL_SKILL_STAT_TYPES
};

// What a stat of a kind shows for a skill.
struct GmCtlSkillStatLook {
    uint32_t icon;      // index in the stat icons
    uint32_t tipTextId; // the tooltip's text, the figure its parameter
};

// The figures a card or list row shows for a skill, by column (GM_CTL_SKILL_STAT_NONE: none).
// Where the table gives a skill both costs, or an upkeep and a sacrifice, the energy and the
// upkeep show rather than the program stopping.
struct GmCtlSkillStatColumns {
    uint32_t cost; // energy or adrenaline
    uint32_t cast; // activation
    uint32_t recharge;
    uint32_t extra; // upkeep, sacrifice or special cost
};

// clang-format off
GmCtlSkillStatColumns GmCtlSkillStatGetColumns(uint32_t skill); // skill below SKILLS, non-zero
uint32_t          GmCtlSkillStatProc(const FrameMsgHdr* hdr, const void* arg, void* out);
GmCtlSkillStatLook GmCtlSkillStatGetLook(uint32_t kind);
const char16_t*   GmCtlSkillStatGetText(uint32_t skill, uint32_t kind); // coded, scratch buffer
const char16_t*   GmCtlSkillStatGetTip(uint32_t skill, uint32_t kind);  // coded, scratch buffer
// clang-format on
