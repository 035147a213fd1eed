// Expanders of every uncompressed format into "ARGB 8888", the first pass of every two-pass
// blit. Narrow channels widen by bit replication; grey pixels carry their value in all three
// colour channels.
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/mem.h"
#include "base/rtl/rtlmath.h"

namespace {

// Source pixels of sourceBytes each, each mapped to one "ARGB 8888" word.
template <class Expand>
void ExpandWalk(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                unsigned sourceBytes, const Coord2u* dims, Expand expand) {
    BltPixelWalk(dest, destPitch, 4, source, sourcePitch, sourceBytes, *dims,
                 [&](uint8_t* d, const uint8_t* s) { StoreU32(d, expand(s)); });
}

// Grey of an "R 32F" sample: the low byte of floor(255 f), as the texture upload expects.
// Samples outside what the floor can take (negative, NaN, or a product past 0x3FFFFF) come
// from image data, so they are clamped here instead of reaching the floor's assertion.
uint32_t R32fGrey(float f) {
    float product = 255.0f * f;
    if (!(product >= 0.0f))
        product = 0.0f;
    else if (product > 4194303.0f)
        product = 4194303.0f;
    return MathFloorToUnsigned(product) & 0xFF;
}

IMG_BLT_CLASS(ImgBltXrgb8888ToArgb8888);
IMG_BLT_CLASS(ImgBltArgb4444ToArgb8888);
IMG_BLT_CLASS(ImgBltArgb1555ToArgb8888);
IMG_BLT_CLASS(ImgBltRgb888ToArgb8888);
IMG_BLT_CLASS(ImgBltRgb565ToArgb8888);
IMG_BLT_CLASS(ImgBltRgb555ToArgb8888);
IMG_BLT_CLASS(ImgBltAl88ToArgb8888);
IMG_BLT_CLASS(ImgBltAl44ToArgb8888);
IMG_BLT_CLASS(ImgBltAl8ToArgb8888);
IMG_BLT_CLASS(ImgBltL8ToArgb8888);
IMG_BLT_CLASS(ImgBltA8ToArgb8888);
IMG_BLT_CLASS(ImgBltR32fToArgb8888);
IMG_BLT_CLASS(ImgBltP8ToArgb8888);
IMG_BLT_CLASS(ImgBltVu88ToArgb8888);

IMG_BLT_DEFINE(ImgBltXrgb8888ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 4, dims,
               [](const uint8_t* s) { return LoadU32(s) | 0xFF000000u; });
}

IMG_BLT_DEFINE(ImgBltArgb4444ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 2, dims, [](const uint8_t* s) {
        const uint32_t v = LoadU16(s);
        return BltArgb(BltUp4(v >> 12), BltUp4((v >> 8) & 0xF), BltUp4((v >> 4) & 0xF),
                       BltUp4(v & 0xF));
    });
}

IMG_BLT_DEFINE(ImgBltArgb1555ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 2, dims, [](const uint8_t* s) {
        const uint32_t v = LoadU16(s);
        return BltArgb((v & 0x8000) ? 255 : 0, BltUp5((v >> 10) & 0x1F), BltUp5((v >> 5) & 0x1F),
                       BltUp5(v & 0x1F));
    });
}

IMG_BLT_DEFINE(ImgBltRgb888ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 3, dims,
               [](const uint8_t* s) { return BltArgb(255, s[2], s[1], s[0]); });
}

IMG_BLT_DEFINE(ImgBltRgb565ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 2, dims,
               [](const uint8_t* s) { return BltExpand565(LoadU16(s)) | 0xFF000000u; });
}

IMG_BLT_DEFINE(ImgBltRgb555ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 2, dims, [](const uint8_t* s) {
        const uint32_t v = LoadU16(s);
        return BltArgb(255, BltUp5((v >> 10) & 0x1F), BltUp5((v >> 5) & 0x1F), BltUp5(v & 0x1F));
    });
}

IMG_BLT_DEFINE(ImgBltAl88ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 2, dims,
               [](const uint8_t* s) { return (uint32_t(s[1]) << 24) | (s[0] * 0x010101u); });
}

IMG_BLT_DEFINE(ImgBltAl44ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 1, dims, [](const uint8_t* s) {
        return (BltUp4(s[0] >> 4) << 24) | (BltUp4(s[0] & 0xF) * 0x010101u);
    });
}

IMG_BLT_DEFINE(ImgBltAl8ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 1, dims,
               [](const uint8_t* s) { return s[0] * 0x01010101u; });
}

IMG_BLT_DEFINE(ImgBltL8ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 1, dims,
               [](const uint8_t* s) { return 0xFF000000u | (s[0] * 0x010101u); });
}

IMG_BLT_DEFINE(ImgBltA8ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 1, dims,
               [](const uint8_t* s) { return (uint32_t(s[0]) << 24) | 0xFFFFFFu; });
}

IMG_BLT_DEFINE(ImgBltR32fToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 4, dims,
               [](const uint8_t* s) { return 0xFF000000u | (R32fGrey(LoadF32(s)) * 0x010101u); });
}

IMG_BLT_DEFINE(ImgBltP8ToArgb8888) {
    ASSERT(sourcePalette);
    uint32_t palette[256];
    MemCopy(palette, sourcePalette, sizeof(palette));
    ExpandWalk(dest, destPitch, source, sourcePitch, 1, dims,
               [&palette](const uint8_t* s) { return palette[s[0]]; });
}

// Signed bytes become unsigned by inverting their top bit.
IMG_BLT_DEFINE(ImgBltVu88ToArgb8888) {
    ExpandWalk(dest, destPitch, source, sourcePitch, 2, dims,
               [](const uint8_t* s) { return BltArgb(255, s[0] ^ 0x80u, s[1] ^ 0x80u, 255); });
}

} // namespace

void ImgBltRegisterExpanders() {
    static ImgBltArgb4444ToArgb8888 s_argb4444(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, 0);
    static ImgBltArgb1555ToArgb8888 s_argb1555(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, 0);
    static ImgBltRgb888ToArgb8888 s_rgb888(GR_FORMAT_ARGB8888, GR_FORMAT_RGB888, 0);
    static ImgBltRgb565ToArgb8888 s_rgb565(GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0);
    static ImgBltRgb555ToArgb8888 s_rgb555(GR_FORMAT_ARGB8888, GR_FORMAT_RGB555, 0);
    static ImgBltAl88ToArgb8888 s_al88(GR_FORMAT_ARGB8888, GR_FORMAT_AL88, 0);
    static ImgBltAl44ToArgb8888 s_al44(GR_FORMAT_ARGB8888, GR_FORMAT_AL44, 0);
    static ImgBltAl8ToArgb8888 s_al8(GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0);
    static ImgBltL8ToArgb8888 s_l8(GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0);
    static ImgBltA8ToArgb8888 s_a8(GR_FORMAT_ARGB8888, GR_FORMAT_A8, 0);
    static ImgBltR32fToArgb8888 s_r32f(GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0);
    static ImgBltP8ToArgb8888 s_p8(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 0);
    static ImgBltVu88ToArgb8888 s_vu88(GR_FORMAT_ARGB8888, GR_FORMAT_VU88, 0);
    static ImgBltXrgb8888ToArgb8888 s_xrgb8888(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0);
}
