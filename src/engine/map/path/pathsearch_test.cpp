// Route search and straight walks on pathgen data: corridors, corners, portals, disabled
// layers, limits, walls and slides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/map/path/pathtest.h"

namespace {

using namespace pathtest;

std::vector<PathPos> Find(Path* path, PathPos from, PathPos to, float maxDistance = 10000,
                          uint32_t maxCount = 16) {
    std::vector<PathPos> out(maxCount);
    // Starts at a wrong value, so a call that leaves the count unset returns 99 points and fails
    // the size checks; an empty route has to be written as 0.
    uint32_t count = 99;
    PathFindWaypoints(path, from, to, maxDistance, maxCount, &count, out.data());
    out.resize(count);
    return out;
}

// The same for PathWalkDirect, with room for 16 points. When single is set the walk ends at the
// wall it meets, otherwise it slides on along it.
std::vector<PathPos> Walk(Path* path, PathPos from, float dx, float dy, float distance,
                          bool single) {
    std::vector<PathPos> out(16);
    uint32_t count = 99;
    PathWalkDirect(path, from, dx, dy, distance, single, 16, &count, out.data());
    out.resize(count);
    return out;
}

// Five bands of height 100 stacked over x 0 to 100, joined by shared edges only.
const char* const CORRIDOR = "map\nband 0 100\ntrap 0 100 0 100\nband 100 200\ntrap 0 100 0 100\n"
                             "band 200 300\ntrap 0 100 0 100\nband 300 400\ntrap 0 100 0 100\n"
                             "band 400 500\ntrap 0 100 0 100\n";
// A floor 500 wide with a column 100 wide on its left end, so the one inner corner is at (100,
// 100).
const char* const ELL = "map\nband 0 100\ntrap 0 500 0 500\nband 100 500\ntrap 0 100 0 100\n";
// Two maps that touch at x 100. The portal halves share their first number, and the second one
// names the map on the other side.
const char* const TWO_MAPS = "map\nband 0 100\ntrap 0 100 0 100 right 0\nportal 1 1\n"
                             "map\nband 0 100\ntrap 100 200 100 200 left 0\nportal 1 0\n";

TEST(PathSearch, RoutesFollowCorridorsCornersAndPortals) {
    const PathPtr corridor = Load(CORRIDOR);
    // Four shared edges are crossed here, but they yield no waypoint, because crossing points are
    // recorded for portals alone.
    auto route = Find(corridor.get(), At(50, 10), At(50, 490));
    ASSERT_EQ(route.size(), 1u) << "a straight corridor needs no corners";
    EXPECT_EQ(route[0].y, 490.0f);
    route = Find(corridor.get(), At(20, 20), At(70, 30));
    ASSERT_EQ(route.size(), 1u) << "same trapezoid";
    EXPECT_EQ(route[0].x, 70.0f);

    const PathPtr ell = Load(ELL);
    // From (450, 50) the shared edge spans (0, 100) to (100, 100). The goal lies to the right of
    // the right end, so the string bends at (100, 100) and runs straight from there.
    route = Find(ell.get(), At(450, 50), At(50, 450));
    ASSERT_EQ(route.size(), 2u);
    EXPECT_NEAR(route[0].x, 100.0f, 0.01f) << "the inner corner";
    EXPECT_NEAR(route[0].y, 100.0f, 0.01f);
    EXPECT_EQ(route[1].y, 450.0f);
    route = Find(ell.get(), At(450, 50), At(50, 450), 10000, 1);
    ASSERT_EQ(route.size(), 1u) << "maxCount 1 writes the first waypoint only";
    EXPECT_NEAR(route[0].x, 100.0f, 0.01f);

    const PathPtr two = Load(TWO_MAPS);
    // The portal edge runs from (100, 100) down to (100, 0), and the line at y 50 meets it
    // halfway, at (100, 50).
    route = Find(two.get(), At(50, 50, 0), At(150, 50, 1));
    ASSERT_EQ(route.size(), 2u);
    EXPECT_NEAR(route[0].x, 100.0f, 0.01f);
    EXPECT_EQ(route[0].map, 1u) << "the crossing carries the new map";
    EXPECT_EQ(route[1].x, 150.0f);
    EXPECT_EQ(route[1].map, 1u);
    // With map 1 disabled the search cannot leave the start trapezoid, and that does not hold the
    // goal, so only the direct walk is left.
    PathMapDisable(two.get(), 1);
    route = Find(two.get(), At(50, 50, 0), At(150, 50, 1));
    ASSERT_EQ(route.size(), 1u) << "never into a disabled layer: the direct walk stops at the wall";
    EXPECT_NEAR(route[0].x, 100.0f, 0.01f);
    EXPECT_EQ(route[0].map, 0u);
}

TEST(PathSearch, GoalsNearTheAreaAndLimits) {
    const PathPtr corridor = Load(CORRIDOR);
    auto route = Find(corridor.get(), At(50, 10), At(149, 250));
    ASSERT_FALSE(route.empty());
    EXPECT_NEAR(route.back().x, 100.0f, 0.05f) << "49 units out: the nearest boundary point";
    EXPECT_NEAR(route.back().y, 250.0f, 0.05f);
    route = Find(corridor.get(), At(50, 10), At(151, 250));
    ASSERT_EQ(route.size(), 1u) << "51 units out: the direct walk to the wall";
    EXPECT_NEAR(route[0].x, 100.0f, 0.05f);
    // The band edges lie 90, 190 and 290 units from the start. The third is beyond 200, so the
    // goal's band is never entered, and the direct walk ends at 10 + 200 = 210.
    route = Find(corridor.get(), At(50, 10), At(50, 490), 200);
    ASSERT_EQ(route.size(), 1u) << "beyond maxDistance: the direct walk for maxDistance";
    EXPECT_NEAR(route[0].y, 210.0f, 0.05f);
    EXPECT_TRUE(Find(corridor.get(), At(500, 500), At(50, 50)).empty()) << "start off the map";
}

TEST(PathSearch, MazeRoutesEndAtTheirGoals) {
    const PathGenDesc maze = PathGenMaze(16, 12, 100, 3);
    const PathPtr path = Load(PathGenWrite(maze));
    ASSERT_NE(path, nullptr);
    for (unsigned i = 0; i < 40; ++i) {
        // Start and goal use different offsets within a cell, so they differ even when both fall
        // into the same cell, as for i = 0.
        const PathPos from = At(float(i % 16) * 100 + 50, float(i % 12) * 100 + 60);
        const PathPos to = At(float((i * 7) % 16) * 100 + 40, float((i * 5) % 12) * 100 + 55);
        const auto route = Find(path.get(), from, to, 100000, 64);
        ASSERT_FALSE(route.empty()) << i;
        // The goals lie on the walkable area, so the last waypoint must be the goal itself,
        // compared exactly.
        EXPECT_EQ(route.back().x, to.x) << i;
        EXPECT_EQ(route.back().y, to.y) << i;
        for (const PathPos& p : route)
            EXPECT_TRUE(PathIsOnMap(path.get(), p)) << i << ": a waypoint off the walkable area";
    }
}

TEST(PathSearch, GridMazesJoinCellsThroughPortalsAndConnectors) {
    const PathPtr path = Load(PathGenWrite(PathGenGridMaze(10, 8, 100, 20, 9)));
    ASSERT_NE(path, nullptr);
    // A perfect maze: every cell reaches every other.
    for (unsigned i = 0; i < 30; ++i) {
        // Cells repeat every 100 units in x but every 120 in y, as 20 units of connector lie
        // between two rows.
        const PathPos from = At(float(i % 10) * 100 + 50, float(i % 8) * 120 + 50);
        const PathPos to = At(float((i * 3) % 10) * 100 + 30, float((i * 7) % 8) * 120 + 70);
        const auto route = Find(path.get(), from, to, 100000, 200);
        ASSERT_FALSE(route.empty()) << i;
        EXPECT_EQ(route.back().x, to.x) << i;
        EXPECT_EQ(route.back().y, to.y) << i;
    }
}

TEST(PathSearch, ACornerOnAPortalEdgeIsReachedWithoutASpike) {
    // Two rows of three cells joined by portals, and a connector on the right. The segment
    // from the lower corner up to the corner on the upper portal runs along that portal's
    // edge: emitting the crossing at the edge's start once sent the route up to y 220 and
    // back.
    const PathPtr path = Load("map\nband 0 100\ntrap 0 100 0 100 right 0\n"
                              "trap 100 200 100 200 left 1 right 2\ntrap 200 300 200 300 left 3\n"
                              "portal 1 0\nportal 1 0\nportal 2 0\nportal 2 0\n"
                              "band 100 120\ntrap 200 300 200 300\n"
                              "band 120 220\ntrap 0 100 0 100 right 4\n"
                              "trap 100 200 100 200 left 5 right 6\ntrap 200 300 200 300 left 7\n"
                              "portal 3 0\nportal 3 0\nportal 4 0\nportal 4 0\n");
    const auto route = Find(path.get(), At(20, 50), At(20, 200));
    ASSERT_EQ(route.size(), 5u);
    // The line from (20, 50) to (200, 100) passes x 100 at 50 + 80 / 180 * 50 = 72.2, and the one
    // from (200, 120) to (20, 200) at 120 + 100 / 180 * 80 = 164.4. The upper portal's edge runs
    // from (200, 220) down to (200, 120), parallel to the segment between the corners, so its
    // crossing is projected to the end, 120.
    const float want[5][2] = {{100, 72.2f}, {200, 100}, {200, 120}, {100, 164.4f}, {20, 200}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(route[i].x, want[i][0], 0.1f) << i;
        EXPECT_NEAR(route[i].y, want[i][1], 0.1f) << i;
    }
}

TEST(PathSearch, TheOpenQueueTakesTheGreatestPriorityAndBreaksTiesAsThePlainHeap) {
    // The plain max-heap the search order is defined by: a node rises while its parent is
    // strictly lower; a removal refills the hole with the last entry, which rises or sinks
    // toward the larger child, the left one on ties.
    std::vector<PathNode*> model;
    const auto up = [&](size_t i) {
        for (; i && model[(i - 1) / 2]->priority < model[i]->priority; i = (i - 1) / 2)
            std::swap(model[i], model[(i - 1) / 2]);
    };
    // Moves the last entry into the hole, which is a harmless self-assignment when the hole is the
    // last slot, then lets it rise or sink.
    const auto remove = [&](size_t i) {
        model[i] = model.back();
        model.pop_back();
        if (i == model.size())
            return;
        if (i && model[(i - 1) / 2]->priority < model[i]->priority)
            return up(i);
        for (size_t left = 2 * i + 1; left < model.size(); left = 2 * i + 1) {
            const size_t c =
                left + 1 < model.size() && model[left + 1]->priority > model[left]->priority
                    ? left + 1
                    : left;
            if (!(model[c]->priority > model[i]->priority))
                break;
            std::swap(model[i], model[c]);
            i = c;
        }
    };
    // Sized once, because the queue and the model both keep pointers into it.
    std::vector<PathNode> nodes(300);
    PathOpenQueue queue;
    uint32_t seed = 99;
    for (size_t i = 0; i < nodes.size(); ++i) {
        // A fixed seed makes the sequence the same on every run.
        seed = seed * 1103515245 + 12345;
        nodes[i].priority = -float((seed >> 16) % 5); // few values: many ties
        queue.Insert(&nodes[i]);
        model.push_back(&nodes[i]);
        up(model.size() - 1);
        // Every fifth insert is followed by a removal from the middle, so 60 of the 300 nodes
        // leave this way and 240 are left to pop.
        if (i % 5 == 4) {
            const size_t at = (seed >> 8) % model.size();
            // The queue goes first, because the model's removal overwrites the slot that names the
            // node.
            queue.Remove(model[at]);
            remove(at);
        }
    }
    while (PathNode* top = queue.Pop()) {
        // Comparing the nodes themselves and not their priorities is what checks the order among
        // ties.
        ASSERT_EQ(top, model[0]) << model.size() << " left";
        EXPECT_EQ(top->heapIndex, PATH_NODE_UNQUEUED);
        remove(0);
    }
    EXPECT_TRUE(model.empty());
}

TEST(PathWalk, StraightWalksWallsAndSlides) {
    const PathPtr corridor = Load(CORRIDOR);
    auto walk = Walk(corridor.get(), At(50, 50), 0, 1, 20, false);
    ASSERT_EQ(walk.size(), 1u) << "ends inside the start trapezoid";
    EXPECT_NEAR(walk[0].y, 70.0f, 1e-3f);
    EXPECT_NEAR(walk[0].x, 50.02f, 1e-3f) << "(0, 1) walks as (0.001, 0.99999899)";
    walk = Walk(corridor.get(), At(50, 50), 1, 0, 200, true);
    ASSERT_EQ(walk.size(), 1u) << "single step: the contact point";
    EXPECT_NEAR(walk[0].x, 100.0f, 1e-3f);
    // The wall is met after 50 / 0.6 = 83.3 units at y 86.7. The other 116.7 units go up along it
    // to y 203.3, across two band edges that add no point.
    walk = Walk(corridor.get(), At(50, 20), 0.6f, 0.8f, 200, false);
    ASSERT_EQ(walk.size(), 2u) << "contact, then along the wall upward";
    EXPECT_NEAR(walk[0].x, 100.0f, 1e-3f);
    EXPECT_NEAR(walk[0].y, 20.0f + 50.0f / 0.6f * 0.8f, 0.01f);
    EXPECT_NEAR(walk[1].x, 100.0f, 1e-3f);
    EXPECT_NEAR(walk[1].y, walk[0].y + (200.0f - 50.0f / 0.6f), 0.05f);
    // The floor is met after 25 units, at x 65. The remaining 175 would pass the wall, so the
    // slide stops at x 100.
    walk = Walk(corridor.get(), At(50, 20), 0.6f, -0.8f, 200, false);
    ASSERT_EQ(walk.size(), 2u)
        << "along the floor into the corner, where the wall turns against it";
    EXPECT_NEAR(walk[0].x, 65.0f, 1e-3f);
    EXPECT_NEAR(walk[1].x, 100.0f, 1e-3f);
    EXPECT_NEAR(walk[1].y, 0.0f, 1e-3f);
    const PathPtr two = Load(TWO_MAPS);
    walk = Walk(two.get(), At(50, 50, 0), 1, 0, 100, true);
    ASSERT_EQ(walk.size(), 2u);
    EXPECT_EQ(walk[0].map, 1u) << "the portal crossing in the new map";
    EXPECT_NEAR(walk[1].x, 150.0f, 1e-3f);
}

TEST(PathWalk, FiveHundredCrossingsEndTheWalk) {
    std::string thin = "map\n";
    // The bands are one unit high, so 590 units from y 0.5 cross 590 edges and give nothing, while
    // 400 units cross 400 and give the end point.
    for (int i = 0; i < 600; ++i)
        thin += "band " + std::to_string(i) + " " + std::to_string(i + 1) + "\ntrap 0 100 0 100\n";
    const PathPtr path = Load(thin);
    ASSERT_NE(path, nullptr);
    // Opened before the walks so that it receives their messages. The second walk repeats the
    // first to show that it logs nothing more.
    LogQueue* log = LogQueueOpen(0);
    EXPECT_TRUE(Walk(path.get(), At(50, 0.5f), 0, 1, 590, false).empty());
    EXPECT_TRUE(Walk(path.get(), At(50, 0.5f), 0, 1, 590, false).empty());
    EXPECT_EQ(LogTestDrain(log).size(), 1u) << "logged once per run";
    EXPECT_EQ(Walk(path.get(), At(50, 0.5f), 0, 1, 400, false).size(), 1u);
    LogQueueClose(log);
}

} // namespace
