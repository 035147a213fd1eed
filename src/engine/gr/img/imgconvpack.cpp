// Packers of "ARGB 8888" into every uncompressed format but "R 32F": the second pass of every
// two-pass blit into such a format. Channels narrow through the precision table.
#include "engine/gr/img/imgblitint.h"

namespace {

// Each "ARGB 8888" source word packed into destBytes little-endian bytes.
template <class Pack>
void PackWalk(uint8_t* dest, int32_t destPitch, unsigned destBytes, const uint8_t* source,
              int32_t sourcePitch, const Coord2u* dims, Pack pack) {
    BltPixelWalk(dest, destPitch, destBytes, source, sourcePitch, 4, *dims,
                 [&](uint8_t* d, const uint8_t* s) {
                     const uint32_t v = pack(LoadU32(s));
                     for (unsigned i = 0; i < destBytes; ++i)
                         d[i] = uint8_t(v >> (8 * i));
                 });
}

IMG_BLT_CLASS(ImgBltArgb8888ToXrgb8888);
IMG_BLT_CLASS(ImgBltArgb8888ToArgb4444);
IMG_BLT_CLASS(ImgBltArgb8888ToArgb1555);
IMG_BLT_CLASS(ImgBltArgb8888ToRgb888);
IMG_BLT_CLASS(ImgBltArgb8888ToRgb565);
IMG_BLT_CLASS(ImgBltArgb8888ToRgb555);
IMG_BLT_CLASS(ImgBltArgb8888ToAl88);
IMG_BLT_CLASS(ImgBltArgb8888ToAl44);
IMG_BLT_CLASS(ImgBltArgb8888ToL8);
IMG_BLT_CLASS(ImgBltArgb8888ToA8);
IMG_BLT_CLASS(ImgBltArgb8888ToP8);
IMG_BLT_CLASS(ImgBltArgb8888ToVu88);

IMG_BLT_DEFINE(ImgBltArgb8888ToXrgb8888) {
    PackWalk(dest, destPitch, 4, source, sourcePitch, dims, [](uint32_t c) { return c; });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToArgb4444) {
    PackWalk(dest, destPitch, 2, source, sourcePitch, dims, BltPackArgb4444);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToArgb1555) {
    PackWalk(dest, destPitch, 2, source, sourcePitch, dims, BltPackArgb1555);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToRgb888) {
    PackWalk(dest, destPitch, 3, source, sourcePitch, dims, [](uint32_t c) { return c; });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToRgb565) {
    PackWalk(dest, destPitch, 2, source, sourcePitch, dims, BltPackRgb565);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToRgb555) {
    PackWalk(dest, destPitch, 2, source, sourcePitch, dims, BltPackRgb555);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToAl88) {
    PackWalk(dest, destPitch, 2, source, sourcePitch, dims,
             [](uint32_t c) { return BltLuminance(c) | (BltA(c) << 8); });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToAl44) {
    PackWalk(dest, destPitch, 1, source, sourcePitch, dims,
             [](uint32_t c) { return (BltDn4(BltA(c)) << 4) | BltDn4(BltLuminance(c)); });
}

// Serves "AL 8" as well: the alpha is dropped there too.
IMG_BLT_DEFINE(ImgBltArgb8888ToL8) {
    PackWalk(dest, destPitch, 1, source, sourcePitch, dims,
             [](uint32_t c) { return BltLuminance(c); });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToA8) {
    PackWalk(dest, destPitch, 1, source, sourcePitch, dims, [](uint32_t c) { return BltA(c); });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToP8) {
    ASSERT(destInverse);
    PackWalk(dest, destPitch, 1, source, sourcePitch, dims,
             [destInverse](uint32_t c) { return uint32_t(BltInverseIndex(destInverse, c)); });
}

IMG_BLT_DEFINE(ImgBltArgb8888ToVu88) {
    PackWalk(dest, destPitch, 2, source, sourcePitch, dims,
             [](uint32_t c) { return (BltR(c) ^ 0x80) | ((BltG(c) ^ 0x80) << 8); });
}

} // namespace

void ImgBltRegisterPackers() {
    static ImgBltArgb8888ToXrgb8888 s_xrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToArgb4444 s_argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToArgb1555 s_argb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToRgb888 s_rgb888(GR_FORMAT_RGB888, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToRgb565 s_rgb565(GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToRgb555 s_rgb555(GR_FORMAT_RGB555, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToAl88 s_al88(GR_FORMAT_AL88, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToAl44 s_al44(GR_FORMAT_AL44, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToL8 s_al8(GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToL8 s_l8(GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToA8 s_a8(GR_FORMAT_A8, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToP8 s_p8(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToVu88 s_vu88(GR_FORMAT_VU88, GR_FORMAT_ARGB8888, 0);
}
