/*
 * Runs the decimate work on small flat terrains and checks the resulting index buffers.
 * GridFixture makes the chunks, Select and SelectRandom choose box splits, Queue lists chunks, and
 * Decimate runs the three phases and moves the pending buffers into a map that plays the part of
 * what is drawn. Triangles turns those buffers into points on one grid across the terrain, so
 * CrackFree can compare vertices of different chunks directly. The tests cover single chunks,
 * random selections, terrain borders, neighbours that lose splits and the edge-chain node pool.
 */
#include "engine/map/terrain/trntri.h"

#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A flat terrain of n x n chunks, every chunk built and linked.
struct GridFixture {
    // Owned by the fixture from constructor to destructor; work.mgr points into it.
    TerrainObject* terrain;
    TrnDecimateWork work;
    uint32_t side;

    explicit GridFixture(uint32_t chunks) : side(chunks) {
        const float rect[4] = {0, 0, 3072.0f * float(chunks), 3072.0f * float(chunks)};
        terrain = TerrainCreate(rect, 0);
        work.mgr = &terrain->chunkMgr;
        work.chunks[0] = work.chunks[1] = chunks;
        // The whole grid is created and flagged as built in a first pass, so the linking pass
        // below never meets a neighbour that is missing or still unbuilt.
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                Chunk(x, y)->flags |= CHUNK_FLAG_BUILT;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                terrain->chunkMgr.LinkNeighbours(x, y);
    }
    ~GridFixture() { TerrainDestroy(terrain); }

    TerrainChunk* Chunk(uint32_t x, uint32_t y) {
        return terrain->chunkMgr.GetOrCreate(x, y, terrain->rect);
    }
    void Queue(TerrainChunk* c) {
        // The flag marks a chunk that is already listed, which keeps it from entering the list
        // twice.
        if (c->flags & CHUNK_FLAG_AWAITING_TRIANGULATION)
            return;
        c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
        work.triangulate.Add({c->x, c->y});
    }
    // What the install does with the pending index buffers: they replace the drawn ones.
    void Install() {
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                TerrainChunk* c = Chunk(x, y);
                // A chunk without a pending buffer keeps its earlier entry, so later checks see
                // old and new buffers side by side, as a drawn terrain would.
                if (!c->indexBuffer)
                    continue;
                installed[{x, y}].assign(c->indexBuffer, c->indexBuffer + c->indexCount);
                delete[] c->indexBuffer;
                // Cleared so that the next Install does not copy and delete the same buffer again;
                // indexCount stays readable for the tests.
                c->indexBuffer = nullptr;
            }
    }
    void Decimate() {
        TrnRunDecimate(&work);
        Install();
    }
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint16_t>> installed;
    // Splits are applied in list order after the reset, so a list names a parent before its
    // children. Box b has the children 4b + 1 to 4b + 4.
    void Select(TerrainChunk* c, const std::vector<uint32_t>& splits) {
        c->boxMapA.Reset();
        for (uint32_t box : splits)
            c->boxMapA.Split(box);
    }
    // A child's number is higher than its parent's, so ascending order decides the parent first
    // and Exists then rejects children of unsplit boxes. Random numbers are drawn for existing
    // boxes alone.
    void SelectRandom(TerrainChunk* c, std::mt19937* random, uint32_t percent) {
        c->boxMapA.Reset();
        for (uint32_t box = 0; box < TRN_SPLIT_BOXES; ++box)
            if (c->boxMapA.Exists(box) && (*random)() % 100 < percent)
                c->boxMapA.Split(box);
    }
};

using Point = std::pair<int, int>;
using Triangle = std::vector<Point>;

std::vector<Triangle> Triangles(const TerrainChunk* c, const std::vector<uint16_t>& indices) {
    const TrnLodTables& t = TrnLodGet();
    std::vector<Triangle> out;
    for (uint32_t i = 0; i + 2 < indices.size(); i += 3) {
        Triangle tri;
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t v = indices[i + k];
            // Chunks are 32 cells apart but hold 33 samples a side, so column 32 of chunk 0 and
            // column 0 of chunk 1 both become x = 32 and compare equal.
            tri.push_back({int(32 * c->x + t.vertexPos[v][0]), int(32 * c->y + t.vertexPos[v][1])});
        }
        out.push_back(tri);
    }
    return out;
}

// No vertex of any chunk lies strictly inside a triangle edge, and every chunk is covered.
::testing::AssertionResult CrackFree(GridFixture& f) {
    std::vector<Triangle> all;
    for (uint32_t y = 0; y < f.side; ++y)
        for (uint32_t x = 0; x < f.side; ++x) {
            // A chunk that never received a buffer gets an empty list here and fails the area
            // check.
            std::vector<Triangle> tris = Triangles(f.Chunk(x, y), f.installed[{x, y}]);
            long twiceArea = 0;
            for (const Triangle& tri : tris)
                twiceArea +=
                    std::labs(long(tri[1].first - tri[0].first) * (tri[2].second - tri[0].second) -
                              long(tri[2].first - tri[0].first) * (tri[1].second - tri[0].second));
            // The cross product is twice a triangle's area, and a chunk has 32 x 32 = 1024 cells.
            if (twiceArea != 2 * 1024)
                return ::testing::AssertionFailure()
                       << "chunk " << x << "," << y << " covers " << twiceArea << " half cells";
            all.insert(all.end(), tris.begin(), tris.end());
        }
    std::set<Point> vertices;
    for (const Triangle& tri : all)
        vertices.insert(tri.begin(), tri.end());
    for (const Triangle& tri : all)
        for (int k = 0; k < 3; ++k) {
            Point a = tri[k], b = tri[(k + 1) % 3];
            int dx = b.first - a.first, dy = b.second - a.second;
            // The gcd counts the grid steps along the edge. From (0,32) to (32,0) it is 32, so the
            // points (1,31) to (31,1) are tested; a step of (2,1) has gcd 1 and no grid point
            // inside.
            int g = std::gcd(std::abs(dx), std::abs(dy));
            for (int i = 1; i < g; ++i) {
                Point p = {a.first + i * dx / g, a.second + i * dy / g};
                if (vertices.count(p))
                    return ::testing::AssertionFailure()
                           << "vertex " << p.first << "," << p.second << " inside the edge "
                           << a.first << "," << a.second << " - " << b.first << "," << b.second;
            }
        }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(TrnTri, ACoarseChunkIsTwoTriangles) {
    GridFixture f(3);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            f.Queue(f.Chunk(x, y));
    f.Decimate();
    const TrnLodTables& t = TrnLodGet();
    TerrainChunk* c = f.Chunk(1, 1);
    ASSERT_EQ(c->indexCount, 6u);
    // Two triangles that share the diagonal from (32,0) to (0,32); the buffer holds slots, so
    // vertexOrder translates sample column + 33 * row first.
    const uint32_t samples[6][2] = {{0, 0}, {32, 0}, {0, 32}, {32, 32}, {0, 32}, {32, 0}};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ((f.installed[{1, 1}][i]), t.vertexOrder[samples[i][0] + 33 * samples[i][1]]) << i;
    EXPECT_EQ(c->vertexCount, 4u) << "the corners are slots 0..3";
    EXPECT_EQ(c->flags & (CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_AWAITING_MODELING), 0u);
    EXPECT_TRUE(CrackFree(f));
}

TEST(TrnTri, FullDetailWritesEveryCellAndQuadModeNoBuffer) {
    GridFixture f(2);
    TerrainChunk* full = f.Chunk(0, 0);
    full->boxMapA.SplitAll();
    full->flags |= CHUNK_FLAG_FULL_DETAIL;
    TerrainChunk* quads = f.Chunk(1, 1);
    quads->flags |= CHUNK_FLAG_QUADS;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            f.Queue(f.Chunk(x, y));
    f.Decimate();
    // 32 x 32 cells of two triangles with three indices each make 6144.
    EXPECT_EQ(full->indexCount, 6144u);
    EXPECT_EQ(full->vertexCount, TRN_VERTICES);
    EXPECT_EQ(quads->indexCount, TRN_QUAD_INDICES);
    EXPECT_EQ((f.installed.count({1, 1})), 0u) << "quad mode makes no index buffer";
    // CrackFree needs a buffer from every chunk, so the quad chunk goes back to standard mode and
    // is triangulated before the check.
    quads->flags &= ~CHUNK_FLAG_QUADS;
    quads->indexCount = 0;
    f.Queue(quads);
    f.Decimate();
    EXPECT_TRUE(CrackFree(f)) << "the full-detail neighbours are matched sample by sample";
}

TEST(TrnTri, RandomSelectionsMeetWithoutCracks) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 12; ++trial) {
        GridFixture f(3);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x) {
                // The share of splits runs from 20 to 70 percent, each value used by two of the
                // twelve trials.
                f.SelectRandom(f.Chunk(x, y), &random, 20 + 10 * (trial % 6));
                f.Queue(f.Chunk(x, y));
            }
        f.Decimate();
        ASSERT_TRUE(CrackFree(f)) << "trial " << trial;
        // A new selection for one chunk re-triangulates it and its neighbours in one task.
        TerrainChunk* c = f.Chunk(random() % 3, random() % 3);
        // The old selection has to be copied before SelectRandom, which begins by resetting
        // boxMapA.
        c->boxMapB.CopyFrom(&c->boxMapA);
        f.SelectRandom(c, &random, 30);
        f.Queue(c);
        for (TerrainChunk* n : c->neighbours)
            if (n)
                f.Queue(n);
        f.Decimate();
        ASSERT_TRUE(CrackFree(f)) << "trial " << trial << " after a new selection";
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                ASSERT_EQ(f.Chunk(x, y)->splitsToBeSent, 0u) << "every border step ran";
    }
}

TEST(TrnTri, NothingIsRecordedTowardTheOutside) {
    GridFixture f(1);
    TerrainChunk* c = f.Chunk(0, 0);
    // Each box is the first child of the one before, so the splits run into the top-left corner,
    // where both edges face the outside.
    f.Select(c, {0, 1, 5, 21, 85});
    f.Queue(c);
    f.Decimate();
    for (const TrnEdgeChain& chain : c->edgeChains)
        EXPECT_EQ(chain.count, 0u);
    EXPECT_EQ(f.work.borderSteps.Count(), 0u);
    EXPECT_TRUE(CrackFree(f));
}

TEST(TrnTri, ANeighbourThatLostItsSplitsIsTriangulatedAgainInTheSameTask) {
    // Box 17 (the top-left of box 4) fine down to size 1 below the coarse box 2; later box
    // 17 coarsens while the boxes along the right edge (2, 18, 20) stay leaves.
    std::vector<uint32_t> fine = {0, 4, 17}, kept = {0, 4};
    // The children of box 17 are 69 to 72; splitting them and their own children, such as 277 to
    // 280 under 69, takes the size from 8 down to 1.
    for (uint32_t c = 4 * 17 + 1; c <= 4 * 17 + 4; ++c) {
        fine.push_back(c);
        for (uint32_t g = 4 * c + 1; g <= 4 * c + 4; ++g)
            fine.push_back(g);
    }
    GridFixture f(2);
    TerrainChunk* left = f.Chunk(0, 0);
    TerrainChunk* right = f.Chunk(1, 0);
    f.Select(left, fine);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            f.Queue(f.Chunk(x, y));
    f.Decimate();
    ASSERT_TRUE(CrackFree(f));
    ASSERT_GT(left->edgeChains[CHUNK_RIGHT].count, 0u)
        << "the fixture must send splits across the edge";
    std::vector<uint16_t> before = f.installed[{1, 0}];

    left->boxMapB.CopyFrom(&left->boxMapA);
    f.Select(left, kept);
    // Only the left chunk is queued. The right one has to be added by the task itself.
    f.Queue(left);
    f.Decimate();
    EXPECT_TRUE(CrackFree(f));
    // A second terrain goes straight to the coarser selection and gives the buffer expected
    // without any earlier splits.
    GridFixture fresh(2);
    fresh.Select(fresh.Chunk(0, 0), kept);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            fresh.Queue(fresh.Chunk(x, y));
    fresh.Decimate();
    // Without this difference the comparison below would also pass for a right chunk that was
    // never triangulated again.
    ASSERT_NE((fresh.installed[{1, 0}]), before) << "the fixture must lose splits";
    EXPECT_EQ((f.installed[{1, 0}]), (fresh.installed[{1, 0}]))
        << "the right chunk dropped the splits made only for the finer left half";
    EXPECT_EQ(right->flags & CHUNK_FLAG_AWAITING_TRIANGULATION, 0u);
}

TEST(TrnTri, ChainNodesComeFromAPoolOwnedByChunkRecords) {
    // Other terrains in the process may hold owners too, so the counts are compared with this
    // starting value.
    uint32_t before = TrnEdgePoolOwners();
    {
        GridFixture f(2);
        EXPECT_EQ(TrnEdgePoolOwners(), before + 4 * 4) << "four chains per chunk record";
        TrnEdgeChain chain;
        for (uint32_t box = 0; box < 40; ++box)
            TrnEdgeChainPush(&chain, box);
        // Push does not look for duplicates: the second 7 brings the count to 41, so keeping a box
        // to one entry is up to the caller.
        TrnEdgeChainPush(&chain, 7);
        EXPECT_EQ(chain.count, 41u);
        EXPECT_TRUE(TrnEdgeChainHas(chain, 39));
        EXPECT_GE(TrnEdgePoolBlocks(), 2u) << "32 nodes a block";
        uint32_t blocks = TrnEdgePoolBlocks();
        TrnEdgeChainClear(&chain);
        for (uint32_t box = 0; box < 40; ++box)
            TrnEdgeChainPush(&chain, box);
        EXPECT_EQ(TrnEdgePoolBlocks(), blocks) << "freed nodes are reused";
        // The nodes go back before the fixture ends, because destroying the last terrain may free
        // their blocks.
        TrnEdgeChainClear(&chain);
    }
    EXPECT_EQ(TrnEdgePoolOwners(), before);
    // Blocks can only be expected to be gone when no chunk record outside this test still owns
    // chains.
    if (before == TRN_EDGE_POOL_STATIC_OWNERS) {
        EXPECT_EQ(TrnEdgePoolBlocks(), 0u) << "no chunk left: the blocks are freed";
    }
}
