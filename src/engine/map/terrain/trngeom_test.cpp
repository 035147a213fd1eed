/*
 * Checks chunk geometry against a small sloped terrain whose right answers can be worked out by
 * hand. The first three tests build their own terrain and compare vertices, normals and box peaks
 * with numbers taken from its height formula. The install tests share a class that owns a terrain,
 * one chunk and a filled vertex scratch; they hand over pending halves in different orders and
 * look at the chunk's handles, flags and counts after each ChunkInstall.
 */
#include "engine/map/terrain/trngeom.h"

#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtest.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// 2 x 2 chunks whose heights rise (z falls) toward the right and down: z = -3 x - 5 y.
struct GeomFixture {
    TerrainObject* terrain;
    GeomFixture() {
        // 6144 units are 64 cells of 96, or two chunks of 32 cells on each axis.
        const float rect[4] = {1000, 2000, 1000 + 6144, 2000 + 6144};
        terrain = TerrainCreate(rect, 0);
        // The loops run to 64 inclusive because 64 cells need 65 samples, and the last chunk's far
        // edge reads them.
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
        // The sample number c + 33 r is not the slot: vertexOrder translates it, so position and
        // texture coordinate are looked up through the same table.
        const TrnVertex& v = scratch->vertices[t.vertexOrder[c.c + 33 * c.r]];
        EXPECT_EQ(v.position[0], 1000 + 3072 + 96.0f * float(c.c)) << c.c << "," << c.r;
        // World y falls as the row grows. Chunk row 1 starts at 8144 - 3072 = 5072 and its row 32
        // lands on 2000, the lower edge of the rect.
        EXPECT_EQ(v.position[1], 2000 + 6144 - 3072 - 96.0f * float(c.r));
        EXPECT_EQ(v.position[2], -3.0f * float(32 + c.c) - 5.0f * float(32 + c.r));
        EXPECT_FLOAT_EQ(v.texCoord[0], c.u);
        EXPECT_FLOAT_EQ(v.texCoord[1], c.v);
    }
    // A marker no build would produce: if it survives the next call, the scratch was not rebuilt,
    // and if it is gone, it was.
    scratch->vertices[0].position[2] = 12345;
    ChunkBuildStandardVertices(f.terrain, 1, 1, scratch.get());
    EXPECT_EQ(scratch->vertices[0].position[2], 12345) << "the scratch already held the chunk";
    ChunkBuildStandardVertices(f.terrain, 0, 1, scratch.get());
    EXPECT_NE(scratch->vertices[0].position[2], 12345);
}

TEST(TrnGeom, NormalsUseTheSampleItselfPastTheGrid) {
    GeomFixture f;
    // Inside, x is h[right] - h[left] = -6 and y is h[up] - h[down] = 10, both divided by 96; y is
    // flipped because rows run against world y. At an edge one neighbour is missing, so the
    // difference halves while n[2] stays -2.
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
    // Up is -z, so the most negative value is the highest. The plain slope in this chunk only
    // spans 0 to -256, so all the values set here stand clear of it. They must be set before the
    // peaks are computed.
    f.terrain->mapMgr.heights.Cell(9, 4) = -900;   // the chunk's peak
    f.terrain->mapMgr.heights.Cell(20, 20) = 50;   // its lowest point
    f.terrain->mapMgr.heights.Cell(30, 30) = -400; // tied with the next one
    f.terrain->mapMgr.heights.Cell(31, 31) = -400;
    ChunkComputePeaks(f.terrain, chunk);
    const TrnLodTables& t = TrnLodGet();
    EXPECT_EQ(ChunkGetPeak(chunk, 0), t.vertexOrder[9 + 33 * 4]);
    EXPECT_EQ(chunk->highest, -900);
    EXPECT_EQ(chunk->lowest, 50);
    // Box b has the children 4 b + 1 to 4 b + 4. Always taking the last child leads 0, 4, 20, 84,
    // 340, the bottom-right corner; box 5 is the first child of box 1, 8 cells wide at (0, 0), and
    // includes its far edge sample (8, 8).
    uint32_t box340 = 340; // size 2 at (30, 30): the first sample of the tie wins
    EXPECT_EQ(ChunkGetPeak(chunk, box340), t.vertexOrder[30 + 33 * 30]);
    EXPECT_EQ(ChunkGetPeak(chunk, 4), t.vertexOrder[30 + 33 * 30]) << "box 4 holds (30, 30)";
    // Without the bumps the slope peaks at the bottom-right corner of each box.
    EXPECT_EQ(ChunkGetPeak(chunk, 1 * 4 + 1), t.vertexOrder[8 + 33 * 8]);
}

namespace {

class TrnInstall : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        scratch = std::make_unique<TrnVertexScratch>();
        chunk = fixture.terrain->chunkMgr.GetOrCreate(1, 0, fixture.terrain->rect);
        // No build task runs in these tests, so the flag is set by hand.
        chunk->flags |= CHUNK_FLAG_BUILT;
        ChunkBuildStandardVertices(fixture.terrain, 1, 0, scratch.get());
    }
    void TearDown() override {
        // This goes before the base TearDown, so the handles close while the base's graphics
        // set-up still stands; the terrain itself goes later, with the fixture member.
        fixture.terrain->chunkMgr.Release(1, 0); // closes the chunk's handles
        GrRecorded::TearDown();
    }
    // Gives the chunk a one-layer material as its pending half. The local handles are closed at
    // once, which leaves the pending slot to keep the material until an install.
    void PendMaterial() {
        HGrTexture texture = GrTextureCreateColor(0xFF00FF00);
        uint32_t op = GR_TEXOP_LOAD, flags = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
        ChunkMgr::SetPendingMaterial(chunk, material);
        HandleClose(material);
        HandleClose(texture);
    }
    // Stands in for a finished decimation. The index values only have to stay below vertexCount,
    // hence i % 4; the tests look at the count, where 6 indices make 2 triangles and 12 make 4.
    void PendIndices(uint32_t count) {
        chunk->indexBuffer = new uint16_t[count];
        for (uint32_t i = 0; i < count; ++i)
            chunk->indexBuffer[i] = uint16_t(i % 4);
        chunk->indexCount = count;
        chunk->vertexCount = 4;
    }

    GeomFixture fixture;
    std::unique_ptr<TrnVertexScratch> scratch;
    TerrainChunk* chunk = nullptr;
};

} // namespace

TEST_F(TrnInstall, TheModelWaitsForBothHalvesThenTakesNewPartsInPlace) {
    ChunkCreatePendingGeoset(chunk, scratch.get());
    PendIndices(6);
    // Set by hand to show that an install clears the request even when it can make nothing
    // visible.
    chunk->flags |= CHUNK_FLAG_AWAITING_INSTALL;
    ChunkInstall(chunk);
    EXPECT_EQ(chunk->handles[CHUNK_MODEL], nullptr) << "no material yet: nothing visible";
    EXPECT_NE(chunk->handles[CHUNK_PENDING_GEOSET], nullptr);
    EXPECT_NE(chunk->indexBuffer, nullptr) << "the indices wait for their geoset";
    EXPECT_EQ(chunk->flags & CHUNK_FLAG_AWAITING_INSTALL, 0u);

    PendMaterial();
    ChunkInstall(chunk);
    HandleRec* model = chunk->handles[CHUNK_MODEL];
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(chunk->handles[CHUNK_PENDING_GEOSET], nullptr);
    EXPECT_EQ(chunk->handles[CHUNK_PENDING_MATERIAL], nullptr);
    EXPECT_EQ(chunk->indexBuffer, nullptr);
    EXPECT_EQ(chunk->triangleCount, 2u);
    EXPECT_EQ(IGrModelFromHandle(model)->m_layer, TRN_MODEL_LAYER);

    // Only geometry is pending this time. The model already has a material, so the new half need
    // not wait for another.
    ChunkCreatePendingGeoset(chunk, scratch.get());
    PendIndices(12);
    ChunkInstall(chunk);
    EXPECT_EQ(chunk->handles[CHUNK_MODEL], model) << "new geometry goes into the same model";
    EXPECT_EQ(chunk->triangleCount, 4u);
}

TEST_F(TrnInstall, AQuadChunkKeepsItsOldModelUntilBothQuadHalvesArriveAndDropsIndices) {
    ChunkCreatePendingGeoset(chunk, scratch.get());
    PendMaterial();
    ChunkInstall(chunk);
    HandleRec* standard = chunk->handles[CHUNK_MODEL];
    ASSERT_NE(standard, nullptr);
    // From here the wanted mode is quads while the existing model is still standard, so one new
    // half may no longer replace its counterpart in place.
    chunk->flags |= CHUNK_FLAG_QUADS;
    ChunkCreatePendingGeoset(chunk, scratch.get());
    PendIndices(6);
    ChunkInstall(chunk);
    EXPECT_EQ(chunk->handles[CHUNK_MODEL], standard) << "the quad material is not there yet";
    EXPECT_EQ(chunk->indexBuffer, nullptr) << "quad mode drops the decimation's indices";
    // The geoset from the earlier call is still pending, so the material alone completes the pair.
    // MODEL_QUADS then records the mode of the model itself, as opposed to the mode asked for.
    PendMaterial();
    ChunkInstall(chunk);
    EXPECT_NE(chunk->handles[CHUNK_MODEL], nullptr);
    EXPECT_NE(chunk->handles[CHUNK_MODEL], standard);
    EXPECT_TRUE(chunk->flags & CHUNK_FLAG_MODEL_QUADS);
}
