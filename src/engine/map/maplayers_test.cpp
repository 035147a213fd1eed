/*
 * Builds a map container with mapgen, stores it as an archive stream and loads it through the map
 * drivers, then looks at the layers left on the Map record. One description feeds both tests: the
 * first loads it whole as the current map, the second spoils the light body inside the built bytes
 * and expects no map back.
 */
#include "engine/map/collision/collapi.h"
#include "engine/map/locations/locapi.h"
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"
#include "engine/map/shore/shoreint.h"
#include "engine/map/sound/mapsndapi.h"

#include "engine/gr/img/imgapi.h"
#include "mapgen.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

mapgen::Description EveryLayer() {
    mapgen::Description desc;
    mapgen::LayersDesc& l = desc.layers;
    l.locations = true;
    l.locationLists[0] = {{100, 200, 64, 32768}};
    l.locationLists[1] = {{-5, 6, 0, 0}, {7, -8, 128, 65535}};
    l.light = true;
    l.lights = {{10, 20, -300, 50, 900, {255, 128, 0}, 200}};
    l.collision = true;
    l.polygons = {{{0, 0, 0}, {100, 0, 1}, {100, 100, 0}}};
    // The last value, 0x7101, is the file id the first test stores mapgen::ShoreTexture() under,
    // so the two change together.
    l.shore = {{false, 4, 0.75f, 0.5f, {{-1000, -1000}, {-900, -950}, {-800, -980}}, 0x7101}};
    l.sound = true;
    l.soundNames = {u"sound\\waves", u"music\\coast"};
    l.defaultZone = 1;
    l.emitters = {{0, 0xFFFF, -900, -900, 100, 600, 300}};
    return desc;
}

class MapLayersBuilt : public ArchiveTest {
protected:
    void SetUp() override {
        ImgStartup();
        ArchiveTest::SetUp();
    }
    // The current map goes first, while what the base fixture set up still stands.
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTest::TearDown();
    }
};

} // namespace

TEST_F(MapLayersBuilt, EveryLayerTheBuilderWritesLoadsAfterTheExpansion) {
    const mapgen::Description desc = EveryLayer();
    mapgen::Output built;
    ASSERT_TRUE(mapgen::Build(desc, &built));
    const uint32_t id = 0x6101;
    WriteStream(id, 0, built.container);
    WriteStream(0x7101, 0, mapgen::ShoreTexture());
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    Map* map = MapGetCurrent();
    // Layer pointers are asserted, not just expected, so a missing layer ends the test before it
    // is read through.
    ASSERT_TRUE(map->locations);
    ASSERT_EQ(LocationsGetCount(map->locations, 1), 2u);
    EXPECT_EQ(LocationsGetPoint(map->locations, 1, 1)->angle, 3.1415927f);
    EXPECT_EQ(LocationsGetPoint(map->locations, 1, 1)->value, 65534.0f);
    EXPECT_EQ(MapGetLocationCount(0), 1u);
    ASSERT_TRUE(map->light);
    ASSERT_EQ(map->light->records.Count(), 1u);
    EXPECT_EQ(map->light->records[0].z, -300.0f);
    EXPECT_FLOAT_EQ(map->light->records[0].intensity, 200 * 0.234375f - 30);
    ASSERT_TRUE(map->collision);
    EXPECT_EQ(map->collision->polygons.Count(), 0u) << "the client keeps no outlines";
    ASSERT_TRUE(map->shore);
    ASSERT_EQ(map->shore->chains.Count(), 1u);
    EXPECT_EQ(map->shore->chains[0]->opacity, 0.75f);
    ASSERT_TRUE(map->sound);
    ASSERT_EQ(map->sound->emitters.Count(), 1u);
    // Names count from 0, so defaultZone 1 picks the second one.
    EXPECT_EQ(std::u16string(map->sound->defaults.zone), u"music\\coast");
    // The radius is kept squared: the emitter's 600 gives 600 * 600 = 360000.
    EXPECT_EQ(map->sound->emitters[0].outer2, 360000.0f);
}

TEST_F(MapLayersBuilt, ABrokenLightBodyFailsTheLoadAndLeavesNothingBehind) {
    mapgen::Description desc = EveryLayer();
    // The light flag stays set, so the container still holds a light body: the 7 header bytes with
    // count 0.
    desc.layers.lights.clear();
    mapgen::Output built;
    ASSERT_TRUE(mapgen::Build(desc, &built));
    // The stored body of no lights with a count of 3: the records are missing.
    Bytes container = built.container;
    const Bytes empty = mapgen::LightBody(desc.layers);
    auto at = std::search(container.begin(), container.end(), empty.begin(), empty.end());
    ASSERT_NE(at, container.end());
    // Offset 5, past 4 magic bytes and the version, is the count's low byte. MapLightRead then
    // wants 3 * 24 = 72 bytes where the body has none left, and returns false.
    at[5] = 3;
    const uint32_t id = 0x6102;
    WriteStream(id, 0, container);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    // The failed load takes its empty light layer down with the rest (the leak check sees it).
    MsProgress progress(nullptr, 0);
    EXPECT_EQ(MapLoadFile(name, MAP_TYPE_CLIENT, &progress), nullptr);
}
