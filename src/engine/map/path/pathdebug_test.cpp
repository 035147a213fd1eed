// The debug view's walls of small ground maps and their bands split into geosets.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/map/path/pathdebug.h"
#include "engine/map/path/pathtest.h"

namespace pathdebug_test {

using namespace pathtest;

std::vector<PathDebugSegment> Walls(const std::string& text) {
    PathPtr path = Load(text);
    EXPECT_NE(path, nullptr);
    std::vector<PathDebugSegment> walls;
    if (path)
        PathDebugWalls(path.get(), &walls);
    return walls;
}

TEST(PathDebug, WallsAreSidesOpenEdgesAndTheUncoveredPartsOfTopEdges) {
    // A wide trapezoid under two narrow ones: its top edge is open left of, between and
    // right of them.
    const std::vector<PathDebugSegment> expected = {
        {0, 100, 0, 0},       {300, 100, 300, 0},   {0, 0, 300, 0}, // the wide one's sides, bottom
        {0, 100, 50, 100},    {100, 100, 150, 100}, {300, 100, 250, 100}, // its open top parts
        {50, 200, 50, 100},   {100, 200, 100, 100}, {50, 200, 100, 200},
        {150, 200, 150, 100}, {250, 200, 250, 100}, {150, 200, 250, 200},
    };
    EXPECT_EQ(Walls("map\nband 0 100\ntrap 0 300 0 300\nband 100 200\ntrap 50 100 50 100\n"
                    "trap 150 250 150 250\n"),
              expected);
}

TEST(PathDebug, APointTopBetweenPortalsDrawsTheBottomEdge) {
    // A triangle standing on its base with portals on both sides: no side is drawn, the
    // point top gives way to the base, and the open base is drawn as itself too.
    const std::vector<PathDebugSegment> expected = {{0, 0, 100, 0}, {0, 0, 100, 0}};
    EXPECT_EQ(Walls("map\nband 0 100\ntrap 0 100 50 50 left 0 right 1\nportal 1 0\nportal 2 0\n"),
              expected);
    EXPECT_TRUE(Walls("map\n").empty()) << "a map without trapezoids has no walls";
}

float Slope(uintptr_t, float x, float) {
    return x / 10;
}

TEST(PathDebug, BandsStandAroundTheGroundAndSplitPastSixtyThousandIndices) {
    std::vector<PathDebugGeoset> geosets;
    PathDebugBands({{10, 0, 30, 5}}, Slope, 0, &geosets);
    ASSERT_EQ(geosets.size(), 1u);
    EXPECT_EQ(geosets[0].vertices,
              (std::vector<float>{10, 0, 101, 10, 0, -99, 30, 5, -97, 30, 5, 103}));
    EXPECT_EQ(geosets[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // 10,001 bands bring a geoset to 60,006 indices: the next band starts another.
    const std::vector<PathDebugSegment> many(10002, {0, 0, 1, 1});
    PathDebugBands(many, Slope, 0, &geosets);
    ASSERT_EQ(geosets.size(), 2u);
    EXPECT_EQ(geosets[0].indices.size(), 60006u);
    EXPECT_EQ(geosets[0].indices.back(), 40003);
    EXPECT_EQ(geosets[1].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

class PathDebugModel : public GrRecorded {};

TEST_F(PathDebugModel, TogglingBuildsRecoloursAndClosesTheModel) {
    PathPtr path = Load("map\nband 0 100\ntrap 0 300 0 300\nrect 0 0 2048 2048\n"
                        "obstacle 500 500 40\n");
    ASSERT_NE(path, nullptr);
    TArray<HandleRec*> models;
    PathDebugCollect(path.get(), &models);
    EXPECT_EQ(models.Count(), 0u) << "off";
    PathDebugToggle(path.get(), 0x80FF0000, Slope, 0);
    ASSERT_NE(path->debugModel, nullptr);
    HandleRec* model = path->debugModel;
    // Four walls in one geoset and the obstacle's cylinder.
    CIGrModel* drawn = IGrModelFromHandle(model);
    ASSERT_EQ(drawn->m_submodel.Count(), 2u);
    const CIGrMaterial* red = drawn->m_submodel[0].m_material;
    EXPECT_EQ(drawn->m_submodel[1].m_material, red) << "one material for all";
    PathDebugCollect(path.get(), &models);
    EXPECT_EQ(models.Count(), 1u);
    PathDebugBuild(path.get(), true, 0x8000FF00, Slope, 0);
    EXPECT_EQ(path->debugModel, model) << "a recolour keeps the model";
    EXPECT_NE(drawn->m_submodel[0].m_material, red) << "and gives it the new material";
    PathDebugToggle(path.get(), 0x80FF0000, Slope, 0);
    EXPECT_EQ(path->debugModel, nullptr) << "the second toggle closes it";
    PathPtr empty(PathCreate(GUID, 0, nullptr));
    PathDebugToggle(empty.get(), 0x80FF0000, Slope, 0);
    EXPECT_EQ(empty->debugModel, nullptr) << "no path maps, no model";
}

} // namespace pathdebug_test
