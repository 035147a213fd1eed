/*
 * Tests the cloth expansion at two levels: the building blocks for edges, validation, compaction
 * and transitions are called on small hand-checked meshes, and whole records go through
 * ModelExpandCloth. For the latter a ClothSpec describes the mesh, StoredCloth serialises it in
 * the stored layout and Expand passes the bytes on as a section of one record. Successful results
 * are compared byte for byte, probed at fixed head offsets or handed to the geometry loader inside
 * a hand-made chunk. The layout has no tags, so StoredCloth must write its fields in exactly this
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "base/rtl/logtest.h"
#include "engine/meshreduce/meshreduce.h"
#include "engine/model/mdlexpcloth.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdltestbytes.h"

namespace {

using ClothBytes = MdlTestBytes;

struct ClothSpec {
    std::vector<float> positions; // x y z per vertex, no texture sets
    std::vector<uint16_t> indices;
    // A count, not a list: vertices 0 to lockCount - 1 are the locked ones, so a mesh has to place
    // them first.
    uint32_t lockCount = 1;
    uint8_t flags = 0, bending = 0;
    std::vector<std::pair<uint16_t, uint8_t>> softLocks;
};

// A unit square cut along the diagonal 0-2, with vertex 0 locked by the default lockCount. Tests
// change a field of it to get their special case.
ClothSpec Square() {
    ClothSpec c;
    c.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    c.indices = {0, 1, 2, 0, 2, 3};
    return c;
}

// An n x n grid whose first row is locked.
ClothSpec Grid(uint32_t n) {
    ClothSpec c;
    for (uint32_t y = 0; y <= n; ++y)
        for (uint32_t x = 0; x <= n; ++x)
            c.positions.insert(c.positions.end(), {float(x), float(y), 0.1f * float(x * y % 3)});
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // a is the cell's corner at (x, y) and c2 the one at (x, y + 1). For n = 6, cell (2,
            // 1) gives a = 9 and c2 = 16, so its triangles are 9, 10, 17 and 9, 17, 16.
            const uint16_t a = uint16_t(y * (n + 1) + x), c2 = uint16_t(a + n + 1);
            c.indices.insert(c.indices.end(),
                             {a, uint16_t(a + 1), uint16_t(c2 + 1), a, uint16_t(c2 + 1), c2});
        }
    c.lockCount = n + 1;
    return c;
}

// The fields up to the soft-lock count come to 31 bytes, MDL_CLOTH_STORED_HEAD_BYTES. The arrays
// follow without padding, so a reader finds them from the head's counts: 4 bytes per locked
// vertex, 12 per vertex, 2 per index and 3 per soft lock.
ClothBytes StoredCloth(const ClothSpec& c) {
    const uint32_t v = uint32_t(c.positions.size() / 3);
    ClothBytes b;
    b.u32(1).u32(0).u32(7).u8(c.flags).f32(2.5f).u8(3).u8(c.bending).u8(0);
    b.u16(v)
        .u32(uint32_t(c.indices.size()))
        .u16(c.lockCount)
        .u8(0)
        .u16(uint32_t(c.softLocks.size()));
    b.u32(0xAB); // X array
    for (uint32_t i = 0; i < c.lockCount; ++i)
        b.u32(100 + i); // values of the locked vertices
    for (float p : c.positions)
        b.f32(p);
    for (uint16_t i : c.indices)
        b.u16(i);
    for (const auto& [vertex, weight] : c.softLocks)
        b.u16(vertex).u8(weight);
    return b;
}

bool Expand(const ClothBytes& stored, TArray<uint8_t>* out) {
    return ModelExpandCloth(1, stored.b.data(), uint32_t(stored.b.size()), out);
}

std::vector<uint16_t> Ends(const ClothEdges& e) {
    return e.ends;
}

TEST(ModelCloth, SquareHasFiveEdgesAndSixWithBending) {
    const ClothSpec c = Square();
    std::vector<uint8_t> vertices;
    for (float p : c.positions) {
        uint8_t f[4];
        StoreF32(f, p);
        vertices.insert(vertices.end(), f, f + 4);
    }
    MeshAdjacency adjacency;
    // The weld tolerance of 0.1 is far below the side length of 1, so the four corners stay
    // separate and 0-2 is the one shared edge.
    MeshBuildAdjacency(12, 4, vertices.data(), 6, c.indices.data(), 0.1f, &adjacency);
    ClothEdges plain, bent;
    ASSERT_TRUE(ClothBuildEdges(12, vertices.data(), c.indices, 1, adjacency, false, &plain));
    ASSERT_TRUE(ClothBuildEdges(12, vertices.data(), c.indices, 1, adjacency, true, &bent));
    // Edges stand in the order the triangles first meet them: 0, 1, 2 gives three, and 0, 2, 3
    // adds two because 0-2 is already there. Bending then appends 1-3, the corners facing each
    // other across 0-2.
    EXPECT_EQ(Ends(plain), (std::vector<uint16_t>{0, 1, 1, 2, 0, 2, 2, 3, 0, 3}));
    EXPECT_EQ(Ends(bent), (std::vector<uint16_t>{0, 1, 1, 2, 0, 2, 2, 3, 0, 3, 1, 3}));
    const float root2 = std::sqrt(2.0f);
    EXPECT_EQ(bent.lengths, (std::vector<float>{1, 1, root2, 1, 1, root2}));
    ClothEdges locked;
    ASSERT_TRUE(ClothBuildEdges(12, vertices.data(), c.indices, 4, adjacency, true, &locked));
    EXPECT_TRUE(locked.ends.empty()) << "edges between two locked vertices are skipped";
}

TEST(ModelCloth, ValidationNamesTheFirstUnreachedEdge) {
    LogQueue* log = LogQueueOpen(0);
    const uint16_t apart[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(ClothValidate(6, 6, apart, 1), 0u);
    // Triangle 3, 4, 5 shares no vertex with 0, 1, 2, where the lock is. Of its three unreached
    // edges just the first is logged.
    EXPECT_EQ(LogTestDrain(log),
              std::vector<std::string>{"Cloth edge (3, 4) is not connected to a locked vertex."});
    const uint16_t joined[] = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(ClothValidate(4, 6, joined, 1), 1u);
    const uint16_t unusedLock[] = {1, 2, 3};
    EXPECT_EQ(ClothValidate(4, 3, unusedLock, 1), 0u) << "a locked vertex outside the list";
    EXPECT_TRUE(LogTestDrain(log).empty());
    LogQueueClose(log);
}

TEST(ModelCloth, CompactionPutsReducedVerticesBeforeTheRest) {
    std::vector<uint16_t> reduced = {0, 4, 2}, full = {0, 1, 2, 2, 5, 4, 3, 5, 1};
    std::vector<uint16_t> remap;
    ASSERT_TRUE(ClothCompactVertices(6, 1, &full, &reduced, &remap));
    // Vertex 0 is locked and keeps its number. The reduced list then makes 4 into 1 and leaves 2
    // at 2, and the full list gives vertices 1, 5 and 3 the numbers 3, 4 and 5.
    EXPECT_EQ(remap, (std::vector<uint16_t>{0, 3, 2, 5, 1, 4}));
    EXPECT_EQ(reduced, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(full, (std::vector<uint16_t>{0, 3, 2, 2, 4, 1, 5, 4, 3}));
    std::vector<uint16_t> shortFull = {0, 1, 2}, none;
    EXPECT_FALSE(ClothCompactVertices(4, 1, &shortFull, &none, &remap)) << "vertex 3 unused";
}

TEST(ModelCloth, TransitionsAttachToTheNearestReducedTriangle) {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 0, 0.25f, 0.25f, 0};
    std::vector<uint8_t> vertices(sizeof positions);
    for (size_t i = 0; i < std::size(positions); ++i)
        StoreF32(vertices.data() + 4 * i, positions[i]);
    std::vector<float> weights;
    std::vector<uint16_t> corners;
    // Vertex 4 lies outside triangle 3, 1, 2 and inside 0, 1, 2, so the first triangle in the list
    // must not win. The weights give the point back: 0.25 of (1, 0) plus 0.25 of (0, 1) is (0.25,
    // 0.25).
    ClothBuildTransitions(vertices.data(), 12, {3, 1, 2, 0, 1, 2}, 4, 4, &weights, &corners);
    ASSERT_EQ(weights.size(), 3u);
    EXPECT_NEAR(weights[0], 0.5f, 1e-6f);
    EXPECT_NEAR(weights[1], 0.25f, 1e-6f);
    EXPECT_NEAR(weights[2], 0.25f, 1e-6f);
    EXPECT_EQ(corners, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(ModelCloth, AllLockedClothIsWrittenUnreduced) {
    ClothSpec c = Square();
    c.lockCount = 4;
    TArray<uint8_t> out;
    ASSERT_TRUE(Expand(StoredCloth(c), &out));
    const uint8_t* h = out.Ptr() + 8;
    EXPECT_EQ(LoadU32(out.Ptr()), out.Count() - 8) << "the head's size is the expanded size";
    ClothBytes expected;
    expected.u32(1).u32(0).u32(7).u8(MDL_CLOTH_UNREDUCED).f32(2.5f).u8(3).u8(0).u8(0);
    expected.u16(4).u32(6).u32(4).u32(0).u16(0).u16(0).u16(0).u16(0).u32(0);
    expected.u32(0xAB).u32(100).u32(101).u32(102).u32(103);
    for (float p : c.positions)
        expected.f32(p);
    for (uint16_t i : c.indices)
        expected.u16(i);
    ASSERT_EQ(out.Count(), 8 + expected.b.size());
    EXPECT_EQ(std::vector<uint8_t>(h, h + expected.b.size()), expected.b);
}

// A grid locked along its first row: the reduced mesh is kept, its vertices come first, and
// every vertex beyond it is attached to a reduced triangle. The loader reads the result.
TEST(ModelCloth, GridClothGetsAReducedMeshTheLoaderReads) {
    ClothSpec c = Grid(6);
    c.softLocks = {{10, 255}, {20, 51}};
    TArray<uint8_t> out;
    ASSERT_TRUE(Expand(StoredCloth(c), &out));
    const uint8_t* h = out.Ptr() + 8;
    // In the 46-byte expanded head the soft-lock weight count is at byte 34, the reduced vertex
    // count at 40 and the reduced index count at 42.
    const uint32_t v = 49, reducedVertices = LoadU16(h + 40);
    EXPECT_EQ(h[12] & MDL_CLOTH_UNREDUCED, 0) << "the reduced mesh is kept";
    EXPECT_LT(reducedVertices, v);
    EXPECT_GT(LoadU32(h + 42), 0u);
    EXPECT_LE(LoadU32(h + 42), 54u * 3) << "18 collapses toward half of the 72 triangles";
    EXPECT_EQ(LoadU16(h + 34), v - 7) << "soft-lock weights for every free vertex";

    // A whole geometry chunk around it: the loader accepts the section.
    MdlTestBytes chunk;
    // 48 bytes of header fields, with the section flags in the word at byte 8, then 36 zero bytes
    // for the section counts.
    chunk.u32(38).u32(0).u32(0x20).zeros(12).u8(0).u8(0).u16(0).u8(0).u8(0).u16(0).u32(0);
    chunk.u32(0).f32(0).f32(0).zeros(36);
    const std::vector<uint8_t> section(out.Ptr(), out.Ptr() + out.Count());
    chunk.b.insert(chunk.b.end(), section.begin(), section.end());
    ModelGeometry geometry;
    geometry.m_data = chunk.b;
    EXPECT_EQ(ModelReadGeometry(chunk.b.data(), uint32_t(chunk.b.size()), 0, &geometry),
              MdlCode::Ok);
}

TEST(ModelCloth, DamagedClothsFail) {
    ClothSpec unused = Square();
    unused.positions.insert(unused.positions.end(), {5, 5, 5});
    ClothSpec coincident = Square();
    coincident.positions[3] = 0; // vertex 1 on vertex 0
    ClothSpec outside = Square();
    outside.indices[5] = 9;
    ClothSpec noLocks = Square();
    noLocks.lockCount = 0;
    ClothSpec badSoftLock = Square();
    badSoftLock.softLocks = {{0, 9}};
    const struct {
        const char* what;
        ClothSpec cloth;
    } cases[] = {
        {"unused free vertex", unused},
        {"coincident edge ends", coincident},
        {"index past the vertices", outside},
        {"no locked vertex", noLocks},
        {"soft lock on a locked vertex", badSoftLock},
    };
    for (const auto& c : cases) {
        TArray<uint8_t> out;
        EXPECT_FALSE(Expand(StoredCloth(c.cloth), &out)) << c.what;
    }
    ClothBytes cut = StoredCloth(Square());
    // The record now ends inside its last index, while the head still counts six.
    cut.b.pop_back();
    TArray<uint8_t> out;
    EXPECT_FALSE(Expand(cut, &out)) << "record past the section";
}

} // namespace
