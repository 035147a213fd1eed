/*
 * Turns the account's two content sets into four group masks by testing them against a fixed table
 * of rules, one for each pair of row and group. Each mask collects the rows granted under its
 * group, and a summary bit is added once all rows are done.
 */
#include "hv/mission/msncontent.h"

namespace {

constexpr unsigned CONTENT_ROWS = 5;

struct RowRule {
    uint32_t set1Low, set1High, set2Low, set2High;
};

// Only these bits of each word grant content; the rest of the sets mean other things.
constexpr uint32_t SET1_LOW_BITS = 0x70003F;
constexpr uint32_t SET1_HIGH_BITS = 0x700;
constexpr uint32_t SET2_LOW_BITS = 0x60000;
constexpr uint32_t SET2_HIGH_BITS = 3;

// Any one listed bit is enough: 0x9 for row 1 in group 1 accepts bit 0 or bit 3. An all-zero rule
// grants nothing.
const RowRule RULES[CONTENT_ROWS][MISSION_CONTENT_GROUPS] = {
    {{0x1, 0, 0, 0}, {0x9, 0, 0, 0}, {0x100000, 0, 0, 0}, {0, 0x100, 0, 0}},
    {{0x2, 0, 0, 0}, {0x12, 0, 0, 0}, {0x200000, 0, 0, 0}, {0, 0x200, 0, 0}},
    {{0x4, 0, 0, 0}, {0x24, 0, 0, 0}, {0x400000, 0, 0, 0}, {0, 0x400, 0, 0}},
    {{0, 0, 0x20000, 0}, {0, 0, 0x20000, 1}, {0, 0, 0x40000, 0}, {0, 0, 0x40000, 0}},
    {{0, 0, 0, 2}, {0, 0, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

bool Grants(const RowRule& rule, uint32_t set1Low, uint32_t set1High, uint32_t set2Low,
            uint32_t set2High) {
    if ((set1Low & rule.set1Low & SET1_LOW_BITS) || (set1High & rule.set1High & SET1_HIGH_BITS))
        return true;
    return (set2Low & rule.set2Low & SET2_LOW_BITS) || (set2High & rule.set2High & SET2_HIGH_BITS);
}

} // namespace

uint32_t MissionCliComputeContentMasks(uint32_t set2Low, uint32_t set2High, uint32_t set1Low,
                                       uint32_t set1High, uint32_t* group0, uint32_t* group1,
                                       uint32_t* group2, uint32_t* group3) {
    uint32_t* out[MISSION_CONTENT_GROUPS] = {group0, group1, group2, group3};
    for (uint32_t* mask : out)
        *mask = 0;
    for (unsigned row = 0; row < CONTENT_ROWS; ++row) {
        for (unsigned group = 0; group < MISSION_CONTENT_GROUPS; ++group) {
            // The shift starts at 2 to keep bit 0 free: the first row sets 0x2, the fifth 0x20.
            if (Grants(RULES[row][group], set1Low, set1High, set2Low, set2High))
                *out[group] |= 2u << row;
        }
    }
    // A mask of 0x4 becomes 0x5, while an empty one stays 0.
    for (uint32_t* mask : out) {
        if (*mask)
            *mask |= 1;
    }
    return *group3;
}
