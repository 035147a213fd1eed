// The plane builder's start, point location and horizontal split.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/map/path/pathbuild.h"

// Its own namespace: the unity build shares one translation unit among the tests.
namespace pathbuilder_test {

using IPath::Point;
using IPath::IBuild::CBuilder;
using IPath::IBuild::IsHorizontal;
using IPath::IBuild::Segment;
using IPath::IBuild::Trapezoid;
using IPath::IBuild::XAtY;

// The ends are taken as given and not sorted, so callers pass the upper one first.
Segment Seg(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y1}, {x1 - x0, y1 - y0}};
}

std::vector<uint32_t> Serials(const CBuilder& builder) {
    std::vector<uint32_t> serials;
    for (const Trapezoid* t = builder.Trapezoids().Head(); t; t = builder.Trapezoids().Next(t))
        serials.push_back(t->serial);
    return serials;
}

// The root is still the sink itself, so Locate returns its trapezoid without comparing the point
// with anything.
TEST(PathBuilder, APlaneStartsAsOneUnboundedTrapezoid) {
    CBuilder builder;
    builder.Start(0);
    Trapezoid* t = builder.Locate({123, -456});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(builder.Locate({-1e9, 1e9}), t);
    EXPECT_EQ(t->sink, builder.Root());
    EXPECT_EQ(t->xLeftTop, -INFINITY);
    EXPECT_EQ(t->xLeftBottom, -INFINITY);
    EXPECT_EQ(t->xRightTop, INFINITY);
    EXPECT_EQ(t->xRightBottom, INFINITY);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(t->top, (Point{INFINITY, INFINITY}));
    EXPECT_EQ(t->bottom, (Point{-INFINITY, -INFINITY}));
    EXPECT_EQ(t->above[0], nullptr);
    EXPECT_EQ(t->below[0], nullptr);
}

TEST(PathBuilder, AHorizontalSplitLinksBothPartsAndLocatesByTheVertex) {
    CBuilder builder;
    builder.Start(0);
    // The split releases the trapezoid it is given, so the test goes on with the returned upper
    // part and reaches the lower one through its link.
    Trapezoid* upper = builder.SplitHorizontal(builder.Locate({0, 0}), {5, 10});
    Trapezoid* lower = upper->below[0];
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->above[0], upper);
    EXPECT_EQ(upper->bottom, (Point{5, 10}));
    EXPECT_EQ(lower->top, (Point{5, 10}));
    // The sink that was the root has turned into the Y node, so the root pointer did not have to
    // change.
    EXPECT_EQ(builder.Root()->kind, Y_NODE);
    struct Case {
        Point p;
        const Trapezoid* expected;
    };
    // At the vertex's height the point goes above from the vertex's x on.
    const Case cases[] = {
        {{0, 20}, upper}, {{0, 0}, lower}, {{4, 10}, lower}, {{5, 10}, upper}, {{6, 10}, upper},
    };
    for (const Case& c : cases)
        EXPECT_EQ(builder.Locate(c.p), c.expected) << c.p.x << ", " << c.p.y;
    // Splitting the lower part again re-points the upper part's link.
    Trapezoid* middle = builder.SplitHorizontal(lower, {0, 0});
    EXPECT_EQ(upper->below[0], middle);
    // The middle part took over the slot of the released one instead of filling the second slot.
    EXPECT_EQ(upper->below[1], nullptr);
    EXPECT_EQ(middle->above[0], upper);
    // The walk takes two steps: (0, -5) is below the vertex at height 10, then below the one at
    // height 0.
    EXPECT_EQ(builder.Locate({0, -5}), middle->below[0]);
    // The start makes 1. The first split makes 2 and 3 and releases 1; the second replaces 3 with
    // 4 and 5.
    EXPECT_EQ(Serials(builder), (std::vector<uint32_t>{2, 4, 5}))
        << "creation order, released ones gone";
}

TEST(PathBuilder, SidesComeFromTheirSegmentsAndHorizontalOnesTakeThePointsX) {
    const Segment slanted = Seg(0, 10, 10, 0); // upper (0, 10)
    EXPECT_EQ(XAtY(slanted, 10), 0.0);
    EXPECT_EQ(XAtY(slanted, 0), 10.0);
    // Height 2.5 is 7.5 / 10 = 0.75 of the way down, and 0.75 of the vector's 10 in x gives 7.5.
    EXPECT_EQ(XAtY(slanted, 2.5), 7.5);
    const Segment level = Seg(20, 5.005, 0, 5); // within EPS in y: horizontal
    EXPECT_TRUE(IsHorizontal(level));
    EXPECT_FALSE(IsHorizontal(Seg(20, 5.02, 0, 5)));
    Trapezoid t;
    // The left side is taken at the heights of the two points: 8 is 0.2 of the way down the
    // slanted wall and 4 is 0.6, so x is 2 at the top and 6 at the bottom.
    CBuilder::SetTrapezoid(&t, &slanted, &level, {3, 8}, {1, 4});
    EXPECT_EQ(t.xLeftTop, 2.0);
    EXPECT_EQ(t.xLeftBottom, 6.0);
    EXPECT_EQ(t.xRightTop, 3.0) << "a horizontal side takes the top point's x";
    EXPECT_EQ(t.xRightBottom, 1.0);
    // The same trapezoid is set again to show that its earlier finite sides are overwritten.
    CBuilder::SetTrapezoid(&t, nullptr, nullptr, {3, 8}, {1, 4});
    EXPECT_EQ(t.xLeftTop, -INFINITY);
    EXPECT_EQ(t.xRightBottom, INFINITY);
}

TEST(PathBuilder, WalkTestsAgainstATrapezoidsEdges) {
    // A room between walls at x = 0 and x = 10, from the vertex (5, 0) up to (5, 10).
    const Segment left = Seg(0, 10, 0, 0), right = Seg(10, 10, 10, 0);
    Trapezoid t;
    // Both vertices sit in the middle of their edges, so a case can meet an edge to the left or to
    // the right of its vertex.
    CBuilder::SetTrapezoid(&t, &left, &right, {5, 10}, {5, 0});
    struct Case {
        const char* what;
        Segment sub;
        bool bottom, top;
    };
    // The wall from (5, 20) to (6, 0) passes height 10 at x = 5.5, so it takes the top. It ends
    // right of the bottom vertex, which still counts as above the bottom, so it does not take that
    // edge.
    const Case cases[] = {
        {"through both edges", Seg(5, 20, 5, -5), true, true},
        {"horizontal", Seg(8, 5, 2, 5), false, false},
        {"ends above the bottom, starts below the top", Seg(5, 8, 5, 5), false, false},
        {"ends on the bottom right of its vertex", Seg(5, 20, 6, 0), false, true},
        {"ends on the bottom left of its vertex", Seg(5, 20, 4, 0), true, true},
        {"starts on the bottom right of its vertex", Seg(6, 0.005, 6, -5), true, false},
        {"starts on the bottom left of its vertex", Seg(4, 0.005, 4, -5), false, false},
        {"ends on the top right of its vertex", Seg(5, 20, 6, 10), false, false},
        {"ends on the top left of its vertex", Seg(5, 20, 4, 10), false, true},
        {"past the right side by more than EPS", Seg(20, 20, 20, -5), false, false},
        {"past the right side within EPS", Seg(10.005, 20, 10.005, -5), true, true},
        {"left of the left side within EPS", Seg(-0.005, 20, -0.005, -5), true, true},
        {"left of the left side beyond EPS", Seg(-0.02, 20, -0.02, -5), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IPath::IBuild::CrossesBottom(c.sub, t), c.bottom) << c.what;
        EXPECT_EQ(IPath::IBuild::CrossesTop(c.sub, t), c.top) << c.what;
    }
    struct PointCase {
        Point p;
        bool inside;
    };
    // The points (6, 0) and (4, 0) share the bottom's height and differ only in their side of its
    // vertex. (10, 5) lies on the right wall, which counts as inside, while (5, 10) lies on the
    // top, which does not.
    const PointCase points[] = {
        {{5, 5}, true},  {{5, 10}, false}, {{5, -1}, false}, {{6, 0}, true},
        {{4, 0}, false}, {{-1, 5}, false}, {{11, 5}, false}, {{10, 5}, true},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(IPath::IBuild::Inside(t, c.p), c.inside) << c.p.x << ", " << c.p.y;
}

} // namespace pathbuilder_test
