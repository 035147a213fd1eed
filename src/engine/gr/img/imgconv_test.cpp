// Plain conversions: copies, expanders, block decoders, packers, block encoders, the direct
// converters and the block transcoders, checked pixel by pixel against the channel rules.
#include "engine/gr/img/imgblittest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgconv_test {

using namespace blittest;

namespace {

// ImgStartup runs again before each test, so it must tolerate being called repeatedly within one
// process. Tests that call the converters need it to have run and must therefore stay on this
// fixture.
class ImgConvTest : public ::testing::Test {
protected:
    void SetUp() override { ImgStartup(); }
};

// 256 entries of every kind of alpha, so both sides of bit 7 occur.
void MakePalette(uint32_t palette[256], Bytes* gen) {
    // The second draw is shifted so that it touches only the top byte. Alpha therefore mixes two
    // draws, while the colour bits below it come from a single one.
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = gen->Next() ^ (gen->Next() << 24);
}

void FillR32f(Image* image, Bytes* gen) {
    for (unsigned y = 0; y < image->dims.y; ++y) {
        for (unsigned x = 0; x < image->dims.x; ++x)
            StoreF32(image->Unit(x, y), float(gen->Next() % 1500) / 1000.0f);
    }
}

// Runs the codec directly, giving the tests the block a converter should have stored. The result
// is a count of 32-bit words, not bytes, and out needs room for a full 16-byte block. The texels
// are passed as writable, so callers rebuild them for each block and don't reuse them after the
// call.
uint32_t Encode(uint32_t texels[16], unsigned alphaEnc, unsigned colorKind, uint8_t out[16]) {
    uint32_t words[4];
    unsigned count;
    ImgDxtEncodeBlock(words, &count, texels, alphaEnc, colorKind);
    for (unsigned i = 0; i < count; ++i)
        StoreU32(out + 4 * i, words[i]);
    return count;
}

// A DXT1 block from its two colours and 16 indices (texel 0 first).
void MakeDxt1(uint8_t* block, uint16_t c0, uint16_t c1, const char* indices) {
    // The order of the two colours matters: c0 greater than c1 selects the four-colour form,
    // otherwise index 3 means a clear texel. Swapping the arguments changes the mode as well as
    // the colours.
    StoreU16(block, c0);
    StoreU16(block + 2, c1);
    uint32_t word = 0;
    // Each digit fills two bits, with texel 0 lowest, so a row of "0123" becomes the byte 0xE4.
    // The string needs 16 digits from 0 to 3; a larger digit would spill into the next texel's
    // bits.
    for (unsigned k = 0; k < 16; ++k)
        word |= uint32_t(indices[k] - '0') << (2 * k);
    StoreU32(block + 4, word);
}

} // namespace

// Each case converts a format to itself, so the expected result is simply the source bytes. This
// holds for block formats too, since a copy has no reason to decode them.
TEST_F(ImgConvTest, CopiesMoveOnlyTheArea) {
    const struct {
        unsigned format, flags;
    } cases[] = {
        {GR_FORMAT_ARGB8888, 0},
        {GR_FORMAT_XRGB8888, 0},
        {GR_FORMAT_ARGB4444, 0},
        {GR_FORMAT_ARGB1555, 0},
        {GR_FORMAT_RGB888, 0},
        {GR_FORMAT_RGB565, 0},
        {GR_FORMAT_RGB555, 0},
        {GR_FORMAT_R32F, 0},
        {GR_FORMAT_AL88, 0},
        {GR_FORMAT_AL44, 0},
        {GR_FORMAT_AL8, 0},
        {GR_FORMAT_L8, 0},
        {GR_FORMAT_A8, 0},
        {GR_FORMAT_P8, 0},
        {GR_FORMAT_VU88, 0},
        {GR_FORMAT_DXT1, 0},
        {GR_FORMAT_DXT2, 0},
        {GR_FORMAT_DXT3, 0},
        {GR_FORMAT_DXT4, 0},
        {GR_FORMAT_DXT5, 0},
        {GR_FORMAT_DXTA, 0},
        {GR_FORMAT_DXTL, 0},
        {GR_FORMAT_DXTN, 0},
        // Formats without alpha blend onto themselves by replacing.
        {GR_FORMAT_RGB888, 1},
        {GR_FORMAT_RGB565, 1},
        {GR_FORMAT_RGB555, 1},
        {GR_FORMAT_L8, 1},
        {GR_FORMAT_VU88, 1},
        {GR_FORMAT_DXTA, 1},
        {GR_FORMAT_DXTL, 1},
    };
    Bytes gen(1);
    for (const auto& c : cases) {
        for (unsigned pad : {0u, 5u}) { // packed rows go in one copy; padded rows one by one
            // 5 by 5 pixels: two block rows of two blocks for the block formats.
            Image source(c.format, {5, 5}, pad), dest(c.format, {5, 5}, pad);
            source.FillArea(&gen);
            RunConverter(c.format, c.format, c.flags, &dest, source, {5, 5});
            // Rows and rowBytes count storage, not pixels: a 5 by 5 block image has two rows of
            // two blocks. The same byte loop therefore serves every format, and each side uses its
            // own pitch.
            for (unsigned r = 0; r < dest.rows; ++r) {
                for (unsigned i = 0; i < dest.rowBytes; ++i)
                    ASSERT_EQ(dest.data[size_t(dest.pitch) * r + i],
                              source.data[size_t(source.pitch) * r + i])
                        << "format " << c.format << " flags " << c.flags << " row " << r;
            }
            // The byte comparison above stops at rowBytes, so it can't notice a copy that spills
            // into the gap before the next row. This check covers that gap.
            EXPECT_TRUE(dest.PaddingIntact()) << "format " << c.format << " wrote between rows";
        }
    }
}

TEST_F(ImgConvTest, AlphaHalfCopyKeepsTheColourHalf) {
    Bytes gen(2);
    for (unsigned format : {GR_FORMAT_DXT3, GR_FORMAT_DXT5}) {
        Image source(format, {8, 4}), dest(format, {8, 4});
        source.FillArea(&gen);
        dest.FillArea(&gen);
        // Both images hold random data, so the snapshot is needed to tell kept bytes from copied
        // ones after the converter has overwritten dest.
        const Image before = dest;
        RunConverter(format, format, GR_BLT_PRESERVE_DEST_RGB, &dest, source, {8, 4});
        for (unsigned b = 0; b < 2; ++b) {
            for (unsigned i = 0; i < 16; ++i) {
                // In these 16-byte blocks the first eight bytes hold alpha and the last eight hold
                // colour. The flag therefore means that bytes 0-7 come from the source and bytes
                // 8-15 stay as they were.
                const uint8_t expected = i < 8 ? source.data[16 * b + i] : before.data[16 * b + i];
                EXPECT_EQ(dest.data[16 * b + i], expected) << "format " << format << " byte " << i;
            }
        }
    }
}

// A device that keeps textures decompressed copies alpha between 32-bit images: the colour bytes
// stay, rows padded apart included.
TEST_F(ImgConvTest, AlphaCopyOf32BitPixelsKeepsTheColour) {
    Bytes gen(3);
    Image source(GR_FORMAT_ARGB8888, {5, 3}), dest(GR_FORMAT_ARGB8888, {5, 3});
    source.FillArea(&gen);
    dest.FillArea(&gen);
    const Image before = dest;
    RunConverter(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_RGB, &dest, source,
                 {5, 3});
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned x = 0; x < 5; ++x) {
            const size_t d = size_t(dest.pitch) * r + 4 * x, s = size_t(source.pitch) * r + 4 * x;
            // Only the top byte moves. For example, 0x11223344 in the destination and 0xAABBCCDD
            // in the source give 0xAA223344.
            const uint32_t expected =
                (LoadU32(&before.data[d]) & 0x00FFFFFFu) | (LoadU32(&source.data[s]) & 0xFF000000u);
            EXPECT_EQ(LoadU32(&dest.data[d]), expected) << "row " << r << " pixel " << x;
        }
    }
    EXPECT_TRUE(dest.PaddingIntact()) << "the copy wrote between rows";
}

// Pixels blended onto DXT5 with the destination's colour kept: each texel takes the larger
// alpha, colour halves never change, a block no pixel raises keeps every byte, and texels past
// the area's right edge keep their own alpha.
TEST_F(ImgConvTest, BlendOntoDxt5KeepingColourTakesTheLargerAlpha) {
    // Destination alphas by block (texel k): block 0 all 200, block 1 all 128, block 2 64 in
    // columns 0-1 and 200 in columns 2-3. Colours vary so a rewritten colour half shows.
    const auto destAlpha = [](unsigned block, unsigned k) -> uint32_t {
        // The values are chosen against the source alphas: 200 can't be raised by block 0's
        // source, 128 lies between the 0 and 255 that alternate over block 1, and block 2 differs
        // between the columns inside and outside the area.
        return block == 0 ? 200 : block == 1 ? 128 : (k & 3) < 2 ? 64 : 200;
    };
    // Source alphas at pixel (x, y): block 0 below 200, block 1 255 at even texels and 0 at odd
    // ones, block 2 255 in the two columns the area covers.
    const auto sourceAlpha = [](unsigned x, unsigned y) -> uint32_t {
        const unsigned block = x / 4, k = 4 * y + (x & 3);
        // Block 0 peaks at 150 + 3 * 15 = 195, still below the destination's 200. Changing the
        // step or the base could break the premise that no pixel raises this block.
        return block == 0 ? 150 + 3 * k : block == 1 ? (k % 2 ? 0 : 255) : 255;
    };
    // Ten pixels end two columns into the third block, so that block is only partly covered while
    // the destination is a full 12 wide.
    const Coord2u area = {10, 4};
    Image dest(GR_FORMAT_DXT5, {12, 4}), source(GR_FORMAT_ARGB8888, area);
    Bytes gen(4);
    for (unsigned b = 0; b < 3; ++b) {
        uint32_t texels[16];
        for (unsigned k = 0; k < 16; ++k)
            texels[k] = (destAlpha(b, k) << 24) | (gen.Next() & 0xFFFFFFu);
        // The destination starts out as real encoder output and not random bytes, so its alphas
        // are known to be close to what destAlpha returns.
        Encode(texels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN, dest.Unit(b, 0));
    }
    for (unsigned y = 0; y < area.y; ++y) {
        for (unsigned x = 0; x < area.x; ++x)
            StoreU32(source.Unit(x, y), (sourceAlpha(x, y) << 24) | (gen.Next() & 0xFFFFFFu));
    }
    const Image before = dest;
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB, &dest,
                 source, area);

    // All 16 bytes are compared here, alpha half included. Decoding and re-encoding an unraised
    // block could give the same alphas from different bytes, and this loop would fail it.
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(dest.data[i], before.data[i]) << "block 0 raised by nothing, byte " << i;
    for (unsigned b = 1; b < 3; ++b) {
        for (unsigned i = 8; i < 16; ++i)
            EXPECT_EQ(dest.Unit(b, 0)[i], before.Unit(b, 0)[i])
                << "block " << b << " colour byte " << i;
        for (unsigned k = 0; k < 16; ++k) {
            const unsigned x = 4 * b + (k & 3), y = k >> 2;
            // Texels at x 10 and 11 have no source pixel. Using 0 for them makes the maximum below
            // fall back to the destination's own alpha, 200 in those columns.
            const uint32_t from = x < area.x ? sourceAlpha(x, y) : 0;
            const uint32_t expected = std::max(from, destAlpha(b, k));
            const uint32_t got = RefInterpolatedAlpha(dest.Unit(b, 0), k);
            // A changed alpha half is encoded again, and each block stores only two endpoints and
            // 3-bit indices. The comparison therefore allows a difference of 2, whereas the colour
            // bytes above must match exactly.
            EXPECT_NEAR(double(got), double(expected), 2.0) << "block " << b << " texel " << k;
        }
    }
    EXPECT_TRUE(dest.PaddingIntact());
}

TEST_F(ImgConvTest, DecodeAndPackFollowTheChannelRules) {
    // Every plain converter into an uncompressed format equals expanding or decoding to
    // "ARGB 8888" and packing, texel for texel, and writes nothing outside the area.
    Bytes gen(3);
    uint32_t palette[256];
    MakePalette(palette, &gen);
    uint8_t* inverse = ImgPalBuildInverse(palette);
    unsigned checked = 0;
    // Walks the registered converters, so a newly added plain one is tested here without editing a
    // list. A null argument starts the enumeration and a null result ends it.
    for (const IImgBlitter* b = ImgBltEnum(nullptr); b; b = ImgBltEnum(b)) {
        // Leaves out flagged converters, block encoders and same-format copies, which other tests
        // cover. Block formats remain as sources, so the block decoders are tested here as well.
        if (b->bltFlags || IsBlock(b->destFormat) || b->destFormat == b->sourceFormat)
            continue;
        // 7 by 6 leaves partly used blocks at the right and bottom edges of block sources, while 2
        // by 2 and 1 by 1 are smaller than a single block.
        for (const Coord2u dims : {Coord2u{7, 6}, Coord2u{2, 2}, Coord2u{1, 1}}) {
            Image source(b->sourceFormat, dims, 8), dest(b->destFormat, dims, 8);
            if (b->sourceFormat == GR_FORMAT_R32F)
                FillR32f(&source, &gen);
            else
                source.FillArea(&gen);
            // The converter is called through its own pointer since the enumeration already
            // supplies it. The same palette is given for destination and source, and the inverse
            // table must be the one built from that palette or packed indices would point at the
            // wrong entries.
            b->Blt(dest.data.data(), palette, inverse, dest.pitch, source.data.data(), palette,
                   source.pitch, &dims);
            for (unsigned y = 0; y < dims.y; ++y) {
                for (unsigned x = 0; x < dims.x; ++x) {
                    // The reference takes two steps through ARGB 8888 even where the converter
                    // goes directly from one format to the other, so a direct converter may not
                    // round differently from the two-step route.
                    const uint32_t argb = RefPixel(source, x, y, palette);
                    const uint32_t expected = RefPack(b->destFormat, argb, inverse);
                    const unsigned bytes = PixelBytes(b->destFormat);
                    // Four-byte pixels need their own case because shifting a 32-bit value by 32
                    // is undefined. For two bytes the mask is 0xFFFF, which drops whatever the
                    // reference left above the pixel's width.
                    const uint32_t mask = bytes == 4 ? ~0u : (1u << (8 * bytes)) - 1;
                    ASSERT_EQ(LoadUnit(dest.Unit(x, y), bytes), expected & mask)
                        << b->destFormat << " <- " << b->sourceFormat << " pixel " << x << ", " << y
                        << " of " << dims.x << " by " << dims.y;
                }
            }
            ASSERT_TRUE(dest.PaddingIntact())
                << b->destFormat << " <- " << b->sourceFormat << " wrote outside the area";
        }
        ++checked;
    }
    ImgPalFreeInverse(inverse);
    // Guards against an empty pass: if the enumeration ended early or the filter above skipped too
    // much, the loops would check little or nothing and still succeed.
    EXPECT_GT(checked, 40u);
}

// The expected values are literals, not results of the reference helpers, so a mistake shared by
// converter and reference still shows here. They pin the rounding in particular: narrowing to four
// bits turns 8 into 1 and 7 into 0, where plain truncation would turn both into 0.
TEST_F(ImgConvTest, ChannelRuleSpotValues) {
    const struct {
        unsigned dest, source;
        uint32_t input, expected;
    } cases[] = {
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xF800, 0xFFFF0000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x07E0, 0xFF00FF00},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x0001, 0xFF000008},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0x7FFF, 0x00FFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x0000, 0xFF8080FF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x7F7F, 0xFFFFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0x8080, 0xFF0000FF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x3F800000, 0xFFFFFFFF}, // 1.0
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x3F000000, 0xFF7F7F7F}, // 0.5
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x40000000, 0xFFFEFEFE}, // 2.0 wraps
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x40, 0x40404040},
        {GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0x40, 0x40FFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x00123456, 0xFF123456},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFFFF},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFFFF},
        {GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFFFF},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 255},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF0000FF, 18},           // pure blue
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x08080808, 0x1111}, // 8 narrows to 1
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x07070707, 0x0000}, // 7 narrows to 0
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0x00040404, 0x0821},   // 4 narrows to 1
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80000000, 0x8000},
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x12345678, 0x12345678},
        {GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0xFF8080FF, 0x0000},
        {GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0x88, 0x8FFF},
        {GR_FORMAT_RGB565, GR_FORMAT_L8, 0xFF, 0xFFFF},
    };
    for (const auto& c : cases) {
        Image source(c.source, {1, 1}), dest(c.dest, {1, 1});
        // Stores the input lowest byte first and only as many bytes as the pixel has, so 0xF800
        // for RGB 565 becomes the bytes 00 F8.
        for (unsigned i = 0; i < PixelBytes(c.source); ++i)
            source.data[i] = uint8_t(c.input >> (8 * i));
        RunConverter(c.dest, c.source, 0, &dest, source, {1, 1});
        EXPECT_EQ(LoadUnit(dest.data.data(), PixelBytes(c.dest)), c.expected)
            << c.dest << " <- " << c.source << " of " << std::hex << c.input;
    }
    // "AL 8" written from "ARGB 8888" keeps the luminance, which reads back as grey and alpha.
    Image argb(GR_FORMAT_ARGB8888, {1, 1}), al8(GR_FORMAT_AL8, {1, 1}),
        back(GR_FORMAT_ARGB8888, {1, 1});
    // Pure red has luminance 56, or 0x38. The input alpha 0x20 is lost on the way, since the
    // single stored byte supplies all four channels when read back.
    StoreU32(argb.data.data(), 0x20FF0000);
    RunConverter(GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0, &al8, argb, {1, 1});
    RunConverter(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0, &back, al8, {1, 1});
    EXPECT_EQ(Load32(back.data.data()), 0x38383838u);
}

TEST_F(ImgConvTest, R32fSamplesOutsideTheFloorRangeClamp) {
    // Image data can hold any float; none of them may reach a fatal assertion.
    const struct {
        float value;
        uint32_t grey;
    } cases[] = {
        {-1.0f, 0},
        {-0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0xFF},
        {-std::numeric_limits<float>::infinity(), 0},
        {1.0e9f, 0xFF},
        {16448.25f, 0xFF}, // 255 x f just past the floor's range
    };
    // Unlike 2.0, which wraps to 0xFE, these extreme values saturate: large ones give 0xFF, while
    // negatives and NaN give 0. The boundary sample times 255 is 4194303.75, a quarter below 2 to
    // the power 22.
    for (const auto& c : cases) {
        Image source(GR_FORMAT_R32F, {1, 1}), dest(GR_FORMAT_ARGB8888, {1, 1});
        StoreF32(source.data.data(), c.value);
        RunConverter(GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0, &dest, source, {1, 1});
        // Multiplying by 0x010101 repeats the grey in red, green and blue, so 0xFF becomes
        // 0xFFFFFF. Alpha is 255 even for NaN.
        EXPECT_EQ(Load32(dest.data.data()), 0xFF000000u | (c.grey * 0x010101u)) << c.value;
    }
}

TEST_F(ImgConvTest, PalettePackingSplitsOnAlphaBit7) {
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (i << 16); // reds
    // This replaces the red that the loop stored at index 9. It must stay the only entry with
    // alpha below 128, or the first two cases would no longer have a single right answer.
    palette[9] = 0x00000000;                  // the one clear entry
    uint8_t* inverse = ImgPalBuildInverse(palette);
    const struct {
        uint32_t color;
        uint8_t index;
    } cases[] = {
        {0x7FFF0000, 9}, // alpha 127: the clear index whatever the colour
        {0x00000000, 9},
        {0x80FF0000, 255}, // alpha 128: the entry of its RGB 565 key
        {0xFF840000, 132},
    };
    // Red 0x84 is exactly what the 5-bit level 16 widens to, 128 + 4 = 132, and level 31 widens to
    // 255. Each opaque case therefore has a palette entry that matches its key precisely, with no
    // nearest-colour tie.
    for (const auto& c : cases) {
        Image source(GR_FORMAT_ARGB8888, {1, 1}), dest(GR_FORMAT_P8, {1, 1});
        StoreU32(source.data.data(), c.color);
        RunConverter(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0, &dest, source, {1, 1}, palette, inverse);
        EXPECT_EQ(dest.data[0], c.index) << std::hex << c.color;
    }
    ImgPalFreeInverse(inverse);
}

TEST_F(ImgConvTest, BlockDecoderSpotValues) {
    uint8_t block[16] = {};
    uint32_t texels[16];
    // Decodes the current contents of block into texels, so each section edits block first and
    // then calls this. Only BlockBytes(format) bytes are copied, which lets the same 16-byte
    // buffer serve DXT1's 8-byte blocks.
    const auto decode = [&](unsigned format) {
        Image source(format, {4, 4}), dest(GR_FORMAT_ARGB8888, {4, 4});
        std::copy_n(block, BlockBytes(format), source.data.data());
        RunConverter(GR_FORMAT_ARGB8888, format, 0, &dest, source, {4, 4});
        for (unsigned k = 0; k < 16; ++k)
            texels[k] = Load32(dest.Unit(k & 3, k >> 2));
    };

    // DXT1 with c0 = c1: indices 0-2 the colour, index 3 the same colour clear.
    MakeDxt1(block, 0x07E0, 0x07E0, "0123012301230123");
    decode(GR_FORMAT_DXT1);
    EXPECT_EQ(texels[0], 0xFF00FF00u);
    EXPECT_EQ(texels[2], 0xFF00FF00u);
    // Only the alpha is cleared: the colour stays green and does not turn black.
    EXPECT_EQ(texels[3], 0x0000FF00u);

    // DXT5 with a0 = 0, a1 = 255: six interpolated values, then 0 and 255.
    std::fill_n(block, 16, 0);
    block[0] = 0;
    block[1] = 255;
    uint64_t bits = 0;
    // Texel k takes code k & 7 at bit 3k, so every code occurs twice. The 48 bits are then stored
    // lowest byte first; some codes, such as texel 2 at bits 6 to 8, cross a byte boundary.
    for (unsigned k = 0; k < 16; ++k)
        bits |= uint64_t(k & 7) << (3 * k);
    for (unsigned i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(bits >> (8 * i));
    decode(GR_FORMAT_DXT5);
    // With a0 not above a1, codes 2 to 5 are fifths of the way from 0 to 255: 51, 102, 153 and
    // 204. Codes 6 and 7 are the fixed 0 and 255.
    const uint32_t alphas[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(texels[k] >> 24, alphas[k & 7]) << "texel " << k;

    // DXT2: alpha 0 keeps the stored colour; alpha 17 over stored 17 un-premultiplies to 255.
    std::fill_n(block, 16, 0);
    block[0] = 0x10;             // texel 0 nibble 0, texel 1 nibble 1
    StoreU16(block + 8, 0x1082); // red 2, green 4, blue 2: 16, 16, 16
    StoreU16(block + 10, 0x1082);
    decode(GR_FORMAT_DXT2);
    EXPECT_EQ(texels[0], 0x00101010u);
    // Nibble 1 widens to alpha 17, and the stored 16 becomes 16 * 255 / 17 = 240, or 0xF0. Texel 0
    // has alpha 0, where that division is impossible, so its colour is expected unchanged.
    EXPECT_EQ(texels[1], 0x11F0F0F0u);
    StoreU16(block + 8, 0x0000);
    StoreU16(block + 10, 0xFFFF);
    // Because c0 is below c1, index 2 is expected halfway between black and white, not a third of
    // the way, which would be 85. Alpha 255 then leaves the 128 as it is.
    StoreU32(block + 12, 0xAAAAAAAA); // every texel the midpoint (128, 128, 128)
    block[0] = 0xFF;
    decode(GR_FORMAT_DXT2);
    EXPECT_EQ(texels[0], 0xFF808080u);
    EXPECT_EQ(texels[1], 0xFF808080u);

    // DXTA: white with the alpha; DXTN: red from the alpha half, alpha 255.
    std::fill_n(block, 16, 0);
    block[0] = 200;
    block[1] = 200;
    decode(GR_FORMAT_DXTA);
    EXPECT_EQ(texels[5], 0xC8FFFFFFu);
    // The alpha half still holds 200 from the DXTA step. With both colours white, the only channel
    // that can show 200 is the one DXTN takes from the alpha half.
    StoreU16(block + 8, 0xFFFF);
    StoreU16(block + 10, 0xFFFF);
    decode(GR_FORMAT_DXTN);
    EXPECT_EQ(texels[5], 0xFFC8FFFFu);
}

TEST_F(ImgConvTest, EncodersStoreWhatTheCodecWrites) {
    // Each row names the codec settings that should reproduce the converter's output. DXT2 and
    // DXT4 use the same alpha encoding as DXT3 and DXT5 and differ from them only in the colour
    // kind.
    const struct {
        unsigned format, flags, alphaEnc, colorKind;
    } cases[] = {
        {GR_FORMAT_DXT1, 0, 1, 0},
        {GR_FORMAT_DXT2, 0, 2, 1},
        {GR_FORMAT_DXT3, 0, 2, 0},
        {GR_FORMAT_DXT4, 0, 3, 1},
        {GR_FORMAT_DXT5, 0, 3, 0},
        {GR_FORMAT_DXTA, 0, 3, 3},
        {GR_FORMAT_DXTL, 0, 3, 2},
        {GR_FORMAT_DXTN, 0, 3, 0},
        {GR_FORMAT_DXT3, GR_BLT_PRESERVE_DEST_RGB, 2, 0},
        {GR_FORMAT_DXT5, GR_BLT_PRESERVE_DEST_RGB, 3, 0},
        {GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, 1, 0},
        {GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_ALPHA, 1, 0},
    };
    Bytes gen(4);
    for (const auto& c : cases) {
        for (const Coord2u dims : {Coord2u{6, 5}, Coord2u{2, 2}, Coord2u{1, 1}, Coord2u{8, 4}}) {
            Image source(GR_FORMAT_ARGB8888, dims), dest(c.format, dims);
            source.FillArea(&gen);
            dest.FillArea(&gen);
            Image before = dest;
            RunConverter(c.format, GR_FORMAT_ARGB8888, c.flags, &dest, source, dims);
            for (unsigned by = 0; by < dest.rows; ++by) {
                for (unsigned bx = 0; bx < (dims.x + 3) / 4; ++bx) {
                    uint32_t texels[16];
                    // Rebuilds the codec's input independently of the converter, so the comparison
                    // below can be exact down to the byte.
                    GatherBlock(texels, source, dims, bx, by);
                    if (c.format == GR_FORMAT_DXT1 && c.flags) {
                        // Combined with the destination texel first; outside texels repeat
                        // the combined value before them.
                        const uint32_t keep =
                            c.flags == GR_BLT_PRESERVE_DEST_RGB ? 0xFFFFFF : 0xFF000000;
                        // The carry starts at zero, but that value is never used: a block's first
                        // texel always lies inside the area. In the right-hand block of the 6 by 5
                        // image, texels 2 and 3 repeat the merged texel 1.
                        uint32_t prev = 0;
                        for (unsigned k = 0; k < 16; ++k) {
                            const unsigned x = 4 * bx + (k & 3), y = 4 * by + (k >> 2);
                            if (x < dims.x && y < dims.y) {
                                const uint32_t d = RefTexel(GR_FORMAT_DXT1, before.Unit(bx, by), k);
                                prev = (d & keep) | (RefPixel(source, x, y, nullptr) & ~keep);
                            }
                            texels[k] = prev;
                        }
                    }
                    if (c.format == GR_FORMAT_DXTN) {
                        // Red moves into alpha and the red channel becomes a constant 0x80, so
                        // 0x20C01234 turns into 0xC0801234. The source alpha is dropped.
                        for (uint32_t& t : texels)
                            t = (ChR(t) << 24) | 0x800000u | (t & 0xFFFF);
                    }
                    uint8_t expected[16];
                    Encode(texels, c.alphaEnc, c.colorKind, expected);
                    // Where alpha has its own half, preserving colour means writing just the first
                    // 8 bytes and finding the rest as before. DXT1 has no separate alpha half, so
                    // its whole block is expected to be rewritten from the merged texels.
                    const unsigned stored =
                        (c.flags == GR_BLT_PRESERVE_DEST_RGB && c.format != GR_FORMAT_DXT1)
                            ? 8
                            : BlockBytes(c.format);
                    for (unsigned i = 0; i < BlockBytes(c.format); ++i) {
                        const uint8_t want = i < stored ? expected[i] : before.Unit(bx, by)[i];
                        ASSERT_EQ(dest.Unit(bx, by)[i], want)
                            << "format " << c.format << " flags " << c.flags << " block " << bx
                            << ", " << by << " byte " << i << " dims " << dims.x << "x" << dims.y;
                    }
                }
            }
            EXPECT_TRUE(dest.PaddingIntact());
        }
    }
}

TEST_F(ImgConvTest, EncoderEdgeCases) {
    // A 2 by 2 source repeats p01 and p11 to fill its block.
    Image source(GR_FORMAT_ARGB8888, {2, 2}), dest(GR_FORMAT_DXT5, {2, 2});
    const uint32_t p[4] = {0xFF102030, 0x80405060, 0x40708090, 0x00A0B0C0};
    for (unsigned i = 0; i < 4; ++i)
        StoreU32(source.Unit(i & 1, i >> 1), p[i]);
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 0, &dest, source, {2, 2});
    // A texel outside the area repeats the one before it in scan order. Rows 2 and 3 are therefore
    // p[3] throughout, including column 0, where clamping the coordinates would have given p[2].
    uint32_t texels[16] = {p[0], p[1], p[1], p[1], p[2], p[3], p[3], p[3],
                           p[3], p[3], p[3], p[3], p[3], p[3], p[3], p[3]};
    uint8_t expected[16];
    Encode(texels, 3, 0, expected);
    EXPECT_TRUE(std::equal(expected, expected + 16, dest.data.data()));

    // A fully clear DXT1 destination stays clear under preserved alpha, whatever the colour.
    Image clear(GR_FORMAT_DXT1, {4, 4}), red(GR_FORMAT_ARGB8888, {4, 4});
    // c0 is below c1, so index 3 means clear and all 16 texels start with alpha 0.
    MakeDxt1(clear.data.data(), 0x0000, 0x0001, "3333333333333333");
    for (unsigned k = 0; k < 16; ++k)
        StoreU32(red.Unit(k & 3, k >> 2), 0xFFFF0000);
    RunConverter(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, GR_BLT_PRESERVE_DEST_ALPHA, &clear, red,
                 {4, 4});
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(RefTexel(GR_FORMAT_DXT1, clear.data.data(), k) >> 24, 0u) << "texel " << k;

    // DXTN keeps red in the alpha half and decodes back to red, green, blue, alpha 255.
    Image normal(GR_FORMAT_DXTN, {4, 4}), solid(GR_FORMAT_ARGB8888, {4, 4});
    for (unsigned k = 0; k < 16; ++k)
        StoreU32(solid.Unit(k & 3, k >> 2), 0x20C00000); // red 192, alpha ignored
    RunConverter(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, 0, &normal, solid, {4, 4});
    for (unsigned k = 0; k < 16; ++k)
        EXPECT_EQ(RefTexel(GR_FORMAT_DXTN, normal.data.data(), k), 0xFFC00000u) << "texel " << k;
}

// DXT1 keeps transparency in its indices, so changing it may mean rewriting the block. Marking
// texels clear in a four-colour block requires swapping its colours: 0x8000, 0x0800 becomes
// 0x0800, 0x8000. In both rewritten cases every opaque texel ends on index 0, whatever index it
// had before.
TEST_F(ImgConvTest, Dxt1PreserveRgbCarriesOnlyTransparency) {
    const struct {
        const char* name;
        uint16_t s0, s1;
        const char* sIdx;
        uint16_t d0, d1;
        const char* dIdx;
        // When set, source and destination already agree on which texels are clear, and the block
        // must keep its exact bytes. The last three fields are then unused and idx is null, so it
        // must not reach MakeDxt1.
        bool unchanged;
        uint16_t c0, c1;
        const char* idx;
    } cases[] = {
        {"both clear", 0x0001, 0x0002, "3333333333333333", 0x0010, 0x0020, "3333333333333333", true,
         0, 0, nullptr},
        {"both opaque", 0xF000, 0x0F00, "0123012301230123", 0x8000, 0x0800, "3210321032103210",
         true, 0, 0, nullptr},
        {"clear texels onto an opaque block", 0x0001, 0x0002, "3300330000000000", 0x8000, 0x0800,
         "0123012301230123", false, 0x0800, 0x8000, "3300330000000000"},
        // A four-colour source is opaque everywhere, its index 3 included.
        {"opaque source onto a three-colour block", 0xF000, 0x0F00, "3333000000000000", 0x0800,
         0x8000, "3300000000000000", false, 0x0800, 0x8000, "0000000000000000"},
    };
    for (const auto& c : cases) {
        Image source(GR_FORMAT_DXT1, {4, 4}), dest(GR_FORMAT_DXT1, {4, 4});
        MakeDxt1(source.data.data(), c.s0, c.s1, c.sIdx);
        MakeDxt1(dest.data.data(), c.d0, c.d1, c.dIdx);
        uint8_t expected[8];
        // The expectation has to be copied before the conversion runs, since the converter writes
        // into the same destination block.
        if (c.unchanged)
            std::copy_n(dest.data.data(), 8, expected);
        else
            MakeDxt1(expected, c.c0, c.c1, c.idx);
        RunConverter(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_PRESERVE_DEST_RGB, &dest, source,
                     {4, 4});
        EXPECT_TRUE(std::equal(expected, expected + 8, dest.data.data())) << c.name;
    }
}

TEST_F(ImgConvTest, DxtaAlphaMovesIntoDxt3AndDxt5) {
    Bytes gen(5);
    Image source(GR_FORMAT_DXTA, {8, 4});
    source.FillArea(&gen);
    // Equal endpoints with all indices zero give a known alpha everywhere. Block 1 keeps its
    // random bytes, so interpolated alphas are covered too.
    source.data[0] = 136; // block 0: every texel alpha 136
    source.data[1] = 136;
    std::fill_n(source.data.data() + 2, 6, 0);

    Image dxt5(GR_FORMAT_DXT5, {8, 4}), dxt5Rgb(GR_FORMAT_DXT5, {8, 4}),
        dxt3Rgb(GR_FORMAT_DXT3, {8, 4});
    dxt5Rgb.FillArea(&gen);
    dxt3Rgb.FillArea(&gen);
    const Image dxt5Before = dxt5Rgb, dxt3Before = dxt3Rgb;
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0, &dxt5, source, {8, 4});
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, &dxt5Rgb, source,
                 {8, 4});
    RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXTA, GR_BLT_PRESERVE_DEST_RGB, &dxt3Rgb, source,
                 {8, 4});
    for (unsigned b = 0; b < 2; ++b) {
        const uint8_t* alpha = source.Unit(b, 0);
        EXPECT_TRUE(std::equal(alpha, alpha + 8, dxt5.Unit(b, 0)));
        // Read as two colours this is c0 = 0xFFFF and c1 = 0xFFFE. With the zero index word
        // checked next, every texel uses c0, and c0 above c1 keeps the block in the four-colour
        // form.
        EXPECT_EQ(Load32(dxt5.Unit(b, 0) + 8), 0xFFFEFFFFu); // white colour half
        EXPECT_EQ(Load32(dxt5.Unit(b, 0) + 12), 0u);
        EXPECT_TRUE(std::equal(alpha, alpha + 8, dxt5Rgb.Unit(b, 0)));
        EXPECT_TRUE(std::equal(dxt5Rgb.Unit(b, 0) + 8, dxt5Rgb.Unit(b, 0) + 16,
                               dxt5Before.data.data() + 16 * b + 8));
        EXPECT_TRUE(std::equal(dxt3Rgb.Unit(b, 0) + 8, dxt3Rgb.Unit(b, 0) + 16,
                               dxt3Before.data.data() + 16 * b + 8));
        for (unsigned k = 0; k < 16; ++k) {
            const uint32_t a = RefInterpolatedAlpha(alpha, k);
            // A byte holds two texels with the even one in the low nibble. The level is rounded to
            // the nearest of 15 steps: 136 gives (2040 + 128) / 255 = 8 in integers.
            const uint32_t nibble = (dxt3Rgb.Unit(b, 0)[k / 2] >> (4 * (k & 1))) & 15;
            EXPECT_EQ(nibble, (a * 15 + 128) / 255) << "block " << b << " texel " << k;
        }
    }
    EXPECT_EQ(dxt3Rgb.data[0], 0x88); // alpha 136 gives nibble 8
}

TEST_F(ImgConvTest, BlockTranscoders) {
    // DXT1 to DXT3 and DXT5: the colour half moves, index-3 texels of a three-colour block
    // become clear and everything else opaque.
    for (const auto& [c0, c1, idx] :
         {std::tuple<uint16_t, uint16_t, const char*>{0x1234, 0x5678, "3012301230123012"},
          {0x5678, 0x1234, "3012301230123012"}}) {
        Image source(GR_FORMAT_DXT1, {4, 4}), dxt3(GR_FORMAT_DXT3, {4, 4}),
            dxt5(GR_FORMAT_DXT5, {4, 4});
        MakeDxt1(source.data.data(), c0, c1, idx);
        RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0, &dxt3, source, {4, 4});
        RunConverter(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0, &dxt5, source, {4, 4});
        EXPECT_TRUE(std::equal(source.data.data(), source.data.data() + 8, dxt3.data.data() + 8));
        EXPECT_TRUE(std::equal(source.data.data(), source.data.data() + 8, dxt5.data.data() + 8));
        for (unsigned k = 0; k < 16; ++k) {
            const uint32_t alpha = (c0 <= c1 && idx[k] == '3') ? 0 : 255;
            EXPECT_EQ(RefExplicitAlpha(dxt3.data.data(), k), alpha) << "DXT3 texel " << k;
            EXPECT_EQ(RefInterpolatedAlpha(dxt5.data.data(), k), alpha) << "DXT5 texel " << k;
        }
        // A fully opaque block has one exact form: both endpoints 255 and every code 7. With equal
        // endpoints code 7 is the fixed 255, so all eight bytes are 0xFF.
        if (c0 > c1) {
            EXPECT_TRUE(std::all_of(dxt5.data.begin(), dxt5.data.begin() + 8,
                                    [](uint8_t b) { return b == 0xFF; }));
        }
    }

    // DXT5 to DXT3: each nibble is the 4-bit level of the interpolated alpha.
    Image dxt5(GR_FORMAT_DXT5, {16, 4}), dxt3(GR_FORMAT_DXT3, {16, 4});
    Bytes gen(6);
    dxt5.FillArea(&gen);
    // These alphas sit on rounding edges: 8 gives (120 + 128) / 255 = 0, 9 gives 1 and 247 gives
    // 15, while 246 would give 14. This is not the rule for packing ARGB 4444 pixels, where 8
    // narrows to 1.
    const uint8_t solid[3] = {8, 9, 247};
    for (unsigned b = 0; b < 3; ++b) {
        dxt5.Unit(b, 0)[0] = solid[b];
        dxt5.Unit(b, 0)[1] = solid[b];
        std::fill_n(dxt5.Unit(b, 0) + 2, 6, 0);
    }
    RunConverter(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0, &dxt3, dxt5, {16, 4});
    const uint8_t solidNibble[3] = {0, 1, 15};
    for (unsigned b = 0; b < 4; ++b) {
        EXPECT_TRUE(std::equal(dxt5.Unit(b, 0) + 8, dxt5.Unit(b, 0) + 16, dxt3.Unit(b, 0) + 8));
        for (unsigned k = 0; k < 16; ++k) {
            const uint32_t a = RefInterpolatedAlpha(dxt5.Unit(b, 0), k);
            const uint32_t nibble = (dxt3.Unit(b, 0)[k / 2] >> (4 * (k & 1))) & 15;
            EXPECT_EQ(nibble, (a * 15 + 128) / 255) << "block " << b << " texel " << k;
            if (b < 3) {
                EXPECT_EQ(nibble, solidNibble[b]);
            }
        }
    }

    // ARGB 4444 to DXT5 of a 2 by 2 level: texels 0, 1, 1, 1, 2, 3, 3, 3, then 3.
    Image a4444(GR_FORMAT_ARGB4444, {2, 2}), out(GR_FORMAT_DXT5, {2, 2});
    const uint16_t px[4] = {0xF123, 0x8456, 0x4789, 0x0ABC};
    for (unsigned i = 0; i < 4; ++i)
        StoreU16(a4444.Unit(i & 1, i >> 1), px[i]);
    // This converter skips the ARGB 8888 stage, yet its block must equal expanding the four pixels
    // first and encoding them afterwards.
    RunConverter(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0, &out, a4444, {2, 2});
    uint32_t wide[4];
    for (unsigned i = 0; i < 4; ++i)
        wide[i] = RefExpand(GR_FORMAT_ARGB4444, a4444.Unit(i & 1, i >> 1), nullptr);
    uint32_t texels[16] = {wide[0], wide[1], wide[1], wide[1], wide[2], wide[3], wide[3], wide[3]};
    std::fill(texels + 8, texels + 16, wide[3]);
    uint8_t expected[16];
    Encode(texels, 3, 0, expected);
    EXPECT_TRUE(std::equal(expected, expected + 16, out.data.data()));
}

TEST_F(ImgConvTest, BlockTranscodersToDxt1) {
    const char* mixedIdx = "0123012301230123";
    const struct {
        const char* name;
        unsigned source;
        // Laid out as in the source format: nibbles for DXT3, two endpoints and 3-bit codes for
        // DXTL. The mixed DXT3 row places 7 next to 8 (0x70, 0x87 hold 0, 7, 7, 8) to test both
        // sides of the one-bit alpha threshold.
        uint8_t alphaHalf[8];
        uint16_t c0, c1;
        const char* idx;
        bool copied;       // the colour half becomes the DXT1 block
        // Used when neither copied nor encoded is set. The clear DXT3 result repeats c0 as both
        // colours with index 3 everywhere, so it stays transparent. The clear DXTL result has c0 =
        // 1 above c1 = 0 and index 1 everywhere, which is opaque black.
        uint8_t direct[8]; // else, when non-zero, the exact block
        bool encoded;      // else encoded from the texels
    } cases[] = {
        {"DXT3 opaque",
         GR_FORMAT_DXT3,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0xF800,
         0x001F,
         mixedIdx,
         true,
         {},
         false},
        {"DXT3 clear",
         GR_FORMAT_DXT3,
         {},
         0x1234,
         0x5678,
         mixedIdx,
         false,
         {0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF},
         false},
        {"DXT3 mixed",
         GR_FORMAT_DXT3,
         {0x70, 0x87, 0xF0, 0x0F, 0x11, 0x22, 0x99, 0xAA},
         0xF800,
         0x001F,
         mixedIdx,
         false,
         {},
         true},
        // Opaque, but DXT1 would read index 3 of this three-colour block as clear.
        {"DXT3 opaque three-colour",
         GR_FORMAT_DXT3,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0x001F,
         0xF800,
         mixedIdx,
         false,
         {},
         true},
        {"DXTL opaque",
         GR_FORMAT_DXTL,
         {0xFF, 0x00, 0, 0, 0, 0, 0, 0},
         0xF800,
         0x001F,
         mixedIdx,
         true,
         {},
         false},
        {"DXTL clear",
         GR_FORMAT_DXTL,
         {0x00, 0x00, 0, 0, 0, 0, 0, 0},
         0xF800,
         0x001F,
         mixedIdx,
         false,
         {0x01, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55},
         false},
        {"DXTL mixed",
         GR_FORMAT_DXTL,
         {0xFF, 0x40, 0x88, 0x88, 0x88, 0x11, 0x11, 0x11},
         0xF800,
         0x001F,
         mixedIdx,
         false,
         {},
         true},
    };
    for (const auto& c : cases) {
        Image source(c.source, {4, 4}), dest(GR_FORMAT_DXT1, {4, 4});
        std::copy_n(c.alphaHalf, 8, source.data.data());
        MakeDxt1(source.data.data() + 8, c.c0, c.c1, c.idx);
        RunConverter(GR_FORMAT_DXT1, c.source, 0, &dest, source, {4, 4});
        uint8_t expected[16];
        if (c.copied) {
            std::copy_n(source.data.data() + 8, 8, expected);
        } else if (!c.encoded) {
            std::copy_n(c.direct, 8, expected);
        } else {
            uint32_t entries[4], texels[16];
            // The entries must come back with an empty top byte, because the alpha is merged below
            // with a plain OR.
            RefEntries(entries, source.data.data() + 8, false);
            // The index word follows 8 alpha bytes and two 16-bit colours, hence offset 12.
            const uint32_t indices = Load32(source.data.data() + 12);
            const bool dxtl = c.source == GR_FORMAT_DXTL;
            for (unsigned k = 0; k < 16; ++k) {
                const uint32_t alpha = dxtl ? RefInterpolatedAlpha(source.data.data(), k)
                                            : RefExplicitAlpha(source.data.data(), k);
                texels[k] = entries[(indices >> (2 * k)) & 3] | (alpha << 24);
            }
            // DXT3 uses the same settings as the plain DXT1 encoder. DXTL uses alpha encoding 0,
            // and the colour kind that DXT2 and DXT4 use elsewhere in these tests.
            Encode(texels, dxtl ? 0 : 1, dxtl ? 1 : 0, expected);
        }
        EXPECT_TRUE(std::equal(expected, expected + 8, dest.data.data())) << c.name;
        if (c.source == GR_FORMAT_DXT3 && c.encoded) {
            // Nibbles of 7 or less give clear texels, 8 or more opaque ones.
            for (unsigned k = 0; k < 16; ++k) {
                // A nibble n widens to 17n, so 7 becomes 119 and 8 becomes 136, which is the
                // threshold here. Checking the decoded alpha as well ties the result to the
                // source, not just to the codec's own output.
                const bool opaque = RefExplicitAlpha(source.data.data(), k) >= 8 * 17;
                EXPECT_EQ(RefTexel(GR_FORMAT_DXT1, dest.data.data(), k) >> 24, opaque ? 255u : 0u)
                    << c.name << " texel " << k;
            }
        }
    }
}

} // namespace imgconv_test
