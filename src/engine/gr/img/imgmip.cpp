// Mip-map generation: each new level halves the one above through the reducer registered for
// the pixel format. Uncompressed reducers combine 2x2 groups (or pairs on a side of 1) by
// fixed integer rules; alpha weighting keeps transparent pixels from bleeding their colour.
// Block reducers decode the source blocks they need, apply the same rules and encode again.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgdxt.h"

namespace {

using MipRegistry = THash<IImgMipReducer, ImgAlgoKey>;

// The function-local static is built on first use, so reducers can register whatever the order of
// static construction. The first reducer triggers this from inside its own constructor, so the
// table finishes construction before that object does and is destroyed after it, which keeps the
// Remove call in the reducer's destructor valid.
MipRegistry& TheMipRegistry() {
    static MipRegistry s_registry(LINK_OFFSET(IImgMipReducer, m_hashLink));
    return s_registry;
}

// Chosen per layout and dispatched by Combine. The rules differ in rounding as well as weighting:
// the plain rule rounds to nearest, while the other two truncate once the alphas in a group
// differ.
enum MipRule { RULE_PLAIN, RULE_ALPHA_WEIGHTED, RULE_ONE_BIT };

// Fields of one pixel: up to three colour fields and an optional alpha field.
struct PixelLayout {
    // Size in memory. LoadPixel and MipStorePixel move this many bytes, lowest byte first, so the
    // shifts below count from bit 0 of the first byte.
    unsigned bytes;
    MipRule rule;
    unsigned colorFields;
    unsigned colorShift[3];
    unsigned colorWidth[3];
    unsigned alphaShift;
    unsigned alphaWidth; // 0: no alpha
};

constexpr PixelLayout LAYOUT_ARGB8888 = {4, RULE_ALPHA_WEIGHTED, 3, {0, 8, 16}, {8, 8, 8}, 24, 8};
constexpr PixelLayout LAYOUT_ARGB4444 = {2, RULE_ALPHA_WEIGHTED, 3, {0, 4, 8}, {4, 4, 4}, 12, 4};
constexpr PixelLayout LAYOUT_ARGB1555 = {2, RULE_ONE_BIT, 3, {0, 5, 10}, {5, 5, 5}, 15, 1};
constexpr PixelLayout LAYOUT_RGB888 = {3, RULE_PLAIN, 3, {0, 8, 16}, {8, 8, 8}, 0, 0};
constexpr PixelLayout LAYOUT_RGB565 = {2, RULE_PLAIN, 3, {0, 5, 11}, {5, 6, 5}, 0, 0};
constexpr PixelLayout LAYOUT_RGB555 = {2, RULE_PLAIN, 3, {0, 5, 10}, {5, 5, 5}, 0, 0};
constexpr PixelLayout LAYOUT_AL88 = {2, RULE_ALPHA_WEIGHTED, 1, {0}, {8}, 8, 8};
constexpr PixelLayout LAYOUT_AL44 = {1, RULE_ALPHA_WEIGHTED, 1, {0}, {4}, 4, 4};
// With no alpha field, the single byte is averaged directly. It serves the AL8, L8 and A8 formats
// alike.
constexpr PixelLayout LAYOUT_BYTE = {1, RULE_PLAIN, 1, {0}, {8}, 0, 0};
// Decoded block pixels.
constexpr PixelLayout LAYOUT_DXT_ONE_BIT = {4, RULE_ONE_BIT, 3, {0, 8, 16}, {8, 8, 8}, 24, 8};
// Same bit positions as LAYOUT_ARGB8888, but the alpha is averaged like a colour and does not
// weight the other fields.
constexpr PixelLayout LAYOUT_DXT_PLAIN = {4, RULE_PLAIN, 3, {0, 8, 16}, {8, 8, 8}, 24, 8};

// Width has to stay below 32 for the shift to be defined; the layouts here use 1 to 8.
uint32_t Field(uint32_t pixel, unsigned shift, unsigned width) {
    return (pixel >> shift) & ((1u << width) - 1);
}

// Plain rule on every field, the alpha field included: (sum + n / 2) / n.
uint32_t CombinePlain(const PixelLayout& l, const uint32_t* px, unsigned n) {
    // Bits that belong to no field stay 0 in the result, which is why bit 15 of an RGB555 pixel
    // comes out clear. Adding n / 2 rounds halves up: 0, 0, 0, 3 gives (3 + 2) / 4 = 1. A rounded
    // mean cannot exceed the largest input, so no field carries into its neighbour.
    uint32_t out = 0;
    for (unsigned f = 0; f < l.colorFields; ++f) {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k)
            sum += Field(px[k], l.colorShift[f], l.colorWidth[f]);
        out |= ((sum + n / 2) / n) << l.colorShift[f];
    }
    if (l.alphaWidth) {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k)
            sum += Field(px[k], l.alphaShift, l.alphaWidth);
        out |= ((sum + n / 2) / n) << l.alphaShift;
    }
    return out;
}

// Colour fields by the plain rule, alpha given.
uint32_t CombinePlainColor(const PixelLayout& l, const uint32_t* px, unsigned n, uint32_t alpha) {
    // Zeroing the width in a copy makes CombinePlain skip the alpha field, leaving its bits 0 for
    // the OR below. The given alpha must already fit the field, as it is not masked.
    PixelLayout colorOnly = l;
    colorOnly.alphaWidth = 0;
    return CombinePlain(colorOnly, px, n) | (alpha << l.alphaShift);
}

// Groups of equal alpha take the plain path, because equal weights change nothing and rounding is
// then kept. That path also takes the fully transparent group, so the division by alphaSum below
// is reached with at least one non-zero alpha.
uint32_t CombineAlphaWeighted(const PixelLayout& l, const uint32_t* px, unsigned n) {
    const uint32_t first = Field(px[0], l.alphaShift, l.alphaWidth);
    uint32_t alphaSum = 0;
    bool equal = true;
    for (unsigned k = 0; k < n; ++k) {
        const uint32_t a = Field(px[k], l.alphaShift, l.alphaWidth);
        alphaSum += a;
        equal = equal && a == first;
    }
    if (equal)
        return CombinePlainColor(l, px, n, first);
    ASSERTMSG(alphaSum, "a");
    // Alpha is truncated here, unlike in the plain rule: one opaque pixel among three clear ones
    // gives 255 / 4 = 63.
    uint32_t out = (alphaSum / n) << l.alphaShift;
    // Each field is the sum of colour times alpha over the sum of alphas. Red at alpha 0x80 and
    // green at 0x40 with two clear pixels give alphaSum 192, so red is 255 * 128 / 192 = 170 and
    // green 255 * 64 / 192 = 85. The quotient stays within the field, and the largest sum, 4 * 255
    // * 255, fits 32 bits.
    for (unsigned f = 0; f < l.colorFields; ++f) {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k)
            sum += Field(px[k], l.colorShift[f], l.colorWidth[f]) *
                   Field(px[k], l.alphaShift, l.alphaWidth);
        out |= (sum / alphaSum) << l.colorShift[f];
    }
    return out;
}

// Opaque means the top bit of the alpha field is set; results are fully opaque or clear.
uint32_t CombineOneBit(const PixelLayout& l, const uint32_t* px, unsigned n) {
    // For a one-bit field both values are 1. For the 8-bit alpha of decoded blocks they are 255
    // and 0x80, so an alpha of 0x80 or more counts as opaque.
    const uint32_t alphaMax = (1u << l.alphaWidth) - 1;
    const uint32_t topBit = 1u << (l.alphaWidth - 1);
    unsigned opaque = 0;
    unsigned lastOpaque = 0;
    for (unsigned k = 0; k < n; ++k) {
        if (Field(px[k], l.alphaShift, l.alphaWidth) & topBit) {
            ++opaque;
            lastOpaque = k;
        }
    }
    // A uniform group averages the colour of all its pixels with rounding, even when they are all
    // clear, and its alpha is forced to full or zero.
    if (opaque == 0 || opaque == n)
        return CombinePlainColor(l, px, n, opaque ? alphaMax : 0);
    // A mixed pair has exactly one opaque pixel, so lastOpaque identifies it and it is returned
    // unchanged, its alpha field included.
    if (n == 2)
        return px[lastOpaque];
    // Only mixed 2x2 groups get here. Two or three opaque pixels make the result opaque; one makes
    // it clear, yet its colour is still written. Colour is the truncated mean over the opaque
    // pixels alone: 0x1F and 0x10 give 47 / 2 = 23. The early return for zero opaque pixels keeps
    // this division defined.
    uint32_t out = (opaque >= 2 ? alphaMax : 0) << l.alphaShift;
    for (unsigned f = 0; f < l.colorFields; ++f) {
        uint32_t sum = 0;
        for (unsigned k = 0; k < n; ++k) {
            if (Field(px[k], l.alphaShift, l.alphaWidth) & topBit)
                sum += Field(px[k], l.colorShift[f], l.colorWidth[f]);
        }
        out |= (sum / opaque) << l.colorShift[f];
    }
    return out;
}

uint32_t Combine(const PixelLayout& l, const uint32_t* px, unsigned n) {
    switch (l.rule) {
    case RULE_PLAIN:
        return CombinePlain(l, px, n);
    case RULE_ALPHA_WEIGHTED:
        return CombineAlphaWeighted(l, px, n);
    case RULE_ONE_BIT:
        return CombineOneBit(l, px, n);
    }
    FATAL("No valid case for switch variable 'rule'");
}

// Reading byte by byte works for 3-byte pixels, needs no alignment and never touches bytes past
// the pixel.
uint32_t LoadPixel(const uint8_t* p, unsigned bytes) {
    uint32_t value = 0;
    for (unsigned b = 0; b < bytes; ++b)
        value |= uint32_t(p[b]) << (8 * b);
    return value;
}

// The inverse of LoadPixel; bits above the pixel size are dropped.
void MipStorePixel(uint8_t* p, unsigned bytes, uint32_t value) {
    for (unsigned b = 0; b < bytes; ++b)
        p[b] = uint8_t(value >> (8 * b));
}

// Source step of a reduction in pixels: 2 along a halved side, 1 along a side of 1.
struct Step {
    // The product x * y is the group size, 2 or 4 for the steps below, and it bounds the
    // four-entry group arrays used by both reducers.
    unsigned x, y;
};
constexpr Step STEP_BOTH = {2, 2};
constexpr Step STEP_WIDTH = {2, 1};
constexpr Step STEP_HEIGHT = {1, 2};

// The source group of destination pixel (x, y): the pair or 2x2 group, top-left first.
unsigned Group(uint32_t* group, const uint32_t* source, size_t stride, Step step, uint32_t x,
               uint32_t y) {
    // The stride counts pixels, not bytes. With STEP_BOTH and stride 8, destination (1, 1) gathers
    // entries 18, 19, 26 and 27.
    unsigned n = 0;
    for (unsigned dy = 0; dy < step.y; ++dy) {
        for (unsigned dx = 0; dx < step.x; ++dx)
            group[n++] = source[(size_t(y) * step.y + dy) * stride + size_t(x) * step.x + dx];
    }
    return n;
}

// One class covers the uncompressed formats: the layout carries what differs between them, and the
// three overrides differ just in the step they pass to Reduce.
class CMipPixels final : public IImgMipReducer {
public:
    CMipPixels(unsigned formatIn, const PixelLayout& layout)
        : IImgMipReducer(formatIn), m_layout(layout) {}
    void ReduceBoth(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                    uint32_t sourceRowBytes) const override {
        Reduce(dest, destRowBytes, destDims, source, sourceRowBytes, STEP_BOTH);
    }
    void ReduceWidth(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                     uint32_t sourceRowBytes) const override {
        Reduce(dest, destRowBytes, destDims, source, sourceRowBytes, STEP_WIDTH);
    }
    void ReduceHeight(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                      uint32_t sourceRowBytes) const override {
        Reduce(dest, destRowBytes, destDims, source, sourceRowBytes, STEP_HEIGHT);
    }

private:
    void Reduce(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                uint32_t sourceRowBytes, Step step) const {
        ASSERT(dest);
        ASSERT(source);
        const unsigned bytes = m_layout.bytes;
        // A row length of 0 means tightly packed rows. The source width is not passed in, so it is
        // derived from the destination width and the step.
        const size_t destRow = destRowBytes ? destRowBytes : size_t(destDims.x) * bytes;
        const size_t sourceRow =
            sourceRowBytes ? sourceRowBytes : size_t(destDims.x) * step.x * bytes;
        for (uint32_t y = 0; y < destDims.y; ++y) {
            // When the height is not halved, step.y is 1 and both pointers name the same row, of
            // which the loop uses the first. When it is halved, destination row 1 reads source
            // rows 2 and 3.
            const uint8_t* rows[2] = {source + size_t(y) * step.y * sourceRow,
                                      source + (size_t(y) * step.y + step.y - 1) * sourceRow};
            uint8_t* out = dest + size_t(y) * destRow;
            for (uint32_t x = 0; x < destDims.x; ++x) {
                uint32_t group[4];
                unsigned n = 0;
                for (unsigned r = 0; r < step.y; ++r) {
                    for (unsigned c = 0; c < step.x; ++c)
                        group[n++] = LoadPixel(rows[r] + (size_t(x) * step.x + c) * bytes, bytes);
                }
                MipStorePixel(out + size_t(x) * bytes, bytes, Combine(m_layout, group, n));
            }
        }
    }

    PixelLayout m_layout;
};

// Per block format: how its blocks decode for reduction, the pixel rule and the encoding.
struct BlockCodec {
    unsigned blockBytes;
    // The same alpha encoding is used to decode the source and to encode the result, so the level
    // stays in its format.
    unsigned alphaEnc;
    unsigned decodeColor; // colour kind the reducer decodes with
    // Set for the two codecs that encode with DXT_COLOR_PREMULTIPLIED. Their decoded colours are
    // divided by alpha first; otherwise alpha weighting would apply alpha to the colour a second
    // time.
    bool unpremultiply;
    unsigned encodeColor;
    PixelLayout layout;
};

// Yields 16 pixels in row order, in the form that the codec's pixel rule expects.
void DecodeForReduce(uint32_t pixels[16], const uint8_t* block, const BlockCodec& codec) {
    ImgDxtDecodeBlock(pixels, block, codec.alphaEnc, codec.decodeColor);
    if (codec.unpremultiply) {
        for (unsigned i = 0; i < 16; ++i)
            pixels[i] = ImgMipUnpremultiply(pixels[i]);
    }
}

// Works block by block, as a compressed block can only be written whole. A destination block draws
// on up to step.x by step.y source blocks.
class CMipBlocks final : public IImgMipReducer {
public:
    CMipBlocks(unsigned formatIn, const BlockCodec& codec)
        : IImgMipReducer(formatIn), m_codec(codec) {}
    void ReduceBoth(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                    uint32_t sourceRowBytes) const override {
        Reduce(dest, destRowBytes, destDims, source, sourceRowBytes, STEP_BOTH);
    }
    void ReduceWidth(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                     uint32_t sourceRowBytes) const override {
        Reduce(dest, destRowBytes, destDims, source, sourceRowBytes, STEP_WIDTH);
    }
    void ReduceHeight(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                      uint32_t sourceRowBytes) const override {
        Reduce(dest, destRowBytes, destDims, source, sourceRowBytes, STEP_HEIGHT);
    }

private:
    void Reduce(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims, const uint8_t* source,
                uint32_t sourceRowBytes, Step step) const {
        ASSERT(dest);
        ASSERT(source);
        const unsigned blockBytes = m_codec.blockBytes;
        // Block counts round up, so a 2x2 level still takes one block. The source count comes from
        // the source width: 2 destination pixels halved from 4 need one source column, not two.
        const uint32_t destCols = (destDims.x + 3) / 4;
        const uint32_t destRows = (destDims.y + 3) / 4;
        const uint32_t sourceCols = (destDims.x * step.x + 3) / 4;
        const size_t destRow = destRowBytes ? destRowBytes : size_t(destCols) * blockBytes;
        const size_t sourceRow = sourceRowBytes ? sourceRowBytes : size_t(sourceCols) * blockBytes;
        for (uint32_t by = 0; by < destRows; ++by) {
            for (uint32_t bx = 0; bx < destCols; ++bx) {
                uint8_t* out = dest + size_t(by) * destRow + size_t(bx) * blockBytes;
                ReduceBlock(out, destDims, bx, by, source, sourceRow, step);
            }
        }
    }

    // One destination block from the source blocks under it. A source block whose pixels
    // would land outside the level is not read; the destination texels outside the level
    // repeat the nearest texel inside it so the encoder fits only real colours.
    void ReduceBlock(uint8_t* out, Coord2u destDims, uint32_t bx, uint32_t by,
                     const uint8_t* source, size_t sourceRow, Step step) const {
        // Holds the decoded pixels of up to 2x2 source blocks as one 8x8 image. Parts left at zero
        // belong to skipped blocks, or to a direction that is not halved, and the valid texels
        // below never read them.
        uint32_t window[8 * 8] = {};
        const size_t stride = 8;
        for (unsigned r = 0; r < step.y; ++r) {
            // Along a halved side, the second source block supplies destination texels from 4 * by
            // + 2 on. Reducing 4x4 to 2x2 gives 0 + 2 >= 2 for r = 1, so that row, which does not
            // exist in the source, is skipped. For r = 0 the test never skips, since destRows
            // keeps 4 * by inside the level.
            if (4 * by + 2 * r * (step.y - 1) >= destDims.y)
                continue;
            for (unsigned c = 0; c < step.x; ++c) {
                // The same test across the width.
                if (4 * bx + 2 * c * (step.x - 1) >= destDims.x)
                    continue;
                // Source block coordinates are the destination block's scaled by the step, plus
                // the position inside the window.
                const uint8_t* block = source + (size_t(by) * step.y + r) * sourceRow +
                                       (size_t(bx) * step.x + c) * m_codec.blockBytes;
                uint32_t pixels[16];
                DecodeForReduce(pixels, block, m_codec);
                for (unsigned i = 0; i < 4; ++i) {
                    for (unsigned j = 0; j < 4; ++j)
                        window[(4 * r + i) * stride + 4 * c + j] = pixels[4 * i + j];
                }
            }
        }

        // The loops in Reduce guarantee 4 * bx < destDims.x and the same for by, so these
        // subtractions do not wrap and both results lie between 1 and 4.
        const unsigned validX = destDims.x - 4 * bx < 4 ? destDims.x - 4 * bx : 4;
        const unsigned validY = destDims.y - 4 * by < 4 ? destDims.y - 4 * by : 4;
        uint32_t pixels[16];
        for (unsigned i = 0; i < validY; ++i) {
            for (unsigned j = 0; j < validX; ++j) {
                uint32_t group[4];
                const unsigned n = Group(group, window, stride, step, j, i);
                pixels[4 * i + j] = Combine(m_codec.layout, group, n);
            }
        }
        // Filling in place is sound because texels inside the valid area map to themselves and the
        // others copy from that area. With 2x2 valid texels, the bottom-right corner of the block
        // takes texel (1, 1).
        for (unsigned i = 0; i < 4; ++i) {
            for (unsigned j = 0; j < 4; ++j) {
                const unsigned si = i < validY ? i : validY - 1;
                const unsigned sj = j < validX ? j : validX - 1;
                pixels[4 * i + j] = pixels[4 * si + sj];
            }
        }

        uint32_t words[4];
        unsigned wordCount = 0;
        ImgDxtEncodeBlock(words, &wordCount, pixels, m_codec.alphaEnc, m_codec.encodeColor);
        // Ties the codec's blockBytes to what the encoder produced: 2 words for 8 bytes, 4 for 16.
        // A mismatch would overrun the destination block or leave part of it unwritten.
        ASSERT(wordCount * 4 == m_codec.blockBytes);
        for (unsigned w = 0; w < wordCount; ++w)
            StoreU32(out + 4 * w, words[w]);
    }

    BlockCodec m_codec;
};

// The alpha is one-bit in the block but 8 bits wide after decoding, hence a layout of its own
// rather than that of ARGB1555.
constexpr BlockCodec CODEC_DXT1 = {8,     DXT_ALPHA_ONEBIT, DXT_COLOR_PLAIN,
                                   false, DXT_COLOR_PLAIN,  LAYOUT_DXT_ONE_BIT};
// Decoding with DXT_COLOR_PLAIN returns the colours as stored, so unpremultiply can recover
// straight colour before the weighted average; encoding then uses the premultiplied kind.
constexpr BlockCodec CODEC_DXT2 = {16,   DXT_ALPHA_EXPLICIT,      DXT_COLOR_PLAIN,
                                   true, DXT_COLOR_PREMULTIPLIED, LAYOUT_ARGB8888};
constexpr BlockCodec CODEC_DXT3 = {16,    DXT_ALPHA_EXPLICIT, DXT_COLOR_PLAIN,
                                   false, DXT_COLOR_PLAIN,    LAYOUT_ARGB8888};
constexpr BlockCodec CODEC_DXT4 = {16,   DXT_ALPHA_INTERPOLATED,  DXT_COLOR_PLAIN,
                                   true, DXT_COLOR_PREMULTIPLIED, LAYOUT_ARGB8888};
constexpr BlockCodec CODEC_DXT5 = {16,    DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN,
                                   false, DXT_COLOR_PLAIN,        LAYOUT_ARGB8888};
constexpr BlockCodec CODEC_DXTA = {8,     DXT_ALPHA_INTERPOLATED, DXT_COLOR_ALPHA_ONLY,
                                   false, DXT_COLOR_ALPHA_ONLY,   LAYOUT_DXT_PLAIN};
// Intensity stays in the alpha and the colour as stored: plain on all four channels.
constexpr BlockCodec CODEC_DXTL = {16,    DXT_ALPHA_INTERPOLATED, DXT_COLOR_PLAIN,
                                   false, DXT_COLOR_PLAIN,        LAYOUT_DXT_PLAIN};

// A shift by 32 or more is undefined for a 32-bit value, so such levels are treated as 0 and then
// raised to 1. Sides clamp separately: level 3 of 16x4 is 2x1.
Coord2u LevelDims(Coord2u dims, unsigned level) {
    const uint32_t x = level < 32 ? dims.x >> level : 0;
    const uint32_t y = level < 32 ? dims.y >> level : 0;
    return {x ? x : 1, y ? y : 1};
}

} // namespace

// Runs before the derived part exists, so registration may store the pointer but must not call the
// reduce methods.
IImgMipReducer::IImgMipReducer(unsigned formatIn) {
    ImgMipRegister(this, formatIn);
}

// Takes the object out of the registry so that no lookup can return a destroyed reducer.
IImgMipReducer::~IImgMipReducer() {
    TheMipRegistry().Remove(this);
}

// The format is filled in before Add, because lookups go by format. The table links through a
// member of the reducer itself, so the object must stay in place while it is registered.
void ImgMipRegister(IImgMipReducer* reducer, unsigned format) {
    ASSERT(reducer);
    ASSERT(format < GR_FORMATS);
    reducer->format = format;
    reducer->half = 0;
    TheMipRegistry().Add(reducer);
}

// Gives null for a format without a reducer; ImgMipBuild asserts on that result. It does not
// trigger registration itself.
const IImgMipReducer* ImgMipFind(unsigned format) {
    return TheMipRegistry().Find(ImgAlgoKey(format));
}

// The static initialiser runs its lambda once, so repeated calls do not register anything twice.
// The reducers are statics too and stay registered until the program exits.
void ImgMipRegisterAll() {
    static const bool s_registered = [] {
        // The X byte of "XRGB 8888" is weighted as if it were alpha.
        static CMipPixels s_argb8888(GR_FORMAT_ARGB8888, LAYOUT_ARGB8888);
        static CMipPixels s_xrgb8888(GR_FORMAT_XRGB8888, LAYOUT_ARGB8888);
        static CMipPixels s_argb4444(GR_FORMAT_ARGB4444, LAYOUT_ARGB4444);
        static CMipPixels s_argb1555(GR_FORMAT_ARGB1555, LAYOUT_ARGB1555);
        static CMipPixels s_rgb888(GR_FORMAT_RGB888, LAYOUT_RGB888);
        static CMipPixels s_rgb565(GR_FORMAT_RGB565, LAYOUT_RGB565);
        static CMipPixels s_rgb555(GR_FORMAT_RGB555, LAYOUT_RGB555);
        static CMipPixels s_al88(GR_FORMAT_AL88, LAYOUT_AL88);
        static CMipPixels s_al44(GR_FORMAT_AL44, LAYOUT_AL44);
        static CMipPixels s_al8(GR_FORMAT_AL8, LAYOUT_BYTE);
        static CMipPixels s_l8(GR_FORMAT_L8, LAYOUT_BYTE);
        static CMipPixels s_a8(GR_FORMAT_A8, LAYOUT_BYTE);
        static CMipBlocks s_dxt1(GR_FORMAT_DXT1, CODEC_DXT1);
        static CMipBlocks s_dxt2(GR_FORMAT_DXT2, CODEC_DXT2);
        static CMipBlocks s_dxt3(GR_FORMAT_DXT3, CODEC_DXT3);
        static CMipBlocks s_dxt4(GR_FORMAT_DXT4, CODEC_DXT4);
        static CMipBlocks s_dxt5(GR_FORMAT_DXT5, CODEC_DXT5);
        static CMipBlocks s_dxta(GR_FORMAT_DXTA, CODEC_DXTA);
        static CMipBlocks s_dxtl(GR_FORMAT_DXTL, CODEC_DXTL);
        return true;
    }();
    (void)s_registered;
}

// Uses the ARGB8888 rule whatever format the caller works in: equal alphas round, differing alphas
// weight and truncate.
uint32_t ImgMipAverage2(uint32_t p0, uint32_t p1) {
    const uint32_t px[2] = {p0, p1};
    return CombineAlphaWeighted(LAYOUT_ARGB8888, px, 2);
}

uint32_t ImgMipAverage4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
    const uint32_t px[4] = {p0, p1, p2, p3};
    return CombineAlphaWeighted(LAYOUT_ARGB8888, px, 4);
}

// Scales each colour by 255 / alpha, truncated: 0x40 at alpha 0x80 becomes 64 * 255 / 128 = 127.
// Zero alpha returns the pixel unchanged, which also avoids dividing by zero.
uint32_t ImgMipUnpremultiply(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    if (!a)
        return pixel;
    uint32_t out = pixel & 0xFF000000u;
    for (unsigned shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((pixel >> shift) & 0xFF) * 255 / a;
        // A colour above its alpha, which lossy block compression can produce, would exceed 255
        // and spill into the next field without this clamp.
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

// The last provided level is the first source, and levels from levelsProvided up to
// levelsRequested - 1 are written into buffers the caller supplies. Both arrays are indexed by
// level; a null rowBytes means packed rows throughout.
void ImgMipBuild(uint8_t* const* levels, unsigned format, Coord2u dims, const unsigned* rowBytes,
                 unsigned levelsProvided, unsigned levelsRequested) {
    // Palette indices cannot be averaged. Testing this before the lookup gives paletted formats
    // their own message instead of the one for a missing reducer.
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
              "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    // At least one level is needed as a source, and levelsProvided - 1 below would wrap at 0.
    // Equal counts are allowed and write nothing.
    ASSERTMSG(levelsProvided, "levelsProvided");
    ASSERTMSG(levelsProvided <= levelsRequested, "levelsProvided <= levelsRequested");
    const IImgMipReducer* shrink = ImgMipFind(format);
    ASSERT(shrink);
    ASSERT(levels);
    // LevelDims raises a zero side to 1, so an empty image would go unnoticed without these
    // checks.
    ASSERT(dims.x);
    ASSERT(dims.y);

    Coord2u prevDims = LevelDims(dims, levelsProvided - 1);
    uint32_t sourceRowBytes = rowBytes ? rowBytes[levelsProvided - 1] : 0;
    for (unsigned i = levelsProvided; i < levelsRequested; ++i) {
        // Checked before every halving, not once up front: 6x6 yields a 3x3 level and then stops
        // here on the next pass, with that level already written.
        ASSERTMSG((prevDims.x == 1) || !(prevDims.x & 1), "(prevDims.x == 1) || !(prevDims.x & 1)");
        ASSERTMSG((prevDims.y == 1) || !(prevDims.y & 1), "(prevDims.y == 1) || !(prevDims.y & 1)");
        const Coord2u nextDims = {prevDims.x > 1 ? prevDims.x >> 1 : 1,
                                  prevDims.y > 1 ? prevDims.y >> 1 : 1};
        const uint32_t destRowBytes = rowBytes ? rowBytes[i] : 0;
        ASSERT(levels[i]);
        ASSERT(levels[i - 1]);
        // Picks the reducer by which sides still shrink. A 16x4 image goes to 8x2 and 4x1 through
        // ReduceBoth, then to 2x1 and 1x1 through ReduceWidth.
        if (nextDims.x < prevDims.x) {
            if (nextDims.y < prevDims.y)
                shrink->ReduceBoth(levels[i], destRowBytes, nextDims, levels[i - 1],
                                   sourceRowBytes);
            else
                shrink->ReduceWidth(levels[i], destRowBytes, nextDims, levels[i - 1],
                                    sourceRowBytes);
        } else {
            // Reached with the width already 1. If the height is 1 as well, more levels were
            // requested than the image has, and this stops the build.
            ASSERTMSG(prevDims.y > nextDims.y, "prevDims.y > nextDims.y");
            shrink->ReduceHeight(levels[i], destRowBytes, nextDims, levels[i - 1], sourceRowBytes);
        }
        // The level just written becomes the next source, so its size and row length move along
        // together.
        prevDims = nextDims;
        sourceRowBytes = destRowBytes;
    }
}
