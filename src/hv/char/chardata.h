// Character data: the packed appearance word, attribute point costs, the experience curve of
// skill points and the price ladder for learning skills. Pure functions; any thread.
#pragma once

#include <cstdint>

constexpr unsigned CHAR_APPEARANCE_SLOTS = 8;
constexpr unsigned CHAR_ATTRIB_LEVELS = 13; // levels 0-12; 12 is the top
constexpr uint32_t CHAR_ATTRIB_POINTS_NONE = 0xFFFFFFFF;

// The value masked to the slot's width and shifted into place; the caller ORs it in.
uint32_t CharDataAppearancePack(unsigned slot, uint32_t value);
uint32_t CharDataAppearanceUnpack(unsigned slot, uint32_t packed);

// Points a level costs when stepping down from it (0 at level 0) or up from it
// (CHAR_ATTRIB_POINTS_NONE at the top). Levels come from the server: one past the top
// counts as the top.
uint32_t CharDataAttribGetPointsDown(unsigned level);
uint32_t CharDataAttribGetPointsUp(unsigned level);

// Experience needed for skills skill points.
uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills);
// The requirements of the skill points experience reaches and of the next one.
void CharDataExperienceGetSkillRange(uint32_t experience, uint32_t* current, uint32_t* next);
// Price of learning the index-th skill; past the ladder, its last step.
uint32_t CharDataSkillGetLearnCost(unsigned index);
