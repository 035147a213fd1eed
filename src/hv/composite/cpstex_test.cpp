// Texture composition and the texture cache against the graphics core on the recording back
// end: blits through a tint and a mask checked pixel by pixel, work-texture sizes, cape
// patterns, cache keys, reuse and placeholders.
#include <gtest/gtest.h>

#include <bit>

#include "hv/composite/cpstest.h"
#include "hv/const/constguild.h"

namespace {

using CpsTex = cpstest::CompositeTest;

// Both colours carry full alpha, so BLACK (0xFF000000) still differs from the 0 of a target pixel
// that nothing has drawn on.
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t SOURCE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_BLIT_SOURCE;

// Fills a row-major ARGB buffer by calling pixel once per texel, then creates a texture with one
// level from it. The callback is a plain function pointer, so a lambda passed here cannot capture
// anything. The caller closes the returned handle.
HGrTexture MakeTexture(Coord2u dims, uint32_t (*pixel)(uint32_t x, uint32_t y, Coord2u dims)) {
    // The product is widened to size_t first, so large dimensions cannot wrap in 32 bits.
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            pixels[size_t(y) * dims.x + x] = pixel(x, y, dims);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, SOURCE_FLAGS);
}

HModel ModelWithArmorTexture(HGrTexture armor) {
    // Every slot but the armour one stays null, so the model has just the one texture that these
    // tests draw on and read back.
    HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    textures[COMPOSITE_BLIT_ARMOR] = armor;
    const float origin[3] = {0, 0, 0};
    return ModelCreateFromSkeleton(u"", origin, 256, textures);
}

struct Layout {
    const ConstCompositeRect* rects;
    unsigned count;
    ConstCompositeRect box;
};

// Gathers a component's rectangles and the smallest box around them. With no rectangles the box
// stays inverted (left ~0, right 0), so check count before subtracting its sides.
Layout ComponentLayout(unsigned profession, unsigned sex, unsigned blit, unsigned component) {
    Layout layout{};
    layout.rects = ConstCompositeGetBlitRects(profession, sex, blit, component, &layout.count);
    // The box starts inside out, so the first rectangle replaces all four sides through min and
    // max.
    layout.box = {~0u, ~0u, 0, 0};
    for (unsigned i = 0; i < layout.count; ++i) {
        layout.box.left = std::min(layout.box.left, layout.rects[i].left);
        layout.box.top = std::min(layout.box.top, layout.rects[i].top);
        layout.box.right = std::max(layout.box.right, layout.rects[i].right);
        layout.box.bottom = std::max(layout.box.bottom, layout.rects[i].bottom);
    }
    return layout;
}

// Right and bottom are exclusive: a rectangle from 0 to 64 holds x = 63 but not 64. Each rectangle
// is tested rather than the box, because the box may also span gaps between them.
bool InRects(const Layout& layout, uint32_t x, uint32_t y) {
    for (unsigned i = 0; i < layout.count; ++i) {
        const ConstCompositeRect& r = layout.rects[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    }
    return false;
}

TEST(CpsTexSizes, WorkTexturesArePowersOfTwoAtLeastAsWideAsHigh) {
    struct Case {
        uint32_t width, height, expectWidth, expectHeight;
    };
    // Each side rounds up to a power of two, then the width is raised to the height if it is
    // smaller. 20 x 40 rounds to 32 x 64 and becomes 64 x 64, while 40 x 20 stays at 64 x 32
    // because the height is never raised to the width.
    const Case cases[] = {
        {20, 40, 64, 64}, {40, 20, 64, 32}, {64, 64, 64, 64}, {65, 3, 128, 4}, {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        uint32_t size[2];
        CompositeTexWorkSize(c.width, c.height, size);
        EXPECT_EQ(size[0], c.expectWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size[1], c.expectHeight) << c.width << " x " << c.height;
    }
}

TEST(CpsTexSizes, CapePatternsOneToThirteenHaveValuesOthersDrawNothing) {
    const float* nine = CompositeCapePatternValues(9);
    ASSERT_TRUE(nine);
    EXPECT_EQ(std::vector<float>(nine, nine + 5), (std::vector<float>{0.15f, 0, 0, 0, 0}));
    const float* thirteen = CompositeCapePatternValues(13);
    ASSERT_TRUE(thirteen);
    EXPECT_EQ(std::vector<float>(thirteen, thirteen + 5),
              (std::vector<float>{0.9f, 1.0f, 2.8f, 0.9f, 1.0f}));
    // The values just below and just above the range, the largest byte, and the largest unsigned
    // value, which is also what 0 - 1 wraps to.
    for (unsigned pattern : {0u, 14u, 255u, 0xFFFFFFFFu})
        EXPECT_FALSE(CompositeCapePatternValues(pattern)) << "pattern " << pattern;
}

// A red component whose mask lets the tint through on the box's upper half only: the tint
// (value 0, black) shows there and the untinted red below; outside the rectangles the
// target stays empty.
TEST_F(CpsTex, MaskedTintShowsOnlyWhereTheMaskAllows) {
    const unsigned profession = 1, sex = 0, component = 3;
    const Layout layout = ComponentLayout(profession, sex, COMPOSITE_BLIT_ARMOR, component);
    ASSERT_GT(layout.count, 0u);
    // Measured from the top of the box, not of the target. An odd height rounds down, leaving the
    // extra row in the untinted part.
    const uint32_t half = (layout.box.bottom - layout.box.top) / 2;
    // The component texture is the box rounded up to powers of two, so a box 100 wide would get a
    // texture 128 wide that still covers it.
    const Coord2u dims{std::bit_ceil(layout.box.right - layout.box.left),
                       std::bit_ceil(layout.box.bottom - layout.box.top)};
    // Static because the mask's lambda must convert to a function pointer and so cannot capture
    // half. It has to be set before MakeTexture runs the lambda.
    static uint32_t s_half;
    s_half = half;
    HGrTexture red = MakeTexture(dims, [](uint32_t, uint32_t, Coord2u) { return RED; });
    // Both mask values are white and differ in alpha alone, so alpha is what decides where the
    // tint shows.
    HGrTexture mask = MakeTexture(
        dims, [](uint32_t, uint32_t y, Coord2u) { return y < s_half ? 0xFFFFFFFFu : 0x00FFFFFFu; });
    HGrTexture target =
        CompositeTexCreateBlank(COMPOSITE_BLIT_ARMOR, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    // The blit takes a model rather than a texture. Putting target in the model's armour slot lets
    // the result be read straight from target.
    HModel model = ModelWithArmorTexture(target);
    CompositeTint black;
    black.set = true;
    const float values[5] = {0, 1, 0, 0, 0}; // saturation and value 0: black
    std::copy(values, values + 5, black.values);

    CompositeTexBlitTinted(model, red, profession, sex, COMPOSITE_BLIT_ARMOR, component, 0, 0,
                           black, mask);

    const std::vector<uint32_t> pixels = Pixels(target);
    // The loops below index up to 511 * 512 + 511, so a target of another size must stop the test
    // here.
    ASSERT_EQ(pixels.size(), 512u * 512u);
    unsigned wrong = 0;
    for (uint32_t y = 0; y < 512; ++y)
        for (uint32_t x = 0; x < 512; ++x) {
            // Texture row 0 lands on the top of the box, so the mask's split at s_half appears in
            // the target at box.top + half.
            const uint32_t expect =
                !InRects(layout, x, y) ? 0u : (y - layout.box.top < half ? BLACK : RED);
            // wrong counts every mismatch, but only the first five are printed, which keeps a
            // total failure from logging up to 262,144 pixels.
            if (pixels[size_t(y) * 512 + x] != expect && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                              << pixels[size_t(y) * 512 + x] << ", expected " << expect;
        }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Pixels(red)[0], RED) << "the component texture itself is never tinted";
    // The element type is spelled out because the list mixes texture and model handles, from which
    // no common type would be deduced.
    for (HandleRec* h : {red, mask, target, model})
        HandleClose(h);
}

TEST_F(CpsTex, UnmaskedTintCoversTheWholeComponentAndPlainBlitsCopy) {
    const unsigned profession = 2, sex = 1, component = 5;
    const Layout layout = ComponentLayout(profession, sex, COMPOSITE_BLIT_ARMOR, component);
    const Coord2u dims{std::bit_ceil(layout.box.right - layout.box.left),
                       std::bit_ceil(layout.box.bottom - layout.box.top)};
    HGrTexture red = MakeTexture(dims, [](uint32_t, uint32_t, Coord2u) { return RED; });
    CompositeTint black;
    black.set = true;
    const float values[5] = {0, 1, 0, 0, 0}; // saturation and value 0: black
    std::copy(values, values + 5, black.values);
    struct Case {
        bool tinted;
        uint32_t inside;
    };
    // Each case draws on a fresh target, so the plain blit cannot pass or fail on pixels left by
    // the tinted one.
    for (const Case& c : {Case{true, BLACK}, Case{false, RED}}) {
        HGrTexture target =
            CompositeTexCreateBlank(COMPOSITE_BLIT_ARMOR, 0, GR_TEXTURE_ENABLE_MODIFICATION);
        HModel model = ModelWithArmorTexture(target);
        if (c.tinted)
            CompositeTexBlitTinted(model, red, profession, sex, COMPOSITE_BLIT_ARMOR, component, 0,
                                   0, black, nullptr);
        else
            CompositeTexBlit(model, red, profession, sex, COMPOSITE_BLIT_ARMOR, component, 0, 0);
        const std::vector<uint32_t> pixels = Pixels(target);
        // Two opposite corners of the first rectangle stand for the whole. The far corner is at
        // right - 1 and bottom - 1, as those sides are exclusive.
        const ConstCompositeRect& r = layout.rects[0];
        EXPECT_EQ(pixels[size_t(r.top) * 512 + r.left], c.inside) << "tinted " << c.tinted;
        EXPECT_EQ(pixels[size_t(r.bottom - 1) * 512 + r.right - 1], c.inside);
        HandleClose(model);
        HandleClose(target);
    }
    EXPECT_EQ(Pixels(red)[0], RED);
    HandleClose(red);
}

TEST_F(CpsTex, BlankTexturesTakeTheBlitFormatAndHalveAtHalfResolution) {
    for (unsigned resolution : {0u, 1u}) {
        HGrTexture cape = CompositeCreateCapeTexture(resolution);
        CIGrTextureData* data = IGrTextureFromHandle(cape)->m_data;
        // Resolution acts as a shift: 0 gives 256 x 128 and 1 gives 128 x 64.
        EXPECT_EQ(data->m_dims.x, 256u >> resolution);
        EXPECT_EQ(data->m_dims.y, 128u >> resolution);
        EXPECT_EQ(data->m_format, GR_FORMAT_DXT5);
        HandleClose(cape);
    }
}

TEST_F(CpsTex, CacheSharesByKeyAndKeepsReducedRequestsApart) {
    LoadStandard();
    const uint32_t file = 0x50000;
    // The two images differ in both size and colour, so a request shows which file it was served
    // from.
    PutImage(file, 8, 8, RED);
    PutImage(file + 1, 4, 4, BLACK);
    // Starts true so that the check after the call proves the cache wrote false.
    bool missing = true;
    HGrTexture a = CompositeTexCacheGet(file, CPS_CACHE_PLACEHOLDER, &missing);
    EXPECT_FALSE(missing);
    HGrTexture b = CompositeTexCacheGet(file, 0, &missing);
    // The shared texture data is compared, not the handles. The first request had the placeholder
    // flag and the second did not, so that flag does not split the key.
    EXPECT_EQ(IGrTextureFromHandle(a)->m_data, IGrTextureFromHandle(b)->m_data)
        << "one decode for every request of the file";
    HGrTexture reduced = CompositeTexCacheGet(file, CPS_CACHE_REDUCED, &missing);
    Coord2u dims{};
    EXPECT_EQ(Pixels(reduced, &dims)[0], BLACK) << "flags 1 load the reduced variant, id + 1";
    EXPECT_EQ(dims.x, 4u);
    // One entry for the full texture, shared by a and b, and one for the reduced request.
    EXPECT_EQ(CompositeTexCacheCount(), 2u);
    for (HandleRec* h : {a, b, reduced})
        HandleClose(h);
    CompositeTexCacheClear();
    EXPECT_EQ(CompositeTexCacheCount(), 0u);
}

TEST_F(CpsTex, MissingFilesAreLoggedByTheIdLoaded) {
    LoadStandard();
    // Created before the request so that it is listening when the message is logged.
    cpstest::LogCount log;
    HGrTexture reduced = CompositeTexCacheGet(0x50010, CPS_CACHE_REDUCED, nullptr);
    // 327697 is 0x50011, one above the id asked for.
    EXPECT_EQ(log.Count("Composite texture file 327697 missing."), 1u) << "0x50011, the reduced id";
    HandleCloseIfOpen(reduced);
}

// A full-resolution texture whose file is missing shows its reduced variant scaled up at once,
// stays a placeholder until the file arrives, and is then replaced by the sharp one.
TEST_F(CpsTex, PlaceholderUpscalesTheReducedVariantUntilTheFileArrives) {
    LoadStandard();
    const uint32_t file = 0x50020;
    // Only the reduced variant, id + 1, is stored at first; the full file is added further down.
    PutImage(file + 1, 4, 4, RED);
    bool missing = false;
    HGrTexture placeholder = CompositeTexCacheGet(file, CPS_CACHE_PLACEHOLDER, &missing);
    EXPECT_TRUE(missing);
    Coord2u dims{};
    EXPECT_EQ(Pixels(placeholder, &dims)[0], RED);
    EXPECT_EQ(dims.x, 8u) << "twice the reduced image";
    HGrTexture again = CompositeTexCacheGet(file, 0, &missing);
    EXPECT_TRUE(missing) << "still not in the archive";
    // 16 pixels wide, unlike the 8 of the upscaled placeholder, so the width alone tells whether
    // the sharp texture replaced it.
    PutImage(file, 16, 16, BLACK);
    HGrTexture sharp = CompositeTexCacheGet(file, 0, &missing);
    EXPECT_FALSE(missing);
    EXPECT_EQ(Pixels(sharp, &dims)[0], BLACK);
    EXPECT_EQ(dims.x, 16u);
    for (HandleRec* h : {placeholder, again, sharp})
        HandleClose(h);
}

// The cape's base art of shape 0, green; its pattern art grey "DXT5" (as the cape) with its
// mask in the low alpha half, which the pattern step expands.
class CpsCape : public cpstest::CompositeTest {
protected:
    void SetUp() override {
        CompositeTest::SetUp();
        LoadStandard();
        const ConstGuildCapeShape* shape = ConstGuildGetCapeShape(0);
        PutImage(shape->base, 256, 128, 0xFF40A060);
        PutFile(shape->pattern, cpstest::Dxt5(256, 128, 0x40, 0x8410));
        // Read once, as frames would have done before a cape is drawn.
        for (uint32_t file : {shape->base, shape->pattern}) {
            HGrTexture texture = CompositeTexCacheGet(file, 0, nullptr);
            Pixels(texture);
            HandleClose(texture);
        }
    }
    // Draws on a new cape each time and returns its pixels, so two calls can be compared without
    // one drawing over the other. A null tabard leaves just the team colour.
    std::vector<uint32_t> Draw(uint32_t team, const uint32_t* tabard) {
        HGrTexture cape = CompositeCreateCapeTexture(0);
        CompositeDrawCape(cape, 0, tabard, team);
        std::vector<uint32_t> pixels = Pixels(cape);
        HandleClose(cape);
        return pixels;
    }
};

TEST_F(CpsCape, TeamColourAloneIsTheBaseTintedByThatColour) {
    const ConstGuildCapeShape* shape = ConstGuildGetCapeShape(0);
    HGrTexture base = CompositeTexCacheGet(shape->base, 0, nullptr);
    // Rebuilds the expected cape by hand in the cape's own format and size, so any loss from the
    // DXT5 format falls on both sides alike.
    HGrTexture expect =
        GrTextureCreateEmpty(GR_FORMAT_DXT5, {256, 128}, 0, GR_TEXTURE_ENABLE_MODIFICATION);
    GrTextureCopy(expect, {0, 0}, base, 0);
    const ConstColorAdjust* tint = ConstColorGetTeamTint(2);
    GrTextureAdjust(expect, tint->brightness, tint->scale, tint->hue, tint->saturation,
                    tint->value);
    const std::vector<uint32_t> drawn = Draw(2, nullptr), expected = Pixels(expect);
    // Two empty reads would compare equal, and the next check indexes element 0.
    ASSERT_FALSE(drawn.empty());
    ASSERT_FALSE(expected.empty());
    // The first pixel is compared alone to give a short hex message before the whole images are
    // compared.
    EXPECT_EQ(drawn[0], expected[0]) << std::hex << drawn[0] << " " << expected[0];
    EXPECT_EQ(drawn, expected);
    EXPECT_NE(Draw(2, nullptr), Draw(3, nullptr)) << "the colour decides the tint";
    HandleClose(expect);
    HandleClose(base);
}

TEST_F(CpsCape, PatternOutsideOneToThirteenDrawsNone) {
    const uint32_t plain[COMPOSITE_TABARD_WORDS] = {0x12, 0x34, 0x56, 0, 0, 0, 0};
    // Differs from plain in the last word only, index 6, which holds the pattern number.
    uint32_t patterned[COMPOSITE_TABARD_WORDS] = {0x12, 0x34, 0x56, 0, 0, 0, 1};
    const std::vector<uint32_t> none = Draw(0, plain);
    // Shows that a valid pattern changes the image; without this, the equality for pattern 14
    // would also hold if no pattern were ever drawn.
    EXPECT_NE(Draw(0, patterned), none) << "pattern 1 is drawn";
    patterned[6] = 14;
    EXPECT_EQ(Draw(0, patterned), none) << "pattern 14 is no pattern";
}

} // namespace
