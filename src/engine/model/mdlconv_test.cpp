/*
 * Holds the value conversions of mdlconv to tables of inputs and expected results. The tests share
 * no state and can run in any order; those for multi-step conversions loop over a local case table
 * and print the failing input, mostly in hex, with the mismatch. The rows sit at the places a
 * change is likely to break: clamp limits, first index past a table, ignored bits, and flags that
 * cancel in a fixed order.
 */
#include "engine/model/mdlconv.h"

#include <gtest/gtest.h>

#include <cmath>

// Row two: size is max(2 * 300, 200) = 600, and 600 * 5.2083335 / 0.767327 gives 4072.58. The two
// NaN rows take different ways: a NaN radius survives std::max and fails the floor test, while a
// NaN top loses to 0 and gives distance 0.
TEST(ModelConv, DefaultImpostorDistanceClamps) {
    struct Case {
        float radius, top, expect, tolerance;
    } cases[] = {
        {10, 150, 3000, 0},                               // 1018.14 is below the floor
        {300, 200, 4072.58f, 0.01f},                      // twice the radius wins over the top
        {0, 2000, 13575.26f, 0.01f}, {5000, 0, 16000, 0}, // above the ceiling
        {std::nanf(""), 0, 3000, 0},                      // file data: never NaN
        {0, std::nanf(""), 3000, 0},
    };
    // A tolerance of 0 demands the exact value, which suits the clamped rows.
    for (const Case& c : cases)
        EXPECT_NEAR(ModelDefaultImpostorDistance(c.radius, c.top), c.expect, c.tolerance)
            << "radius " << c.radius << " top " << c.top;
}

// Last row: 0x1F3012 gives 0x010 << 4 = 0x100, bits 12-13 as 0x30 and the low digit 2, so 0x132;
// the bits above are dropped.
TEST(ModelConv, FvfFromFileMovesBitGroups) {
    struct Case {
        uint32_t file, expect;
    } cases[] = {
        {0x3001, 0x31}, {0xF0, 0xF00}, {0xC000, 0}, {0xF, 0xF}, {0xFF0, 0xFF00}, {0x1F3012, 0x132},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelFvfFromFile(c.file), c.expect) << std::hex << c.file;
}

// 0x06 also raises 0x40000, which neither bit does alone. The two top bits convert to nothing.
TEST(ModelConv, MaterialFlagTable) {
    struct Case {
        uint8_t file;
        uint32_t graphics, secondary;
    } cases[] = {
        {0x01, 0x80, 0},      {0x02, 0x20000, 0x2}, {0x04, 0x80000, 0},
        {0x06, 0xE0000, 0x2}, {0x08, 0x40, 0},      {0x10, 0, 0x4},
        {0x20, 0, 0x8},       {0xC0, 0, 0},         {0x3F, 0xE00C0, 0xE},
    };
    for (const Case& c : cases) {
        ModelMaterialFlags flags = ModelConvertMaterialFlags(c.file);
        EXPECT_EQ(flags.graphics, c.graphics) << std::hex << unsigned(c.file);
        EXPECT_EQ(flags.secondary, c.secondary) << std::hex << unsigned(c.file);
    }
}

TEST(ModelConv, TextureFlagTable) {
    struct Case {
        uint32_t file, expect;
    } cases[] = {
        {0x1 | 0x4, 0x1 | 0x8},                  // 0x4 moves to 0x8, which keeps 0x1
        {0x2 | 0x8, 0x2 | 0x20},                 // 0x8 moves to 0x20
        {0x1 | 0x800, 0x1 | 0x10},               // 0x800 moves to 0x10
        {0x1 | 0x1000, 0x1 | 0x40},              // 0x1000 moves to 0x40
        {0x1, 0},                                // 0x1 alone is cleared
        {0x4, 0},                                // without 0x1 or 0x2 the group is cleared
        {0x1 | 0x2 | 0x4, 0},                    // 0x1 with 0x2 cancels, then 0x8 goes with it
        {0x1 | 0x4 | 0x8, 0},                    // 0x8 with 0x20 cancels, nothing left beside 0x1
        {0x1 | 0x4 | 0x800 | 0x1000, 0x1 | 0x8}, // 0x10 with 0x40 cancels
        {0x10, 0x200000},                        // the moves outside the group stay
        {0x20, 0x40000},
        {0x40, 0x800},
        {0x780, 0x780},
        {0x2000, 0x4000},
        {0x4000, 0x8000},
        {0x8000, 0x20000},
        {0x10000, 0x80000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelConvertTextureFlags(c.file), c.expect) << std::hex << c.file;
}

TEST(ModelConv, ValueTables) {
    // The table has 11 entries, so the last two rows index past it and expect 0.
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0, 0};
    for (uint32_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(ModelConvertMaterialKind(uint8_t(i)), kinds[i]) << i;
        // Bit 7 is masked off before the lookup, so it must not change the result.
        EXPECT_EQ(ModelConvertMaterialKind(uint8_t(i | 0x80)), kinds[i]) << "high bit " << i;
    }
    EXPECT_EQ(ModelConvertMaterialKind(0x7F), 0u);

    const uint32_t sources[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0, 0};
    for (uint32_t i = 0; i < std::size(sources); ++i)
        EXPECT_EQ(ModelConvertCoordSource(uint8_t(i)), sources[i]) << i;
    EXPECT_EQ(ModelConvertCoordSource(255), 0u);

    EXPECT_EQ(ModelConvertLightType(0), 1u);
    EXPECT_EQ(ModelConvertLightType(1), 0u);
    EXPECT_EQ(ModelConvertLightType(7), 1u);
    // Kinds 3 and 4 trade places, and past the table the answer is 4, not 0.
    const uint32_t emitters[] = {0, 1, 2, 4, 3, 4, 4};
    for (uint32_t i = 0; i < std::size(emitters); ++i)
        EXPECT_EQ(ModelConvertEmitterKind(i), emitters[i]) << i;
    EXPECT_EQ(ModelConvertEmitterKind(0xFFFFFFFF), 4u);
    EXPECT_EQ(ModelConvertLightningKind(2), 2u);
    EXPECT_EQ(ModelConvertLightningKind(3), 0u);
    EXPECT_EQ(ModelConvertProgramKind(3), 3u);
    EXPECT_EQ(ModelConvertProgramKind(4), 0u);
}

// With 0x26 the low five bits pick operation 5, giving 0x25 on a cube and 0x26 on a flat texture.
// 0x27 is out of the table and returns before the keep bit is added, so it gives plain 6.
TEST(ModelConv, BlendOperations) {
    struct Case {
        uint8_t file;
        bool cube;
        uint32_t expect;
    } cases[] = {
        {0, false, 6},       {1, false, 0},        {2, false, 1},       {3, false, 2},
        {4, false, 3},       {5, false, 4},        {6, false, 6},       {6, true, 5},
        {7, false, 6},       {0x1F, true, 6},      {0x21, false, 0x20}, {0x26, true, 0x25},
        {0x26, false, 0x26}, {0x40 | 2, false, 1}, {0x27, false, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModelConvertBlendOp(c.file, c.cube), c.expect)
            << std::hex << unsigned(c.file) << " cube " << c.cube;
}
