#include <gtest/gtest.h>

#include <cstdlib>

#include "base/rtl/bytes.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/img/imgdxtint.h"

#include <random>

// Its own namespace, so batch-compiled test files never share helper names.
namespace imgdxt_test {

namespace {

// Block bytes of encoded words, as a level stores them.
void ToBytes(uint8_t* block, const uint32_t* words, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        StoreU32(block + 4 * i, words[i]);
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

int Channel(uint32_t p, int shift) {
    return int((p >> shift) & 0xFF);
}

// Colour block {c0, c1, indices} as bytes at `block`.
void PutColor(uint8_t* block, uint16_t c0, uint16_t c1, uint32_t indices) {
    StoreU16(block, c0);
    StoreU16(block + 2, c1);
    StoreU32(block + 4, indices);
}

uint32_t Indices(const unsigned (&index)[16]) {
    uint32_t word = 0;
    for (unsigned i = 0; i < 16; ++i)
        word |= index[i] << (2 * i);
    return word;
}

uint64_t AlphaIndexField(unsigned code) {
    uint64_t field = 0;
    for (unsigned i = 0; i < 16; ++i)
        field |= uint64_t(code) << (3 * i);
    return field;
}

} // namespace

TEST(ImgDxt, DecodesColourPaletteModes) {
    uint8_t block[8];
    // Four-colour: red (0xF800) and blue (0x001F) with thirds between them.
    PutColor(block, 0xF800, 0x001F, Indices({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    uint32_t px[16];
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0xFF0000FFu);
    EXPECT_EQ(px[2], Argb(255, 170, 0, 85));
    EXPECT_EQ(px[3], Argb(255, 85, 0, 170));

    // Equal end points in DXT1: three-colour, index 3 is the same colour made transparent.
    PutColor(block, 0x8410, 0x8410, Indices({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    uint32_t grey = Argb(0, 132, 130, 132);
    EXPECT_EQ(px[0], grey | 0xFF000000);
    EXPECT_EQ(px[1], grey | 0xFF000000);
    EXPECT_EQ(px[2], grey | 0xFF000000);
    EXPECT_EQ(px[3], grey) << "index 3 of a three-colour DXT1 block must be transparent";

    // c0 < c1 in DXT1: index 2 and 3 are the rounded average, 3 transparent.
    PutColor(block, 0x0000, 0xFFFF, Indices({2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0], Argb(255, 128, 128, 128));
    EXPECT_EQ(px[1], Argb(0, 128, 128, 128));
}

TEST(ImgDxt, DecodesExplicitAlphaWithThreeColourPalette) {
    uint8_t block[16];
    // Nibble i = i: alpha i * 17.
    StoreU32(block, 0x76543210);
    StoreU32(block + 4, 0xFEDCBA98);
    PutColor(block + 8, 0x0000, 0xFFFF, Indices({0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    uint32_t px[16];
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(px[i] >> 24, i * 17) << "pixel " << i;
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(px[1] & 0xFFFFFF, 0xFFFFFFu);
    // c0 <= c1 in a block with an alpha part: index 3 is the average, its alpha from the block.
    EXPECT_EQ(px[2] & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(px[3], Argb(51, 128, 128, 128));
}

TEST(ImgDxt, DecodesInterpolatedAlphaModes) {
    struct Case {
        uint8_t a0, a1;
        uint32_t expect[8];
    };
    const Case cases[] = {
        {255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
        {40, 40, {40, 40, 40, 40, 40, 40, 0, 255}},
    };
    for (const Case& c : cases) {
        uint8_t block[16];
        uint64_t field = 0;
        for (unsigned i = 0; i < 16; ++i)
            field |= uint64_t(i % 8) << (3 * i);
        block[0] = c.a0;
        block[1] = c.a1;
        for (unsigned b = 0; b < 6; ++b)
            block[2 + b] = uint8_t(field >> (8 * b));
        PutColor(block + 8, 0xFFFF, 0x0000, 0);
        uint32_t px[16];
        ImgDxtDecodeBlock(px, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
        for (unsigned i = 0; i < 16; ++i) {
            EXPECT_EQ(px[i] >> 24, c.expect[i % 8])
                << "a0 " << int(c.a0) << " a1 " << int(c.a1) << " index " << i % 8;
            EXPECT_EQ(px[i] & 0xFFFFFF, 0xFFFFFFu);
        }

        // The alpha-only decoder writes the same alphas and keeps the colour bytes.
        uint32_t keep[16];
        for (unsigned i = 0; i < 16; ++i)
            keep[i] = 0x00123456 + i;
        ImgDxtDecodeAlphaBlock(keep, block);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(keep[i], (0x00123456 + i) | (c.expect[i % 8] << 24));
    }
}

TEST(ImgDxt, DecodesColourKinds) {
    uint8_t block[16];
    // Red field 16 widens to 132; explicit alpha 0x8 (136) on pixel 0, 0 on pixel 1.
    StoreU32(block, 0x00000008);
    StoreU32(block + 4, 0);
    PutColor(block + 8, 0x8000, 0x8000, 0);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    EXPECT_EQ(px[0], Argb(136, 248, 0, 0)) << "premultiplied red 132 at alpha 136";
    EXPECT_EQ(px[1], Argb(0, 132, 0, 0)) << "alpha 0 pixels are left as decoded";

    // Intensity: colour times alpha / 255, alpha 255.
    block[0] = 128;
    block[1] = 128;
    for (unsigned b = 2; b < 8; ++b)
        block[b] = 0;
    PutColor(block + 8, 0xFFFF, 0xFFFF, 0);
    ImgDxtDecodeBlock(px, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(px[i], Argb(255, 128, 128, 128));

    // Alpha only: the colour block is not read (the block is only 8 bytes long).
    uint8_t alphaOnly[8] = {200, 200, 0, 0, 0, 0, 0, 0};
    ImgDxtDecodeBlock(px, alphaOnly, DXT_ALPHA_INTERPOLATED, DXT_COLOR_ALPHA_ONLY);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(px[i], Argb(200, 0, 0, 0));
}

TEST(ImgDxt, EncodesInterpolatedAlphaBlocks) {
    struct Case {
        const char* name;
        uint8_t alpha[16];
        uint32_t a0, a1;
        uint64_t indices;
    };
    const Case cases[] = {
        {"all clear", {0}, 254, 255, AlphaIndexField(6)},
        {"all opaque",
         {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         254,
         255,
         AlphaIndexField(7)},
        {"equal 100",
         {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
         100,
         101,
         0},
        {"equal 254",
         {254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254},
         254,
         255,
         0},
    };
    for (const Case& c : cases) {
        uint32_t px[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = uint32_t(c.alpha[i]) << 24 | 0x123456;
        uint32_t words[2];
        ImgDxtEncodeAlphaBlock(words, px);
        uint64_t block = words[0] | uint64_t(words[1]) << 32;
        EXPECT_EQ(block & 0xFF, c.a0) << c.name;
        EXPECT_EQ((block >> 8) & 0xFF, c.a1) << c.name;
        EXPECT_EQ(block >> 16, c.indices) << c.name;
    }

    // A mix of only 0 and 255 takes the six-value codes 6 and 7.
    uint32_t px[16];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = (i & 1) ? 0xFF000000 : 0;
    uint8_t bytes[8];
    ImgDxtEncodeAlphaBlock(bytes, px);
    EXPECT_EQ(bytes[0], 254);
    EXPECT_EQ(bytes[1], 255);
    uint64_t field = LoadU64(bytes) >> 16;
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ((field >> (3 * i)) & 7, (i & 1) ? 7u : 6u);

    // A full ramp picks eight-value mode with a0 = max, a1 = min, and decodes within one step.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = (i * 17) << 24;
    ImgDxtEncodeAlphaBlock(bytes, px);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    uint32_t out[16] = {};
    ImgDxtDecodeAlphaBlock(out, bytes);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_LE(std::abs(int(out[i] >> 24) - int(i * 17)), 19) << "pixel " << i;
}

TEST(ImgDxt, EncodesExplicitAlphaNibbles) {
    const struct {
        uint32_t alpha, nibble;
    } cases[] = {{0, 0}, {8, 0}, {9, 1}, {128, 8}, {254, 15}, {255, 15}};
    for (const auto& c : cases) {
        uint32_t px[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = i == 13 ? c.alpha << 24 : 0;
        uint32_t words[2];
        ImgDxtEncodeExplicitAlpha(words, px);
        EXPECT_EQ(words[0], 0u);
        EXPECT_EQ(words[1], c.nibble << 20) << "alpha " << c.alpha;
    }
}

// Exact words of whole blocks, one per alpha encoding and colour kind.
TEST(ImgDxt, EncodesGoldenBlocks) {
    struct Case {
        const char* name;
        unsigned alphaEnc, colorKind;
        uint32_t pixels[16];
        uint32_t words[4];
        unsigned wordCount;
    };
    const Case cases[] = {
        {"DXT1 grey ramp",
         1,
         0,
         {0xFF000000, 0xFF111111, 0xFF222222, 0xFF333333, 0xFF444444, 0xFF555555, 0xFF666666,
          0xFF777777, 0xFF888888, 0xFF999999, 0xFFAAAAAA, 0xFFBBBBBB, 0xFFCCCCCC, 0xFFDDDDDD,
          0xFFEEEEEE, 0xFFFFFFFF},
         {0x0000FFFF, 0x02AAFFD5},
         2},
        {"DXT1 half transparent",
         1,
         0,
         {0xFFE02010, 0xFFE02010, 0x00E02010, 0x00E02010, 0xFFE02010, 0xFFE02010, 0x00E02010,
          0x00E02010, 0xFFE02010, 0xFFE02010, 0x00E02010, 0x00E02010, 0xFFE02010, 0xFFE02010,
          0x00E02010, 0x00E02010},
         {0xE102D8E1, 0xFAFAFAFA},
         2},
        {"DXT5 smooth",
         3,
         0,
         {0x3C3080C0, 0x483086BD, 0x54308CBA, 0x603092B7, 0x6C3A80BB, 0x783A86B8, 0x843A8CB5,
          0x903A92B2, 0x9C4480B6, 0xA84486B3, 0xB4448CB0, 0xC04492AD, 0xCC4E80B1, 0xD84E86AE,
          0xE44E8CAB, 0xF04E92A8},
         {0x6FC93CF0, 0x0126E4B7, 0x34174C95, 0x0B2FADB5},
         4},
        {"DXT3 smooth",
         2,
         0,
         {0x3C3080C0, 0x483086BD, 0x54308CBA, 0x603092B7, 0x6C3A80BB, 0x783A86B8, 0x843A8CB5,
          0x903A92B2, 0x9C4480B6, 0xA84486B3, 0xB4448CB0, 0xC04492AD, 0xCC4E80B1, 0xD84E86AE,
          0xE44E8CAB, 0xF04E92A8},
         {0x88766544, 0xEDDCBBA9, 0x34174C95, 0x0B2FADB5},
         4},
        {"DXT2 smooth",
         2,
         1,
         {0x3C3080C0, 0x483086BD, 0x54308CBA, 0x603092B7, 0x6C3A80BB, 0x783A86B8, 0x843A8CB5,
          0x903A92B2, 0x9C4480B6, 0xA84486B3, 0xB4448CB0, 0xC04492AD, 0xCC4E80B1, 0xD84E86AE,
          0xE44E8CAB, 0xF04E92A8},
         {0x88766544, 0xEDDCBBA9, 0x09264C55, 0x2AABFDD5},
         4},
        {"DXT4 smooth",
         3,
         1,
         {0x3C3080C0, 0x483086BD, 0x54308CBA, 0x603092B7, 0x6C3A80BB, 0x783A86B8, 0x843A8CB5,
          0x903A92B2, 0x9C4480B6, 0xA84486B3, 0xB4448CB0, 0xC04492AD, 0xCC4E80B1, 0xD84E86AE,
          0xE44E8CAB, 0xF04E92A8},
         {0x6FC93CF0, 0x0126E4B7, 0x08E54C34, 0x0AAAFFF5},
         4},
        {"DXTL smooth",
         3,
         2,
         {0x3C3080C0, 0x483086BD, 0x54308CBA, 0x603092B7, 0x6C3A80BB, 0x783A86B8, 0x843A8CB5,
          0x903A92B2, 0x9C4480B6, 0xA84486B3, 0xB4448CB0, 0xC04492AD, 0xCC4E80B1, 0xD84E86AE,
          0xE44E8CAB, 0xF04E92A8},
         {0x38D0A8C0, 0x3F6FACB2, 0x4D7E7F1F, 0x2FADBDF5},
         4},
        {"DXTA smooth",
         3,
         3,
         {0x3C3080C0, 0x483086BD, 0x54308CBA, 0x603092B7, 0x6C3A80BB, 0x783A86B8, 0x843A8CB5,
          0x903A92B2, 0x9C4480B6, 0xA84486B3, 0xB4448CB0, 0xC04492AD, 0xCC4E80B1, 0xD84E86AE,
          0xE44E8CAB, 0xF04E92A8},
         {0x6FC93CF0, 0x0126E4B7},
         2},
        {"DXT5 noise",
         3,
         0,
         {0x73CF256D, 0xDDA1494C, 0x8F4D3E27, 0xDB5B5FAB, 0xEC99108D, 0xC7FDE805, 0x7734D7C1,
          0x73AB4876, 0x8201E2BD, 0xDAE44550, 0x965EDA32, 0x309D6B79, 0x2F45E678, 0xCDCC6929,
          0x830C71C2, 0x79CB9E86},
         {0x05152FEC, 0xB51315B5, 0x778D90AE, 0xE99B94A8},
         4},
        {"DXT1 noise",
         1,
         0,
         {0x73CF256D, 0xDDA1494C, 0x8F4D3E27, 0xDB5B5FAB, 0xEC99108D, 0xC7FDE805, 0x7734D7C1,
          0x73AB4876, 0x8201E2BD, 0xDAE44550, 0x965EDA32, 0x309D6B79, 0x2F45E678, 0xCDCC6929,
          0x830C71C2, 0x79CB9E86},
         {0x9FC8720F, 0xCBD2F403},
         2},
        {"opaque noise",
         0,
         0,
         {0x73CF256D, 0xDDA1494C, 0x8F4D3E27, 0xDB5B5FAB, 0xEC99108D, 0xC7FDE805, 0x7734D7C1,
          0x73AB4876, 0x8201E2BD, 0xDAE44550, 0x965EDA32, 0x309D6B79, 0x2F45E678, 0xCDCC6929,
          0x830C71C2, 0x79CB9E86},
         {0x778D90AE, 0xE99B94A8},
         2},
    };
    for (const Case& c : cases) {
        uint32_t px[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = c.pixels[i];
        uint32_t words[4] = {};
        unsigned count = 0;
        ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, c.colorKind);
        ASSERT_EQ(count, c.wordCount) << c.name;
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(words[i], c.words[i]) << c.name << " word " << i;
    }
}

TEST(ImgDxt, EncodesTransparentAndSinglePixelBlocks) {
    struct Case {
        const char* name;
        uint32_t pixel0;
        uint32_t others;
        uint32_t colorWord, indexWord;
    };
    const Case cases[] = {
        {"all clear, black", 0x00000000, 0x00000000, 0x00010000, 0xFFFFFFFF},
        {"all clear, red", 0x7FFF0000, 0x00000000, 0xF800F7FF, 0xFFFFFFFF},
        // One opaque white pixel: down and up both give 0xFFFF, pulled one blue step apart.
        {"one white", 0xFFFFFFFF, 0x00000000, 0xFFFFFFFE, 0xFFFFFFFD},
    };
    for (const Case& c : cases) {
        uint32_t px[16];
        for (unsigned i = 0; i < 16; ++i)
            px[i] = i ? c.others : c.pixel0;
        uint32_t words[4];
        unsigned count;
        ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(words[0], c.colorWord) << c.name;
        EXPECT_EQ(words[1], c.indexWord) << c.name;
    }
}

TEST(ImgDxt, EncodeAdjustsPixelsByColourKind) {
    // Premultiplied: pixels come back with requantised alpha and colour times alpha.
    uint32_t px[16];
    for (unsigned i = 0; i < 16; ++i)
        px[i] = Argb(100, 200, 100, 50);
    uint32_t words[4];
    unsigned count;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED);
    // 100 stores as nibble 6 = alpha 102; 200 * 102 / 255 = 80.
    EXPECT_EQ(px[0], Argb(102, 80, 40, 20));

    // Intensity: black stores intensity 0 and decodes back to opaque black.
    for (unsigned i = 0; i < 16; ++i)
        px[i] = 0x7F000000;
    ImgDxtEncodeBlock(words, &count, px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(words[0] & 0xFFFF, 0xFFFEu);
    EXPECT_EQ(words[0] >> 16 | uint64_t(words[1]) << 16, AlphaIndexField(6));
    uint8_t block[16];
    ToBytes(block, words, count);
    uint32_t out[16];
    ImgDxtDecodeBlock(out, block, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
    for (unsigned i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], 0xFF000000u);
}

TEST(ImgDxt, RoundTripStaysWithinBounds) {
    struct Case {
        const char* name;
        unsigned alphaEnc, colorKind;
        int kind; // 0 two colours, 1 small noise around one colour, 2 ramp
        int colourBound, alphaBound;
    };
    const Case cases[] = {
        {"DXT1 two colours", 1, 0, 0, 16, 0},  {"DXT5 two colours", 3, 0, 0, 16, 0},
        {"DXT1 noisy colour", 1, 0, 1, 24, 0}, {"DXT3 noisy colour", 2, 0, 1, 24, 8},
        {"DXT5 ramp", 3, 0, 2, 56, 19},
    };
    srand(1234);
    for (const Case& c : cases) {
        int worstColour = 0, worstAlpha = 0;
        for (int t = 0; t < 2000; ++t) {
            uint32_t a = uint32_t(rand()) ^ uint32_t(rand()) << 16;
            uint32_t b = uint32_t(rand()) ^ uint32_t(rand()) << 16;
            if (c.alphaEnc == DXT_ALPHA_ONEBIT) {
                a |= 0xFF000000;
                b |= 0xFF000000;
            }
            uint32_t px[16], orig[16];
            for (int i = 0; i < 16; ++i) {
                uint32_t v = 0;
                uint32_t pick = (rand() & 1) ? a : b;
                for (int s = 0; s < 32; s += 8) {
                    int x;
                    if (c.kind == 0)
                        x = Channel(pick, s);
                    else if (c.kind == 1)
                        x = std::min(255, std::max(0, Channel(a, s) + rand() % 13 - 6));
                    else
                        x = Channel(a, s) + (Channel(b, s) - Channel(a, s)) * i / 15;
                    if (s == 24 && c.alphaEnc == DXT_ALPHA_ONEBIT)
                        x = 255;
                    v |= uint32_t(x) << s;
                }
                px[i] = orig[i] = v;
            }
            uint32_t words[4];
            unsigned count;
            ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, c.colorKind);
            uint8_t block[16];
            ToBytes(block, words, count);
            uint32_t out[16];
            ImgDxtDecodeBlock(out, block, c.alphaEnc, c.colorKind);
            for (int i = 0; i < 16; ++i) {
                for (int s = 0; s < 24; s += 8)
                    worstColour =
                        std::max(worstColour, std::abs(Channel(out[i], s) - Channel(orig[i], s)));
                worstAlpha =
                    std::max(worstAlpha, std::abs(Channel(out[i], 24) - Channel(orig[i], 24)));
            }
        }
        EXPECT_LE(worstColour, c.colourBound) << c.name;
        EXPECT_LE(worstAlpha, c.alphaBound) << c.name;
    }
}

TEST(ImgDxt, SolidBlocksFollowTheRules) {
    struct Case {
        uint32_t colour;
        bool threeColour;
        uint32_t word0, word1;
    };
    const Case cases[] = {
        {0xFFFFFFFF, false, 0xFFFEFFFF, 0x00000000},
        {0x00FFFFFF, true, 0xFFFFFFFF, 0xAAAAAAAA},
        // Black: the second end is raised by one and ordering swaps it to the front; index 1.
        {0xFF000000, false, 0x00000001, 0x55555555},
        {0xFF000000, true, 0x00000000, 0xAAAAAAAA},
        // Grey 4 (twelfths 6 in red and blue, 12 in green): pair (1, 0) of red and blue.
        {0xFF040404, false, 0x00200821, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        uint32_t words[2];
        ImgDxtSolidBlock(words, c.colour, c.threeColour);
        EXPECT_EQ(words[0], c.word0) << std::hex << c.colour << " three " << c.threeColour;
        EXPECT_EQ(words[1], c.word1) << std::hex << c.colour << " three " << c.threeColour;
    }

    // Every colour decodes to one colour, opaque, within a few steps of the one asked for.
    for (uint32_t r = 0; r < 256; r += 5) {
        for (uint32_t g = 0; g < 256; g += 3) {
            for (uint32_t b = 0; b < 256; b += 7) {
                for (int three = 0; three < 2; ++three) {
                    uint32_t colour = Argb(0x40, r, g, b);
                    uint8_t block[8];
                    ImgDxtSolidColorBlock(block, colour, three != 0);
                    uint32_t out[16];
                    ImgDxtDecodeBlock(out, block, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
                    for (unsigned i = 1; i < 16; ++i)
                        ASSERT_EQ(out[i], out[0]);
                    ASSERT_EQ(out[0] >> 24, 255u);
                    for (int s = 0; s < 24; s += 8)
                        ASSERT_LE(std::abs(Channel(out[0], s) - Channel(colour, s)), three ? 3 : 2)
                            << std::hex << colour;
                }
            }
        }
    }
}

TEST(ImgDxt, SolidAlphaBlock) {
    for (unsigned alpha : {0u, 1u, 128u, 255u}) {
        uint32_t words[2];
        ImgDxtSolidAlphaBlock(words, alpha);
        EXPECT_EQ(words[0], alpha | alpha << 8);
        EXPECT_EQ(words[1], 0u);
        uint8_t block[8];
        ImgDxtSolidAlphaBlock(block, alpha);
        uint32_t px[16] = {};
        ImgDxtDecodeAlphaBlock(px, block);
        for (unsigned i = 0; i < 16; ++i)
            EXPECT_EQ(px[i], alpha << 24);
    }
}

TEST(ImgDxtDeathTest, RejectsBadArguments) {
    uint8_t block[16] = {};
    uint32_t px[16];
    EXPECT_EXIT(ImgDxtDecodeBlock(px, block, 0, 0), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'alphaEnc'");
    EXPECT_EXIT(ImgDxtDecodeBlock(px, block, 4, 0), ::testing::ExitedWithCode(1),
                "No valid case for switch variable 'alphaEnc'");
    uint32_t words[2];
    EXPECT_EXIT(ImgDxtSolidAlphaBlock(words, 256), ::testing::ExitedWithCode(1), "alpha <= 0xff");
}

// The vector matching path against the scalar one on random blocks of the kinds content has:
// noise, gradients, two colours, near-flat areas, with and without a transparent pixel.
TEST(ImgDxt, VectorMatchingEncodesTheSameWordsAsScalar) {
    std::mt19937 random(2024);
    auto byte = [&] { return uint32_t(random() & 0xFF); };
    for (int trial = 0; trial < 20000; ++trial) {
        uint32_t pixels[16];
        const uint32_t base = Argb(255, byte(), byte(), byte());
        const uint32_t other = Argb(255, byte(), byte(), byte());
        const unsigned kind = unsigned(trial % 4);
        for (unsigned i = 0; i < 16; ++i) {
            switch (kind) {
            case 0:
                pixels[i] = Argb(255, byte(), byte(), byte());
                break;
            case 1:
                pixels[i] =
                    Argb(255, (Channel(base, 16) + 9 * i) & 0xFF, (Channel(base, 8) + 5 * i) & 0xFF,
                         (Channel(base, 0) + 3 * i) & 0xFF);
                break;
            case 2:
                pixels[i] = (random() & 1) ? base : other;
                break;
            default:
                pixels[i] = base ^ (random() & 0x030303);
                break;
            }
        }
        if (trial % 7 == 0)
            pixels[random() % 16] &= 0x00FFFFFF; // one pixel below the one-bit threshold
        for (unsigned threshold : {0u, 128u}) {
            uint32_t scalar[2];
            ImgDxtEncodeColorPath(scalar, pixels, threshold, DXT_PATH_SCALAR);
            for (unsigned path = DXT_PATH_SCALAR + 1; path < DXT_PATH_COUNT; ++path) {
                if (!ImgDxtPathRuns(path))
                    continue;
                uint32_t vector[2];
                ImgDxtEncodeColorPath(vector, pixels, threshold, path);
                ASSERT_EQ(vector[0], scalar[0])
                    << "end points differ, path " << path << ", block " << trial;
                ASSERT_EQ(vector[1], scalar[1])
                    << "indices differ, path " << path << ", block " << trial;
            }
        }
    }
}

} // namespace imgdxt_test
