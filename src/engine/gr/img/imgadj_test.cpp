#include "engine/gr/img/imgalgotest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgadj_test {

using namespace algotest;

namespace {

class ImgAdjTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

ImgColorMatrix Identity() {
    ImgColorMatrix m;
    ImgAdjustMatrixIdentity(&m);
    return m;
}

// Every row adds the same constant to nothing: out = constant.
ImgColorMatrix Constant(float value) {
    ImgColorMatrix m = {};
    for (auto& row : m.m)
        row[3] = value;
    return m;
}

// Output blue takes input red and output red takes input blue.
ImgColorMatrix SwapRedBlue() {
    return {{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}};
}

void Adjust(std::vector<uint8_t>* level, unsigned format, Coord2u dims, const ImgColorMatrix& m) {
    uint8_t* levels[1] = {level->data()};
    ImgAdjustColor(levels, format, dims, 1, &m);
}

uint32_t SwapRB(uint32_t p) {
    return (p & 0xFF00FF00u) | ((p >> 16) & 0xFF) | ((p & 0xFF) << 16);
}

std::vector<uint8_t> ColorBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
    std::vector<uint8_t> b(8);
    StoreU16(b.data(), c0);
    StoreU16(b.data() + 2, c1);
    StoreU32(b.data() + 4, indices);
    return b;
}

} // namespace

TEST_F(ImgAdjTest, MatrixStepsComposeInOrder) {
    ImgColorMatrix m = Identity();
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    }

    // contrast x (x - 128) + 128 + 256 x brightness
    ImgAdjustMatrixBrightnessContrast(0.25f, 0.5f, &m);
    for (unsigned r = 0; r < 3; ++r) {
        EXPECT_EQ(m.m[r][r], 0.5f);
        EXPECT_EQ(m.m[r][3], 128.0f); // (2 x 0.25 + 1 - 0.5) x 128
    }
    // A scale applied after: constants are scaled too.
    ImgAdjustMatrixScale(2.0f, 1.0f, 0.5f, &m);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[0][3], 256.0f);
    EXPECT_EQ(m.m[1][3], 128.0f);
    EXPECT_EQ(m.m[2][2], 0.25f);
    EXPECT_EQ(m.m[2][3], 64.0f);

    // Concat: m becomes a applied after m, the constant column included.
    ImgColorMatrix a = SwapRedBlue();
    a.m[0][3] = 1.0f;
    ImgAdjustMatrixConcat(a, &m);
    EXPECT_EQ(m.m[0][2], 0.25f); // new blue from old red's row
    EXPECT_EQ(m.m[0][3], 65.0f);
    EXPECT_EQ(m.m[2][0], 1.0f);

    ImgColorMatrix balance = Identity();
    ImgAdjustMatrixColorBalance(0.0f, 0.5f, -0.5f, 1.0f, &balance);
    EXPECT_EQ(balance.m[0][3], 0.0f);
    EXPECT_EQ(balance.m[1][3], 128.0f);
    EXPECT_EQ(balance.m[2][3], -128.0f);
}

TEST_F(ImgAdjTest, HsvRotatesChromaAndScalesGrey) {
    // No change: the stored constants make it the identity to about six digits.
    ImgColorMatrix m = Identity();
    ImgAdjustMatrixHsv(0.0f, 1.0f, 1.0f, &m);
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, 2e-6f) << r << "," << c;
    }
    // Saturation 0 leaves the grey axis only: every output is the mean of the inputs.
    m = Identity();
    ImgAdjustMatrixHsv(1.0f, 0.0f, 1.0f, &m);
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(m.m[r][c], 1.0f / 3, 2e-6f);
    }
    // Value 0.5 with saturation 1 halves grey: white becomes 127.
    m = Identity();
    ImgAdjustMatrixHsv(0.0f, 1.0f, 0.5f, &m);
    std::vector<uint8_t> px = {0xFF, 0xFF, 0xFF, 0x40};
    Adjust(&px, GR_FORMAT_ARGB8888, {1, 1}, m);
    EXPECT_NEAR(px[0], 127, 1);
    EXPECT_EQ(px[3], 0x40);
    // A hue turn of a full circle changes nothing but rounding.
    m = Identity();
    ImgAdjustMatrixHsv(6.2831853f, 1.0f, 1.0f, &m);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-5f);
}

// Identity keeps every uncompressed level, but "RGB 555" writes bit 15 as 0.
TEST_F(ImgAdjTest, IdentityKeepsUncompressedLevels) {
    const unsigned formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444,
                                GR_FORMAT_ARGB1555, GR_FORMAT_RGB888,   GR_FORMAT_RGB565,
                                GR_FORMAT_RGB555,   GR_FORMAT_AL88,     GR_FORMAT_AL44,
                                GR_FORMAT_AL8,      GR_FORMAT_L8};
    for (unsigned format : formats) {
        Chain chain(format, {16, 16}, 1);
        chain.Randomise(format);
        auto expected = chain.data[0];
        if (format == GR_FORMAT_RGB555) {
            for (size_t i = 1; i < expected.size(); i += 2)
                expected[i] &= 0x7F;
        }
        const ImgColorMatrix m = Identity();
        ImgAdjustColor(chain.Levels(), format, chain.dims, 1, &m);
        EXPECT_EQ(chain.data[0], expected) << "format " << format;
    }
}

// Constants past the ends clamp every colour to white or black; alpha is kept.
TEST_F(ImgAdjTest, ConstantsClampToWhiteAndBlack) {
    const struct {
        unsigned format;
        std::vector<uint8_t> pixel, white, black;
    } cases[] = {
        {GR_FORMAT_ARGB8888, {1, 2, 3, 0x44}, {0xFF, 0xFF, 0xFF, 0x44}, {0, 0, 0, 0x44}},
        {GR_FORMAT_XRGB8888, {9, 8, 7, 0x12}, {0xFF, 0xFF, 0xFF, 0x12}, {0, 0, 0, 0x12}},
        {GR_FORMAT_ARGB4444, {0x34, 0x52}, {0xFF, 0x5F}, {0x00, 0x50}},
        {GR_FORMAT_ARGB1555, {0x34, 0x92}, {0xFF, 0xFF}, {0x00, 0x80}},
        {GR_FORMAT_RGB888, {1, 2, 3}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
        {GR_FORMAT_RGB565, {0x34, 0x12}, {0xFF, 0xFF}, {0, 0}},
        {GR_FORMAT_RGB555, {0x34, 0x92}, {0xFF, 0x7F}, {0, 0}},
        {GR_FORMAT_AL88, {0x20, 0x99}, {0xFF, 0x99}, {0x00, 0x99}},
        {GR_FORMAT_AL44, {0x93}, {0x9F}, {0x90}},
        {GR_FORMAT_AL8, {0x20}, {0xFF}, {0x00}},
        {GR_FORMAT_L8, {0x80}, {0xFF}, {0x00}},
    };
    for (const auto& c : cases) {
        auto px = c.pixel;
        Adjust(&px, c.format, {1, 1}, Constant(255.99f));
        EXPECT_EQ(px, c.white) << "white, format " << c.format;
        px = c.pixel;
        Adjust(&px, c.format, {1, 1}, Constant(-256.0f));
        EXPECT_EQ(px, c.black) << "black, format " << c.format;
    }
}

TEST_F(ImgAdjTest, ArithmeticTruncates) {
    // Contrast 0, brightness 0: every channel (0 x 2 + 1 - 0) x 128 = 128.
    ImgColorMatrix m = Identity();
    ImgAdjustMatrixBrightnessContrast(0.0f, 0.0f, &m);
    std::vector<uint8_t> px = {0, 0x40, 0xFF, 0x77};
    Adjust(&px, GR_FORMAT_ARGB8888, {1, 1}, m);
    EXPECT_EQ(px, (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x77}));

    // 0.9999999 becomes 65535 in 16.16 (truncated), so white scales to 254.
    m = Identity();
    ImgAdjustMatrixScale(0.9999999f, 0.9999999f, 0.9999999f, &m);
    px = {0xFF, 0xFF, 0xFF, 0xFF};
    Adjust(&px, GR_FORMAT_ARGB8888, {1, 1}, m);
    EXPECT_EQ(px, (std::vector<uint8_t>{0xFE, 0xFE, 0xFE, 0xFF}));

    // Luminance formats weigh the three results: a red-only matrix gives 14443 / 65536 of L.
    m = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}}};
    px = {200};
    Adjust(&px, GR_FORMAT_L8, {1, 1}, m);
    EXPECT_EQ(px[0], (14443 * 200) >> 16);
}

// Four-colour end points that come out reversed are swapped with every index XORed by 1, so
// each pixel shows the adjusted version of its old colour.
TEST_F(ImgAdjTest, Dxt1ReversedEndpointsKeepEveryPixel) {
    const uint32_t indices = 0xE4E41B93u;
    auto block = ColorBlock(0xF800, 0x001F, indices); // red > blue: four colours
    uint32_t before[16], after[16];
    ImgDxtDecodeBlock(before, block.data(), DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    Adjust(&block, GR_FORMAT_DXT1, {4, 4}, SwapRedBlue());
    EXPECT_EQ(LoadU16(block.data()), 0xF800);
    EXPECT_EQ(LoadU16(block.data() + 2), 0x001F);
    EXPECT_EQ(LoadU32(block.data() + 4), indices ^ 0x55555555u);
    ImgDxtDecodeBlock(after, block.data(), DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(after[i], SwapRB(before[i])) << "pixel " << i;
}

// Three-colour blocks stay three-colour, so index 3 still means transparent in "DXT1"; the
// same holds for the colour block of the alpha formats, where index 3 is the average.
TEST_F(ImgAdjTest, ThreeColourBlocksKeepTheirMode) {
    const struct {
        unsigned format;
        unsigned alphaEnc;
        unsigned offset;
    } cases[] = {
        {GR_FORMAT_DXT1, DXT_ALPHA_ONEBIT, 0},
        {GR_FORMAT_DXT3, DXT_ALPHA_EXPLICIT, 8},
        {GR_FORMAT_DXT5, DXT_ALPHA_INTERPOLATED, 8},
    };
    const uint32_t indices = 0x1BE4C6F3u;
    for (const auto& c : cases) {
        std::vector<uint8_t> block(c.offset + 8, 0x5A);
        const auto color = ColorBlock(0x001F, 0xF800, indices); // blue <= red: three colours
        std::copy(color.begin(), color.end(), block.begin() + c.offset);
        uint32_t before[16], after[16];
        ImgDxtDecodeBlock(before, block.data(), c.alphaEnc, DXT_COLOR_PLAIN);
        Adjust(&block, c.format, {4, 4}, SwapRedBlue());
        ImgDxtDecodeBlock(after, block.data(), c.alphaEnc, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(after[i], SwapRB(before[i])) << "format " << c.format << " pixel " << i;
        for (unsigned i = 0; i < c.offset; ++i)
            EXPECT_EQ(block[i], 0x5A) << "alpha half byte " << i;
    }

    // A brightening that keeps the order keeps the indices; transparent texels stay clear.
    auto block = ColorBlock(0x0000, 0x8410, 0xFFFFFFFFu);
    ImgColorMatrix m = Identity();
    ImgAdjustMatrixBrightnessContrast(0.1f, 1.0f, &m);
    Adjust(&block, GR_FORMAT_DXT1, {4, 4}, m);
    EXPECT_LT(LoadU16(block.data()), LoadU16(block.data() + 2));
    uint32_t px[16];
    ImgDxtDecodeBlock(px, block.data(), DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    for (uint32_t p : px)
        EXPECT_EQ(p >> 24, 0u);
}

// End points that become equal in a four-colour block: every index 0, no texel turns clear.
TEST_F(ImgAdjTest, EqualEndpointsTakeIndexZero) {
    ImgColorMatrix grey = Identity();
    ImgAdjustMatrixBrightnessContrast(0.0f, 0.0f, &grey);
    auto block = ColorBlock(0xF800, 0x001F, 0xFFFFFFFFu);
    Adjust(&block, GR_FORMAT_DXT1, {4, 4}, grey);
    EXPECT_EQ(LoadU16(block.data()), LoadU16(block.data() + 2));
    EXPECT_EQ(LoadU32(block.data() + 4), 0u);

    std::vector<uint8_t> dxt5(16, 0x77);
    const auto color = ColorBlock(0xF800, 0x001F, 0xFFFFFFFFu);
    std::copy(color.begin(), color.end(), dxt5.begin() + 8);
    Adjust(&dxt5, GR_FORMAT_DXT5, {4, 4}, grey);
    EXPECT_EQ(LoadU32(dxt5.data() + 12), 0u);
    EXPECT_EQ(LoadU32(dxt5.data()), 0x77777777u);
}

TEST_F(ImgAdjTest, DxtlReencodesAdjustedBlocks) {
    const Coord2u dims = {8, 4};
    auto level = EncodeLevel(GR_FORMAT_DXTL, dims, [](unsigned x, unsigned) {
        return x < 4 ? 0xFF204060u : 0xFF808080u;
    });
    Adjust(&level, GR_FORMAT_DXTL, dims, Constant(255.99f));
    uint32_t px[16];
    for (unsigned block = 0; block < 2; ++block) {
        ImgDxtDecodeBlock(px, level.data() + 16 * block, DXT_ALPHA_INTERPOLATED,
                          DXT_COLOR_INTENSITY);
        for (uint32_t p : px)
            EXPECT_EQ(p, 0xFFFFFFFFu) << "block " << block;
    }
}

// The adjuster sees each level at its own size: {8, 2}, {4, 1}, {2, 1}, {1, 1}. Levels are
// exact-size heap blocks, so a wrong size either misses pixels or reads past the level.
TEST_F(ImgAdjTest, EveryLevelAtItsOwnSize) {
    Chain chain(GR_FORMAT_ARGB8888, {8, 2}, 4);
    for (auto& level : chain.data)
        std::fill(level.begin(), level.end(), 0);
    const ImgColorMatrix white = Constant(255.99f);
    ImgAdjustColor(chain.Levels(), GR_FORMAT_ARGB8888, chain.dims, 4, &white);
    const size_t pixels[4] = {16, 4, 2, 1};
    for (unsigned level = 0; level < 4; ++level) {
        ASSERT_EQ(chain.data[level].size(), 4 * pixels[level]);
        for (size_t i = 0; i < pixels[level]; ++i)
            EXPECT_EQ(LoadU32(chain.data[level].data() + 4 * i), 0x00FFFFFFu)
                << "level " << level << " pixel " << i;
    }
}

TEST_F(ImgAdjTest, RegistryAndBrokenCalls) {
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        const bool expected = format <= 6 || (format >= 8 && format <= 11) ||
                              (format >= 15 && format <= 19) || format == 21;
        EXPECT_EQ(ImgAdjustFind(format) != nullptr, expected) << "format " << format;
    }
    uint8_t bits[64] = {};
    uint8_t* levels[1] = {bits};
    const ImgColorMatrix m = Identity();
    const char* notColour = "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)";
    EXPECT_EXIT(ImgAdjustColor(levels, GR_FORMAT_A8, {1, 1}, 1, &m), ::testing::ExitedWithCode(1),
                Rx(notColour));
    EXPECT_EXIT(ImgAdjustColor(levels, GR_FORMAT_VU88, {1, 1}, 1, &m), ::testing::ExitedWithCode(1),
                Rx(notColour));
    EXPECT_EXIT(ImgAdjustColor(levels, GR_FORMAT_P8, {1, 1}, 1, &m), ::testing::ExitedWithCode(1),
                Rx("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)"));
    EXPECT_EXIT(ImgAdjustColor(levels, GR_FORMAT_R32F, {1, 1}, 1, &m), ::testing::ExitedWithCode(1),
                Rx("adj"));
    EXPECT_EXIT(ImgAdjustColor(levels, GR_FORMAT_ARGB8888, {1, 1}, 0, &m),
                ::testing::ExitedWithCode(1), Rx("levels"));
    EXPECT_EXIT(ImgAdjustColor(levels, GR_FORMAT_ARGB8888, {1, 1}, 1, nullptr),
                ::testing::ExitedWithCode(1), Rx("matrix"));
}

} // namespace imgadj_test
