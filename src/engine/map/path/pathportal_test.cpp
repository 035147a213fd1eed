// Portal assembly and the written path map of small planes worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathbuildtest.h"

namespace pathportal_test {

using IPath::Point;
using IPath::IBuild::CBuilder;
using IPath::IBuild::CPortalTable;
using IPath::IBuild::Portal;
using IPath::IBuild::PortalInput;
using IPath::IBuild::SeedPoint;
using IPath::IBuild::Segment;
using IPath::IBuild::SIDE_LEFT;
using IPath::IBuild::SIDE_RIGHT;
using IPath::IBuild::Trapezoid;
using pathbuildtest::Wall;

// One build's input, kept together so that the pointers Build hands over stay valid while the
// plane lives. The default map 0 skips the line-up with earlier spans, which AssemblePortals runs
// for nonzero maps.
struct Plane {
    uint32_t map = 0;
    std::vector<Segment> walls;
    std::vector<PortalInput> portals;
    std::vector<SeedPoint> seeds;
};

// The table goes straight through, so a test can publish spans before the build and look up the
// plane's own spans after it.
bool Build(CBuilder* builder, const Plane& plane, CPortalTable* table) {
    return builder->Build(plane.map, unsigned(plane.walls.size()), plane.walls.data(),
                          unsigned(plane.portals.size()), plane.portals.data(),
                          unsigned(plane.seeds.size()), plane.seeds.data(), nullptr, table);
}

// Copies one side's stretch, first up to first + count, out of the builder's portal trapezoid
// list. A side with count 0 gives an empty vector. The pointers stay the builder's, so the result
// must not outlive it.
std::vector<const Trapezoid*> SideRun(const CBuilder& builder, const Portal& portal,
                                      unsigned side) {
    std::vector<const Trapezoid*> run;
    for (unsigned i = 0; i < portal.side[side].count; ++i)
        run.push_back(builder.PortalTrapezoids()[portal.side[side].first + i]);
    return run;
}

// A run as "top..bottom" edges, top-down.
std::string Edges(const std::vector<const Trapezoid*>& run) {
    std::string text;
    for (const Trapezoid* t : run) {
        text += text.empty() ? "" : " ";
        // The casts drop fractions, so the text tells trapezoids apart by whole coordinates alone.
        text += "(" + std::to_string(int(t->top.x)) + "," + std::to_string(int(t->top.y)) + ")..(" +
                std::to_string(int(t->bottom.x)) + "," + std::to_string(int(t->bottom.y)) + ")";
    }
    return text;
}

// Expected bytes written out field by field.
struct Golden {
    std::vector<uint8_t> bytes;
    // The length counts the payload without this five-byte header, so an empty chunk still takes
    // five bytes.
    void Chunk(uint8_t tag, uint32_t length) {
        bytes.push_back(tag);
        U32(length);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    // Low byte first: 0x1234 is written as 34 12.
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float v) {
        uint8_t b[4];
        StoreF32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
};

constexpr uint32_t NONE = 0xFFFFFFFF;

// The walls run counter-clockwise with y upward, and each one starts where the one before it
// ended.
std::vector<Segment> Square(double x0, double y0, double x1, double y1) {
    return {Wall(x0, y0, x1, y0), Wall(x1, y0, x1, y1), Wall(x1, y1, x0, y1), Wall(x0, y1, x0, y0)};
}

TEST(PathPortals, ASquareRoomIsWrittenAsItsTenChunks) {
    Plane plane;
    plane.walls = Square(0, 0, 10, 10);
    plane.seeds = {{5, 5, 0}};
    TArray<uint8_t> out;
    CPortalTable table;
    ASSERT_TRUE(IPath::IBuild::PathBuildPlane(MAP_STAGE_BLOAT, 0, unsigned(plane.walls.size()),
                                              plane.walls.data(), 0, nullptr, 1, plane.seeds.data(),
                                              nullptr, &table, &out));
    Golden g;
    g.Chunk(PATH_CHUNK_COUNTS, 32);
    // Eight counts of four bytes fill the 32: one seed, four vertices, one trapezoid, two X nodes,
    // three Y nodes, one sink and nothing for portals.
    for (uint32_t count : {1, 4, 1, 2, 3, 1, 0, 0}) // seeds .. portal trapezoids
        g.U32(count);
    g.Chunk(PATH_CHUNK_SEEDS, 8);
    g.F32(5), g.F32(5);
    // Vertices as the walls registered them: the bottom wall runs from (10, 0).
    g.Chunk(PATH_CHUNK_VERTICES, 32);
    for (float v : {10, 0, 0, 0, 10, 10, 0, 10})
        g.F32(v);
    // Four 4-byte links, two 2-byte portal fields and six floats make 16 + 4 + 24 = 44 bytes. The
    // room is the sole trapezoid left, so it has no neighbour to link.
    g.Chunk(PATH_CHUNK_TRAPEZOIDS, 44);
    for (int i = 0; i < 4; ++i)
        g.U32(NONE);
    g.U16(0xFFFF), g.U16(0xFFFF);
    for (float v : {10, 0, 0, 10, 0, 10}) // top, bottom, left top, right top, left/right bottom
        g.F32(v);
    g.Chunk(PATH_CHUNK_ROOT, 1);
    g.U8(Y_NODE);
    // The walk: Y(10,0) -> above Y(10,10) -> below X(right wall) -> left Y(0,10) -> below
    // X(left wall) -> right the room.
    g.Chunk(PATH_CHUNK_X_NODES, 32);
    // An X node holds its wall's two vertex indices, then left and right. The top bits of a child
    // give its kind: 0x40000002 is Y node 2, 0x80000000 is sink 0, and no top bit means an X node.
    // The right wall runs from vertex 2 (10,10) to vertex 0 (10,0).
    g.U32(2), g.U32(0), g.U32(0x40000002), g.U32(NONE);
    g.U32(3), g.U32(1), g.U32(NONE), g.U32(0x80000000);
    g.Chunk(PATH_CHUNK_Y_NODES, 36);
    // A Y node holds its vertex, then above and below. Node 0 at vertex 0 (10,0) leads up to Y
    // node 1, whose below is X node 0.
    g.U32(0), g.U32(0x40000001), g.U32(NONE);
    g.U32(2), g.U32(NONE), g.U32(0);
    g.U32(3), g.U32(NONE), g.U32(1);
    g.Chunk(PATH_CHUNK_SINKS, 4);
    g.U32(0);
    g.Chunk(PATH_CHUNK_PORTAL_TRAPEZOIDS, 0);
    g.Chunk(PATH_CHUNK_PORTALS, 0);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), g.bytes);
}

// A 20 x 10 room split by a portal at x = 10 into two halves of the same plane.
Plane SplitRoom(uint8_t oneWay) {
    Plane plane;
    plane.walls = {Wall(0, 0, 20, 0), Wall(20, 0, 20, 10), Wall(20, 10, 0, 10), Wall(0, 10, 0, 0),
                   Wall(10, 10, 10, 0, 0)};
    // Own plane and other plane are both 0, which sends the portal through SplitSamePlane once
    // both of its sides have trapezoids.
    plane.portals = {{0, 0, 7, oneWay, {0, 0}}};
    // Flood follows the links above and below, not sideways through a portal, so each half gets
    // its own seed.
    plane.seeds = {{5, 5, 0}, {15, 5, 0}};
    return plane;
}

TEST(PathPortals, APortalInsideThePlaneBecomesOneRecordASide) {
    struct Case {
        uint8_t oneWay;
        uint8_t leftFlags, rightFlags; // the records of the left and the right half
    };
    // SplitSamePlane looks at the low two flag bits: 1 closes the copy, 2 closes the original, and
    // 0 or 3 leave the input flags on both records.
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, PATH_PORTAL_CLOSED}, // open from the upper end's sense: the copy closes
        {2, PATH_PORTAL_CLOSED, 2},
        {3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.oneWay));
        CBuilder builder;
        CPortalTable table;
        ASSERT_TRUE(Build(&builder, SplitRoom(c.oneWay), &table));
        // The copy is appended at index 1 and AssemblePortals then visits index 0 again, now
        // one-sided, so both records get their runs collected.
        ASSERT_EQ(builder.Portals().Count(), 2u);
        const Portal& first = builder.Portals()[0];
        const Portal& copy = builder.Portals()[1];
        EXPECT_EQ(first.flags, c.leftFlags);
        EXPECT_EQ(copy.flags, c.rightFlags);
        EXPECT_EQ(first.side[SIDE_RIGHT].count, 0u);
        EXPECT_EQ(copy.side[SIDE_LEFT].count, 0u);
        const Trapezoid* left = builder.Locate({5, 5});
        const Trapezoid* right = builder.Locate({15, 5});
        // Each half with the zero-height sliver its corner leaves on the portal (slivers on
        // a portal are not folded).
        EXPECT_EQ(Edges(SideRun(builder, first, SIDE_LEFT)), "(10,10)..(0,10) (0,10)..(10,0)");
        EXPECT_EQ(Edges(SideRun(builder, copy, SIDE_RIGHT)), "(10,10)..(20,0) (20,0)..(10,0)");
        // At equal top y the larger x sorts first, so the left half's sliver at (10,10) precedes
        // the room at (0,10). The right half's sliver lies at y = 0 and therefore comes after its
        // room.
        EXPECT_EQ(SideRun(builder, first, SIDE_LEFT)[1], left);
        EXPECT_EQ(SideRun(builder, copy, SIDE_RIGHT)[0], right);
        EXPECT_EQ(left->portalRight, 0);
        EXPECT_EQ(right->portalLeft, 1) << "the right half names the copy";
        EXPECT_EQ(table.Find(7), nullptr) << "a portal inside the plane publishes no span";
    }
}

TEST(PathPortals, APortalSideKeepsItsTopStretchAndPublishesIt) {
    // Two rooms left of one portal line x = 10, y 0..30, apart from each other.
    Plane plane;
    // The rooms cover y 20..30 and y 0..10, which leaves a gap of 10 along the portal. That is far
    // more than EPS, so CollectSide ends the run at y = 20.
    plane.walls = {Wall(10, 30, 0, 30),   Wall(0, 30, 0, 20), Wall(0, 20, 10, 20),
                   Wall(10, 10, 0, 10),   Wall(0, 10, 0, 0),  Wall(0, 0, 10, 0),
                   Wall(10, 30, 10, 0, 0)};
    plane.portals = {{0, 1, 7, 0, {0, 0}}};
    // The rooms do not touch, so the lower one needs a seed of its own to survive Prune and be
    // tagged.
    plane.seeds = {{5, 25, 0}, {5, 5, 0}};
    CBuilder builder;
    CPortalTable table;
    ASSERT_TRUE(Build(&builder, plane, &table));
    const Portal& portal = builder.Portals()[0];
    EXPECT_EQ(portal.side[SIDE_RIGHT].count, 0u);
    const Trapezoid* upper = builder.Locate({5, 25});
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(Edges(SideRun(builder, portal, SIDE_LEFT)), "(10,30)..(0,30) (0,30)..(10,20)");
    EXPECT_EQ(SideRun(builder, portal, SIDE_LEFT)[1], upper);
    // Tag sets portalRight before CollectSide shortens the run, and the shortening does not reset
    // it.
    EXPECT_EQ(builder.Locate({5, 5})->portalRight, 0) << "tagged, but not in the run";
    const IPath::IBuild::PortalSpan* span = table.Find(7); // pair 7 of plane 0
    ASSERT_NE(span, nullptr);
    // For a left side the span takes the right edge of the run's first and last trapezoids, here
    // the sliver's top and the upper room's bottom.
    EXPECT_EQ(span->top, (Point{10, 30}));
    EXPECT_EQ(span->bottom, (Point{10, 20}));
}

// A 10 x 40 room of plane 1 whose right wall is a portal toward plane 0.
Plane TallRoom() {
    Plane plane;
    // A nonzero map makes AssemblePortals call LineUpSide, which the tests below rely on.
    plane.map = 1;
    plane.walls = {Wall(0, 0, 10, 0), Wall(10, 40, 0, 40), Wall(0, 40, 0, 0),
                   Wall(10, 40, 10, 0, 0)};
    plane.portals = {{1, 0, 7, 0, {0, 0}}};
    plane.seeds = {{5, 5, 1}};
    return plane;
}

TEST(PathPortals, ALaterPlaneCutsItsPortalSideToTheEarlierPlanesSpan) {
    CBuilder builder;
    CPortalTable table;
    // The key is the publishing plane in the high half and the pair in the low half: 0 << 16 | 7 =
    // 7. Plane 1 looks up the same key from its portal's otherMap and pairId.
    table.Publish(7, {10, 30}, {10, 20}); // plane 0's side of pair 7
    ASSERT_TRUE(Build(&builder, TallRoom(), &table));
    // The room's side 40..0 meets the span 30..20, so it is cut at 30 and again at 20. The sliver
    // at y = 40 gives hi = 30 below lo = 40, so it loses its portal side without a split.
    EXPECT_EQ(builder.TrapezoidCount(), 4u) << "the room in three and the sliver at its top";
    const Trapezoid* top = builder.Locate({5, 35});
    const Trapezoid* middle = builder.Locate({5, 25});
    const Trapezoid* bottom = builder.Locate({5, 5});
    ASSERT_TRUE(top && middle && bottom);
    EXPECT_EQ(middle->top.y, 30.0);
    EXPECT_EQ(middle->bottom.y, 20.0);
    // A split releases the room and appends its parts, which leaves the untouched sliver at the
    // head of the list.
    EXPECT_EQ(builder.Trapezoids().Head()->portalRight, IPath::NO_PORTAL) << "the sliver";
    EXPECT_EQ(top->portalRight, IPath::NO_PORTAL);
    EXPECT_EQ(middle->portalRight, 0);
    EXPECT_EQ(bottom->portalRight, IPath::NO_PORTAL);
    EXPECT_EQ(SideRun(builder, builder.Portals()[0], SIDE_LEFT),
              std::vector<const Trapezoid*>{middle});
    EXPECT_NE(builder.FindVertex({10, 30}), nullptr);
    EXPECT_NE(builder.FindVertex({10, 20}), nullptr);
    EXPECT_NE(table.Find(1 << 16 | 7), nullptr) << "plane 1 publishes its own side";
}

TEST(PathPortals, WhereNoEarlierSpanOverlapsTheSideStaysWholeOrStopsBeingAPortal) {
    struct Case {
        const char* what;
        bool publish;
        Point top, bottom;
        const char* run;
    };
    // Against the side 40..0, the span 60..50 gives hi = 40 and lo = 50, so there is no overlap
    // and the side is cleared. The span 50..-5 gives hi = 40 and lo = 0, the side's own ends, so
    // nothing is cut.
    const Case cases[] = {
        {"no span: plane 0 is built later", false, {}, {}, "(10,40)..(0,40) (0,40)..(10,0)"},
        {"span above the side", true, {10, 60}, {10, 50}, ""},
        {"span covering the whole side",
         true,
         {10, 50},
         {10, -5},
         "(10,40)..(0,40) (0,40)..(10,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBuilder builder;
        CPortalTable table;
        if (c.publish)
            table.Publish(7, c.top, c.bottom);
        ASSERT_TRUE(Build(&builder, TallRoom(), &table));
        // The count stays 2 even where the sliver stops being a portal side, since LineUpSide
        // clears the side without removing the trapezoid.
        EXPECT_EQ(builder.TrapezoidCount(), 2u) << "the room and the sliver at its top";
        EXPECT_EQ(Edges(SideRun(builder, builder.Portals()[0], SIDE_LEFT)), c.run);
    }
}

TEST(PathPortals, FailuresOfThePlane) {
    struct Case {
        const char* what;
        Plane plane;
        bool built; // Build's answer; Write fails in every case
    };
    Plane open;
    open.seeds = {{0, 0, 0}};
    Plane dual = SplitRoom(0);
    // Plane 0 now differs from otherMap, so AssemblePortals cannot split the record in two and
    // fails the build instead.
    dual.portals[0].otherMap = 1; // trapezoids on both sides of a portal toward another plane
    const Case cases[] = {
        {"an open plane keeps infinite bounds", open, true},
        {"a portal to another plane with both sides", dual, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBuilder builder;
        CPortalTable table;
        EXPECT_EQ(Build(&builder, c.plane, &table), c.built);
        TArray<uint8_t> out;
        EXPECT_FALSE(IPath::IBuild::PathBuildPlane(
            MAP_STAGE_BLOAT, 0, unsigned(c.plane.walls.size()), c.plane.walls.data(),
            unsigned(c.plane.portals.size()), c.plane.portals.data(),
            unsigned(c.plane.seeds.size()), c.plane.seeds.data(), nullptr, &table, &out));
        // Each term is a five-byte chunk header plus its payload, such as 5 + 32 for the counts
        // and 5 + 44 for the trapezoid, 139 bytes in all.
        if (c.built) {
            // counts, one seed, no vertex, one trapezoid, the root, no X or Y node, one sink,
            // no portal.
            EXPECT_EQ(out.Count(), 37u + 13u + 5u + 49u + 6u + 5u + 5u + 9u + 5u + 5u)
                << "the failing plane is still written whole";
        }
    }
}

} // namespace pathportal_test
