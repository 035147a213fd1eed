#include "engine/gr/img/imgalgotest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgflip_test {

using namespace algotest;

namespace {

class ImgFlipTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

// Where pixel (x, y) of a w x h level lands.
struct Place {
    unsigned x, y;
};
Place Flipped(Coord2u dims, unsigned x, unsigned y, bool horizontal, bool vertical) {
    return {horizontal ? dims.x - 1 - x : x, vertical ? dims.y - 1 - y : y};
}

const char* Direction(bool horizontal, bool vertical) {
    return horizontal ? (vertical ? "both" : "horizontal") : "vertical";
}

// Every direction a flip can take.
const struct {
    bool horizontal, vertical;
} kDirections[] = {{true, false}, {false, true}, {true, true}};

} // namespace

TEST_F(ImgFlipTest, NoFlagsChangesNothing) {
    for (unsigned format : {GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, GR_FORMAT_DXTN}) {
        Chain chain(format, {8, 4}, 4);
        chain.Randomise(format);
        const auto before = chain.data;
        ImgFlip(chain.Levels(), format, chain.dims, 4, false, false);
        EXPECT_EQ(chain.data, before) << "format " << format;
    }
}

TEST_F(ImgFlipTest, Argb3x3BothWaysIsAHalfTurn) {
    uint32_t px[9];
    for (uint32_t i = 0; i < 9; ++i)
        px[i] = 0xFF000000u | i;
    uint8_t bits[36];
    for (unsigned i = 0; i < 9; ++i)
        StoreU32(bits + 4 * i, px[i]);
    uint8_t* levels[1] = {bits};
    ImgFlip(levels, GR_FORMAT_ARGB8888, {3, 3}, 1, true, true);
    const uint32_t expected[9] = {8, 7, 6, 5, 4, 3, 2, 1, 0};
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(LoadU32(bits + 4 * i) & 0xFF, expected[i]) << "pixel " << i;
}

// Every uncompressed bit count, odd and even sides, whole chains: each pixel (all its bytes)
// moves to its mirrored place, and flipping again restores every byte.
TEST_F(ImgFlipTest, UncompressedPixelsMoveToTheirMirroredPlace) {
    const struct {
        unsigned format;
        Coord2u dims;
        unsigned levels;
    } cases[] = {
        {GR_FORMAT_L8, {5, 3}, 3},       {GR_FORMAT_RGB565, {4, 8}, 4},
        {GR_FORMAT_RGB888, {7, 2}, 3},   {GR_FORMAT_ARGB8888, {16, 4}, 5},
        {GR_FORMAT_P8, {2, 3}, 2},       {GR_FORMAT_VU88, {1, 5}, 3},
        {GR_FORMAT_XRGB8888, {3, 1}, 2}, {GR_FORMAT_R32F, {1, 1}, 1},
    };
    for (const auto& c : cases) {
        const unsigned pixelBytes = ImgFmtGetBitCount(c.format) / 8;
        for (const auto& d : kDirections) {
            Chain chain(c.format, c.dims, c.levels);
            chain.Randomise(c.format * 7 + c.levels);
            const auto before = chain.data;
            ImgFlip(chain.Levels(), c.format, c.dims, c.levels, d.horizontal, d.vertical);
            for (unsigned level = 0; level < c.levels; ++level) {
                const Coord2u dims = LevelDims(c.dims, level);
                for (unsigned y = 0; y < dims.y; ++y) {
                    for (unsigned x = 0; x < dims.x; ++x) {
                        const Place p = Flipped(dims, x, y, d.horizontal, d.vertical);
                        const uint8_t* from = before[level].data() + (y * dims.x + x) * pixelBytes;
                        const uint8_t* to =
                            chain.data[level].data() + (p.y * dims.x + p.x) * pixelBytes;
                        ASSERT_EQ(std::memcmp(from, to, pixelBytes), 0)
                            << "format " << c.format << " " << Direction(d.horizontal, d.vertical)
                            << " level " << level << " pixel " << x << "," << y;
                    }
                }
            }
            ImgFlip(chain.Levels(), c.format, c.dims, c.levels, d.horizontal, d.vertical);
            EXPECT_EQ(chain.data, before) << "flipping twice, format " << c.format;
        }
    }
}

// Block chains flipped without decoding: every decoded pixel inside each level lands on its
// mirrored place exactly, and a second flip restores every byte. The cases cover whole-level
// flips with odd block counts, levels inside one block, and the narrow levels of tall chains
// (2x8, 1x4) under a vertical flip.
TEST_F(ImgFlipTest, BlockLevelsFlipExactly) {
    const struct {
        unsigned format;
        Coord2u dims;
        unsigned levels;
        bool horizontal, vertical;
    } cases[] = {
        {GR_FORMAT_DXT1, {8, 8}, 4, true, false},  {GR_FORMAT_DXT1, {8, 8}, 4, false, true},
        {GR_FORMAT_DXT1, {8, 8}, 4, true, true},   {GR_FORMAT_DXT1, {12, 12}, 1, true, true},
        {GR_FORMAT_DXT2, {12, 8}, 1, true, false}, {GR_FORMAT_DXT3, {16, 8}, 5, false, true},
        {GR_FORMAT_DXT3, {16, 8}, 5, true, false}, {GR_FORMAT_DXT3, {16, 8}, 5, true, true},
        {GR_FORMAT_DXT4, {4, 12}, 1, false, true}, {GR_FORMAT_DXT5, {8, 32}, 6, false, true},
        {GR_FORMAT_DXT5, {32, 8}, 6, true, false}, {GR_FORMAT_DXT5, {16, 16}, 5, true, true},
        {GR_FORMAT_DXTA, {4, 16}, 5, false, true}, {GR_FORMAT_DXTA, {8, 4}, 4, true, true},
        {GR_FORMAT_DXTL, {16, 4}, 5, true, false}, {GR_FORMAT_DXTL, {3, 2}, 1, true, true},
        {GR_FORMAT_DXT1, {2, 8}, 1, false, true},  {GR_FORMAT_DXT1, {1, 4}, 1, false, true},
        {GR_FORMAT_DXT5, {4, 2}, 1, false, true},  {GR_FORMAT_DXT3, {2, 2}, 1, true, false},
        {GR_FORMAT_DXT1, {8, 2}, 1, true, false},  {GR_FORMAT_DXTA, {2, 4}, 2, true, true},
    };
    for (const auto& c : cases) {
        Chain chain(c.format, c.dims, c.levels);
        chain.Randomise(c.format * 31 + c.dims.x * 5 + c.dims.y + c.levels);
        const auto before = chain.data;
        ImgFlip(chain.Levels(), c.format, c.dims, c.levels, c.horizontal, c.vertical);
        for (unsigned level = 0; level < c.levels; ++level) {
            const Coord2u dims = LevelDims(c.dims, level);
            const auto was = DecodeLevel(c.format, before[level].data(), dims);
            const auto now = DecodeLevel(c.format, chain.data[level].data(), dims);
            for (unsigned y = 0; y < dims.y; ++y) {
                for (unsigned x = 0; x < dims.x; ++x) {
                    const Place p = Flipped(dims, x, y, c.horizontal, c.vertical);
                    ASSERT_EQ(now[p.y * dims.x + p.x], was[y * dims.x + x])
                        << "format " << c.format << " " << c.dims.x << "x" << c.dims.y << " "
                        << Direction(c.horizontal, c.vertical) << " level " << level << " pixel "
                        << x << "," << y;
                }
            }
        }
        ImgFlip(chain.Levels(), c.format, c.dims, c.levels, c.horizontal, c.vertical);
        EXPECT_EQ(chain.data, before)
            << "flipping twice, format " << c.format << " " << c.dims.x << "x" << c.dims.y;
    }
}

TEST_F(ImgFlipTest, Dxt1BlockHorizontalReversesEachIndexByte) {
    uint8_t block[8] = {0x12, 0x34, 0x56, 0x78, 0x1B, 0xE4, 0x00, 0xC0};
    uint8_t* levels[1] = {block};
    ImgFlip(levels, GR_FORMAT_DXT1, {4, 4}, 1, true, false);
    // 0x1B = fields 3,2,1,0 (pixel 0 lowest) reversed is 0xE4; 0xC0 (pixel 3 = 3) gives 0x03.
    const uint8_t expected[8] = {0x12, 0x34, 0x56, 0x78, 0xE4, 0x1B, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(block, expected, 8), 0);
}

TEST_F(ImgFlipTest, Dxt1TwoBlockRowsTradePlacesUnderVerticalFlip) {
    uint8_t level[32];
    for (unsigned i = 0; i < 32; ++i)
        level[i] = uint8_t(i);
    uint8_t* levels[1] = {level};
    ImgFlip(levels, GR_FORMAT_DXT1, {8, 8}, 1, false, true);
    // Block (0, 1) now holds the old block (0, 0) with its index bytes in reverse order.
    const uint8_t expected[8] = {0, 1, 2, 3, 7, 6, 5, 4};
    EXPECT_EQ(std::memcmp(level + 16, expected, 8), 0);
}

// Inside one block only the w x h corner moves; alpha end points and the fields of pixels
// outside the level keep their bits.
TEST_F(ImgFlipTest, Dxt5TwoByTwoMovesOnlyTheCorner) {
    uint8_t block[16];
    Bytes bytes(3);
    for (uint8_t& b : block)
        b = uint8_t(bytes.Next());
    uint8_t before[16];
    std::memcpy(before, block, 16);
    ImgFlipSmallDxt5(block, {2, 2}, true, false);

    auto alphaIndex = [](const uint8_t* b, unsigned pixel) {
        uint64_t field = 0;
        for (unsigned i = 0; i < 6; ++i)
            field |= uint64_t(b[2 + i]) << (8 * i);
        return unsigned(field >> (3 * pixel)) & 7;
    };
    auto colorIndex = [](const uint8_t* b, unsigned pixel) {
        return unsigned(LoadU32(b + 12) >> (2 * pixel)) & 3;
    };
    EXPECT_EQ(block[0], before[0]);
    EXPECT_EQ(block[1], before[1]);
    EXPECT_EQ(std::memcmp(block + 8, before + 8, 4), 0) << "colour end points";
    for (unsigned pixel = 0; pixel < 16; ++pixel) {
        const unsigned row = pixel / 4, col = pixel % 4;
        const unsigned from = row < 2 && col < 2 ? row * 4 + (1 - col) : pixel;
        EXPECT_EQ(alphaIndex(block, pixel), alphaIndex(before, from)) << "pixel " << pixel;
        EXPECT_EQ(colorIndex(block, pixel), colorIndex(before, from)) << "pixel " << pixel;
    }
}

// A level that is not whole blocks in the flipped direction and wider than a block goes
// through "ARGB 8888" and back; with two exact 565 colours it comes back unchanged.
TEST_F(ImgFlipTest, Dxt1EightByTwoVerticalGoesThroughArgb) {
    const Coord2u dims = {8, 2};
    auto level = EncodeLevel(GR_FORMAT_DXT1, dims, [](unsigned x, unsigned y) {
        return (x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu;
    });
    uint8_t* levels[1] = {level.data()};
    ImgFlip(levels, GR_FORMAT_DXT1, dims, 1, false, true);
    const auto now = DecodeLevel(GR_FORMAT_DXT1, level.data(), dims);
    for (unsigned y = 0; y < 2; ++y) {
        for (unsigned x = 0; x < 8; ++x)
            EXPECT_EQ(now[y * 8 + x], (x + 1 - y) % 2 ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
    }
}

// A wide horizontal flip of a tall chain reaches a 2x8 level, which is neither whole blocks
// across nor inside one block: it and the levels after it take the buffered way.
TEST_F(ImgFlipTest, TallChainHorizontalFlipKeepsEveryLevelsColours) {
    const Coord2u dims = {8, 32};
    const unsigned levels = 6;
    Chain chain(GR_FORMAT_DXT5, dims, levels);
    for (unsigned level = 0; level < levels; ++level) {
        chain.data[level] =
            EncodeLevel(GR_FORMAT_DXT5, LevelDims(dims, level),
                        [](unsigned x, unsigned) { return x % 2 ? 0x80FF0000u : 0xFF00FF00u; });
        chain.ptrs[level] = chain.data[level].data();
    }
    ImgFlip(chain.Levels(), GR_FORMAT_DXT5, dims, levels, true, false);
    for (unsigned level = 0; level < levels; ++level) {
        const Coord2u d = LevelDims(dims, level);
        const auto now = DecodeLevel(GR_FORMAT_DXT5, chain.data[level].data(), d);
        for (unsigned y = 0; y < d.y; ++y) {
            for (unsigned x = 0; x < d.x; ++x) {
                const unsigned sourceX = d.x - 1 - x;
                EXPECT_EQ(now[y * d.x + x], sourceX % 2 ? 0x80FF0000u : 0xFF00FF00u)
                    << "level " << level << " pixel " << x << "," << y;
            }
        }
    }
}

TEST_F(ImgFlipTest, RegistryHoldsEveryKindAndDirection) {
    for (uint32_t kind : {0u, 1u, 2u, 3u, 8u, 16u, 24u, 32u}) {
        for (const auto& d : kDirections)
            EXPECT_NE(ImgFlipFind(kind, d.horizontal, d.vertical), nullptr) << "kind " << kind;
    }
    EXPECT_EQ(ImgFlipFind(4, true, false), nullptr);
    EXPECT_EQ(ImgFlipFind(12, false, true), nullptr);
    EXPECT_EQ(ImgFlipFind(32, false, false), nullptr);
}

TEST_F(ImgFlipTest, BrokenCallsAreFatal) {
    uint8_t block[16] = {};
    uint8_t* levels[1] = {block};
    EXPECT_EXIT(ImgFlip(levels, GR_FORMAT_DXTN, {4, 4}, 1, true, false),
                ::testing::ExitedWithCode(1), Rx("No valid case for switch variable 'format'"));
    EXPECT_EXIT(ImgFlipFind(0, false, true)->Flip(block, {4, 2}, 8), ::testing::ExitedWithCode(1),
                Rx("!(dims.y % DXT_BLOCK_CY)"));
    EXPECT_EXIT(ImgFlipFind(2, true, true)->Flip(block, {2, 4}, 16), ::testing::ExitedWithCode(1),
                Rx("!(dims.x % DXT_BLOCK_CX)"));
    EXPECT_EXIT(ImgFlipSmallDxt5(block, {0, 2}, true, false), ::testing::ExitedWithCode(1),
                Rx("dims.x"));
    EXPECT_EXIT(ImgFlipSmallDxtA(block, {2, 0}, true, false), ::testing::ExitedWithCode(1),
                Rx("dims.y"));
}

} // namespace imgflip_test
