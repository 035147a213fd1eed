// Direct converters between pairs without "ARGB 8888" on either side. The composites give,
// texel for texel, what the expander or decoder followed by the packer gives, without the
// intermediate buffer; the alpha movers carry "DXTA" alpha into "DXT3" and "DXT5" blocks.
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/mem.h"

namespace {

void StorePixel(uint8_t* d, uint32_t v, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        d[i] = uint8_t(v >> (8 * i));
}

// Decodes a block source and packs each texel inside the area into destBytes.
template <class Decode, class Pack>
void DecodePack(uint8_t* dest, int32_t destPitch, unsigned destBytes, const uint8_t* source,
                int32_t sourcePitch, unsigned blockBytes, const Coord2u* dims, Decode decode,
                Pack pack) {
    BltDecodeWalk(dest, destPitch, destBytes, source, sourcePitch, blockBytes, *dims, decode,
                  [&](uint8_t* d, uint32_t texel) { StorePixel(d, pack(texel), destBytes); });
}

uint32_t PackLuminance(uint32_t c) {
    return BltLuminance(c);
}

uint32_t PackAlpha(uint32_t c) {
    return BltA(c);
}

IMG_BLT_CLASS(ImgBltP8ToRgb888);
IMG_BLT_CLASS(ImgBltL8ToRgb565);
IMG_BLT_CLASS(ImgBltA8ToArgb4444);
IMG_BLT_CLASS(ImgBltDxt1ToRgb565);
IMG_BLT_CLASS(ImgBltDxt1ToArgb1555);
IMG_BLT_CLASS(ImgBltDxt1ToL8);
IMG_BLT_CLASS(ImgBltDxt1ToA8);
IMG_BLT_CLASS(ImgBltDxt2ToArgb4444);
IMG_BLT_CLASS(ImgBltDxt3ToArgb4444);
IMG_BLT_CLASS(ImgBltDxt4ToArgb4444);
IMG_BLT_CLASS(ImgBltDxt5ToArgb4444);
IMG_BLT_CLASS(ImgBltDxtlToRgb565);
IMG_BLT_CLASS(ImgBltDxtaToArgb4444);
IMG_BLT_CLASS(ImgBltDxtaToDxt5PreserveRgb);
IMG_BLT_CLASS(ImgBltDxtaToDxt5);
IMG_BLT_CLASS(ImgBltDxtaToDxt3PreserveRgb);

IMG_BLT_DEFINE(ImgBltP8ToRgb888) {
    ASSERT(sourcePalette);
    uint32_t palette[256];
    MemCopy(palette, sourcePalette, sizeof(palette));
    BltPixelWalk(dest, destPitch, 3, source, sourcePitch, 1, *dims,
                 [&palette](uint8_t* d, const uint8_t* s) { StorePixel(d, palette[s[0]], 3); });
}

IMG_BLT_DEFINE(ImgBltL8ToRgb565) {
    BltPixelWalk(dest, destPitch, 2, source, sourcePitch, 1, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     StoreU16(d, uint16_t(BltPackRgb565(s[0] * 0x010101u)));
                 });
}

IMG_BLT_DEFINE(ImgBltA8ToArgb4444) {
    BltPixelWalk(dest, destPitch, 2, source, sourcePitch, 1, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     StoreU16(d, uint16_t(BltPackArgb4444((uint32_t(s[0]) << 24) | 0xFFFFFFu)));
                 });
}

IMG_BLT_DEFINE(ImgBltDxt1ToRgb565) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 8, dims, BltDecodeDxt1, BltPackRgb565);
}

IMG_BLT_DEFINE(ImgBltDxt1ToArgb1555) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 8, dims, BltDecodeDxt1, BltPackArgb1555);
}

IMG_BLT_DEFINE(ImgBltDxt1ToL8) {
    DecodePack(dest, destPitch, 1, source, sourcePitch, 8, dims, BltDecodeDxt1, PackLuminance);
}

IMG_BLT_DEFINE(ImgBltDxt1ToA8) {
    DecodePack(dest, destPitch, 1, source, sourcePitch, 8, dims, BltDecodeDxt1, PackAlpha);
}

IMG_BLT_DEFINE(ImgBltDxt2ToArgb4444) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 16, dims, BltDecodeDxt2, BltPackArgb4444);
}

IMG_BLT_DEFINE(ImgBltDxt3ToArgb4444) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 16, dims, BltDecodeDxt3, BltPackArgb4444);
}

IMG_BLT_DEFINE(ImgBltDxt4ToArgb4444) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 16, dims, BltDecodeDxt4, BltPackArgb4444);
}

IMG_BLT_DEFINE(ImgBltDxt5ToArgb4444) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 16, dims, BltDecodeDxt5, BltPackArgb4444);
}

IMG_BLT_DEFINE(ImgBltDxtlToRgb565) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 16, dims, BltDecodeDxtl, BltPackRgb565);
}

IMG_BLT_DEFINE(ImgBltDxtaToArgb4444) {
    DecodePack(dest, destPitch, 2, source, sourcePitch, 8, dims, BltDecodeDxta, BltPackArgb4444);
}

IMG_BLT_DEFINE(ImgBltDxtaToDxt5PreserveRgb) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) { MemCopy(d, s, 8); });
}

// The colour half becomes white everywhere: c0 = 0xFFFF, c1 = 0xFFFE, all indices 0.
IMG_BLT_DEFINE(ImgBltDxtaToDxt5) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     MemCopy(d, s, 8);
                     StoreU32(d + 8, 0xFFFEFFFFu);
                     StoreU32(d + 12, 0);
                 });
}

IMG_BLT_DEFINE(ImgBltDxtaToDxt3PreserveRgb) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     uint32_t alphas[16];
                     BltDecodeAlphaHalf(alphas, s);
                     uint32_t words[2] = {0, 0};
                     for (unsigned k = 0; k < 16; ++k)
                         words[k >> 3] |= BltAlphaLevel(alphas[k]) << (4 * (k & 7));
                     BltStoreWords(d, words, 2);
                 });
}

} // namespace

void ImgBltRegisterDirect() {
    static ImgBltP8ToRgb888 s_p8Rgb888(GR_FORMAT_RGB888, GR_FORMAT_P8, 0);
    static ImgBltDxt1ToRgb565 s_dxt1Rgb565(GR_FORMAT_RGB565, GR_FORMAT_DXT1, 0);
    static ImgBltDxt1ToL8 s_dxt1L8(GR_FORMAT_L8, GR_FORMAT_DXT1, 0);
    static ImgBltA8ToArgb4444 s_a8Argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0);
    static ImgBltDxtaToDxt3PreserveRgb s_dxtaDxt3Rgb(GR_FORMAT_DXT3, GR_FORMAT_DXTA,
                                                     GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltDxtaToDxt5PreserveRgb s_dxtaDxt5Rgb(GR_FORMAT_DXT5, GR_FORMAT_DXTA,
                                                     GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltL8ToRgb565 s_l8Rgb565(GR_FORMAT_RGB565, GR_FORMAT_L8, 0);
    static ImgBltDxt1ToA8 s_dxt1A8(GR_FORMAT_A8, GR_FORMAT_DXT1, 0);
    static ImgBltDxt1ToArgb1555 s_dxt1Argb1555(GR_FORMAT_ARGB1555, GR_FORMAT_DXT1, 0);
    static ImgBltDxt2ToArgb4444 s_dxt2Argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT2, 0);
    static ImgBltDxt3ToArgb4444 s_dxt3Argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT3, 0);
    static ImgBltDxt4ToArgb4444 s_dxt4Argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT4, 0);
    static ImgBltDxt5ToArgb4444 s_dxt5Argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT5, 0);
    static ImgBltDxtaToDxt5 s_dxtaDxt5(GR_FORMAT_DXT5, GR_FORMAT_DXTA, 0);
    static ImgBltDxtlToRgb565 s_dxtlRgb565(GR_FORMAT_RGB565, GR_FORMAT_DXTL, 0);
    static ImgBltDxtaToArgb4444 s_dxtaArgb4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXTA, 0);
}
