/*
 * Checks the world-to-grid conversions and the light test on a real terrain of 2 x 2 chunks whose
 * lower left corner is the world origin. Rows count from the top, so the tables write y as SIDE
 * minus a distance to make the expected row easy to read. The conversion tests need just the
 * terrain, while the light test also puts a small texture into one chunk and samples through it.
 * Case tables carry a label or the coordinates into the failure message.
 */
#include "engine/map/terrain/trnint.h"

#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtest.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr float SIDE = 2 * 3072.0f; // 64 x 64 samples

// Owns the terrain for one test, so it is destroyed even when an ASSERT leaves the test early. A
// copy would destroy the same terrain twice.
struct Terrain {
    TerrainObject* terrain;
    Terrain() {
        const float rect[4] = {0, 0, SIDE, SIDE};
        terrain = TerrainCreate(rect, 0);
    }
    ~Terrain() { TerrainDestroy(terrain); }
};

} // namespace

TEST(TerrainBasic, WorldPointsFindTheNearestSampleUpToHalfASpacingOff) {
    Terrain t;
    // The tolerance is 48 units: -47 passes and -49 fails. SIDE + 48 fails because the far bound
    // is exclusive. In the third case 338 / 96 = 3.52 gives column 4 and 712 / 96 = 7.42 gives row
    // 7.
    struct Case {
        float x, y;
        bool found;
        uint32_t sample[2];
    } cases[] = {
        {-47, SIDE, true, {0, 0}},
        {-49, SIDE, false, {}},
        {96 * 3 + 50, SIDE - 96 * 7 - 40, true, {4, 7}},
        {SIDE + 47, 0, true, {64, 64}}, // the border samples
        {SIDE + 48, 0, false, {}},
        {10, SIDE + 49, false, {}},
    };
    for (const Case& c : cases) {
        const float point[2] = {c.x, c.y};
        // 99 is no valid sample here, so an output left unwritten shows up in the comparison.
        uint32_t coord[2] = {99, 99};
        ASSERT_EQ(TerrainWorldToSample(t.terrain, point, coord), c.found) << c.x << "," << c.y;
        if (c.found) {
            EXPECT_EQ(coord[0], c.sample[0]) << c.x;
            EXPECT_EQ(coord[1], c.sample[1]) << c.y;
        }
    }
}

TEST(TerrainBasic, VertexRectanglesSnapTheirCentreClipAndAlign) {
    Terrain t;
    // size is expected unclipped. In the corner case x runs from column 62 to 66, so size is 5
    // although the vertices stop at 64.
    struct Case {
        float rect[4];
        uint32_t alignment;
        bool any;
        uint32_t vertices[4], centre[2], size[2];
        const char* what;
    } cases[] = {
        {{90, SIDE - 150, 190, SIDE - 50},
         1,
         true,
         {0, 0, 3, 3},
         {1, 1},
         {3, 3},
         "100 x 100 at x = 140 snaps to x = 96 (46 to 146), y to 96 below the top"},
        {{96 * 5, SIDE - 96 * 9, 96 * 9, SIDE - 96 * 5},
         1,
         true,
         {5, 5, 10, 10},
         {7, 7},
         {5, 5},
         "columns and rows 5 to 9"},
        {{96 * 5, SIDE - 96 * 9, 96 * 9, SIDE - 96 * 5},
         4,
         true,
         {4, 4, 12, 12},
         {7, 7},
         {5, 5},
         "aligned to 4"},
        {{SIDE - 96 * 2, 0, SIDE + 96 * 2, 96 * 2},
         8,
         true,
         {56, 56, 64, 64},
         {64, 63},
         {5, 3},
         "over the corner: clipped, the ends held to the dims"},
        {{-5000, -5000, -4000, -4000},
         1,
         false,
         {0, 0, 0, 0},
         {0, 0},
         {11, 11},
         "wholly off the terrain"},
    };
    for (const Case& c : cases) {
        uint32_t vertices[4], centre[2], size[2];
        EXPECT_EQ(TerrainGetVertexRect(t.terrain, c.rect, c.alignment, vertices, centre, size),
                  c.any)
            << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(vertices[i], c.vertices[i]) << c.what << " bound " << i;
        // The centre is skipped for the rectangle off the terrain: only its low side is clamped,
        // so its row there comes out as 111, not the 0 in the table.
        for (int i = 0; i < 2 && c.any; ++i)
            EXPECT_EQ(centre[i], c.centre[i]) << c.what << " centre " << i;
        // Size is checked even when nothing was found, because it is written before the clip:
        // columns -52 to -42 make 11.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(size[i], c.size[i]) << c.what << " size " << i;
    }
    uint32_t vertices[4];
    // Null centre and size are allowed, and the vertex bounds do not depend on them.
    EXPECT_TRUE(TerrainGetVertexRect(t.terrain, cases[1].rect, 1, vertices, nullptr, nullptr));
}

TEST(TerrainBasic, ElementSizesAndTheSampleRectangle) {
    Terrain t;
    float size[2];
    TerrainGetElementSize(size, TERRAIN_ELEMENT_CHUNK);
    EXPECT_EQ(size[0], 3072.0f);
    TerrainGetElementSize(size, TERRAIN_ELEMENT_SAMPLE);
    EXPECT_EQ(size[1], 96.0f);
    // TERRAIN_ELEMENTS matches no case and reaches the fatal default. The death test runs the call
    // in a child process, so this test carries on.
    EXPECT_DEATH(TerrainGetElementSize(size, TERRAIN_ELEMENTS), "element");
    uint32_t rect[4];
    TerrainGetSampleRect(rect, t.terrain);
    EXPECT_EQ(rect[2], 65u) << "the border column counts";
    EXPECT_EQ(rect[3], 65u);
}

class TerrainFullLight : public GrRecorded {};

TEST_F(TerrainFullLight, APointReadsItsChunksLightMapAtTheLevelsMip) {
    Terrain t;
    // An 8 x 4 DXT5 light map: the left block's alpha 255, the right one's 0.
    uint8_t** image = GrImageAlloc(GR_FORMAT_DXT5, {8, 4}, 1, nullptr);
    // Two DXT5 blocks of 16 bytes. A block starts with its two alpha endpoints, and zero indices
    // select the first one, so setting the endpoints to 255 makes the left block's alpha 255
    // throughout.
    std::memset(image[0], 0, 32);
    image[0][0] = image[0][1] = 255;
    HandleRec* lightMap = GrTextureCreate(image, GR_FORMAT_DXT5, {8, 4}, 1,
                                          GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_NO_MIPS);
    ASSERT_NE(lightMap, nullptr);
    // Only chunk (1, 0) gets a light map, which lets the case at x = 500 exercise the null handle
    // return.
    TerrainChunk* chunk = t.terrain->chunkMgr.GetOrCreate(1, 0, t.terrain->rect);
    chunk->textureBand = 2; // level 2 reads mip 0
    chunk->handles[CHUNK_LIGHT_MAP] = lightMap;
    // x = 3572 lies 0.163 into the chunk, about texel 1 of 8 and so in the left block. x = 5572
    // lies 0.814 in, about texel 6 and so in the right one.
    struct Case {
        float x, y;
        bool full;
        const char* what;
    } cases[] = {
        {3072 + 500, SIDE - 100, true, "the left half of chunk (1, 0)"},
        {3072 + 2500, SIDE - 100, false, "the right half"},
        {500, SIDE - 100, false, "chunk (0, 0) has no light map"},
        {SIDE, SIDE - 100, false, "the right edge lies outside"},
    };
    for (const Case& c : cases) {
        const float point[2] = {c.x, c.y};
        EXPECT_EQ(TerrainIsPointInFullLight(t.terrain, point), c.full) << c.what;
    }
}
