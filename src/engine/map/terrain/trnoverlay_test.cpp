/*
 * Checks terrain overlay geometry and ground lines by working out the expected triangles a second
 * way. The fixture makes a wavy height map with no chunks triangulated, and a test calls Build
 * when it needs shown triangulations. The expected counts and edges come from walking a chunk's
 * leaf boxes with EmitBoxTriangles, while the queries under test start from the terrain object.
 * The geometry queries pass geoset, key and changed from one call to the next, so the order of
 * calls inside a test matters.
 */
#include "engine/map/terrain/trnint.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/handle.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtest.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntri.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Six chunks of 3072 units a side; at 32 cells of 96 units to a chunk that is 192 cells across.
constexpr float OVERLAY_SIDE = 6 * 3072.0f;

uint32_t VertexCount(HandleRec* geoset) {
    return IGrGeosetFromHandle(geoset)->m_data->vertexCount;
}

// A new terrain has no chunk records, which the tests of unbuilt chunks rely on; the others must
// call Build before reading chunk->current.
class TerrainOverlay : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        const float rect[4] = {0, 0, OVERLAY_SIDE, OVERLAY_SIDE};
        terrain = TerrainCreate(rect, 0);
        // Both loops include the last index because heights belong to cell corners, one more than
        // the cells along each axis.
        for (uint32_t y = 0; y <= terrain->dims.y; ++y)
            for (uint32_t x = 0; x <= terrain->dims.x; ++x)
                terrain->mapMgr.heights.Cell(x, y) =
                    -400.0f * std::sin(float(x) * 0.15f) * std::cos(float(y) * 0.11f);
        // Must follow the loop, so that the bounds take in the new heights.
        TerrainMapComputeHeightBounds(&terrain->mapMgr);
    }
    void TearDown() override {
        // The geometry goes before the terrain and the recorded graphics state; it may still be
        // null, since the line tests never ask for any.
        HandleCloseIfOpen(geoset);
        TerrainDestroy(terrain);
        GrRecorded::TearDown();
    }
    // Builds the chunks around chunk (1, 1) to their shown triangulation.
    void Build() {
        TerrainSetViewDistance(terrain, 3 * 3072.0f);
        // The middle of chunk (1, 1): rows count down from the top edge, so y is the side minus
        // 4608. Smaller z is higher, which puts the eye well above heights that stay within 400 of
        // zero.
        const float eye[3] = {3072 + 1536, OVERLAY_SIDE - 3072 - 1536, -2000};
        const float target[3] = {eye[0], eye[1], 0};
        // The first update runs whatever the task count, since a new terrain may have nothing
        // queued yet; the 400 frame limit turns a stall into a failed assertion instead of an
        // endless loop.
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
        // Room for a whole chunk at full resolution: 32 * 32 cells * 2 triangles * 3 indices =
        // 6144.
        uint16_t slots[6144];
        for (uint32_t box = 0; box < TRN_BOXES; ++box) {
            // Keeps only leaves: boxes that exist and are not split. The root is taken to exist,
            // and IsSplit is asked only for indices below TRN_SPLIT_BOXES.
            if ((box && !map.Exists(box)) || (box < TRN_SPLIT_BOXES && map.IsSplit(box)))
                continue;
            const uint32_t n = EmitBoxTriangles(map, box, slots);
            for (uint32_t i = 0; i < n; i += 3) {
                float c[3][3];
                for (uint32_t k = 0; k < 3; ++k) {
                    c[k][0] = 96.0f * float(32 * cx + t.vertexPos[slots[i + k]][0]) - disc.x;
                    c[k][1] = OVERLAY_SIDE - 96.0f * float(32 * cy + t.vertexPos[slots[i + k]][1]) -
                              disc.y;
                    // Touching depends on x and y alone, so a flat triangle gives the same count.
                    c[k][2] = 0;
                }
                // With no flags set, the test only reports the touch and gathers neither altitude
                // nor normal.
                TrnQueryAccum acc = {0, 0, {0, 0, 0}};
                touched += TrnTriangleTouchesDisc(c[0], c[1], c[2], disc.radius, &acc);
            }
        }
        return touched;
    }

    TerrainObject* terrain = nullptr;
    // Handed back to each query, which replaces it or keeps it according to key.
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
    // Columns and rows 8 to 11 make 16 cells of two triangles each. Cell (8, 8) counts although
    // its nearest corner is about 136 units from the centre, so it is the square and not the disc
    // that decides.
    EXPECT_EQ(VertexCount(geoset), 16u * 6u);
    HandleRec* first = geoset;
    TerrainQueryGeometryCircle(terrain, {960, OVERLAY_SIDE - 960, 100}, &geoset, &key, &changed);
    EXPECT_EQ(changed, 0u) << "the same triangles keep the set";
    EXPECT_EQ(geoset, first);
    // The square now spans x 890 to 1090, which is columns 9 to 11, so column 8 drops out.
    TerrainQueryGeometryCircle(terrain, {990, OVERLAY_SIDE - 960, 100}, &geoset, &key, &changed);
    EXPECT_EQ(changed, 1u) << "other cells, another set";
    // The second pass starts with a null geoset and a zero key, and must still report a change.
    for (int i = 0; i < 2; ++i) {
        TerrainQueryGeometryCircle(terrain, {960, OVERLAY_SIDE - 960, 0}, &geoset, &key, &changed);
        EXPECT_EQ(geoset, nullptr) << "radius 0: no geometry";
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(changed, 1u) << "reported every time";
    }
    // Lies in chunk (5, 5), while the active range ends before chunk 2.
    TerrainQueryGeometryCircle(terrain, {OVERLAY_SIDE - 500, 500, 100}, &geoset, &key, &changed);
    EXPECT_EQ(geoset, nullptr) << "outside the active chunks";
}

TEST_F(TerrainOverlay, BuiltChunksGiveTheShownTrianglesTheShapeTouches) {
    Build();
    // Each disc stays inside one chunk, (2, 2) and (4, 1), so counting the leaves of that chunk
    // gives the full expected number.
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
    // The caller frees the array.
    uint16_t* indices = TrnGeometryIndices(3);
    EXPECT_EQ(indices[3], 3u) << "rounded up to an even count";
    MemFree(indices);
}

namespace {

// True when (x, y, z) lies on an edge of one of the chunk's shown leaf triangles.
bool OnShownEdge(const TerrainObject* terrain, const float p[3]) {
    // A point on the far right or bottom border divides to one past the last chunk, so the index
    // is held to the last one.
    const uint32_t cx = std::min(uint32_t(p[0] / 3072), terrain->chunks.x - 1);
    const uint32_t cy = std::min(uint32_t((OVERLAY_SIDE - p[1]) / 3072), terrain->chunks.y - 1);
    const TerrainChunk* chunk = terrain->chunkMgr.Get(cx, cy);
    if (!chunk || !chunk->current)
        return false;
    const ChunkBoxMap& map = *chunk->current;
    const TrnLodTables& t = TrnLodGet();
    uint16_t slots[6144];
    for (uint32_t box = 0; box < TRN_BOXES; ++box) {
        if ((box && !map.Exists(box)) || (box < TRN_SPLIT_BOXES && map.IsSplit(box)))
            continue;
        const uint32_t n = EmitBoxTriangles(map, box, slots);
        for (uint32_t i = 0; i < n; ++i) {
            // Pairs each corner with the next one of its triangle, the third wrapping to the
            // first: index 5 pairs with 3.
            const uint32_t a = slots[i], b = slots[i % 3 == 2 ? i - 2 : i + 1];
            const uint32_t ax = 32 * cx + t.vertexPos[a][0], ay = 32 * cy + t.vertexPos[a][1];
            const uint32_t bx = 32 * cx + t.vertexPos[b][0], by = 32 * cy + t.vertexPos[b][1];
            const float x0 = 96.0f * float(ax), y0 = OVERLAY_SIDE - 96.0f * float(ay);
            const float x1 = 96.0f * float(bx), y1 = OVERLAY_SIDE - 96.0f * float(by);
            const float ex = x1 - x0, ey = y1 - y0, len2 = ex * ex + ey * ey;
            // Position of the point's projection along the edge, 0 at its start and 1 at its end.
            const float s = ((p[0] - x0) * ex + (p[1] - y0) * ey) / len2;
            if (s < -1e-4f || s > 1 + 1e-4f)
                continue;
            const float dx = x0 + s * ex - p[0], dy = y0 + s * ey - p[1];
            const float z0 = terrain->mapMgr.heights.Cell(ax, ay);
            const float z1 = terrain->mapMgr.heights.Cell(bx, by);
            // The first bound is a squared distance, so 0.01 allows 0.1 units sideways; the height
            // is interpolated along the edge.
            if (dx * dx + dy * dy < 0.01f && std::fabs(z0 + s * (z1 - z0) - p[2]) < 0.05f)
                return true;
        }
    }
    return false;
}

} // namespace

TEST_F(TerrainOverlay, GroundLinesCrossTheShownTrianglesOnTheirEdges) {
    Build();
    const float start[2] = {3072 + 200, OVERLAY_SIDE - 3072 - 300};
    const float end[2] = {4 * 3072 + 900, OVERLAY_SIDE - 3 * 3072 - 100};
    TArray<float> line;
    ASSERT_TRUE(TerrainQueryLine(terrain, start, end, &line));
    const uint32_t count = line.Count() / 3;
    // Keeps the loop below from passing on a line that holds little more than its ends.
    ASSERT_GT(count, 10u);
    EXPECT_EQ(line[0], start[0]);
    EXPECT_EQ(line[1], start[1]);
    EXPECT_NEAR(line[3 * count - 3], end[0], 0.01f);
    EXPECT_NEAR(line[3 * count - 2], end[1], 0.01f);
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = &line[3 * i];
        // The cross product is the distance from the segment times its length, so this allows half
        // a unit.
        EXPECT_NEAR((p[0] - start[0]) * dy - (p[1] - start[1]) * dx, 0, 0.5f * std::hypot(dx, dy))
            << "point " << i << " off the segment";
        // The two end points may fall inside a triangle, so only the points between them must lie
        // on edges.
        if (i && i + 1 < count) {
            EXPECT_TRUE(OnShownEdge(terrain, p)) << "point " << i << " at " << p[0] << "," << p[1];
        }
        if (i + 1 < count) {
            const float* q = p + 3;
            EXPECT_FALSE(std::fabs(p[0] - q[0]) <= 0.1f && std::fabs(p[1] - q[1]) <= 0.1f &&
                         std::fabs(p[2] - q[2]) <= 0.1f)
                << "points " << i << " and " << i + 1 << " repeat";
        }
    }
}

TEST_F(TerrainOverlay, AGroundLineOverUnbuiltChunksIsFlat) {
    const float start[2] = {500, 500}, end[2] = {2500, 900};
    TArray<float> line;
    EXPECT_TRUE(TerrainQueryLine(terrain, start, end, &line)) << "the segment crosses the grid";
    ASSERT_EQ(line.Count(), 6u);
    // SetUp's heights are not zero here, so the flat line comes from the chunks being unbuilt.
    EXPECT_EQ(line[2], 0.0f);
    EXPECT_EQ(line[3], 2500.0f);
    const float far[2] = {-9000, -9000}, farther[2] = {-8000, -9500};
    // Emptied so that the six floats counted next come from the second query alone.
    line.Shrink(0);
    EXPECT_FALSE(TerrainQueryLine(terrain, far, farther, &line));
    EXPECT_EQ(line.Count(), 6u) << "the flat end points";
}
