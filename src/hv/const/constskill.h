// Skill table: one row of 40 words per skill id (3433 rows; 3433 also means no skill),
// the energy costs, the rules of a skill bar and value scaling by rank. A skill id past
// the table is a programming error: callers bound ids that come from a server first.
//
// Row layout (word w, or byte b of the row):
//   w0 id, w1 chapter (0-5), w2 reserved, w3 type, w4 flags, w5 combo requirement (low five
//   bits), w6 weapon requirement (mask of weapon kinds), w7 attack compatibility, w8 upkeep
//   (0x20000 = energy upkeep), w9 recharge seconds (0x7FFFFFFF special);
//   b40 profession (0-10), b41 attribute (51 = none), b42 bar group (5 and 6 exclude each
//   other), b43 title (48 = none); b44 combo provided (0 none, 1-3), b45 special cost, b46
//   energy index (< 19), b47 health sacrifice (percent); b48 target type, b49-b50 reserved,
//   b51 1 for a skill players can have (0 for the others);
//   w13 adrenaline (in 1/25 strikes), w14 activation seconds (float bits), w15 base skill
//   (3433 = none), w16 counterpart skill (3433 = none), w17-w22 three {rank 0, rank 15}
//   value pairs (the first pair is the description's third parameter, the next two its
//   first and second), w23-w28 reserved, w29-w34 six effect ids (2077 = none), w35 icon file
//   id, w36 icon of the alternate-content territories (0 = none), w37 name, w38 concise
//   description, w39 full description string ids.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_SKILLS = 3433;
constexpr uint32_t SKILLS = CONST_SKILLS;
constexpr unsigned CONST_SKILL_WORDS = 40;
constexpr unsigned CONST_SKILL_WORD_ID = 0;
constexpr unsigned CONST_SKILL_WORD_CHAPTER = 1;
constexpr unsigned CONST_SKILL_WORD_TYPE = 3;
constexpr unsigned CONST_SKILL_WORD_FLAGS = 4;
constexpr unsigned CONST_SKILL_WORD_COMBO_REQUIREMENT = 5;
constexpr unsigned CONST_SKILL_WORD_WEAPON_REQUIREMENT = 6;
constexpr unsigned CONST_SKILL_WORD_ATTACK_COMPATIBILITY = 7;
constexpr unsigned CONST_SKILL_WORD_UPKEEP = 8;
constexpr unsigned CONST_SKILL_WORD_RECHARGE = 9;
constexpr unsigned CONST_SKILL_BYTE_PROFESSION = 40;
constexpr unsigned CONST_SKILL_BYTE_ATTRIBUTE = 41;
constexpr unsigned CONST_SKILL_BYTE_GROUP = 42;
constexpr unsigned CONST_SKILL_BYTE_TITLE = 43;
constexpr unsigned CONST_SKILL_BYTE_COMBO_PROVIDED = 44;
constexpr unsigned CONST_SKILL_BYTE_SPECIAL_COST = 45;
constexpr unsigned CONST_SKILL_BYTE_ENERGY_INDEX = 46;
constexpr unsigned CONST_SKILL_BYTE_HEALTH_SACRIFICE = 47;
constexpr unsigned CONST_SKILL_BYTE_TARGET_TYPE = 48;
constexpr unsigned CONST_SKILL_BYTE_PLAYER = 51;
constexpr unsigned CONST_SKILL_WORD_ADRENALINE = 13;
constexpr unsigned CONST_SKILL_WORD_ACTIVATION = 14;
constexpr unsigned CONST_SKILL_WORD_BASE_SKILL = 15;
constexpr unsigned CONST_SKILL_WORD_COUNTERPART = 16;
constexpr unsigned CONST_SKILL_WORD_VALUES = 17;  // three pairs
constexpr unsigned CONST_SKILL_WORD_EFFECTS = 29; // six effect ids
constexpr unsigned CONST_SKILL_EFFECTS = 6;
constexpr unsigned CONST_SKILL_WORD_ICON = 35;     // archive file id of the icon
constexpr unsigned CONST_SKILL_WORD_ICON_ALT = 36; // the icon of the alternate-content territories
constexpr unsigned CONST_SKILL_WORD_NAME = 37;
constexpr unsigned CONST_SKILL_WORD_CONCISE = 38;
constexpr unsigned CONST_SKILL_WORD_DESCRIPTION = 39;

constexpr uint32_t CONST_SKILL_FLAG_TOUCH = 0x2;            // used at touch range
constexpr uint32_t CONST_SKILL_FLAG_ELITE = 0x4;            // at most one on a bar
constexpr uint32_t CONST_SKILL_FLAG_HALF_RANGE = 0x8;       // half the usual range
constexpr uint32_t CONST_SKILL_FLAG_REPEATS = 0x10;         // may stand twice on a bar
constexpr uint32_t CONST_SKILL_FLAG_LIMITED = 0x80000;      // at most three on a bar
constexpr uint32_t CONST_SKILL_FLAG_LINKED = 0x400000;      // a variant of its base skill (w15)
constexpr uint32_t CONST_SKILL_FLAG_ALT_WORDING = 0x800000; // type 6's other type line
constexpr uint32_t CONST_SKILL_FLAG_RESTRICTED = 0x2000000; // barred where a mission bars limited
constexpr uint32_t CONST_SKILL_ATTRIBUTE_NONE = 51;
constexpr uint32_t CONST_SKILL_TITLE_NONE = 48;
constexpr uint32_t CONST_SKILL_EFFECT_NONE = 2077;
constexpr unsigned CONST_SKILL_ENERGY_STEPS = 19;
constexpr unsigned CONST_SKILL_BAR = 8;
constexpr uint8_t CONST_SKILL_GROUP_A = 5; // groups that exclude each other on a bar
constexpr uint8_t CONST_SKILL_GROUP_B = 6;

struct ConstSkillRow {
    uint32_t words[CONST_SKILL_WORDS];
};
using ConstSkillData = ConstSkillRow;

// Byte b of a row, counting the words little-end first.
inline uint8_t ConstSkillByte(const ConstSkillRow& row, unsigned b) {
    return uint8_t(row.words[b / 4] >> (8 * (b % 4)));
}

// clang-format off
const ConstSkillRow*  ConstSkillGet(uint32_t skill);              // skill < 3433
const int32_t*        ConstSkillGetEnergy(unsigned index);        // index < 19; -1 is the last step
int32_t               ConstSkillScale(uint32_t rank, int32_t value0, int32_t value15); // never below 0
int32_t               ConstSkillScaleValue(uint32_t rank, int32_t value0, int32_t value15); // the same
// Mask of bar slots that conflict with putting skill into slot of the 8-skill bar.
uint32_t              ConstSkillBarConflicts(uint32_t skill, unsigned slot, const uint32_t bar[CONST_SKILL_BAR]);
uint32_t              ConstSkillGetBarConflicts(uint32_t skill, unsigned slot, const uint32_t bar[CONST_SKILL_BAR]);
bool                  ConstSkillIsSpecialType(uint32_t type);     // 3, 15, 16 and 20
// All skill rows sorted by attribute, or by profession (order within a key not fixed).
const ConstSkillRow* const* ConstSkillGetByAttribute();
const ConstSkillRow* const* ConstSkillGetByProfession();
// Tests: 3433 rows read by ConstSkillGet in place of the built table until called with null.
void                  ConstSkillSetRowsForTest(const ConstSkillRow* rows);
// clang-format on
