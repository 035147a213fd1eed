// Blends: the blend arithmetic, blends onto uncompressed formats and onto the same format,
// blends onto block formats through the codec, and blends between block formats.
#include "engine/gr/img/imgblitint.h"
#include "engine/gr/img/imgblittest.h"

#include <gtest/gtest.h>

#include <algorithm>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgblend_test {

using namespace blittest;

namespace {

// ImgStartup runs before each test, because the tests read the blend tables and call the
// converters directly.
class ImgBlendTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

// The blend rules written out: weights, alpha level, per-channel mix, saturating add.
uint32_t W(uint32_t a, uint32_t v) {
    // Weights up to 7 are rounded products, and those above 7 are what the opposite weight leaves
    // over. The two weights of a mix therefore add up to v exactly: for v = 100, weight 7 gives
    // 708 / 15 = 47 and weight 8 gives 100 - 47 = 53.
    return a <= 7 ? (v * a + 8) / 15 : v - (v * (15 - a) + 8) / 15;
}
uint32_t Level(uint32_t alpha) {
    // Rounds an alpha of 0-255 to one of 16 levels. Alpha 8 gives 248 / 255 = 0, alpha 9 gives 263
    // / 255 = 1, alpha 127 gives 7, alpha 128 gives 8, and alpha 247 already gives 15.
    return (alpha * 15 + 128) / 255;
}
uint32_t MixRgb(uint32_t level, uint32_t s, uint32_t d) {
    // No clamp is needed here. The two weights are complementary and W never falls as v grows, so
    // a sum cannot pass the larger of the two channels. The alpha byte is left 0 for the caller to
    // fill in.
    return Argb(0, W(level, ChR(s)) + W(15 - level, ChR(d)),
                W(level, ChG(s)) + W(15 - level, ChG(d)), W(level, ChB(s)) + W(15 - level, ChB(d)));
}
uint32_t Sat(uint32_t a, uint32_t b) {
    // Clamps channel by channel, so an overflow in blue cannot carry into green. The alpha bytes
    // of both inputs are dropped.
    auto ch = [](uint32_t x, uint32_t y) { return x + y > 255 ? 255 : x + y; };
    return Argb(0, ch(ChR(a), ChR(b)), ch(ChG(a), ChG(b)), ch(ChB(a), ChB(b)));
}
// One side of a mix on its own, for the block blends, where a premultiplied source is added
// unweighted and the sum has to go through Sat.
uint32_t Weighted(uint32_t level, uint32_t c) {
    return Argb(0, W(level, ChR(c)), W(level, ChG(c)), W(level, ChB(c)));
}

// "ARGB 8888" of a pixel as the blends read it: the X byte of "XRGB 8888" counts as alpha.
uint32_t BlendRead(unsigned format, const uint8_t* p, const uint32_t* palette) {
    // The stored word is taken as it is, so 0x80112233 mixes at level 8 although the format has no
    // alpha channel.
    if (format == GR_FORMAT_XRGB8888)
        return Load32(p);
    return RefExpand(format, p, palette);
}

// Returns the number of 32-bit words written. A DXT1 block fills just the first 8 bytes of out and
// leaves the rest untouched, so callers compare no more than the block size of the format.
uint32_t Encode(uint32_t texels[16], unsigned alphaEnc, unsigned colorKind, uint8_t out[16]) {
    uint32_t words[4];
    unsigned count;
    ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorKind);
    for (unsigned i = 0; i < count; ++i)
        StoreU32(out + 4 * i, words[i]);
    return count;
}

// Builds a DXT1 block, or the colour half of a 16-byte block when given its byte 8. The string
// needs 16 digits from 0 to 3, texel 0 first, and texel k lands in bits 2k and 2k + 1: "0123"
// makes the low byte 0xE4. The order of c0 and c1 matters: c0 > c1 gives four opaque colours,
// otherwise index 3 is clear.
void MakeDxt1(uint8_t* block, uint16_t c0, uint16_t c1, const char* indices) {
    StoreU16(block, c0);
    StoreU16(block + 2, c1);
    uint32_t word = 0;
    for (unsigned k = 0; k < 16; ++k)
        word |= uint32_t(indices[k] - '0') << (2 * k);
    StoreU32(block + 4, word);
}

// The two mode arguments of ImgDxtEncodeBlock and ImgDxtDecodeBlock, kept together because a
// format determines both.
struct Modes {
    unsigned alphaEnc, colorKind;
};
// The default case serves DXT5. Any other format without a case of its own would silently get the
// DXT5 modes too, so a new block format has to be added here before it is used in a test.
Modes ModesOf(unsigned format) {
    switch (format) {
    case GR_FORMAT_DXT1:
        return {1, 0};
    case GR_FORMAT_DXT2:
        return {2, 1};
    case GR_FORMAT_DXT3:
        return {2, 0};
    case GR_FORMAT_DXT4:
        return {3, 1};
    case GR_FORMAT_DXTA:
        return {3, 3};
    case GR_FORMAT_DXTL:
        return {3, 2};
    default:
        return {3, 0};
    }
}

} // namespace

// Checks the shared tables against the rules written out above, entry by entry, then the packed
// add on sums that would carry between channels.
TEST_F(ImgBlendTest, TablesAndSaturatingAdd) {
    for (uint32_t a = 0; a < 16; ++a) {
        for (uint32_t v = 0; v < 256; ++v) {
            ASSERT_EQ(g_alphaBlendTable[a][v], W(a, v)) << a << ", " << v;
            // Opposite weights have to restore the value exactly; otherwise blending a colour onto
            // itself would shift it.
            ASSERT_EQ(g_alphaBlendTable[a][v] + g_alphaBlendTable[15 - a][v], v);
        }
        // The entry is the 4-bit alpha repeated into both nibbles of the top byte, so 9 gives
        // 0x99000000 and 15 gives 0xFF000000.
        EXPECT_EQ(g_alphaExpandTable[a], a * 0x11000000u);
    }
    // The end weights must be exact, so that level 0 leaves no trace of the source and level 15
    // none of the destination.
    EXPECT_EQ(g_alphaBlendTable[0][255], 0u);
    EXPECT_EQ(g_alphaBlendTable[15][255], 255u);

    // The sums cover a clamp in one channel, clamps in all three, and carries that stay inside a
    // channel, such as 0x7F + 0x01 = 0x80.
    const struct {
        uint32_t a, b, sum;
    } cases[] = {
        {0x0000FF, 0x000001, 0x0000FF}, {0x800000, 0x800000, 0xFF0000},
        {0x7F7F7F, 0x010101, 0x808080}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
        {0x00FF00, 0x000100, 0x00FF00}, // a saturated green borrows nothing from red
        {0x01FF01, 0x000101, 0x01FF02}, {0x123456, 0x000000, 0x123456},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BltSatAdd(c.a, c.b), c.sum) << std::hex << c.a << " + " << c.b;
    // Operands with anything in the top byte are refused by an assertion that ends the process, so
    // each call runs as a death test. Callers have to strip alpha first.
    EXPECT_EXIT(BltSatAdd(0x1000000, 0), ::testing::ExitedWithCode(1), Rx("!(a & ~0xffffff)"));
    EXPECT_EXIT(BltSatAdd(0, 0xFF000000u), ::testing::ExitedWithCode(1), Rx("!(b & ~0xffffff)"));
}

// Runs the converter on generated pixels and recomputes each pixel from a copy of the old
// destination: expand both sides, mix, then pack into the destination format.
TEST_F(ImgBlendTest, PixelBlendsMixAtTheSourceLevel) {
    // Onto the uncompressed formats from "ARGB 8888", and same-format blends that follow the
    // same rule: colour mixed at the source's level, alpha the larger one.
    const struct {
        unsigned dest, source;
    } cases[] = {
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888},
        {GR_FORMAT_RGB888, GR_FORMAT_ARGB8888},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888},
        {GR_FORMAT_RGB555, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL44, GR_FORMAT_ARGB8888},
        {GR_FORMAT_AL8, GR_FORMAT_ARGB8888},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888},
        {GR_FORMAT_A8, GR_FORMAT_ARGB8888},
        {GR_FORMAT_P8, GR_FORMAT_ARGB8888},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888},
        {GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444},
        {GR_FORMAT_AL88, GR_FORMAT_AL88},
        {GR_FORMAT_AL44, GR_FORMAT_AL44},
        {GR_FORMAT_AL8, GR_FORMAT_AL8},
        {GR_FORMAT_A8, GR_FORMAT_A8},
    };
    Bytes gen(11);
    uint32_t palette[256];
    for (uint32_t& entry : palette)
        entry = gen.Next() ^ (gen.Next() << 24);
    // The inverse table belongs to this one palette, so the two are passed together to each
    // converter and the same table serves RefPack. It is freed once the last case is done.
    uint8_t* inverse = ImgPalBuildInverse(palette);
    const Coord2u dims = {5, 3};
    for (const auto& c : cases) {
        Image source(c.source, dims, 4), dest(c.dest, dims, 4);
        source.FillArea(&gen);
        dest.FillArea(&gen);
        // Byte 3 of a stored "ARGB 8888" pixel is its alpha. Alphas 0 and 8 are level 0, 9 is
        // level 1, and 247 and 255 are level 15. The five values fill the first row, which is five
        // pixels wide.
        if (c.source == GR_FORMAT_ARGB8888) { // the edges of the level rule
            const uint32_t alphas[5] = {0, 8, 9, 247, 255};
            for (unsigned x = 0; x < 5; ++x)
                source.Unit(x, 0)[3] = uint8_t(alphas[x]);
        }
        // The blend reads and overwrites the destination in place, so the expected values need the
        // pixels from before the call.
        Image before = dest;
        RunConverter(c.dest, c.source, GR_BLT_BLEND, &dest, source, dims, palette, inverse);
        for (unsigned y = 0; y < dims.y; ++y) {
            for (unsigned x = 0; x < dims.x; ++x) {
                // No source format in the table is paletted, so the source is read without a
                // palette; the destination may be P 8 and needs one.
                const uint32_t s = BlendRead(c.source, source.Unit(x, y), nullptr);
                const uint32_t d = BlendRead(c.dest, before.Unit(x, y), palette);
                // Alpha is not mixed: the larger of the two is stored, whatever the level.
                const uint32_t alpha = ChA(s) > ChA(d) ? ChA(s) : ChA(d);
                const uint32_t blended = (alpha << 24) | MixRgb(Level(ChA(s)), s, d);
                const unsigned bytes = PixelBytes(c.dest);
                // Limits the expected value to the bytes the pixel has, 0xFFFF for two bytes. Four
                // bytes are a case of their own because shifting a 32-bit value by 32 is
                // undefined.
                const uint32_t mask = bytes == 4 ? ~0u : (1u << (8 * bytes)) - 1;
                ASSERT_EQ(LoadUnit(dest.Unit(x, y), bytes),
                          RefPack(c.dest, blended, inverse) & mask)
                    << c.dest << " <- " << c.source << " pixel " << x << ", " << y;
            }
        }
        EXPECT_TRUE(dest.PaddingIntact());
    }
    ImgPalFreeInverse(inverse);
}

// Fixed pixels with results worked out by hand, so an error shared by the converter and the
// reference helpers would still show.
TEST_F(ImgBlendTest, BlendEdgeValues) {
    const struct {
        const char* name;
        unsigned dest, source;
        // Pixels are given as stored values, and mask picks the bits to compare. For alpha 9, red
        // 255 at level 1 becomes 17, hence 0xFF110000. In the 4444 case alpha 8 is level 0 for the
        // colour, yet it is stored as alpha nibble 1, because packing rounds differently from the
        // level. The 1555 rows with mask 0x8000 look at the alpha bit alone.
        uint32_t s, d, expected, mask;
    } cases[] = {
        {"alpha 0 changes no colour", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0x00FFFFFF,
         0x80112233, 0x80112233, ~0u},
        {"alpha 8 is level 0", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0x08FFFFFF, 0x80112233,
         0x80112233, ~0u},
        {"alpha 9 is level 1", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0x09FF0000, 0xFF000000,
         0xFF110000, ~0u},
        {"alpha 255 replaces", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0xFFABCDEF, 0x00123456,
         0xFFABCDEF, ~0u},
        {"alpha 247 replaces the colour", GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0xF7ABCDEF,
         0x123456, 0xABCDEF, ~0u},
        {"alpha 8 over a clear 4444 pixel raises its nibble", GR_FORMAT_ARGB4444,
         GR_FORMAT_ARGB8888, 0x08FFFFFF, 0x0123, 0x1123, ~0u},
        {"1555 alpha 127 keeps bit 15 clear", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7F000000,
         0x7FFF, 0, 0x8000},
        {"1555 alpha 128 sets bit 15", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x7FFF,
         0x8000, 0x8000},
        {"opaque white onto L 8", GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0x12, 255, ~0u},
        {"opaque blue onto AL 8", GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0xFF0000FF, 0xC0, 18, ~0u},
        {"A 8 takes the larger alpha", GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x40FF0000, 0x30, 0x40,
         ~0u},
        {"A 8 keeps the larger alpha", GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0x20FF0000, 0x30, 0x30,
         ~0u},
        {"AL 8 source is its own alpha", GR_FORMAT_AL8, GR_FORMAT_AL8, 0xFF, 0x00, 0xFF, ~0u},
        {"1555 onto 1555: an opaque pixel replaces", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0x8123,
         0x7FFF, 0x8123, ~0u},
        {"1555 onto 1555: a clear pixel leaves", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0x0123,
         0x7FFF, 0x7FFF, ~0u},
    };
    for (const auto& c : cases) {
        Image source(c.source, {1, 1}), dest(c.dest, {1, 1});
        // Writes the value lowest byte first, which suits pixels of one to four bytes, including
        // the three-byte "RGB 888".
        for (unsigned i = 0; i < PixelBytes(c.source); ++i)
            source.data[i] = uint8_t(c.s >> (8 * i));
        for (unsigned i = 0; i < PixelBytes(c.dest); ++i)
            dest.data[i] = uint8_t(c.d >> (8 * i));
        // No palette or inverse table is passed, so a row with a P 8 format could not be added
        // here as it stands.
        RunConverter(c.dest, c.source, GR_BLT_BLEND, &dest, source, {1, 1});
        EXPECT_EQ(LoadUnit(dest.data.data(), PixelBytes(c.dest)) & c.mask, c.expected) << c.name;
    }
}

// The destination palette holds opaque reds and the source palette blues, so a result index shows
// which side its colour came from. Source entries below 128 have alpha 127 and count as
// translucent; those from 128 up are opaque.
TEST_F(ImgBlendTest, PalettedBlendsRematch) {
    uint32_t destPalette[256], sourcePalette[256];
    for (unsigned i = 0; i < 256; ++i) {
        destPalette[i] = 0xFF000000u | (i << 16);
        sourcePalette[i] = (i < 128 ? 0x7F000000u : 0xFF000000u) | i;
    }
    destPalette[3] = 0x00000000; // the clear entry
    // The inverse has to be built after entry 3 is cleared, or it would know no clear entry to
    // give for alphas below 128.
    uint8_t* inverse = ImgPalBuildInverse(destPalette);

    // Onto P 8 from "ARGB 8888": a larger alpha below 128 always takes the clear index.
    Image argb(GR_FORMAT_ARGB8888, {2, 1}), p8(GR_FORMAT_P8, {2, 1});
    // Pixel 0 has alpha 16 over the clear entry, so the larger alpha is 16 and index 3 stays.
    // Pixel 1 is opaque red 132, which replaces the old colour and is exactly entry 132.
    StoreU32(argb.Unit(0, 0), 0x10FF0000);
    StoreU32(argb.Unit(1, 0), 0xFF840000);
    p8.data[0] = 3;
    p8.data[1] = 3;
    RunConverter(GR_FORMAT_P8, GR_FORMAT_ARGB8888, GR_BLT_BLEND, &p8, argb, {2, 1}, destPalette,
                 inverse);
    EXPECT_EQ(p8.data[0], 3);
    EXPECT_EQ(p8.data[1], 132);

    // P 8 onto P 8: a translucent source colour keeps the destination colour, re-matched.
    Image source(GR_FORMAT_P8, {4, 1}), dest(GR_FORMAT_P8, {4, 1});
    // Sources 5 and 100 are translucent, 200 and 255 opaque. The first two results therefore come
    // from destination entries 3 and 40, the last two from the source palette.
    const uint8_t sourceIdx[4] = {5, 100, 200, 255}, destIdx[4] = {3, 40, 41, 132};
    std::copy_n(sourceIdx, 4, source.data.data());
    std::copy_n(destIdx, 4, dest.data.data());
    RunConverter(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND, &dest, source, {4, 1}, destPalette,
                 inverse, sourcePalette);
    for (unsigned i = 0; i < 4; ++i) {
        // Between paletted images the top alpha bit decides for the whole colour: one side is
        // taken unmixed, and even a kept destination colour goes through the inverse again.
        const uint32_t color = (sourcePalette[sourceIdx[i]] & 0x80000000u)
                                   ? sourcePalette[sourceIdx[i]]
                                   : destPalette[destIdx[i]];
        EXPECT_EQ(dest.data[i], RefPack(GR_FORMAT_P8, color, inverse)) << "pixel " << i;
    }
    EXPECT_EQ(dest.data[0], 3);
    // Red 40 is 5 in five bits, and 5 expands back to 41, so the kept pixel moves from index 40 to
    // 41.
    EXPECT_EQ(dest.data[1], 41); // red 40 kept, but re-matched through its RGB 565 key
    ImgPalFreeInverse(inverse);
}

// A DXT1 source texel is either opaque or clear, so nothing is mixed: each texel comes from one
// side. The cases separate blocks that must be copied or left byte for byte from those that must
// be re-encoded.
TEST_F(ImgBlendTest, Dxt1OntoDxt1) {
    // Each row of four texels uses all four indices, so a three-colour block with this pattern has
    // clear and opaque texels in every row.
    const char* mixed = "0123301221033210";
    const struct {
        const char* name;
        uint32_t flags;
        uint16_t s0, s1;
        const char* sIdx;
        // At most one of the two is set. With neither, the expected block is built texel by texel
        // and encoded.
        bool copied, unchanged;
    } cases[] = {
        {"opaque four-colour source replaces", GR_BLT_BLEND, 0xF800, 0x07E0, mixed, true, false},
        {"clear source leaves", GR_BLT_BLEND, 0x0001, 0xF800, "3333333333333333", false, true},
        {"mixed source", GR_BLT_BLEND, 0x0001, 0xF800, mixed, false, false},
        {"clear source leaves the alpha too", GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, 0x0001,
         0xF800, "3333333333333333", false, true},
        {"three-colour source under kept alpha", GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, 0x0001,
         0xF800, mixed, false, false},
        // Index 3 of a four-colour block is an opaque colour and gives it.
        {"four-colour source under kept alpha", GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, 0xF800,
         0x07E0, "3333333333333333", false, false},
    };
    for (const auto& c : cases) {
        Image source(GR_FORMAT_DXT1, {4, 4}), dest(GR_FORMAT_DXT1, {4, 4});
        MakeDxt1(source.data.data(), c.s0, c.s1, c.sIdx);
        MakeDxt1(dest.data.data(), 0x001F, 0xFFFF, "0033112233001122"); // three-colour, some clear
        // Needed for the unchanged cases and for the texels that show through a clear source.
        const Image before = dest;
        RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, c.flags, &dest, source, {4, 4});
        uint8_t expected[16];
        if (c.copied) {
            std::copy_n(source.data.data(), 8, expected);
        } else if (c.unchanged) {
            std::copy_n(before.data.data(), 8, expected);
        } else {
            uint32_t texels[16];
            // The endpoint order decides what index 3 means: clear in a three-colour block, an
            // ordinary opaque colour in a four-colour one.
            const bool fourColor = c.s0 > c.s1;
            for (unsigned k = 0; k < 16; ++k) {
                const uint32_t s = RefTexel(GR_FORMAT_DXT1, source.data.data(), k);
                const uint32_t d = RefTexel(GR_FORMAT_DXT1, before.data.data(), k);
                const bool clear = !fourColor && c.sIdx[k] == '3';
                // Under kept alpha an opaque source texel gives its colour but not its alpha, so a
                // clear destination texel stays clear even beneath it.
                if (c.flags & GR_BLT_PRESERVE_DEST_ALPHA)
                    texels[k] = clear ? d : ((d & 0xFF000000u) | (s & 0xFFFFFFu));
                else
                    texels[k] = clear ? d : s;
            }
            // Modes 1 and 0 are those ModesOf gives for DXT1.
            Encode(texels, 1, 0, expected);
        }
        EXPECT_TRUE(std::equal(expected, expected + 8, dest.data.data())) << c.name;
    }
}

// Pixels blended onto a block format: decode the old block, mix the texels the area covers, and
// encode all 16 again. The result must match the encoder's output for those texels byte for byte.
TEST_F(ImgBlendTest, BlendsOntoBlocksReencode) {
    const struct {
        unsigned dest, source, flags;
    } cases[] = {
        {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 1}, {GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, 1},
        {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 1}, {GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, 1},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 1}, {GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, 1},
        {GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, 1}, {GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 3},
        {GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, 3}, {GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 3},
        {GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, 3}, {GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 3},
        {GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, 3}, {GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, 3},
        {GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 1},
    };
    Bytes gen(12);
    for (const auto& c : cases) {
        const Modes modes = ModesOf(c.dest);
        // 6 by 5 makes two by two blocks with partly covered ones at the right and bottom; the
        // other two sizes are smaller than one block.
        for (const Coord2u dims : {Coord2u{6, 5}, Coord2u{2, 2}, Coord2u{1, 1}}) {
            Image source(c.source, dims), dest(c.dest, dims);
            source.FillArea(&gen);
            dest.FillArea(&gen);
            const Image before = dest;
            RunConverter(c.dest, c.source, c.flags, &dest, source, dims);
            for (unsigned by = 0; by < dest.rows; ++by) {
                for (unsigned bx = 0; bx < (dims.x + 3) / 4; ++bx) {
                    uint32_t texels[16];
                    // Starts from the decoded old block, so texels that are not blended already
                    // hold the value they have to keep.
                    ImgDxtDecodeBlock(texels,
                                      before.data.data() + size_t(before.pitch) * by +
                                          bx * BlockBytes(c.dest),
                                      modes.alphaEnc, modes.colorKind);
                    for (unsigned k = 0; k < 16; ++k) {
                        const unsigned x = 4 * bx + (k & 3), y = 4 * by + (k >> 2);
                        // Texels outside the area stay as decoded but still go into the encoder
                        // and influence the block. In block 1, 1 of the 6 by 5 area just pixels 4,
                        // 4 and 5, 4 are blended and 14 texels are kept.
                        if (x >= dims.x || y >= dims.y)
                            continue;
                        const uint32_t s = RefPixel(source, x, y, nullptr), d = texels[k];
                        const uint32_t alpha = (c.flags & GR_BLT_PRESERVE_DEST_ALPHA)
                                                   ? ChA(d)
                                                   : std::max(ChA(s), ChA(d));
                        // Keeping the destination alpha changes what is stored, not the mix: the
                        // level still comes from the source alpha.
                        texels[k] = (alpha << 24) | MixRgb(Level(ChA(s)), s, d);
                    }
                    uint8_t expected[16];
                    Encode(texels, modes.alphaEnc, modes.colorKind, expected);
                    ASSERT_TRUE(
                        std::equal(expected, expected + BlockBytes(c.dest), dest.Unit(bx, by)))
                        << c.dest << " <- " << c.source << " flags " << c.flags << " block " << bx
                        << ", " << by << " of " << dims.x << " by " << dims.y;
                }
            }
            EXPECT_TRUE(dest.PaddingIntact());
        }
    }

    // DXT1: a clear texel becomes opaque under a source alpha of 128, stays clear under 127.
    for (const auto& [alpha, opaque] : {std::pair<uint32_t, bool>{128, true}, {127, false}}) {
        Image dest(GR_FORMAT_DXT1, {4, 4}), source(GR_FORMAT_ARGB8888, {4, 4});
        // The endpoints are in three-colour order and every index is 3, so the whole block starts
        // out clear.
        MakeDxt1(dest.data.data(), 0x0000, 0xFFFF, "3333333333333333");
        for (unsigned k = 0; k < 16; ++k)
            StoreU32(source.Unit(k & 3, k >> 2), (alpha << 24) | 0xFF0000);
        RunConverter(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_BLEND, &dest, source, {4, 4});
        // All 16 texels get the same source over the same clear block, so one texel speaks for the
        // block.
        EXPECT_EQ(RefTexel(GR_FORMAT_DXT1, dest.data.data(), 5) >> 24, opaque ? 255u : 0u)
            << "source alpha " << alpha;
    }
}

namespace {

// Expected destination block of a blend between block formats, from the rules of the blend:
// whole-block classes of the source alpha half, then texel-by-texel mixing of the entries.
void RefBlockBlend(uint8_t* expected, const uint8_t* d, const uint8_t* s, unsigned destFormat,
                   unsigned sourceFormat, uint32_t flags) {
    // The checks below mirror the steps of BlendBlock but use the Ref helpers and the rules of
    // this file, so that an error in the converter's helpers is not repeated here.
    const bool sourceExplicit = sourceFormat == GR_FORMAT_DXT2 || sourceFormat == GR_FORMAT_DXT3;
    const bool sourcePremult = sourceFormat == GR_FORMAT_DXT2 || sourceFormat == GR_FORMAT_DXT4;
    const bool destDxt1 = destFormat == GR_FORMAT_DXT1;
    const bool destExplicit = destFormat == GR_FORMAT_DXT2 || destFormat == GR_FORMAT_DXT3;
    const bool destPremult = destFormat == GR_FORMAT_DXT2 || destFormat == GR_FORMAT_DXT4;
    const unsigned destBytes = destDxt1 ? 8 : 16;
    // Starting from the old block lets the early returns below replace one half, or nothing, and
    // still leave a complete expected block.
    std::copy_n(d, destBytes, expected);

    // An interpolated half counts as opaque in two encodings: a0 = 255 with all indices 0, or a1
    // >= a0 with all indices 7, where index 7 stands for 255. Other encodings that decode to 255
    // everywhere do not count, since the converter blends them.
    auto opaqueHalf = [](const uint8_t* half, bool isExplicit) {
        if (isExplicit)
            return std::all_of(half, half + 8, [](uint8_t b) { return b == 0xFF; });
        const bool allZero = std::all_of(half + 2, half + 8, [](uint8_t b) { return b == 0; });
        const bool allSeven = std::all_of(half + 2, half + 8, [](uint8_t b) { return b == 0xFF; });
        return (half[0] == 255 && allZero) || (half[1] >= half[0] && allSeven);
    };
    // The interpolated clear encodings are a1 = 0 with all indices 1, whose 3-bit pattern is
    // spelled out in ones, and a0 = 0 with all indices 0.
    auto clearHalf = [](const uint8_t* half, bool isExplicit) {
        if (isExplicit)
            return std::all_of(half, half + 8, [](uint8_t b) { return b == 0; });
        const uint8_t ones[6] = {0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
        const bool allZero = std::all_of(half + 2, half + 8, [](uint8_t b) { return b == 0; });
        return (half[1] == 0 && std::equal(ones, ones + 6, half + 2)) || (half[0] == 0 && allZero);
    };
    // A 16-byte block reads its colour half as four opaque colours in either endpoint order, but
    // DXT1 does not. Copied there, index 3 of a half in three-colour order would turn clear.
    auto hasClearIndex = [](const uint8_t* color) {
        if (Load16(color) > Load16(color + 2))
            return false;
        for (unsigned k = 0; k < 16; ++k) {
            if (((Load32(color + 4) >> (2 * k)) & 3) == 3)
                return true;
        }
        return false;
    };

    // A clear source leaves the block even if it is premultiplied and has colour entries other
    // than black, which the texel mix below would add as stored.
    if (clearHalf(s, sourceExplicit))
        return;
    if (opaqueHalf(s, sourceExplicit)) {
        if (destDxt1) {
            // A four-colour DXT1 destination has no clear texels, so replacing it loses no alpha.
            // A three-colour one may have some and has to be blended under kept alpha.
            const bool overOpaque =
                !(flags & GR_BLT_PRESERVE_DEST_ALPHA) || Load16(d) > Load16(d + 2);
            if (overOpaque && !hasClearIndex(s + 8)) {
                std::copy_n(s + 8, 8, expected);
                return;
            }
        } else if (flags == GR_BLT_BLEND) {
            std::copy_n(s, 16, expected);
            return;
        } else if (flags & GR_BLT_PRESERVE_DEST_RGB) {
            std::copy_n(s, 8, expected);
            return;
        } else if (!destPremult || opaqueHalf(d, destExplicit)) {
            std::copy_n(s + 8, 8, expected + 8);
            return;
        }
    }

    uint32_t sourceEntries[4], destEntries[4], texels[16];
    // The entries come without alpha, since alpha is in the other half of the block, and so can be
    // added or combined with an alpha byte directly.
    RefEntries(sourceEntries, s + 8, false);
    if (!destDxt1)
        RefEntries(destEntries, d + 8, false);
    for (unsigned k = 0; k < 16; ++k) {
        const uint32_t sc = sourceEntries[(Load32(s + 12) >> (2 * k)) & 3];
        const uint32_t sAlpha =
            sourceExplicit ? RefExplicitAlpha(s, k) : RefInterpolatedAlpha(s, k);
        // An explicit alpha is its nibble times 17, so the division recovers the level exactly:
        // 136 / 17 = 8.
        const uint32_t level = sourceExplicit ? sAlpha / 17 : Level(sAlpha);
        uint32_t dt;
        if (destDxt1) {
            dt = RefTexel(GR_FORMAT_DXT1, d, k);
        } else {
            const uint32_t dAlpha =
                destExplicit ? RefExplicitAlpha(d, k) : RefInterpolatedAlpha(d, k);
            dt = destEntries[(Load32(d + 12) >> (2 * k)) & 3] | (dAlpha << 24);
            // Mixing works on straight colours, so a premultiplied destination is converted back
            // first; its encoder modes then receive straight colours with alpha.
            if (destPremult)
                dt = RefUnpremultiply(dt);
        }
        uint32_t color;
        // A premultiplied source already carries its own weight, so just the destination is scaled
        // before the add. A straight source is weighted on both sides.
        if (flags & GR_BLT_PRESERVE_DEST_RGB)
            color = dt & 0xFFFFFF;
        else if (sourcePremult)
            color = Sat(sc, Weighted(15 - level, dt));
        else
            color = Sat(Weighted(level, sc), Weighted(15 - level, dt));
        const uint32_t alpha =
            (flags & GR_BLT_PRESERVE_DEST_ALPHA) ? ChA(dt) : std::max(ChA(dt), sAlpha);
        texels[k] = color | (alpha << 24);
    }
    const Modes modes = ModesOf(destFormat);
    Encode(texels, modes.alphaEnc, modes.colorKind, expected);
}

} // namespace

// Compares whole rows of blocks with RefBlockBlend. Random blocks alone would hardly ever be
// entirely opaque or clear, so chosen columns of the first row are overwritten to reach each
// shortcut.
TEST_F(ImgBlendTest, BlendsBetweenBlockFormats) {
    const struct {
        // The destination and source pairs are those registered by ImgBltRegisterBlockBlends; a
        // converter added there needs a row here to be covered.
        unsigned dest, source, flags;
    } cases[] = {
        {GR_FORMAT_DXT2, GR_FORMAT_DXT2, 1}, {GR_FORMAT_DXT2, GR_FORMAT_DXT2, 3},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT3, 1}, {GR_FORMAT_DXT3, GR_FORMAT_DXT3, 3},
        {GR_FORMAT_DXT4, GR_FORMAT_DXT4, 1}, {GR_FORMAT_DXT4, GR_FORMAT_DXT4, 3},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, 1}, {GR_FORMAT_DXT5, GR_FORMAT_DXT5, 3},
        {GR_FORMAT_DXT5, GR_FORMAT_DXT5, 5}, {GR_FORMAT_DXT3, GR_FORMAT_DXT2, 1},
        {GR_FORMAT_DXT3, GR_FORMAT_DXT2, 3}, {GR_FORMAT_DXT1, GR_FORMAT_DXT2, 1},
        {GR_FORMAT_DXT1, GR_FORMAT_DXT3, 1}, {GR_FORMAT_DXT1, GR_FORMAT_DXT5, 3},
    };
    // Random blocks take the mixed path; the first blocks of the row are made opaque and clear
    // in each encoding the classes know, plus opaque-looking ones they leave to blending.
    const uint8_t explicitOpaque[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t explicitClear[8] = {};
    const uint8_t interpOpaqueA[8] = {255, 0, 0, 0, 0, 0, 0, 0};
    // a0 is below a1, so index 7 stands for 255 and the two endpoint values do not matter.
    const uint8_t interpOpaqueB[8] = {40, 200, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Every texel decodes to a1 = 255, but this is not one of the recognised encodings, so the
    // block takes the mixed path.
    const uint8_t interpOpaqueBlended[8] = {0, 255, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    const uint8_t interpClearA[8] = {90, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    const uint8_t interpClearB[8] = {0, 77, 0, 0, 0, 0, 0, 0};
    Bytes gen(13);
    for (const auto& c : cases) {
        const bool sourceExplicit = c.source == GR_FORMAT_DXT2 || c.source == GR_FORMAT_DXT3;
        // Two rows of eight blocks; an area of 29 by 5 pixels covers the same blocks, each
        // processed whole.
        const Coord2u dims = (&c - cases) & 1 ? Coord2u{29, 5} : Coord2u{32, 8};
        Image source(c.source, dims), dest(c.dest, dims);
        source.FillArea(&gen);
        dest.FillArea(&gen);
        // The explicit form has one opaque and one clear encoding, so these are repeated. Columns
        // 0 and 2 are then opaque and 1 and 3 clear for every source format, which the last two
        // checks rely on. Just the alpha halves are set; the colours stay random.
        const uint8_t* special[4] = {sourceExplicit ? explicitOpaque : interpOpaqueA,
                                     sourceExplicit ? explicitClear : interpClearA,
                                     sourceExplicit ? explicitOpaque : interpOpaqueB,
                                     sourceExplicit ? explicitClear : interpClearB};
        for (unsigned i = 0; i < 4; ++i)
            std::copy_n(special[i], 8, source.Unit(i, 0));
        if (!sourceExplicit)
            std::copy_n(interpOpaqueBlended, 8, source.Unit(4, 0));
        // Opaque sources over an opaque destination block and over a three-colour one.
        std::copy_n(special[0], 8, source.Unit(5, 0));
        std::copy_n(special[0], 8, source.Unit(6, 0));
        StoreU16(source.Unit(6, 0) + 8, 0x0010); // three-colour order with index-3 texels
        StoreU16(source.Unit(6, 0) + 10, 0xF000);
        if (c.dest == GR_FORMAT_DXT1) {
            // Column 5 gets a four-colour block that an opaque source may replace even under kept
            // alpha. Column 0 gets a three-colour one with clear texels, which kept alpha forces
            // through the mix.
            MakeDxt1(dest.Unit(5, 0), 0xF000, 0x0F00, "0123012301230123");
            MakeDxt1(dest.Unit(0, 0), 0x0F00, 0xF000, "0123012301230123");
        } else {
            std::fill_n(dest.Unit(5, 0), 8, 0xFF);
            dest.Unit(5, 0)[1] = 0; // interpolated: a0 = 255, indices 0
            // The alpha half ends up opaque in the form the destination uses: all 0xFF if
            // explicit, 255 followed by zeros if interpolated. Under kept alpha a premultiplied
            // destination needs this for its colour half to be replaced by a plain copy.
            if (c.dest == GR_FORMAT_DXT2 || c.dest == GR_FORMAT_DXT3)
                dest.Unit(5, 0)[1] = 0xFF;
            else
                std::fill_n(dest.Unit(5, 0) + 1, 7, 0);
        }
        const Image before = dest;
        RunConverter(c.dest, c.source, c.flags, &dest, source, dims);
        // Both areas cover the same blocks: (29 + 3) / 4 = 8 across and (5 + 3) / 4 = 2 down.
        for (unsigned by = 0; by < 2; ++by) {
            for (unsigned bx = 0; bx < 8; ++bx) {
                uint8_t expected[16];
                RefBlockBlend(expected, before.Unit(bx, by), source.Unit(bx, by), c.dest, c.source,
                              c.flags);
                ASSERT_TRUE(std::equal(expected, expected + BlockBytes(c.dest), dest.Unit(bx, by)))
                    << c.dest << " <- " << c.source << " flags " << c.flags << " block " << bx
                    << ", " << by;
            }
        }
        // The clear classes leave the destination byte for byte.
        EXPECT_TRUE(
            std::equal(before.Unit(1, 0), before.Unit(1, 0) + BlockBytes(c.dest), dest.Unit(1, 0)));
        EXPECT_TRUE(
            std::equal(before.Unit(3, 0), before.Unit(3, 0) + BlockBytes(c.dest), dest.Unit(3, 0)));
    }
}

// Pins down single shortcuts with fixed blocks, where the table-driven test would just show that
// converter and reference agree.
TEST_F(ImgBlendTest, BlockBlendShortcuts) {
    // A DXT5 block with a0 = 255 and indices 0 is copied; a1 = 255, a0 = 0 and indices 1 is
    // just as opaque but is blended and re-encoded.
    Image source(GR_FORMAT_DXT5, {8, 4}), dest(GR_FORMAT_DXT5, {8, 4});
    Bytes gen(14);
    source.FillArea(&gen);
    dest.FillArea(&gen);
    // No index refers to a1 here. Its value of 7 must survive all the same, which tells a copied
    // block from a re-encoded one.
    const uint8_t copied[8] = {255, 7, 0, 0, 0, 0, 0, 0};
    const uint8_t blended[8] = {0, 255, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    std::copy_n(copied, 8, source.Unit(0, 0));
    std::copy_n(blended, 8, source.Unit(1, 0));
    const Image before = dest;
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND, &dest, source, {8, 4});
    EXPECT_TRUE(std::equal(source.Unit(0, 0), source.Unit(0, 0) + 16, dest.Unit(0, 0)));
    uint8_t expected[16];
    RefBlockBlend(expected, before.Unit(1, 0), source.Unit(1, 0), GR_FORMAT_DXT5, GR_FORMAT_DXT5,
                  GR_BLT_BLEND);
    EXPECT_TRUE(std::equal(expected, expected + 16, dest.Unit(1, 0)));
    for (unsigned k = 0; k < 16; ++k) // opaque source alpha wins everywhere
        EXPECT_EQ(RefInterpolatedAlpha(dest.Unit(1, 0), k), 255u) << "texel " << k;

    // DXT5 with preserved colour: an opaque source moves only its alpha half.
    Image keep(GR_FORMAT_DXT5, {4, 4});
    keep.FillArea(&gen);
    const Image keepBefore = keep;
    // The area covers just the first source block, the one with the copied alpha half.
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, &keep,
                 source, {4, 4});
    EXPECT_TRUE(std::equal(copied, copied + 8, keep.data.data()));
    EXPECT_TRUE(std::equal(keepBefore.data.begin() + 8, keepBefore.data.begin() + 16,
                           keep.data.begin() + 8));

    // DXT2 with preserved alpha over an opaque block: the colour half moves, the alpha stays.
    // Over a translucent block the straight colour would read brighter, so it is blended.
    Image dxt2Source(GR_FORMAT_DXT2, {4, 4}), dxt2Dest(GR_FORMAT_DXT2, {4, 4});
    std::fill_n(dxt2Source.data.data(), 8, 0xFF);
    MakeDxt1(dxt2Source.data.data() + 8, 0x8000, 0x0000, "0000000000000000"); // red 132
    std::fill_n(dxt2Dest.data.data(), 8, 0xFF);
    MakeDxt1(dxt2Dest.data.data() + 8, 0x001F, 0x0000, "0000000000000000");
    // Taken before the blend, so both destinations start with the same blue colour half and differ
    // in alpha alone: 255 in one, 136 in the other.
    Image dxt2Translucent = dxt2Dest;
    std::fill_n(dxt2Translucent.data.data(), 8, 0x88);
    RunConverter(GR_FORMAT_DXT2, GR_FORMAT_DXT2, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
                 &dxt2Dest, dxt2Source, {4, 4});
    EXPECT_TRUE(std::equal(dxt2Source.data.begin() + 8, dxt2Source.data.begin() + 16,
                           dxt2Dest.data.begin() + 8));
    EXPECT_TRUE(std::all_of(dxt2Dest.data.begin(), dxt2Dest.data.begin() + 8,
                            [](uint8_t b) { return b == 0xFF; }));
    RunConverter(GR_FORMAT_DXT2, GR_FORMAT_DXT2, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA,
                 &dxt2Translucent, dxt2Source, {4, 4});
    for (unsigned k = 0; k < 16; ++k) {
        const uint32_t texel = RefTexel(GR_FORMAT_DXT2, dxt2Translucent.data.data(), k);
        EXPECT_EQ(texel >> 24, 0x88u) << "texel " << k;
        // Stored unscaled, red 132 would read back as 132 * 255 / 136 = 247. Scaled by the alpha
        // it is stored near 70 and reads back near 132; the tolerance allows for the five bits of
        // red.
        EXPECT_NEAR(double(ChR(texel)), 132.0, 8.0) << "texel " << k;
        EXPECT_EQ(ChB(texel), 0u) << "texel " << k;
    }

    // DXT5 onto a three-colour DXT1 block under kept alpha: its clear texels stay clear.
    Image opaque5(GR_FORMAT_DXT5, {4, 4}), dxt1(GR_FORMAT_DXT1, {4, 4});
    std::copy_n(copied, 8, opaque5.data.data());
    MakeDxt1(opaque5.data.data() + 8, 0xF800, 0x001F, "0000000000000000");
    // 0x001F is below 0x07E0, so index 3 is clear: texels 0, 1, 4 and 5, the top left quarter.
    MakeDxt1(dxt1.data.data(), 0x001F, 0x07E0, "3300330000000000");
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA, &dxt1,
                 opaque5, {4, 4});
    for (unsigned k = 0; k < 16; ++k) {
        const bool clear = k == 0 || k == 1 || k == 4 || k == 5;
        const uint32_t texel = RefTexel(GR_FORMAT_DXT1, dxt1.data.data(), k);
        EXPECT_EQ(texel >> 24, clear ? 0u : 255u) << "texel " << k;
        // A clear DXT1 texel has no colour of its own, so the colour is checked on the opaque ones
        // alone.
        if (!clear) {
            EXPECT_EQ(texel & 0xFFFFFF, 0xFF0000u) << "texel " << k;
        }
    }

    // A premultiplied white source at level 8 over opaque white saturates instead of wrapping.
    Image white2(GR_FORMAT_DXT2, {4, 4}), white3(GR_FORMAT_DXT3, {4, 4});
    // Nibble 8 is level 8, so the destination keeps weight 7: 255 * 7 / 15 rounds to 119. The
    // stored source white adds 255, making 374, which has to clamp to 255 and not carry into the
    // next channel.
    std::fill_n(white2.data.data(), 8, 0x88);
    MakeDxt1(white2.data.data() + 8, 0xFFFF, 0xFFFF, "0000000000000000");
    std::fill_n(white3.data.data(), 8, 0xFF);
    MakeDxt1(white3.data.data() + 8, 0xFFFF, 0xFFFF, "0000000000000000");
    RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXT2, GR_BLT_BLEND, &white3, white2, {4, 4});
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(RefTexel(GR_FORMAT_DXT3, white3.data.data(), k), 0xFFFFFFFFu) << "texel " << k;
}

} // namespace imgblend_test
