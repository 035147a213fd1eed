// Skill table: one row of 40 words per skill id. The table's content is not part of the
// program yet, so every lookup finds no skill; callers treat a missing row as an unknown skill.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_SKILLS = 3433;
constexpr unsigned CONST_SKILL_WORDS = 40;
constexpr unsigned CONST_SKILL_WORD_ICON = 35;     // archive file id of the icon
constexpr unsigned CONST_SKILL_WORD_ICON_ALT = 36; // the icon of the alternate-content territories

struct ConstSkillRow {
    uint32_t words[CONST_SKILL_WORDS];
};

// clang-format off
const ConstSkillRow* ConstSkillGet(uint32_t skill); // null when no such skill is known
// clang-format on
