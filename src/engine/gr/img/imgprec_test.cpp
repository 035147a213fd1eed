#include <gtest/gtest.h>

#include "engine/gr/img/imgapi.h"

TEST(ImgPrec, EdgeValues) {
    struct Case {
        const char* name;
        uint32_t value, expect;
    };
    const Case cases[] = {
        {"entry 0", g_imgPrecTable[0], 0},          {"EQ_UP(8, 5, 31)", EQ_UP(8, 5, 31), 255},
        {"EQ_UP(8, 6, 63)", EQ_UP(8, 6, 63), 255},  {"EQ_UP(8, 4, 15)", EQ_UP(8, 4, 15), 255},
        {"EQ_UP(5, 4, 15)", EQ_UP(5, 4, 15), 31},   {"EQ_UP(6, 4, 15)", EQ_UP(6, 4, 15), 63},
        {"EQ_UP(6, 5, 31)", EQ_UP(6, 5, 31), 63},   {"EQ_DN(5, 8, 255)", EQ_DN(5, 8, 255), 31},
        {"EQ_DN(6, 8, 255)", EQ_DN(6, 8, 255), 63}, {"EQ_DN(4, 8, 7)", EQ_DN(4, 8, 7), 0},
        {"EQ_DN(4, 8, 8)", EQ_DN(4, 8, 8), 1},      {"EQ_DN(5, 8, 3)", EQ_DN(5, 8, 3), 0},
        {"EQ_DN(5, 8, 4)", EQ_DN(5, 8, 4), 1},      {"EQ_DN(5, 8, 11)", EQ_DN(5, 8, 11), 1},
        {"EQ_DN(5, 8, 12)", EQ_DN(5, 8, 12), 2},    {"EQ_DN(5, 8, 28)", EQ_DN(5, 8, 28), 4},
        {"EQ_DN(5, 8, 36)", EQ_DN(5, 8, 36), 4},    {"EQ_DN(4, 5, 31)", EQ_DN(4, 5, 31), 15},
        {"EQ_DN(4, 6, 63)", EQ_DN(4, 6, 63), 15},   {"EQ_DN(5, 6, 63)", EQ_DN(5, 6, 63), 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, c.expect) << c.name;
}

TEST(ImgPrec, NarrowingFromEightBitsMatchesScaledRule) {
    for (uint32_t a = 0; a < 256; ++a) {
        EXPECT_EQ(EQ_DN(4, 8, a), ((a + 1) * 15 + 128) >> 8) << a;
        EXPECT_EQ(EQ_DN(5, 8, a), ((a + 1) * 31 + 128) >> 8) << a;
        EXPECT_EQ(EQ_DN(6, 8, a), ((a + 1) * 63 + 128) >> 8) << a;
    }
}

TEST(ImgPrec, WideningRoundTripsThroughNarrowing) {
    // A widened value keeps the narrow value in its top bits and narrows back to it.
    for (uint32_t a = 0; a < 16; ++a) {
        EXPECT_EQ(EQ_UP(8, 4, a) >> 4, a);
        EXPECT_EQ(EQ_DN(4, 8, EQ_UP(8, 4, a)), a);
        EXPECT_EQ(EQ_DN(4, 5, EQ_UP(5, 4, a)), a);
        EXPECT_EQ(EQ_DN(4, 6, EQ_UP(6, 4, a)), a);
    }
    for (uint32_t a = 0; a < 32; ++a) {
        EXPECT_EQ(EQ_UP(8, 5, a) >> 3, a);
        EXPECT_EQ(EQ_DN(5, 8, EQ_UP(8, 5, a)), a);
        EXPECT_EQ(EQ_DN(5, 6, EQ_UP(6, 5, a)), a);
    }
    for (uint32_t a = 0; a < 64; ++a) {
        EXPECT_EQ(EQ_UP(8, 6, a) >> 2, a);
        EXPECT_EQ(EQ_DN(6, 8, EQ_UP(8, 6, a)), a);
    }
}

TEST(ImgPrec, StartupCheckAcceptsTheTableAndIsRepeatable) {
    ImgPrecTableCheck();
    ImgStartup();
    ImgStartup();
}

TEST(ImgPrecDeathTest, CheckStopsOnADamagedEntry) {
    uint32_t copy[IMG_PREC_TABLE_ENTRIES];
    for (unsigned i = 0; i < IMG_PREC_TABLE_ENTRIES; ++i)
        copy[i] = g_imgPrecTable[i];
    copy[IMG_PREC_DN_5_8 + 100] += 1;
    EXPECT_EXIT(ImgPrecTableCheckTable(copy), ::testing::ExitedWithCode(1),
                "g_imgPrecTable\\[offset\\] == EQ_DN\\(5, 8, a\\)");
    copy[IMG_PREC_DN_5_8 + 100] -= 1;
    copy[IMG_PREC_UP_5_4 + 3] = 0;
    EXPECT_EXIT(ImgPrecTableCheckTable(copy), ::testing::ExitedWithCode(1),
                "g_imgPrecTable\\[offset\\] == EQ_UP\\(5, 4, a\\)");
}
