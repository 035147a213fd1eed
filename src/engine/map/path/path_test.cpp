// Path data import and the position queries, on data written by tools/pathgen: the model it
// builds, each fault the import refuses, point location and the obstacle grid.
#include <gtest/gtest.h>

#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/map/path/pathtest.h"

namespace {

using namespace pathtest;

// Four path maps with 4, 1, 1 and 1 trapezoids. Pair 5 joins maps 0 and 2, while pair 9 names map
// 1, which has no portal. Several tests rely on these exact numbers, so a change here affects them
// too.
const char* const FOUR_MAPS = R"(
map
band 0 100
trap 0 100 0 100
trap 200 300 200 300 right 0
band 100 200
trap 0 150 0 150
trap 180 300 180 300
portal 5 2
map
band 0 50
trap 0 50 10 40
map
band 500 600
trap 0 100 0 100 left 0
portal 5 0
map
band 0 10
trap 0 10 0 10 right 0
portal 9 1
prop 0 7 7 9
rect 0 0 4096 4096
obstacle 1000 1000 50
obstacle 3000 3000 0
)";

TEST(Path, ImportBuildsTheModel) {
    const PathPtr path = Load(PathGenWrite(Parse(FOUR_MAPS)));
    ASSERT_NE(path, nullptr);
    const PathStaticData& data = path->staticData;
    ASSERT_EQ(data.map.size(), 4u);
    EXPECT_EQ(data.trapezoidCount, 7u);
    // Map 0 uses ids 0 to 3, so the first trapezoid of map 1 gets 4.
    EXPECT_EQ(data.map[1].trapezoids[0].id, 4u) << "ids run on across path maps";
    // It spans x 0 to 100 at the shared edge y = 100. Above it, 0 to 150 overlaps and 180 to 300
    // does not, so only one upper neighbour is set.
    const PathTrapezoid& lowLeft = data.map[0].trapezoids[0];
    EXPECT_EQ(lowLeft.above[0], &data.map[0].trapezoids[2]) << "neighbours from shared edges";
    EXPECT_EQ(lowLeft.above[1], nullptr);
    EXPECT_EQ(data.map[0].trapezoids[1].above[0], &data.map[0].trapezoids[3]);
    EXPECT_EQ(data.map[0].trapezoids[1].portalRight, 0);
    // Both sides must point at each other, although map 2's portal did not exist yet when map 0
    // was read.
    const PathPortal& ground = data.map[0].portals[0];
    EXPECT_EQ(ground.pair, &data.map[2].portals[0]) << "paired when the later side arrived";
    EXPECT_EQ(data.map[2].portals[0].pair, &ground);
    EXPECT_EQ(ground.count, 1u);
    EXPECT_EQ(ground.first[0], &data.map[0].trapezoids[1]);
    EXPECT_EQ(data.map[3].portals[0].pair, nullptr) << "a partner that never comes";
    // Props [g, 7, 7, 9].
    EXPECT_EQ(PathGetMapIndex(path.get(), 7, 0), 1u);
    // A prop's position in the list is its map number, and its layer counts earlier entries of the
    // same prop. The second 7 is at position 2, hence layer 1 on map 2.
    EXPECT_EQ(PathGetMapIndex(path.get(), 7, 1), 2u);
    EXPECT_EQ(PathGetMapIndex(path.get(), 9, 0), 3u);
    EXPECT_EQ(PathGetMapIndex(path.get(), 9, 1), 0u) << "no path map: the ground";
    uint32_t prop = 0, layer = 0;
    PathGetProp(path.get(), 0, &prop, &layer);
    EXPECT_EQ(prop, PATH_NO_PROP);
    PathGetProp(path.get(), 2, &prop, &layer);
    EXPECT_EQ(prop, 7u);
    EXPECT_EQ(layer, 1u);
    EXPECT_TRUE(PathIsInSync(path.get()));
}

TEST(Path, EmptyDataAndNoMaps) {
    // Null data is refused, unlike the well-formed data below that merely holds no path maps.
    EXPECT_EQ(PathCreateFromData(GUID, 0, nullptr, nullptr), nullptr);
    PathGenDesc none;
    none.rect[2] = none.rect[3] = 1024;
    const PathPtr path = Load(PathGenWrite(none));
    ASSERT_NE(path, nullptr) << "0 path maps load";
    EXPECT_FALSE(PathIsOnMap(path.get(), At(10, 10)));
    const PathPtr created(PathCreate(GUID, 0, nullptr));
    EXPECT_FALSE(PathIsOnMap(created.get(), At(0, 0)));
    EXPECT_EQ(PathGetMapCount(created.get()), 0u);
    // Starting from 0 shows that the call really writes PATH_NO_PROP.
    uint32_t prop = 0, layer = 0;
    LogQueue* log = LogQueueOpen(0);
    PathGetProp(created.get(), 3, &prop, &layer); // a server plane the data does not have
    EXPECT_EQ(prop, PATH_NO_PROP);
    EXPECT_EQ(LogTestDrain(log).size(), 2u);
    LogQueueClose(log);
}

TEST(Path, EveryTruncationAndEveryBreakIsRefused) {
    // Each of these reached an invariant or a wild pointer before the import checked it.
    const std::vector<uint8_t> sound = PathGenWrite(Parse(FOUR_MAPS));
    // Covers each proper prefix, the empty one included; the full length is left out because it
    // loads.
    for (size_t length = 0; length < sound.size(); ++length) {
        const std::vector<uint8_t> cut(sound.begin(), sound.begin() + long(length));
        EXPECT_EQ(Load(cut), nullptr) << "cut at " << length;
    }
    // Opened after the truncation loop so that its refusals are not counted below.
    LogQueue* log = LogQueueOpen(0);
    // Runs over the whole range between the two end values, so a break added between them is
    // tested without a change here.
    for (int damage = PATHGEN_SOUND + 1; damage < PATHGEN_BREAKS; ++damage) {
        EXPECT_EQ(Load(PathGenWrite(Parse(FOUR_MAPS), PathGenBreak(damage))), nullptr)
            << "break " << damage;
        // Draining in each round keeps the count per break: one refusal must log exactly one line.
        const auto lines = LogTestDrain(log);
        ASSERT_EQ(lines.size(), 1u) << "break " << damage;
        EXPECT_EQ(lines[0].rfind("Path data refused: ", 0), 0u) << lines[0];
    }
    LogQueueClose(log);
    PathGenDesc twice = Parse(FOUR_MAPS);
    // Maps 0 and 2 already form pair 5, so map 3 has no partner left.
    twice.maps[3].portals[0] = {5, 2, 0}; // a third side of pair 5
    EXPECT_EQ(Load(PathGenWrite(twice)), nullptr) << "a portal paired twice";
    PathGenDesc tooManyProps = Parse(FOUR_MAPS);
    // This makes five entries, ground included, for four path maps.
    tooManyProps.props.push_back(11);
    EXPECT_EQ(Load(PathGenWrite(tooManyProps)), nullptr) << "more props than path maps";
}

TEST(Path, PointLocationCountsSidesButNotTopOrBottom) {
    const PathPtr path = Load(PathGenWrite(Parse(FOUR_MAPS)));
    ASSERT_NE(path, nullptr);
    const PathMapData& ground = path->staticData.map[0];
    const struct {
        float x, y;
        int trapezoid; // -1: none
    } cases[] = {
        {50, 50, 0},   {250, 50, 1}, {0, 50, 0},    {100, 50, 0}, // on the sides: inside
        {150, 50, -1}, {50, 150, 2}, {250, 150, 3}, {160, 150, -1}, {50, 250, -1}, {50, -10, -1},
    };
    // The misses lie in the gap from 100 to 200 of the lower band, in the gap from 150 to 180 of
    // the upper band, above y = 200 and below y = 0.
    for (const auto& c : cases) {
        const PathTrapezoid* found = PathFindTrapezoid(path.get(), At(c.x, c.y));
        const PathTrapezoid* want =
            c.trapezoid < 0 ? nullptr : &ground.trapezoids[size_t(c.trapezoid)];
        EXPECT_EQ(found, want) << c.x << ", " << c.y;
    }
    // Sides count as inside but top and bottom do not, so by this test a point on the edge between
    // two bands is in neither trapezoid.
    const PathTrapezoid& t = ground.trapezoids[0];
    EXPECT_TRUE(PathTrapezoidContains(t, 0, 50));
    EXPECT_FALSE(PathTrapezoidContains(t, 50, 100)) << "top edge";
    EXPECT_FALSE(PathTrapezoidContains(t, 50, 0)) << "bottom edge";
    // Map 1 reaches up to y = 50 and the buffer adds 50 more: y = 149 is far outside, 99 just
    // inside and 101 just outside.
    EXPECT_TRUE(PathIsOnMap(path.get(), At(50, 149, 1)) == false) << "map 1 ends at 50";
    EXPECT_TRUE(PathIsOnMap(path.get(), At(25, 99, 1))) << "49 units above map 1";
    EXPECT_FALSE(PathIsOnMap(path.get(), At(25, 101, 1))) << "51 units above map 1";
    EXPECT_FALSE(PathIsOnMap(path.get(), At(25, 25, 9))) << "a plane the data does not have";
    PathPos nearest;
    // The point is 40 units above the top edge, so the nearest position should lie straight below
    // it at (25, 50).
    EXPECT_EQ(PathFindNearestPosition(path.get(), At(25, 90, 1), &nearest),
              &path->staticData.map[1].trapezoids[0]);
    EXPECT_NEAR(nearest.y, 50.0f, 1e-4f);
    EXPECT_NEAR(nearest.x, 25.0f, 0.05f) << "projected with the approximate reciprocal";
    const float rect[4] = {0, 0, 4096, 4096};
    // Both obstacles of the test data are far from here, so the trapezoids alone decide these two
    // results.
    EXPECT_TRUE(PathIsPositionFree(path.get(), rect, At(50, 50)));
    EXPECT_FALSE(PathIsPositionFree(path.get(), rect, At(150, 50))) << "between trapezoids";
    // Disabling changes the map's flag but not point location, so callers that care must ask
    // PathIsMapEnabled themselves.
    PathMapDisable(path.get(), 2);
    EXPECT_FALSE(PathIsMapEnabled(path.get(), 2));
    EXPECT_TRUE(PathIsOnMap(path.get(), At(50, 550, 2))) << "a disabled map is still located";
    PathMapEnable(path.get(), 2);
    EXPECT_TRUE(PathIsMapEnabled(path.get(), 2));
}

TEST(Path, ObstacleGridTestsPointsAndMovingCircles) {
    PathGenDesc desc = Parse(FOUR_MAPS);
    // Grown by 100, the box runs from 1928 to 2168 on both axes and crosses the cell border at
    // 2048.
    desc.obstacles.push_back({2048, 2048, 20}); // its grown box covers four cells
    const PathPtr path = Load(PathGenWrite(desc));
    ASSERT_NE(path, nullptr);
    const PathObstacleGrid& grid = path->staticData.obstacles;
    // 4096 units divided into cells of 1024.
    EXPECT_EQ(grid.columns, 4u);
    EXPECT_EQ(grid.rows, 4u);
    // (1000, 1000) r 50 grown by 100 spans two columns and two rows, and so does the new
    // one; the obstacle of radius 0 adds nothing.
    EXPECT_EQ(grid.obstacles.size(), 4u + 4u);
    const float rect[4] = {0, 0, 4096, 4096};
    // About 14 units from the centre, well inside the radius of 50; the next point is 60 away. The
    // 100 units of growth affect only which cells store the obstacle, not this test.
    EXPECT_TRUE(PathObstacleContains(path.get(), rect, 1010, 990));
    EXPECT_FALSE(PathObstacleContains(path.get(), rect, 1060, 1000));
    EXPECT_FALSE(PathObstacleContains(path.get(), rect, 0, 1000)) << "the edge is never inside";
    float centre[2];
    // Starts at -1, a value no obstacle has, so a radius that was not written would be noticed.
    float radius = -1;
    // Moving right at 100 units per unit of motion from 800: touches at 1000 - 50 - 10 = 940.
    EXPECT_NEAR(
        PathFindObstacle(path.get(), rect, At(800, 1000), 100, 0, 10, rect, centre, &radius), 1.4f,
        1e-5f);
    // The obstacle's own circle is reported, without the mover's radius of 10 added.
    EXPECT_EQ(centre[0], 1000.0f);
    EXPECT_EQ(radius, 50.0f);
    // The centres are 30 apart and the radii add up to 60, so the circles overlap from the start.
    // Only the direction of motion separates this case from the next.
    EXPECT_EQ(PathFindObstacle(path.get(), rect, At(1030, 1000), -1, 0, 10, rect, centre, &radius),
              0.0f)
        << "already overlapping and moving toward it";
    EXPECT_EQ(PathFindObstacle(path.get(), rect, At(1030, 1000), 1, 0, 10, rect, centre, &radius),
              INFINITY)
        << "moving away";
    // A miss overwrites the outputs too, so values from an earlier hit do not linger.
    EXPECT_EQ(centre[0], INFINITY);
    EXPECT_EQ(radius, 0.0f);
    // Without motion there is no contact to find, even with an obstacle on the same line.
    EXPECT_EQ(PathFindObstacle(path.get(), rect, At(800, 1000), 0, 0, 10, rect, centre, &radius),
              INFINITY);
    // Across cells: from the far side of the grid toward the obstacle at (2048, 2048).
    EXPECT_NEAR(
        PathFindObstacle(path.get(), rect, At(3900, 2048), -1, 0, 10, rect, centre, &radius),
        3900.0f - 2048.0f - 30.0f, 1e-2f);
}

TEST(Path, MazesLocateEveryRoom) {
    const PathGenDesc maze = PathGenMaze(12, 9, 100, 7);
    const PathPtr path = Load(PathGenWrite(maze));
    ASSERT_NE(path, nullptr);
    // Rooms are 100 units wide, so the probes run from (50, 60) to (1150, 860), one in each of the
    // 108 rooms.
    for (unsigned row = 0; row < 9; ++row)
        for (unsigned column = 0; column < 12; ++column)
            EXPECT_NE(PathFindTrapezoid(path.get(), At(column * 100.0f + 50, row * 100.0f + 60)),
                      nullptr)
                << column << ", " << row;
    // Looks for at least one neighbour per trapezoid, which rules out isolated ones but does not
    // prove that the whole maze is connected.
    for (const PathTrapezoid& t : path->staticData.map[0].trapezoids)
        EXPECT_TRUE(t.below[0] || t.above[0]) << "every trapezoid is joined";
}

} // namespace
