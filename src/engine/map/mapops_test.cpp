#include "engine/map/environment/envapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"
#include "engine/map/props/propsint.h"
#include "engine/map/sound/mapsndapi.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/map/zones/zonesapi.h"

#include "engine/gr/grtest.h"

#include <gtest/gtest.h>

#include <vector>

using namespace maptest;

namespace {

class MapOps : public ArchiveTestOver<GrRecorded> {
protected:
    void SetUp() override {
        ArchiveTestOver<GrRecorded>::SetUp();
        ASSERT_TRUE(MapCreate(u"(null)", nullptr, 0));
    }
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTestOver<GrRecorded>::TearDown();
    }
};

std::vector<uint16_t> Fill(const std::vector<uint8_t>& source, uint32_t s, uint32_t t, uint32_t w,
                           uint32_t h) {
    std::vector<uint16_t> texels(w * h, 0xFFFF);
    const uint32_t sd[2] = {s, t}, dd[2] = {w, h};
    MapPathViewFill(source.data(), sd, texels.data(), dd);
    return texels;
}

uint16_t Red(uint16_t level) {
    return uint16_t(level << 11);
}

} // namespace

TEST_F(MapOps, FullDetailActsOnceAndComesBack) {
    MapSetPref(MAP_PREF_FULL_DETAIL, 1);
    MapSetPref(MAP_PREF_FULL_DETAIL, 7); // still on: nothing more
    EXPECT_EQ(TerrainGetDetailLevel(), 2u);
    EXPECT_EQ(ZonesGetDetail(), 2u);
    EXPECT_NEAR(TerrainGetLodScale(), 0.1f, 0.001f);
    MapSetPref(MAP_PREF_FULL_DETAIL, 0);
    EXPECT_EQ(TerrainGetDetailLevel(), 1u);
    EXPECT_EQ(ZonesGetDetail(), 1u);
    EXPECT_NEAR(TerrainGetLodScale(), 1.0f, 0.01f);
    MapSetPref(MAP_PREF_FULL_DETAIL, 0); // already off
    EXPECT_EQ(TerrainGetDetailLevel(), 1u);
}

TEST_F(MapOps, PreferencesAreKeptOrHandedToTheTerrain) {
    const uint32_t reflections = MapGetPref(MAP_PREF_REFLECTIONS);
    const uint32_t quality = MapGetPref(MAP_PREF_TERRAIN_QUALITY);
    MapSetPref(MAP_PREF_VISIBILITY_DEBUG, 1);
    MapSetPref(MAP_PREF_REFLECTIONS, 3);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, 4);
    MapSetPref(9, 1); // ignored
    EXPECT_EQ(MapGetPref(MAP_PREF_VISIBILITY_DEBUG), 1u);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 4u);
    EXPECT_EQ(TerrainGetPref(TERRAIN_PREF_TEX_QUALITY), 4u);
    MapApplyTerrainPrefs();
    MapSetPref(MAP_PREF_VISIBILITY_DEBUG, 0);
    MapSetPref(MAP_PREF_REFLECTIONS, reflections);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, quality);
}

TEST_F(MapOps, ACinematicSwitchesFadingAndTheZoneSoundAndTheEndRestoresThem) {
    Map* map = MapGetCurrent();
    ASSERT_TRUE(map->props && map->sound);
    MapBeginCinematic();
    EXPECT_EQ(map->cinematic, 1u);
    EXPECT_EQ(map->props->fadeDisabled, 1u);
    EXPECT_EQ(map->sound->zone.enabled, 0u);
    EXPECT_EQ(map->sound->ambient.enabled, 1u);
    MapEndCinematic();
    EXPECT_EQ(map->cinematic, 0u);
    EXPECT_EQ(map->props->fadeDisabled, 0u);
    EXPECT_EQ(map->sound->zone.enabled, 1u);
}

TEST_F(MapOps, LayerOperationsAnswerForTheDefaultMap) {
    EXPECT_EQ(MapGetCubeMapById(2), nullptr);
    EXPECT_EQ(MapGetCubeMapById(1), nullptr) << "no probes";
    EXPECT_EQ(MapGetLocationCount(0), 0u);
    float point[2] = {};
    EXPECT_FALSE(MapGetLocationPoint(1, 0, point));
    const MapMission* mission = MapGetMission();
    EXPECT_EQ(MapGetMissionStartCount(0), mission->starts[0].Count());
    EXPECT_EQ(MapGetMissionStart(0, mission->starts[0].Count()), nullptr);
    EXPECT_EQ(MapGetMissionPoint(1, 0), MapMissionGetStart(mission, 1, 0));
    EXPECT_EQ(MapEnvGetWaterType(), MapGetCurrent()->environment ? MapGetWaterKind() : 0u);
    EXPECT_EQ(MapGetWaterLevel(), 0.0f);
    EXPECT_TRUE(MapIsPathInSync());
    EXPECT_TRUE(MapIsPathDataValid());
    EnvLight current = {}, global = {};
    MapEnvGetLight(MAP_ENV_LIGHT_CURRENT, &current);
    MapEnvGetLight(MAP_ENV_LIGHT_GLOBAL, &global);
    EXPECT_GT(global.diffuse, 0.0f) << "the built-in global environment lights the map";
    // Props named by keys no prop has: nothing happens.
    const float tint[5] = {1, 1, 1, 1, 1};
    MapPropPlayAnim(5, 0x1234, 3);
    MapPropResetColor(5, 1);
    MapPropSetTint(5, tint);
    MapPropSetObstacle(5, 0, true);
    MapPropSetSight(5, 2);
    MapPropSetTintCallback(5, true, nullptr);
    EXPECT_EQ(MapGetPropModelName(0), nullptr);
    MapCollectSwitch(true);
    EXPECT_TRUE(MapGetCollectSwitch());
    MapCollectSwitch(false);
    EXPECT_FALSE(MapGetCollectSwitch());
}

TEST_F(MapOps, LocationsOfTheCurrentMapAreCountedAndRead) {
    Map* map = MapGetCurrent();
    map->locations->lists[1].Add({10, 20, 1, 2});
    EXPECT_EQ(MapGetLocationCount(1), 1u);
    EXPECT_EQ(MapGetLocationCount(2), 0u);
    float point[2] = {};
    ASSERT_TRUE(MapGetLocationPoint(1, 0, point));
    EXPECT_EQ(point[0], 10.0f);
    EXPECT_EQ(point[1], 20.0f);
}

TEST(MapOpsNoMap, OperationsThatNeedNoMapAnswerNeutrally) {
    ASSERT_FALSE(MapIsCreated());
    MapEndCinematic();
    EXPECT_EQ(MapGetCubeMapById(1), nullptr);
    EXPECT_EQ(MapGetLocationCount(0), 0u);
    EXPECT_TRUE(MapIsPathInSync());
    MapPropPlaySequence(1, 2, 3);
    MapSightSetState(1, 2);
    const char16_t* const paths[6] = {u"a", u"b", u"c", u"d", u"e", u"f"};
    MapEnvOverride(paths, 1); // a server order before any map: dropped
    MapEnvOverrideEnd();
    MapApplyTerrainPrefs();
}

TEST(MapOpsDeathTest, MistakesStop) {
    EXPECT_DEATH(MapGetPref(MAP_PREF_FULL_DETAIL), "No valid case for switch variable 'pref'");
    EXPECT_DEATH(MapBeginCinematic(), "map");
}

TEST(MapPathView, TexelsTakeTheWalkableShareOfTheCellsTheyCover) {
    EXPECT_EQ(Fill({1, 0, 0, 1}, 2, 2, 2, 2), (std::vector<uint16_t>{0x7800, 0, 0, 0x7800}))
        << "equal sizes: one texel per tile";
    // A 3-tile row over 4 texels: texel 1 covers a third of tile 0 and two thirds of tile 1.
    EXPECT_EQ(Fill({1, 0, 0}, 3, 1, 4, 1), (std::vector<uint16_t>{Red(15), Red(5), 0, 0}));
    EXPECT_EQ(Fill({0, 1, 1}, 3, 1, 4, 1), (std::vector<uint16_t>{0, Red(10), Red(15), Red(15)}));
    const std::vector<uint16_t> all = Fill(std::vector<uint8_t>(100 * 60, 3), 100, 60, 128, 128);
    EXPECT_EQ(all, std::vector<uint16_t>(128 * 128, Red(15))) << "100 x 60 walkable tiles";
    const std::vector<uint16_t> none = Fill(std::vector<uint8_t>(100 * 60, 0), 100, 60, 128, 128);
    EXPECT_EQ(none, std::vector<uint16_t>(128 * 128, 0));
}

TEST(MapPathViewDeathTest, TheTextureMustCoverTheGridInPowersOfTwo) {
    const uint8_t source[6] = {};
    uint16_t texels[16];
    const uint32_t s[2] = {3, 2}, small[2] = {2, 2}, odd[2] = {6, 2};
    EXPECT_DEATH(MapPathViewFill(source, s, texels, small), "dstDims.x >= srcDims.x");
    EXPECT_DEATH(MapPathViewFill(source, s, texels, odd), "MathIsPow2");
}
