/*
 * Pins down how a zone definition is built from flat source arrays and what its layers derive from
 * them: a level from the spacing, then reach, draw radius and fade start from level, detail and
 * fade class. Definitions live in a table that hands out ids and counts references, so a test that
 * adds a reference releases it before destroying the table. The other checks cover the model side:
 * size, radius and fade distance from collision records, the registry of ground cover names, and
 * the names gathered from level 0 layers.
 */
#include "engine/map/zones/zonestest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The result points into function statics, so a second call overwrites the values behind the first
// result. Pass it straight to ZoneDefCreate, as the tests do, and don't keep two at once. The
// weight and flag arrays hold four entries, which caps the model count at 4.
ZoneDefSource OneLayer(float spacing, uint32_t fadeClass, uint32_t models, const char16_t* names) {
    static uint32_t s_fade, s_count, s_flags[4];
    static float s_spacing, s_zero, s_weights[4] = {0.25f, 0.5f, 0.75f, 1};
    static uint8_t s_pattern;
    // Assigned on each call, because a static's initialiser would run only once and freeze the
    // first caller's values.
    s_fade = fadeClass, s_spacing = spacing, s_count = models, s_zero = 0, s_pattern = 4;
    ZoneDefSource s;
    s.layerCount = 1;
    s.fadeClass = &s_fade;
    s.spacing = &s_spacing;
    s.radius = &s_zero;
    s.density = &s_spacing;
    s.scale = &s_zero;
    s.pattern = &s_pattern;
    s.modelCount = &s_count;
    s.cumWeights = s_weights;
    s.modelFlags = s_flags;
    s.names = names;
    return s;
}

ModelCollisionRecord Info(uint32_t kind, float a, float b) {
    // The kind goes in word 0. The floats are copied as bit patterns into words 1 and 2, since
    // plain assignment would convert 50.0f to the integer 50.
    ModelCollisionRecord r = {{kind, 0, 0, 0}};
    std::memcpy(&r.words[1], &a, 4);
    std::memcpy(&r.words[2], &b, 4);
    return r;
}

} // namespace

TEST(ZoneDefs, LevelFollowsSpacing) {
    // The thresholds double from 9.6 (19.2, 38.4, 76.8) and belong to the higher level. 153.6
    // would be the next one, but the level stops at 4.
    const struct {
        float spacing;
        uint32_t level;
    } cases[] = {{0, 0},     {9.59f, 0}, {9.6f, 1},   {19.19f, 1}, {19.2f, 2},
                 {38.4f, 3}, {76.8f, 4}, {153.6f, 4}, {200, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(ZoneLevelFromSpacing(c.spacing), c.level) << "spacing " << c.spacing;
}

TEST(ZoneDefs, LevelReachAndRadiusPerDetail) {
    // The two tables are tied: radius = (reach - 1) * 96 * 2^level. Level 2 at detail 1 gives 19 *
    // 384 = 7296, and at detail 2 it gives 38 * 384 = 14592. Change one and the other must follow.
    const uint32_t reach[2][5] = {{24, 24, 20, 17, 11}, {84, 47, 39, 33, 21}};
    const float radius[2][5] = {{2208, 4416, 7296, 12288, 15360},
                                {7968, 8832, 14592, 24576, 30720}};
    for (uint32_t d = 0; d < 2; ++d)
        for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
            EXPECT_EQ(ZoneLevelReach(l, d + 1), reach[d][l])
                << "detail " << d + 1 << " level " << l;
            EXPECT_EQ(ZoneLevelRadius(l, d + 1), radius[d][l])
                << "detail " << d + 1 << " level " << l;
        }
}

TEST(ZoneDefs, FadeStartsByClassAndLevel) {
    // Each start is the detail 1 draw radius less 500, 1000 or 2000 for classes 0, 1 and 2, so
    // level 1 gives 4416 - 500 = 3916. Rows begin at level 1, hence the l - 1 below.
    const float starts[4][3] = {
        {3916, 3416, 2416}, {6796, 6296, 5296}, {11788, 11288, 10288}, {14860, 14360, 13360}};
    for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l)
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(ZoneFadeStart(l, c, 1), starts[l - 1][c]) << "level " << l << " class " << c;
    EXPECT_EQ(ZoneFadeStart(2, 7, 1), 6296) << "an unknown fade class acts as class 1";
}

TEST(ZoneDefs, PurgedIdsAreReusedLastFirstThenFreshOnes) {
    ZoneDefTable table;
    const char16_t names[] = u"a\0";
    // Id 0 asks the table to pick an id, and picking starts at 1.
    ZoneDef* a = ZoneDefCreate(&table, 0, nullptr, OneLayer(50, 0, 1, names));
    ZoneDef* b = ZoneDefCreate(&table, 0, nullptr, OneLayer(50, 0, 1, names));
    ZoneDef* c = ZoneDefCreate(&table, 0, nullptr, OneLayer(50, 0, 1, names));
    EXPECT_EQ(a->id, 1u);
    EXPECT_EQ(c->id, 3u);
    // The references carry the first and third definitions through the purge; the second has none
    // and is freed.
    ZoneDefAddRef(&table, a);
    ZoneDefAddRef(&table, c);
    (void)b;
    ZoneDefPurge(&table); // frees id 2
    EXPECT_EQ(ZoneDefCreate(&table, 0, nullptr, OneLayer(50, 0, 1, names))->id, 2u);
    // The one freed id is used up by now, so numbering goes on after 3.
    EXPECT_EQ(ZoneDefCreate(&table, 0, nullptr, OneLayer(50, 0, 1, names))->id, 4u);
    ZoneDefRelease(&table, a);
    ZoneDefRelease(&table, c);
    ZoneDefTableDestroy(&table);
    // Slot 0 outlasts the destroy; no definition sits there, because 0 means "pick an id".
    EXPECT_EQ(table.m_defArray.size(), 1u);
}

TEST(ZoneDefs, ZeroModelsAreLoggedAndTheDefinitionKept) {
    // The queue has to be open before the definitions are created, or their messages would not be
    // in it.
    LogQueue* log = LogQueueOpen(0);
    ZoneDefTable table;
    // Without a name the message falls back to the id; the second definition is reported by its
    // name.
    ZoneDef* def = ZoneDefCreate(&table, 7, nullptr, OneLayer(50, 0, 0, u""));
    ZoneDefCreate(&table, 0, u"Meadow", OneLayer(50, 0, 0, u""));
    const std::vector<std::string> lines = LogTestDrain(log, 1);
    LogQueueClose(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Zones: Zone id #7 has zero models"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Zones: Zone definition Meadow has zero models"), std::string::npos)
        << lines[1];
    // The array is indexed by id, so an explicit id 7 lands in slot 7.
    EXPECT_EQ(table.m_defArray[7], def);
    ZoneDefTableDestroy(&table);
}

TEST(ZoneDefs, LayersTakeTheirModelsInOrder) {
    ZoneDefTable table;
    // Spacing 50 lies between 38.4 and 76.8, which is level 3. Fade class 2 then starts at 12288 -
    // 2000 = 10288. The names form one block of terminated strings.
    ZoneDef* def = ZoneDefCreate(&table, 1, nullptr, OneLayer(50, 2, 3, u"one\0two\0three\0"));
    const ZoneDefLayer& layer = def->layers[0];
    EXPECT_EQ(layer.level, 3u);
    EXPECT_EQ(layer.fadeStart, 10288);
    ASSERT_EQ(layer.modelCount, 3u);
    EXPECT_EQ(std::u16string(layer.modelNames[2]), u"three");
    EXPECT_EQ(layer.cumWeights[1], 0.5f);
    ZoneDefTableDestroy(&table);
}

TEST(ZoneDefs, ModelRecordsFromInfoKinds) {
    // A kind 0 record sets the size from its second value and the fade distance from the larger of
    // that and twice the first, scaled and held within 3000 to 16000: 1000 gives about 13575,
    // while 5000 would give about 67877 and is cut. A kind 1 record sets radius and size,
    // replacing an earlier size. Class flag 0x40 turns fading off.
    const struct {
        std::vector<ModelCollisionRecord> info;
        uint32_t classFlags;
        float radius, size, fade;
        uint32_t noFade;
    } cases[] = {
        {{}, 0, 0, 0, 3000, 0},
        {{Info(0, 100, 50)}, 0, 0, 50, 3000, 0}, // max(50, 200) x 5.2083335 / 0.767327 ~ 1357.5
        {{Info(0, 1000, 50)}, 0, 0, 50, 2000 * 5.2083335f / 0.767327f, 0},
        {{Info(0, 5000, 50)}, 0, 0, 50, 16000, 0},
        {{Info(0, 1000, 50), Info(0, 100, 60)}, 0, 0, 50, 3000, 0}, // the last distance holds
        {{Info(1, 40, 70)}, 0x40, 40, 70, 3000, 1},
        {{Info(0, 100, 50), Info(1, 40, 70)}, 0, 40, 70, 3000, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A fresh model per case, so nothing carries over from the one before.
        ZoneModel model;
        ZoneModelApplyInfo(&model, cases[i].classFlags, cases[i].info);
        EXPECT_EQ(model.radius, cases[i].radius) << "case " << i;
        EXPECT_EQ(model.size, cases[i].size) << "case " << i;
        EXPECT_FLOAT_EQ(model.fadeDist, cases[i].fade) << "case " << i;
        EXPECT_EQ(model.noFade, cases[i].noFade) << "case " << i;
    }
}

TEST(ZoneDefs, GroundCoverNamesRegisterOnceWithoutGaps) {
    ZoneModelTable table;
    // Names match without regard to case, so "GRASS" is a duplicate: the first entry keeps its
    // width of 16, and moss gets index 3, not 4.
    const char16_t* names[] = {u"grass", u"Fern", u"GRASS", u"moss"};
    const uint32_t sizes[4][2] = {{16, 8}, {32, 32}, {64, 64}, {8, 8}};
    ZoneCoverRegister(&table, 4, names, sizes);
    const ZoneCoverModel* grass = ZoneCoverFind(&table, u"Grass");
    ASSERT_TRUE(grass);
    EXPECT_EQ(grass->index, 1u);
    EXPECT_EQ(grass->width, 16u);
    EXPECT_EQ(ZoneCoverFind(&table, u"fern")->index, 2u);
    EXPECT_EQ(ZoneCoverFind(&table, u"moss")->index, 3u) << "indexes have no gaps";
    EXPECT_FALSE(ZoneCoverFind(&table, u"reed"));
    ZoneModelTableDestroy(&table);
}

TEST(ZoneDefs, GatherListsLevelZeroNamesOncePerUse) {
    ZoneDefTable table;
    // Spacing 5 is level 0 and spacing 50 is level 3, so "tree" is never gathered. The second
    // "GRASS" merges with the first, leaving grass, fern and moss.
    ZoneDef* a = ZoneDefCreate(&table, 1, nullptr, OneLayer(5, 0, 2, u"grass\0fern\0"));
    ZoneDefCreate(&table, 2, nullptr, OneLayer(5, 0, 2, u"GRASS\0moss\0"));
    ZoneDefCreate(&table, 3, nullptr, OneLayer(50, 0, 1, u"tree\0"));
    std::vector<const char16_t*> all, used;
    ZoneDefGather(&table, false, &all);
    ZoneDefAddRef(&table, a);
    // With true only referenced definitions count, here the first one with its two names.
    ZoneDefGather(&table, true, &used);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(std::u16string(all[2]), u"moss");
    EXPECT_EQ(used.size(), 2u);
    ZoneDefRelease(&table, a);
    ZoneDefTableDestroy(&table);
}
