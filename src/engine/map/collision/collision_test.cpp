/*
 * Checks the collision parser and the path build's use of its outlines against bodies assembled in
 * memory. Body writes the header and polygon records byte by byte, and Parse hands them to the
 * importer with parsing switched on. The tests then compare the resulting layer, expect null for
 * bodies that break one rule each, and pass a parsed layer to PathAddCollisionOutlines. Layers
 * that come back are destroyed by the test that asked for them.
 */
#include "engine/map/collision/collapi.h"

#include "engine/map/maptest.h"
#include "engine/map/path/pathapi.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

struct Vertex {
    int32_t x, y;
    uint8_t flags;
};

// The vertex total is a separate argument, not the sum of the polygon sizes, so that a case can
// declare a total its polygons exceed. Polygon sizes are cut to one byte, so 255 vertices is the
// most a polygon here can have.
Bytes Body(uint16_t vertexTotal, const std::vector<std::vector<Vertex>>& polygons) {
    Bytes body;
    PutU32(&body, COLLISION_MAGIC);
    body.push_back(COLLISION_VERSION);
    PutU16(&body, uint16_t(polygons.size()));
    PutU16(&body, vertexTotal);
    for (const auto& polygon : polygons) {
        body.push_back(uint8_t(polygon.size()));
        for (const Vertex& v : polygon) {
            PutU32(&body, uint32_t(v.x));
            PutU32(&body, uint32_t(v.y));
            body.push_back(v.flags);
        }
    }
    return body;
}

MapCollision* Parse(const Bytes& body) {
    return CollisionCreateFromData(uint32_t(body.size()), body.data(), 1);
}

} // namespace

TEST(Collision, TheBodyIsReadOnlyWhenParsed) {
    const Bytes body = Body(3, {{{1, 2, 0}, {-3, 4, 1}, {5, -6, 2}}});
    // The same valid body goes in with parse 0 and then 1, so the empty first result comes from
    // the switch and not from the data.
    MapCollision* loaded = CollisionCreateFromData(uint32_t(body.size()), body.data(), 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->polygons.Count(), 0u) << "a loaded client map keeps no outlines";
    CollisionDestroy(loaded);
    MapCollision* parsed = Parse(body);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->polygons.Count(), 1u);
    ASSERT_EQ(parsed->polygons[0]->count, 3u);
    EXPECT_EQ(parsed->polygons[0]->first[1].x, -3.0f);
    EXPECT_EQ(parsed->polygons[0]->first[2].y, -6.0f);
    EXPECT_EQ(parsed->polygons[0]->first[2].flags, 2u);
    CollisionDestroy(parsed);
}

TEST(Collision, BodiesThatDoNotFitFail) {
    Bytes badMagic = Body(0, {});
    badMagic[0] ^= 1;
    Bytes badVersion = Body(0, {});
    badVersion[4] = 1;
    Bytes cut = Body(2, {{{1, 1, 0}, {2, 2, 0}}});
    // Leaves the last vertex 8 of its 9 bytes, while both the count and the vertex total still
    // fit.
    cut.pop_back();
    Bytes noCount = Body(0, {});
    // Offset 5 holds the polygon count. The body ends with the 9-byte header, so the reader is at
    // the end when it wants the count byte.
    StoreU16(noCount.data() + 5, 1); // one polygon, no count byte
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"second polygon past the vertex total",
         Body(3, {{{0, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}})},
        {"vertex cut short", cut},
        {"missing count byte", noCount},
        {"bad magic", badMagic},
        {"bad version", badVersion},
        {"short header", Bytes{0x50, 0x85, 0x9A}},
    };
    // In the first case polygon one takes 2 of the 3 declared vertices, so the second asks for 2
    // with 1 left.
    for (const auto& c : cases) {
        MapCollision* collision = Parse(c.body);
        EXPECT_EQ(collision, nullptr) << c.what;
        // Does nothing for the expected null, and frees the layer if a case parses after all.
        CollisionDestroy(collision);
    }
    EXPECT_EQ(CollisionCreateFromData(0, nullptr, 1), nullptr);
    MapCollision* empty = Parse(Body(0, {}));
    ASSERT_TRUE(empty) << "no polygons is an empty layer";
    CollisionDestroy(empty);
}

TEST(Collision, MarkedEdgesBecomePortalOutlinesAndPointPairs) {
    // The total of 7 is 4 + 0 + 3, with an empty polygon in the middle.
    MapCollision* collision = Parse(Body(7, {{{0, 0, 0}, {10, 0, 2}, {10, 10, 0}, {0, 10, 0}},
                                             {},
                                             {{50, 50, 1}, {60, 50, 0}, {60, 60, 1}}}));
    ASSERT_TRUE(collision);
    TArray<PathCollisionPoint> outlines;
    TArray<float> points;
    PathAddCollisionOutlines(collision, &outlines, &points);
    ASSERT_EQ(outlines.Count(), 7u) << "the empty polygon adds nothing";
    // Records 1, 4 and 6 come from vertices with edge flags, and their pair ids count up from
    // 0x8000 across polygons. Bit 0x02 sits on records 3 and 6, the last vertex of each non-empty
    // polygon.
    const uint32_t flags[] = {0, 0x14, 0, 0x02, 0x0C, 0, 0x0C | 0x02};
    const uint16_t marks[] = {0, 0x8000, 0, 0, 0x8001, 0, 0x8002};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(outlines[i].flags, flags[i]) << "record " << i;
        EXPECT_EQ(outlines[i].pairId, marks[i]) << "record " << i;
        EXPECT_EQ(outlines[i].z, 0.0f);
        EXPECT_EQ(outlines[i].plane, 0u);
        EXPECT_EQ(outlines[i].otherMap, 0u);
    }
    // Vertices 2 and 3 of the square; the second polygon's first edge; its marked last vertex
    // has no follower left.
    const float expected[] = {10, 0, 10, 10, 50, 50, 60, 50, 60, 60};
    // Ten floats are five points: two each for the marked vertices 1 and 4, and one for vertex 6.
    ASSERT_EQ(points.Count(), 10u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(points[i], expected[i]) << i;
    PathAddCollisionOutlines(nullptr, &outlines, &points);
    EXPECT_EQ(outlines.Count(), 7u);
    CollisionDestroy(collision);
}
