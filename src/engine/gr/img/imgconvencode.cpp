// Encoders of "ARGB 8888" into the 4x4 block formats: the second pass of every two-pass blit
// into a block format. They gather each block's 16 texels (texels outside the area repeat the
// one before), choose the codec's modes and store what it writes.
#include "engine/gr/img/imgblitint.h"

namespace {

uint32_t LoadArgb(const uint8_t* s) {
    return LoadU32(s);
}

// A normal map keeps red in the interpolated alpha half.
uint32_t LoadDxtn(const uint8_t* s) {
    const uint32_t c = LoadU32(s);
    return (BltR(c) << 24) | (128u << 16) | (c & 0xFFFFu);
}

template <class Load>
void EncodeWalk(uint8_t* dest, int32_t destPitch, unsigned blockBytes, const uint8_t* source,
                int32_t sourcePitch, const Coord2u* dims, unsigned alphaEnc, unsigned colorKind,
                Load load) {
    BltGatherWalk(
        dest, destPitch, blockBytes, source, sourcePitch, 4, *dims, load, [](uint8_t*) {},
        [](unsigned, uint32_t value) { return value; },
        [&](uint8_t* block, uint32_t texels[16]) {
            uint32_t words[4];
            unsigned resultCount;
            ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, colorKind);
            ASSERT(resultCount * 4 == blockBytes);
            BltStoreWords(block, words, resultCount);
        });
}

// Writes only the alpha half of 16-byte blocks; their colour halves stay.
void EncodeAlphaHalf(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                     const Coord2u* dims, unsigned alphaEnc) {
    BltGatherWalk(
        dest, destPitch, 16, source, sourcePitch, 4, *dims, LoadArgb, [](uint8_t*) {},
        [](unsigned, uint32_t value) { return value; },
        [&](uint8_t* block, uint32_t texels[16]) {
            uint32_t words[4];
            unsigned resultCount;
            ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, DXT_COLOR_PLAIN);
            ASSERT(resultCount == 4);
            BltStoreWords(block, words, 2);
        });
}

// Re-encodes DXT1 blocks from texels that combine the destination's decoded texel with the
// source pixel: colourFromDest keeps the destination colour, else its alpha.
void EncodeDxt1Combined(uint8_t* dest, int32_t destPitch, const uint8_t* source,
                        int32_t sourcePitch, const Coord2u* dims, bool colorFromDest) {
    uint32_t destTexels[16];
    const uint32_t keepMask = colorFromDest ? 0x00FFFFFFu : 0xFF000000u;
    BltGatherWalk(
        dest, destPitch, 8, source, sourcePitch, 4, *dims, LoadArgb,
        [&](uint8_t* block) { BltDecodeDxt1(destTexels, block); },
        [&](unsigned k, uint32_t value) {
            return (destTexels[k] & keepMask) | (value & ~keepMask);
        },
        [](uint8_t* block, uint32_t texels[16]) {
            uint32_t words[4];
            unsigned resultCount;
            ImgDxtEncodeBlock(words, &resultCount, texels, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN);
            ASSERT(resultCount == 2);
            BltStoreWords(block, words, 2);
        });
}

// Lays the pixels' alpha over the alpha half of DXT5 blocks: each texel keeps the larger of
// the two alphas and the colour half stays as it is. A block no pixel raises is left untouched,
// so repeated blits do not wear it down by re-encoding.
void BlendAlphaHalfKeepColour(uint8_t* dest, int32_t destPitch, const uint8_t* source,
                              int32_t sourcePitch, const Coord2u* dims) {
    uint32_t destAlphas[16];
    uint32_t inside = 0; // texels of the area, by bit
    bool raised = false;
    BltGatherWalk(
        dest, destPitch, 16, source, sourcePitch, 4, *dims, LoadArgb,
        [&](uint8_t* block) {
            BltDecodeAlphaHalf(destAlphas, block);
            inside = 0;
            raised = false;
        },
        [&](unsigned k, uint32_t value) {
            const uint32_t alpha = BltA(value);
            inside |= 1u << k;
            raised |= alpha > destAlphas[k];
            return alpha > destAlphas[k] ? value : destAlphas[k] << 24;
        },
        [&](uint8_t* block, uint32_t texels[16]) {
            if (!raised)
                return;
            // Texels past the area's edge keep their own alpha.
            for (unsigned k = 0; k < 16; ++k) {
                if (!(inside & (1u << k)))
                    texels[k] = destAlphas[k] << 24;
            }
            uint32_t words[4];
            unsigned resultCount;
            ImgDxtEncodeBlock(words, &resultCount, texels, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN);
            ASSERT(resultCount == 4);
            BltStoreWords(block, words, 2);
        });
}

IMG_BLT_CLASS(ImgBltArgb8888ToDxt1);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt2);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt3);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt4);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt5);
IMG_BLT_CLASS(ImgBltArgb8888ToDxta);
IMG_BLT_CLASS(ImgBltArgb8888ToDxtl);
IMG_BLT_CLASS(ImgBltArgb8888ToDxtn);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt3PreserveRgb);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt5PreserveRgb);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt1PreserveRgb);
IMG_BLT_CLASS(ImgBltArgb8888ToDxt1PreserveAlpha);
IMG_BLT_CLASS(ImgBltBlendArgb8888ToDxt5PreserveRgb);

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt1) {
    EncodeWalk(dest, destPitch, 8, source, sourcePitch, dims, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN,
               LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt2) {
    EncodeWalk(dest, destPitch, 16, source, sourcePitch, dims, DXT_ALPHA_EXPLICIT,
               DXT_COLOR_PREMULTIPLIED, LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt3) {
    EncodeWalk(dest, destPitch, 16, source, sourcePitch, dims, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN,
               LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt4) {
    EncodeWalk(dest, destPitch, 16, source, sourcePitch, dims, DXT_ALPHA_INTERPOLATED,
               DXT_COLOR_PREMULTIPLIED, LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt5) {
    EncodeWalk(dest, destPitch, 16, source, sourcePitch, dims, DXT_ALPHA_INTERPOLATED,
               DXT_COLOR_PLAIN, LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxta) {
    EncodeWalk(dest, destPitch, 8, source, sourcePitch, dims, DXT_ALPHA_INTERPOLATED,
               DXT_COLOR_ALPHA_ONLY, LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxtl) {
    EncodeWalk(dest, destPitch, 16, source, sourcePitch, dims, DXT_ALPHA_INTERPOLATED,
               DXT_COLOR_INTENSITY, LoadArgb);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxtn) {
    EncodeWalk(dest, destPitch, 16, source, sourcePitch, dims, DXT_ALPHA_INTERPOLATED,
               DXT_COLOR_PLAIN, LoadDxtn);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt3PreserveRgb) {
    EncodeAlphaHalf(dest, destPitch, source, sourcePitch, dims, DXT_ALPHA_EXPLICIT);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt5PreserveRgb) {
    EncodeAlphaHalf(dest, destPitch, source, sourcePitch, dims, DXT_ALPHA_INTERPOLATED);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt1PreserveRgb) {
    EncodeDxt1Combined(dest, destPitch, source, sourcePitch, dims, true);
}

IMG_BLT_DEFINE(ImgBltArgb8888ToDxt1PreserveAlpha) {
    EncodeDxt1Combined(dest, destPitch, source, sourcePitch, dims, false);
}

IMG_BLT_DEFINE(ImgBltBlendArgb8888ToDxt5PreserveRgb) {
    BlendAlphaHalfKeepColour(dest, destPitch, source, sourcePitch, dims);
}

} // namespace

void ImgBltRegisterEncoders() {
    static ImgBltArgb8888ToDxt1 s_dxt1(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxt2 s_dxt2(GR_FORMAT_DXT2, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxt3 s_dxt3(GR_FORMAT_DXT3, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxt4 s_dxt4(GR_FORMAT_DXT4, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxt5 s_dxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxta s_dxta(GR_FORMAT_DXTA, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxtl s_dxtl(GR_FORMAT_DXTL, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxt3PreserveRgb s_dxt3Rgb(GR_FORMAT_DXT3, GR_FORMAT_ARGB8888,
                                                     GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltArgb8888ToDxt5PreserveRgb s_dxt5Rgb(GR_FORMAT_DXT5, GR_FORMAT_ARGB8888,
                                                     GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltArgb8888ToDxtn s_dxtn(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888, 0);
    static ImgBltArgb8888ToDxt1PreserveRgb s_dxt1Rgb(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888,
                                                     GR_BLT_PRESERVE_DEST_RGB);
    static ImgBltArgb8888ToDxt1PreserveAlpha s_dxt1Alpha(GR_FORMAT_DXT1, GR_FORMAT_ARGB8888,
                                                         GR_BLT_PRESERVE_DEST_ALPHA);
    // A cape lays its pattern layer this way onto its compressed base.
    static ImgBltBlendArgb8888ToDxt5PreserveRgb s_dxt5BlendRgb(
        GR_FORMAT_DXT5, GR_FORMAT_ARGB8888, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB);
}
