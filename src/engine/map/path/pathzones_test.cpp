// The zones' placements as the path data's obstacles: every placement of the whole map with a
// circle reaches the obstacle grid, made as in the map's expansion (no atlas, no models).
#include <gtest/gtest.h>

#include "engine/map/maptest.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/zones/zonestest.h"
#include "mdlgen.h"

namespace pathzones_test {

using namespace pathtest;

// Flat ground inside a ring of high samples, 12 x 12 samples from (0, 0) downward.
const float RECT[4] = {0, -1152, 1152, 0};
constexpr uint32_t ROCK = 0x6301, TUFT = 0x6302;
constexpr float ROCK_RADIUS = 30;

std::u16string IdName(uint32_t id) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(id, name);
    return name;
}

class PathZones : public maptest::ArchiveTest {
protected:
    void TearDown() override {
        if (zones)
            ZonesDestroy(zones);
        maptest::ArchiveTest::TearDown();
    }
    // A stored model whose obstacle circle (info kind 1) has the radius; 0 writes none.
    void WriteModel(uint32_t id, float radius) {
        MdlgenModel model;
        if (radius > 0)
            model.cylinders = {{1, radius, 40, 0}};
        WriteStream(id, 0, MdlgenContainer(2, MdlgenStream0(model)));
    }
    // Rocks and tufts, one layer of 25-unit spacing (level 2), over a square inside the walls.
    void LoadZones() {
        WriteModel(ROCK, ROCK_RADIUS);
        WriteModel(TUFT, 0);
        mapgen::ZonesDesc desc;
        mapgen::ZoneDefDesc def;
        def.layers = {zonestest::Layer(25, 4, 1, {IdName(ROCK), IdName(TUFT)})};
        desc.defs = {def};
        mapgen::ZoneDesc zone;
        zone.outline = zonestest::Rect(250, -900, 900, -250);
        desc.zones = {zone};
        zonestest::Expanding expanding;
        zones = zonestest::Load(desc, RECT, nullptr, &names);
    }
    std::u16string names;
    Zones* zones = nullptr;
};

} // namespace pathzones_test

using namespace pathzones_test;

TEST_F(PathZones, PlacementsWithACircleBecomeObstacles) {
    LoadZones();
    ASSERT_NE(zones, nullptr);
    PathSources sources;
    PathAddZoneSources(nullptr, &sources);
    EXPECT_EQ(sources.placements.Count(), 0u) << "no zones layer: nothing added";

    PathAddZoneSources(zones, &sources);
    TArray<ZonePlacement> all;
    ZonesGetPlacements(zones, 1, false, &all);
    ASSERT_GT(sources.placements.Count(), 3u)
        << "the rocks of the whole zone; " << all.Count() << " in all";
    EXPECT_LT(sources.placements.Count(), all.Count()) << "tufts have no circle: left out";
    for (uint32_t i = 0; i < sources.placements.Count(); ++i) {
        const PathPlacement& p = sources.placements[i];
        EXPECT_GT(p.radius, 0.0f);
        EXPECT_TRUE(p.x >= 250 && p.x <= 900 && p.y >= -900 && p.y <= -250)
            << "placement " << i << " at (" << p.x << ", " << p.y << ") outside its zone";
        bool listed = false;
        for (uint32_t k = 0; k < all.Count() && !listed; ++k)
            listed = all[k].position[0] == p.x && all[k].position[1] == p.y &&
                     all[k].radius == p.radius && all[k].radius == ROCK_RADIUS * all[k].scale;
        EXPECT_TRUE(listed) << "placement " << i << " is a rock's, radius times its scale";
    }

    // Expanded over flat ground, each rock's centre lies inside an obstacle of the path data.
    pathtest::RingedFlatGround(&sources);
    const std::vector<uint8_t> stripped = PathGenStripped(3, {528, -528}, 0);
    TArray<uint8_t> out;
    ASSERT_TRUE(PathBloatSources(0, RECT, 0, uint32_t(stripped.size()), stripped.data(), sources,
                                 nullptr, &out));
    PathPtr path = Load(std::vector<uint8_t>(out.begin(), out.end()));
    ASSERT_NE(path, nullptr);
    for (uint32_t i = 0; i < sources.placements.Count(); ++i)
        EXPECT_TRUE(PathObstacleContains(path.get(), RECT, sources.placements[i].x,
                                         sources.placements[i].y))
            << "rock " << i;
    EXPECT_FALSE(PathObstacleContains(path.get(), RECT, 100, -1100)) << "far from every rock";

    // The export leaves the zones as they were: a second one gives the same circles.
    PathSources again;
    PathAddZoneSources(zones, &again);
    ASSERT_EQ(again.placements.Count(), sources.placements.Count());
    for (uint32_t i = 0; i < again.placements.Count(); ++i)
        EXPECT_EQ(again.placements[i].x, sources.placements[i].x);
}
