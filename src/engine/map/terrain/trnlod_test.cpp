/*
 * Checks the shared level-of-detail tables against hand-worked rows and against properties that
 * must hold throughout. Two tests compare entries of the box quadtree and the triangle bintree;
 * the second also walks all samples and nodes for round trips. The last test follows random splits
 * through firstChild and nextChild and requires the leaves to form a closed chain of edge
 * neighbours. The tests only read the instance that TrnLodGet returns, so their order does not
 * matter.
 */
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Leaves of a box map in visiting order: a split box yields its children from its first
// child to visit along the ring.
void Leaves(const TrnLodTables& t, uint32_t box, const std::vector<bool>& split,
            std::vector<uint32_t>* out) {
    // Boxes from 341 on are single cells and have no entry in split or firstChild, so the range
    // test has to come first.
    if (box >= TRN_SPLIT_BOXES || !split[box]) {
        out->push_back(box);
        return;
    }
    // Child ids start at 4 * box + 1 and firstChild is a position 0..3: box 1 with firstChild 2
    // starts at box 7, its bottom-left child.
    uint32_t child = 4 * box + 1 + t.firstChild[box];
    for (int i = 0; i < 4; ++i, child = t.nextChild[child])
        Leaves(t, child, split, out);
}

// Two boxes share a stretch of edge.
bool ShareEdge(const TrnLodTables& t, uint32_t a, uint32_t b) {
    int ax0 = int(t.boxPos[a][0]), ay0 = int(t.boxPos[a][1]);
    int ax1 = ax0 + int(t.boxSize[a]), ay1 = ay0 + int(t.boxSize[a]);
    int bx0 = int(t.boxPos[b][0]), by0 = int(t.boxPos[b][1]);
    int bx1 = bx0 + int(t.boxSize[b]), by1 = by0 + int(t.boxSize[b]);
    // The overlap must be longer than zero, so boxes that meet at a corner do not count: for cells
    // (0, 0) and (1, 1) ax1 equals bx0, but min(ay1, by1) and max(ay0, by0) are both 1.
    bool vertical = (ax1 == bx0 || bx1 == ax0) && std::min(ay1, by1) > std::max(ay0, by0);
    bool horizontal = (ay1 == by0 || by1 == ay0) && std::min(ax1, bx1) > std::max(ax0, bx0);
    return vertical || horizontal;
}

} // namespace

TEST(TrnLod, BoxRowsFollowTheQuadtree) {
    const TrnLodTables& t = TrnLodGet();
    struct Row {
        uint32_t box, size, x, y, mask, offset;
    } rows[] = {
        {0, 32, 0, 0, 15, 0},
        {1, 16, 0, 0, 5, 0},
        {4, 16, 16, 16, 10, 3 * 4 * 256},
        {5, 8, 0, 0, 5, 0},
        {20, 8, 24, 24, 10, 3 * 4 * 256 + 3 * 4 * 64},
        {84, 4, 28, 28, 10, 0},
        {340, 2, 30, 30, 10, 0},
        {341, 1, 0, 0, 5, 0},
        {1364, 1, 31, 31, 10, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(t.boxSize[r.box], r.size) << r.box;
        EXPECT_EQ(t.boxPos[r.box][0], r.x) << r.box;
        EXPECT_EQ(t.boxPos[r.box][1], r.y) << r.box;
        EXPECT_EQ(t.edgeMask[r.box], r.mask) << r.box;
        if (r.offset) {
            EXPECT_EQ(t.bitOffset[r.box], r.offset) << r.box;
        }
    }
    EXPECT_EQ(t.neighbour[2][TRN_EDGE_LEFT], 1u);
    EXPECT_EQ(t.neighbour[1][TRN_EDGE_LEFT], 2u) << "across the chunk edge, mirrored";
    EXPECT_EQ(t.neighbour[1][TRN_EDGE_TOP], 3u);
    EXPECT_EQ(t.neighbour[0][TRN_EDGE_BOTTOM], 0u);
    EXPECT_EQ(t.firstChild[0], 0u) << "box 0 is entered at its top-left child";
    // Worked with the ring below: box 1, entered at its bottom-left, goes top-left, top-right,
    // bottom-right and so ends beside the bottom-left of box 2, where that box is entered.
    EXPECT_EQ(t.firstChild[1], 2u);
    EXPECT_EQ(t.firstChild[2], 2u);
    EXPECT_EQ(t.firstChild[3], 1u);
    EXPECT_EQ(t.firstChild[4], 1u);
    const uint32_t ring[4][2] = {{1, 2}, {2, 4}, {4, 3}, {3, 1}};
    for (const auto& step : ring)
        EXPECT_EQ(t.nextChild[step[0]], step[1]);
}

TEST(TrnLod, TriangleRowsFollowTheBintree) {
    const TrnLodTables& t = TrnLodGet();
    const uint32_t nodes[6][3] = {{1, 2, 0}, {3, 0, 2}, {4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 0}};
    for (uint32_t n = 0; n < 6; ++n)
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(t.nodeCorners[n][i], nodes[n][i]) << n;
    const uint32_t corners[5][2] = {{0, 32}, {0, 0}, {32, 0}, {32, 32}, {16, 16}};
    for (uint32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(t.vertexPos[v][0], corners[v][0]);
        EXPECT_EQ(t.vertexPos[v][1], corners[v][1]);
    }
    for (uint32_t sample = 0; sample < TRN_VERTICES; ++sample) {
        uint32_t v = t.vertexOrder[sample];
        ASSERT_EQ(t.vertexPos[v][0] + 33 * t.vertexPos[v][1], sample);
    }
    // The size halves at every second depth: nodes 14..29 of depth 3 still have 16, nodes 30..61
    // of depth 4 have 8.
    const uint32_t sizes[][2] = {{5, 32},  {6, 16},   {29, 16},  {30, 8},  {126, 4},
                                 {510, 2}, {2045, 2}, {2046, 1}, {4093, 1}};
    for (const auto& s : sizes)
        EXPECT_EQ(t.levelSize[s[0]], s[1]) << s[0];
    // Nodes 2 and 4 have their hypotenuses on the left and right chunk edges, so they pair across
    // the chunk border; 0 and 1 meet on the diagonal inside the chunk.
    const uint32_t partners[][2] = {{0, 1}, {2, 4}, {3, 5}, {7, 8}, {6, 13}};
    for (const auto& p : partners) {
        EXPECT_EQ(t.partner[p[0]], p[1]);
        EXPECT_EQ(t.partner[p[1]], p[0]);
    }
    for (uint32_t n = 0; n < TRN_NODES; ++n) {
        ASSERT_LT(t.partner[n], TRN_NODES);
        ASSERT_EQ(t.partner[t.partner[n]], n) << "partners pair up: " << n;
    }
    for (uint32_t n = 0; n < 14; ++n)
        EXPECT_EQ(t.borderSide[n], 1u) << n;
    EXPECT_EQ(t.edgeNode[4][0], 12u);
    EXPECT_EQ(t.edgeNode[20][1], 53u);
    EXPECT_EQ(t.texCoord[0], 1.0f / 2048);
    EXPECT_EQ(t.texCoord[32], 1.0f - 1.0f / 2048);
}

TEST(TrnLod, ConsecutiveLeavesShareAnEdgeAndTheLastTouchesTheFirst) {
    const TrnLodTables& t = TrnLodGet();
    std::mt19937 random(5);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<bool> split(TRN_SPLIT_BOXES, false);
        // The root is split in each trial: a single leaf would be compared with itself, and
        // ShareEdge is false for that.
        split[0] = true;
        // Parents have smaller ids than their children, so split[(b - 1) / 4] is already decided.
        // Trial 0 splits everything down to 1024 cells.
        for (uint32_t b = 1; b < TRN_SPLIT_BOXES; ++b)
            split[b] = split[(b - 1) / 4] && (trial == 0 || random() % 3 != 0);
        std::vector<uint32_t> leaves;
        Leaves(t, 0, split, &leaves);
        uint32_t cells = 0;
        for (uint32_t leaf : leaves)
            cells += t.boxSize[leaf] * t.boxSize[leaf];
        ASSERT_EQ(cells, 1024u);
        for (size_t i = 0; i + 1 < leaves.size(); ++i)
            ASSERT_TRUE(ShareEdge(t, leaves[i], leaves[i + 1]))
                << "trial " << trial << ": leaves " << leaves[i] << " and " << leaves[i + 1];
        ASSERT_TRUE(ShareEdge(t, leaves.back(), leaves.front())) << "trial " << trial;
    }
}
