#include <cmath>
#include <cstring>

#include "platform/d3d9/d3d9int.h"
#include "platform/d3d9/d3d9texelfmt.h"

#include <gtest/gtest.h>

TEST(D3d9Texel, EveryFormatReadsItsChannels) {
    struct Case {
        uint32_t format;
        uint8_t bytes[4];
        D3d9Color expect;
    } cases[] = {
        {D3D9_FMT_R8G8B8, {0x30, 0x20, 0x10}, {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 1}},
        {D3D9_FMT_A8R8G8B8,
         {0x30, 0x20, 0x10, 0x80},
         {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 0x80 / 255.f}},
        {D3D9_FMT_X8R8G8B8,
         {0x30, 0x20, 0x10, 0x00},
         {0x10 / 255.f, 0x20 / 255.f, 0x30 / 255.f, 1}},
        {D3D9_FMT_R5G6B5, {0x1F, 0xF8}, {1, 0, 1, 1}},   // red and blue full, green 0
        {D3D9_FMT_R5G6B5, {0xE0, 0x07}, {0, 1, 0, 1}},   // green full
        {D3D9_FMT_X1R5G5B5, {0x00, 0x7C}, {1, 0, 0, 1}}, // top bit ignored
        {D3D9_FMT_A1R5G5B5, {0x1F, 0x80}, {0, 0, 1, 1}},
        {D3D9_FMT_A1R5G5B5, {0x1F, 0x00}, {0, 0, 1, 0}},
        {D3D9_FMT_A4R4G4B4, {0x5A, 0xF3}, {3 / 15.f, 5 / 15.f, 10 / 15.f, 1}},
        {D3D9_FMT_A8, {0x40}, {0, 0, 0, 0x40 / 255.f}},
        {D3D9_FMT_L8, {0x40}, {0x40 / 255.f, 0x40 / 255.f, 0x40 / 255.f, 1}},
        {D3D9_FMT_A8L8, {0x40, 0xC0}, {0x40 / 255.f, 0x40 / 255.f, 0x40 / 255.f, 0xC0 / 255.f}},
        {D3D9_FMT_A4L4, {0x3C}, {12 / 15.f, 12 / 15.f, 12 / 15.f, 3 / 15.f}},
        {D3D9_FMT_V8U8, {0x7F, 0x81}, {1, -1, 1, 1}},
        {D3D9_FMT_V8U8, {0x80, 0x00}, {-1, 0, 1, 1}}, // -128 clamps to -1
        {D3D9_FMT_R32F, {0x00, 0x00, 0x20, 0xC0}, {-2.5f, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The texel sits at (1, 1) of a 2 x 2 image whose other texels are 0xEE.
        uint8_t image[2 * 8];
        memset(image, 0xEE, sizeof image);
        size_t size =
            c.format == D3D9_FMT_R8G8B8 ? 3
            : c.format == D3D9_FMT_A8R8G8B8 || c.format == D3D9_FMT_X8R8G8B8 ||
                    c.format == D3D9_FMT_R32F
                ? 4
            : c.format == D3D9_FMT_A8 || c.format == D3D9_FMT_L8 || c.format == D3D9_FMT_A4L4 ? 1
                                                                                              : 2;
        memcpy(image + 8 + size, c.bytes, size);
        D3d9Color got = D3d9ReadTexel(c.format, image, 8, 1, 1);
        EXPECT_FLOAT_EQ(got.r, c.expect.r) << "format " << c.format;
        EXPECT_FLOAT_EQ(got.g, c.expect.g) << "format " << c.format;
        EXPECT_FLOAT_EQ(got.b, c.expect.b) << "format " << c.format;
        EXPECT_FLOAT_EQ(got.a, c.expect.a) << "format " << c.format;
    }
}

TEST(D3d9Texel, BlockFormats) {
    // DXT1, four colours: c0 = pure red (0xF800) > c1 = pure blue (0x001F); texel i uses
    // index i % 4.
    const uint8_t fourColor[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    uint32_t argb[16];
    D3d9DecodeDxtBlock(D3D9_FMT_DXT1, fourColor, argb);
    EXPECT_EQ(argb[0], 0xFFFF0000u);
    EXPECT_EQ(argb[1], 0xFF0000FFu);
    EXPECT_EQ(argb[2], 0xFFAA0055u) << "two thirds red, one third blue";
    EXPECT_EQ(argb[3], 0xFF5500AAu);
    // Three colours (c0 <= c1): index 2 is the midpoint, index 3 transparent black.
    const uint8_t threeColor[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    D3d9DecodeDxtBlock(D3D9_FMT_DXT1, threeColor, argb);
    EXPECT_EQ(argb[2], 0xFF800080u);
    EXPECT_EQ(argb[3], 0x00000000u);
    EXPECT_EQ(argb[4], 0xFF0000FFu) << "texel 4 (index 0) is c0, blue";

    // DXT3: explicit 4-bit alpha, texel 0 gets the low nibble. The colour half never takes
    // the three-colour mode, even with c0 <= c1.
    uint8_t explicitAlpha[16] = {0x0F, 0x00, 0,    0,    0,    0, 0, 0xF0,
                                 0x1F, 0x00, 0x00, 0xF8, 0xFF, 0, 0, 0};
    D3d9DecodeDxtBlock(D3D9_FMT_DXT3, explicitAlpha, argb);
    EXPECT_EQ(argb[0] >> 24, 0xFFu);
    EXPECT_EQ(argb[1] >> 24, 0x00u);
    EXPECT_EQ(argb[15] >> 24, 0xFFu);
    EXPECT_EQ(argb[3] & 0xFFFFFF, 0xAA0055u) << "index 3 of a four-colour block: 2/3 of c1, red";

    // DXT5 with a0 > a1: eight steps; with a0 <= a1: six, then 0 and 255. Texel i gets index
    // i % 8 (3 bits each, 0o76543210 repeated).
    uint8_t interpolated[16] = {210, 70, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA,
                                0,   0,  0,    0,    0,    0,    0,    0};
    D3d9DecodeDxtBlock(D3D9_FMT_DXT5, interpolated, argb);
    const uint32_t eight[8] = {210, 70, 190, 170, 150, 130, 110, 90};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(argb[i] >> 24, eight[i % 8]) << "texel " << i;
    interpolated[0] = 50;
    interpolated[1] = 100;
    D3d9DecodeDxtBlock(D3D9_FMT_DXT5, interpolated, argb);
    const uint32_t six[8] = {50, 100, 60, 70, 80, 90, 0, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(argb[i] >> 24, six[i]) << "texel " << i;

    // Reading a texel finds its block and its place in it.
    uint8_t image[2 * 8] = {};
    memcpy(image + 8, fourColor, 8);
    D3d9Color c = D3d9ReadTexel(D3D9_FMT_DXT1, image, 16, 5, 2); // block 1, texel 9
    EXPECT_FLOAT_EQ(c.b, 1.0f);
    EXPECT_FLOAT_EQ(c.r, 0.0f);
}

TEST(D3d9Texel, TexelReadsAgreeWithWholeBlocks) {
    uint32_t seed = 4242;
    for (uint32_t format : {D3D9_FMT_DXT1, D3D9_FMT_DXT3, D3D9_FMT_DXT5})
        for (int trial = 0; trial < 500; ++trial) {
            uint8_t block[16];
            for (uint8_t& b : block) {
                seed = seed * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(seed >> 24);
            }
            uint32_t argb[16];
            D3d9DecodeDxtBlock(format, block, argb);
            for (uint32_t i = 0; i < 16; ++i) {
                D3d9Color c = D3d9ReadTexel(format, block, 16, i % 4, i / 4);
                uint32_t packed = (static_cast<uint32_t>(c.a * 255 + 0.5f) << 24) |
                                  (static_cast<uint32_t>(c.r * 255 + 0.5f) << 16) |
                                  (static_cast<uint32_t>(c.g * 255 + 0.5f) << 8) |
                                  static_cast<uint32_t>(c.b * 255 + 0.5f);
                ASSERT_EQ(packed, argb[i])
                    << "format " << format << " trial " << trial << " texel " << i;
            }
        }
}

TEST(D3d9Texel, QuadReadsMatchSingleTexelsBitForBit) {
    // An 8 x 8 image of 2 x 2 blocks: random bytes, with the endpoint orders that switch the
    // three-colour and six-step modes set per block. Every quad, straddling blocks or not, must
    // give the bits four single reads give; so must the same quads after the bytes change
    // under the same addresses (decoded blocks are reused between reads).
    const uint32_t formats[] = {D3D9_FMT_DXT1, D3D9_FMT_DXT2, D3D9_FMT_DXT3,
                                D3D9_FMT_DXT4, D3D9_FMT_DXT5, D3D9_FMT_A8R8G8B8};
    uint32_t seed = 77;
    for (uint32_t format : formats) {
        const bool block = format != D3D9_FMT_A8R8G8B8;
        const uint32_t blockBytes = format == D3D9_FMT_DXT1 ? 8 : 16;
        const int32_t pitch = block ? int32_t(2 * blockBytes) : 32;
        uint8_t image[8 * 32];
        for (int pass = 0; pass < 2; ++pass) {
            for (uint8_t& b : image) {
                seed = seed * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(seed >> 24);
            }
            for (uint32_t k = 0; block && k < 4; ++k) {
                uint8_t* p = image + (k / 2) * pitch + (k % 2) * blockBytes;
                uint8_t* colors = format == D3D9_FMT_DXT1 ? p : p + 8;
                const bool ordered = ((k + pass) & 1) != 0;
                colors[1] = ordered ? 0xF0 : 0x10; // c0 high byte: above or below c1
                colors[3] = 0x80;
                p[0] = ordered ? 200 : 20; // a0 against a1 for DXT4 and DXT5
                p[1] = 100;
            }
            for (uint32_t y0 = 0; y0 < 8; ++y0)
                for (uint32_t x0 = 0; x0 < 8; ++x0) {
                    const uint32_t x[2] = {x0, (x0 + 1) % 8}, y[2] = {y0, (y0 + 3) % 8};
                    D3d9Color quad[4];
                    ID3d9ReadTexelQuad(format, image, pitch, x, y, quad);
                    for (int k = 0; k < 4; ++k) {
                        const D3d9Color one =
                            D3d9ReadTexel(format, image, pitch, x[k & 1], y[k >> 1]);
                        ASSERT_EQ(memcmp(&one, &quad[k], sizeof one), 0)
                            << "format " << format << " pass " << pass << " tap " << k
                            << " of the quad at " << x0 << ", " << y0;
                    }
                }
        }
    }
}

// The quad reads decode texels without their palettes: every alpha end-point pair of DXT5
// (both modes, each index) and every 5- and 6-bit colour end-point pair of DXT1 (both modes)
// must give the single reads' bits.
TEST(D3d9Texel, QuadReadsAgreeOnEveryEndPointPair) {
    auto same = [](uint32_t format, const uint8_t* block, const char* what, uint32_t pair) {
        for (uint32_t i = 0; i < 16; i += 2) {
            const uint32_t x[2] = {i % 4, i % 4 + 1}, y[2] = {i / 4, i / 4};
            D3d9Color quad[4];
            ID3d9ReadTexelQuad(format, block, 16, x, y, quad);
            for (int k = 0; k < 2; ++k) {
                const D3d9Color one = D3d9ReadTexel(format, block, 16, x[k], y[0]);
                if (memcmp(&one, &quad[k], sizeof one) != 0) {
                    ADD_FAILURE() << what << " pair 0x" << std::hex << pair << " texel " << i + k;
                    return false;
                }
            }
        }
        return true;
    };
    uint8_t block[16] = {};
    // Alpha indices 0-7 on texels 0-7 and again on 8-15.
    uint64_t indices = 0;
    for (uint32_t i = 0; i < 16; ++i)
        indices |= uint64_t(i % 8) << (3 * i);
    for (int b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(indices >> (8 * b));
    for (uint32_t pair = 0; pair < 0x10000; ++pair) {
        block[0] = uint8_t(pair);
        block[1] = uint8_t(pair >> 8);
        if (!same(D3D9_FMT_DXT5, block, "alpha", pair))
            return;
    }
    // Colour indices 0-3 repeated; red and blue take the top five bits of the 6-bit value.
    for (int b = 4; b < 8; ++b)
        block[b] = 0xE4;
    for (uint32_t pair = 0; pair < 64 * 64; ++pair) {
        const uint32_t v0 = pair % 64, v1 = pair / 64;
        const uint32_t c0 = (v0 >> 1) << 11 | v0 << 5 | (v0 >> 1);
        const uint32_t c1 = (v1 >> 1) << 11 | v1 << 5 | (v1 >> 1);
        const uint8_t ends[4] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
        memcpy(block, ends, 4);
        if (!same(D3D9_FMT_DXT1, block, "colour", pair))
            return;
    }
}

// The 32-bit readers divide four bytes at once: every byte in every position must give
// the table's k / 255 bit for bit.
TEST(D3d9Texel, VectorByteReadsEqualTheTable) {
    for (uint32_t k = 0; k < 256; ++k) {
        const uint8_t bgra[4] = {uint8_t(k), uint8_t(255 - k), uint8_t(k ^ 0x5A), uint8_t(k * 7)};
        const D3d9Vec4 c = ID3d9TexelA8R8G8B8::Read(bgra);
        const float expected[4] = {D3D9_UNIT[bgra[2]], D3D9_UNIT[bgra[1]], D3D9_UNIT[bgra[0]],
                                   D3D9_UNIT[bgra[3]]};
        const float got[4] = {c[0], c[1], c[2], c[3]};
        EXPECT_EQ(memcmp(got, expected, sizeof got), 0) << "byte " << k;
    }
}
