// Blend arithmetic and the blends of an "ARGB 8888" source onto the uncompressed formats.
// The source alpha is reduced to one of 16 levels and each channel is mixed through one
// constant table, so a blend costs two table reads per channel and no per-channel division.
#include "engine/gr/img/imgblitint.h"

namespace {

using BlendTable = std::array<std::array<uint32_t, 256>, 16>;

constexpr BlendTable MakeBlendTable() {
    BlendTable table{};
    for (uint32_t a = 0; a < 8; ++a) {
        for (uint32_t v = 0; v < 256; ++v)
            table[a][v] = (v * a + 8) / 15;
    }
    // The upper half is the complement, so two complementary weights add up to v exactly.
    for (uint32_t a = 8; a < 16; ++a) {
        for (uint32_t v = 0; v < 256; ++v)
            table[a][v] = v - table[15 - a][v];
    }
    return table;
}

constexpr std::array<uint32_t, 16> MakeExpandTable() {
    std::array<uint32_t, 16> table{};
    for (uint32_t n = 0; n < 16; ++n)
        table[n] = n * 0x11000000u;
    return table;
}

// Walks the pixels: blend(dest pixel, source word).
template <class Blend>
void BlendWalk(uint8_t* dest, int32_t destPitch, unsigned destBytes, const uint8_t* source,
               int32_t sourcePitch, const Coord2u* dims, Blend blend) {
    BltPixelWalk(dest, destPitch, destBytes, source, sourcePitch, 4, *dims,
                 [&](uint8_t* d, const uint8_t* s) { blend(d, LoadU32(s)); });
}

// Mixed colour of s over a destination colour d (alpha byte ignored).
inline uint32_t Mixed(uint32_t s, uint32_t d) {
    return BltMixColor(BltAlphaLevel(BltA(s)), s, d);
}

inline uint32_t Grey(uint32_t v) {
    return v * 0x010101u;
}

IMG_BLT_CLASS(ImgBltBlendArgb8888ToXrgb8888);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToArgb4444);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToArgb1555);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToRgb888);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToRgb565);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToRgb555);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToAl88);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToAl44);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToAl8);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToL8);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToA8);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToP8);

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToXrgb8888) {
    BlendWalk(dest, destPitch, 4, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t dv = LoadU32(d);
        StoreU32(d, Mixed(s, dv) | (BltMax(BltA(s), BltA(dv)) << 24));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToArgb4444) {
    BlendWalk(dest, destPitch, 2, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t dv = LoadU16(d);
        const uint32_t dc =
            BltArgb(0, BltUp4((dv >> 8) & 0xF), BltUp4((dv >> 4) & 0xF), BltUp4(dv & 0xF));
        const uint32_t m = Mixed(s, dc);
        const uint32_t a = BltMax(BltA(s), BltUp4(dv >> 12));
        StoreU16(d, uint16_t((BltDn4(a) << 12) | (BltDn4(BltR(m)) << 8) | (BltDn4(BltG(m)) << 4) |
                             BltDn4(BltB(m))));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToArgb1555) {
    BlendWalk(dest, destPitch, 2, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t dv = LoadU16(d);
        const uint32_t dc =
            BltArgb(0, BltUp5((dv >> 10) & 0x1F), BltUp5((dv >> 5) & 0x1F), BltUp5(dv & 0x1F));
        const uint32_t m = Mixed(s, dc);
        const uint32_t a = BltMax(BltA(s), (dv & 0x8000) ? 255 : 0);
        StoreU16(d, uint16_t((a >= 128 ? 0x8000 : 0) | (BltDn5(BltR(m)) << 10) |
                             (BltDn5(BltG(m)) << 5) | BltDn5(BltB(m))));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToRgb888) {
    BlendWalk(dest, destPitch, 3, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t m = Mixed(s, BltArgb(0, d[2], d[1], d[0]));
        d[0] = uint8_t(BltB(m));
        d[1] = uint8_t(BltG(m));
        d[2] = uint8_t(BltR(m));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToRgb565) {
    BlendWalk(dest, destPitch, 2, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t m = Mixed(s, BltExpand565(LoadU16(d)));
        StoreU16(d, uint16_t(BltKey565(m)));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToRgb555) {
    BlendWalk(dest, destPitch, 2, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t dv = LoadU16(d);
        const uint32_t dc =
            BltArgb(0, BltUp5((dv >> 10) & 0x1F), BltUp5((dv >> 5) & 0x1F), BltUp5(dv & 0x1F));
        const uint32_t m = Mixed(s, dc);
        StoreU16(d, uint16_t((BltDn5(BltR(m)) << 10) | (BltDn5(BltG(m)) << 5) | BltDn5(BltB(m))));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToAl88) {
    BlendWalk(dest, destPitch, 2, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t dv = LoadU16(d);
        const uint32_t l = BltLuminance(Mixed(s, Grey(dv & 0xFF)));
        StoreU16(d, uint16_t(l | (BltMax(BltA(s), dv >> 8) << 8)));
    });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToAl44) {
    BlendWalk(dest, destPitch, 1, source, sourcePitch, dims, [](uint8_t* d, uint32_t s) {
        const uint32_t dv = d[0];
        const uint32_t l = BltLuminance(Mixed(s, Grey(BltUp4(dv & 0xF))));
        const uint32_t a = BltMax(BltA(s), BltUp4(dv >> 4));
        d[0] = uint8_t((BltDn4(a) << 4) | BltDn4(l));
    });
}

// The single byte of "AL 8" takes the mixed luminance; no alpha rule applies.
IMG_BLT_DEFINE(ImgBltBlendArgb8888ToAl8) {
    BlendWalk(dest, destPitch, 1, source, sourcePitch, dims,
              [](uint8_t* d, uint32_t s) { d[0] = uint8_t(BltLuminance(Mixed(s, Grey(d[0])))); });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToL8) {
    BlendWalk(dest, destPitch, 1, source, sourcePitch, dims,
              [](uint8_t* d, uint32_t s) { d[0] = uint8_t(BltLuminance(Mixed(s, Grey(d[0])))); });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToA8) {
    BlendWalk(dest, destPitch, 1, source, sourcePitch, dims,
              [](uint8_t* d, uint32_t s) { d[0] = uint8_t(BltMax(BltA(s), d[0])); });
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToP8) {
    ASSERT(destPalette);
    ASSERT(destInverse);
    BlendWalk(dest, destPitch, 1, source, sourcePitch, dims, [&](uint8_t* d, uint32_t s) {
        const uint32_t entry = destPalette[d[0]];
        const uint32_t a = BltMax(BltA(s), BltA(entry));
        d[0] = BltInverseIndex(destInverse, Mixed(s, entry) | (a << 24));
    });
}

} // namespace

constinit const std::array<std::array<uint32_t, 256>, 16> g_alphaBlendTable = MakeBlendTable();
constinit const std::array<uint32_t, 16> g_alphaExpandTable = MakeExpandTable();

void ImgBltBlendTableCheck() {
    for (uint32_t alpha = 0; alpha < 8; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            ASSERT(g_alphaBlendTable[alpha][value] == (value * alpha + 0x8) / 0xf);
            ASSERT(g_alphaBlendTable[0xf - alpha][value] ==
                   value - g_alphaBlendTable[alpha][value]);
        }
    }
    for (uint32_t alpha = 0; alpha < 16; ++alpha)
        ASSERT(g_alphaExpandTable[alpha] == 0x11000000 * alpha);
}

uint32_t BltSatAdd(uint32_t a, uint32_t b) {
    ASSERT(!(a & ~0xffffff));
    ASSERT(!(b & ~0xffffff));
    const uint32_t sum = a + b;
    const uint32_t carries = (sum ^ a ^ b) & 0x01010100u;
    // The mask goes on before the carries come off, so no borrow crosses a saturated channel.
    const uint32_t mask = carries - (carries >> 8);
    return ((sum | mask) - carries) | mask;
}

void ImgBltRegisterBlends() {
    static ImgBltBlendArgb8888ToXrgb8888 s_xrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888,
                                                    GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToArgb4444 s_argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888,
                                                    GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToArgb1555 s_argb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888,
                                                    GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToRgb888 s_rgb888(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToRgb565 s_rgb565(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToRgb555 s_rgb555(GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToAl88 s_al88(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToAl44 s_al44(GR_FORMAT_AL44, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToAl8 s_al8(GR_FORMAT_AL8, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToL8 s_l8(GR_FORMAT_L8, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToA8 s_a8(GR_FORMAT_A8, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888ToP8 s_p8(GR_FORMAT_P8, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
}
