// Character data: appearance fields, attribute costs, the skill-point curve and its inverse,
// and the learning ladder.
#include <gtest/gtest.h>

#include "hv/char/chardata.h"

namespace {

TEST(CharData, AppearanceFieldsPackAndUnpackAtTheirBits) {
    const struct {
        unsigned slot;
        uint32_t value;
        uint32_t packed;
    } cases[] = {
        {0, 31, 0x000F8000}, {1, 31, 0x00007C00}, {2, 63, 0x3F000000}, {3, 40, 0x00800000},
        {4, 3, 0xC0000000},  {5, 15, 0x0000001E}, {6, 1, 0x00000001},  {7, 31, 0x000003E0},
        {6, 2, 0x00000000}, // wider than the field: only the low bit is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(CharDataAppearancePack(c.slot, c.value), c.packed);
        EXPECT_EQ(CharDataAppearanceUnpack(c.slot,
                                           c.packed | ~CharDataAppearancePack(c.slot, 0xFFFFFFFF)),
                  CharDataAppearanceUnpack(c.slot, c.packed));
    }
    EXPECT_EQ(CharDataAppearanceUnpack(4, 0xC0000000), 3u);
    EXPECT_EQ(CharDataAppearanceUnpack(3, 0x00800000), 8u);

    // The eight fields tile the word: each bit belongs to exactly one slot.
    uint32_t all = 0;
    for (unsigned slot = 0; slot < CHAR_APPEARANCE_SLOTS; ++slot) {
        const uint32_t field = CharDataAppearancePack(slot, 0xFFFFFFFF);
        EXPECT_EQ(all & field, 0u) << slot;
        all |= field;
    }
    EXPECT_EQ(all, 0xFFFFFFFFu);
}

TEST(CharDataDeathTest, AppearanceSlotPastTheTableIsAProgrammingError) {
    EXPECT_DEATH(CharDataAppearancePack(8, 1), "slot < arrsize");
}

TEST(CharData, AttributeCostsUpAndDown) {
    const struct {
        unsigned level;
        uint32_t up, down;
    } cases[] = {
        {0, 1, 0},
        {1, 2, 1},
        {7, 9, 7},
        {11, 20, 16},
        {12, CHAR_ATTRIB_POINTS_NONE, 20},
        {13, CHAR_ATTRIB_POINTS_NONE, 20}, // server levels past the top count as the top
        {0xFFFFFFFF, CHAR_ATTRIB_POINTS_NONE, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(CharDataAttribGetPointsUp(c.level), c.up);
        EXPECT_EQ(CharDataAttribGetPointsDown(c.level), c.down);
    }
}

TEST(CharData, SkillRangeFindsTheBracketOfTheExperience) {
    const struct {
        uint32_t experience, current, next;
    } cases[] = {
        {0, 0, 2000},
        {1999, 0, 2000},
        {2000, 2000, 4600},
        {4599, 2000, 4600},
        {4600, 4600, 7800},
        {100000, 93000, 104000},
        {168000, 168000, 182600},
        {182599, 168000, 182600}, // last step of the quadratic part
        {182600, 182600, 197600}, // first of the linear part
        {197599, 182600, 197600},
        {1000000, 992600, 1007600},
        {0xFFFFFFFF, 4294952600u, 0xFFFFFFFF}, // the next requirement no longer fits a word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.experience);
        uint32_t current = 1, next = 1;
        CharDataExperienceGetSkillRange(c.experience, &current, &next);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(next, c.next);
    }
}

TEST(CharData, SkillRangeAgreesWithTheCurveAtEveryStep) {
    // Each requirement and the experience just below it fall into adjacent brackets, which
    // catches a rounding slip in the square-root inverse.
    for (uint32_t n = 1; n < 60; ++n) {
        SCOPED_TRACE(n);
        const uint32_t r = CharDataExperienceGetSkillRequirement(n);
        uint32_t current, next;
        CharDataExperienceGetSkillRange(r, &current, &next);
        EXPECT_EQ(current, r);
        EXPECT_EQ(next, CharDataExperienceGetSkillRequirement(n + 1));
        CharDataExperienceGetSkillRange(r - 1, &current, &next);
        EXPECT_EQ(current, CharDataExperienceGetSkillRequirement(n - 1));
        EXPECT_EQ(next, r);
    }
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(21), 168000u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(22), 182600u);
}

TEST(CharData, LearnCostLadder) {
    const struct {
        unsigned index;
        uint32_t cost;
    } cases[] = {{0, 50},   {5, 100},   {6, 125},   {14, 475},
                 {19, 900}, {20, 1000}, {21, 1000}, {35, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(CharDataSkillGetLearnCost(c.index), c.cost) << c.index;
}

} // namespace
