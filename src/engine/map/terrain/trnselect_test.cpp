/*
 * Checks the level-of-detail code on a small flat terrain, from camera distance to the queue of
 * chunks to triangulate. Early tests cover single steps: bands and flags, tolerance, and box
 * errors. Later ones write error bytes straight into a chunk, place a camera above its centre and
 * count the leaves chosen. The last runs the whole predecimate step repeatedly on one chunk,
 * clearing by hand the waiting flags between runs. Box map B plays the previous selection
 * throughout, so tests that expect no change first make it equal to A.
 */
#include "engine/map/terrain/trnselect.h"

#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A flat 2 x 2-chunk terrain; chunk (0, 0) covers x 0..3072, y 3072..6144.
struct LodFixture {
    TerrainObject* terrain;
    LodFixture() {
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TerrainCreate(rect, 0);
    }
    ~LodFixture() { TerrainDestroy(terrain); }
    // The chunk is created on first use, and later calls with the same indices are relied on to
    // return the same one.
    TerrainChunk* Chunk(uint32_t x, uint32_t y) {
        return terrain->chunkMgr.GetOrCreate(x, y, terrain->rect);
    }
};

// Holds only for a uniform selection: 1024 leaves mean size 1, 4 mean size 16 and 1 means size 32.
uint32_t LeafSize(uint32_t count) {
    return uint32_t(std::lround(std::sqrt(1024.0 / count)));
}

} // namespace

// Distances come in pairs just either side of a limit: 1535 and 1536 straddle 1535.69, and 4607
// and 4608 straddle the limit one chunk further out.
TEST(ChunkLod, BandsFollowTheChebyshevDistanceAndTextureQuality) {
    LodFixture f;
    TerrainChunk* chunk = f.Chunk(0, 0);
    struct Case {
        uint32_t quality;
        float dx, dy, z;
        uint32_t band;
    } cases[] = {
        {0, -1536, -1536, -90000, 0}, // over the chunk, however high
        {0, 1535, 0, 0, 0},           {0, 1536, 0, 0, 1}, {0, 4607, 0, 0, 1},   {0, 4608, 0, 0, 2},
        {0, 7679, 200, 0, 2},         {0, 7680, 0, 0, 3}, {1, 100, 1536, 0, 1}, {0, 90000, 0, 0, 3},
        {2, 3071, 0, 0, 0},           {2, 3072, 0, 0, 1}, {3, 6143, 0, 0, 1},   {4, 6144, 0, 0, 2},
        {4, 9216, 0, 0, 3},
    };
    for (const Case& c : cases) {
        f.terrain->texturing.texQuality = c.quality;
        // dy runs below the chunk's bottom edge (y 3072); the shared scale is about 1.
        const float g = TerrainGetLodScale();
        // Dividing by the scale cancels the multiplication in ChunkClassify, so the distances in
        // the table are the ones compared with the limits.
        const float camera[3] = {3072 + c.dx / g, 3072 - c.dy / g, c.z};
        ChunkClassify(f.terrain, chunk, camera);
        EXPECT_EQ(chunk->band, c.band) << "quality " << c.quality << " at " << c.dx << ", " << c.dy;
    }
}

// The steps form a sequence: each starts from the band and flags the one before it left, so their
// order matters.
TEST(ChunkLod, ClassifyAsksForRebuildsAndRetexturesAndSetsTheDetailFlags) {
    LodFixture f;
    TerrainChunk* chunk = f.Chunk(0, 0);
    const uint32_t detail = CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_QUADS | CHUNK_FLAG_AWAITING_UPGRADE;
    struct Step {
        uint32_t quality;
        float dx;
        uint32_t result, flags;
    } steps[] = {
        {0, 0, CHUNK_CLASSIFY_RETEXTURE, CHUNK_FLAG_FULL_DETAIL},
        {0, 0, 0, CHUNK_FLAG_FULL_DETAIL},
        {0, 2000, CHUNK_CLASSIFY_RETEXTURE, 0},
        {2, 0, CHUNK_CLASSIFY_REBUILD, detail},
        {2, 10, 0, detail}, // already in quads: nothing new
        {2, 4000, CHUNK_CLASSIFY_REBUILD, 0},
        {2, 7000, CHUNK_CLASSIFY_RETEXTURE, 0},
        {2, 7001, 0, 0},
    };
    for (const Step& s : steps) {
        f.terrain->texturing.texQuality = s.quality;
        // A y of 4000 lies within the chunk's extent, so dx alone sets the distance.
        const float camera[3] = {3072 + s.dx, 4000, -50};
        EXPECT_EQ(ChunkClassify(f.terrain, chunk, camera), s.result)
            << "quality " << s.quality << " at " << s.dx;
        EXPECT_EQ(chunk->flags & detail, s.flags) << "quality " << s.quality << " at " << s.dx;
    }
    // The first of the two calls below enters quads and raises the flag again; the second stays in
    // the same band and must not clear it.
    chunk->flags &= ~CHUNK_FLAG_AWAITING_UPGRADE;
    f.terrain->texturing.texQuality = 2;
    const float near[3] = {100, 4000, 0};
    ChunkClassify(f.terrain, chunk, near);
    const float again[3] = {200, 4000, 0};
    ChunkClassify(f.terrain, chunk, again);
    EXPECT_TRUE(chunk->flags & CHUNK_FLAG_AWAITING_UPGRADE) << "the upgrade waits for install";
}

TEST(ChunkLod, ToleranceGrowsWithDistanceAndItsFourthPower) {
    const float camera[3] = {0, 0, 0};
    struct Case {
        float distance, expected;
    } cases[] = {{0, 0}, {5000, 1.0125f}, {20000, 7.2f}, {100000, 2000.0f + 20.0f}};
    // At 20000 the second term is 16000, so the result is 36000 / 5000 = 7.2. The one per cent
    // margin leaves room for the shared scale and the fast maths.
    for (const Case& c : cases) {
        // The factors 0.6 and 0.8 form a right triangle whose long side is exactly the wanted
        // distance, with height taking part.
        const float point[3] = {c.distance * 0.6f, 0, -c.distance * 0.8f};
        EXPECT_NEAR(LodTolerance(camera, point), c.expected, c.expected * 0.01f + 1e-6f)
            << c.distance;
    }
}

TEST(ChunkLod, BoxErrorIsZeroOnPlanesAndGrowsWithABump) {
    LodFixture f;
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            f.terrain->mapMgr.heights.Cell(x, y) = -300.0f + 7.5f * float(x) - 3.25f * float(y);
    uint8_t errors[TRN_SPLIT_BOXES];
    // Chunk (1, 1) reads cells 32 to 64 in both directions, including the terrain's last row and
    // column.
    ChunkComputeErrors(f.terrain, 1, 1, errors);
    for (uint32_t i = 0; i < TRN_SPLIT_BOXES; ++i)
        ASSERT_EQ(errors[i], 0u) << "box " << i << " of a sloped plane";
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            f.terrain->mapMgr.heights.Cell(x, y) = 0;
    // Cell (17, 17) is the middle of the size-2 box at (16, 16) and touches none of its corners,
    // so the planes stay flat and the full 1000 counts as distance.
    f.terrain->mapMgr.heights.Cell(17, 17) = -1000.0f;
    ChunkComputeErrors(f.terrain, 0, 0, errors);
    EXPECT_NEAR(errors[0], 4, 1) << "4 * 1000 / 33^2";
    // The path takes the root's fourth child, which starts at (16, 16), and then first children,
    // which keep that position while the size falls from 16 to 2.
    const uint32_t twoAt16 = 4 * (4 * (4 * 4 + 1) + 1) + 1; // boxes 4, 17, 69, 277
    EXPECT_EQ(TrnLodGet().boxPos[twoAt16][0], 16u);
    EXPECT_EQ(TrnLodGet().boxSize[twoAt16], 2u);
    EXPECT_EQ(errors[twoAt16], 255u) << "4 * 1000 / 9 is capped";
    // This value overflows a float when squared, so the sum becomes infinite.
    f.terrain->mapMgr.heights.Cell(17, 17) = -3.0e38f;
    ChunkComputeErrors(f.terrain, 0, 0, errors);
    EXPECT_EQ(errors[twoAt16], 255u) << "a wild height stays in range";
}

TEST(ChunkLod, SelectionMeetsTheTargetSizeOfTheTolerance) {
    LodFixture f;
    TerrainChunk* chunk = f.Chunk(0, 0);
    // The errors set below run from 11 at the root to 26 at size 2. All stay under the
    // forced-split limit of 40, and 26 against the 0 of single cells exceeds the merge slack of 6.
    const TrnLodTables& t = TrnLodGet();
    // Children worse than their parents: nothing coarsens, nothing is forced.
    for (uint32_t i = 0; i < TRN_SPLIT_BOXES; ++i)
        chunk->errorField[i] = uint8_t(10 + 32 / t.boxSize[i]);
    uint32_t seen = 0;
    for (float height = 1000; height < 200000; height *= 1.15f) {
        // The camera hangs over the chunk's centre, equally far from all four corners. The
        // interpolated tolerance is then the same everywhere and a single size fills the chunk.
        const float camera[3] = {1536, 4608, -height};
        const float corner[3] = {0, 6144, 0};
        float tolerance = LodTolerance(camera, corner) * 0.6666667f;
        // Works out the expected size independently of TargetSize: a tolerance of 4.4 doubles 1 up
        // to 8, and 32 is the limit.
        uint32_t target = 1;
        while (target <= uint32_t(tolerance) && target < 32)
            target *= 2;
        ChunkSelectBoxes(chunk, camera);
        ASSERT_EQ(LeafSize(chunk->boxMapA.LeafCount()), target) << "tolerance " << tolerance;
        seen |= target;
    }
    // The six sizes are separate bits, and 1 + 2 + 4 + 8 + 16 + 32 = 63.
    EXPECT_EQ(seen, 63u) << "every size from 1 to 32 was reached";
}

TEST(ChunkLod, CoarseningAndForcedSplitsFollowTheErrors) {
    LodFixture f;
    TerrainChunk* chunk = f.Chunk(0, 0);
    const float nearCamera[3] = {1536, 4608, -1000};  // target size 1
    const float farCamera[3] = {1536, 4608, -150000}; // target size 32
    struct Case {
        const char* what;
        uint8_t parent, child, root;
        const float* camera;
        uint32_t leaves;
    } cases[] = {
        {"flat errors coarsen to the root", 0, 0, 0, nearCamera, 1},
        {"children within 6 of their parents merge", 10, 4, 10, nearCamera, 1},
        {"a child above its parent is never merged", 10, 11, 10, nearCamera, 1024},
        {"error 41 splits a box the tolerance keeps", 0, 0, 41, farCamera, 4},
        {"error 40 does not", 0, 0, 40, farCamera, 1},
    };
    // In the second case every merge passes: 4 - 0 for cells into size 2, 10 - 4 = 6 for size 2
    // into size 4, and 10 - 10 above that.
    for (const Case& c : cases) {
        std::memset(chunk->errorField, c.parent, TRN_SPLIT_BOXES);
        for (uint32_t i = 85; i < TRN_SPLIT_BOXES; ++i)
            chunk->errorField[i] = c.child; // the size-2 boxes; below them errors count as 0
        // With size-2 errors of 11, the first merge from single cells already fails because 11
        // exceeds 6, so the result stays at size 1 and gives 1024 leaves.
        if (c.child > c.parent)
            for (uint32_t i = 1; i < 85; ++i)
                chunk->errorField[i] = uint8_t(c.parent - 1 + 32 / TrnLodGet().boxSize[i] / 2);
        chunk->errorField[0] = c.root;
        ChunkSelectBoxes(chunk, c.camera);
        EXPECT_EQ(chunk->boxMapA.LeafCount(), c.leaves) << c.what;
    }
}

TEST(ChunkLod, SelectionReportsTheEdgesWhoseBoxesChanged) {
    LodFixture f;
    TerrainChunk* chunk = f.Chunk(0, 0);
    std::memset(chunk->errorField, 0, TRN_SPLIT_BOXES);
    // An error of 41 forces the root to split in A as well, which leaves box 1 as the only
    // difference from B.
    chunk->errorField[0] = 41;
    chunk->boxMapB.Split(0);
    chunk->boxMapB.Split(1);
    const float camera[3] = {1536, 4608, -150000};
    ChunkSelection s = ChunkSelectBoxes(chunk, camera);
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(s.edgeMask, TRN_EDGE_MASK[TRN_EDGE_LEFT] | TRN_EDGE_MASK[TRN_EDGE_TOP])
        << "box 1 merged; box 0 split in both";
    // Makes the selection just found the previous one, so the same camera must report nothing.
    chunk->boxMapB.CopyFrom(&chunk->boxMapA);
    s = ChunkSelectBoxes(chunk, camera);
    EXPECT_FALSE(s.changed);
    EXPECT_EQ(s.edgeMask, 0u);
}

TEST(ChunkLod, PredecimateQueuesTheChunkAndItsChangedNeighbours) {
    LodFixture f;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            f.Chunk(x, y)->flags |= CHUNK_FLAG_BUILT;
    // Linking waits for a second pass so that all four chunks exist by then.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            f.terrain->chunkMgr.LinkNeighbours(x, y);
    TerrainChunk* chunk = f.Chunk(0, 0);
    std::memset(chunk->errorField, 0, TRN_SPLIT_BOXES);
    const float camera[3] = {1536, 4608, -150000};
    TArray<ChunkCoord> list;
    chunk->flags |= CHUNK_FLAG_RETRIANGULATE;
    ChunkPredecimate(chunk, camera, &list);
    // The chunk comes first, then its right and lower neighbours. Its other two edges lie on the
    // terrain's border, and the diagonal chunk shares no edge.
    ASSERT_EQ(list.Count(), 3u) << "untriangulated: every edge counts";
    EXPECT_EQ(list[0].x + list[0].y, 0u);
    EXPECT_EQ(list[1].x, 1u);
    EXPECT_EQ(list[2].y, 1u);
    EXPECT_EQ(chunk->current, &chunk->boxMapB) << "the old bits serve until triangulated";
    EXPECT_TRUE(f.Chunk(1, 0)->flags & CHUNK_FLAG_AWAITING_TRIANGULATION);

    // Stands in for a finished triangulation; with the flags left set, the next call would queue
    // nothing for the wrong reason.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            f.Chunk(x, y)->flags &=
                ~(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_UNTRIANGULATED);
    chunk->current = &chunk->boxMapA;
    list.Shrink(0);
    ChunkPredecimate(chunk, camera, &list);
    EXPECT_EQ(list.Count(), 0u) << "an unchanged selection queues nothing";
    EXPECT_EQ(chunk->current, &chunk->boxMapA);

    // The previous selection is a single leaf, so splitting everything changes the signature and
    // marks all four edges.
    chunk->flags |= CHUNK_FLAG_FULL_DETAIL;
    ChunkPredecimate(chunk, camera, &list);
    EXPECT_EQ(list.Count(), 3u) << "full detail changed every edge";
    EXPECT_EQ(chunk->boxMapA.LeafCount(), 1024u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            f.Chunk(x, y)->flags &= ~CHUNK_FLAG_AWAITING_TRIANGULATION;
    list.Shrink(0);
    // B now receives the fully split map too, so the signatures agree.
    ChunkPredecimate(chunk, camera, &list);
    EXPECT_EQ(list.Count(), 0u) << "split all twice: no change, no edges";

    chunk->splitsToBeSent = 1;
    // The assertion ends a child process, so the call changes nothing in this one.
    EXPECT_DEATH(ChunkPredecimate(chunk, camera, &list), "!m_splitsToBeSent");
    chunk->splitsToBeSent = 0;
}
