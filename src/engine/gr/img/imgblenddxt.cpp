// Blends of a direct-colour source onto block images: each destination block is decoded to
// straight colours, the source pixels over it are blended in, and the block is encoded again
// with the same modes, which undo the decoding's premultiply or intensity scaling.
#include "engine/gr/img/imgblitint.h"

namespace {

// Both loaders hand back a pixel with alpha in the top byte and 8 bits per channel, the same
// layout BlendOntoBlocks expects of the decoded texels, so source and destination words can be
// mixed directly.
uint32_t LoadArgb8888(const uint8_t* s) {
    return LoadU32(s);
}

uint32_t LoadArgb4444(const uint8_t* s) {
    // The 16-bit load is zero-extended, so the top nibble needs no mask after the shift. For
    // 0x8F31 the nibbles 8, F, 3 and 1 are widened to alpha, red, green and blue in that order.
    const uint32_t v = LoadU16(s);
    return BltArgb(BltUp4(v >> 12), BltUp4((v >> 8) & 0xF), BltUp4((v >> 4) & 0xF),
                   BltUp4(v & 0xF));
}

// Walks the destination in 4 x 4 blocks while reading the source as plain pixel rows. sourceBytes
// must equal the size of the pixel that load reads, since it is the step between neighbouring
// source pixels.
template <class Load>
void BlendOntoBlocks(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                     unsigned sourceBytes, const Coord2u* dims, unsigned alphaEnc,
                     unsigned colorKind, bool preserveAlpha, Load load) {
    for (uint32_t row = 0; row < dims->y; row += 4) {
        // One read pointer per texel row of the block. Rows past dims->y stay null, and the bounds
        // test in the texel loop skips them before load could touch them.
        const uint8_t* rowPtr[4] = {};
        for (uint32_t r = 0; r < 4 && row + r < dims->y; ++r)
            rowPtr[r] = BltRow(source, sourcePitch, row + r);
        // The destination pitch spans a row of blocks, hence row / 4, while the source pitch spans
        // one row of pixels.
        uint8_t* block = BltRow(dest, destPitch, row / 4);
        for (uint32_t col = 0; col < dims->x; col += 4) {
            uint32_t texels[16];
            ImgDxtDecodeBlock(texels, block, alphaEnc, colorKind);
            for (uint32_t k = 0; k < 16; ++k) {
                // Texels run row by row, so k = 6 is row 1, column 2. With dims->x = 6, the block
                // at col 4 blends columns 0 and 1 and skips columns 2 and 3.
                const uint32_t r = k >> 2, c = k & 3;
                if (row + r >= dims->y || col + c >= dims->x)
                    continue; // outside the area: re-encoded as decoded
                const uint32_t s = load(rowPtr[r]);
                // The pointers carry on from block to block, so after the first full block each
                // stands at pixel 4. Skipped texels do not advance them, which does no harm
                // because they lie at the end of the row.
                rowPtr[r] += sourceBytes;
                const uint32_t d = texels[k];
                // Without preserveAlpha the larger alpha wins: 0x40 over 0xC0 leaves 0xC0. With it
                // the destination's decoded alpha stays, though the colour still mixes by the
                // source alpha.
                const uint32_t alpha =
                    preserveAlpha ? BltA(d) : (BltA(s) > BltA(d) ? BltA(s) : BltA(d));
                texels[k] = BltMixColor(BltAlphaLevel(BltA(s)), s, d) | (alpha << 24);
            }
            uint32_t words[4];
            unsigned resultCount;
            ImgDxtEncodeBlock(words, &resultCount, texels, alphaEnc, colorKind);
            BltStoreWords(block, words, resultCount);
            // The encoder reports its size in 32-bit words, so the step follows the format: two
            // words move 8 bytes on, four words move 16.
            block += 4 * resultCount;
        }
    }
}

// One class per destination and flag pair; only the codec modes differ.
#define IMG_BLT_BLEND_ONTO(name, alphaEnc, colorKind, preserveAlpha)                               \
    IMG_BLT_CLASS(name);                                                                           \
    IMG_BLT_DEFINE(name) {                                                                         \
        BlendOntoBlocks(dest, destPitch, source, sourcePitch, 4, dims, alphaEnc, colorKind,        \
                        preserveAlpha, LoadArgb8888);                                              \
    }

// The modes must match the format that the class is registered for below, since the same pair
// drives both decoding and encoding. The first seven classes take the larger alpha, the last seven
// keep the destination's.
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt1, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN, false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt2, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED, false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt3, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN, false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt4, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED,
                   false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt5, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN, false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxta, DXT_ALPHA_INTERPOLATED, DXT_COLOR_ALPHA_ONLY, false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxtl, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY, false)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt1PreserveAlpha, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN, true)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt2PreserveAlpha, DXT_ALPHA_EXPLICIT,
                   DXT_COLOR_PREMULTIPLIED, true)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt3PreserveAlpha, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN,
                   true)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt4PreserveAlpha, DXT_ALPHA_INTERPOLATED,
                   DXT_COLOR_PREMULTIPLIED, true)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxt5PreserveAlpha, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN,
                   true)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxtaPreserveAlpha, DXT_ALPHA_INTERPOLATED,
                   DXT_COLOR_ALPHA_ONLY, true)
IMG_BLT_BLEND_ONTO(ImgBltBlendArgb8888ToDxtlPreserveAlpha, DXT_ALPHA_INTERPOLATED,
                   DXT_COLOR_INTENSITY, true)

IMG_BLT_CLASS(ImgBltBlendArgb4444ToDxt5);
IMG_BLT_DEFINE(ImgBltBlendArgb4444ToDxt5) {
    // The 2 goes with LoadArgb4444; a 4 here would step over every second source pixel.
    BlendOntoBlocks(dest, destPitch, source, sourcePitch, 2, dims, DXT_ALPHA_INTERPOLATED,
                    DXT_COLOR_PLAIN, false, LoadArgb4444);
}

} // namespace

// The converters are function-local statics, so they are built and registered on the first call
// and a later call adds nothing.
void ImgBltRegisterDxtBlends() {
    constexpr uint32_t blend = GR_BLT_BLEND;
    // Lookup compares the whole flag word, so a blend that keeps alpha needs its own entry and
    // would not find the plain blend one.
    constexpr uint32_t blendAlpha = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
    constexpr uint32_t argb = GR_FORMAT_ARGB8888;
    static ImgBltBlendArgb8888ToDxt1 s_dxt1(GR_FORMAT_DXT1, argb, blend);
    static ImgBltBlendArgb8888ToDxt2 s_dxt2(GR_FORMAT_DXT2, argb, blend);
    static ImgBltBlendArgb8888ToDxt3 s_dxt3(GR_FORMAT_DXT3, argb, blend);
    static ImgBltBlendArgb8888ToDxt4 s_dxt4(GR_FORMAT_DXT4, argb, blend);
    static ImgBltBlendArgb8888ToDxt5 s_dxt5(GR_FORMAT_DXT5, argb, blend);
    static ImgBltBlendArgb8888ToDxta s_dxta(GR_FORMAT_DXTA, argb, blend);
    static ImgBltBlendArgb8888ToDxtl s_dxtl(GR_FORMAT_DXTL, argb, blend);
    static ImgBltBlendArgb8888ToDxt1PreserveAlpha s_dxt1Alpha(GR_FORMAT_DXT1, argb, blendAlpha);
    static ImgBltBlendArgb8888ToDxt2PreserveAlpha s_dxt2Alpha(GR_FORMAT_DXT2, argb, blendAlpha);
    static ImgBltBlendArgb8888ToDxt3PreserveAlpha s_dxt3Alpha(GR_FORMAT_DXT3, argb, blendAlpha);
    static ImgBltBlendArgb8888ToDxt4PreserveAlpha s_dxt4Alpha(GR_FORMAT_DXT4, argb, blendAlpha);
    static ImgBltBlendArgb8888ToDxt5PreserveAlpha s_dxt5Alpha(GR_FORMAT_DXT5, argb, blendAlpha);
    static ImgBltBlendArgb8888ToDxtaPreserveAlpha s_dxtaAlpha(GR_FORMAT_DXTA, argb, blendAlpha);
    static ImgBltBlendArgb8888ToDxtlPreserveAlpha s_dxtlAlpha(GR_FORMAT_DXTL, argb, blendAlpha);
    // With a direct entry for this pair, ImgBltFindPasses returns one pass and the blit needs no
    // intermediate buffer.
    static ImgBltBlendArgb4444ToDxt5 s_argb4444Dxt5(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444, blend);
}

#undef IMG_BLT_BLEND_ONTO
