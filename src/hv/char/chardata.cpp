/*
 * Computes character numbers from constant tables and one formula; nothing here keeps state
 * between calls. Packing and unpacking share a slot row for shift and width, so they mirror each
 * other. Attribute and learning costs are table reads with the index held to the last entry, while
 * a slot past its table asserts. The skill range inverts the requirement curve to estimate a point
 * count, then uses the curve itself for both ends of the bracket.
 */
#include "hv/char/chardata.h"

#include <cmath>
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

struct AppearanceSlot {
    unsigned slot;
    unsigned shift;
    unsigned bits;
};

// Row n describes slot n; together the fields cover the word exactly once.
constexpr AppearanceSlot s_appearanceSlot[CHAR_APPEARANCE_SLOTS] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// Entry n is the price of going from level n to n + 1, so the price for stepping down from level n
// sits at n - 1.
constexpr uint32_t s_attribPoints[CHAR_ATTRIB_LEVELS] = {
    1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, CHAR_ATTRIB_POINTS_NONE,
};

constexpr uint32_t s_learnCost[] = {
    50,  60,  70,  80,  90,  100, 125, 150, 175, 200,  250,
    300, 350, 400, 475, 550, 625, 700, 800, 900, 1000,
};

// Below this the curve is quadratic, from it on linear.
constexpr uint32_t SKILL_CURVE_KNEE = 22;
// Both formulas give this at 22: (300 * 22 + 1700) * 22 and 15000 * 22 - 147400. The three must
// change together, or the curve jumps at the knee.
constexpr uint32_t SKILL_CURVE_KNEE_EXPERIENCE = 182600;

const AppearanceSlot& SlotRow(unsigned slot) {
    ASSERTMSG(slot < std::size(s_appearanceSlot), "slot < arrsize(s_appearanceSlot)");
    const AppearanceSlot& data = s_appearanceSlot[slot];
    ASSERTMSG(data.slot == slot, "data.slot == slot");
    return data;
}

uint32_t SlotMask(const AppearanceSlot& data) {
    // Shifting a 32-bit word by 32 is undefined, so a full-width field gets its mask directly.
    return data.bits >= 32 ? 0xFFFFFFFFu : (1u << data.bits) - 1;
}

unsigned ClampLevel(unsigned level) {
    return level < std::size(s_attribPoints) ? level : unsigned(std::size(s_attribPoints) - 1);
}

} // namespace

uint32_t CharDataAppearancePack(unsigned slot, uint32_t value) {
    const AppearanceSlot& data = SlotRow(slot);
    return (value & SlotMask(data)) << data.shift;
}

uint32_t CharDataAppearanceUnpack(unsigned slot, uint32_t packed) {
    const AppearanceSlot& data = SlotRow(slot);
    return (packed >> data.shift) & SlotMask(data);
}

uint32_t CharDataAttribGetPointsDown(unsigned level) {
    level = ClampLevel(level);
    return level == 0 ? 0 : s_attribPoints[level - 1];
}

uint32_t CharDataAttribGetPointsUp(unsigned level) {
    return s_attribPoints[ClampLevel(level)];
}

uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills) {
    if (skills < SKILL_CURVE_KNEE)
        return (300u * skills + 1700u) * skills;
    // Past what a word holds the requirement stays at its largest value, so that the next
    // point is never cheaper than the current one.
    const uint64_t wide = 15000ull * skills - 147400u;
    return wide > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(wide);
}

void CharDataExperienceGetSkillRange(uint32_t experience, uint32_t* current, uint32_t* next) {
    ASSERT(current && next);
    uint32_t skills;
    if (experience >= SKILL_CURVE_KNEE_EXPERIENCE) {
        // Widened first, because adding 147400 to an experience near the top of a word would wrap.
        skills = uint32_t((uint64_t(experience) + 147400u) / 15000u);
    } else {
        // Inverse of 300n^2 + 1700n = e, then one step of correction for rounding.
        const double root = std::sqrt(1200.0 * experience + 2890000.0);
        // Experience 1999 gives a root of about 2299.7, rounds to 600 and so yields 1 point; the
        // requirement of 2000 then corrects it to 0.
        skills = uint32_t(std::lround(root - 1700.0)) / 600u;
        if (experience < CharDataExperienceGetSkillRequirement(skills))
            --skills;
        else if (experience >= CharDataExperienceGetSkillRequirement(skills + 1))
            ++skills;
    }
    ASSERTMSG(experience >= CharDataExperienceGetSkillRequirement(skills),
              "experience >= CharDataExperienceGetSkillRequirement(skills)");
    *current = CharDataExperienceGetSkillRequirement(skills);
    *next = CharDataExperienceGetSkillRequirement(skills + 1);
}

uint32_t CharDataSkillGetLearnCost(unsigned index) {
    return s_learnCost[index < std::size(s_learnCost) ? index : std::size(s_learnCost) - 1];
}
