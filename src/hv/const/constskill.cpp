/*
 * Reads the skill table and derives rules from it: energy costs, values scaled by rank, and the
 * bar slots that clash with a skill. Lookups by id go through ConstSkillGet, which prefers
 * installed test rows to the generated ones, so the bar rules follow a swap. The two sorted lists
 * do not: they are built once, on first request, from the generated rows.
 */
#include "hv/const/constskill.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "hv/const/constgenrows.h"

namespace {

// Borrowed, not owned: the array must stay alive until another pointer or null is installed.
const ConstSkillRow* s_testSkillRows = nullptr;

const int32_t s_energyTable[CONST_SKILL_ENERGY_STEPS] = {0,  1,  2,  3,  4,  5,  6,   7,   8, 9,
                                                         10, 15, 25, 40, 60, 90, 135, 200, -1};

// Limited skills may stand three times on a bar: the third earlier match is a conflict.
constexpr unsigned LIMITED_ALLOWED = 2;

struct SortedSkills {
    const ConstSkillRow* byAttribute[CONST_SKILLS];
    const ConstSkillRow* byProfession[CONST_SKILLS];
};

SortedSkills* BuildSorted() {
    static SortedSkills sorted;
    const ConstSkillRow* rows = ConstGenSkillRows();
    for (uint32_t i = 0; i < CONST_SKILLS; ++i)
        sorted.byAttribute[i] = sorted.byProfession[i] = &rows[i];
    auto byByte = [](unsigned b) {
        return [b](const ConstSkillRow* x, const ConstSkillRow* y) {
            return ConstSkillByte(*x, b) < ConstSkillByte(*y, b);
        };
    };
    std::sort(sorted.byAttribute, sorted.byAttribute + CONST_SKILLS,
              byByte(CONST_SKILL_BYTE_ATTRIBUTE));
    std::sort(sorted.byProfession, sorted.byProfession + CONST_SKILLS,
              byByte(CONST_SKILL_BYTE_PROFESSION));
    return &sorted;
}

SortedSkills* Sorted() {
    // The initialiser runs on the first call only, and the language makes concurrent first callers
    // wait for it.
    static SortedSkills* sorted = BuildSorted();
    return sorted;
}

bool ExcludingGroups(uint8_t a, uint8_t b) {
    return (a == CONST_SKILL_GROUP_A && b == CONST_SKILL_GROUP_B) ||
           (a == CONST_SKILL_GROUP_B && b == CONST_SKILL_GROUP_A);
}

} // namespace

const ConstSkillRow* ConstSkillGet(uint32_t skill) {
    ASSERTMSG(skill < CONST_SKILLS, "index < arrsize(s_skill)");
    return &(s_testSkillRows ? s_testSkillRows : ConstGenSkillRows())[skill];
}

void ConstSkillSetRowsForTest(const ConstSkillRow* rows) {
    s_testSkillRows = rows;
}

const int32_t* ConstSkillGetEnergy(unsigned index) {
    ASSERTMSG(index < CONST_SKILL_ENERGY_STEPS, "index < arrsize(s_energyTable)");
    return &s_energyTable[index];
}

int32_t ConstSkillScale(uint32_t rank, int32_t value0, int32_t value15) {
    // A straight line through rank 0 and rank 15 that goes on past 15. Rank 12 from 5 to 20 gives
    // 5 + 12 = 17; rank 20 from 0 to 15 gives 20.
    const int32_t value = value0 + MathRoundToInt(float(value15 - value0) * float(rank) / 15.0f);
    return value < 0 ? 0 : value;
}
int32_t ConstSkillScaleValue(uint32_t rank, int32_t value0, int32_t value15) {
    return ConstSkillScale(rank, value0, value15);
}

uint32_t ConstSkillBarConflicts(uint32_t skill, unsigned slot,
                                const uint32_t bar[CONST_SKILL_BAR]) {
    ASSERTMSG(skill < CONST_SKILLS, "skill < arrsize(s_skill)");
    const ConstSkillRow& row = *ConstSkillGet(skill);
    const uint32_t flags = row.words[CONST_SKILL_WORD_FLAGS];
    const uint8_t group = ConstSkillByte(row, CONST_SKILL_BYTE_GROUP);
    uint32_t mask = 0;
    unsigned limitedMatches = 0;
    // Walking from the last slot down decides which limited skills are tolerated: with matches in
    // slots 7, 6 and 5, the first two pass and slot 5 is flagged.
    for (unsigned hotkey = CONST_SKILL_BAR; hotkey-- > 0;) {
        // The no-skill id 3433 fails here too, so it cannot stand for an empty slot.
        ASSERTMSG(bar[hotkey] < CONST_SKILLS, "hotkeySkills[hotkey] < arrsize(s_skill)");
        // A copy of the skill itself is settled here alone, the target slot included: copies in
        // slots 2 and 5 give mask 0x24.
        if (bar[hotkey] == skill) {
            if (!(flags & CONST_SKILL_FLAG_REPEATS))
                mask |= 1u << hotkey;
            continue;
        }
        const ConstSkillRow& other = *ConstSkillGet(bar[hotkey]);
        const uint32_t otherFlags = other.words[CONST_SKILL_WORD_FLAGS];
        // The skill in the target slot is about to be replaced, so it counts neither as a second
        // elite nor towards the limited ones.
        if (hotkey != slot) {
            if (flags & otherFlags & CONST_SKILL_FLAG_ELITE)
                mask |= 1u << hotkey;
            else if (flags & otherFlags & CONST_SKILL_FLAG_LIMITED) {
                if (limitedMatches >= LIMITED_ALLOWED)
                    mask |= 1u << hotkey;
                ++limitedMatches;
            }
        }
        if (ExcludingGroups(group, ConstSkillByte(other, CONST_SKILL_BYTE_GROUP)))
            mask |= 1u << hotkey;
    }
    return mask;
}
uint32_t ConstSkillGetBarConflicts(uint32_t skill, unsigned slot,
                                   const uint32_t bar[CONST_SKILL_BAR]) {
    return ConstSkillBarConflicts(skill, slot, bar);
}

bool ConstSkillIsSpecialType(uint32_t type) {
    return type == 3 || type == 15 || type == 16 || type == 20;
}

const ConstSkillRow* const* ConstSkillGetByAttribute() {
    return Sorted()->byAttribute;
}
const ConstSkillRow* const* ConstSkillGetByProfession() {
    return Sorted()->byProfession;
}
