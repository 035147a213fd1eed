/*
 * Checks the chunk storage from the bottom up: value chains, then box maps, then the grid's
 * manager. The first two tests supply their own node buffer and reserve node 0 by hand, a step the
 * manager does in Create. Chains and box maps are not cleaned up by destructors, so the tests free
 * or destroy them explicitly. The death tests match the text of the failed assertions, so
 * rewording an assertion breaks them.
 */
#include "engine/map/terrain/trnchunk.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(ChunkChain, ValuesPastFourTakeNodesOfSixteen) {
    ChunkNodeBuffer buffer;
    buffer.nodes.SetCount(1);
    struct Case {
        uint32_t count, nodes;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {20, 1}, {21, 2}, {100, 6}};
    // All cases share the buffer, so later ones also run on nodes freed by earlier ones. For 100
    // values, 96 lie past the inline four and fill exactly 6 nodes.
    for (const Case& c : cases) {
        std::vector<uint16_t> values(c.count);
        std::iota(values.begin(), values.end(), uint16_t(c.count * 3));
        ChunkChain chain;
        chain.Init(&buffer);
        chain.Set(values.data(), c.count);
        EXPECT_EQ(chain.NodeCount(), c.nodes) << c.count;
        std::vector<uint16_t> back(c.count);
        chain.Read(back.data());
        EXPECT_EQ(back, values) << c.count;
        uint32_t before = buffer.nodes.Count();
        chain.Free();
        chain.Set(values.data(), c.count);
        EXPECT_EQ(buffer.nodes.Count(), before) << c.count << ": freed nodes are reused";
        ChunkChain other;
        other.Init(&buffer);
        other.MoveFrom(&chain);
        EXPECT_EQ(chain.Count(), 0u);
        other.Read(back.data());
        EXPECT_EQ(back, values);
        other.Free();
    }
}

TEST(ChunkBoxMap, SplitsSetTheirChildrensBitsAndSignatures) {
    ChunkNodeBuffer buffer;
    buffer.nodes.SetCount(1);
    ChunkBoxMap map;
    map.Create(&buffer);
    EXPECT_EQ(map.Block()[0], 255);
    map.Split(0);
    EXPECT_EQ(map.Block()[1], 0x0F) << "boxes 1 to 4";
    EXPECT_EQ(map.Signature(), (4u ^ 0u) | 0u);
    map.Split(1);
    EXPECT_EQ(map.Block()[1], 0xFF) << "boxes 5 to 8";
    EXPECT_EQ(map.LeafCount(), 7u);
    EXPECT_EQ(map.Signature(), 4u + ((7u ^ 1u) | (1u << 16)));
    EXPECT_TRUE(map.IsSplit(1));
    EXPECT_FALSE(map.IsSplit(2));
    // The parent of 21 is (21 - 1) / 4 = 5, which exists since box 1 was split. Box 17 climbs to
    // 4, a child of the root.
    EXPECT_EQ(map.ContainingLeaf(5 * 4 + 1), 5u) << "box 21 lies in leaf 5";
    EXPECT_EQ(map.ContainingLeaf(4 * 4 + 1), 4u);
    ChunkBoxMap other;
    other.Create(&buffer);
    EXPECT_FALSE(other == map);
    other.CopyFrom(&map);
    EXPECT_TRUE(other == map);
    map.Reset();
    EXPECT_EQ(map.LeafCount(), 1u);
    map.SplitAll();
    EXPECT_EQ(map.LeafCount(), 1024u);
    EXPECT_EQ(map.Signature(), ~0u);
    // Box 9 is a child of box 2, which was never split.
    EXPECT_DEATH(other.Split(2 * 4 + 1), "m_boxMap\\[offset\\] & mask");
    map.Destroy();
    other.Destroy();
}

TEST(ChunkMgr, ReleasedRecordsAreReusedAndNeighboursLinkWhenBuilt) {
    ChunkMgr mgr;
    mgr.Create(3, 2);
    const float rect[4] = {-4608, -3072, 4608, 3072};
    TerrainChunk* a = mgr.GetOrCreate(1, 0, rect);
    EXPECT_EQ(a->corner[0], -4608.0f + 3072);
    EXPECT_EQ(a->corner[1], 3072.0f);
    // Untriangulated (0x800) plus heights changed (0x200).
    EXPECT_EQ(a->flags, 0xA00u);
    uint8_t* peaks = a->peakField;
    mgr.Release(1, 0);
    EXPECT_EQ(mgr.Get(1, 0), nullptr);
    EXPECT_EQ(mgr.CachedCount(), 1u);
    // A different cell on purpose: reuse does not depend on the coordinates.
    TerrainChunk* b = mgr.GetOrCreate(2, 1, rect);
    EXPECT_EQ(b, a) << "the cached record is reused";
    EXPECT_EQ(b->peakField, peaks) << "with its peak block";
    EXPECT_EQ(b->flags & CHUNK_FLAG_DESTROYED, 0u);
    EXPECT_EQ(mgr.CachedCount(), 0u);

    TerrainChunk* left = mgr.GetOrCreate(1, 1, rect);
    mgr.LinkNeighbours(2, 1);
    EXPECT_EQ(b->neighbours[CHUNK_LEFT], nullptr) << "not built yet";
    EXPECT_EQ(left->neighbours[CHUNK_RIGHT], nullptr) << "and not touched";
    left->flags |= CHUNK_FLAG_BUILT;
    // Only the count matters to LinkNeighbours, so no nodes are needed.
    left->edgeChains[CHUNK_RIGHT].count = 3;
    mgr.LinkNeighbours(2, 1);
    EXPECT_EQ(b->neighbours[CHUNK_LEFT], left);
    EXPECT_EQ(left->neighbours[CHUNK_RIGHT], b);
    EXPECT_EQ(b->pendingEdges, 1u << CHUNK_LEFT);
    // The grid is 3 wide, so column 3 is the first one outside.
    EXPECT_DEATH(mgr.Get(3, 0), "coord.x < m_gridDims.x");
    mgr.Destroy();
}
