// Reading texels of every texture format, block formats included.
#include "platform/d3d9/d3d9raster.h"
#include "platform/d3d9/d3d9texelfmt.h"

#include <array>
#include <cstring>

namespace {

uint32_t Load16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

uint32_t Load32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// 5 and 6 bits widen by repeating their top bits, so 0 and the maximum stay exact.
void Expand565(uint32_t c, uint32_t rgb[3]) {
    uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The colour half of a block: c0, c1 (565), then 2 bits per texel, first texel lowest.
// With c0 <= c1 (and only in DXT1) entry 2 is the midpoint and entry 3 transparent black.
void DecodeColors(const uint8_t* block, bool threeColorMode, uint32_t argb[16]) {
    uint32_t c0 = Load16(block), c1 = Load16(block + 2);
    uint32_t e0[3], e1[3];
    Expand565(c0, e0);
    Expand565(c1, e1);
    uint32_t palette[4];
    palette[0] = Pack(255, e0[0], e0[1], e0[2]);
    palette[1] = Pack(255, e1[0], e1[1], e1[2]);
    if (c0 > c1 || !threeColorMode) {
        uint32_t p2[3], p3[3];
        for (int i = 0; i < 3; ++i) {
            p2[i] = (2 * e0[i] + e1[i] + 1) / 3;
            p3[i] = (e0[i] + 2 * e1[i] + 1) / 3;
        }
        palette[2] = Pack(255, p2[0], p2[1], p2[2]);
        palette[3] = Pack(255, p3[0], p3[1], p3[2]);
    } else {
        palette[2] =
            Pack(255, (e0[0] + e1[0] + 1) / 2, (e0[1] + e1[1] + 1) / 2, (e0[2] + e1[2] + 1) / 2);
        palette[3] = 0;
    }
    uint32_t indices = Load32(block + 4);
    for (int i = 0; i < 16; ++i)
        argb[i] = palette[(indices >> (2 * i)) & 3];
}

// Interpolated alpha: a0, a1, then 3 bits per texel. With a0 > a1 six steps between them;
// otherwise four, then 0 and 255.
// Entry `index` of the interpolated alpha palette of a0 and a1.
uint32_t AlphaEntry(uint32_t a0, uint32_t a1, uint32_t index) {
    if (index < 2)
        return index == 0 ? a0 : a1;
    if (a0 > a1)
        return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index >= 6)
        return index == 6 ? 0 : 255;
    return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
}

uint64_t AlphaIndices(const uint8_t* block) {
    uint64_t bits = 0;
    for (int i = 7; i >= 2; --i)
        bits = (bits << 8) | block[i];
    return bits;
}

void DecodeAlpha(const uint8_t* block, uint32_t alpha[16]) {
    uint64_t bits = AlphaIndices(block);
    for (int i = 0; i < 16; ++i)
        alpha[i] = AlphaEntry(block[0], block[1], (bits >> (3 * i)) & 7);
}

D3d9Color FromArgb(uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
            (argb >> 24) / 255.0f};
}

// One texel of a block, without decoding the other fifteen: sampling reads four texels of
// a block at a time and would otherwise decode it four times.
uint32_t BlockTexel(uint32_t format, const uint8_t* block, uint32_t i) {
    bool dxt1 = format == D3D9_FMT_DXT1;
    const uint8_t* colors = dxt1 ? block : block + 8;
    uint32_t c0 = Load16(colors), c1 = Load16(colors + 2);
    uint32_t index = (colors[4 + i / 4] >> (2 * (i % 4))) & 3;
    uint32_t e0[3], e1[3], rgb[3];
    Expand565(c0, e0);
    Expand565(c1, e1);
    bool four = c0 > c1 || !dxt1;
    if (!four && index == 3)
        return 0;
    for (int k = 0; k < 3; ++k) {
        switch (index) {
        case 0:
            rgb[k] = e0[k];
            break;
        case 1:
            rgb[k] = e1[k];
            break;
        case 2:
            rgb[k] = four ? (2 * e0[k] + e1[k] + 1) / 3 : (e0[k] + e1[k] + 1) / 2;
            break;
        default:
            rgb[k] = (e0[k] + 2 * e1[k] + 1) / 3;
            break;
        }
    }
    uint32_t alpha = 255;
    if (format == D3D9_FMT_DXT2 || format == D3D9_FMT_DXT3) {
        alpha = ((block[i / 2] >> (4 * (i % 2))) & 0xF) * 17;
    } else if (!dxt1) {
        alpha = AlphaEntry(block[0], block[1], (AlphaIndices(block) >> (3 * i)) & 7);
    }
    return Pack(alpha, rgb[0], rgb[1], rgb[2]);
}

// Palette entries as one rule each: entry = (w0 e0 + w1 e1 + add) * mul >> shift, which
// divides exactly for every sum 8-bit end points give (checked over all of them). A decoder
// picks the rule by index without a branch, and so decodes one texel without building its
// block's palette.
struct EntryRule {
    uint32_t w0, w1, add, mul;
};

// Colours: four entries at thirds; DXT1 with c0 <= c1: the midpoint, then transparent black.
// Shift 11: the three channels are worked in 21-bit lanes of one word at once.
constexpr uint32_t COLOR_SHIFT = 11, DIV2 = 1024, DIV3 = 683;
constexpr EntryRule COLOR_RULES[2][4] = {
    {{3, 0, 1, DIV3}, {0, 3, 1, DIV3}, {2, 1, 1, DIV3}, {1, 2, 1, DIV3}},
    {{2, 0, 1, DIV2}, {0, 2, 1, DIV2}, {1, 1, 1, DIV2}, {0, 0, 1, 0}}};

// Alpha: with a0 > a1 six steps between them; otherwise four, then 0 and 255. Shift 16.
constexpr uint32_t DIV5 = 13108, DIV7 = 9363;
constexpr EntryRule ALPHA_RULES[2][8] = {{{7, 0, 3, DIV7},
                                          {0, 7, 3, DIV7},
                                          {6, 1, 3, DIV7},
                                          {5, 2, 3, DIV7},
                                          {4, 3, 3, DIV7},
                                          {3, 4, 3, DIV7},
                                          {2, 5, 3, DIV7},
                                          {1, 6, 3, DIV7}},
                                         {{5, 0, 2, DIV5},
                                          {0, 5, 2, DIV5},
                                          {4, 1, 2, DIV5},
                                          {3, 2, 2, DIV5},
                                          {2, 3, 2, DIV5},
                                          {1, 4, 2, DIV5},
                                          {0, 0, 0, DIV5},
                                          {0, 0, 255 * 5, DIV5}}};

constexpr uint64_t LANE_ONES = 1 | uint64_t{1} << 21 | uint64_t{1} << 42;

// A 565 colour widened to 8-bit channels, red, green and blue in 21-bit lanes.
uint64_t Lanes565(uint32_t c) {
    uint32_t rgb[3];
    Expand565(c, rgb);
    return rgb[0] | uint64_t{rgb[1]} << 21 | uint64_t{rgb[2]} << 42;
}

// What the taps in one block share: its end points and index bits, read once.
struct BlockEnds {
    uint64_t e0, e1; // colour end points in lanes
    const EntryRule* colorRules;
    uint32_t colorBits;
    uint64_t alphaBits; // DXT2/3: the nibbles; DXT4/5: a0, a1, then the 3-bit indices
    const EntryRule* alphaRules;
};

template <uint32_t FORMAT>
__attribute__((always_inline)) inline void ReadEnds(const uint8_t* block, BlockEnds* out) {
    constexpr bool dxt1 = FORMAT == D3D9_FMT_DXT1;
    const uint8_t* colors = dxt1 ? block : block + 8;
    const uint32_t c0 = Load16(colors), c1 = Load16(colors + 2);
    out->e0 = Lanes565(c0);
    out->e1 = Lanes565(c1);
    out->colorRules = COLOR_RULES[dxt1 && c0 <= c1];
    out->colorBits = Load32(colors + 4);
    if constexpr (!dxt1) {
        out->alphaBits = ID3d9Load64(block);
        out->alphaRules = ALPHA_RULES[block[0] <= block[1]];
    }
}

template <uint32_t FORMAT> D3d9Color DecodeTexel(const BlockEnds& e, uint32_t i) {
    const EntryRule& r = e.colorRules[(e.colorBits >> (2 * i)) & 3];
    // Every colour rule rounds by adding 1 to each lane.
    const uint64_t lanes = (r.w0 * e.e0 + r.w1 * e.e1 + LANE_ONES) * r.mul >> COLOR_SHIFT;
    uint32_t alpha;
    if constexpr (FORMAT == D3D9_FMT_DXT1) {
        alpha = r.mul ? 255 : 0;
    } else if constexpr (FORMAT == D3D9_FMT_DXT2 || FORMAT == D3D9_FMT_DXT3) {
        alpha = static_cast<uint32_t>(e.alphaBits >> (4 * i)) & 0xF;
        alpha *= 17;
    } else {
        const uint32_t a0 = e.alphaBits & 0xFF, a1 = (e.alphaBits >> 8) & 0xFF;
        const EntryRule& ar = e.alphaRules[(e.alphaBits >> (16 + 3 * i)) & 7];
        alpha = ((ar.w0 * a0 + ar.w1 * a1 + ar.add) * ar.mul) >> 16;
    }
    return {D3D9_UNIT[lanes & 0xFF], D3D9_UNIT[(lanes >> 21) & 0xFF],
            D3D9_UNIT[(lanes >> 42) & 0xFF], D3D9_UNIT[alpha]};
}

template <uint32_t FORMAT>
void BlockQuad(const uint8_t* bits, int32_t pitch, const uint32_t x[2], const uint32_t y[2],
               D3d9Color out[4]) {
    constexpr size_t blockBytes = FORMAT == D3D9_FMT_DXT1 ? 8 : 16;
    BlockEnds ends{};
    const uint8_t* last = nullptr;
    for (int k = 0; k < 4; ++k) {
        const uint32_t tx = x[k & 1], ty = y[k >> 1];
        const uint8_t* block =
            bits + static_cast<size_t>(ty / 4) * pitch + static_cast<size_t>(tx / 4) * blockBytes;
        if (block != last) {
            ReadEnds<FORMAT>(block, &ends);
            last = block;
        }
        out[k] = DecodeTexel<FORMAT>(ends, (ty % 4) * 4 + tx % 4);
    }
}

} // namespace

void D3d9DecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t argb[16]) {
    if (format == D3D9_FMT_DXT1) {
        DecodeColors(block, true, argb);
        return;
    }
    DecodeColors(block + 8, false, argb);
    uint32_t alpha[16];
    if (format == D3D9_FMT_DXT2 || format == D3D9_FMT_DXT3) {
        for (int i = 0; i < 16; ++i)
            alpha[i] = ((block[i / 2] >> (4 * (i % 2))) & 0xF) * 17;
    } else {
        DecodeAlpha(block, alpha);
    }
    for (int i = 0; i < 16; ++i)
        argb[i] = (argb[i] & 0x00FFFFFF) | (alpha[i] << 24);
}

D3d9Color D3d9ReadTexel(uint32_t format, const uint8_t* bits, int32_t pitch, uint32_t x,
                        uint32_t y) {
    D3d9FormatLayout layout;
    if (!ID3d9FormatLayout(format, &layout))
        return {0, 0, 0, 0};
    if (layout.blockSide == 4) {
        const uint8_t* block = bits + static_cast<size_t>(y / 4) * pitch +
                               static_cast<size_t>(x / 4) * layout.bytesPerBlock;
        return FromArgb(BlockTexel(format, block, (y % 4) * 4 + x % 4));
    }
    const uint8_t* p =
        bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * layout.bytesPerBlock;
    D3d9Vec4 read;
    if (ID3d9WithTexelReader(format, [&](auto reader) { read = reader.Read(p); }))
        return {read[0], read[1], read[2], read[3]};
    switch (format) {
    case D3D9_FMT_R8G8B8:
        return FromArgb(Pack(255, p[2], p[1], p[0]));
    case D3D9_FMT_R32F: {
        uint32_t v = Load32(p);
        float f;
        __builtin_memcpy(&f, &v, 4);
        return {f, 1.0f, 1.0f, 1.0f};
    }
    default:
        return {0, 0, 0, 0};
    }
}

void ID3d9ReadTexelQuad(uint32_t format, const uint8_t* bits, int32_t pitch, const uint32_t x[2],
                        const uint32_t y[2], D3d9Color out[4]) {
    switch (format) {
    case D3D9_FMT_DXT1:
        return BlockQuad<D3D9_FMT_DXT1>(bits, pitch, x, y, out);
    case D3D9_FMT_DXT2:
    case D3D9_FMT_DXT3:
        return BlockQuad<D3D9_FMT_DXT3>(bits, pitch, x, y, out);
    case D3D9_FMT_DXT4:
    case D3D9_FMT_DXT5:
        return BlockQuad<D3D9_FMT_DXT5>(bits, pitch, x, y, out);
    default:
        for (int k = 0; k < 4; ++k)
            out[k] = D3d9ReadTexel(format, bits, pitch, x[k & 1], y[k >> 1]);
        return;
    }
}
