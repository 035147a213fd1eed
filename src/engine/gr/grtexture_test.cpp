#include "engine/gr/grtexture.h"

#include "base/rtl/exeheap.h"
#include "engine/gr/grtest.h"
#include "engine/gr/img/imgmem.h"

#include <string>
#include <vector>

namespace {

class GrTexture : public GrRecorded {
protected:
    void TearDown() override {
        for (HGrTexture texture : m_handles)
            HandleClose(texture);
        GrRecorded::TearDown();
        EXPECT_EQ(IGrTextureGetCount(), 0u) << "every texture's data died with its handles";
        EXPECT_EQ(IGrTextureCubeGetCount(), 0u);
    }
    // An ARGB 8888 texture whose level 0 pixels are all `pixel`.
    HGrTexture Solid(Coord2u dims, uint32_t pixel, uint32_t flags) {
        std::vector<uint32_t> pixels(dims.x * dims.y, pixel);
        uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
        return Keep(GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, flags));
    }
    HGrTexture Keep(HGrTexture texture) {
        m_handles.push_back(texture);
        return texture;
    }
    static CIGrTexture2dData* Data(HGrTexture texture) {
        return IGrTexture2d(IGrTextureFromHandle(texture));
    }
    static const DdiCallbacks& Callbacks() { return *IGrDdiGetCallbacks(); }

    std::vector<HGrTexture> m_handles;
};

TEST(GrTextureFlags, NormalisationAddsTheImpliedFlags) {
    const struct {
        uint32_t given, stored;
    } cases[] = {
        {GR_TEXTURE_TRANSFER_OWNERSHIP, 0},
        {GR_TEXTURE_CURSOR, GR_TEXTURE_CURSOR | GR_TEXTURE_NO_MIPS | GR_TEXTURE_FULL_DETAIL},
        {DDI_TEXTURE_RENDER_TARGET, 0x10030},
        {GR_TEXTURE_NO_MIPS, GR_TEXTURE_NO_MIPS | GR_TEXTURE_FULL_DETAIL},
        {GR_TEXTURE_ENABLE_MODIFICATION, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE},
        {0x10110, 0x10130},
        {GR_TEXTURE_AVOID_DXT1 | GR_TEXTURE_REDUCE_LESS,
         GR_TEXTURE_AVOID_DXT1 | GR_TEXTURE_REDUCE_LESS},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IGrTextureNormaliseFlags(c.given), c.stored) << "flags " << std::hex << c.given;
}

TEST_F(GrTexture, DeviceFormatsFallBackInTheirOrder) {
    // Index 0 is the texture's own format, then its fallbacks best first; 23 ends every list.
    const std::vector<uint32_t> lists[GR_FORMATS] = {{2},
                                                     {5, 6, 3, 2, 4, 0},
                                                     {0},
                                                     {2, 0},
                                                     {0, 5, 6, 3, 2},
                                                     {6, 3, 2, 4, 1, 0},
                                                     {3, 5, 2, 4, 1, 0},
                                                     {5, 6, 3, 2, 4, 1, 0},
                                                     {8, 2, 0},
                                                     {8, 2, 0},
                                                     {8, 2, 0},
                                                     {8, 5, 6, 3, 2, 4, 1, 0},
                                                     {2, 0},
                                                     {3, 2, 0},
                                                     {},
                                                     {17, 3, 2, 0},
                                                     {2, 0},
                                                     {2, 0},
                                                     {2, 0},
                                                     {2, 0},
                                                     {19, 2, 0},
                                                     {5, 6, 3, 2, 4, 1, 0},
                                                     {5, 6, 3, 2, 4, 1, 0}};
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        if (format == GR_FORMAT_P8)
            continue; // paletted textures cannot be made; its list is checked without one
        const HGrTexture texture = Keep(GrTextureCreateEmpty(format, {8, 8}, 0, 0));
        // An empty texture shows the placeholder; a render target keeps its own format.
        HGrTexture target = Keep(GrTextureCreateRenderTargetFormat({8, 8}, format, 0));
        const uint32_t id = IGrTextureGetId(IGrTextureFromHandle(target));
        uint32_t got = 0, bits = 0;
        ASSERT_EQ(Callbacks().textureGetFormat(id, 0, &got, &bits), 1u);
        EXPECT_EQ(got, format);
        EXPECT_EQ(bits, ImgFmtGetBitsPerPixel(format));
        for (uint32_t i = 0; i <= lists[format].size(); ++i) {
            const bool inList = i < lists[format].size();
            EXPECT_EQ(Callbacks().textureGetFormat(id, i + 1, &got, &bits), inList ? 1u : 0u)
                << "format " << format << " index " << i + 1;
            EXPECT_EQ(got, inList ? lists[format][i] : GR_FORMATS);
        }
        const uint32_t emptyId = IGrTextureGetId(IGrTextureFromHandle(texture));
        ASSERT_EQ(Callbacks().textureGetFormat(emptyId, 0, &got, &bits), 1u);
        EXPECT_EQ(got, GR_FORMAT_DXT1) << "a texture without pixels is offered as the placeholder";
    }
    uint32_t candidate = 0;
    ASSERT_TRUE(IGrTextureFallbackFormat(GR_FORMAT_P8, 2, &candidate));
    EXPECT_EQ(candidate, 0u);
    EXPECT_FALSE(IGrTextureFallbackFormat(GR_FORMAT_P8, 3, &candidate));
}

TEST_F(GrTexture, LevelsAreCopiedAndTheChainCompleted) {
    const HGrTexture texture = Solid({8, 4}, 0xFF204060, 0);
    const CIGrTexture2dData* data = Data(texture);
    uint32_t dims[2], levels, flags;
    Callbacks().textureGetInfo(data->m_id, &dims, &levels, &flags);
    EXPECT_EQ(dims[0], 8u);
    EXPECT_EQ(dims[1], 4u);
    EXPECT_EQ(levels, 4u) << "8x4, 4x2, 2x1, 1x1";
    EXPECT_FALSE(data->m_deviceStale) << "reading the description clears the stale mark";

    // The back end reads the smallest level converted into its own buffer.
    uint32_t pixel = 0;
    Callbacks().textureBlt(data->m_id, &pixel, GR_FORMAT_ARGB8888, 4, 3);
    EXPECT_EQ(pixel, 0xFF204060u) << "mips of a solid image keep its colour";

    const HGrTexture single = Solid({4, 4}, 0xFFFFFFFF, GR_TEXTURE_NO_MIPS);
    Callbacks().textureGetInfo(Data(single)->m_id, &dims, &levels, &flags);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(flags, GR_TEXTURE_NO_MIPS | GR_TEXTURE_FULL_DETAIL);
}

TEST_F(GrTexture, TransferredLevelsAreAdoptedOrFreed) {
    // A chain laid out as the image library lays it out is kept; anything else is copied and
    // freed (the sanitizer reports a leak or a double free otherwise).
    uint8_t** chain = ImgMemAlloc(GR_FORMAT_ARGB8888, {4, 4}, 3, nullptr);
    memset(chain[0], 0x7F, 4 * 4 * 4);
    const HGrTexture adopted =
        Keep(GrTextureCreate(chain, GR_FORMAT_ARGB8888, {4, 4}, 3, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_EQ(Data(adopted)->m_bits, chain);

    uint8_t** partial = ImgMemAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    memset(partial[0], 0x7F, 4 * 4 * 4);
    const HGrTexture copied = Keep(
        GrTextureCreate(partial, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP));
    EXPECT_NE(Data(copied)->m_bits, partial);
    EXPECT_EQ(Data(copied)->m_levels, 3u);
}

TEST_F(GrTexture, WithoutPixelsTheBackEndGetsThePlaceholder) {
    const HGrTexture empty = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {64, 64}, 0, 0));
    const uint32_t id = Data(empty)->m_id;
    uint32_t dims[2], levels, flags;
    Callbacks().textureGetInfo(id, &dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(dims[1], 4u);
    EXPECT_EQ(levels, 1u);
    EXPECT_TRUE(flags & GR_TEXTURE_ENABLE_MODIFICATION) << "an empty texture is modifiable";
    uint32_t pixels[16] = {};
    Callbacks().textureBlt(id, pixels, GR_FORMAT_ARGB8888, 16, 0);
    // Eight 0xFF bytes: equal end colours, so every index selects the transparent entry.
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0x00FFFFFFu) << "the placeholder block decodes to transparent white";
}

TEST_F(GrTexture, CursorOfTheWrongSizeStaysEmpty) {
    const HGrTexture cursor = Solid({16, 16}, 0xFF000000, GR_TEXTURE_CURSOR);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(cursor)));
    EXPECT_FALSE(Data(cursor)->m_bits);
    const HGrTexture empty =
        Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {16, 16}, 0, GR_TEXTURE_CURSOR));
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(empty)));
    const HGrTexture good = Solid({32, 32}, 0xFF000000, GR_TEXTURE_CURSOR);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(good)));
    EXPECT_EQ(Data(good)->m_levels, 1u) << "a cursor has no mips";
}

TEST_F(GrTexture, RenderTargetsDescribeThemselves) {
    const struct {
        HGrTexture texture;
        uint32_t format, flags;
    } cases[] = {
        {GrTextureCreateRenderTarget({128, 64}, 1), GR_FORMAT_ARGB8888, 0x10130},
        {GrTextureCreateRenderTarget({128, 64}, 0), GR_FORMAT_XRGB8888, 0x10130},
        {GrTextureCreateRenderTargetFormat({128, 64}, GR_FORMAT_R32F, 1), GR_FORMAT_R32F, 0x10330},
    };
    for (const auto& c : cases) {
        Keep(c.texture);
        uint32_t dims[2], levels, flags;
        Callbacks().textureGetInfo(Data(c.texture)->m_id, &dims, &levels, &flags);
        EXPECT_EQ(dims[0], 128u);
        EXPECT_EQ(dims[1], 64u);
        EXPECT_EQ(levels, 1u);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(Data(c.texture)->GetFormat(), c.format);
    }
    // A new size makes the devices that hold the target drop it.
    const uint32_t id = Data(cases[0].texture)->m_id;
    DdiIdHeld(DeviceId(), DDI_ID_TEXTURE, id);
    GrTextureSetRenderTargetDesc(cases[0].texture, {256, 256}, GR_FORMAT_RGB565);
    GrDeviceFlush(m_device);
    EXPECT_NE(RecText().find("RELEASE idtype=10 id=" + std::to_string(id)), std::string::npos)
        << RecText();
    EXPECT_EQ(Data(cases[0].texture)->GetFormat(), GR_FORMAT_RGB565);
}

TEST_F(GrTexture, ChangedRectanglesReachTheHoldersAsOneUnion) {
    const HGrTexture texture = Solid({16, 16}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTexture2dData* data = Data(texture);
    uint32_t dims[2], levels, flags;
    Callbacks().textureGetInfo(data->m_id, &dims, &levels, &flags); // the back end has it now
    DdiIdHeld(DeviceId(), DDI_ID_TEXTURE, data->m_id);
    const uint32_t first[4] = {2, 3, 4, 5}, second[4] = {1, 4, 8, 6};
    data->MarkDirty(first);
    data->MarkDirty(second);
    GrDeviceFlush(m_device);
    ASSERT_EQ(RecCount(DDI_CMD_TEXTURE_CHANGED), 1u) << RecText();
    for (const RecRecord& record : RecRecords()) {
        if (record.type != DDI_CMD_TEXTURE_CHANGED)
            continue;
        EXPECT_EQ(record.words, (std::vector<uint32_t>{data->m_id, 1, 3, 8, 6}));
    }

    // A replacement drops the device copy instead, and no rectangle follows it.
    RecClear();
    data->MarkDirty(first);
    data->MarkReplaced();
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecCount(DDI_CMD_TEXTURE_CHANGED), 0u);
    EXPECT_EQ(RecCount(DDI_CMD_RELEASE), 1u) << RecText();
}

TEST_F(GrTexture, HandlesShareOrGetTheirOwnReference) {
    const HGrTexture fixed = Solid({4, 4}, 0, 0);
    const HGrTexture twin = Keep(GrTextureCreateHandle(fixed));
    EXPECT_EQ(IGrTextureFromHandle(twin), IGrTextureFromHandle(fixed))
        << "read-only data has one shared reference";

    const HGrTexture open = Solid({4, 4}, 0xFF102030, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture second = Keep(GrTextureCreateHandle(open));
    CIGrTexture* mine = IGrTextureFromHandle(second);
    EXPECT_NE(mine, IGrTextureFromHandle(open));
    EXPECT_EQ(IGrTexture2d(mine), Data(open));
    EXPECT_EQ(Data(open)->m_ownerCount, 2u);

    // The first change through one handle gives that handle data of its own.
    const uint32_t clones = IGrTextureGetCloneCount();
    IGrTextureMakeUnique(mine);
    EXPECT_EQ(IGrTextureGetCloneCount(), clones + 1);
    ASSERT_NE(mine->m_data, Data(open));
    EXPECT_EQ(Data(open)->m_ownerCount, 1u);
    EXPECT_EQ(IGrTexture2d(mine)->m_levels, 3u);
    EXPECT_EQ(memcmp(IGrTexture2d(mine)->m_bits[0], Data(open)->m_bits[0], 4 * 4 * 4), 0)
        << "the clone starts with the same pixels";
    IGrTextureMakeUnique(mine);
    EXPECT_EQ(IGrTextureGetCloneCount(), clones + 1) << "a sole owner changes its data in place";
}

TEST_F(GrTexture, ReleaseProcRunsWhenTheReferenceDies) {
    const HGrTexture texture = GrTextureCreateRenderTarget({8, 8}, 1);
    int calls = 0;
    IGrTextureSetReleaseProc(
        IGrTextureFromHandle(texture),
        [](CIGrTexture*, void* count) { ++*static_cast<int*>(count); }, &calls);
    HandleClose(texture);
    EXPECT_EQ(calls, 1);
}

uint32_t Pixel(const CIGrTexture2dData* data, uint32_t x, uint32_t y) {
    uint32_t pixel;
    memcpy(&pixel, data->m_bits[0] + 4 * (y * data->m_dims.x + x), 4);
    return pixel;
}

TEST_F(GrTexture, BlitsAreClippedToBothTextures) {
    const struct {
        Coord2u pos, sourceDims;
        uint32_t rect[4]; // the changed rectangle, all 0 when nothing changed
    } cases[] = {
        {{0, 0}, {8, 8}, {0, 0, 8, 8}}, // whole levels
        {{2, 2}, {4, 4}, {2, 2, 6, 6}},
        {{6, 5}, {4, 4}, {6, 5, 8, 8}}, // partly outside
        {{8, 8}, {4, 4}, {0, 0, 0, 0}}, // entirely outside
    };
    for (const auto& c : cases) {
        const HGrTexture dest = Solid({8, 8}, 0xFF000000, GR_TEXTURE_ENABLE_MODIFICATION);
        const HGrTexture source = Solid(c.sourceDims, 0xFF112233, 0);
        CIGrTexture2dData* data = Data(dest);
        uint32_t dims[2], levels, flags;
        data->GetDesc(dims, &levels, &flags);
        GrTextureCopy(dest, c.pos, source, 0);
        const bool changed = c.rect[2] != 0;
        EXPECT_EQ(data->m_changed, changed) << "blit at " << c.pos.x << "," << c.pos.y;
        if (!changed)
            continue;
        EXPECT_EQ(std::vector<uint32_t>(data->m_dirtyRect, data->m_dirtyRect + 4),
                  std::vector<uint32_t>(c.rect, c.rect + 4));
        EXPECT_EQ(Pixel(data, c.rect[0], c.rect[1]), 0xFF112233u);
        EXPECT_EQ(Pixel(data, c.rect[2] - 1, c.rect[3] - 1), 0xFF112233u);
        if (c.rect[0]) {
            EXPECT_EQ(Pixel(data, 0, 0), 0xFF000000u) << "outside the rectangle stays";
        }
        uint32_t smallest = 0;
        Callbacks().textureBlt(data->m_id, &smallest, GR_FORMAT_ARGB8888, 4, 3);
        EXPECT_NE(smallest, 0u) << "the smaller levels follow the blit";
    }
}

TEST_F(GrTexture, BlitIntoAnEmptyTextureZeroFillsAndReplaces) {
    const HGrTexture dest = Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB8888, {8, 8}, 0, 0));
    CIGrTexture2dData* data = Data(dest);
    uint32_t dims[2], levels, flags;
    data->GetDesc(dims, &levels, &flags);
    GrTextureCopy(dest, {4, 4}, Solid({4, 4}, 0xFF112233, 0), 0);
    ASSERT_TRUE(data->m_bits);
    EXPECT_EQ(Pixel(data, 0, 0), 0u);
    EXPECT_EQ(Pixel(data, 4, 4), 0xFF112233u);
    EXPECT_TRUE(data->m_deviceStale) << "new bits replace the texture";
    EXPECT_FALSE(data->m_changed);
}

TEST_F(GrTexture, SpentBudgetQueuesUntilTheEndOfTheFrame) {
    IGrTextureResetUpdateCount();
    const HGrTexture texture = Solid({4, 4}, 0xFF404040, GR_TEXTURE_ENABLE_MODIFICATION);
    CIGrTexture2dData* data = Data(texture);
    for (int i = 0; i < 60; ++i)
        GrTextureAdjust(texture, 0, 1, 0, 1, 1);
    EXPECT_EQ(IGrTextureGetUpdateCount(), 60u);
    data->m_deviceStale = false;
    GrTextureAdjust(texture, 0.5f, 1, 0, 1, 1);
    EXPECT_FALSE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    EXPECT_TRUE(data->m_deviceStale) << "a queued change drops the device copy at once";
    EXPECT_EQ(Pixel(data, 0, 0), 0xFF404040u);

    IGrTextureResetUpdateCount();
    IGrTextureEndFrame();
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    EXPECT_NE(Pixel(data, 0, 0), 0xFF404040u)
        << "the brightness change ran at the end of the frame";
    EXPECT_EQ(IGrTextureGetUpdateCount(), 1u);

    // Without a limit nothing waits.
    GrTextureSetUpdateLimit(0);
    for (int i = 0; i < 100; ++i)
        GrTextureAdjust(texture, 0, 1, 0, 1, 1);
    EXPECT_TRUE(IGrTextureIsReady(IGrTextureFromHandle(texture)));
    GrTextureSetUpdateLimit(1);
    IGrTextureResetUpdateCount();
}

TEST_F(GrTexture, QueuedBlitWaitsForItsSourceAndDiesWithItsTarget) {
    IGrTextureResetUpdateCount();
    const HGrTexture dest = Solid({4, 4}, 0xFF000000, GR_TEXTURE_ENABLE_MODIFICATION);
    const HGrTexture source = Solid({4, 4}, 0xFF123456, GR_TEXTURE_ENABLE_MODIFICATION);
    for (int i = 0; i < 60; ++i)
        GrTextureAdjust(source, 0, 1, 0, 1, 1);
    GrTextureAdjust(source, 0, 1, 0, 1, 1); // queued: the blit must come after it
    GrTextureCopy(dest, {0, 0}, source, 0);
    EXPECT_TRUE(Data(source)->HasMods());
    EXPECT_EQ(Pixel(Data(dest), 0, 0), 0xFF000000u);
    IGrTextureProcessPending(IGrTextureFromHandle(dest));
    EXPECT_EQ(Pixel(Data(dest), 0, 0), 0xFF000000u) << "the source's own change comes first";
    IGrTextureProcessPending(IGrTextureFromHandle(source));
    EXPECT_EQ(Pixel(Data(dest), 0, 0), 0xFF123456u);
    EXPECT_FALSE(Data(dest)->HasMods());

    // Closing the only handle of a texture with queued changes discards them.
    GrTextureAdjust(dest, 0.5f, 1, 0, 1, 1);
    ASSERT_TRUE(Data(dest)->HasMods());
    const uint32_t before = IGrTextureGetCount();
    HandleClose(dest);
    m_handles.erase(m_handles.begin());
    EXPECT_EQ(IGrTextureGetCount(), before - 1);
    IGrTextureResetUpdateCount();
    IGrTextureEndFrame();
}

TEST_F(GrTexture, TheLastLevelIsNeverRemoved) {
    uint8_t block[8] = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    uint8_t* dxtLevels[1] = {block};
    const struct {
        HGrTexture texture;
        uint32_t levelsAfter;
        Coord2u dimsAfter;
    } cases[] = {
        {Keep(
             GrTextureCreate(dxtLevels, GR_FORMAT_DXT1, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION)),
         0,
         {4, 4}},
        {Solid({8, 8}, 0, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_NO_MIPS), 1, {8, 8}},
        {Solid({8, 4}, 0xFF00FF00, GR_TEXTURE_ENABLE_MODIFICATION), 3, {4, 2}},
    };
    for (const auto& c : cases) {
        const uint32_t levelsBefore = Data(c.texture)->m_levels;
        GrTextureRemoveLevel(c.texture, 1);
        const CIGrTexture2dData* data = Data(c.texture);
        EXPECT_EQ(data->m_levels, c.levelsAfter ? c.levelsAfter : levelsBefore);
        EXPECT_EQ(data->m_dims.x, c.dimsAfter.x);
        EXPECT_EQ(data->m_dims.y, c.dimsAfter.y);
    }
    EXPECT_EQ(Pixel(Data(cases[2].texture), 3, 1), 0xFF00FF00u) << "the smaller levels are kept";
}

TEST_F(GrTexture, AlphaIsSampledFromTheLastLevelAtMost) {
    // One "DXT5" block: both alpha ends 200, every index 0; white colour.
    uint8_t block[16] = {200, 200, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    uint8_t* levels[1] = {block};
    const HGrTexture texture = Keep(GrTextureCreate(levels, GR_FORMAT_DXT5, {4, 4}, 1, 0));
    const float coord[2] = {0.5f, 0.5f};
    EXPECT_EQ(GrTextureSampleAlpha(texture, coord, 0), 200u);
    EXPECT_EQ(GrTextureSampleAlpha(texture, coord, 99), 200u) << "level clamped to the last";
}

TEST_F(GrTexture, CubeFacesAreReadOneLevelAtATime) {
    std::vector<uint32_t> pixels[6];
    uint8_t* chains[6][1];
    uint8_t** faces[6];
    for (uint32_t face = 0; face < 6; ++face) {
        pixels[face].assign(16, 0xFF000000 | (face + 1) * 0x20);
        chains[face][0] = reinterpret_cast<uint8_t*>(pixels[face].data());
        faces[face] = chains[face];
    }
    const HGrTexture cube = Keep(GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, {4, 4}, 1, 0));
    const CIGrTexture* texture = IGrTextureFromHandle(cube);
    const uint32_t id = IGrTextureGetId(texture);
    EXPECT_EQ(Callbacks().textureGetType(id), DDI_TEXTURE_CUBE);
    uint32_t dims[2], levels, flags;
    Callbacks().textureGetInfo(id, &dims, &levels, &flags);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(levels, 3u) << "the missing levels of every face are built";
    for (uint32_t face = 0; face < 6; ++face) {
        uint32_t pixel = 0;
        Callbacks().textureCubeBlt(id, face, &pixel, GR_FORMAT_ARGB8888, 4, 2);
        EXPECT_EQ(pixel, pixels[face][0]) << "face " << face;
    }
    EXPECT_EQ(IGrTextureCubeGetCount(), 1u);
    EXPECT_FALSE(texture->m_data->PrepareForModification()) << "cube textures never change";
    EXPECT_DEATH(Callbacks().textureBlt(id, nullptr, 0, 0, 0), "DDI_TEXTURE_2D");
    EXPECT_DEATH(GrTextureAdjust(cube, 0, 1, 0, 1, 1), "DDI_TEXTURE_2D");
    EXPECT_DEATH(
        GrTextureCubeCreate(faces, GR_FORMAT_ARGB8888, {4, 4}, 1, GR_TEXTURE_ENABLE_MODIFICATION),
        "GR_TEXTURE_ENABLE_MODIFICATION");
}

TEST_F(GrTexture, ContractViolationsAreFatal) {
    uint8_t pixels[64] = {};
    uint8_t* levels[1] = {pixels};
    EXPECT_DEATH(GrTextureCreate(levels, GR_FORMATS, {4, 4}, 1, 0), "format < GR_FORMATS");
    EXPECT_DEATH(GrTextureCreate(levels, GR_FORMAT_P8, {4, 4}, 1, 0), "IMG_FMT_PALETTED");
    EXPECT_DEATH(GrTextureCreate(levels, GR_FORMAT_A8, {6, 4}, 1, 0), "CheckDims");
    EXPECT_DEATH(GrTextureCreate(levels, GR_FORMAT_A8, {2, 2}, 1, 0), "CheckDims");
    EXPECT_DEATH(GrTextureCreateEmpty(GR_FORMAT_A8, {4, 4}, 2, 0), "GR_TEXTURE_FORCE_MIP_LEVELS");
    const HGrTexture plain = Solid({4, 4}, 0, 0);
    EXPECT_DEATH(GrTextureSetRenderTargetDesc(plain, {4, 4}, 0), "IsRenderTarget");
    EXPECT_DEATH(GrTextureAdjust(plain, 0, 1, 0, 1, 1), "GR_TEXTURE_ENABLE_MODIFICATION");
    const HGrTexture target = Keep(GrTextureCreateRenderTarget({4, 4}, 1));
    EXPECT_DEATH(GrTextureCopy(plain, {0, 0}, target, 0), "IsRenderTarget");
    EXPECT_DEATH(Callbacks().textureGetInfo(9999, nullptr, nullptr, nullptr), "");
}

} // namespace
