// The plane builder's decomposition on small maps worked by hand: rooms, seeds and pruning,
// folded zero-height trapezoids and the walls' edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/map/path/pathbuildtest.h"

namespace pathdecomp_test {

using IPath::Point;
using IPath::IBuild::CBuilder;
using IPath::IBuild::QueryNodeContainer;
using IPath::IBuild::SeedPoint;
using IPath::IBuild::Segment;
using IPath::IBuild::Trapezoid;
using pathbuildtest::Wall;

// The closed loop through the points.
std::vector<Segment> Loop(std::initializer_list<Point> points) {
    std::vector<Segment> walls;
    const std::vector<Point> p(points);
    for (size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        walls.push_back(Wall(a.x, a.y, b.x, b.y));
    }
    return walls;
}

std::vector<Segment> Join(std::vector<Segment> a, const std::vector<Segment>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<const Trapezoid*> List(const CBuilder& builder) {
    std::vector<const Trapezoid*> list;
    for (const Trapezoid* t = builder.Trapezoids().Head(); t; t = builder.Trapezoids().Next(t))
        list.push_back(t);
    return list;
}

unsigned VertexCount(const CBuilder& builder) {
    unsigned count = 0;
    for (const auto* v = builder.Vertices().Head(); v; v = builder.Vertices().Next(v))
        ++count;
    return count;
}

bool Build(CBuilder* builder, const std::vector<Segment>& walls,
           const std::vector<SeedPoint>& seeds) {
    return builder->Build(0, unsigned(walls.size()), walls.data(), 0, nullptr,
                          unsigned(seeds.size()), seeds.data(), nullptr, nullptr);
}

// What every built plane keeps: each trapezoid's sink names it, every neighbour it names is
// still in the list, and the middle of each bounded trapezoid locates that trapezoid.
void ExpectSound(const CBuilder& builder) {
    const std::vector<const Trapezoid*> list = List(builder);
    ASSERT_EQ(list.size(), builder.TrapezoidCount());
    const auto listed = [&list](const Trapezoid* t) {
        return !t || std::find(list.begin(), list.end(), t) != list.end();
    };
    for (const Trapezoid* t : list) {
        ASSERT_NE(t->sink, nullptr);
        EXPECT_EQ(t->sink->trapezoid, t);
        for (const Trapezoid* n : {t->above[0], t->above[1], t->below[0], t->below[1]})
            EXPECT_TRUE(listed(n)) << "a neighbour link names a released trapezoid";
        const double y = (t->top.y + t->bottom.y) / 2;
        const double x = (t->xLeftTop + t->xRightTop + t->xLeftBottom + t->xRightBottom) / 4;
        const bool roomy = std::isfinite(x) && std::isfinite(y) && t->top.y - t->bottom.y > 0.1 &&
                           t->xRightTop - t->xLeftTop > 0.1 &&
                           t->xRightBottom - t->xLeftBottom > 0.1;
        if (roomy) {
            EXPECT_EQ(builder.Locate({x, y}), t) << "middle (" << x << ", " << y << ")";
        }
    }
}

TEST(PathDecomposition, ASquareRoomIsOneTrapezoidBetweenItsSideWalls) {
    CBuilder builder;
    ASSERT_TRUE(Build(&builder, Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {{5, 5, 0}}));
    ExpectSound(builder);
    const std::vector<const Trapezoid*> list = List(builder);
    ASSERT_EQ(list.size(), 1u);
    const Trapezoid* t = list[0];
    EXPECT_EQ(t->top.y, 10.0);
    EXPECT_EQ(t->bottom.y, 0.0);
    EXPECT_EQ(t->xLeftTop, 0.0);
    EXPECT_EQ(t->xLeftBottom, 0.0);
    EXPECT_EQ(t->xRightTop, 10.0);
    EXPECT_EQ(t->xRightBottom, 10.0);
    EXPECT_EQ(t->above[0], nullptr);
    EXPECT_EQ(t->below[0], nullptr);
    EXPECT_EQ(builder.Locate({5, 5}), t);
    EXPECT_EQ(builder.Locate({15, 5}), nullptr) << "outside the room was pruned";
    EXPECT_EQ(VertexCount(builder), 4u);
}

TEST(PathDecomposition, ATriangleRoomSplitsAtItsMiddleVertex) {
    // (0,0) - (10,4) - (0,10): the right side bends at y = 4, the left wall is one segment.
    CBuilder builder;
    ASSERT_TRUE(Build(&builder, Loop({{0, 0}, {10, 4}, {0, 10}}), {{2, 4, 0}}));
    ExpectSound(builder);
    const std::vector<const Trapezoid*> list = List(builder);
    ASSERT_EQ(list.size(), 2u);
    const Trapezoid* upper = builder.Locate({2, 6});
    const Trapezoid* lower = builder.Locate({2, 2});
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, lower);
    EXPECT_EQ(upper->bottom, (Point{10, 4}));
    EXPECT_EQ(lower->top, (Point{10, 4}));
    EXPECT_EQ(upper->below[0], lower);
    EXPECT_EQ(lower->above[0], upper);
    EXPECT_EQ(upper->left, lower->left) << "one left wall bounds both";
    EXPECT_EQ(upper->xRightBottom, 10.0);
    EXPECT_EQ(upper->xLeftBottom, 0.0);
    EXPECT_EQ(upper->xRightTop, 0.0);
}

TEST(PathDecomposition, SeedsKeepOnlyTheRegionsTheyReach) {
    const std::vector<Segment> rooms = Join(Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
                                            Loop({{20, 0}, {30, 0}, {30, 10}, {20, 10}}));
    struct Case {
        const char* what;
        std::vector<SeedPoint> seeds;
        bool inFirst, inSecond, outside;
    };
    const Case cases[] = {
        {"seed in the first room", {{5, 5, 0}}, true, false, false},
        {"seeds in both rooms", {{5, 5, 0}, {25, 5, 0}}, true, true, false},
        {"seed outside every loop", {{-50, 40, 0}}, false, false, true},
        {"seeds everywhere", {{-50, 40, 0}, {5, 5, 0}, {25, 5, 0}}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBuilder builder;
        ASSERT_TRUE(Build(&builder, rooms, c.seeds));
        ExpectSound(builder);
        EXPECT_EQ(builder.Locate({5, 5}) != nullptr, c.inFirst);
        EXPECT_EQ(builder.Locate({25, 5}) != nullptr, c.inSecond);
        EXPECT_EQ(builder.Locate({15, 5}) != nullptr, c.outside);
        EXPECT_EQ(builder.Locate({-100, -100}) != nullptr, c.outside);
        EXPECT_EQ(builder.Locate({100, 100}) != nullptr, c.outside);
    }
}

TEST(PathDecomposition, APlaneWithoutWallsKeepsItsUnboundedTrapezoid) {
    CBuilder builder;
    ASSERT_TRUE(Build(&builder, {}, {{0, 0, 0}}));
    const std::vector<const Trapezoid*> list = List(builder);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->xLeftTop, -INFINITY);
    EXPECT_EQ(list[0]->top.y, INFINITY);
    EXPECT_EQ(builder.Root()->kind, SINK_NODE);
}

TEST(PathDecomposition, APlaneNoSeedReachesFails) {
    CBuilder builder;
    EXPECT_FALSE(Build(&builder, Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {}));
    EXPECT_TRUE(builder.Failed());
    EXPECT_EQ(builder.Root(), nullptr);
    EXPECT_EQ(builder.TrapezoidCount(), 0u);
    EXPECT_EQ(builder.NodeCount(), 0u);
}

TEST(PathDecomposition, WallsThatAreNotNumbersFailThePlane) {
    CBuilder builder;
    EXPECT_FALSE(Build(&builder, {Wall(0, NAN, 1, 1)}, {{0, 0, 0}}));
    EXPECT_FALSE(Build(&builder, {Wall(0, 0, 1, 1)}, {{INFINITY, 0, 0}}));
    EXPECT_TRUE(Build(&builder, {Wall(0, 0, 1, 1)}, {{0, 5, 0}})) << "a new build starts clear";
}

// Walls lying on earlier ones, or meeting them at the top vertex, change nothing more.
TEST(PathDecomposition, WallsOnEarlierWallsAddNothing) {
    const std::vector<Segment> room = Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    CBuilder plain;
    ASSERT_TRUE(Build(&plain, room, {{5, 5, 0}}));
    struct Case {
        const char* what;
        Segment extra;
    };
    const Case cases[] = {
        {"identical wall", Wall(0, 0, 0, 10)},
        {"part of the left wall", Wall(0, 2, 0, 7)},
        {"part of the bottom wall", Wall(3, 0, 8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBuilder builder;
        ASSERT_TRUE(Build(&builder, Join(room, {c.extra}), {{5, 5, 0}}));
        ExpectSound(builder);
        ASSERT_EQ(builder.TrapezoidCount(), plain.TrapezoidCount());
        EXPECT_EQ(List(builder)[0]->top, List(plain)[0]->top);
        EXPECT_EQ(VertexCount(builder), VertexCount(plain));
    }
}

TEST(PathDecomposition, AWallEndingAtTheTopVertexDoesNotSplitThere) {
    // The second wall starts at the first one's upper end: the trapezoid right of the
    // first already has that point as its top.
    CBuilder builder;
    builder.Start(0);
    const Segment walls[] = {Wall(0, 10, 0, 0), Wall(0, 10, 5, 0)};
    builder.BeginSegments(2);
    builder.InsertSegment(walls[0]);
    const unsigned before = builder.TrapezoidCount();
    builder.InsertSegment(walls[1]);
    builder.EndSegments();
    ASSERT_FALSE(builder.Failed());
    ExpectSound(builder);
    // The first wall's right trapezoid splits level only at (5, 0), and its upper part into
    // the wedge left of the new wall and the part right of it: two more in all.
    const Trapezoid* wedge = builder.Locate({1, 5});
    ASSERT_NE(wedge, nullptr);
    EXPECT_EQ(wedge->top, (Point{0, 10}));
    EXPECT_EQ(wedge->bottom, (Point{5, 0}));
    EXPECT_EQ(wedge->xLeftTop, 0.0);
    EXPECT_EQ(wedge->xRightTop, 0.0);
    EXPECT_EQ(wedge->xRightBottom, 5.0);
    EXPECT_EQ(builder.TrapezoidCount(), before + 2);
}

TEST(PathDecomposition, CrossingWallsAreCutAtTheirCrossing) {
    // An X inside a room: the crossing point becomes a vertex and splits the room into four.
    const std::vector<Segment> walls =
        Join(Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), {Wall(0, 0, 10, 10), Wall(0, 10, 10, 0)});
    struct Case {
        Point seed, reached, pruned;
    };
    const Case cases[] = {
        {{5, 8}, {2, 9}, {5, 2}},
        {{5, 2}, {8, 1}, {5, 8}},
        {{2, 5}, {1, 3}, {8, 5}},
        {{8, 5}, {9, 7}, {2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed.x << ", " << c.seed.y);
        CBuilder builder;
        ASSERT_TRUE(Build(&builder, walls, {{c.seed.x, c.seed.y, 0}}));
        ExpectSound(builder);
        EXPECT_NE(builder.Locate(c.reached), nullptr);
        EXPECT_EQ(builder.Locate(c.pruned), nullptr);
        EXPECT_NE(builder.FindVertex({5, 5}), nullptr);
    }
}

TEST(PathDecomposition, AHorizontalWallsTrapezoidsTakeThePointsX) {
    // A room whose bottom is a wall 0.005 off level: it counts as horizontal.
    CBuilder builder;
    ASSERT_TRUE(Build(&builder, Loop({{0, 0}, {10, 0.005}, {10, 10}, {0, 10}}), {{5, 5, 0}}));
    ExpectSound(builder);
    for (const Trapezoid* t : List(builder)) {
        EXPECT_FALSE(t->left && IPath::IBuild::IsHorizontal(*t->left) && t->xLeftTop != t->top.x);
        EXPECT_FALSE(t->right && IPath::IBuild::IsHorizontal(*t->right) &&
                     t->xRightBottom != t->bottom.x);
    }
    EXPECT_NE(builder.Locate({5, 5}), nullptr);
}

TEST(PathDecomposition, ZeroHeightTrapezoidsAreFolded) {
    // Two rooms side by side sharing the level y = 10 of their tops: the points at that
    // level make zero-height slivers, which the degenerate pass removes.
    CBuilder builder;
    ASSERT_TRUE(Build(&builder,
                      Join(Loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}}),
                           Loop({{20, 2}, {30, 2}, {30, 10}, {20, 10}})),
                      {{-5, -5, 0}}));
    ExpectSound(builder);
    for (const Trapezoid* t : List(builder))
        EXPECT_FALSE(t->top.y == t->bottom.y && !t->above[1] && !t->below[1])
            << "a foldable sliver stayed at y " << t->top.y;
    EXPECT_EQ(builder.RemoveDegenerate(), 0u);
}

// Whether two walls lie on one line and share more than a point.
bool Overlap(const Segment& a, const Segment& b) {
    const double cross = a.vector.x * b.vector.y - a.vector.y * b.vector.x;
    if (cross != 0 || IPath::SideOf(b.upper, a) != 0)
        return false;
    const bool alongY = a.vector.y != 0;
    const auto at = [&](const Point& p) { return alongY ? p.y : p.x; };
    const double a0 = std::min(at(a.upper), at(a.lower)), a1 = std::max(at(a.upper), at(a.lower));
    const double b0 = std::min(at(b.upper), at(b.lower)), b1 = std::max(at(b.upper), at(b.lower));
    return std::min(a1, b1) > std::max(a0, b0);
}

// Walls level, upright or at 45 degrees from integer points cross on the half-unit grid, so
// no two points of a plane come within the build's tolerance: every such plane builds. Walls
// overlapping on one line are left out: the intersection tree hands their doubled stretch on.
TEST(PathDecomposition, RandomWallSetsOnAGridAlwaysBuild) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(-10, 10), length(1, 8), direction(0, 3);
    const int steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (int round = 0; round < 1000; ++round) {
        std::vector<Segment> walls;
        for (int i = 0; i < 12; ++i) {
            const int x = coord(random), y = coord(random), n = length(random);
            const int* step = steps[direction(random)];
            const Segment wall = Wall(x, y, x + n * step[0], y + n * step[1]);
            if (std::none_of(walls.begin(), walls.end(),
                             [&wall](const Segment& w) { return Overlap(w, wall); }))
                walls.push_back(wall);
        }
        CBuilder builder;
        SCOPED_TRACE(round);
        ASSERT_TRUE(Build(&builder, walls, {{0.25, 0.25, 0}, {40, 40, 0}}));
        ExpectSound(builder);
    }
}

// Anywhere else crossings can fall within 0.01 of one another, which the tolerant walks
// cannot thread: such a plane fails, and one that builds is sound.
TEST(PathDecomposition, RandomWallSetsFailOrBuildSound) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coord(-20, 20);
    for (int round = 0; round < 1000; ++round) {
        std::vector<Segment> walls;
        for (int i = 0; i < 12; ++i) {
            const double x0 = coord(random) / 2.0, y0 = coord(random) / 2.0;
            const double x1 = coord(random) / 2.0, y1 = coord(random) / 2.0;
            if (x0 != x1 || y0 != y1)
                walls.push_back(Wall(x0, y0, x1, y1));
        }
        CBuilder builder;
        SCOPED_TRACE(round);
        if (Build(&builder, walls, {{0.25, 0.25, 0}, {40, 40, 0}}))
            ExpectSound(builder);
    }
    // Three walls whose crossings lie within 0.01 of one another.
    CBuilder builder;
    EXPECT_FALSE(Build(&builder,
                       {Wall(-3, 10, 7, -8), Wall(-4.5, 1, 9, -3.5), Wall(10, 2.5, -8, -9)},
                       {{40, 40, 0}}));
}

TEST(PathDecomposition, AGridOfCrossingWallsOutgrowsTheFirstSubsegmentStore) {
    // Six level and six upright walls: 36 crossings cut the later wall of each pair: 48 pieces,
    // more than the 24 the store starts with.
    std::vector<Segment> walls;
    for (int i = 0; i < 6; ++i) {
        walls.push_back(Wall(-1, i * 2 + 0.5, 12, i * 2 + 0.5));
        walls.push_back(Wall(i * 2 + 0.5, -1, i * 2 + 0.5, 12));
    }
    CBuilder builder;
    ASSERT_TRUE(Build(&builder, walls, {{1.5, 1.5, 0}}));
    ExpectSound(builder);
    EXPECT_EQ(VertexCount(builder), 24u + 36u);
    const Trapezoid* cell = builder.Locate({1.5, 1.5});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->top.y, 2.5);
    EXPECT_EQ(cell->bottom.y, 0.5);
    EXPECT_EQ(cell->xLeftTop, 0.5);
    EXPECT_EQ(cell->xRightBottom, 2.5);
    EXPECT_EQ(builder.Locate({3.5, 1.5}), nullptr) << "the next cell is closed off";
}

} // namespace pathdecomp_test
