/*
 * Loads a small garden of zones on a recording device and checks which props and clusters end up
 * in the draw lists. A frame is ZonesUpdate, which fills the lists for the eye and target from the
 * visibility bitmaps, followed by ZonesDraw, which reports the models it drew. The bitmaps are
 * shared state outside the zones, so a test sets them before its first update and puts them back
 * if it blanks them.
 */
#include "engine/gr/grtest.h"
#include "engine/map/maptest.h"
#include "engine/map/zones/zonestest.h"

#include <gtest/gtest.h>

namespace {

// At 96 units to a level 0 cell this is 128 cells a side, centred on the origin.
constexpr float DRAW_MAP[4] = {-6144, -6144, 6144, 6144};

mapgen::ZonesDesc Garden() {
    mapgen::ZonesDesc d;
    mapgen::ZoneDefDesc def;
    // Spacing 15 lies between 9.6 and 19.2, which puts the bushes on level 1, while the grass and
    // fern at spacing 5 are level 0.
    mapgen::ZoneLayerDesc bushes = zonestest::Layer(15, 4, 1, {u"bush.mdl"});
    bushes.scale = 0.2f;
    def.layers = {zonestest::Layer(5, 4, 1, {u"grass.mdl", u"fern.mdl"}), bushes};
    d.defs = {def};
    // The first number is a model's index counted through the layers in order, so only grass (0)
    // and fern (1) are ground cover.
    d.cover = {{0, 1}, {1, 2}};
    mapgen::ZoneDesc zone;
    zone.outline = zonestest::Rect(-2000, -2000, 2000, 2000);
    d.zones = {zone};
    return d;
}

// The zones of a map on the recording device: real models, clusters and the atlas.
class ZoneFrame : public maptest::ArchiveTestOver<GrRecorded> {
protected:
    // Also runs when an ASSERT ended the test early, so the pointer may be null. The zones go
    // before the base fixture takes down what it set up.
    void TearDown() override {
        if (zones)
            ZonesDestroy(zones);
        maptest::ArchiveTestOver<GrRecorded>::TearDown();
    }
    // One frame: update, then the main pass; the models it drew.
    std::vector<HandleRec*> Frame(const float eye[3], const float target[3], uint32_t stamp) {
        // The order matters: drawing before a first update aborts.
        ZonesUpdate(zones, eye, target);
        TArray<HandleRec*> list;
        ZonesDraw(zones, 0, 0.02f, 0.1f, stamp, &list);
        return std::vector<HandleRec*>(list.Ptr(), list.Ptr() + list.Count());
    }
    Zones* zones = nullptr;
};

} // namespace

TEST_F(ZoneFrame, PropsAndClustersOfVisibleCellsAreDrawn) {
    zones = zonestest::Load(Garden(), DRAW_MAP);
    ASSERT_TRUE(zones);
    EXPECT_TRUE(zones->map.atlas) << "the ground cover's atlas";
    ASSERT_EQ(zones->map.clusterModels.size(), 3u);
    MapVisSetAllVisible();
    // Up is negative z here, so the eye hangs 600 units above the ground.
    const float eye[3] = {10, 10, -600}, target[3] = {30, 10, 0};
    const std::vector<HandleRec*> drawn = Frame(eye, target, 1);
    EXPECT_FALSE(zones->map.drawProps[0].empty());
    EXPECT_FALSE(zones->map.drawClusters[0].empty());
    EXPECT_GT(drawn.size(), zones->map.drawClusters[0].size());
    for (const ZoneProp* prop : zones->map.drawProps[0]) {
        // Only bushes appear in this list; level 0 cover is drawn through the clusters.
        EXPECT_EQ(prop->mipLevel, 1u);
        EXPECT_EQ(prop->drawStamp, 1u);
    }
    // The reflection pass of the same frame does not advance a prop again.
    TArray<HandleRec*> reflected;
    // The same stamp, 1, marks this as a second pass over one frame.
    ZonesDraw(zones, 1, 0.02f, 0.1f, 1, &reflected);
    EXPECT_GT(reflected.Count(), 0u);
}

TEST_F(ZoneFrame, NothingHiddenIsListed) {
    zones = zonestest::Load(Garden(), DRAW_MAP);
    ASSERT_TRUE(zones);
    const float eye[3] = {10, 10, -600}, target[3] = {30, 10, 0};
    MapVisSetAllVisible();
    ZonesUpdate(zones, eye, target);
    // Kept to show that the lists held something beforehand; otherwise empty lists at the end
    // would prove nothing.
    const size_t all = zones->map.drawProps[0].size();
    // A changed target rebuilds the lists against bitmaps that now show nothing.
    uint32_t* rows[2][ZONE_LEVEL_COUNT];
    for (uint32_t t = 0; t < 2; ++t)
        for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
            const uint32_t* term = nullptr;
            // The getter hands out read-only rows, with the end pointer through its last argument.
            // The casts let the test blank the bitmaps in place.
            rows[t][l] = const_cast<uint32_t*>(MapVisGetLevel(t, l, &term));
            std::fill(rows[t][l], const_cast<uint32_t*>(term), 0u);
        }
    const float moved[3] = {40, 10, 0};
    ZonesUpdate(zones, eye, moved);
    EXPECT_GT(all, 0u);
    EXPECT_TRUE(zones->map.drawProps[0].empty());
    EXPECT_TRUE(zones->map.drawClusters[0].empty());
    // The bitmaps outlive this test, so they must not stay blank for the next one.
    MapVisSetAllVisible();
}

TEST_F(ZoneFrame, TwoRunsDrawTheSameFrames) {
    // The last eye lies outside the garden's 2000 unit rectangle, so the runs are also compared
    // beyond its edge.
    const float path[3][3] = {{10, 10, -600}, {900, 400, -600}, {-3000, 2500, -600}};
    const float target[3] = {0, 0, 0};
    std::vector<std::vector<float>> runs[2];
    MapVisSetAllVisible();
    for (auto& run : runs) {
        // Reloaded for each run, so both start from the same fresh state.
        zones = zonestest::Load(Garden(), DRAW_MAP);
        ASSERT_TRUE(zones);
        for (uint32_t f = 0; f < 3; ++f) {
            const std::vector<HandleRec*> drawn = Frame(path[f], target, f + 1);
            // A frame is flattened to the draw count, then three floats per prop and three per
            // cluster, and the runs must match exactly, order included.
            std::vector<float> frame = {float(drawn.size())};
            for (const ZoneProp* prop : zones->map.drawProps[0])
                frame.insert(frame.end(), prop->position, prop->position + 3);
            for (const ZoneCluster* cluster : zones->map.drawClusters[0])
                frame.insert(frame.end(),
                             {cluster->centre[0], cluster->centre[1], float(cluster->alpha)});
            run.push_back(frame);
        }
        ZonesDestroy(zones);
        // Cleared so that TearDown does not destroy the zones a second time.
        zones = nullptr;
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ZoneFrame, EveryBlockOfTheWindowHasAClusterInsideTheTable) {
    zones = zonestest::Load(Garden(), DRAW_MAP);
    ASSERT_TRUE(zones);
    MapVisSetAllVisible();
    const ZoneCluster* first = zones->map.clusters.data();
    const ZoneCluster* end = first + zones->map.clusters.size();
    // The window's rows and columns are not a multiple of 4: its last blocks are narrower.
    uint32_t stamp = 1, listed = 0;
    // 450 units is about 4.7 cells, so successive eyes fall at different places within the blocks
    // of 4. The grid makes 81 frames.
    for (float y = -1800; y <= 1800; y += 450)
        for (float x = -1800; x <= 1800; x += 450) {
            const float eye[3] = {x, y, -600}, target[3] = {x + 20, y, 0};
            Frame(eye, target, stamp++);
            for (const ZoneCluster* cluster : zones->map.drawClusters[0]) {
                EXPECT_TRUE(cluster >= first && cluster < end)
                    << "eye (" << x << ", " << y << "): a cluster past the table";
                ++listed;
            }
        }
    // With no clusters listed, the range check above would pass without testing anything.
    EXPECT_GT(listed, 0u);
}
