// Blends of one block image onto another without a detour through "ARGB 8888". A source block
// whose alpha half is entirely opaque is copied, one entirely clear leaves the destination,
// and only mixed blocks are decoded from their entries, blended texel by texel and encoded.
#include "engine/gr/img/imgblitint.h"

#include "base/rtl/mem.h"

namespace {

// What to copy when the source's alpha half is entirely opaque. Each converter names one of these,
// and CopyOpaque may still decline for a particular block.
enum OpaqueCopy {
    COPY_BLOCK,          // all 16 bytes
    COPY_COLOR_HALF,     // bytes 8-15; the destination keeps its alpha half
    COPY_ALPHA_HALF,     // bytes 0-7; the destination keeps its colour half
    COPY_TO_DXT1,        // the source's colour half becomes the DXT1 block
    COPY_TO_OPAQUE_DXT1, // as COPY_TO_DXT1, only over a four-colour destination block
};

// The fixed settings of one converter, filled in by position in the constants below, so adding or
// moving a field means changing every constant. The fields must agree with each other:
// keepDestAlpha together with COPY_BLOCK, for example, would overwrite the alpha it promises to
// keep.
struct BlockBlend {
    bool sourceExplicit; // DXT2, DXT3 source: 4-bit alpha; else interpolated
    bool sourcePremult;  // DXT2, DXT4 source: colours added as stored
    bool destDxt1;       // 8-byte destination blocks
    bool destExplicit;   // DXT2, DXT3 destination
    bool destPremult;    // DXT2, DXT4 destination: un-premultiplied before mixing
    bool keepDestAlpha;  // GR_BLT_PRESERVE_DEST_ALPHA
    bool keepDestColor;  // GR_BLT_PRESERVE_DEST_RGB
    OpaqueCopy opaqueCopy;
    // These also fix the size of the encoded result, which has to match destDxt1: two words for
    // DXT1, four otherwise.
    unsigned alphaEnc, colorKind; // the destination's encoder modes
};

// Per-channel weight of a colour at an alpha level.
uint32_t Weighted(uint32_t level, uint32_t c) {
    // The level must be 0-15, since it picks a table row. The result has a clear alpha byte, as
    // BltSatAdd requires. Levels 8 and 7 of 255 give 136 and 119, which add up to 255 again.
    const auto& w = g_alphaBlendTable[level];
    return BltArgb(0, w[BltR(c)], w[BltG(c)], w[BltB(c)]);
}

// The 16 texels of a 16-byte block with straight alpha values from its alpha half.
void DecodeDest16(uint32_t texels[16], const uint8_t* block, const BlockBlend& m) {
    uint32_t entries[4];
    // The entries have a clear top byte, so the alpha of each texel can simply be combined in
    // below.
    BltColorEntries(entries, block + 8, false);
    const uint32_t indices = BltIndices(block + 8);
    uint32_t alphas[16];
    if (m.destExplicit) {
        // Multiplying by 17 repeats the nibble, so 8 becomes 136 and 15 becomes 255.
        for (unsigned k = 0; k < 16; ++k)
            alphas[k] = BltExplicitNibble(block, k) * 17;
    } else {
        BltDecodeAlphaHalf(alphas, block);
    }
    for (unsigned k = 0; k < 16; ++k) {
        texels[k] = entries[(indices >> (2 * k)) & 3] | (alphas[k] << 24);
        // A premultiplied block stores colours already scaled by alpha. Weighting those would
        // apply alpha twice, so mixing uses straight colours.
        if (m.destPremult)
            texels[k] = BltUnpremultiply(texels[k]);
    }
}

// Takes the opaque shortcut when it gives what the mixed path would; false to blend.
bool CopyOpaque(uint8_t* d, const uint8_t* s, const BlockBlend& m) {
    // The caller has already found the source's alpha half opaque. The destination is written just
    // before returning true, so after false it is still intact for blending.
    switch (m.opaqueCopy) {
    // This also serves DXT2 onto DXT3, since at alpha 255 premultiplied and straight colours are
    // the same.
    case COPY_BLOCK:
        MemCopy(d, s, 16);
        return true;
    case COPY_COLOR_HALF:
        // Over translucent texels a premultiplied destination would read the straight colour
        // as brighter than it is, so it is blended there instead.
        if (m.destPremult && !(m.destExplicit ? BltExplicitOpaque(d) : BltInterpolatedOpaque(d)))
            return false;
        MemCopy(d + 8, s + 8, 8);
        return true;
    case COPY_ALPHA_HALF:
        // The source alpha is 255 throughout, so it is the larger one in every texel and the old
        // alphas are not needed.
        MemCopy(d, s, 8);
        return true;
    case COPY_TO_OPAQUE_DXT1:
        // A three-colour block may have clear texels that must stay clear, so it is blended. A
        // four-colour block has none, and continues with the check of the source colours.
        if (!BltIsFourColor(d))
            return false;
        [[fallthrough]];
    case COPY_TO_DXT1:
        // DXT1 would show the three-colour entry 3 as clear; such blocks are blended.
        if (!BltColorHalfSafeForDxt1(s + 8))
            return false;
        // A colour half has the layout of a DXT1 block: two endpoints, then the indices.
        MemCopy(d, s + 8, 8);
        return true;
    }
    return false;
}

void BlendBlock(uint8_t* d, const uint8_t* s, const BlockBlend& m) {
    // Returning here spares the destination a lossy re-encoding. It also keeps a premultiplied
    // source with alpha 0 from adding its stored colours.
    if (m.sourceExplicit ? BltExplicitClear(s) : BltInterpolatedClear(s))
        return;
    if ((m.sourceExplicit ? BltExplicitOpaque(s) : BltInterpolatedOpaque(s)) && CopyOpaque(d, s, m))
        return;

    // The mixed path: read the source's entries and alphas, decode the destination, blend into the
    // same 16 texels and encode them back over the block.
    uint32_t sourceEntries[4];
    BltColorEntries(sourceEntries, s + 8, false);
    const uint32_t sourceIndices = BltIndices(s + 8);
    uint32_t sourceAlphas[16], sourceLevels[16];
    if (m.sourceExplicit) {
        for (unsigned k = 0; k < 16; ++k) {
            // An explicit alpha nibble is the level itself; the table turns it into the 8-bit
            // alpha that is compared with the destination's.
            sourceLevels[k] = BltExplicitNibble(s, k);
            sourceAlphas[k] = g_alphaExpandTable[sourceLevels[k]] >> 24;
        }
    } else {
        BltDecodeAlphaHalf(sourceAlphas, s);
        // The level decides the mix in 16 steps, while the full 8-bit alpha is kept for the
        // comparison below.
        for (unsigned k = 0; k < 16; ++k)
            sourceLevels[k] = BltAlphaLevel(sourceAlphas[k]);
    }

    uint32_t texels[16];
    if (m.destDxt1)
        BltDecodeDxt1(texels, d);
    else
        DecodeDest16(texels, d, m);

    for (unsigned k = 0; k < 16; ++k) {
        const uint32_t sc = sourceEntries[(sourceIndices >> (2 * k)) & 3];
        const uint32_t level = sourceLevels[k];
        const uint32_t dt = texels[k];
        // The alpha has to be removed here, because BltSatAdd asserts that both operands fit in 24
        // bits.
        const uint32_t dc = dt & 0xFFFFFFu;
        uint32_t color;
        // A premultiplied source is added as stored and may exceed the range with the weighted
        // destination: 255 at level 8 over 255 gives 255 + 119. That is why the add saturates.
        if (m.keepDestColor)
            color = dc;
        else if (m.sourcePremult)
            color = BltSatAdd(sc, Weighted(15 - level, dc));
        else
            color = BltSatAdd(Weighted(level, sc), Weighted(15 - level, dc));
        // The larger alpha wins unless the destination's is kept. Source alpha still sets the
        // colour mix in either case.
        uint32_t alpha = BltA(dt);
        if (!m.keepDestAlpha && sourceAlphas[k] > alpha)
            alpha = sourceAlphas[k];
        texels[k] = color | (alpha << 24);
    }

    uint32_t words[4];
    unsigned resultCount;
    ImgDxtEncodeBlock(words, &resultCount, texels, m.alphaEnc, m.colorKind);
    // A count that does not match would write over the next 8-byte block or leave half of a
    // 16-byte one stale.
    ASSERT(resultCount == (m.destDxt1 ? 2u : 4u));
    BltStoreWords(d, words, resultCount);
}

void BlendBlocks(uint8_t* dest, int32_t destPitch, const uint8_t* source, int32_t sourcePitch,
                 const Coord2u* dims, const BlockBlend& m) {
    // Source blocks are 16 bytes in every converter here, while a DXT1 destination advances by 8.
    // A block that the area covers partly is blended whole.
    BltBlockWalk(dest, destPitch, m.destDxt1 ? 8 : 16, source, sourcePitch, 16, *dims,
                 [&m](uint8_t* d, const uint8_t* s) { BlendBlock(d, s, m); });
}

// Source explicit, source premultiplied, DXT1 destination, destination explicit, destination
// premultiplied, keep alpha, keep colour, opaque copy, encoder modes.
constexpr BlockBlend DXT2_ONTO_DXT2 = {true,
                                       true,
                                       false,
                                       true,
                                       true,
                                       false,
                                       false,
                                       COPY_BLOCK,
                                       DXT_ALPHA_EXPLICIT,
                                       DXT_COLOR_PREMULTIPLIED};
// Kept alpha changes two fields: the alpha flag, and the opaque copy, which must then leave bytes
// 0-7 alone.
constexpr BlockBlend DXT2_ONTO_DXT2_KEEP_ALPHA = {true,
                                                  true,
                                                  false,
                                                  true,
                                                  true,
                                                  true,
                                                  false,
                                                  COPY_COLOR_HALF,
                                                  DXT_ALPHA_EXPLICIT,
                                                  DXT_COLOR_PREMULTIPLIED};
constexpr BlockBlend DXT3_ONTO_DXT3 = {
    true, false, false, true, false, false, false, COPY_BLOCK, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN};
constexpr BlockBlend DXT3_ONTO_DXT3_KEEP_ALPHA = {
    true,           false, false, true, false, true, false, COPY_COLOR_HALF, DXT_ALPHA_EXPLICIT,
    DXT_COLOR_PLAIN};
constexpr BlockBlend DXT4_ONTO_DXT4 = {false,
                                       true,
                                       false,
                                       false,
                                       true,
                                       false,
                                       false,
                                       COPY_BLOCK,
                                       DXT_ALPHA_INTERPOLATED,
                                       DXT_COLOR_PREMULTIPLIED};
constexpr BlockBlend DXT4_ONTO_DXT4_KEEP_ALPHA = {false,
                                                  true,
                                                  false,
                                                  false,
                                                  true,
                                                  true,
                                                  false,
                                                  COPY_COLOR_HALF,
                                                  DXT_ALPHA_INTERPOLATED,
                                                  DXT_COLOR_PREMULTIPLIED};
constexpr BlockBlend DXT5_ONTO_DXT5 = {
    false,          false, false, false, false, false, false, COPY_BLOCK, DXT_ALPHA_INTERPOLATED,
    DXT_COLOR_PLAIN};
constexpr BlockBlend DXT5_ONTO_DXT5_KEEP_ALPHA = {
    false,          false,           false,
    false,          false,           true,
    false,          COPY_COLOR_HALF, DXT_ALPHA_INTERPOLATED,
    DXT_COLOR_PLAIN};
// Kept colour is the mirror case: the opaque copy moves the alpha half, and the mixed path changes
// nothing but alpha before encoding.
constexpr BlockBlend DXT5_ONTO_DXT5_KEEP_COLOR = {
    false,          false,           false,
    false,          false,           false,
    true,           COPY_ALPHA_HALF, DXT_ALPHA_INTERPOLATED,
    DXT_COLOR_PLAIN};
constexpr BlockBlend DXT2_ONTO_DXT3 = {
    true, true, false, true, false, false, false, COPY_BLOCK, DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN};
// The destination stores straight colours, so an opaque source's colour half can be copied over
// any alpha, without the check a DXT2 destination needs.
constexpr BlockBlend DXT2_ONTO_DXT3_KEEP_ALPHA = {
    true,           true, false, true, false, true, false, COPY_COLOR_HALF, DXT_ALPHA_EXPLICIT,
    DXT_COLOR_PLAIN};
// For DXT1 destinations the explicit and premultiplied destination flags are false and unused,
// since DXT1 blocks have their own decoder.
constexpr BlockBlend DXT2_ONTO_DXT1 = {
    true, true, true, false, false, false, false, COPY_TO_DXT1, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN};
constexpr BlockBlend DXT3_ONTO_DXT1 = {
    true, false, true, false, false, false, false, COPY_TO_DXT1, DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN};
// Kept alpha needs the stricter copy here, because a DXT1 block holds its alpha in the same 8
// bytes as its colour.
constexpr BlockBlend DXT5_ONTO_DXT1_KEEP_ALPHA = {
    false,          false, true, false, false, true, false, COPY_TO_OPAQUE_DXT1, DXT_ALPHA_ONEBIT,
    DXT_COLOR_PLAIN};

// Makes a converter class whose body passes its constant on to BlendBlocks. The modes are bound to
// the class, so each combination of formats and flags needs its own name. The names dest,
// destPitch, source, sourcePitch and dims come from the parameters of IMG_BLT_DEFINE.
#define IMG_BLT_BLOCK_BLEND(name, modes)                                                           \
    IMG_BLT_CLASS(name);                                                                           \
    IMG_BLT_DEFINE(name) {                                                                         \
        BlendBlocks(dest, destPitch, source, sourcePitch, dims, modes);                            \
    }

IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt2, DXT2_ONTO_DXT2)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt2PreserveAlpha, DXT2_ONTO_DXT2_KEEP_ALPHA)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt3, DXT3_ONTO_DXT3)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt3PreserveAlpha, DXT3_ONTO_DXT3_KEEP_ALPHA)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt4, DXT4_ONTO_DXT4)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt4PreserveAlpha, DXT4_ONTO_DXT4_KEEP_ALPHA)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt5, DXT5_ONTO_DXT5)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt5PreserveAlpha, DXT5_ONTO_DXT5_KEEP_ALPHA)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt5PreserveRgb, DXT5_ONTO_DXT5_KEEP_COLOR)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt2ToDxt3, DXT2_ONTO_DXT3)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt2ToDxt3PreserveAlpha, DXT2_ONTO_DXT3_KEEP_ALPHA)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt2ToDxt1, DXT2_ONTO_DXT1)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt3ToDxt1, DXT3_ONTO_DXT1)
IMG_BLT_BLOCK_BLEND(ImgBltBlendDxt5ToDxt1PreserveAlpha, DXT5_ONTO_DXT1_KEEP_ALPHA)

} // namespace

// The converters are function-local statics: the first call constructs them, later calls construct
// nothing new, and they live until the program ends. The arguments are destination, source, flags,
// so the destination comes first although the class names put the source first.
void ImgBltRegisterBlockBlends() {
    constexpr uint32_t blend = GR_BLT_BLEND;
    constexpr uint32_t blendAlpha = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA;
    constexpr uint32_t blendRgb = GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_RGB;
    static ImgBltBlendDxt2 s_dxt2(GR_FORMAT_DXT2, GR_FORMAT_DXT2, blend);
    static ImgBltBlendDxt2PreserveAlpha s_dxt2Alpha(GR_FORMAT_DXT2, GR_FORMAT_DXT2, blendAlpha);
    static ImgBltBlendDxt3 s_dxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT3, blend);
    static ImgBltBlendDxt3PreserveAlpha s_dxt3Alpha(GR_FORMAT_DXT3, GR_FORMAT_DXT3, blendAlpha);
    static ImgBltBlendDxt4 s_dxt4(GR_FORMAT_DXT4, GR_FORMAT_DXT4, blend);
    static ImgBltBlendDxt4PreserveAlpha s_dxt4Alpha(GR_FORMAT_DXT4, GR_FORMAT_DXT4, blendAlpha);
    static ImgBltBlendDxt5 s_dxt5(GR_FORMAT_DXT5, GR_FORMAT_DXT5, blend);
    static ImgBltBlendDxt5PreserveAlpha s_dxt5Alpha(GR_FORMAT_DXT5, GR_FORMAT_DXT5, blendAlpha);
    static ImgBltBlendDxt5PreserveRgb s_dxt5Rgb(GR_FORMAT_DXT5, GR_FORMAT_DXT5, blendRgb);
    static ImgBltBlendDxt2ToDxt3 s_dxt2Dxt3(GR_FORMAT_DXT3, GR_FORMAT_DXT2, blend);
    static ImgBltBlendDxt2ToDxt3PreserveAlpha s_dxt2Dxt3Alpha(GR_FORMAT_DXT3, GR_FORMAT_DXT2,
                                                              blendAlpha);
    // DXT2 and DXT3 sources are registered onto DXT1 without kept alpha, and DXT5 just with it.
    // The flags given here have to agree with the constant behind each class, as nothing compares
    // the two.
    static ImgBltBlendDxt2ToDxt1 s_dxt2Dxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT2, blend);
    static ImgBltBlendDxt3ToDxt1 s_dxt3Dxt1(GR_FORMAT_DXT1, GR_FORMAT_DXT3, blend);
    static ImgBltBlendDxt5ToDxt1PreserveAlpha s_dxt5Dxt1Alpha(GR_FORMAT_DXT1, GR_FORMAT_DXT5,
                                                              blendAlpha);
}

#undef IMG_BLT_BLOCK_BLEND
