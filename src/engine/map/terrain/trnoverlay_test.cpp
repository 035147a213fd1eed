#include "engine/map/terrain/trnint.h"

#include "base/os/win32/exe/exeheap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtest.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntri.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float OVERLAY_SIDE = 6 * 3072.0f;

uint32_t VertexCount(HandleRec* geoset) {
    return IGrGeosetFromHandle(geoset)->m_data->vertexCount;
}

class TerrainOverlay : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        const float rect[4] = {0, 0, OVERLAY_SIDE, OVERLAY_SIDE};
        terrain = TerrainCreate(rect, 0);
        for (uint32_t y = 0; y <= terrain->dims.y; ++y)
            for (uint32_t x = 0; x <= terrain->dims.x; ++x)
                terrain->mapMgr.heights.Cell(x, y) =
                    -400.0f * std::sin(float(x) * 0.15f) * std::cos(float(y) * 0.11f);
        TerrainMapComputeHeightBounds(&terrain->mapMgr);
    }
    void TearDown() override {
        HandleCloseIfOpen(geoset);
        TerrainDestroy(terrain);
        GrRecorded::TearDown();
    }
    // Builds the chunks around chunk (1, 1) to their shown triangulation.
    void Build() {
        TerrainSetViewDistance(terrain, 3 * 3072.0f);
        const float eye[3] = {3072 + 1536, OVERLAY_SIDE - 3072 - 1536, -2000};
        const float target[3] = {eye[0], eye[1], 0};
        for (int frame = 0; frame < 400 && (!frame || TerrainGetTaskCount(terrain)); ++frame)
            TerrainUpdate(terrain, eye, target, 1);
        ASSERT_EQ(TerrainGetTaskCount(terrain), 0u);
    }
    // Leaf triangles of chunk (cx, cy)'s shown triangulation that touch the disc.
    uint32_t TouchedLeafTriangles(uint32_t cx, uint32_t cy, const TrnDisc& disc) {
        const TerrainChunk* chunk = terrain->chunkMgr.Get(cx, cy);
        const ChunkBoxMap& map = *chunk->current;
        const TrnLodTables& t = TrnLodGet();
        uint32_t touched = 0;
        uint16_t slots[6144];
        for (uint32_t box = 0; box < TRN_BOXES; ++box) {
            if ((box && !map.Exists(box)) || (box < TRN_SPLIT_BOXES && map.IsSplit(box)))
                continue;
            const uint32_t n = EmitBoxTriangles(map, box, slots);
            for (uint32_t i = 0; i < n; i += 3) {
                float c[3][3];
                for (uint32_t k = 0; k < 3; ++k) {
                    c[k][0] = 96.0f * float(32 * cx + t.vertexPos[slots[i + k]][0]) - disc.x;
                    c[k][1] = OVERLAY_SIDE - 96.0f * float(32 * cy + t.vertexPos[slots[i + k]][1]) -
                              disc.y;
                    c[k][2] = 0;
                }
                TrnQueryAccum acc = {0, 0, {0, 0, 0}};
                touched += TrnTriangleTouchesDisc(c[0], c[1], c[2], disc.radius, &acc);
            }
        }
        return touched;
    }

    TerrainObject* terrain = nullptr;
    HandleRec* geoset = nullptr;
    uint32_t key = 0, changed = 0;
};

} // namespace

TEST_F(TerrainOverlay, AnUnbuiltChunkGivesEveryCellUnderTheDiscsSquare) {
    terrain->updater.active = {0, 0, 2, 2}; // active, but no chunk records
    // Centred on sample (10, 10) with radius 100: the square reaches into cells 8 to 11.
    TerrainQueryGeometryCircle(terrain, {960, OVERLAY_SIDE - 960, 100}, &geoset, &key, &changed);
    ASSERT_NE(geoset, nullptr);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(VertexCount(geoset), 16u * 6u);
    HandleRec* first = geoset;
    TerrainQueryGeometryCircle(terrain, {960, OVERLAY_SIDE - 960, 100}, &geoset, &key, &changed);
    EXPECT_EQ(changed, 0u) << "the same triangles keep the set";
    EXPECT_EQ(geoset, first);
    TerrainQueryGeometryCircle(terrain, {990, OVERLAY_SIDE - 960, 100}, &geoset, &key, &changed);
    EXPECT_EQ(changed, 1u) << "other cells, another set";
    for (int i = 0; i < 2; ++i) {
        TerrainQueryGeometryCircle(terrain, {960, OVERLAY_SIDE - 960, 0}, &geoset, &key, &changed);
        EXPECT_EQ(geoset, nullptr) << "radius 0: no geometry";
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(changed, 1u) << "reported every time";
    }
    TerrainQueryGeometryCircle(terrain, {OVERLAY_SIDE - 500, 500, 100}, &geoset, &key, &changed);
    EXPECT_EQ(geoset, nullptr) << "outside the active chunks";
}

TEST_F(TerrainOverlay, BuiltChunksGiveTheShownTrianglesTheShapeTouches) {
    Build();
    const TrnDisc discs[] = {{2 * 3072 + 700, OVERLAY_SIDE - 2 * 3072 - 900, 250},
                             {4 * 3072 + 1500, OVERLAY_SIDE - 3072 - 1500, 400}};
    for (const TrnDisc& disc : discs) {
        TerrainQueryGeometryCircle(terrain, disc, &geoset, &key, &changed);
        ASSERT_NE(geoset, nullptr);
        const uint32_t cx = uint32_t(disc.x / 3072), cy = uint32_t((OVERLAY_SIDE - disc.y) / 3072);
        ASSERT_TRUE(terrain->chunkMgr.Get(cx, cy) && terrain->chunkMgr.Get(cx, cy)->current);
        EXPECT_EQ(VertexCount(geoset), 3 * TouchedLeafTriangles(cx, cy, disc))
            << disc.x << "," << disc.y;
    }
    // A quad around the first disc's square holds at least the disc's triangles.
    const TrnDisc& d = discs[0];
    const float quad[4][2] = {{d.x - d.radius, d.y + d.radius},
                              {d.x + d.radius, d.y + d.radius},
                              {d.x + d.radius, d.y - d.radius},
                              {d.x - d.radius, d.y - d.radius}};
    TerrainQueryGeometryQuad(terrain, quad, &geoset, &key, &changed);
    ASSERT_NE(geoset, nullptr);
    EXPECT_GE(VertexCount(geoset), 3 * TouchedLeafTriangles(2, 2, d));
    uint16_t* indices = TrnGeometryIndices(3);
    EXPECT_EQ(indices[3], 3u) << "rounded up to an even count";
    MemFree(indices);
}
