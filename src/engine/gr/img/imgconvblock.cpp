// Direct conversions between block formats: the colour half moves unchanged and only what
// differs between the formats, mostly the alpha half, is rebuilt. One more encodes
// "ARGB 4444" straight into "DXT5".
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/mem.h"

namespace {

// Per texel of a colour block: 1 where the texel takes index 3.
uint32_t Index3Mask(const uint8_t* colorBlock) {
    const uint32_t indices = BltIndices(colorBlock);
    return indices & (indices >> 1) & 0x55555555u;
}

// Encodes 16 texels into one DXT1 block.
void EncodeDxt1(uint8_t* block, uint32_t texels[16], unsigned alphaEnc, unsigned colorKind) {
    uint32_t words[4];
    unsigned resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, colorKind);
    ASSERT(resultCount == 2);
    BltStoreWords(block, words, 2);
}

IMG_BLT_CLASS(ImgBltDxt1ToDxt3);
IMG_BLT_CLASS(ImgBltDxt1ToDxt5);
IMG_BLT_CLASS(ImgBltDxt3ToDxt1);
IMG_BLT_CLASS(ImgBltDxt5ToDxt3);
IMG_BLT_CLASS(ImgBltDxtlToDxt1);
IMG_BLT_CLASS(ImgBltArgb4444ToDxt5);

IMG_BLT_DEFINE(ImgBltDxt1ToDxt3) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     MemCopy(d + 8, s, 8);
                     uint32_t words[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
                     if (!BltIsFourColor(s)) {
                         const uint32_t clear = Index3Mask(s);
                         for (unsigned k = 0; k < 16; ++k) {
                             if ((clear >> (2 * k)) & 1)
                                 words[k >> 3] &= ~(0xFu << (4 * (k & 7)));
                         }
                     }
                     BltStoreWords(d, words, 2);
                 });
}

IMG_BLT_DEFINE(ImgBltDxt1ToDxt5) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 8, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     MemCopy(d + 8, s, 8);
                     if (BltIsFourColor(s)) {
                         MemSet(d, 0xFF, 8); // a0 = a1 = 255, every index 7
                         return;
                     }
                     const uint32_t clear = Index3Mask(s);
                     uint32_t pixels[16];
                     for (unsigned k = 0; k < 16; ++k)
                         pixels[k] = ((clear >> (2 * k)) & 1) ? 0 : 0xFF000000u;
                     ImgDxtEncodeAlphaBlock(d, pixels);
                 });
}

IMG_BLT_DEFINE(ImgBltDxt3ToDxt1) {
    BltBlockWalk(dest, destPitch, 8, source, sourcePitch, 16, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     // DXT1 would show the three-colour entry 3 as clear, so only colour halves
                     // without it are taken over whole.
                     if (BltExplicitOpaque(s) && BltColorHalfSafeForDxt1(s + 8)) {
                         MemCopy(d, s + 8, 8);
                         return;
                     }
                     if (BltExplicitClear(s)) {
                         const uint16_t c0 = uint16_t(BltColor0(s + 8));
                         StoreU16(d, c0);
                         StoreU16(d + 2, c0);
                         StoreU32(d + 4, 0xFFFFFFFFu);
                         return;
                     }
                     uint32_t entries[4];
                     BltColorEntries(entries, s + 8, false);
                     const uint32_t indices = BltIndices(s + 8);
                     uint32_t texels[16];
                     for (unsigned k = 0; k < 16; ++k) {
                         texels[k] = entries[(indices >> (2 * k)) & 3] |
                                     g_alphaExpandTable[BltExplicitNibble(s, k)];
                     }
                     EncodeDxt1(d, texels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
                 });
}

IMG_BLT_DEFINE(ImgBltDxt5ToDxt3) {
    BltBlockWalk(dest, destPitch, 16, source, sourcePitch, 16, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     uint32_t alphas[16];
                     BltDecodeAlphaHalf(alphas, s);
                     uint32_t words[2] = {0, 0};
                     for (unsigned k = 0; k < 16; ++k)
                         words[k >> 3] |= BltAlphaLevel(alphas[k]) << (4 * (k & 7));
                     BltStoreWords(d, words, 2);
                     MemCopy(d + 8, s + 8, 8);
                 });
}

IMG_BLT_DEFINE(ImgBltDxtlToDxt1) {
    BltBlockWalk(dest, destPitch, 8, source, sourcePitch, 16, *dims,
                 [](uint8_t* d, const uint8_t* s) {
                     // A scale of 255 leaves the colours as they are.
                     if (BltInterpolatedOpaque(s) && BltColorHalfSafeForDxt1(s + 8)) {
                         MemCopy(d, s + 8, 8);
                         return;
                     }
                     if (BltInterpolatedClear(s)) {
                         // Four-colour block whose every texel is c1: opaque black.
                         StoreU16(d, 1);
                         StoreU16(d + 2, 0);
                         StoreU32(d + 4, 0x55555555u);
                         return;
                     }
                     uint32_t entries[4], scales[16];
                     BltColorEntries(entries, s + 8, false);
                     BltDecodeAlphaHalf(scales, s);
                     const uint32_t indices = BltIndices(s + 8);
                     uint32_t texels[16];
                     for (unsigned k = 0; k < 16; ++k)
                         texels[k] = entries[(indices >> (2 * k)) & 3] | (scales[k] << 24);
                     // Premultiplying by the scale applies it; no alpha keeps every texel opaque.
                     EncodeDxt1(d, texels, DXT_ALPHA_NONE, DXT_COLOR_PREMULTIPLIED);
                 });
}

IMG_BLT_DEFINE(ImgBltArgb4444ToDxt5) {
    BltGatherWalk(
        dest, destPitch, 16, source, sourcePitch, 2, *dims,
        [](const uint8_t* s) {
            const uint32_t v = LoadU16(s);
            return BltArgb(BltUp4(v >> 12), BltUp4((v >> 8) & 0xF), BltUp4((v >> 4) & 0xF),
                           BltUp4(v & 0xF));
        },
        [](uint8_t*) {}, [](unsigned, uint32_t value) { return value; },
        [](uint8_t* block, uint32_t texels[16]) {
            uint32_t words[4];
            unsigned resultCount;
            ImgDxtEncodeBlock(words, &resultCount, texels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
            ASSERT(resultCount == 4);
            BltStoreWords(block, words, 4);
        });
}

} // namespace

void ImgBltRegisterTranscoders() {
    static ImgBltDxt1ToDxt5 s_dxt1Dxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT1, 0);
    static ImgBltDxt3ToDxt1 s_dxt3Dxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT3, 0);
    static ImgBltDxt5ToDxt3 s_dxt5Dxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT5, 0);
    static ImgBltDxtlToDxt1 s_dxtlDxt1(GR_FORMAT_DXT1, GR_FORMAT_DXTL, 0);
    static ImgBltDxt1ToDxt3 s_dxt1Dxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT1, 0);
    static ImgBltArgb4444ToDxt5 s_argb4444Dxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, 0);
}
