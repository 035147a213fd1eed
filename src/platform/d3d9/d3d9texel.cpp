// Reading texels of every texture format, block formats included.
#include "platform/d3d9/d3d9int.h"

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

float Signed8(uint8_t v) {
    int32_t s = static_cast<int8_t>(v);
    return s < -127 ? -1.0f : static_cast<float>(s) / 127.0f;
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

// Byte k as a channel, k / 255 exactly as FromArgb divides, for decoding palettes without
// dividing.
constexpr auto s_unit = [] {
    std::array<float, 256> table{};
    for (uint32_t k = 0; k < 256; ++k)
        table[k] = static_cast<float>(k) / 255.0f;
    return table;
}();

D3d9Color UnitColor(uint32_t argb) {
    return {s_unit[(argb >> 16) & 0xFF], s_unit[(argb >> 8) & 0xFF], s_unit[argb & 0xFF],
            s_unit[argb >> 24]};
}

// What a block's texels are picked from, as channels: its colour entries (DXT1 with alpha)
// and, for DXT4 and DXT5, its eight alpha entries. The raw bytes are the cache key, so a
// texture written since cannot be served from a stale entry.
struct BlockPalette {
    uint64_t raw[2];
    uint32_t format; // 0 in a slot never filled
    uint32_t colorBits;
    uint64_t alphaBits;
    D3d9Color color[4];
    uint8_t alpha[8]; // as bytes: a block read once decodes cheaper than eight floats
};

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8); // the device runs on little-endian machines only
    return v;
}

void DecodePalette(uint32_t format, const uint8_t* block, BlockPalette* p) {
    const bool dxt1 = format == D3D9_FMT_DXT1;
    p->raw[0] = Load64(block);
    p->raw[1] = dxt1 ? 0 : Load64(block + 8);
    p->format = format;
    const uint8_t* colors = dxt1 ? block : block + 8;
    uint32_t c0 = Load16(colors), c1 = Load16(colors + 2);
    p->colorBits = Load32(colors + 4);
    uint32_t e0[3], e1[3];
    Expand565(c0, e0);
    Expand565(c1, e1);
    uint32_t mid[3], far[3];
    const bool four = c0 > c1 || !dxt1;
    for (int k = 0; k < 3; ++k) {
        mid[k] = four ? (2 * e0[k] + e1[k] + 1) / 3 : (e0[k] + e1[k] + 1) / 2;
        far[k] = (e0[k] + 2 * e1[k] + 1) / 3;
    }
    p->color[0] = UnitColor(Pack(255, e0[0], e0[1], e0[2]));
    p->color[1] = UnitColor(Pack(255, e1[0], e1[1], e1[2]));
    p->color[2] = UnitColor(Pack(255, mid[0], mid[1], mid[2]));
    p->color[3] = UnitColor(four ? Pack(255, far[0], far[1], far[2]) : 0);
    if (format == D3D9_FMT_DXT4 || format == D3D9_FMT_DXT5) {
        const uint32_t a0 = block[0], a1 = block[1];
        p->alpha[0] = static_cast<uint8_t>(a0);
        p->alpha[1] = static_cast<uint8_t>(a1);
        // AlphaEntry's two cases, each without a branch per entry.
        if (a0 > a1) {
            for (uint32_t i = 2; i < 8; ++i)
                p->alpha[i] = static_cast<uint8_t>(((8 - i) * a0 + (i - 1) * a1 + 3) / 7);
        } else {
            for (uint32_t i = 2; i < 6; ++i)
                p->alpha[i] = static_cast<uint8_t>(((6 - i) * a0 + (i - 1) * a1 + 2) / 5);
            p->alpha[6] = 0;
            p->alpha[7] = 255;
        }
        p->alphaBits = Load64(block) >> 16; // the 48 index bits after a0 and a1
    }
}

D3d9Color PaletteTexel(const BlockPalette& p, uint32_t i) {
    D3d9Color c = p.color[(p.colorBits >> (2 * i)) & 3];
    if (p.format == D3D9_FMT_DXT2 || p.format == D3D9_FMT_DXT3)
        c.a = s_unit[((p.raw[0] >> (4 * i)) & 0xF) * 17];
    else if (p.format == D3D9_FMT_DXT4 || p.format == D3D9_FMT_DXT5)
        c.a = s_unit[p.alpha[(p.alphaBits >> (3 * i)) & 7]];
    return c;
}

// Blocks decoded on this thread, by address: neighbouring taps, pixels and rows mostly
// share them. The raw bytes are checked too, so a block rewritten since is decoded again.
const BlockPalette& PaletteOf(uint32_t format, const uint8_t* block) {
    // Plain data, zero at thread start: no initialisation check on every access.
    struct Slot {
        const uint8_t* block;
        BlockPalette palette;
    };
    // 64 slots stay in the first-level data cache; a primitive's rows touch fewer blocks.
    static thread_local Slot s_cache[64];
    const uint64_t key = reinterpret_cast<uintptr_t>(block) >> 3;
    Slot& slot = s_cache[(key * 0x9E3779B97F4A7C15ull) >> 58];
    const bool dxt1 = format == D3D9_FMT_DXT1;
    const uint64_t lo = Load64(block), hi = dxt1 ? 0 : Load64(block + 8);
    const BlockPalette& p = slot.palette;
    if (slot.block == block && p.format == format && p.raw[0] == lo && p.raw[1] == hi)
        return p;
    slot.block = block;
    DecodePalette(format, block, &slot.palette);
    return slot.palette;
}

bool IsBlockFormat(uint32_t format) {
    return format == D3D9_FMT_DXT1 || format == D3D9_FMT_DXT2 || format == D3D9_FMT_DXT3 ||
           format == D3D9_FMT_DXT4 || format == D3D9_FMT_DXT5;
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
    switch (format) {
    case D3D9_FMT_R8G8B8:
        return FromArgb(Pack(255, p[2], p[1], p[0]));
    case D3D9_FMT_A8R8G8B8:
        return FromArgb(Load32(p));
    case D3D9_FMT_X8R8G8B8:
        return FromArgb(Load32(p) | 0xFF000000);
    case D3D9_FMT_R5G6B5: {
        uint32_t v = Load16(p);
        return {(v >> 11) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 1.0f};
    }
    case D3D9_FMT_X1R5G5B5:
    case D3D9_FMT_A1R5G5B5: {
        uint32_t v = Load16(p);
        float a = format == D3D9_FMT_X1R5G5B5 ? 1.0f : static_cast<float>(v >> 15);
        return {((v >> 10) & 31) / 31.0f, ((v >> 5) & 31) / 31.0f, (v & 31) / 31.0f, a};
    }
    case D3D9_FMT_A4R4G4B4: {
        uint32_t v = Load16(p);
        return {((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f,
                (v >> 12) / 15.0f};
    }
    case D3D9_FMT_A8:
        return {0.0f, 0.0f, 0.0f, p[0] / 255.0f};
    case D3D9_FMT_L8:
        return {p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f, 1.0f};
    case D3D9_FMT_A8L8:
        return {p[0] / 255.0f, p[0] / 255.0f, p[0] / 255.0f, p[1] / 255.0f};
    case D3D9_FMT_A4L4: {
        float l = (p[0] & 15) / 15.0f;
        return {l, l, l, (p[0] >> 4) / 15.0f};
    }
    case D3D9_FMT_V8U8:
        return {Signed8(p[0]), Signed8(p[1]), 1.0f, 1.0f};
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
    if (!IsBlockFormat(format)) {
        for (int k = 0; k < 4; ++k)
            out[k] = D3d9ReadTexel(format, bits, pitch, x[k & 1], y[k >> 1]);
        return;
    }
    const size_t blockBytes = format == D3D9_FMT_DXT1 ? 8 : 16;
    const BlockPalette* last = nullptr;
    const uint8_t* lastBlock = nullptr;
    for (int k = 0; k < 4; ++k) {
        const uint32_t tx = x[k & 1], ty = y[k >> 1];
        const uint8_t* block =
            bits + static_cast<size_t>(ty / 4) * pitch + static_cast<size_t>(tx / 4) * blockBytes;
        if (block != lastBlock) {
            last = &PaletteOf(format, block);
            lastBlock = block;
        }
        out[k] = PaletteTexel(*last, (ty % 4) * 4 + tx % 4);
    }
}
