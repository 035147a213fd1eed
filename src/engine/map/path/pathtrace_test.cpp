// Ground tracing: slope classes by level, portal and start cells, the flood's steep rule,
// loops and their simplification.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/map/path/pathtrace.h"

namespace pathtrace_test {

using IPath::CFlood;
using IPath::LoopPoint;
using IPath::TraceTriangle;

// cols x rows samples rising along x by the given angle per 96-unit cell.
std::vector<float> Ramp(uint32_t cols, uint32_t rows, double degrees) {
    std::vector<float> samples(size_t(cols) * rows);
    const double rise = std::tan(degrees * M_PI / 180) * 96;
    for (uint32_t j = 0; j < rows; ++j)
        for (uint32_t i = 0; i < cols; ++i)
            samples[size_t(j) * cols + i] = float(rise * i) - 1000.0f; // none above 40
    return samples;
}

TEST(PathTrace, TrianglesAreClassedBySlopeForTheMapsLevel) {
    struct Case {
        double degrees;
        uint32_t level;
        uint32_t flags;
    };
    const Case cases[] = {
        {20, 0, 0},
        {32, 0, IPath::TRI_STEEP},
        {32, 2, 0},
        {37, 1, IPath::TRI_BLOCKED},
        {37, 2, 0},
        {42, 2, IPath::TRI_STEEP},
        {47, 2, IPath::TRI_BLOCKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, level " << c.level);
        const std::vector<float> samples = Ramp(4, 4, c.degrees);
        CFlood flood;
        ASSERT_TRUE(flood.Classify(c.level, 4, 4, samples.data(), 0, 0, false));
        EXPECT_EQ(flood.Columns(), 6u);
        for (uint32_t t = 0; t < 2; ++t) {
            EXPECT_EQ(flood.Triangle(1, 1, t).flags, c.flags);
            // The plane's normal is the fast approximate one: a few thousandths off.
            EXPECT_NEAR(flood.Triangle(1, 1, t).angle, c.degrees * M_PI / 180, 0.01);
            EXPECT_EQ(flood.Triangle(4, 2, t).flags, c.flags) << "the last column copies";
            EXPECT_EQ(flood.Triangle(0, 2, t).flags, IPath::TRI_BLOCKED) << "border";
        }
    }
}

TEST(PathTrace, StartCellsAreExactlyPortalCellsAndTheirSurroundingsNearOnes) {
    const std::vector<float> high(8 * 8, 50.0f); // every triangle blocked: all above 40
    CFlood flood;
    ASSERT_TRUE(flood.Classify(0, 8, 8, high.data(), 0, 0, false));
    // (4.5 cells right of the grid's origin, 4.5 down): grid cell (4, 4), its origin 96
    // units up and left of the map's.
    const float start[2] = {3.5f * 96, -3.5f * 96};
    flood.MarkPortals(0, nullptr, 1, start);
    EXPECT_EQ(flood.Triangle(4, 4, 0).flags, 0x30u);
    EXPECT_EQ(flood.Triangle(4, 4, 1).flags, 0x30u);
    EXPECT_EQ(flood.Triangle(2, 6, 1).flags, IPath::TRI_BLOCKED | IPath::TRI_NEAR_PORTAL);
    EXPECT_EQ(flood.Triangle(1, 4, 0).flags, IPath::TRI_BLOCKED) << "three cells away";
    // An odd portal point is dropped; a pair marks the cells along its line.
    const float portal[6] = {1.5f * 96, -6.5f * 96, 5.5f * 96, -6.5f * 96, 0, 0};
    flood.MarkPortals(3, portal, 0, nullptr);
    for (uint32_t c = 2; c <= 6; ++c)
        EXPECT_EQ(flood.Triangle(c, 7, 0).flags, 0x30u) << c;
    EXPECT_EQ(flood.Triangle(1, 1, 0).flags, IPath::TRI_BLOCKED) << "no line to (0, 0)";
}

TEST(PathTrace, ASteepTriangleIsEnteredOnlyFromASimilarSlope) {
    // Columns of cells: flat, then the given slope, then 32 degrees (steep at level 0).
    struct Case {
        double middle;
        bool entered;
    };
    const Case cases[] = {{0, false}, {25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.middle);
        std::vector<float> samples(8 * 4);
        for (uint32_t j = 0; j < 4; ++j) {
            float h = 0;
            for (uint32_t i = 0; i < 8; ++i) {
                const double degrees = i <= 2 ? 0 : i <= 4 ? c.middle : 32;
                h += i ? float(std::tan(degrees * M_PI / 180) * 96) : 0;
                samples[j * 8 + i] = h - 1000; // none above 40
            }
        }
        CFlood flood;
        ASSERT_TRUE(flood.Classify(0, 8, 4, samples.data(), 0, 0, false));
        ASSERT_EQ(flood.Triangle(6, 2, 0).flags, IPath::TRI_STEEP);
        flood.Flood(1.5f * 96, -1.5f * 96);
        EXPECT_TRUE(flood.Triangle(2, 2, 0).flags & IPath::TRI_VISITED);
        EXPECT_EQ((flood.Triangle(6, 2, 0).flags & IPath::TRI_VISITED) != 0, c.entered);
    }
}

// Walls as text, each from its upper end, sorted: the trace's order is shuffled.
std::vector<std::string> Texts(const TArray<IPath::IBuild::Segment>& walls) {
    std::vector<std::string> texts;
    for (const IPath::IBuild::Segment& w : walls) {
        char text[64];
        snprintf(text, sizeof(text), "(%g,%g)-(%g,%g)", w.upper.x, w.upper.y, w.lower.x, w.lower.y);
        texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST(PathTrace, AFloodedBlockTracesOneLoopWithItsCornersCutInward) {
    // Flat ground inside a ring of high samples: the flood fills grid cells 3..9 both ways,
    // x 192..864 and y -192..-864. The loop starts at (192, -288) going up; the greedy
    // simplification then cuts the corners it passes within 136 units and 300 in sum.
    std::vector<float> samples(12 * 12, 0.0f);
    for (uint32_t j = 0; j < 12; ++j)
        for (uint32_t i = 0; i < 12; ++i)
            if (i < 2 || j < 2 || i > 9 || j > 9)
                samples[j * 12 + i] = 500.0f;
    const float start[2] = {5.5f * 96, -5.5f * 96};
    TArray<IPath::IBuild::Segment> walls;
    ASSERT_TRUE(
        PathTraceGround(0, 12, 12, samples.data(), 0, 0, false, 1, start, 0, nullptr, &walls));
    const std::vector<std::string> expected = {
        "(192,-288)-(192,-864)", "(672,-192)-(192,-288)", "(672,-192)-(864,-384)",
        "(768,-864)-(192,-864)", "(864,-384)-(768,-864)",
    };
    EXPECT_EQ(Texts(walls), expected);
}

TEST(PathTrace, ALoneStartCellFoldsToNoWalls) {
    // On blocked ground only the start cell floods; its 96-unit square's chords run along
    // the cell's edges, so the portal check cannot keep its corners and the loop folds up.
    const std::vector<float> high(6 * 6, 50.0f);
    const float start[2] = {2.5f * 96, -2.5f * 96};
    TArray<IPath::IBuild::Segment> walls;
    ASSERT_TRUE(PathTraceGround(0, 6, 6, high.data(), 0, 0, false, 1, start, 0, nullptr, &walls));
    EXPECT_EQ(walls.Count(), 0u);
}

TEST(PathTrace, TerrainPastTheTracersBoundsIsRefused) {
    const std::vector<float> flat(4, 0.0f);
    CFlood flood;
    EXPECT_FALSE(flood.Classify(0, 4097, 1, flat.data(), 0, 0, false));
    EXPECT_FALSE(flood.Classify(0, 2, 2, flat.data(), 3e6f, 0, false));
    EXPECT_FALSE(flood.Classify(0, 2, 2, flat.data(), 0, NAN, false));
}

std::vector<LoopPoint> Points(std::initializer_list<std::pair<float, float>> xy) {
    std::vector<LoopPoint> points;
    for (const auto& p : xy)
        points.push_back({p.first, p.second, 0});
    return points;
}

std::vector<std::pair<float, float>> Simplified(const std::vector<LoopPoint>& points,
                                                const CFlood* grid = nullptr) {
    CFlood plain;
    const std::vector<float> flat(4 * 4, 0.0f);
    if (!grid) {
        EXPECT_TRUE(plain.Classify(0, 4, 4, flat.data(), -5000, 5000, false));
        grid = &plain;
    }
    TArray<LoopPoint> out;
    grid->Simplify(points.data(), unsigned(points.size()), &out);
    std::vector<std::pair<float, float>> xy;
    for (const LoopPoint& p : out)
        xy.push_back({p.x, p.y});
    return xy;
}

using XY = std::vector<std::pair<float, float>>;

TEST(PathTrace, SimplificationKeepsPointsPastItsLimits) {
    const XY square = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
    struct Case {
        const char* what;
        std::vector<LoopPoint> loop;
        XY expected;
    };
    const Case cases[] = {
        {"135 units off the line goes",
         Points({{0, 0}, {500, 135}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}), square},
        {"137 units off stays",
         Points({{0, 0}, {500, 137}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}),
         {{0, 0}, {500, 137}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}},
        {"distances summing to 297 go",
         Points(
             {{0, 0}, {250, 99}, {500, 99}, {750, 99}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}),
         square},
        {"past 300 in sum the furthest acceptable end is kept",
         Points({{0, 0},
                 {250, 101},
                 {500, 101},
                 {750, 101},
                 {1000, 0},
                 {1000, 1000},
                 {0, 1000},
                 {0, 0}}),
         {{0, 0}, {750, 101}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}},
        {"seven misses end the search",
         Points({{0, 0},
                 {10, -1},
                 {20, 0},
                 {30, 0},
                 {40, 0},
                 {50, 0},
                 {60, 0},
                 {70, 0},
                 {80, 0},
                 {90, -40},
                 {90, 300},
                 {0, 300},
                 {0, 0}}),
         {{0, 0}, {10, -1}, {90, -40}, {90, 300}, {0, 300}, {0, 0}}},
        {"six misses do not",
         Points({{0, 0},
                 {10, -1},
                 {20, 0},
                 {30, 0},
                 {40, 0},
                 {50, 0},
                 {60, 0},
                 {70, 0},
                 {80, -36},
                 {90, 300},
                 {0, 300},
                 {0, 0}}),
         {{0, 0}, {80, -36}, {90, 300}, {0, 300}, {0, 0}}},
        {"a sharp corner is squared",
         Points({{0, 0}, {1000, 0}, {0, 200}, {0, 0}}),
         {{0, 0}, {38, 192}, {0, 200}, {0, 0}}},
        {"a 42 degree corner with a short edge is squared",
         Points({{0, 0}, {100, 0}, {-900, 900}, {-1000, 0}, {0, 0}}),
         {{0, 0}, {45, 50}, {-900, 900}, {-1000, 0}, {0, 0}}},
        {"with long edges it is not",
         Points({{0, 0}, {1000, 0}, {-9000, 9000}, {-10000, 0}, {0, 0}}),
         {{0, 0}, {1000, 0}, {-9000, 9000}, {-10000, 0}, {0, 0}}},
        {"fewer than four points left give nothing", Points({{0, 0}, {100, 0}, {0, 0}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Simplified(c.loop), c.expected);
    }
}

TEST(PathTrace, SimplificationNeverCutsAcrossAPortalCell) {
    // A portal line in grid cell (5, 3); a loop whose bottom run, dented inward by 12 units,
    // would be straightened along y -250 through grid row 3.
    const std::vector<float> flat(10 * 10, 0.0f);
    CFlood flood;
    ASSERT_TRUE(flood.Classify(0, 10, 10, flat.data(), 0, 0, false));
    const float portal[4] = {432, -240, 440, -240};
    flood.MarkPortals(2, portal, 0, nullptr);
    ASSERT_EQ(flood.Triangle(5, 3, 0).flags, 0x30u);
    std::vector<LoopPoint> loop =
        Points({{96, -250}, {480, -238}, {864, -250}, {864, 0}, {96, 0}, {96, -250}});
    const XY straight = {{96, -250}, {864, -250}, {864, 0}, {96, 0}, {96, -250}};
    EXPECT_EQ(Simplified(loop, &flood), straight) << "the dent does not carry the near mark";
    loop[1].flags = IPath::TRI_NEAR_PORTAL;
    EXPECT_EQ(Simplified(loop, &flood)[1], (std::pair<float, float>{480, -238}));
}

} // namespace pathtrace_test
