/*
 * Drives the texture sheet through its own calls and checks the rectangles handed out, the
 * free-texel count and the shape of the split tree. The first two tests cover placement and
 * merging, the other two cover references that outlive the sheet and the copying of image pixels.
 * The order in which handles are closed matters, because destroying a rectangle reference is what
 * returns its space to the packer.
 */
#include "engine/gr/grtexsheet.h"

#include "base/rtl/exeheap.h"
#include "engine/gr/grtest.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>
#include <vector>

namespace {

using GrTextureSheetTest = GrRecorded;

// Four uint32_t leave no padding, so memcmp is a true value comparison, and v can be passed
// straight to the calls that fill in x0, y0, x1, y1.
struct Rect {
    uint32_t v[4];
    bool operator==(const Rect& other) const { return !memcmp(v, other.v, sizeof(v)); }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.v[0] << ", " << r.v[1] << ", " << r.v[2] << ", " << r.v[3] << "}";
}

// Reaches past the handle for the exact free count and the tree; the reference is valid only while
// the sheet lives.
CIGrRectangleSheet& Packer(HGrTextureSheet sheet) {
    return HandleLookupAs<CIGrTextureSheet>(sheet, GR_KEY_TEXTURE_SHEET)->m_packer;
}

TEST_F(GrTextureSheetTest, SplitsAndMergesBack) {
    HGrTextureSheet sheet = GrTextureSheetCreate({64, 64});
    Rect rect;
    HGrTexture whole = GrTextureSheetAllocate(sheet, {64, 64}, rect.v);
    ASSERT_TRUE(whole);
    EXPECT_EQ(rect, (Rect{{0, 0, 64, 64}}));
    EXPECT_FALSE(Packer(sheet).m_root->child[0]) << "an exact fit takes the root unsplit";
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1u);
    EXPECT_FALSE(GrTextureSheetAllocate(sheet, {1, 1}, rect.v));
    HandleClose(whole);
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 0u);

    // The three sizes tile the 64x64 sheet exactly: 512 + 512 + 3072 = 4096 texels. The two 32x16
    // pieces share the top 16 rows and the last one takes the 48 rows below.
    struct Step {
        Coord2u size;
        Rect rect;
    } steps[] = {
        {{32, 16}, {{0, 0, 32, 16}}},
        {{32, 16}, {{32, 0, 64, 16}}},
        {{64, 48}, {{0, 16, 64, 64}}},
    };
    std::vector<HGrTexture> placed;
    for (const Step& step : steps) {
        placed.push_back(GrTextureSheetAllocate(sheet, step.size, rect.v));
        ASSERT_TRUE(placed.back());
        EXPECT_EQ(rect, step.rect) << step.size.x << "x" << step.size.y;
    }
    EXPECT_EQ(GrTextureSheetIsFull(sheet), 1u);
    EXPECT_EQ(GrTextureSheetHasRoom(sheet, {1, 1}), 0u);
    for (HGrTexture texture : placed)
        HandleClose(texture);
    CIGrRectangleSheet& packer = Packer(sheet);
    EXPECT_FALSE(packer.m_root->child[0]) << "every split merged back into the root";
    EXPECT_EQ(packer.m_freeTexels, 64u * 64u);
    HandleClose(sheet);
}

TEST_F(GrTextureSheetTest, HasRoomAgreesWithAllocateOnAFragmentedSheet) {
    HGrTextureSheet sheet = GrTextureSheetCreate({64, 64});
    Rect rect;
    HGrTexture quarters[4];
    for (HGrTexture& quarter : quarters)
        quarter = GrTextureSheetAllocate(sheet, {32, 32}, rect.v);
    EXPECT_EQ(rect, (Rect{{32, 32, 64, 64}}));
    // Two diagonal quarters free: half the texels, but no 64x32 or 32x64 rectangle.
    HandleClose(quarters[0]);
    HandleClose(quarters[3]);
    // 33x8 is one texel too wide for a free quarter, and 64x1 needs the full width, which neither
    // quarter has.
    const Coord2u sizes[] = {{64, 32}, {32, 64}, {32, 32}, {16, 32}, {33, 8}, {8, 8}, {64, 1}};
    for (const Coord2u& size : sizes) {
        // Asked before allocating, so that both calls see the same tree; closing the texture
        // restores it for the next size.
        const uint32_t room = GrTextureSheetHasRoom(sheet, size);
        HGrTexture texture = GrTextureSheetAllocate(sheet, size, rect.v);
        EXPECT_EQ(room, texture ? 1u : 0u) << size.x << "x" << size.y;
        if (texture)
            HandleClose(texture);
    }
    EXPECT_EQ(Packer(sheet).m_freeTexels, 2u * 32u * 32u) << "trials leave nothing behind";
    HandleClose(quarters[1]);
    HandleClose(quarters[2]);
    HandleClose(sheet);
}

TEST_F(GrTextureSheetTest, RectanglesOutliveTheirSheet) {
    HGrTextureSheet sheet = GrTextureSheetCreate({32, 32});
    Rect rect;
    HGrTexture texture = GrTextureSheetAllocate(sheet, {8, 8}, rect.v);
    HGrTexture sheetTexture = GrTextureSheetGetTexture(sheet);
    EXPECT_EQ(IGrTextureFromHandle(texture)->m_data, IGrTextureFromHandle(sheetTexture)->m_data);
    EXPECT_TRUE(IGrTextureFromHandle(texture)->m_data->IsRenderTarget());
    HandleClose(sheet);
    HandleClose(sheetTexture);
    // With the sheet and its texture handle closed, the rectangle's own reference has to keep the
    // shared data alive for this read.
    EXPECT_EQ(IGrTextureFromHandle(texture)->m_data->m_dims.x, 32u) << "the texture lives on";
    HandleClose(texture);
}

TEST_F(GrTextureSheetTest, ImagesAreCopiedIntoTheirRectangle) {
    CIGrTextureSheet* sheet =
        IGrTextureSheetCreate({16, 16}, GR_FORMAT_ARGB4444, GR_TEXTURE_NO_MIPS);
    uint8_t** image = ImgMemAlloc(GR_FORMAT_ARGB4444, {8, 4}, 1, nullptr);
    for (uint32_t i = 0; i < 8 * 4; ++i) {
        // Low byte first: pixel i reads back as 0xA000 + i, so a value tells which source pixel it
        // came from.
        image[0][2 * i] = uint8_t(i);
        image[0][2 * i + 1] = 0xA0;
    }
    Rect first, second;
    CIGrTexture* a =
        IGrTextureSheetAddImage(sheet, {8, 4}, image, GR_FORMAT_ARGB4444, {8, 4}, 1, first.v);
    CIGrTexture* b =
        IGrTextureSheetAddImage(sheet, {5, 3}, image, GR_FORMAT_ARGB4444, {8, 4}, 1, second.v);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(first, (Rect{{0, 0, 8, 4}}));
    EXPECT_EQ(second, (Rect{{0, 4, 5, 7}})) << "a shorter row stacks below";
    const CIGrTexture2dData* data = IGrTexture2d(a);
    ASSERT_TRUE(data->m_bits);
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = data->m_bits[0] + 2 * (y * 16 + x);
        return uint32_t(p[0] | p[1] << 8);
    };
    // Column 3 of row 2 in an image 8 wide is pixel 2 * 8 + 3 = 19; pixel 20 is looked for four
    // rows lower, where the second rectangle starts.
    EXPECT_EQ(pixel(3, 2), 0xA000u + 19);
    EXPECT_EQ(pixel(4, 4 + 2), 0xA000u + 20) << "the top-left 5x3 of the image";
    EXPECT_EQ(pixel(5, 4 + 2), 0u) << "outside the rectangle";
    EXPECT_EQ(pixel(0, 4 + 3), 0u);
    MemFree(image);
    IGrTextureSheetDestroy(sheet);
    a->Release();
    b->Release();
}

} // namespace
