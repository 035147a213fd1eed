/*
 * Loads a generated ramp map from a temporary archive and checks what the map queries answer about
 * altitude, normals, rays, sight lines and the sample grid. Expected values come from the loaded
 * terrain's own samples, because the stored heights have been through the codec. z points down, so
 * a smaller z is higher ground, and sample rows count from the largest y downwards. The second
 * fixture sets two props on the same ramp, with a fake model layer whose answers each test sets
 * before it queries. Those tests show how a prop's answer and the ground's are combined.
 */
#include "engine/map/maptest.h"

#include "base/rtl/tiled.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/mappropstest.h"
#include "engine/map/terrain/trnapi.h"
#include "mapgen.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

// As z points down, the positive slope makes the ground fall towards +x.
constexpr float BASE = -200, SLOPE = 3; // z per sample to the right

// A 2 x 2-chunk ramp rising to the left, made current.
class MapQuery : public ArchiveTest {
protected:
    // The archive has to be open before WriteStream, and the stream written before MapCreate looks
    // the file up by its id path. A failed ASSERT here makes GoogleTest skip the test body, but
    // TearDown still runs.
    void SetUp() override {
        ArchiveTest::SetUp();
        mapgen::Description desc;
        desc.terrain = mapgen::TerrainKind::Ramp;
        desc.height = BASE;
        desc.slope = SLOPE;
        mapgen::Output out;
        ASSERT_TRUE(mapgen::Build(desc, &out));
        WriteStream(0x6101, 0, out.container);
        char16_t name[FILE_ID_PATH_CHARS];
        FileIdToPath(0x6101, name);
        ASSERT_TRUE(MapCreate(name, nullptr, 0));
        MapGetRect(rect);
    }
    // Runs in the reverse order of SetUp: the map goes while its archive is still open.
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTest::TearDown();
    }
    // Smallest x, smallest y, largest x, largest y. Sample row 0 lies at rect[3], so row r is at
    // rect[3] - 96 * r.
    float rect[4];
};

} // namespace

TEST_F(MapQuery, TheGroundAnswersUnderADiscAndOffTheMapOneUnitInside) {
    float z = 0, normal[3];
    // A disc of radius 20 at sample column 10.5: the ramp is highest on its left rim.
    const float x = rect[0] + 96 * 10.5f;
    // 500 units down from the top edge falls between rows 5 and 6. The ramp changes only along x,
    // so row 5 alone gives the expected height below.
    ASSERT_TRUE(MapQueryAltitude({x, rect[3] - 500, 0, 0}, 20, &z, normal));
    // The stored heights are the codec's: read back the two samples the rim lies between.
    const TerrainObject* terrain = MapGetCurrent()->terrain;
    const float h10 = TerrainGetHeight(terrain, 10, 5), h11 = TerrainGetHeight(terrain, 11, 5);
    ASSERT_GT(h11, h10) << "the ramp falls to the right";
    // The rim is at column 10.5 - 20/96 = 10.29, so the weight of h11 is 0.29. With a step of
    // exactly 3 that is about 0.87 below the height of column 10.
    EXPECT_NEAR(z, h10 + (h11 - h10) * (0.5f - 20.0f / 96), 1e-3f);
    EXPECT_GT(normal[0], 0) << "the ground faces up and towards +x, where it falls away";
    EXPECT_NEAR(normal[2], -1, 0.01f);
    EXPECT_NEAR(MapGetAltitude({x, rect[3] - 500, 0, 0}, 20), z, 1e-6f);
    const float point[2] = {x, rect[3] - 500};
    EXPECT_EQ(MapGetTerrainAltitude(point, 20), z);

    // 10 units left of the map: answered one unit inside the left edge.
    float outside = 0, inside = 0;
    // One unit along x changes z by about 3/96 = 0.03, so exact equality holds only if the outside
    // point is moved to the same x as the inside one.
    EXPECT_TRUE(MapQueryAltitude({rect[0] - 10, rect[3] - 500, 0, 0}, 1, &outside, nullptr));
    EXPECT_TRUE(MapQueryAltitude({rect[0] + 1, rect[3] - 500, 0, 0}, 1, &inside, nullptr));
    EXPECT_EQ(outside, inside);
}

TEST_F(MapQuery, APropPlaneWithoutItsPropKeepsTheTerrainsHeightAndFails) {
    // The normal starts as zeros, so the -1 expected after the failed query must have been written
    // by it.
    float ground = 0, z = 0, normal[3] = {};
    const MapPos pos = {rect[0] + 1000, rect[3] - 1000, 0, 0};
    ASSERT_TRUE(MapQueryAltitude(pos, 30, &ground, nullptr));
    EXPECT_FALSE(MapQueryAltitude({pos.x, pos.y, 3, 0}, 30, &z, normal));
    EXPECT_EQ(z, ground) << "no prop surface: the terrain's height stays";
    EXPECT_EQ(normal[2], -1.0f);
    // MapGetAltitude answers 0 for the failure, while MapQueryAltitude leaves the terrain's height
    // in z.
    EXPECT_EQ(MapGetAltitude({pos.x, pos.y, 3, 0}, 30), 0.0f);
    MapQueryNormal({pos.x, pos.y, 3, 0}, 300, normal);
    EXPECT_EQ(normal[2], -1.0f) << "a prop plane stands level";
    // The slope of 3 per 96 units tilts the normal by about 0.031 in x, just enough to pass the
    // 0.02 bound below.
    MapQueryNormal(pos, 300, normal);
    EXPECT_GT(normal[0], 0.02f) << "the ramp's own normal on the ground";
}

TEST_F(MapQuery, TheGridAndTheGroundKindComeFromTheTerrain) {
    float size[2];
    MapGetElementSize(size, 1);
    EXPECT_EQ(size[0], 96.0f);
    EXPECT_DEATH(MapGetElementSize(size, MAP_ELEMENTS), "element < MAP_ELEMENTS");
    uint32_t samples[4];
    MapGetSampleRect(samples);
    // Two chunks of 32 cells need 64 + 1 samples, as the far edge has one of its own.
    EXPECT_EQ(samples[2], 65u);
    uint32_t vertices[4];
    // Columns 5 to 9, and four cells up from the smallest y. That edge is the last sample row, 64,
    // so the exclusive row end is 65.
    const float world[4] = {rect[0] + 96 * 5, rect[1], rect[0] + 96 * 9, rect[1] + 96 * 4};
    EXPECT_TRUE(MapGetVertexRect(world, 1, vertices, nullptr, nullptr));
    EXPECT_EQ(vertices[0], 5u);
    EXPECT_EQ(vertices[3], 65u);
    EXPECT_EQ(MapGetGroundType({rect[0] + 500, rect[1] + 500, 0, 0}), 4u)
        << "tile property 0 has no kind bits: plain ground";
    EXPECT_EQ(MapGetGroundType({rect[0] - 500, rect[1] + 500, 0, 0}), 0u) << "off the terrain";
    EXPECT_EQ(MapGetGroundType({rect[0] + 500, rect[1] + 500, 2, 0}), 0u) << "no prop there";
}

TEST_F(MapQuery, ARayDownMeetsTheRamp) {
    // Starting exactly over sample column 10, row 5 keeps interpolation out of the expected
    // height. The direction has length 1, so the distance is the plain z difference, ground -
    // (-5000).
    const float start[3] = {rect[0] + 96 * 10, rect[3] - 96 * 5, -5000}, down[3] = {0, 0, 1};
    float distance = 10000;
    ASSERT_TRUE(MapIntersectTerrain(start, down, &distance));
    const float ground = TerrainGetHeight(MapGetCurrent()->terrain, 10, 5);
    EXPECT_NEAR(distance, ground + 5000, 0.01f);
}

TEST_F(MapQuery, OffTheGroundTheTerrainAltitudeIsZero) {
    const float off[2] = {rect[0] - 5000, rect[1]};
    EXPECT_EQ(MapGetTerrainAltitude(off, 10), 0.0f) << "a server position off the map is no crash";
}

TEST_F(MapQuery, TheGroundBlocksTheLineOfSightWhenAskedTo) {
    const float x = rect[0] + 96 * 10, y = rect[3] - 96 * 5;
    const float ground = TerrainGetHeight(MapGetCurrent()->terrain, 10, 5);
    const float from[3] = {x, y, ground - 1000}, to[3] = {x, y, ground + 1000};
    // 7 lies outside the 0 to 1 range of a fraction, so a call that should leave it alone can be
    // told from one that writes it.
    float fraction = 7;
    EXPECT_FALSE(MapQueryLineOfSight(from, from, MAP_SIGHT_GROUND, &fraction, 0));
    EXPECT_EQ(fraction, 7.0f) << "a point to itself: nothing is touched";
    EXPECT_FALSE(MapQueryLineOfSight(from, to, 0, &fraction, 0)) << "no sight data, no ground bit";
    EXPECT_EQ(fraction, 7.0f);
    // The ground is 1000 units along a line of 2000, hence 0.5.
    ASSERT_TRUE(MapQueryLineOfSight(from, to, MAP_SIGHT_GROUND, &fraction, 0));
    EXPECT_NEAR(fraction, 0.5f, 1e-3f);
    const MapPoint a = {from[0], from[1], from[2]}, b = {to[0], to[1], to[2]};
    fraction = 7;
    float unused = 0;
    EXPECT_TRUE(MapLineTest(&a, &b, MAP_SIGHT_GROUND, &fraction, &unused))
        << "the sound environment's line test is the same query";
    EXPECT_NEAR(fraction, 0.5f, 1e-3f);
}

TEST_F(MapQuery, CursorsAndTerrainLinesReadTheGround) {
    const TerrainObject* terrain = MapGetCurrent()->terrain;
    // A cursor is constructed over an array, so these empty ones stand in until a successful query
    // points it at the terrain's cells.
    const TTiledArray2d<float> noHeights;
    const TTiledArray2d<uint8_t> noTiles;
    TTiledCursor<float> heights(&noHeights);
    const uint32_t samples[4] = {10, 5, 20, 9};
    ASSERT_TRUE(MapGetHeightCursor(&heights, samples));
    EXPECT_EQ(*heights.Cell(), TerrainGetHeight(terrain, 10, 5));
    TTiledCursor<uint8_t> tiles(&noTiles);
    EXPECT_TRUE(MapGetTileCursor(&tiles, samples));
    // Column 2000 is far past the 65 samples of a row; the whole rectangle is refused.
    const uint32_t beyond[4] = {10, 5, 2000, 9};
    EXPECT_FALSE(MapGetHeightCursor(&heights, beyond)) << "a rectangle past the samples";

    TArray<float> line;
    const float start[2] = {rect[0] + 100, rect[3] - 500}, end[2] = {rect[0] + 900, rect[3] - 500};
    // The count is in points and the array holds three floats for each, so two points make six
    // floats.
    const uint32_t count = MapQueryTerrainLine(start, end, &line);
    EXPECT_GE(count, 2u);
    EXPECT_EQ(count * 3, line.Count());
}

namespace {

// Two props on the ramp (p.mdl, q.mdl at 100 units apart), drawn once by the fake model
// layer, and path data whose plane 1 is prop 1's first layer.
class MapQueryProps : public MapQuery {
protected:
    void SetUp() override {
        // The base makes the map current, which MapGetCurrent and rect below depend on.
        MapQuery::SetUp();
        fake.cylinders[u"p.mdl"] = {10, 100, 0};
        fake.cylinders[u"q.mdl"] = {10, 100, 0};
        // With 2 x 2 chunks the centre is the corner that all four share, so p.mdl stands on chunk
        // edges.
        centre[0] = (rect[0] + rect[2]) / 2;
        centre[1] = (rect[1] + rect[3]) / 2;
        propstest::Body body;
        for (uint16_t i = 0; i < 2; ++i)
            body.records.push_back(propstest::At(centre[0] + 100 * i, centre[1], 0, 0, i));
        // The first block is plane 0, the ground; the second is plane 1 and names prop 1, which is
        // q.mdl.
        PutFakeProps(MapGetCurrent(), body, {u"p.mdl", u"q.mdl"},
                     "map\nband -9000 9000\ntrap -9000 9000 -9000 9000\n"
                     "map\nband 0 100\ntrap 0 100 0 100\nprop 0 1\n");
    }
    propstest::FakeModels fake;
    float centre[2] = {};
};

} // namespace

TEST_F(MapQueryProps, RaysMeetTheNearerOfAPropLayerAndTheGround) {
    const float x = centre[0] + 100, y = centre[1] + 37; // off the chunks' shared edge
    float ground = 0;
    ASSERT_TRUE(MapQueryAltitude({x, y, 0, 0}, 0, &ground, nullptr));
    // The ray starts 1000 above the ground, so a layer at 600 wins with z = ground - 400, while
    // one at 1500 lies under the ground and loses.
    const float start[3] = {x, y, ground - 1000}, down[3] = {0, 0, 1}, up[3] = {0, 0, -1};
    struct Case {
        const char* what;
        float layerDistance; // of q.mdl's layer 1; 0: none
        const float* dir;
        bool hit;
        uint32_t plane;
        float z;
    } cases[] = {
        {"the bridge above the ground", 600, down, true, 1, ground - 400},
        {"the ground above the layer", 1500, down, true, 0, ground},
        {"only the ground", 0, down, true, 0, ground},
        {"nothing upwards", 0, up, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Hits set for one case would otherwise carry over into the next.
        fake.layerHits.clear();
        if (c.layerDistance)
            fake.layerHits[u"q.mdl"] = {c.layerDistance, 1};
        // Values that no case expects: a miss has to set the point and the plane to 0, not leave
        // them.
        float hit[3] = {1, 1, 1};
        uint32_t plane = 9;
        EXPECT_EQ(MapIntersectRay(start, c.dir, hit, &plane), c.hit) << c.what;
        EXPECT_EQ(plane, c.plane) << c.what;
        EXPECT_NEAR(hit[2], c.z, 0.05f) << c.what;
        EXPECT_EQ(hit[0], c.hit ? x : 0) << c.what;
    }
}

TEST_F(MapQueryProps, ThePropLoopKeepsTheNearestModelHit) {
    // The ray starts 50 units before p and 150 before q; with cylinder radius 10 it enters them at
    // 40 and 140.
    const float start[3] = {centre[0] - 50, centre[1], -50}, east[3] = {1, 0, 0};
    struct Case {
        float p, q; // model hit distances; 0: no hit
        // Doubles as the limit: from 20 even p's cylinder at 40 is too far, and from 100 q's at
        // 140 is.
        float from; // distance given
        bool hit;
        // On a miss the index becomes 0, although the distance keeps the value given.
        uint32_t index;
        float distance;
    } cases[] = {
        // p's cylinder lies 40 units along the ray, q's 140.
        {40, 140, 1000, true, 0, 40}, {60, 140, 1000, true, 0, 60}, {0, 0, 1000, false, 0, 1000},
        {0, 140, 1000, true, 1, 140}, {40, 140, 20, false, 0, 20},  {0, 140, 100, false, 0, 100},
    };
    for (const Case& c : cases) {
        fake.rayHits.clear();
        if (c.p)
            fake.rayHits[u"p.mdl"] = c.p;
        if (c.q)
            fake.rayHits[u"q.mdl"] = c.q;
        float distance = c.from;
        uint32_t index = 9;
        EXPECT_EQ(MapIntersectProps(start, east, &distance, &index), c.hit) << c.p << " " << c.q;
        EXPECT_EQ(index, c.index) << c.p << " " << c.q;
        EXPECT_EQ(distance, c.distance) << c.p << " " << c.q;
    }
}

TEST_F(MapQueryProps, APropPlaneAnswersItsSurfaceAndItsKindOfGround) {
    const MapPos onBridge = {centre[0] + 100, centre[1], 1, 0};
    float ground = 0, z = 0;
    ASSERT_TRUE(MapQueryAltitude({onBridge.x, onBridge.y, 0, 0}, 5, &ground, nullptr));
    // The fake surface lies at the ground's z - 12000 + the given value.
    fake.altitudes[u"q.mdl"] = 11900;
    EXPECT_TRUE(MapQueryAltitude(onBridge, 5, &z, nullptr));
    EXPECT_NEAR(z, ground - 100, 0.01f) << "the bridge above the ground";
    fake.altitudes[u"q.mdl"] = 12100;
    EXPECT_TRUE(MapQueryAltitude(onBridge, 5, &z, nullptr));
    EXPECT_EQ(z, ground) << "the ground above the bridge";

    struct Case {
        // The flags act together: 0x80 alone gives 12, but with 0x10 it gives 40.
        uint32_t fileFlags, kind;
    } kinds[] = {{0, 0}, {0x80, 12}, {0x10 | 0x80, 40}, {0x100 | 0x10, 28}};
    for (const Case& c : kinds) {
        // The map stays loaded while the flags change, so the kind must be worked out anew on each
        // call.
        fake.fileFlags[u"q.mdl"] = c.fileFlags;
        EXPECT_EQ(MapGetGroundType(onBridge), c.kind) << std::hex << c.fileFlags;
    }
}
