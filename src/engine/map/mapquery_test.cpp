#include "engine/map/maptest.h"

#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnapi.h"
#include "mapgen.h"

#include <gtest/gtest.h>

using namespace maptest;

namespace {

constexpr float BASE = -200, SLOPE = 3; // z per sample to the right

// A 2 x 2-chunk ramp rising to the left, made current.
class MapQuery : public ArchiveTest {
protected:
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
    void TearDown() override {
        MapDestroyCurrent();
        ArchiveTest::TearDown();
    }
    float rect[4];
};

} // namespace

TEST_F(MapQuery, TheGroundAnswersUnderADiscAndOffTheMapOneUnitInside) {
    float z = 0, normal[3];
    // A disc of radius 20 at sample column 10.5: the ramp is highest on its left rim.
    const float x = rect[0] + 96 * 10.5f;
    ASSERT_TRUE(MapQueryAltitude({x, rect[3] - 500, 0, 0}, 20, &z, normal));
    // The stored heights are the codec's: read back the two samples the rim lies between.
    const TerrainObject* terrain = MapGetCurrent()->terrain;
    const float h10 = TerrainGetHeight(terrain, 10, 5), h11 = TerrainGetHeight(terrain, 11, 5);
    ASSERT_GT(h11, h10) << "the ramp falls to the right";
    EXPECT_NEAR(z, h10 + (h11 - h10) * (0.5f - 20.0f / 96), 1e-3f);
    EXPECT_GT(normal[0], 0) << "the ground faces up and towards +x, where it falls away";
    EXPECT_NEAR(normal[2], -1, 0.01f);
    EXPECT_NEAR(MapGetAltitude({x, rect[3] - 500, 0, 0}, 20), z, 1e-6f);
    const float point[2] = {x, rect[3] - 500};
    EXPECT_EQ(MapGetTerrainAltitude(point, 20), z);

    // 10 units left of the map: answered one unit inside the left edge.
    float outside = 0, inside = 0;
    EXPECT_TRUE(MapQueryAltitude({rect[0] - 10, rect[3] - 500, 0, 0}, 1, &outside, nullptr));
    EXPECT_TRUE(MapQueryAltitude({rect[0] + 1, rect[3] - 500, 0, 0}, 1, &inside, nullptr));
    EXPECT_EQ(outside, inside);
}

TEST_F(MapQuery, APropPlaneWithoutItsPropKeepsTheTerrainsHeightAndFails) {
    float ground = 0, z = 0, normal[3] = {};
    const MapPos pos = {rect[0] + 1000, rect[3] - 1000, 0, 0};
    ASSERT_TRUE(MapQueryAltitude(pos, 30, &ground, nullptr));
    EXPECT_FALSE(MapQueryAltitude({pos.x, pos.y, 3, 0}, 30, &z, normal));
    EXPECT_EQ(z, ground) << "no prop surface: the terrain's height stays";
    EXPECT_EQ(normal[2], -1.0f);
    EXPECT_EQ(MapGetAltitude({pos.x, pos.y, 3, 0}, 30), 0.0f);
    MapQueryNormal({pos.x, pos.y, 3, 0}, 300, normal);
    EXPECT_EQ(normal[2], -1.0f) << "a prop plane stands level";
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
    EXPECT_EQ(samples[2], 65u);
    uint32_t vertices[4];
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
    const float start[3] = {rect[0] + 96 * 10, rect[3] - 96 * 5, -5000}, down[3] = {0, 0, 1};
    float distance = 10000;
    ASSERT_TRUE(MapIntersectTerrain(start, down, &distance));
    const float ground = TerrainGetHeight(MapGetCurrent()->terrain, 10, 5);
    EXPECT_NEAR(distance, ground + 5000, 0.01f);
}
