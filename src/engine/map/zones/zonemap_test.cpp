/*
 * Follows props from a zone description to the cells of the level windows and on to their export
 * and fading. Field describes one zone, loading turns it into a map, ZoneMapMoveLevel centres a
 * level's window on a cell and fills what came into view, and LevelProps reads the window back for
 * comparison. Most tests move windows directly; the camera test goes through ZonesUpdate, which
 * decides itself when a window moves. The remaining tests call orientation, noise and fade
 * functions on hand-made values.
 */
#include "engine/map/zones/zonestest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

// A level 4 cell is 96 * 16 = 1536 units, so the map spans only cells -4 to 3 on that level and
// its window is always clipped.
constexpr float POP_MAP[4] = {-6144, -6144, 6144, 6144};

mapgen::ZonesDesc Field(std::vector<mapgen::ZoneLayerDesc> layers,
                        std::vector<std::pair<float, float>> outline = zonestest::Rect(-3000, -3000,
                                                                                       3000, 3000),
                        uint8_t seed = 3) {
    mapgen::ZonesDesc d;
    mapgen::ZoneDefDesc def;
    def.id = 1;
    def.layers = std::move(layers);
    d.defs = {def};
    // Runs through the models of all layers, cover or not, which is why it advances in the loop
    // header and not under the test. With a rock layer ahead of a grass layer, the grass is model
    // 1.
    uint32_t index = 0;
    // Reads the layers back from the description, because the parameter was moved from above.
    for (const auto& layer : d.defs[0].layers) {
        // Spacing below 9.6 means level 0, the level whose models are ground cover.
        for (size_t m = 0; m < layer.models.size(); ++m, ++index)
            if (layer.spacing < 9.6f)
                d.cover.push_back({index, 2});
    }
    mapgen::ZoneDesc zone;
    zone.seed = seed;
    zone.heightCode = 0;
    zone.outline = std::move(outline);
    d.zones = {zone};
    return d;
}

using PropKey = std::tuple<int, int, int, float, float, float, float, float>;

// Every prop of the level's window: cell, position, forward.
std::vector<PropKey> LevelProps(Zones* zones, uint32_t level) {
    std::vector<PropKey> out;
    const ZoneLevel& l = zones->map.levels[level];
    for (int32_t y = l.active[1]; y < l.active[3]; ++y)
        for (int32_t x = l.active[0]; x < l.active[2]; ++x) {
            uint32_t count = 0, mask = 0;
            const ZoneProp* p =
                ZoneMapRead(&zones->map, *ZoneMapCell(&zones->map, level, x, y), &count, &mask);
            for (uint32_t i = 0; i < count; ++i)
                out.emplace_back(x, y, int(mask), p[i].position[0], p[i].position[1],
                                 p[i].position[2], p[i].forward[0], p[i].forward[1]);
        }
    return out;
}

struct Layer0 : ::testing::Test {
    // Lives from before Load until after TearDown, and so spans the whole life of the zones.
    zonestest::Expanding expanding;
    Zones* zones = nullptr;
    void Load(const mapgen::ZonesDesc& d) {
        zones = zonestest::Load(d, POP_MAP);
        ASSERT_TRUE(zones);
    }
    void TearDown() override {
        if (zones)
            ZonesDestroy(zones);
    }
};

} // namespace

TEST_F(Layer0, PatternFourFillsEveryFreeSlotAtTheFixedOffset) {
    Load(Field({zonestest::Layer(5, 4, 1, {u"grass"})}));
    ZoneMapMoveLevel(zones, 0, 0, 0);
    // Positions of the five slots as fractions of the 96 unit cell.
    const float slots[5][2] = {
        {0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    // The span left for shifting a prop is 0.4 * 96 - 2 * 5 = 28.4, and pattern 4 uses all of it
    // plus the spacing: 33.4. Slot 0 of cell (0, 0) lands at x = 57.6 + 33.4 = 91 and y = 76.8 +
    // 33.4 = 110.2, just past the cell's edge.
    const float offset = (0.4f * 96 - 2 * 5) + 5;
    for (int32_t y = -3; y < 3; ++y)
        for (int32_t x = -3; x < 3; ++x) {
            uint32_t count = 0, mask = 0;
            const ZoneProp* p =
                ZoneMapRead(&zones->map, *ZoneMapCell(&zones->map, 0, x, y), &count, &mask);
            ASSERT_EQ(count, 5u) << "cell " << x << ", " << y;
            // One bit per filled slot, so five slots give 0x1F.
            EXPECT_EQ(mask, 0x1Fu);
            for (uint32_t i = 0; i < 5; ++i) {
                // Compared exactly, so the terms must be computed just as the placement computes
                // them.
                EXPECT_EQ(p[i].position[0], 96.0f * float(x) + 96 * slots[i][0] + offset);
                EXPECT_EQ(p[i].position[1], 96.0f * float(y) + 96 * slots[i][1] + offset);
                EXPECT_EQ(p[i].coverIndex, 1u);
                EXPECT_EQ(p[i].mipLevel, 0u);
            }
        }
}

TEST_F(Layer0, ACellGetsTheSamePropsWhateverItsOrder) {
    Load(Field(
        {zonestest::Layer(5, 0, 0.8f, {u"grass", u"fern"}), zonestest::Layer(3, 1, 1, {u"moss"})},
        {{-1000, -900}, {-700, 1100}, {1300, 800}, {900, -1200}}));
    ZoneMapMoveLevel(zones, 0, 0, 0);
    const std::vector<PropKey> first = LevelProps(zones, 0);
    EXPECT_GT(first.size(), 100u);
    // Away (clearing everything) and back from another side: cells come in another order.
    ZoneMapMoveLevel(zones, 0, 40, 40);
    ZoneMapMoveLevel(zones, 0, 8, -8);
    // Back at the first centre, so both readings cover the same cells.
    ZoneMapMoveLevel(zones, 0, 0, 0);
    EXPECT_EQ(LevelProps(zones, 0), first);
}

TEST_F(Layer0, PatternValuesAboveOneEmptyTheWholeCell) {
    Load(Field({zonestest::Layer(5, 3, 1, {u"grass"})}));
    ZoneMapMoveLevel(zones, 0, 0, 0);
    uint32_t empty = 0, filled = 0;
    // Twenty cells are 1920 units, inside both the window of 24 cells and the outline at 3000, so
    // an empty cell can't be blamed on an edge.
    for (int32_t y = -20; y < 20; ++y)
        for (int32_t x = -20; x < 20; ++x) {
            uint32_t count = 0, mask = 0;
            ZoneMapRead(&zones->map, *ZoneMapCell(&zones->map, 0, x, y), &count, &mask);
            // The value passes 1 once the noise exceeds 0.4, and then not one slot of the cell may
            // be filled.
            if (2.5f * ZoneNoise(0.5f, x ^ 3, y ^ 3) > 1) {
                EXPECT_EQ(count, 0u) << "cell " << x << ", " << y;
                ++empty;
            } else {
                // A value of 1 or less does not promise props, so these cells are only counted.
                filled += count > 0;
            }
        }
    // Both outcomes must occur, or one branch above was never put to the test.
    EXPECT_GT(empty, 0u);
    EXPECT_GT(filled, 0u);
}

TEST_F(Layer0, DensityHalfWithRandomValuesFillsAboutAQuarter) {
    Load(Field({zonestest::Layer(5, 0, 0.5f, {u"grass"})}));
    ZoneMapMoveLevel(zones, 0, 0, 0);
    const size_t props = LevelProps(zones, 0).size();
    // The window is twice the reach of 24 cells wide, with 5 slots a cell: 11520 slots. A quarter
    // is 2880, and the bounds allow 1920 to 3840.
    const size_t slots = 48 * 48 * 5;
    EXPECT_GT(props, slots / 6);
    EXPECT_LT(props, slots / 3);
}

TEST_F(Layer0, PropsOfPartlyCoveredCellsKeepTheirSpacingFromTheOutline) {
    // No side runs along an axis, so the edge cuts through cells at many angles, and the whole
    // shape fits in the window.
    const auto outline =
        std::vector<std::pair<float, float>>{{-700, -650}, {-300, 900}, {800, 500}, {650, -800}};
    Load(Field({zonestest::Layer(8, 4, 1, {u"grass"})}, outline));
    ZoneMapMoveLevel(zones, 0, 0, 0);
    const IZones::Zone* zone = zones->set.zones[0].get();
    size_t partly = 0;
    for (const PropKey& p : LevelProps(zones, 0)) {
        // Cells wholly inside skip the outline test (their props may reach a little past them).
        if (ZoneCoverTest(&zones->set, zone, 0, std::get<0>(p), std::get<1>(p)) !=
            ZONE_COVER_PARTLY)
            continue;
        const CVec2 at = {std::get<3>(p), std::get<4>(p)};
        // The radius 8 is the layer's spacing: the whole disc around the prop has to lie inside,
        // not just its centre.
        EXPECT_TRUE(ZoneDiscInside(&zones->set, zone, at, 8)) << at.x << ", " << at.y;
        ++partly;
    }
    EXPECT_GT(partly, 50u);
}

TEST_F(Layer0, ZonesWithoutDefinitionOrModelsPlaceNothing) {
    mapgen::ZonesDesc d = Field({zonestest::Layer(5, 4, 1, {})});
    d.zones.push_back(d.zones[0]);
    // The first zone has a definition whose layer lists no models; its copy now has no definition
    // at all.
    d.zones[1].defId = 0;
    Load(d);
    ZoneMapMoveLevel(zones, 0, 0, 0);
    EXPECT_TRUE(LevelProps(zones, 0).empty());
}

TEST_F(Layer0, CoarserPropsKeepFinerOnesAway) {
    // Spacing 200 puts the rocks on level 4, and the grass is level 0.
    mapgen::ZoneLayerDesc rocks = zonestest::Layer(200, 4, 1, {u"rock"});
    rocks.radius = 150;
    Load(Field({rocks, zonestest::Layer(5, 4, 1, {u"grass"})}));
    // Placing while exporting makes no models; level 4 fills before level 0 below it.
    TArray<ZonePlacement> placed;
    ZonesSetExport(&zones->set, &placed, false);
    ZoneMapMoveLevel(zones, 4, 0, 0);
    ZoneMapMoveLevel(zones, 0, 0, 0);
    // Ends the export while the local array still exists.
    ZonesSetExport(&zones->set, nullptr, false);
    const std::vector<PropKey> coarse = LevelProps(zones, 4), fine = LevelProps(zones, 0);
    ASSERT_FALSE(coarse.empty());
    EXPECT_FALSE(fine.empty());
    size_t tested = 0;
    for (const PropKey& p : fine)
        for (const PropKey& q : coarse) {
            // The coarse cell holding the fine one (-3 >> 4 is -1: negative cells are ordinary).
            if (std::get<0>(q) != std::get<0>(p) >> 4 || std::get<1>(q) != std::get<1>(p) >> 4)
                continue;
            const float dx = std::get<3>(p) - std::get<3>(q), dy = std::get<4>(p) - std::get<4>(q);
            // 155 is the rock's radius of 150 plus the grass's spacing of 5.
            EXPECT_GE(dx * dx + dy * dy, 155.0f * 155.0f)
                << std::get<3>(p) << ", " << std::get<4>(p);
            ++tested;
        }
    EXPECT_GT(tested, 100u);
    const int32_t none[4] = {0, 0, 0, 0};
    // These props were placed without models, so the cells are emptied by hand before TearDown
    // destroys the zones. Clearing reads the active bounds, so it comes before they are zeroed.
    ZoneMapClear(zones, 0, zones->map.levels[0].active);
    ZoneMapClear(zones, 4, zones->map.levels[4].active);
    std::copy(none, none + 4, zones->map.levels[0].active);
    std::copy(none, none + 4, zones->map.levels[4].active);
}

TEST(ZonePopulation, FlatGroundTurnsTheNormalFrameIntoTheDefaultLessAQuarterTurn) {
    // Level ground has its normal along negative z, which is up.
    const float down[3] = {0, 0, -1};
    for (float angle : {0.0f, 0.7f, 2.5f, 5.9f}) {
        float forward[3], up[3];
        ZoneOrient(nullptr, {0, 0}, angle, ZONE_MODEL_ALIGN_NORMAL, down, forward, up);
        // 1.5707964 is a quarter turn. This path needs a tolerance, while the plain one below must
        // return the cosine exactly.
        EXPECT_NEAR(forward[0], std::cos(angle - 1.5707964f), 1e-6f) << angle;
        EXPECT_NEAR(forward[1], std::sin(angle - 1.5707964f), 1e-6f) << angle;
        EXPECT_EQ(up[2], -1.0f);
        ZoneOrient(nullptr, {0, 0}, angle, 0, down, forward, up);
        EXPECT_EQ(forward[0], std::cos(angle));
        EXPECT_EQ(up[2], -1.0f);
    }
    // A unit normal (0.36 + 0.64 = 1) leaning along x. Its horizontal part gives the direction (1,
    // 0), so the angle of 1 passed below has no effect, and up stays vertical.
    const float slope[3] = {0.6f, 0, -0.8f};
    float forward[3], up[3];
    ZoneOrient(nullptr, {0, 0}, 1, ZONE_MODEL_STEEP_ONLY, slope, forward, up);
    EXPECT_EQ(forward[0], 1.0f) << "steep models face down the slope";
    EXPECT_EQ(up[2], -1.0f);
}

TEST(ZonePopulation, NoiseBlendsTheTableBetweenItsPoints) {
    EXPECT_EQ(ZoneNoise(1, 0, 0), 0.0607f);
    EXPECT_EQ(ZoneNoise(1, 1, 0), 0.5044f);
    EXPECT_EQ(ZoneNoise(1, 16, 0), 0.0607f) << "the table repeats every 16 points";
    // The first argument scales the coordinates: 0.5 * 1 falls midway between points 0 and 1,
    // giving about 0.2826.
    EXPECT_FLOAT_EQ(ZoneNoise(0.5f, 1, 0), (0.0607f + 0.5044f) / 2);
    // Scaled by 0.125 this covers -5 to 5, so negative coordinates and points between the table's
    // entries are included.
    for (int32_t a = -40; a < 40; ++a)
        for (int32_t b = -40; b < 40; ++b) {
            const float n = ZoneNoise(0.125f, a, b);
            EXPECT_TRUE(n >= 0 && n < 1) << a << ", " << b;
        }
}

TEST(ZoneExport, PlacementsAreTheSameEveryTimeAndTheWindowsStay) {
    // Spacing 30 is level 2, and the trees at spacing 100 are level 4, so the export spans several
    // levels.
    mapgen::ZoneLayerDesc bushes = zonestest::Layer(30, 0, 0.7f, {u"bush", u"shrub"});
    bushes.scale = 0.3f;
    mapgen::ZoneLayerDesc trees = zonestest::Layer(100, 4, 1, {u"tree"}, ZONE_MODEL_NO_EXPORT);
    zonestest::Expanding expanding;
    Zones* zones =
        zonestest::Load(Field({bushes, trees, zonestest::Layer(5, 4, 1, {u"grass"})}), POP_MAP);
    ASSERT_TRUE(zones);
    // Sets up a window off the origin and records it, to show later that the export did not
    // disturb it.
    ZoneMapMoveLevel(zones, 0, 4, 4);
    const std::vector<PropKey> ground = LevelProps(zones, 0);
    int32_t window[4];
    std::copy(zones->map.levels[0].active, zones->map.levels[0].active + 4, window);
    TArray<ZonePlacement> a, b;
    ZonesGetPlacements(zones, 1, false, &a);
    ZonesGetPlacements(zones, 1, false, &b);
    ASSERT_GT(a.Count(), 100u);
    ASSERT_EQ(a.Count(), b.Count());
    std::set<std::pair<float, float>> seen;
    for (uint32_t i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(std::u16string(a[i].name), std::u16string(b[i].name));
        EXPECT_EQ(a[i].position[0], b[i].position[0]);
        EXPECT_EQ(a[i].position[1], b[i].position[1]);
        EXPECT_NE(std::u16string(a[i].name), u"tree") << "flag 0x002 keeps a model out";
        // The insert fails on a repeated position, which is what a cell exported twice would
        // produce.
        EXPECT_TRUE(seen.insert({a[i].position[0], a[i].position[1]}).second) << "each cell once";
        // Counts steps of 0.004: the limits 0.7 and 1.3 are steps 175 and 325, so a rounded scale
        // stays in range.
        const float steps = a[i].scale / 0.004f;
        EXPECT_NEAR(steps, std::round(steps), 1e-3f) << "scales round to 1 / 250";
        EXPECT_GE(a[i].scale, 0.7f - 1e-6f);
        EXPECT_LE(a[i].scale, 1.3f + 1e-6f);
    }
    EXPECT_TRUE(std::equal(window, window + 4, zones->map.levels[0].active));
    EXPECT_EQ(LevelProps(zones, 0), ground) << "export leaves the windows as they were";
    // No ZonesUpdate has run here, so the flag is still set after the export.
    EXPECT_EQ(zones->map.m_propsInvalid, 1u);
    ZonesDestroy(zones);
}

TEST(ZoneWindows, CameraMovesRecentreTheLevels) {
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(Field({zonestest::Layer(5, 4, 1, {u"grass"})}), POP_MAP);
    ASSERT_TRUE(zones);
    const float target[3] = {0, 0, 0};
    // Copies the four bounds, so a later update can't change a result already taken.
    auto active = [&](uint32_t l) {
        const int32_t* a = zones->map.levels[l].active;
        return std::vector<int32_t>(a, a + 4);
    };
    // Cell (-6, 5), 10 units in from its corner so that rounding can't tip it into a neighbour.
    const float start[3] = {-6 * 96 + 10, 5 * 96 + 10, 0};
    ZonesUpdate(zones, start, target);
    EXPECT_EQ(active(0), (std::vector<int32_t>{-8 - 24, 4 - 24, -8 + 24, 4 + 24}))
        << "the first update jumps: centres round down to multiples of 4";
    EXPECT_EQ(active(4), (std::vector<int32_t>{-4, -4, 4, 4})) << "clipped to the map";
    const float nextCell[3] = {-5 * 96 + 10, 5 * 96 + 10, 0};
    ZonesUpdate(zones, nextCell, target);
    EXPECT_EQ(active(0)[0], -32) << "within the same four columns level 0 stays";
    // The step check divides by 4 towards zero: -5 gives -1 but -3 gives 0, so the window moves to
    // centre 0 and starts at -24.
    const float crossing[3] = {-3 * 96 + 10, 5 * 96 + 10, 0};
    ZonesUpdate(zones, crossing, target);
    EXPECT_EQ(active(0)[0], -24) << "q(-3) = 0 differs from q(-5) = -1";
    // Cell 40 on level 0 is cell 20 on level 1 and 5 on level 3. There the reach of 17 would start
    // left of the map, so the window is clipped to -8.
    const float jump[3] = {40 * 96 + 10, 5 * 96 + 10, 0};
    ZonesUpdate(zones, jump, target);
    EXPECT_EQ(active(0)[0], 40 - 24);
    EXPECT_EQ(active(1)[0], 20 - 24);
    EXPECT_EQ(active(3)[0], -8);
    const float far[3] = {1e6f, 1e6f, 0};
    ZonesUpdate(zones, far, target);
    EXPECT_EQ(active(0), (std::vector<int32_t>{0, 0, 0, 0})) << "outside the map: empty";
    ZonesDestroy(zones);
}

TEST(ZoneWindows, StoresAreToroidalAndKeepCellsInBothWindows) {
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(Field({zonestest::Layer(5, 0, 0.9f, {u"grass"})}), POP_MAP);
    ASSERT_TRUE(zones);
    ZoneMapMoveLevel(zones, 0, 0, 0);
    // Holds the cell's stored word itself, so the check after the move compares contents and not
    // addresses.
    const uint32_t word = *ZoneMapCell(&zones->map, 0, 3, 3);
    ZoneMapMoveLevel(zones, 0, 4, 4);
    EXPECT_EQ(*ZoneMapCell(&zones->map, 0, 3, 3), word) << "a kept cell keeps its storage";
    // The window moved by 4 columns, so its storage now starts 4 further round instead of being
    // copied.
    EXPECT_EQ(zones->map.levels[0].offset[0], 4);
    // Clipped to the map this covers columns -64 to -37, none of which were in the window from -20
    // to 27.
    ZoneMapMoveLevel(zones, 0, -60, -60);
    EXPECT_EQ(zones->map.levels[0].offset[0], 0) << "no overlap: storage starts again";
    ZonesDestroy(zones);
}

TEST(ZoneWindowsDeathTest, DrawBeforeTheFirstUpdate) {
    zonestest::Expanding expanding;
    Zones* zones = zonestest::Load(Field({zonestest::Layer(5, 4, 1, {u"grass"})}), POP_MAP);
    ASSERT_TRUE(zones);
    TArray<HandleRec*> list;
    // The aborting call runs in a child process, so the zones here are untouched and still have to
    // be destroyed.
    EXPECT_DEATH(ZonesDraw(zones, 0, 0.1f, 0, 1, &list), "m_propsInvalid");
    ZonesDestroy(zones);
}

TEST(ZoneWindows, DetailAppliesToLayersMadeAfterwards) {
    // Detail starts at 1, so 0 is raised to it.
    ZonesSetDetail(0);
    EXPECT_EQ(ZonesGetDetail(), 1u);
    ZonesSetDetail(2);
    Zones* zones = ZonesCreate(POP_MAP, 0);
    // Restores the shared setting and shows that zones already made keep detail 2, whose level 0
    // reach of 84 gives a width of 168.
    ZonesSetDetail(1);
    EXPECT_EQ(zones->map.detail, 2u);
    EXPECT_EQ(zones->map.levels[0].width, 168u);
    ZonesDestroy(zones);
}

TEST(ZoneFading, AnOccludingPropWaitsFadesAndReturns) {
    ZoneProp prop;
    float clock = 0;
    const float step = 0.05f;
    // Occluded: 1.5 s of hold, then down to 0.2 within 0.4 s.
    while (prop.fadeHold > 0 && clock < 5) {
        ZonePropStepOcclusion(&prop, true, step);
        clock += step;
        EXPECT_EQ(prop.opacity, 1.0f);
    }
    EXPECT_NEAR(clock, 1.5f, step);
    for (int i = 0; i < 9; ++i) // 0.8 at 2 per second, one step for rounding
        ZonePropStepOcclusion(&prop, true, step);
    // Compared exactly, because the fade stops on its floor of 0.2 even with a step to spare.
    EXPECT_EQ(prop.opacity, 0.2f);
    // Clear again: 0.5 s of hold, then full opacity within 0.2 s.
    for (int i = 0; i < 10; ++i) {
        ZonePropStepOcclusion(&prop, false, step);
        EXPECT_EQ(prop.opacity, 0.2f) << "still holding";
    }
    // Four steps of 0.05 s at 4 per second regain 0.8; with the hold's last step that is five, and
    // the sixth allows for rounding.
    for (int i = 0; i < 6; ++i) // the hold's last step and 0.8 at 4 per second
        ZonePropStepOcclusion(&prop, false, step);
    EXPECT_EQ(prop.opacity, 1.0f);
    // Back at full opacity the long hold is restored, ready for the next time the prop occludes.
    EXPECT_EQ(prop.fadeHold, 1.5f);
}

TEST(ZoneFading, DistanceFadesFromTheFadeStartToTheDrawRadius) {
    ZoneMap map;
    map.detail = 1;
    ZoneDefLayer layer;
    layer.fadeStart = 3416; // level 1, fade class 1; the draw radius is 4416
    ZoneProp prop;
    prop.mipLevel = 1;
    prop.layer = &layer;
    // The fade is linear over the 1000 units from 3416 to 4416, so 3916 gives 500 / 1000 = 0.5,
    // and beyond the radius it stays at 0.
    const struct {
        float distance, opacity;
    } cases[] = {{0, 1}, {3416, 1}, {3916, 0.5f}, {4416, 0}, {5000, 0}};
    // The function takes the squared distance, hence the product.
    for (const auto& c : cases)
        EXPECT_NEAR(ZonePropOpacityAt(&map, prop, c.distance * c.distance), c.opacity, 0.01f)
            << "distance " << c.distance;
}
