#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TexFixture {
    TerrainObject* terrain;
    TexFixture() {
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TerrainCreate(rect, 0);
    }
    ~TexFixture() { TerrainDestroy(terrain); }
};

} // namespace

TEST(TerrainTex, ShadeColourBytesAreDimmedToAFifteenthOfFullAndPacked) {
    TexFixture f;
    struct Case {
        uint8_t bytes[3]; // blue, green, red
        uint32_t color;
    } cases[] = {
        {{0, 0, 255}, 0x28002800}, // red 38 -> r5 5
        {{10, 20, 30},
         uint32_t(((30 * 31 + 128) / 255) << 11 | ((20 * 63 + 128) / 255) << 5 |
                  ((10 * 31 + 128) / 255)) *
             0x10001u},
        {{0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        TerrainTexSetShadeColorBgr(f.terrain, c.bytes);
        EXPECT_EQ(f.terrain->texturing.shadeColor, c.color)
            << int(c.bytes[0]) << "," << int(c.bytes[1]) << "," << int(c.bytes[2]);
    }
}

TEST(TerrainTex, ShineConstantsNeverHoldAnInfiniteScale) {
    TexFixture f;
    const float shine[4] = {2.0f, 100.0f, 0.0f, 0.5f}; // normal scale, height, scale, strength
    TerrainTexSetShine(f.terrain, shine, nullptr);
    float c[6][4];
    TerrainComputeShineConstants(f.terrain->texturing, c);
    for (float v : c[0])
        EXPECT_EQ(v, 0.0f) << "a scale of 0 gives 0, not an infinity";
    EXPECT_EQ(c[1][3], 0.5f);
    EXPECT_EQ(c[2][0], -1.0f / 200.0f);
    EXPECT_EQ(c[3][0], 2.0f);
    EXPECT_EQ(c[4][0], 1.0f);
    EXPECT_EQ(c[5][1], 17.857141f);
    const float scaled[4] = {1, 1, 4.0f, 1};
    TerrainTexSetShine(f.terrain, scaled, nullptr);
    TerrainComputeShineConstants(f.terrain->texturing, c);
    EXPECT_EQ(c[0][2], 0.25f);
}

TEST(TerrainTex, LightingSettersRelightAndTheSameDisplayModeDoesNothing) {
    TexFixture f;
    TerrainObject* t = f.terrain;
    TerrainEnableTasks(t, 0);
    const float eye[3] = {3072, 3072, -2000}, target[3] = {3072, 3072, 0};
    TerrainUpdate(t, eye, target, 1);
    TerrainEnableTasks(t, 1);
    TerrainFlush(t);
    ASSERT_EQ(TerrainGetTaskCount(t), 0u);
    TerrainTexSetAmbient(t, 0.4f);
    EXPECT_EQ(t->tasks.queues[TASK_LIGHT].count, 4u) << "every built chunk is relit";
    EXPECT_EQ(t->tasks.queues[TASK_TEXTURE].count, 4u);
    TerrainFlush(t);
    uint32_t generation = t->updater.generation;
    TerrainSetDisplayMode(t, TERRAIN_DISPLAY_NORMAL);
    EXPECT_EQ(t->updater.generation, generation) << "unchanged: no requeue";
    TerrainSetDisplayMode(t, TERRAIN_DISPLAY_NO_LIGHTMAP);
    EXPECT_EQ(TerrainGetDisplayMode(t), TERRAIN_DISPLAY_NO_LIGHTMAP);
    EXPECT_EQ(TerrainGetTaskCount(t), 0u) << "flushed after the change";
    EXPECT_DEATH(TerrainSetDisplayMode(t, 5), "m_displayMode");
}
