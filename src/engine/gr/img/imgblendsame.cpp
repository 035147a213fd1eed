// Blends of an image onto an image of the same format with alpha, in place. Colour channels
// mix through the blend table at the source's alpha level; the alpha becomes the larger one.
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/mem.h"

namespace {

// The pixel blend of two "ARGB 8888" words.
inline uint32_t BlendPixel(uint32_t s, uint32_t d) {
    return BltMixColor(BltAlphaLevel(BltA(s)), s, d) | (BltMax(BltA(s), BltA(d)) << 24);
}

inline uint32_t Expand4444(uint32_t v) {
    return BltArgb(BltUp4(v >> 12), BltUp4((v >> 8) & 0xF), BltUp4((v >> 4) & 0xF),
                   BltUp4(v & 0xF));
}

// "AL 44" as a grey with alpha.
inline uint32_t ExpandAl44(uint32_t v) {
    return (BltUp4(v >> 4) << 24) | (BltUp4(v & 0xF) * 0x010101u);
}

// A texel of a DXT1 block that shows nothing: index 3 of a three-colour block. A four-colour
// block's index 3 is an opaque colour like any other.
inline bool ClearTexel(const uint8_t* block, unsigned k) {
    return !BltIsFourColor(block) && ((BltIndices(block) >> (2 * k)) & 3) == 3;
}

void EncodeDxt1(uint8_t* block, uint32_t texels[16]) {
    uint32_t words[4];
    unsigned resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
    ASSERT(resultCount == 2);
    BltStoreWords(block, words, 2);
}

IMG_BLT_CLASS(ImgBltBlendArgb8888);
IMG_BLT_CLASS(ImgBltBlendArgb4444);
IMG_BLT_CLASS(ImgBltBlendArgb1555);
IMG_BLT_CLASS(ImgBltBlendAl88);
IMG_BLT_CLASS(ImgBltBlendAl44);
IMG_BLT_CLASS(ImgBltBlendAl8);
IMG_BLT_CLASS(ImgBltBlendA8);
IMG_BLT_CLASS(ImgBltBlendP8);
IMG_BLT_CLASS(ImgBltBlendDxt1);
IMG_BLT_CLASS(ImgBltBlendDxt1PreserveAlpha);

// Serves "XRGB 8888" too, whose fourth byte counts as alpha.
IMG_BLT_DEFINE(ImgBltBlendArgb8888) {
    BltPixelWalk(
        dest, destPitch, 4, source, sourcePitch, 4, *dims,
        [](uint8_t* d, const uint8_t* s) { StoreU32(d, BlendPixel(LoadU32(s), LoadU32(d))); });
}

IMG_BLT_DEFINE(ImgBltBlendArgb4444) {
    BltPixelWalk(dest, destPitch, 2, source, sourcePitch, 2, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     const uint32_t c = BlendPixel(Expand4444(LoadU16(s)), Expand4444(LoadU16(d)));
                     StoreU16(d, uint16_t(BltPackArgb4444(c)));
                 });
}

IMG_BLT_DEFINE(ImgBltBlendArgb1555) {
    BltPixelWalk(dest, destPitch, 2, source, sourcePitch, 2, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     if (s[1] & 0x80) {
                         d[0] = s[0];
                         d[1] = s[1];
                     }
                 });
}

IMG_BLT_DEFINE(ImgBltBlendAl88) {
    BltPixelWalk(dest, destPitch, 2, source, sourcePitch, 2, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     d[0] = uint8_t(BltMix(BltAlphaLevel(s[1]), s[0], d[0]));
                     d[1] = uint8_t(BltMax(s[1], d[1]));
                 });
}

IMG_BLT_DEFINE(ImgBltBlendAl44) {
    BltPixelWalk(dest, destPitch, 1, source, sourcePitch, 1, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     const uint32_t c = BlendPixel(ExpandAl44(s[0]), ExpandAl44(d[0]));
                     d[0] = uint8_t((BltDn4(BltA(c)) << 4) | BltDn4(BltB(c)));
                 });
}

// The one byte is both the grey and the alpha of the source.
IMG_BLT_DEFINE(ImgBltBlendAl8) {
    BltPixelWalk(dest, destPitch, 1, source, sourcePitch, 1, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     d[0] = uint8_t(BltMix(BltAlphaLevel(s[0]), s[0], d[0]));
                 });
}

IMG_BLT_DEFINE(ImgBltBlendA8) {
    BltPixelWalk(dest, destPitch, 1, source, sourcePitch, 1, *dims,
                 [](uint8_t* d, const uint8_t* s) { d[0] = uint8_t(BltMax(s[0], d[0])); });
}

// A source colour with alpha bit 7 wins, else the destination's; either is matched again.
IMG_BLT_DEFINE(ImgBltBlendP8) {
    ASSERT(destPalette);
    ASSERT(destInverse);
    ASSERT(sourcePalette);
    BltPixelWalk(dest, destPitch, 1, source, sourcePitch, 1, *dims,
                 [&](uint8_t* d, const uint8_t* s) {
                     const uint32_t sc = sourcePalette[s[0]];
                     const uint32_t c = (sc & 0x80000000u) ? sc : destPalette[d[0]];
                     d[0] = BltInverseIndex(destInverse, c);
                 });
}

IMG_BLT_DEFINE(ImgBltBlendDxt1) {
    BltBlockWalk(dest, destPitch, 8, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     if (BltIsFourColor(s)) {
                         MemCopy(d, s, 8); // fully opaque
                         return;
                     }
                     const uint32_t sIdx = BltIndices(s);
                     if (sIdx == 0xFFFFFFFFu)
                         return; // fully transparent
                     uint32_t sourceTexels[16], texels[16];
                     BltDecodeDxt1(sourceTexels, s);
                     BltDecodeDxt1(texels, d);
                     for (unsigned k = 0; k < 16; ++k) {
                         if (((sIdx >> (2 * k)) & 3) != 3)
                             texels[k] = sourceTexels[k];
                     }
                     EncodeDxt1(d, texels);
                 });
}

// Only the source's visible texels give their colour; a four-colour source is visible
// everywhere, its index 3 included.
IMG_BLT_DEFINE(ImgBltBlendDxt1PreserveAlpha) {
    BltBlockWalk(dest, destPitch, 8, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     if (!BltIsFourColor(s) && BltIndices(s) == 0xFFFFFFFFu)
                         return;
                     uint32_t sourceTexels[16], texels[16];
                     BltDecodeDxt1(sourceTexels, s);
                     BltDecodeDxt1(texels, d);
                     for (unsigned k = 0; k < 16; ++k) {
                         if (!ClearTexel(s, k))
                             texels[k] = (texels[k] & 0xFF000000u) | (sourceTexels[k] & 0xFFFFFFu);
                     }
                     EncodeDxt1(d, texels);
                 });
}

} // namespace

void ImgBltRegisterSameBlends() {
    static ImgBltBlendArgb8888 s_argb8888(GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb8888 s_xrgb8888(GR_FORMAT_XRGB8888, GR_FORMAT_XRGB8888, GR_BLT_BLEND);
    static ImgBltBlendArgb4444 s_argb4444(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB4444, GR_BLT_BLEND);
    static ImgBltBlendArgb1555 s_argb1555(GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, GR_BLT_BLEND);
    static ImgBltBlendAl88 s_al88(GR_FORMAT_AL88, GR_FORMAT_AL88, GR_BLT_BLEND);
    static ImgBltBlendAl44 s_al44(GR_FORMAT_AL44, GR_FORMAT_AL44, GR_BLT_BLEND);
    static ImgBltBlendAl8 s_al8(GR_FORMAT_AL8, GR_FORMAT_AL8, GR_BLT_BLEND);
    static ImgBltBlendA8 s_a8(GR_FORMAT_A8, GR_FORMAT_A8, GR_BLT_BLEND);
    static ImgBltBlendP8 s_p8(GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND);
    static ImgBltBlendDxt1 s_dxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT1, GR_BLT_BLEND);
    static ImgBltBlendDxt1PreserveAlpha s_dxt1Alpha(GR_FORMAT_DXT1, GR_FORMAT_DXT1,
                                                    GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
}
