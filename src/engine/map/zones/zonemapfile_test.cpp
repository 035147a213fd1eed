/*
 * Builds a map container with two zones, writes it to the archive under a file id and creates a
 * map from it, so the path from description to loaded zones runs as a whole. The test then checks
 * which zones survive, that the ground cover is known, and where the listed props stand. Each step
 * needs the one before it, so the early checks are asserts that stop the test.
 */
#include "engine/gr/img/imgapi.h"
#include "engine/map/mapint.h"
#include "engine/map/maptest.h"
#include "engine/map/zones/zonestest.h"
#include "mapgen.h"

#include <gtest/gtest.h>

namespace {

class ZoneMapFile : public maptest::ArchiveTest {
protected:
    void SetUp() override {
        ImgStartup(); // the ground cover's tiles are copied through the image converters
        maptest::ArchiveTest::SetUp();
    }
    void TearDown() override {
        // The map goes before the base class takes its archive down.
        MapDestroyCurrent();
        maptest::ArchiveTest::TearDown();
    }
};

} // namespace

TEST_F(ZoneMapFile, ABuiltMapsZonesAreExpandedAndLoaded) {
    mapgen::Description desc;
    desc.writeZones = true;
    desc.height = -100; // the ground stands above the zones' surface at 0
    mapgen::ZoneDefDesc def;
    def.layers = {zonestest::Layer(5, 4, 1, {u"grass.mdl"}),
                  zonestest::Layer(40, 4, 1, {u"bush.mdl"})};
    desc.zones.defs = {def};
    desc.zones.cover = {{0, 2}};
    mapgen::ZoneDesc zone;
    zone.heightCode = mapgen::ZoneHeightCode(0);
    zone.outline = zonestest::Rect(-1000, -1000, 1000, 1000);
    desc.zones.zones = {zone, zone};
    desc.zones.zones[1].defId = 9; // names no definition: left out
    mapgen::Output built;
    ASSERT_TRUE(mapgen::Build(desc, &built));
    const uint32_t id = 0x6201;
    WriteStream(id, 0, built.container);
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    ASSERT_TRUE(MapCreate(name, nullptr, 0));
    Map* map = MapGetCurrent();
    ASSERT_TRUE(map->zones);
    ASSERT_EQ(map->zones->set.zones.size(), 1u);
    EXPECT_EQ(map->zones->set.zones[0]->surfaceHeight, 0.0f);
    EXPECT_TRUE(ZoneCoverFind(&map->zones->modelTable, u"grass.mdl"));
    TArray<ZonePlacement> placed;
    // Level 1 is the finest level listed, so ground cover on level 0 stays out.
    ZonesGetPlacements(map->zones, 1, false, &placed);
    EXPECT_GT(placed.Count(), 20u) << "the bushes of the whole map";
    for (uint32_t i = 0; i < placed.Count(); ++i)
        EXPECT_EQ(placed[i].position[2], -100.0f) << "on the ground";
}
