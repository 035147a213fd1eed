/*
 * Checks mip-map building against values worked out by hand, from single pixel groups up to whole
 * chains. Uncompressed formats go through Reduce, which packs pixels, builds one level and unpacks
 * it; block formats go through BlockChain, which encodes level 0 and builds the rest, after which
 * the tests decode the levels they check. Both helpers replace the storage of level 0 and must
 * then refresh its pointer before calling ImgMipBuild. The fixture runs ImgStartup before each
 * test, and the reducer lookups depend on that set-up. The last test covers the registry and the
 * calls that must stop the program.
 */
#include "engine/gr/img/imgalgotest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgmip_test {

using namespace algotest;

namespace {

// SetUp runs once per test, so ImgStartup has to tolerate repeated calls within one process.
class ImgMipTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

constexpr uint32_t RED = 0xFFFF0000u;
constexpr uint32_t GREEN = 0xFF00FF00u;
constexpr uint32_t BLUE = 0xFF0000FFu;
constexpr uint32_t WHITE = 0xFFFFFFFFu;

// Meant for formats whose pixels fill whole bytes; the block tests do not use it.
unsigned PixelBytes(unsigned format) {
    return ImgFmtGetBitCount(format) / 8;
}

// Writes the lowest byte first, the order in which the reducers load pixels, and drops bits above
// the pixel size. Rows are packed without gaps.
std::vector<uint8_t> PackPixels(unsigned format, const std::vector<uint32_t>& pixels) {
    const unsigned bytes = PixelBytes(format);
    std::vector<uint8_t> out(pixels.size() * bytes);
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (unsigned b = 0; b < bytes; ++b)
            out[i * bytes + b] = uint8_t(pixels[i] >> (8 * b));
    }
    return out;
}

// The index counts pixels from the start of a packed level, so it suits levels built with null row
// lengths.
uint32_t PixelAt(unsigned format, const std::vector<uint8_t>& level, size_t index) {
    const unsigned bytes = PixelBytes(format);
    uint32_t value = 0;
    for (unsigned b = 0; b < bytes; ++b)
        value |= uint32_t(level[index * bytes + b]) << (8 * b);
    return value;
}

// Builds level 1 of a one-level source and returns its pixels.
std::vector<uint32_t> Reduce(unsigned format, Coord2u dims, const std::vector<uint32_t>& pixels) {
    Chain chain(format, dims, 2);
    chain.data[0] = PackPixels(format, pixels);
    // The assignment above gives level 0 new storage, so the pointer handed to ImgMipBuild must be
    // taken again.
    chain.ptrs[0] = chain.data[0].data();
    // Null row lengths match the gap-free packing of PackPixels.
    ImgMipBuild(chain.Levels(), format, dims, nullptr, 1, 2);
    const Coord2u next = LevelDims(dims, 1);
    std::vector<uint32_t> out;
    for (size_t i = 0; i < size_t(next.x) * next.y; ++i)
        out.push_back(PixelAt(format, chain.data[1], i));
    return out;
}

// Block level of dims whose pixels come from pixelAt, reduced through the whole chain.
template <class F> Chain BlockChain(unsigned format, Coord2u dims, unsigned levels, F pixelAt) {
    Chain chain(format, dims, levels);
    chain.data[0] = EncodeLevel(format, dims, pixelAt);
    chain.ptrs[0] = chain.data[0].data();
    // One level is provided, so levels 1 to levels - 1 are built, each from re-encoded blocks
    // rather than from the original pixels.
    ImgMipBuild(chain.Levels(), format, dims, nullptr, 1, levels);
    return chain;
}

} // namespace

// One destination pixel from a 2x2 group (top-left, top-right, bottom-left, bottom-right) or
// a pair, by each format's rule.
TEST_F(ImgMipTest, PixelRulesPerFormat) {
    // The dims select the reducer: {2, 2} halves both sides, {2, 1} the width and {1, 2} the
    // height. The 565 case works out per field as red (31 + 31 + 2) / 4 = 16, green (63 + 2) / 4 =
    // 16 and blue (1 + 1 + 2) / 4 = 1, which packs to 0x8201.
    const struct {
        const char* what;
        unsigned format;
        // Has to reduce to a single pixel, since one expected value is compared.
        Coord2u dims;
        std::vector<uint32_t> pixels;
        // In the format's own bit layout, with any alpha included.
        uint32_t expected;
    } cases[] = {
        {"equal alphas: plain rounding",
         GR_FORMAT_ARGB8888,
         {2, 2},
         {0xFF000000, 0xFF000000, 0xFF000000, 0xFF030303},
         0xFF010101},
        {"transparent white does not lighten red",
         GR_FORMAT_ARGB8888,
         {2, 2},
         {0xFFFF0000, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
         0x3FFF0000},
        {"colour weighted by alpha",
         GR_FORMAT_ARGB8888,
         {2, 2},
         {0x80FF0000, 0x4000FF00, 0, 0},
         0x30AA5500},
        {"pair weighted", GR_FORMAT_ARGB8888, {2, 1}, {0xFFFF0000, 0x00FFFFFF}, 0x7FFF0000},
        {"pair rounding", GR_FORMAT_ARGB8888, {1, 2}, {0xFF000000, 0xFF000001}, 0xFF000001},
        {"X byte weighted as alpha",
         GR_FORMAT_XRGB8888,
         {2, 2},
         {0xFFFF0000, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
         0x3FFF0000},
        {"4-bit weighted", GR_FORMAT_ARGB4444, {2, 2}, {0xFF00, 0x0FFF, 0x0FFF, 0x0FFF}, 0x3F00},
        {"4-bit plain", GR_FORMAT_ARGB4444, {2, 2}, {0xF001, 0xF001, 0xF002, 0xF002}, 0xF002},
        {"one opaque: its colour, transparent",
         GR_FORMAT_ARGB1555,
         {2, 2},
         {0x801F, 0x7C00, 0x03E0, 0x0000},
         0x001F},
        {"two opaque: average truncated, opaque",
         GR_FORMAT_ARGB1555,
         {2, 2},
         {0x801F, 0x8010, 0x7C00, 0x0000},
         0x8017},
        {"three opaque: opaque",
         GR_FORMAT_ARGB1555,
         {2, 2},
         {0x8001, 0x8002, 0x8002, 0x7C00},
         0x8001},
        {"all opaque: plain", GR_FORMAT_ARGB1555, {2, 2}, {0x8001, 0x8001, 0x8002, 0x8002}, 0x8002},
        {"all clear: plain", GR_FORMAT_ARGB1555, {2, 2}, {0x0003, 0, 0, 0}, 0x0001},
        {"pair: the opaque pixel whole", GR_FORMAT_ARGB1555, {2, 1}, {0x7C00, 0x801F}, 0x801F},
        {"pair: the opaque pixel whole", GR_FORMAT_ARGB1555, {1, 2}, {0x83E0, 0x001F}, 0x83E0},
        {"bytes stay apart",
         GR_FORMAT_RGB888,
         {2, 2},
         {0x0100FF, 0x0100FF, 0x0100FF, 0x0000FE},
         0x0100FF},
        {"565 fields", GR_FORMAT_RGB565, {2, 2}, {0xF800, 0xF800, 0x07E1, 0x0001}, 0x8201},
        {"555 writes bit 15 as 0",
         GR_FORMAT_RGB555,
         {2, 2},
         {0xFC00, 0xFC00, 0xFC00, 0xFC00},
         0x7C00},
        {"luminance weighted", GR_FORMAT_AL88, {2, 2}, {0xFF10, 0x00FF, 0x00FF, 0x00FF}, 0x3F10},
        {"luminance nibble weighted", GR_FORMAT_AL44, {2, 2}, {0xF5, 0x0F, 0x0F, 0x0F}, 0x35},
        {"one byte", GR_FORMAT_AL8, {2, 2}, {1, 1, 2, 2}, 2},
        {"one byte", GR_FORMAT_L8, {2, 2}, {0, 0, 0, 3}, 1},
        {"one byte", GR_FORMAT_A8, {2, 2}, {255, 255, 255, 254}, 255},
    };
    for (const auto& c : cases) {
        const auto out = Reduce(c.format, c.dims, c.pixels);
        // Stops the test before out[0] is read if the level came back with the wrong size.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected) << c.what << ", format " << c.format;
    }
}

// A 1x8 level goes through ReduceHeight and an 8x1 level through ReduceWidth. The last L8 pair
// rounds up: (6 + 255 + 1) / 2 = 131.
TEST_F(ImgMipTest, SidesOfOneReduceAlongTheOtherSide) {
    EXPECT_EQ(Reduce(GR_FORMAT_L8, {1, 8}, {0, 1, 2, 3, 4, 5, 6, 255}),
              (std::vector<uint32_t>{1, 3, 5, 131}));
    // Each pair exercises one field: blue (1 + 2 + 1) / 2 = 2, red (31 + 0 + 1) / 2 = 16, a full
    // green pair that stays full, and green (1 + 0 + 1) / 2 = 1.
    EXPECT_EQ(Reduce(GR_FORMAT_RGB565, {8, 1},
                     {0x0001, 0x0002, 0xF800, 0x0000, 0x07E0, 0x07E0, 0x0020, 0x0000}),
              (std::vector<uint32_t>{0x0002, 0x8000, 0x07E0, 0x0020}));
}

TEST_F(ImgMipTest, AverageAndUnpremultiplyHelpers) {
    EXPECT_EQ(ImgMipAverage4(0xFFFF0000, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF), 0x3FFF0000u);
    // Equal alphas take the rounding path, so the blue byte is (128 + 129 + 1) / 2 = 129.
    EXPECT_EQ(ImgMipAverage2(0x80808080, 0x80808081), 0x80808081u);
    // Differing alphas truncate: they sum to 256, so alpha is 128, red 255 * 64 / 256 = 63 and
    // blue 255 * 192 / 256 = 191.
    EXPECT_EQ(ImgMipAverage2(0x40FF0000, 0xC00000FF), 0x803F00BFu);
    // Each colour is scaled by 255 / 128 and truncated, so 0x40, 0x20 and 0x10 become 127, 63 and
    // 31.
    EXPECT_EQ(ImgMipUnpremultiply(0x80402010), 0x807F3F1Fu);
    EXPECT_EQ(ImgMipUnpremultiply(0x00FFFFFF), 0x00FFFFFFu);
    // Alpha 16 sends red to 255 * 255 / 16 = 4064, which is clamped to 255, while 8 gives 127 and
    // 16 gives exactly 255.
    EXPECT_EQ(ImgMipUnpremultiply(0x10FF0810), 0x10FF7FFFu);
}

// Each level is made from the one just made, not from level 0.
TEST_F(ImgMipTest, EachLevelComesFromTheLevelAbove) {
    // The blue byte holds the pixel's index, so the first group is 0, 1, 4, 5 and averages to (10
    // + 2) / 4 = 3.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 16; ++i)
        pixels.push_back(0xFF000000 | i);
    Chain chain(GR_FORMAT_ARGB8888, {4, 4}, 3);
    chain.data[0] = PackPixels(GR_FORMAT_ARGB8888, pixels);
    chain.ptrs[0] = chain.data[0].data();
    ImgMipBuild(chain.Levels(), GR_FORMAT_ARGB8888, chain.dims, nullptr, 1, 3);
    const uint32_t level1[4] = {3, 5, 11, 13};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(LoadU32(chain.data[1].data() + 4 * i) & 0xFF, level1[i]) << "pixel " << i;
    EXPECT_EQ(LoadU32(chain.data[2].data()), 0xFF000008u); // (3 + 5 + 11 + 13 + 2) / 4

    // Starting later: level 1 provided, level 2 built from it.
    StoreU32(chain.data[1].data(), 0xFF000064);
    // Level 0 still holds the old pixels, so the result 32 can come only from the changed level 1.
    ImgMipBuild(chain.Levels(), GR_FORMAT_ARGB8888, chain.dims, nullptr, 2, 3);
    EXPECT_EQ(LoadU32(chain.data[2].data()), 0xFF000020u); // (100 + 5 + 11 + 13 + 2) / 4
}

// Row lengths in bytes per level; the gap bytes after each row are never written.
TEST_F(ImgMipTest, RowLengthsLeaveGapsAlone) {
    // Source rows are 16 pixel bytes plus a gap of 4, destination rows 8 plus 4. The 0xCD fill
    // makes a stray write into a gap visible, and a wrong source row length would mix it into the
    // averages.
    std::vector<uint8_t> source(20 * 4, 0xCD), dest(12 * 2, 0xCD);
    for (unsigned y = 0; y < 4; ++y) {
        // Every 2x2 group is one solid value, 0, 10, 20 or 30, so the expected pixels do not
        // depend on rounding.
        for (unsigned x = 0; x < 4; ++x)
            StoreU32(source.data() + 20 * y + 4 * x, 0xFF000000 | (x / 2 + 2 * (y / 2)) * 10);
    }
    uint8_t* levels[2] = {source.data(), dest.data()};
    // Indexed by level, so the first entry describes the source and the second the destination.
    const unsigned rowBytes[2] = {20, 12};
    ImgMipBuild(levels, GR_FORMAT_ARGB8888, {4, 4}, rowBytes, 1, 2);
    for (unsigned y = 0; y < 2; ++y) {
        for (unsigned x = 0; x < 2; ++x)
            EXPECT_EQ(LoadU32(dest.data() + 12 * y + 4 * x), 0xFF000000 | (x + 2 * y) * 10);
        EXPECT_EQ(LoadU32(dest.data() + 12 * y + 8), 0xCDCDCDCDu) << "gap of row " << y;
    }
}

// A 4x4 "DXT5" level reduces to 2x2 from its one block (the source is exactly one block, so
// reading a neighbour would leave the allocation); the top-left 2x2 hold the averages.
TEST_F(ImgMipTest, Dxt5FourByFourReadsOneBlock) {
    // Each 2x2 quadrant is solid, so averaging leaves pure red and blue, and a block of two such
    // colours survives encoding exactly.
    Chain chain = BlockChain(GR_FORMAT_DXT5, {4, 4}, 2, [](unsigned x, unsigned y) {
        return (x / 2 + y / 2) % 2 ? BLUE : RED;
    });
    // Confirms that level 0 really is a single 16-byte block, which the test depends on.
    ASSERT_EQ(chain.data[0].size(), 16u);
    EXPECT_EQ(DecodeLevel(GR_FORMAT_DXT5, chain.data[1].data(), {2, 2}),
              (std::vector<uint32_t>{RED, BLUE, BLUE, RED}));
}

// Alpha weighting and the one-bit rule survive the round trip through the block codec.
TEST_F(ImgMipTest, BlockRulesThroughTheCodec) {
    // Each group: one opaque red, three transparent white.
    auto lonelyRed = [](unsigned x, unsigned y) {
        // Only the alpha weighting keeps the result pure red; a plain average would mix in the
        // white of the three clear pixels.
        return x % 2 == 0 && y % 2 == 0 ? RED : 0x00FFFFFFu;
    };
    for (unsigned format : {GR_FORMAT_DXT5, GR_FORMAT_DXT3}) {
        // Going from 8x8 to 4x4 fills one destination block from four source blocks, so the whole
        // decoding window is used.
        Chain chain = BlockChain(format, {8, 8}, 2, lonelyRed);
        // Interpolated alpha stores 63 exactly; explicit alpha keeps 4 bits (63 -> 4 -> 68).
        const uint32_t expected = format == GR_FORMAT_DXT5 ? 0x3FFF0000u : 0x44FF0000u;
        for (uint32_t p : DecodeLevel(format, chain.data[1].data(), {4, 4}))
            EXPECT_EQ(p, expected) << "format " << format;
    }

    // "DXT1": left groups hold two opaque reds, right groups one; k = 2 is opaque, k = 1 clear.
    Chain dxt1 = BlockChain(GR_FORMAT_DXT1, {8, 8}, 2, [](unsigned x, unsigned y) {
        // Source columns 0 to 3 feed destination columns 0 and 1, where both pixels of an even row
        // are red. In columns 4 to 7 just the even ones are.
        return (y % 2 == 0 && (x < 4 || x % 2 == 0)) ? RED : 0x00000000u;
    });
    const auto px = DecodeLevel(GR_FORMAT_DXT1, dxt1.data[1].data(), {4, 4});
    for (unsigned i = 0; i < 16; ++i) {
        if (i % 4 < 2) {
            EXPECT_EQ(px[i], RED) << "pixel " << i;
        } else {
            // Only alpha is compared, because a clear texel in this block format does not keep its
            // own colour.
            EXPECT_EQ(px[i] >> 24, 0u) << "pixel " << i;
        }
    }

    // "DXTA" is plain on alpha: (0 + 0 + 0 + 4 + 2) / 4 = 1.
    Chain dxta = BlockChain(GR_FORMAT_DXTA, {8, 8}, 2, [](unsigned x, unsigned y) {
        // Each 2x2 group has a single pixel of alpha 4, at its bottom right.
        return x % 2 && y % 2 ? 0x04000000u : 0u;
    });
    for (uint32_t p : DecodeLevel(GR_FORMAT_DXTA, dxta.data[1].data(), {4, 4}))
        EXPECT_EQ(p, 0x01000000u);
}

// A solid level stays solid down every chain shape: both sides halved, then one side only.
TEST_F(ImgMipTest, SolidBlockChainsStaySolid) {
    // Averaging equal pixels returns the same value, so any drift would come from decoding and
    // encoding. The DXT2 and DXT4 colours are opaque, which makes the division by alpha exact.
    const struct {
        unsigned format;
        uint32_t color;
    } formats[] = {
        {GR_FORMAT_DXT1, GREEN},      {GR_FORMAT_DXT2, BLUE},       {GR_FORMAT_DXT3, 0x88FF0000},
        {GR_FORMAT_DXT4, WHITE},      {GR_FORMAT_DXT5, 0x40FFFF00}, {GR_FORMAT_DXTA, 0x80000000},
        {GR_FORMAT_DXTL, 0xFF808080},
    };
    // 16x4 passes through 8x2, 4x1 and 2x1, 4x16 does the same along the height, and 8x8 halves
    // both sides all the way. Together they reach all three reduce methods and levels smaller than
    // a block.
    const Coord2u shapes[] = {{16, 4}, {4, 16}, {8, 8}};
    for (const auto& f : formats) {
        for (Coord2u dims : shapes) {
            const unsigned levels = ImgCalcLevelCount(dims);
            Chain chain =
                BlockChain(f.format, dims, levels, [&](unsigned, unsigned) { return f.color; });
            // The reference is the decoded level 0 rather than the input colour, so rounding in
            // the first encoding does not count as a failure.
            const uint32_t stored = DecodeLevel(f.format, chain.data[0].data(), {1, 1})[0];
            for (unsigned level = 1; level < levels; ++level) {
                const Coord2u d = LevelDims(dims, level);
                for (uint32_t p : DecodeLevel(f.format, chain.data[level].data(), d))
                    ASSERT_EQ(p, stored) << "format " << f.format << " " << dims.x << "x" << dims.y
                                         << " level " << level;
            }
        }
    }
}

// A 4x16 "DXT1" chain: level 1 (2x8) is made from block rows of one block each.
TEST_F(ImgMipTest, Dxt1TallChainReadsBlockRowsInTurn) {
    // Each source block row is one solid block. Destination row y averages source rows 2y and 2y +
    // 1, which lie in block row y / 2, so no two colours mix.
    const uint32_t rows[4] = {RED, GREEN, BLUE, WHITE};
    Chain chain =
        BlockChain(GR_FORMAT_DXT1, {4, 16}, 2, [&](unsigned, unsigned y) { return rows[y / 4]; });
    const auto px = DecodeLevel(GR_FORMAT_DXT1, chain.data[1].data(), {2, 8});
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 2; ++x)
            EXPECT_EQ(px[y * 2 + x], rows[y / 2]) << x << "," << y;
    }
}

TEST_F(ImgMipTest, RegistryAndBrokenCalls) {
    // Walks the whole format range, so a format that gains or loses a reducer fails here until the
    // list of exceptions is updated.
    for (unsigned format = 0; format < GR_FORMATS; ++format) {
        const bool expected = format != GR_FORMAT_R32F && format != GR_FORMAT_P8 &&
                              format != GR_FORMAT_VU88 && format != GR_FORMAT_DXTN;
        EXPECT_EQ(ImgMipFind(format) != nullptr, expected) << "format " << format;
    }
    Chain chain(GR_FORMAT_ARGB8888, {6, 6}, 3);
    // EXPECT_EXIT runs the call in a child process, so a failed assertion ends that process and
    // the test goes on. The text names the assertion expected to fire, here the one for a missing
    // reducer.
    EXPECT_EXIT(ImgMipBuild(chain.Levels(), GR_FORMAT_R32F, {6, 6}, nullptr, 1, 2),
                ::testing::ExitedWithCode(1), Rx("shrink"));
    // P8 has no reducer either, so this message also shows that the palette check comes before the
    // lookup.
    EXPECT_EXIT(ImgMipBuild(chain.Levels(), GR_FORMAT_P8, {6, 6}, nullptr, 1, 2),
                ::testing::ExitedWithCode(1), Rx("!(ImgFmtClassify(format) & IMG_FMT_PALETTED)"));
    // Zero provided levels leave no source to start from.
    EXPECT_EXIT(ImgMipBuild(chain.Levels(), GR_FORMAT_ARGB8888, {6, 6}, nullptr, 0, 2),
                ::testing::ExitedWithCode(1), Rx("levelsProvided"));
    // More levels are provided than requested.
    EXPECT_EXIT(ImgMipBuild(chain.Levels(), GR_FORMAT_ARGB8888, {6, 6}, nullptr, 3, 2),
                ::testing::ExitedWithCode(1), Rx("levelsProvided <= levelsRequested"));
    // 6x6 halves to 3x3, which cannot be halved again.
    EXPECT_EXIT(ImgMipBuild(chain.Levels(), GR_FORMAT_ARGB8888, {6, 6}, nullptr, 1, 3),
                ::testing::ExitedWithCode(1), Rx("(prevDims.x == 1) || !(prevDims.x & 1)"));
    Chain small(GR_FORMAT_ARGB8888, {2, 2}, 3);
    // The first pass reaches 1x1. On the second, both parity checks accept a side of 1, and the
    // build stops because neither side can shrink.
    EXPECT_EXIT(ImgMipBuild(small.Levels(), GR_FORMAT_ARGB8888, {2, 2}, nullptr, 1, 3),
                ::testing::ExitedWithCode(1), Rx("prevDims.y > nextDims.y"));
}

} // namespace imgmip_test
