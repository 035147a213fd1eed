#include "engine/map/terrain/trngeom.h"

#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// 2 x 2 chunks whose heights rise (z falls) toward the right and down: z = -3 x - 5 y.
struct GeomFixture {
    TerrainObject* terrain;
    GeomFixture() {
        const float rect[4] = {1000, 2000, 1000 + 6144, 2000 + 6144};
        terrain = TerrainCreate(rect, 0);
        for (uint32_t y = 0; y <= 64; ++y)
            for (uint32_t x = 0; x <= 64; ++x)
                terrain->mapMgr.heights.Cell(x, y) = -3.0f * float(x) - 5.0f * float(y);
    }
    ~GeomFixture() { TerrainDestroy(terrain); }
};

} // namespace

TEST(TrnGeom, VerticesSitInTheirSlotsWithInsetTextureCoordinates) {
    GeomFixture f;
    auto scratch = std::make_unique<TrnVertexScratch>();
    ChunkBuildStandardVertices(f.terrain, 1, 1, scratch.get());
    const TrnLodTables& t = TrnLodGet();
    struct Case {
        uint32_t c, r;
        float u, v;
    } cases[] = {{0, 0, 1.0f / 2048, 1.0f / 2048},
                 {32, 32, 1.0f - 1.0f / 2048, 1.0f - 1.0f / 2048},
                 {16, 0, 0.5f, 1.0f / 2048},
                 {5, 31, t.texCoord[5], t.texCoord[31]}};
    for (const Case& c : cases) {
        const TrnVertex& v = scratch->vertices[t.vertexOrder[c.c + 33 * c.r]];
        EXPECT_EQ(v.position[0], 1000 + 3072 + 96.0f * float(c.c)) << c.c << "," << c.r;
        EXPECT_EQ(v.position[1], 2000 + 6144 - 3072 - 96.0f * float(c.r));
        EXPECT_EQ(v.position[2], -3.0f * float(32 + c.c) - 5.0f * float(32 + c.r));
        EXPECT_FLOAT_EQ(v.texCoord[0], c.u);
        EXPECT_FLOAT_EQ(v.texCoord[1], c.v);
    }
    scratch->vertices[0].position[2] = 12345;
    ChunkBuildStandardVertices(f.terrain, 1, 1, scratch.get());
    EXPECT_EQ(scratch->vertices[0].position[2], 12345) << "the scratch already held the chunk";
    ChunkBuildStandardVertices(f.terrain, 0, 1, scratch.get());
    EXPECT_NE(scratch->vertices[0].position[2], 12345);
}

TEST(TrnGeom, NormalsUseTheSampleItselfPastTheGrid) {
    GeomFixture f;
    struct Case {
        uint32_t x, y;
        float nx, ny;
    } cases[] = {
        {10, 10, -6.0f / 96, 10.0f / 96}, // inside: central differences
        {0, 10, -3.0f / 96, 10.0f / 96},  // left edge: h[x + 1] - h[x]
        {64, 0, -3.0f / 96, 5.0f / 96},   // right and top edges
        {7, 64, -6.0f / 96, 5.0f / 96},   // bottom edge
    };
    for (const Case& c : cases) {
        float n[3];
        TerrainSampleNormal(f.terrain, c.x, c.y, n);
        EXPECT_FLOAT_EQ(n[0], c.nx) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(n[1], c.ny) << c.x << "," << c.y;
        EXPECT_EQ(n[2], -2.0f);
    }
}

TEST(TrnGeom, PeaksFollowTheHighestSampleUpTheBoxes) {
    GeomFixture f;
    TerrainChunk* chunk = f.terrain->chunkMgr.GetOrCreate(0, 0, f.terrain->rect);
    f.terrain->mapMgr.heights.Cell(9, 4) = -900;   // the chunk's peak
    f.terrain->mapMgr.heights.Cell(20, 20) = 50;   // its lowest point
    f.terrain->mapMgr.heights.Cell(30, 30) = -400; // tied with the next one
    f.terrain->mapMgr.heights.Cell(31, 31) = -400;
    ChunkComputePeaks(f.terrain, chunk);
    const TrnLodTables& t = TrnLodGet();
    EXPECT_EQ(ChunkGetPeak(chunk, 0), t.vertexOrder[9 + 33 * 4]);
    EXPECT_EQ(chunk->highest, -900);
    EXPECT_EQ(chunk->lowest, 50);
    uint32_t box340 = 340; // size 2 at (30, 30): the first sample of the tie wins
    EXPECT_EQ(ChunkGetPeak(chunk, box340), t.vertexOrder[30 + 33 * 30]);
    EXPECT_EQ(ChunkGetPeak(chunk, 4), t.vertexOrder[30 + 33 * 30]) << "box 4 holds (30, 30)";
    // Without the bumps the slope peaks at the bottom-right corner of each box.
    EXPECT_EQ(ChunkGetPeak(chunk, 1 * 4 + 1), t.vertexOrder[8 + 33 * 8]);
}
