// The build's inputs: walls oriented from collision polylines, portal records with their
// one-way senses, and start points snapped to seeds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/logtest.h"
#include "engine/map/path/pathbuild.h"

namespace {

// The fixed 7 and 3 are the pair id and the other map, which the portal test expects to find in
// the record.
PathCollisionPoint Point(float x, float y, uint32_t plane = 0, uint32_t flags = 0) {
    return {x, y, 0, plane, flags, 7, 3};
}

TEST(PathCollect, WallsRunFromTheHigherEndAndDegenerateOnesAreDropped) {
    struct Case {
        PathCollisionPoint record, next;
        IPath::Point upper, lower;
    };
    // Covers both outcomes of the height comparison, then a level wall given from either end,
    // which must come out the same both times.
    const Case cases[] = {
        {Point(0, 0), Point(0, 10), {0, 10}, {0, 0}},
        {Point(3, 10), Point(0, 0), {3, 10}, {0, 0}},
        {Point(5, 5), Point(1, 5), {5, 5}, {1, 5}}, // level: the greater x is upper
        {Point(1, 5), Point(5, 5), {5, 5}, {1, 5}},
    };
    for (const Case& c : cases) {
        // New arrays for each case, so the counts below speak of one call only.
        TArray<IPath::IBuild::Segment> segments;
        TArray<IPath::IBuild::PortalInput> portals;
        PathAddSegment(c.record, c.next, 0, &segments, &portals);
        ASSERT_EQ(segments.Count(), 1u);
        EXPECT_EQ(segments[0].upper, c.upper);
        EXPECT_EQ(segments[0].lower, c.lower);
        EXPECT_EQ(segments[0].vector, (IPath::Point{c.lower.x - c.upper.x, c.lower.y - c.upper.y}));
        EXPECT_EQ(segments[0].portalIndex, IPath::NO_PORTAL);
        EXPECT_EQ(portals.Count(), 0u);
    }
    // Opened only now, so that the single line expected below can come from nothing but the
    // degenerate wall.
    LogQueue* log = LogQueueOpen(0);
    TArray<IPath::IBuild::Segment> segments;
    TArray<IPath::IBuild::PortalInput> portals;
    // Both ends are the same point, and the portal flag is set to show that the wall is dropped
    // before a portal is recorded.
    PathAddSegment(Point(2.5f, 4, 0, PATH_POINT_PORTAL), Point(2.5f, 4), 0, &segments, &portals);
    EXPECT_EQ(segments.Count(), 0u);
    EXPECT_EQ(portals.Count(), 0u) << "a dropped portal wall leaves no portal record";
    const auto lines = LogTestDrain(log);
    LogQueueClose(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Degenerate pathing segment at (2.5, 4)"), std::string::npos)
        << lines[0];
}

TEST(PathCollect, PortalWallsNumberTheirPortalsAndOrientTheirOneWaySenses) {
    struct Case {
        uint32_t flags;
        bool recordUpper;
        uint8_t oneWay;
    };
    // With only one flag set, the bit depends on which end is upper. With both set the result is 3
    // either way, since the two bits merely trade places.
    const Case cases[] = {
        {0, true, 0},
        {PATH_POINT_ONE_WAY, true, 1},
        {PATH_POINT_ONE_WAY, false, 2}, // the next point is upper: the senses swap
        {PATH_POINT_ONE_WAY_BACK, true, 2},
        {PATH_POINT_ONE_WAY_BACK, false, 1},
        {PATH_POINT_ONE_WAY | PATH_POINT_ONE_WAY_BACK, false, 3},
    };
    for (const Case& c : cases) {
        TArray<IPath::IBuild::Segment> segments;
        TArray<IPath::IBuild::PortalInput> portals;
        // Three records stand before the call and the plane's first is passed as 1, so the new
        // wall gets 3 - 1 = 2; a count over the whole array would give 3.
        portals.Add({1, 0, 0, 0, {0, 0}}); // earlier planes' portals
        portals.Add({2, 0, 0, 0, {0, 0}});
        portals.Add({2, 0, 0, 0, {0, 0}});
        // The next point lies at y 10, so 20 makes the record the upper end and 0 makes it the
        // lower.
        const float y = c.recordUpper ? 20.0f : 0.0f;
        PathAddSegment(Point(1, y, 0x10002, PATH_POINT_PORTAL | c.flags), Point(1, 10), 1,
                       &segments, &portals);
        ASSERT_EQ(segments.Count(), 1u);
        EXPECT_EQ(segments[0].mapIndex, 2u) << "the plane's low 16 bits";
        EXPECT_EQ(segments[0].portalIndex, 2u) << "counted from the plane's first portal";
        ASSERT_EQ(portals.Count(), 4u);
        const IPath::IBuild::PortalInput& p = *portals.Top();
        EXPECT_EQ(p.plane, 2u);
        EXPECT_EQ(p.otherMap, 3u);
        EXPECT_EQ(p.pairId, 7u);
        EXPECT_EQ(p.oneWay, c.oneWay) << "flags " << c.flags << ", record upper " << c.recordUpper;
    }
}

TEST(PathCollect, StartPointsSnapToTheFourUnitGridWithinTheirRange) {
    struct Case {
        float x, y;
        bool ok;
        double sx, sy;
    };
    // The third case rounds -131070.6 to -131071, divides to -32767 and comes back as -131068. The
    // last three are refused: a value on either limit, and NaN.
    const Case cases[] = {
        {5.6f, -7.4f, true, 4, -4},
        {2.5f, 1.5f, true, 0, 0}, // ties round to even, then truncate toward zero
        {-131070.6f, 131070.0f, true, -131068, 131068},
        {131071.0f, 0, false, 0, 0},
        {0, -131071.0f, false, 0, 0},
        {NAN, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        LogQueue* log = LogQueueOpen(0);
        // Starts with values that no accepted case expects, so a field left unwritten would show.
        IPath::IBuild::SeedPoint seed = {-1, -1, 9};
        EXPECT_EQ(PathStartPointSeed(c.x, c.y, &seed), c.ok) << c.x << ", " << c.y;
        EXPECT_EQ(LogTestDrain(log).size(), c.ok ? 0u : 1u) << "a refused point is logged";
        LogQueueClose(log);
        // The seed's content is only checked for accepted points.
        if (!c.ok)
            continue;
        EXPECT_EQ(seed.x, c.sx) << c.x;
        EXPECT_EQ(seed.y, c.sy) << c.y;
        EXPECT_EQ(seed.mapIndex, 0u);
    }
}

TEST(PathCollect, TheShuffleIsTheSameForTheSameWalls) {
    TArray<IPath::IBuild::Segment> segments;
    // Each wall's upper x is its starting place, so the shuffled order can be read straight from
    // the walls.
    for (int i = 0; i < 6; ++i)
        segments.Add({{double(i), 1}, {double(i), 0}, {0, -1}});
    PathShuffleSegments(&segments);
    // The generator's first values from seed 0 (123459876 x 48271^k mod 2^31 - 1): 264553971,
    // 1346969079, 182032190, 1520243613, 2015741486, 1520708783; each mod 6 picks the swap.
    std::vector<double> order;
    for (const auto& s : segments)
        order.push_back(s.upper.x);
    // The remainders are 3, 3, 2, 3, 2 and 5, used for places 5 down to 0. From 0 1 2 3 4 5 the
    // swaps give 0 1 2 5 4 3, then 0 1 2 4 5 3, 0 1 4 2 5 3, 0 1 2 4 5 3, 0 2 1 4 5 3 and finally
    // 3 2 1 4 5 0.
    EXPECT_EQ(order, (std::vector<double>{3, 2, 1, 4, 5, 0}));
    TArray<IPath::IBuild::Segment> none;
    // An empty array must pass through without a remainder by zero.
    PathShuffleSegments(&none);
    EXPECT_EQ(none.Count(), 0u);
}

} // namespace
