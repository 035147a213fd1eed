// The segment intersection tree: where an incoming wall is cut, what earlier walls cover,
// and what is stored.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/map/path/pathbuild.h"

namespace {

using IPath::CSegmentBsp;
using IPath::Cut;
using IPath::IBuild::Segment;

// Upper is the end with the greater y, or the greater x when level.
Segment Seg(double x0, double y0, double x1, double y1) {
    // The comparisons are exact, with no tolerance. Seg(-5, 0, 5, 0) is level with the greater x
    // second, so it is swapped into upper (5, 0), lower (-5, 0) and vector (-10, 0).
    if (y1 > y0 || (y1 == y0 && x1 > x0)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}};
}

struct Inserted {
    std::vector<std::pair<double, uint32_t>> cuts;
    Segment out;
};

// The tree wants an empty cut list, hence the local array. Copying the cuts into pairs lets a
// whole list, its order included, be compared in one expectation.
Inserted Insert(CSegmentBsp* tree, const Segment& segment) {
    TArray<Cut> cuts;
    Inserted result;
    tree->Insert(segment, &result.out, &cuts);
    for (const Cut& cut : cuts)
        result.cuts.push_back({cut.t, cut.newVertex});
    return result;
}

using Cuts = std::vector<std::pair<double, uint32_t>>;

// Positions run along the incoming wall from its upper end. Seg(0, 15, 0, 5) is 10 long and meets
// the earlier wall's end (0, 10) after 5, so it is cut at 0.5. The rest is covered, so no cut
// follows at 1 and the trimmed wall ends at (0, 10).
TEST(PathSegmentBsp, CutsAgainstEarlierWalls) {
    struct Case {
        const char* what;
        Segment earlier[2];
        unsigned earlierCount;
        Segment incoming;
        Cuts cuts;
        // A wall crossing the first one's line also fills a slot on both sides, 1 + 2 = 3. One
        // wholly to a side gives 2, and a covered one leaves the count as it was.
        unsigned nodes; // after the insert; a collinear wall lies on both sides
        IPath::Point upper, lower;
    };
    const Segment wall = Seg(0, 10, 0, 0);
    const Case cases[] = {
        {"the first wall is whole", {}, 0, wall, {{0, 1}, {1, 1}}, 1, {0, 10}, {0, 0}},
        {"an identical wall is not cut nor stored", {wall}, 1, wall, {}, 1, {0, 10}, {0, 0}},
        {"a wall extending an earlier one by half: its own end and the earlier far end",
         {wall},
         1,
         Seg(0, 15, 0, 5),
         {{0, 1}, {0.5, 0}},
         3,
         {0, 15},
         {0, 10}},
        {"crossing at the earlier wall's end: a cut without a new vertex",
         {wall},
         1,
         Seg(5, 0, -5, 0),
         {{0, 1}, {0.5, 0}, {1, 1}},
         3,
         {5, 0},
         {-5, 0}},
        {"crossing inside both: a new vertex",
         {wall},
         1,
         Seg(5, 5, -5, 5),
         {{0, 1}, {0.5, 1}, {1, 1}},
         3,
         {5, 5},
         {-5, 5}},
        {"starting inside an earlier wall keeps its own end; the earlier wall is not cut",
         {wall},
         1,
         Seg(0, 5, -5, 5),
         {{0, 1}, {1, 1}},
         3,
         {0, 5},
         {-5, 5}},
        {"starting at an earlier wall's end, collinear",
         {wall},
         1,
         Seg(0, 0, 0, -10),
         {{0, 0}, {1, 1}},
         3,
         {0, 0},
         {0, -10}},
        {"a covered start is trimmed away",
         {wall},
         1,
         Seg(0, 5, 0, -5),
         {{0.5, 0}, {1, 1}},
         3,
         {0, 0},
         {0, -5}},
        {"a covered stretch inside keeps cuts at both of its ends",
         {Seg(0, 7.5, 0, 2.5)},
         1,
         wall,
         {{0, 1}, {0.25, 0}, {0.75, 0}, {1, 1}},
         3,
         {0, 10},
         {0, 0}},
        {"two touching walls cover it whole",
         {Seg(0, 10, 0, 5), Seg(0, 5, 0, 0)},
         2,
         wall,
         {},
         3,
         {0, 10},
         {0, 0}},
        {"parallel by a hair is not collinear: the tests are exact",
         {wall},
         1,
         Seg(1e-9, 20, 1e-9, 15),
         {{0, 1}, {1, 1}},
         2,
         {1e-9, 20},
         {1e-9, 15}},
    };
    for (const Case& c : cases) {
        // Stored walls stay in their tree, so a fresh one keeps the walls of one case from cutting
        // those of the next.
        CSegmentBsp tree;
        tree.Create(0);
        for (unsigned i = 0; i < c.earlierCount; ++i)
            Insert(&tree, c.earlier[i]);
        const Inserted got = Insert(&tree, c.incoming);
        EXPECT_EQ(got.cuts, c.cuts) << c.what;
        EXPECT_EQ(tree.NodeCount(), c.nodes) << c.what;
        // A covered wall has no first or last cut to trim to, so its output segment is not read.
        if (!c.cuts.empty()) {
            EXPECT_EQ(got.out.upper, c.upper) << c.what;
            EXPECT_EQ(got.out.lower, c.lower) << c.what;
            // The vector has to follow the trimmed ends: for Seg(0, 5, 0, -5) it shrinks from (0,
            // -10) to (0, -5).
            EXPECT_EQ(got.out.vector.x, c.lower.x - c.upper.x) << c.what;
            EXPECT_EQ(got.out.vector.y, c.lower.y - c.upper.y) << c.what;
        }
    }
}

TEST(PathSegmentBsp, AStraddlingWallIsStoredInEveryEmptySlotItReaches) {
    CSegmentBsp tree;
    tree.Create(0);
    Insert(&tree, Seg(0, 10, 0, 0));
    Insert(&tree, Seg(2, 20, 6, 20)); // right of the first: one slot
    EXPECT_EQ(tree.NodeCount(), 2u);
    // The first wall's top is at y = 10, so this one passes above it but still straddles its line
    // x = 0. One copy fills the left slot; the other goes right and ends up below the second wall,
    // so 2 + 2 = 4.
    Insert(&tree, Seg(-10, 15, 10, 15)); // crosses the first's line, not the second's
    EXPECT_EQ(tree.NodeCount(), 4u) << "one node for each side of the first wall";
    // A later wall on the right meets only the right copy, and is cut once where it crosses
    // it.
    const Inserted got = Insert(&tree, Seg(8, 30, 8, 0));
    // Height 15 is halfway from 30 to 0, hence 0.5. The line y = 20 is crossed too, but the second
    // wall ends at x = 6, short of x = 8, so it adds no cut.
    EXPECT_EQ(got.cuts, (Cuts{{0, 1}, {0.5, 1}, {1, 1}}));
    // The destructor calls Destroy again, so a second call on an emptied tree has to work.
    tree.Destroy();
    EXPECT_EQ(tree.NodeCount(), 0u);
}

// The range (0.15, 0.65) overlaps three of the four before it and joins them into (0.1, 0.7),
// while (0.9, 1.0) stays apart. Merging keeps existing end values, so decimals such as 0.1 compare
// exactly. Ends may lie outside 0 to 1.
TEST(PathSegmentBsp, CoveredRangesMergeSortedAndDisjoint) {
    struct Case {
        std::vector<std::pair<double, double>> added, expected;
    };
    const Case cases[] = {
        {{{0.2, 0.4}}, {{0.2, 0.4}}},
        {{{0.5, 0.7}, {0.1, 0.2}}, {{0.1, 0.2}, {0.5, 0.7}}},
        {{{0.1, 0.2}, {0.5, 0.6}, {0.3, 0.4}}, {{0.1, 0.2}, {0.3, 0.4}, {0.5, 0.6}}},
        {{{0.1, 0.3}, {0.3, 0.5}}, {{0.1, 0.5}}},
        {{{0.3, 0.5}, {0.1, 0.3}}, {{0.1, 0.5}}},
        {{{0.1, 0.2}, {0.4, 0.5}, {0.6, 0.7}, {0.9, 1.0}, {0.15, 0.65}}, {{0.1, 0.7}, {0.9, 1.0}}},
        {{{0.1, 0.9}, {0.2, 0.3}}, {{0.1, 0.9}}},
        {{{-0.5, 0.2}, {0.8, 1.5}, {0.2, 0.8}}, {{-0.5, 1.5}}},
    };
    for (const Case& c : cases) {
        CSegmentBsp tree;
        tree.Create(0);
        for (const auto& [t0, t1] : c.added)
            tree.AddCoveredRange(t0, t1);
        std::vector<std::pair<double, double>> got;
        const auto& ranges = tree.CoveredRanges();
        // The list is read in its own order, so the comparison checks the sorting as well.
        for (const IPath::RangeEntry* r = ranges.Head(); r; r = ranges.Next(r))
            got.push_back({r->t0, r->t1});
        EXPECT_EQ(got, c.expected) << c.added.size() << " ranges added";
    }
}

} // namespace
