// The tables neighbouring modules complete before the program starts, each read back through
// its owner and held against the values the game's other parts rely on.
#include <gtest/gtest.h>

#include <vector>

#include "engine/map/environment/envapi.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "hv/agentview/avsound.h"
#include "hv/const/constitem.h"
#include "hv/ui/store/storebackdrop.h"

namespace gmstartdata_test {

namespace {

std::vector<uint32_t> Enumerate(uint32_t profession) {
    std::vector<uint32_t> ids;
    unsigned cursor = 0;
    for (uint32_t id; (id = ConstAttribEnumProfession(profession, &cursor)) != CONST_ITEM_PAIRS;) {
        ids.push_back(id);
        if (ids.size() > CONST_ATTRIBUTES)
            break; // a cursor that never ends the enumeration
    }
    return ids;
}

TEST(GmStartData, AttributesEnumerateByProfessionInIndexOrder) {
    struct Case {
        uint32_t profession;
        std::vector<uint32_t> ids;
    } cases[] = {
        {0, {}},
        {1, {20, 21, 17, 19, 18}},
        {2, {25, 22, 23, 24}},
        {3, {16, 15, 13, 14}},
        {4, {6, 7, 5, 4}},
        {5, {0, 3, 1, 2}},
        {6, {11, 8, 10, 9, 12}},
        {7, {31, 35, 29, 30}},
        {8, {36, 32, 34, 33}},
        {9, {37, 39, 40, 38}},
        {10, {44, 41, 43, 42}},
        {11, {27, 26, 28, 45, 46, 47, 48, 49, 50}},
        {12, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Enumerate(c.profession), c.ids) << "profession " << c.profession;
    // Once a profession is done the cursor stays done.
    unsigned cursor = 0;
    while (ConstAttribEnumProfession(1, &cursor) != CONST_ITEM_PAIRS) {
    }
    EXPECT_EQ(ConstAttribEnumProfession(1, &cursor), CONST_ITEM_PAIRS);
}

TEST(GmStartData, TheDefaultVolumeIsMinus193Hundredths) {
    EXPECT_EQ(s_sndDefaultVolume, -193);
    struct Case {
        float volume;
        int32_t level;
    } cases[] = {
        {0.8f, -193}, // 2000 x log10(0.8) = -193.82, truncated toward zero
        {0.0099f, -10000},
        {0.01f, -4000},
        {1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SndVolumeToMillibels(c.volume), c.level) << c.volume;
}

// The store's look of each of its 11 states: the backdrop scene shown and the clear colour
// (blue, green, red).
TEST(GmStartData, TheStoreLooksOfEachState) {
    const struct {
        uint32_t backdrop;
        uint8_t blue, green, red;
    } rows[STORE_BACKDROP_STATES] = {
        {0, 4, 16, 97},  {4, 95, 66, 22}, {0, 42, 41, 71}, {0, 4, 16, 97},
        {0, 0, 51, 153}, {0, 37, 75, 43}, {0, 0, 51, 153}, {2, 60, 25, 39},
        {0, 77, 37, 26}, {1, 95, 66, 22}, {4, 37, 75, 43},
    };
    for (uint32_t state = 0; state < STORE_BACKDROP_STATES; ++state) {
        const StoreBackdropLook& look = s_storeStateColors[state];
        EXPECT_EQ(look.model, rows[state].backdrop) << state;
        EXPECT_LT(look.model, STORE_BACKDROP_MODELS) << state;
        EXPECT_EQ(look.c0, rows[state].blue) << state;
        EXPECT_EQ(look.c1, rows[state].green) << state;
        EXPECT_EQ(look.c2, rows[state].red) << state;
    }
}

// The hit-sound window counts in quarter seconds until the agent view starts, then in 1.5 s.
TEST(GmStartData, TheHitSoundWindowStartsInQuarterSeconds) {
    SoundShutdown(); // as at program start
    double seconds = 0;
    float perSecond = 0;
    SoundGetRateWindow(&seconds, &perSecond);
    EXPECT_EQ(seconds, 0.25);
    EXPECT_EQ(perSecond, 4.0f);
    SoundInit();
    SoundGetRateWindow(&seconds, &perSecond);
    EXPECT_EQ(seconds, 1.5);
    EXPECT_FLOAT_EQ(perSecond, 0.6666667f);
    SoundShutdown();
}

TEST(GmStartData, ANewEnvironmentStartsFromTheDefaultSettings) {
    const float rect[4] = {-1000, -1000, 1000, 1000};
    Environment* env = EnvCreate(rect);
    ASSERT_NE(env, nullptr);
    uint8_t haze[3] = {};
    EnvGetHazeColor(env, haze); // blue, green, red
    EXPECT_EQ(haze[0], 128);
    EXPECT_EQ(haze[1], 128);
    EXPECT_EQ(haze[2], 96);
    EXPECT_EQ(EnvGetVisibleDistance(env), 15000.0f) << "the far haze distance";
    EnvLight light = {};
    EnvGetGlobalLight(env, &light);
    const uint8_t first[3] = {255, 200, 200}, second[3] = {128, 255, 255};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(light.ambientColor[i], first[i]) << "first light colour (200, 200, 255)";
        EXPECT_EQ(light.diffuseColor[i], second[i]) << "second light colour (255, 255, 128)";
    }
    EXPECT_FLOAT_EQ(light.ambient, 0.7f);
    EXPECT_FLOAT_EQ(light.diffuse, 0.8f);
    EXPECT_FLOAT_EQ(light.lightAngle, 0.785398185f);
    EXPECT_EQ(EnvGetWaterType(env), 1u);
    EXPECT_EQ(EnvGetWaterFlags(env), 7u);
    EnvDestroy(env);
}

} // namespace

} // namespace gmstartdata_test
