#include "hv/pref/prefinfo.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t MB = 1u << 20;
constexpr uint32_t S = 0x100;
constexpr uint32_t C1 = 0x8000;
constexpr uint32_t C2 = 0x800000;

} // namespace

TEST(PrefGraphics, Recommendations) {
    struct Case {
        const char* what;
        uint32_t caps, memory, levelA, levelB;
        uint32_t expect[PREF_GRAPHICS_FIELDS]; // check box, post, reflections, shadow, terrain, lod
    } cases[] = {
        {"strong card", S | C1 | C2, 256 * MB, 2, 2, {1, 1, 3, 2, 3, 0}},
        {"levels 1", S | C1 | C2, 256 * MB, 1, 1, {0, 1, 2, 2, 3, 0}},
        {"level B 0", S | C1 | C2, 256 * MB, 1, 0, {0, 1, 1, 1, 3, 0}},
        {"levels 0", S | C1 | C2, 64 * MB, 0, 0, {0, 0, 1, 1, 1, 0}},
        {"no 0x800000", S | C1, 256 * MB, 2, 2, {0, 0, 3, 2, 3, 0}},
        {"no 0x8000", S | C2, 256 * MB, 2, 2, {0, 0, 3, 2, 2, 0}},
        {"no 0x100", C1 | C2, 256 * MB, 2, 2, {1, 1, 0, 2, 1, 0}},
        {"63 MB", S | C1 | C2, 63 * MB, 1, 1, {0, 0, 2, 2, 3, 0}},
        {"32 MB", S | C1 | C2, 32 * MB, 1, 1, {0, 0, 2, 1, 2, 0}},
        {"31 MB", S | C1 | C2, 31 * MB, 1, 1, {0, 0, 0, 1, 2, 0}},
        {"16 MB", S | C1 | C2, 16 * MB, 1, 1, {0, 0, 0, 1, 2, 1}},
        {"15 MB", S | C1 | C2, 15 * MB, 1, 1, {0, 0, 0, 1, 1, 1}},
        {"9 MB", S, 9 * MB, 1, 1, {0, 0, 0, 1, 1, 1}},
        {"8 MB", S, 8 * MB, 1, 1, {0, 0, 0, 1, 1, 2}},
        // Memory rounds to the nearest megabyte.
        {"just under 32 MB", S, 32 * MB - 0x80000, 1, 1, {0, 0, 2, 1, 2, 0}},
        {"rounds down to 31 MB", S, 32 * MB - 0x80001, 1, 1, {0, 0, 0, 1, 2, 0}},
        // A card reporting nearly 4 GB is a big card, not an empty one.
        {"nearly 4 GB", S | C1 | C2, 0xFFFFFFFF, 2, 2, {1, 1, 3, 2, 3, 0}},
        {"nothing known", 0, 0, 1, 1, {0, 0, 0, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        PrefRecommendedGraphics out;
        std::fill(std::begin(out.field), std::end(out.field), 0xCDCDCDCD);
        PrefCalcRecommendedGraphics(c.caps, c.memory, c.levelA, c.levelB, &out);
        for (unsigned field = 0; field < PREF_GRAPHICS_FIELDS; ++field)
            EXPECT_EQ(out.field[field], c.expect[field]) << c.what << ", field " << field;
    }
}

TEST(PrefGraphics, RecommendationsAreValidSettings) {
    // Whatever the machine, each recommendation must be a value its preference accepts.
    const uint32_t capsList[] = {0, S, C1, C2, S | C1, S | C2, C1 | C2, S | C1 | C2};
    const uint32_t memoryList[] = {0,       8 * MB,  12 * MB, 16 * MB,
                                   32 * MB, 33 * MB, 64 * MB, 0xFFFFFFFF};
    const PrefEnumInfo& reflections = PrefGetEnumInfo(PREF_ENUM_REFLECTIONS);
    const PrefEnumInfo& shadow = PrefGetEnumInfo(PREF_ENUM_SHADOW_QUALITY);
    const PrefEnumInfo& terrain = PrefGetEnumInfo(PREF_ENUM_TERRAIN_QUALITY);
    const PrefValueInfo& lod = PrefGetValueInfo(PREF_VALUE_TEXTURE_LOD);
    auto allowed = [](const PrefEnumInfo& info, uint32_t value) {
        return std::find(info.values, info.values + info.valueCount, int32_t(value)) !=
               info.values + info.valueCount;
    };
    for (uint32_t caps : capsList) {
        for (uint32_t memory : memoryList) {
            for (uint32_t levelA = 0; levelA < 4; ++levelA) {
                for (uint32_t levelB = 0; levelB < 4; ++levelB) {
                    PrefRecommendedGraphics out;
                    PrefCalcRecommendedGraphics(caps, memory, levelA, levelB, &out);
                    const uint32_t* f = out.field;
                    EXPECT_LT(f[PREF_GRAPHICS_CHECK_BOX], 2u);
                    EXPECT_LT(f[PREF_GRAPHICS_POST_PROCESS], 2u);
                    EXPECT_TRUE(allowed(reflections, f[PREF_GRAPHICS_REFLECTIONS]));
                    EXPECT_TRUE(allowed(shadow, f[PREF_GRAPHICS_SHADOW_QUALITY]));
                    EXPECT_TRUE(allowed(terrain, f[PREF_GRAPHICS_TERRAIN_QUALITY]));
                    const uint32_t lodValue = f[PREF_GRAPHICS_TEXTURE_LOD];
                    EXPECT_EQ(lod.clampProc(PREF_VALUE_TEXTURE_LOD, lodValue), lodValue);
                }
            }
        }
    }
}
