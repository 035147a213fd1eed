/*
 * Checks what a zone set derives from an outline: a bitmap of coverage cells, tree nodes, and the
 * answers to point, disc and segment questions. Each test makes a fresh Set, turns an outline into
 * a zone with Add, and queries that zone. Coverage is checked both directly, by decoding the
 * bitmap with Code, and through ZoneCoverTest, which takes cells of a level instead. For points
 * and discs, Contains and EdgeLineDistance work from the raw outline, so they give a second answer
 * to compare with.
 */
#include "engine/map/zones/zonestest.h"

#include <gtest/gtest.h>

#include "base/rtl/rand.h"

#include <cmath>

namespace {

constexpr float SET_MAP[4] = {-6144, -6144, 6144, 6144};

// The set keeps a pointer to the definition table, so the set is destroyed first and the table
// after it.
struct Set {
    ZoneDefTable defs;
    ZoneSet set;
    Set(bool runnable = false) { ZoneSetCreate(&set, SET_MAP, runnable, &defs); }
    ~Set() {
        ZoneSetDestroy(&set);
        ZoneDefTableDestroy(&defs);
    }
    // Definition id 0 gives the zone no definition. An offset of ~0u asks ZoneCreate to compute
    // the coverage itself, which is why the rectangle may be null. Outlines must run clockwise.
    IZones::Zone* Add(const std::vector<std::pair<float, float>>& outline) {
        std::vector<CVec2> v;
        for (const auto& [x, y] : outline)
            v.push_back({x, y});
        return ZoneCreate(&set, 0, uint32_t(v.size()), v.data(), 0, 0, ~0u, nullptr);
    }
    // Column and row count from the corner of the zone's own coverage rectangle, not from the
    // map's origin, and are not range checked. With a width of 4, column 2 of row 1 is cell 6,
    // held in the second byte of the zone's bitmap.
    uint32_t Code(const IZones::Zone* z, int32_t column, int32_t row) {
        const uint32_t width = uint32_t(z->coverageRect[2] - z->coverageRect[0]);
        return ZoneCoverCode(set.coverage.data() + z->coverageOffset,
                             uint32_t(row) * width + uint32_t(column));
    }
};

// Measures to the infinite line through each edge, not to the edge itself. For a square from 0 to
// 400, the point (500, 0) is at distance 0, though it lies 100 from the square. Neighbouring
// vertices must differ, since the edge length is the divisor.
float EdgeLineDistance(const std::vector<std::pair<float, float>>& o, CVec2 p) {
    float best = 1e30f;
    for (size_t i = 0; i < o.size(); ++i) {
        const auto [ax, ay] = o[i];
        const auto [bx, by] = o[(i + 1) % o.size()];
        const float dx = bx - ax, dy = by - ay;
        best = std::min(best, std::fabs((p.x - ax) * dy - (p.y - ay) * dx) / std::hypot(dx, dy));
    }
    return best;
}

bool Contains(const std::vector<std::pair<float, float>>& o, CVec2 p) {
    std::vector<float> flat;
    for (const auto& [x, y] : o)
        flat.push_back(x), flat.push_back(y);
    const float point[2] = {p.x, p.y};
    return PolygonContainsPoint(point, reinterpret_cast<const float(*)[2]>(flat.data()),
                                uint32_t(o.size())) != 0;
}

} // namespace

TEST(ZoneSet, AGridAlignedSquareIsInsideWhereItsCellsAre) {
    Set s;
    const IZones::Zone* z = s.Add(zonestest::Rect(0, 0, 768, 768));
    EXPECT_EQ(z->coverageRect[0], 0);
    // Coverage cells are 192 wide, so 768 / 192 = 4; the rectangle's upper bounds are exclusive.
    EXPECT_EQ(z->coverageRect[2], 4);
    EXPECT_EQ(z->coverageRect[3], 4);
    // The outline itself counts as outside: cells along it have an edge outside, and are
    // partly inside only where their first corner is inside (the top and right rows).
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            const bool inner = r > 0 && r < 3 && c > 0 && c < 3;
            const bool onOutline = r == 0 || c == 0;
            // The outline case comes before the partly case, so cell (3, 0), in both the bottom
            // row and the right column, is expected outside.
            const uint32_t want = inner       ? ZONE_COVER_INSIDE
                                  : onOutline ? ZONE_COVER_OUTSIDE
                                              : ZONE_COVER_PARTLY;
            EXPECT_EQ(s.Code(z, c, r), want) << "cell " << c << ", " << r;
        }
    }
}

TEST(ZoneSet, ACellCrossedByAnEdgeIsPartlyInside) {
    Set s;
    // Column 3 spans 576 to 768 and is cut by the edge at x = 700; column 2 ends at 576, clear of
    // it.
    const IZones::Zone* z = s.Add(zonestest::Rect(0, 0, 700, 768));
    EXPECT_EQ(z->coverageRect[2], 4);
    EXPECT_EQ(s.Code(z, 2, 1), ZONE_COVER_INSIDE);
    EXPECT_EQ(s.Code(z, 3, 1), ZONE_COVER_PARTLY);
}

TEST(ZoneSet, AZoneInsideOneCellCoversNothing) {
    Set s;
    // The outline fits between the corners of cell 0, which spans 0 to 192, so the cell counts as
    // outside although points such as (85, 85) are within the zone.
    const IZones::Zone* z = s.Add(zonestest::Rect(20, 20, 150, 150));
    EXPECT_EQ(s.Code(z, 0, 0), ZONE_COVER_OUTSIDE);
    EXPECT_EQ(ZoneCoverTest(&s.set, z, 0, 0, 0), ZONE_COVER_OUTSIDE);
}

TEST(ZoneSet, CoverTestMapsLevelCellsOntoCoverageCells) {
    Set s;
    const IZones::Zone* z = s.Add(zonestest::Rect(-768, -768, 768, 768));
    // A level cell is 96 << level wide against 192 for a coverage cell: level 0 halves the index,
    // rounding down (-3 gives -2), level 1 maps one to one, and level 4 spans eight coverage cells
    // a side.
    const struct {
        uint32_t level;
        int32_t x, y;
        uint32_t code;
    } cases[] = {
        {0, -4, -4, ZONE_COVER_INSIDE}, // coverage cell -2
        {0, -3, -3, ZONE_COVER_INSIDE},
        {0, 2, 2, ZONE_COVER_INSIDE}, // coverage cell 1
        {0, 3, 3, ZONE_COVER_INSIDE},
        {0, 6, 0, ZONE_COVER_PARTLY},   // coverage cell 3 lies along the outline
        {0, 8, 0, ZONE_COVER_OUTSIDE},  // right of the rectangle
        {0, -9, 0, ZONE_COVER_OUTSIDE}, // left of it
        {1, -2, -2, ZONE_COVER_INSIDE},
        {2, -1, -1, ZONE_COVER_INSIDE}, // coverage [-2, 0)
        {2, 0, 0, ZONE_COVER_INSIDE},   // coverage [0, 2)
        {3, 0, 0, ZONE_COVER_PARTLY},   // coverage [0, 4) holds a partly cell
        {4, -1, -1, ZONE_COVER_PARTLY}, // coverage [-8, 0) reaches past the rectangle
        {4, 5, 5, ZONE_COVER_OUTSIDE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoneCoverTest(&s.set, z, c.level, c.x, c.y), c.code)
            << "level " << c.level << " cell " << c.x << ", " << c.y;
}

TEST(ZoneSet, TheTreeIsTheSameOnEveryRun) {
    // The corners at (100, 500) and (700, 600) point inward, so the outline is concave.
    const auto outline = std::vector<std::pair<float, float>>{
        {100, 500}, {-200, 900}, {500, 1400}, {700, 600}, {1200, 800}, {900, 100}, {0, 0}};
    Set a, b;
    a.Add(outline);
    b.Add(outline);
    // Must stop the test on a mismatch, because the comparison below reads a's byte count from
    // both arrays.
    ASSERT_EQ(a.set.nodes.size(), b.set.nodes.size());
    EXPECT_EQ(0, std::memcmp(a.set.nodes.data(), b.set.nodes.data(),
                             a.set.nodes.size() * sizeof(ZoneBspNode)));
    EXPECT_EQ(a.set.coverage, b.set.coverage);
}

TEST(ZoneSet, APointOnAnEdgeIsOutside) {
    Set s;
    const IZones::Zone* z = s.Add(zonestest::Rect(0, 0, 400, 400));
    EXPECT_FALSE(ZonePointInside(&s.set, z, {0, 200}));
    EXPECT_FALSE(ZonePointInside(&s.set, z, {200, 0}));
    EXPECT_TRUE(ZonePointInside(&s.set, z, {1, 200}));
    EXPECT_FALSE(ZonePointInside(&s.set, z, {-1, 200}));
}

TEST(ZoneSet, PointAndDiscTestsAgreeWithABruteForce) {
    // A convex outline: the disc test's infinite lines then answer exactly.
    std::vector<std::pair<float, float>> hexagon;
    // The negative angle makes the vertices run clockwise, in steps of 60 degrees.
    for (int i = 0; i < 6; ++i)
        hexagon.push_back(
            {1000 + 800 * std::cos(-i * 1.0471976f), 1000 + 800 * std::sin(-i * 1.0471976f)});
    const std::vector<std::pair<float, float>> star = {
        {0, 0}, {300, 600}, {0, 1200}, {600, 900}, {1200, 1200}, {900, 600}, {1200, 0}, {600, 300}};
    Set s;
    const IZones::Zone* convex = s.Add(hexagon);
    const IZones::Zone* concave = s.Add(star);
    CRandom random(99);
    for (int i = 0; i < 4000; ++i) {
        const CVec2 p = {random.NextFloat() * 2200 - 100, random.NextFloat() * 2200 - 100};
        const float radius = random.NextFloat() * 200;
        // Points within half a unit of an edge line are skipped, where rounding could put the two
        // calculations on different sides.
        if (EdgeLineDistance(hexagon, p) > 0.5f) {
            EXPECT_EQ(ZonePointInside(&s.set, convex, p), Contains(hexagon, p))
                << p.x << ", " << p.y;
            // Same margin for a disc that almost touches a line. Inside a convex outline the
            // nearest edge line is also the nearest edge, so the disc fits exactly when that
            // distance exceeds the radius.
            if (std::fabs(EdgeLineDistance(hexagon, p) - radius) > 0.5f) {
                EXPECT_EQ(ZoneDiscInside(&s.set, convex, p, radius),
                          Contains(hexagon, p) && EdgeLineDistance(hexagon, p) > radius)
                    << p.x << ", " << p.y << " r " << radius;
            }
        }
        if (EdgeLineDistance(star, p) > 0.5f) {
            EXPECT_EQ(ZonePointInside(&s.set, concave, p), Contains(star, p)) << p.x << ", " << p.y;
            // Lines are infinite: a disc may be refused near an edge's extension, never let in
            // across an edge.
            if (ZoneDiscInside(&s.set, concave, p, radius)) {
                EXPECT_TRUE(Contains(star, p));
                // Sixteen rim points, 22.5 degrees apart, are drawn in by 1% to keep rounding at
                // the rim from deciding the result.
                for (int k = 0; k < 16; ++k) {
                    const float a = float(k) * 0.39269908f;
                    const CVec2 rim = {p.x + radius * 0.99f * std::cos(a),
                                       p.y + radius * 0.99f * std::sin(a)};
                    EXPECT_TRUE(Contains(star, rim)) << p.x << ", " << p.y << " r " << radius;
                }
            }
        }
    }
}

TEST(ZoneSet, SegmentsAreClassifiedByTheirParts) {
    Set s;
    const IZones::Zone* z = s.Add(zonestest::Rect(0, 0, 400, 400));
    // The second pair is the full displacement, not an end point or unit direction: {-100, 200}
    // with {600, 0} ends at (500, 200), so it crosses the square with both ends outside.
    const struct {
        ZoneSegment segment;
        bool someInside, noOutside;
    } cases[] = {
        {{{100, 100}, {200, 0}}, true, true},   {{{-300, 100}, {200, 0}}, false, false},
        {{{-100, 100}, {300, 0}}, true, false}, {{{-100, 200}, {600, 0}}, true, false},
        {{{0, 100}, {0, 200}}, false, false}, // along an edge: on the outline is outside
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        bool noOutside = false;
        EXPECT_EQ(ZoneSegmentTest(&s.set, z, cases[i].segment, &noOutside), cases[i].someInside)
            << "case " << i;
        EXPECT_EQ(noOutside, cases[i].noOutside) << "case " << i;
    }
}

TEST(ZoneSet, AZoneOffTheMapGetsAnEmptyBitmap) {
    Set s;
    // The map ends at 6144, so no coverage cell is left, but a zone is still returned.
    const IZones::Zone* z = s.Add(zonestest::Rect(9000, 9000, 9500, 9500));
    EXPECT_EQ(z->coverageRect[2] - z->coverageRect[0], 0);
    // Level-0 cell 95 spans 9120 to 9216, within the outline, yet the empty rectangle makes it
    // outside.
    EXPECT_EQ(ZoneCoverTest(&s.set, z, 0, 95, 95), ZONE_COVER_OUTSIDE);
}

TEST(ZoneSet, ARepeatedVertexIsHarmless) {
    Set s;
    // The doubled corners make two edges of zero length, which have no direction to tell front
    // from back.
    const IZones::Zone* z = s.Add({{0, 0}, {0, 0}, {0, 400}, {400, 400}, {400, 400}, {400, 0}});
    EXPECT_TRUE(ZonePointInside(&s.set, z, {200, 200}));
    EXPECT_TRUE(ZoneDiscInside(&s.set, z, {200, 200}, 50));
    // The centre is inside, but the disc reaches x = -30, across the edge at x = 0.
    EXPECT_FALSE(ZoneDiscInside(&s.set, z, {20, 200}, 50));
}
