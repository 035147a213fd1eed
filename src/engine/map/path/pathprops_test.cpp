// The props' collision outlines as the path data's sources: each prop region becomes a plane
// of its own, built, imported and walkable beside the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/map/path/pathtest.h"
#include "engine/map/props/propstest.h"
#include "mapgen.h"
#include "pathgen/pathgen.h"

namespace pathprops_test {

using propstest::ModelPoint;

// Flat ground inside a ring of high samples, 12 x 12 samples from (0, 0) downward.
const float RECT[4] = {0, -1152, 1152, 0};

// A prop of deck.mdl at (576, -576): a walkable square of region 1 with a seed in the middle.
Props* Deck(propstest::FakeModels* fake) {
    std::vector<ModelCollisionRecord>& points = fake->collision[u"deck.mdl"].points;
    const uint8_t keep = PROP_POINT_KEEP, end = PROP_POINT_END;
    // The kept centre point comes first as the seed. The outline then repeats its first corner
    // with the end flag to close the square, which makes six records in all.
    points = {ModelPoint(0, 0, 0, 1, keep), ModelPoint(-100, -100, 0, 1),
              ModelPoint(100, -100, 0, 1),  ModelPoint(100, 100, 0, 1),
              ModelPoint(-100, 100, 0, 1),  ModelPoint(-100, -100, 0, 1, end)};
    mapgen::PropsDesc desc;
    desc.names = {u"deck.mdl"};
    mapgen::StoredProp prop;
    // This is the middle of RECT, so the deck covers x 476..676 and y -676..-476.
    prop.position[0] = 576;
    prop.position[1] = -576;
    desc.props = {prop};
    const std::vector<uint8_t> stored = mapgen::PropsBody(desc);
    const std::u16string names = propstest::Names(desc.names);
    TArray<uint8_t> expanded;
    if (!PropsBloat(uint32_t(stored.size()), stored.data(), names.c_str(), nullptr, &expanded))
        return nullptr;
    return PropsImport(RECT, expanded.Count(), expanded.Ptr(), names.c_str(), 1);
}

TEST(PathProps, APropRegionBecomesAWalkablePlane) {
    propstest::FakeModels fake;
    Props* props = Deck(&fake);
    ASSERT_NE(props, nullptr);
    PathSources sources;
    PathAddPropSources(nullptr, &sources);
    EXPECT_EQ(sources.points.Count(), 0u) << "no props layer: nothing added";
    PathAddPropSources(props, &sources);
    // The props go before the sources are used, so the collected points and prop indices have to
    // stand on their own from here on.
    PropsDestroy(props);
    ASSERT_EQ(sources.points.Count(), 6u);
    EXPECT_EQ(sources.points[0].plane, 1u) << "region 1 is plane 1";
    EXPECT_EQ(sources.points[0].flags, uint32_t(PATH_POINT_SEED));
    EXPECT_EQ(sources.points[5].flags, uint32_t(PATH_POINT_END));
    // The first corner lands at 576 - 100 = 476. The absolute value checks the distance from the
    // prop and leaves the sign open.
    EXPECT_EQ(std::abs(sources.points[1].x - 576), 100.0f) << "placed at the prop";
    // The list is indexed by plane, so the ground's entry 0 precedes the deck's entry 1.
    ASSERT_EQ(sources.pathableProps.Count(), 2u);
    EXPECT_EQ(sources.pathableProps[1], 0u) << "plane 1 stands on prop 0";

    pathtest::RingedFlatGround(&sources);
    const std::vector<uint8_t> stripped = PathGenStripped(0, {300, -300}, 0);
    TArray<uint8_t> out;
    ASSERT_TRUE(PathBloatSources(0, RECT, 0, uint32_t(stripped.size()), stripped.data(), sources,
                                 nullptr, &out));
    const pathtest::PathPtr path = pathtest::Load(std::vector<uint8_t>(out.begin(), out.end()));
    ASSERT_TRUE(path);
    EXPECT_EQ(PathGetMapCount(path.get()), 2u);
    // The starting 9 differs from the expected 0, so a call that leaves its outputs unwritten
    // fails the checks.
    uint32_t propIndex = 9, layer = 9;
    PathGetProp(path.get(), 1, &propIndex, &layer);
    EXPECT_EQ(propIndex, 0u);
    EXPECT_EQ(layer, 0u);
    // Both points are asked on plane 1. (600,-560) lies within the deck's square, while (300,-300)
    // lies outside it, though still inside RECT.
    EXPECT_TRUE(PathIsOnMap(path.get(), pathtest::At(600, -560, 1))) << "on the deck";
    EXPECT_FALSE(PathIsOnMap(path.get(), pathtest::At(300, -300, 1))) << "beside the deck";
}

} // namespace pathprops_test
