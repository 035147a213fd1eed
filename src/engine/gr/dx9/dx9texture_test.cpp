/*
 * Runs the texture code against a fake engine core and a traced Direct3D device. Tests register
 * textures with the core, then drive the code directly or through command buffers. Results are
 * read from the records, the core's counters and the trace of device calls. Because a texture's
 * bytes do not count in the frame that creates it, tests of the frame total bind, unbind, present
 * and bind again.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/gr/dx9/dx9test.h"

namespace {

using DxTextures = DxDeviceTest;

// Only describes the texture to the fake core; the device texture appears when the code under test
// first asks for the id.
void AddTexture(uint32_t id, uint32_t width, uint32_t height, uint32_t levels, uint32_t flags = 0,
                uint32_t format = GR_FORMAT_ARGB8888, uint32_t bpp = 32) {
    DxFakeTexture t;
    t.width = width;
    t.height = height;
    t.levels = levels;
    t.flags = flags;
    t.format = format;
    t.bitsPerPixel = bpp;
    t.argb.assign(size_t{width} * height, 0xFF808080);
    Core().textures[id] = t;
}

// Counts trace lines that begin with the call name; rfind with position 0 is a prefix test.
// Restarting the trace before a step limits the count to that step.
size_t SetTextureCalls() {
    size_t n = 0;
    for (const std::string& line : D3d9TraceLines())
        n += line.rfind("SetTexture(", 0) == 0;
    return n;
}

} // namespace

// Checks skipped levels and byte counts for several sizes and flags, then the placeholder and the
// release of ids.
TEST_F(DxTextures, CreationSizesLevelsAndPlaceholders) {
    DxContext* c = Open();
    struct Case {
        const char* what;
        uint32_t width, height, levels, flags, format, reduction;
        // Worked out by hand: 4 x 4 at 32 bits is 64 bytes, and 64 * 4 / 3 gives 85. Skipping one
        // level of 64 x 64 leaves 4096 * 4 / 3 = 5461.
        uint32_t skipped, bytes;
    } cases[] = {
        {"three-level 64 x 64", 64, 64, 3, 0, GR_FORMAT_ARGB8888, 0, 0, 21845},
        {"one level ignores the skipped levels", 64, 64, 1, 0, GR_FORMAT_ARGB8888, 2, 0, 16384},
        {"4 x 4 is never reduced", 4, 4, 3, 0, GR_FORMAT_ARGB8888, 2, 0, 85},
        {"flag 0x8 skips one fewer", 64, 64, 7, 0x8, GR_FORMAT_ARGB8888, 2, 1, 5461},
        {"flag 0x10 never reduced", 64, 64, 7, 0x10, GR_FORMAT_ARGB8888, 2, 0, 21845},
        {"reduction 2", 64, 64, 7, 0, GR_FORMAT_ARGB8888, 2, 2, 1365},
    };
    uint32_t id = 100;
    for (const Case& k : cases) {
        c->detailReduction = k.reduction;
        AddTexture(id, k.width, k.height, k.levels, k.flags, k.format);
        CDxTexture* t = IDxTextureCreate(c, id);
        EXPECT_EQ(t->skipped, k.skipped) << k.what;
        EXPECT_EQ(t->bytes, k.bytes) << k.what;
        EXPECT_EQ(t->texture->GetLOD(), k.skipped) << k.what;
        ++id;
    }
    c->detailReduction = 0;
    // "DXTA" has no device format: a 4 x 4 placeholder, never uploaded.
    AddTexture(id, 64, 64, 1, 0, 20, 8);
    // Compared after creation to show that the engine was not asked for pixels.
    uint32_t blts = Core().blts;
    CDxTexture* t = IDxTextureCreate(c, id);
    D3d9SurfaceDesc desc;
    t->texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.format, D3D9_FMT_A4R4G4B4);
    EXPECT_EQ(desc.width, 4u);
    EXPECT_EQ(Core().blts, blts);
    // Releasing an id without an object does nothing; with one, frees it.
    DxTestBuffer release;
    release.Release(DDI_ID_TEXTURE, 999);
    release.Release(DDI_ID_TEXTURE, 100);
    EXPECT_EQ(release.Run(), DDI_OK);
    EXPECT_EQ(c->texArray[100], nullptr);
}

TEST_F(DxTextures, BindingSetsOnlyChangedSamplers) {
    DxContext* c = Open();
    AddTexture(5, 8, 8, 1);
    AddTexture(6, 8, 8, 1);
    const uint32_t both[2] = {5, 6};
    IDxTextureBind(c, 2, both, 1.0f);
    // A texture counts towards the frame's bytes when first used in a later frame.
    IDxTextureUnbindAll(c);
    // Presenting moves to a new frame, so the next bind counts both textures.
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {1}), DDI_OK);
    D3d9TraceStart();
    IDxTextureBind(c, 2, both, 1.0f);
    EXPECT_EQ(SetTextureCalls(), 2u);
    EXPECT_EQ(c->frameTextureBytes, 2 * 8 * 8 * 4u);
    D3d9TraceStop();
    D3d9TraceStart();
    const uint32_t first[2] = {5, DDI_INVALID_ID};
    IDxTextureBind(c, 2, first, 0.5f);
    EXPECT_EQ(SetTextureCalls(), 1u) << "only sampler 1 is cleared";
    EXPECT_EQ(c->bound[1], DDI_INVALID_ID);
    D3d9TraceStop();
    D3d9TraceStart();
    // Texture 5 is still in sampler 0 and sampler 1 is already empty, so the new priority of 0.25
    // is not taken over either.
    IDxTextureBind(c, 2, first, 0.25f);
    EXPECT_EQ(SetTextureCalls(), 0u) << "the same ids set nothing";
    EXPECT_EQ(c->texArray[5]->priority, 1.0f) << "and touch nothing";
    IDxTextureUnbindAll(c);
    // Sampler 1 was cleared earlier, which leaves sampler 0 as the one call.
    EXPECT_EQ(SetTextureCalls(), 1u);
    D3d9TraceStop();
    // Preload: bits from the highest, each texture made and touched.
    DxTestBuffer preload;
    // Two words follow: the first is empty, the second has bits 3 and 1, meaning ids 32 + 3 and 32
    // + 1.
    preload.Words(DDI_CMD_PRELOAD_TEXTURES, {2, 0, (1u << 3) | (1u << 1)});
    EXPECT_EQ(preload.Run(), DDI_OK);
    // Stops the test on failure, because the next lines index the array up to 35.
    ASSERT_GT(c->texArray.size(), 35u);
    EXPECT_NE(c->texArray[35], nullptr);
    EXPECT_EQ(c->texList.back(), c->texArray[33]) << "33 touched after 35";
}

TEST_F(DxTextures, ChangedRectanglesAreClipped) {
    DxContext* c = Open();
    AddTexture(9, 16, 16, 2);
    IDxTextureCreate(c, 9);
    struct Case {
        uint32_t left, top, right, bottom;
        std::vector<std::vector<uint32_t>> seen;
    } cases[] = {
        {2, 3, 40, 8, {{2, 3, 16, 8}}},
        {5, 0, 5, 8, {}},
    };
    D3d9TraceStart();
    for (const Case& k : cases) {
        // Cleared per case so that a dropped rectangle shows up as an empty list.
        Core().changedRects.clear();
        DxTestBuffer b;
        b.Words(DDI_CMD_TEXTURE_CHANGED, {9, k.left, k.top, k.right, k.bottom});
        EXPECT_EQ(b.Run(), DDI_OK);
        EXPECT_EQ(Core().changedRects, k.seen) << k.left << ".." << k.right;
    }
    // The changed area is marked on the device texture once, as clipped.
    size_t marked = 0;
    for (const std::string& line : D3d9TraceLines())
        marked += line.rfind("AddDirtyRect(", 0) == 0 && line.find(", 2, 3, 16, 8)") != line.npos;
    EXPECT_EQ(marked, 1u);
    D3d9TraceStop();
}

TEST_F(DxTextures, KeepResidentTexturesArePrioritised) {
    DxContext* c = Open();
    // 0x200 is the keep-resident flag; texture 8 goes without it and keeps the default priority of
    // 0.
    AddTexture(7, 16, 16, 1, 0x200);
    AddTexture(8, 16, 16, 1);
    EXPECT_EQ(IDxTextureCreate(c, 7)->texture->GetPriority(), 1u);
    EXPECT_EQ(IDxTextureCreate(c, 8)->texture->GetPriority(), 0u);
}

TEST_F(DxTextures, BudgetTrimsTheFramesTextures) {
    DxContext* c = Open();
    for (uint32_t id = 1; id <= 6; ++id)
        AddTexture(id, 64, 64, 7);
    const uint32_t ids[6] = {1, 2, 3, 4, 5, 6};
    IDxTextureBind(c, 6, ids, 1.0f);
    // Without this the second bind would find the same ids in place and count nothing.
    IDxTextureUnbindAll(c);
    EXPECT_EQ(Command(DDI_CMD_PRESENT, {1}), DDI_OK);
    IDxTextureBind(c, 6, ids, 1.0f);
    EXPECT_EQ(c->frameTextureBytes, 6 * 21845u);
    // Surfaces alone at 7/8 of the budget: no step at all.
    c->budget = 8 * 21845;
    // Exactly 7/8, the first value at which the budget step returns early, although the total of
    // 13 shares is well over 8.
    IDxTextureBudget(c, 7 * 21845);
    EXPECT_EQ(c->reducedCount, 0u);
    // Over budget: at most four textures lose one level each.
    c->budget = 3 * 21845;
    // Each trim saves 21845 - 5461 = 16384 bytes. Four of them bring 131070 down to 65534, just
    // under the budget of 65535.
    IDxTextureBudget(c, 0);
    EXPECT_EQ(c->reducedCount, 4u);
    uint32_t reduced = 0;
    for (uint32_t id = 1; id <= 6; ++id)
        reduced += c->texArray[id]->skipped;
    // Together with the count of four, this shows one level lost per texture and not several from
    // the same one.
    EXPECT_EQ(reduced, 4u);
    IDxTextureUnbindAll(c);
}
