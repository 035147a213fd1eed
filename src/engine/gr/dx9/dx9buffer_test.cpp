#include <gtest/gtest.h>

#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9test.h"

namespace {

using DxBuffers = DxDeviceTest;

// A geoset of n position-only vertices (12 bytes each) and one triangle.
void AddGeoset(uint32_t id, uint32_t n, uint32_t format = GR_FVF_POSITION) {
    DxFakeGeoset g;
    g.format = format;
    g.count = n;
    g.vertices.assign(size_t{n} * IDxBufferStride(format), 0);
    g.indices = {0, 1, 2};
    g.vertexCount = n;
    Core().geosets[id] = g;
}

DxBufferBuild Build(DxContext* context, uint32_t geoset, uint32_t drawFlags = 0) {
    DxTestBuffer item;
    DdiCommand* cmd = item.Add(DDI_CMD_DRAW_GEOSET, DDI_DRAW_ITEM_BYTES);
    DdiPutU32(cmd, DDI_ITEM_SOURCE, geoset);
    DdiPutU32(cmd, DDI_ITEM_FLAGS, drawFlags);
    DxBufferBuild out;
    IDxBufferBuildGeoset(context, 0, cmd, &out);
    return out;
}

void Present(uint32_t frames = 1) {
    for (uint32_t i = 0; i < frames; ++i)
        DxDeviceTest::Command(DDI_CMD_PRESENT, {1});
}

} // namespace

TEST_F(DxBuffers, AllocationsShareBuffersAlignedToTheirStride) {
    DxContext* c = Open();
    DxBufferAlloc* a = IDxBufferAlloc(c, true, 12, 3, false);
    DxBufferAlloc* b = IDxBufferAlloc(c, true, 16, 2, false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 48u) << "padded to a multiple of 16";
    uint32_t size, next, reserved, first, count;
    IDxBufferInspect(b, &size, &next, &reserved);
    EXPECT_EQ(size, DX_SHARED_BUFFER_BYTES);
    EXPECT_EQ(next, 80u);
    EXPECT_EQ(reserved, 80u);
    IDxBufferRange(b, &first, &count);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(count, 2u);
    struct Case {
        uint32_t bytes, bufferSize;
    } cases[] = {{174761, DX_SHARED_BUFFER_BYTES}, {174762, 174762}};
    for (const Case& k : cases) {
        DxBufferAlloc* big = IDxBufferAlloc(c, false, 1, k.bytes, true);
        ASSERT_NE(big, nullptr);
        IDxBufferInspect(big, &size, &next, &reserved);
        EXPECT_EQ(size, k.bufferSize) << k.bytes << " bytes";
    }
    EXPECT_EQ(IDxBufferAlloc(c, true, 0, 5, false), nullptr) << "no stride, nothing to hold";
}

TEST_F(DxBuffers, GeosetsAreConvertedOnceAndReleasedAtTheFrameEnd) {
    DxContext* c = Open();
    AddGeoset(4, 10);
    DxBufferBuild first = Build(c, 4);
    ASSERT_NE(first.vertices, nullptr);
    EXPECT_EQ(first.vertexCount, 10u);
    EXPECT_EQ(first.fvf, IDxFvfFromGr(GR_FVF_POSITION));
    DxBufferBuild again = Build(c, 4);
    EXPECT_EQ(again.vertices, first.vertices);
    EXPECT_EQ(again.indices, first.indices);
    EXPECT_EQ(Core().converted.size(), 1u) << "converted once";
    EXPECT_EQ(Core().held, std::vector<uint32_t>{4});
    // Released while still drawn this frame: valid until the present.
    DxTestBuffer release;
    release.Release(DDI_ID_GEOSET, 4);
    EXPECT_EQ(release.Run(), DDI_OK);
    EXPECT_EQ(first.vertices->guardValue, BUFFER_GUARD_VALUE);
    IDxBufferSelectVertices(c, first.vertices);
    IDxBufferSelectIndices(c, first.indices);
    Present();
    Build(c, 4);
    EXPECT_EQ(Core().converted.size(), 2u) << "rebuilt after the release";
    // Sorted triangles are built every frame and never cached.
    Build(c, 4, 0x40000);
    EXPECT_EQ(c->geosetIb[4].index, nullptr);
}

TEST_F(DxBuffers, SkinnedGeosetsConvertNoMoreThanTheDrawsVertices) {
    DxContext* c = Open();
    // Group index of the last vertex at the skinning limit: transformed on the processor.
    uint32_t format = GR_FVF_POSITION | GR_FVF_BLEND;
    AddGeoset(6, 10, format);
    DxFakeGeoset& g = Core().geosets[6];
    StoreU32(g.vertices.data() + 9 * 16 + 12, c->skinningLimit);
    g.vertexCount = 4; // the index data names only 4 vertices
    DxBufferBuild out = Build(c, 6);
    ASSERT_NE(out.vertices, nullptr);
    EXPECT_TRUE(out.softwareTransformed);
    EXPECT_EQ(out.vertices->used, 4 * IDxBufferStride(GR_FVF_POSITION));
    EXPECT_EQ(Core().converted, std::vector<uint32_t>{4}) << "no more than the allocation holds";
    EXPECT_EQ(c->geosetVb[6].vertex, nullptr) << "per-frame vertices are not cached";
}

TEST_F(DxBuffers, EndOfFrameCompactsAndAges) {
    struct Case {
        uint32_t deadVertices, liveVertices;
        bool compacted;
    } cases[] = {{11666, 5000, true}, {10834, 5833, false}};
    for (const Case& k : cases) {
        SetUp();
        DxContext* c = Open();
        AddGeoset(1, k.deadVertices);
        AddGeoset(2, k.liveVertices);
        Build(c, 1);
        DxBufferBuild live = Build(c, 2);
        DxTestBuffer release;
        release.Release(DDI_ID_GEOSET, 1);
        EXPECT_EQ(release.Run(), DDI_OK);
        Present();
        uint32_t size, next, reserved;
        IDxBufferInspect(live.vertices, &size, &next, &reserved);
        EXPECT_EQ(size == 0, k.compacted) << k.liveVertices * 12 << " bytes left live";
        TearDown();
    }
    // A buffer unused for 600 frames survives; for 601 it goes.
    DxContext* c = Open();
    AddGeoset(3, 10);
    Build(c, 3);
    uint32_t buffers = IDxBufferCount(c);
    EXPECT_EQ(buffers, 2u) << "one vertex and one index buffer";
    Present(601);
    EXPECT_EQ(IDxBufferCount(c), buffers);
    Present();
    EXPECT_EQ(IDxBufferCount(c), 0u);
}

TEST_F(DxBuffers, CreationFallsBackAndReportsFailures) {
    DxContext* c = Open();
    // Two default-pool failures: the third attempt uses system memory.
    D3d9InjectFault(D3D9_CALL_CREATE_VERTEX_BUFFER, 1, 2, D3D9_ERR_OUTOFVIDEOMEMORY);
    EXPECT_NE(IDxBufferAlloc(c, true, 12, 3, false), nullptr);
    // A driver error ends the attempts and asks for a reset.
    D3d9InjectFault(D3D9_CALL_CREATE_INDEX_BUFFER, 1, 1, D3D9_ERR_DRIVERINTERNALERROR);
    EXPECT_EQ(IDxBufferAlloc(c, false, 2, 3, false), nullptr);
    EXPECT_TRUE(c->resetNeeded);
    // Out of memory ends the process with its report.
    D3d9InjectFault(D3D9_CALL_CREATE_VERTEX_BUFFER, 1, 3, D3D9_E_OUTOFMEMORY);
    EXPECT_DEATH(IDxBufferAlloc(c, true, 16, 3, true), "Out of memory");
    D3d9ClearFaults();
}

TEST(DxBufferSort, TrianglesFarthestFirst) {
    const float depths[6] = {1, 5, 3, 2, 4, 0};
    struct Case {
        uint32_t flags;
        std::vector<uint16_t> in, out;
    } cases[] = {
        {0x20000, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}, // smallest: 1 against 0
        {0x40000, {3, 4, 5, 0, 1, 2}, {0, 1, 2, 3, 4, 5}}, // sums: 9 against 6
        {0x80000, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}, // largest: 5 against 4
        {0x80000, {5, 4, 3, 2, 1, 0}, {2, 1, 0, 5, 4, 3}},
        {0x40000, {2, 1, 0, 0, 1, 2}, {0, 1, 2, 2, 1, 0}}, // equal keys by indices
        {0x40000, {2, 1, 0}, {2, 1, 0}},                   // under 6 indices: untouched
        {0x40000, {9, 1, 2, 0, 1, 2}, {0, 1, 2, 9, 1, 2}}, // unknown vertex: depth 0
    };
    for (const Case& k : cases) {
        std::vector<uint16_t> v = k.in;
        IDxBufferSortTriangles(v.data(), static_cast<uint32_t>(v.size()), depths, 6, k.flags);
        EXPECT_EQ(v, k.out) << std::hex << k.flags;
    }
}
