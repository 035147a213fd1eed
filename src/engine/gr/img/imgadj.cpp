// Colour adjustment: one affine colour matrix applied to every level of a chain by the
// adjuster of its pixel format. Alpha is never touched. Block formats other than "DXTL" only
// move their two end colours, so the block's index words follow any change of end point order.
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgalgo.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"

namespace {

using AdjRegistry = THash<IImgAdjuster, ImgAlgoKey>;

// Built by the first registration, so it outlives every adjuster.
AdjRegistry& TheAdjRegistry() {
    static AdjRegistry s_registry(LINK_OFFSET(IImgAdjuster, m_hashLink));
    return s_registry;
}

// Float to 16.16, truncated toward zero; values beyond the 32-bit range saturate.
int32_t ToFixed(float value) {
    // The product is exact in double, so only the final cast drops bits: 0.9999999f gives 65535,
    // not 65536.
    const double scaled = double(value) * 65536.0;
    // Written as a negated comparison so that NaN also lands here and becomes INT32_MIN. Casting
    // NaN or an out-of-range double to int32_t would be undefined behaviour.
    if (!(scaled > -2147483648.0))
        return INT32_MIN;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    return int32_t(scaled);
}

// Bits 16-23 of one row's sum, clamped to 0..0xFFFFFF first: truncating, never rounding.
// The sum is 64-bit so no matrix can overflow it.
unsigned Row(const int32_t* row, unsigned blue, unsigned green, unsigned red) {
    // The columns go blue, green, red, constant, all in 16.16. The constant is in 8-bit colour
    // steps, so 128.0 is stored as 0x800000 and adds 128 to the result.
    int64_t sum = int64_t(row[0]) * blue + int64_t(row[1]) * green + int64_t(row[2]) * red + row[3];
    if (sum < 0)
        sum = 0;
    // The clamp has to come before the shift. Scaling 200 by 2 gives 400 << 16, which becomes
    // 0xFFFFFF and so 255; without the clamp the final mask would wrap it to 144.
    if (sum > 0xFFFFFF)
        sum = 0xFFFFFF;
    return unsigned(sum >> 16) & 0xFF;
}

// 8-bit blue, green, red in and out.
void Transform(const int32_t fixed[12], unsigned* blue, unsigned* green, unsigned* red) {
    // All three inputs are copied first because every row reads all of them; otherwise the green
    // row would see the blue already written.
    const unsigned b = *blue, g = *green, r = *red;
    *blue = Row(fixed, b, g, r);
    *green = Row(fixed + 4, b, g, r);
    *red = Row(fixed + 8, b, g, r);
}

// Luminance weights sum to 65793 so that white stays 255.
unsigned Luminance(unsigned blue, unsigned green, unsigned red) {
    // With these weights any 8-bit grey comes back as itself: 200 * 65793 >> 16 is 200. An
    // identity matrix therefore leaves luminance formats unchanged.
    return (4701 * blue + 46649 * green + 14443 * red) >> 16;
}

// The luminance goes through the matrix as a grey pixel and the three results are weighed back
// into one value. If only red survives the matrix, 200 becomes 14443 * 200 >> 16 = 44.
unsigned TransformLuminance(const int32_t fixed[12], unsigned lum) {
    unsigned b = lum, g = lum, r = lum;
    Transform(fixed, &b, &g, &r);
    return Luminance(b, g, r);
}

// One side is widened before the multiplication so that the product is formed in 64 bits.
uint64_t PixelCount(Coord2u dims) {
    return uint64_t(dims.x) * dims.y;
}

// Partial blocks count as whole ones: a 5x4 level has two blocks and a 1x1 level still has one.
uint64_t BlockCount(Coord2u dims) {
    return uint64_t((dims.x + 3) / 4) * ((dims.y + 3) / 4);
}

// The two 565 end points transformed as 8-bit colours and narrowed back.
uint16_t Transform565(const int32_t fixed[12], uint16_t color) {
    // Channels are widened to 8 bits first, so a matrix constant means the same step in every
    // format.
    unsigned red = EQ_UP(8, 5, (color >> 11) & 0x1F);
    unsigned green = EQ_UP(8, 6, (color >> 5) & 0x3F);
    unsigned blue = EQ_UP(8, 5, color & 0x1F);
    Transform(fixed, &blue, &green, &red);
    return uint16_t((EQ_DN(5, 8, red) << 11) | (EQ_DN(6, 8, green) << 5) | EQ_DN(5, 8, blue));
}

// Indices 0 and 1 trade places, 2 and 3 stay.
uint32_t SwapLowIndices(uint32_t indices) {
    // The shift brings each index's high bit onto its low bit, and the inversion leaves a 1 only
    // where that high bit was clear. Only indices 0 and 1 get flipped: the byte 0xE4 (3, 2, 1, 0)
    // becomes 0xE1 (3, 2, 0, 1).
    return indices ^ (~(indices >> 1) & 0x55555555u);
}

// New end points of a colour block. Four-colour blocks stay four-colour (c0 > c1) and
// three-colour blocks stay three-colour, so index 3 keeps its meaning (transparent in DXT1).
void AdjustColorBlock(uint8_t* block, const int32_t fixed[12]) {
    const uint16_t c0 = LoadU16(block);
    const uint16_t c1 = LoadU16(block + 2);
    uint32_t indices = LoadU32(block + 4);
    const uint16_t e0 = Transform565(fixed, c0);
    const uint16_t e1 = Transform565(fixed, c1);
    uint16_t n0 = e0, n1 = e1;
    // The mode is read from the old packed values, because the transform can reverse their order.
    // With red and blue exchanged, 0xF800 and 0x001F come out as 0x001F and 0xF800; they are
    // stored swapped so that c0 > c1 still holds.
    if (c0 > c1) {
        if (e0 < e1) {
            n0 = e1;
            n1 = e0;
            // Flipping the low bit exchanges 0 with 1 and 2 with 3. The two in-between colours are
            // mirror images, each nearer to one end, so they must trade places along with the
            // ends.
            indices ^= 0x55555555u;
        }
        // Equal end points would decode as three-colour: every pixel takes end point 0.
        if (n0 == n1)
            indices = 0;
    } else if (e0 >= e1) {
        // Equal ends also pass through here, harmlessly: c0 <= c1 still selects three colours, and
        // indices 0 and 1 name the same colour.
        n0 = e1;
        n1 = e0;
        // In the three-colour mode of DXT1, index 2 is the midpoint of both ends and does not
        // depend on their order, so only 0 and 1 are exchanged.
        indices = SwapLowIndices(indices);
    }
    StoreU16(block, n0);
    StoreU16(block + 2, n1);
    StoreU32(block + 4, indices);
}

// Handles 4-byte pixels with or without alpha. Byte 3 is neither read nor written, so it survives
// even where the format gives it no meaning.
class CAdj32 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, bits += 4) {
            unsigned blue = bits[0], green = bits[1], red = bits[2];
            Transform(fixed, &blue, &green, &red);
            bits[0] = uint8_t(blue);
            bits[1] = uint8_t(green);
            bits[2] = uint8_t(red);
        }
    }
};

// Pixels are 3 bytes apart with no padding at row ends, since the level is walked as a single run
// of pixels.
class CAdj24 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, bits += 3) {
            unsigned blue = bits[0], green = bits[1], red = bits[2];
            Transform(fixed, &blue, &green, &red);
            bits[0] = uint8_t(blue);
            bits[1] = uint8_t(green);
            bits[2] = uint8_t(red);
        }
    }
};

class CAdj4444 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, bits += 2) {
            // For example 0x5234 holds blue 4, green 3, red 2 and alpha 5; the alpha nibble is put
            // back from the old pixel by the 0xF000 mask.
            const unsigned p = LoadU16(bits);
            unsigned blue = EQ_UP(8, 4, p & 0xF);
            unsigned green = EQ_UP(8, 4, (p >> 4) & 0xF);
            unsigned red = EQ_UP(8, 4, (p >> 8) & 0xF);
            Transform(fixed, &blue, &green, &red);
            StoreU16(bits, uint16_t((p & 0xF000) | (EQ_DN(4, 8, red) << 8) |
                                    (EQ_DN(4, 8, green) << 4) | EQ_DN(4, 8, blue)));
        }
    }
};

// "ARGB 1555" keeps its alpha bit; "RGB 555" writes bit 15 as 0.
class CAdj555 final : public IImgAdjuster {
public:
    CAdj555(unsigned formatIn, uint16_t keepMask) : IImgAdjuster(formatIn), m_keep(keepMask) {}
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, bits += 2) {
            const unsigned p = LoadU16(bits);
            unsigned blue = EQ_UP(8, 5, p & 0x1F);
            unsigned green = EQ_UP(8, 5, (p >> 5) & 0x1F);
            unsigned red = EQ_UP(8, 5, (p >> 10) & 0x1F);
            Transform(fixed, &blue, &green, &red);
            StoreU16(bits, uint16_t((p & m_keep) | (EQ_DN(5, 8, red) << 10) |
                                    (EQ_DN(5, 8, green) << 5) | EQ_DN(5, 8, blue)));
        }
    }

private:
    // Bits of the old pixel that are ORed into the new one. It must stay clear of the low 15 bits,
    // or old colour would mix into the adjusted colour.
    uint16_t m_keep;
};

class CAdj565 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, bits += 2)
            StoreU16(bits, Transform565(fixed, LoadU16(bits)));
    }
};

// Luminance is the low byte of each pair; the alpha byte after it is stepped over.
class CAdjLum88 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, bits += 2)
            bits[0] = uint8_t(TransformLuminance(fixed, bits[0]));
    }
};

// Luminance is the low nibble and alpha the high one, so the byte is rebuilt from both.
class CAdjLum44 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, ++bits) {
            const unsigned lum = TransformLuminance(fixed, EQ_UP(8, 4, *bits & 0xF));
            *bits = uint8_t((*bits & 0xF0) | EQ_DN(4, 8, lum));
        }
    }
};

class CAdjLum8 final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        for (uint64_t i = 0, n = PixelCount(dims); i < n; ++i, ++bits)
            *bits = uint8_t(TransformLuminance(fixed, *bits));
    }
};

// Colour block at `offset` inside blocks of `blockBytes`.
class CAdjDxtEndpoints final : public IImgAdjuster {
public:
    // DXT1 blocks are 8 bytes of colour only. In the 16-byte formats the alpha half comes first,
    // so the colour block starts at offset 8.
    CAdjDxtEndpoints(unsigned formatIn, unsigned blockBytes, unsigned offset)
        : IImgAdjuster(formatIn), m_blockBytes(blockBytes), m_offset(offset) {}
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        // The in-between colours follow from the new ends. Where an end is clamped, they can
        // differ from what adjusting each pixel by itself would give.
        for (uint64_t i = 0, n = BlockCount(dims); i < n; ++i, bits += m_blockBytes)
            AdjustColorBlock(bits + m_offset, fixed);
    }

private:
    unsigned m_blockBytes;
    unsigned m_offset;
};

// Decoded with the intensity applied, adjusted, encoded again.
class CAdjDxtl final : public IImgAdjuster {
public:
    using IImgAdjuster::IImgAdjuster;
    void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const override {
        // Works in place: a block is fully decoded into a local array before its bytes are
        // overwritten. The position moves only in the write loop, so the next decode starts right
        // behind the last word written.
        for (uint64_t i = 0, n = BlockCount(dims); i < n; ++i) {
            uint32_t pixels[DXT_BLOCK_PIXELS];
            ImgDxtDecodeBlock(pixels, bits, DXT_ALPHA_INTERPOLATED, DXT_COLOR_INTENSITY);
            for (uint32_t& p : pixels) {
                unsigned blue = p & 0xFF, green = (p >> 8) & 0xFF, red = (p >> 16) & 0xFF;
                Transform(fixed, &blue, &green, &red);
                p = (p & 0xFF000000u) | (red << 16) | (green << 8) | blue;
            }
            uint32_t words[4];
            unsigned wordCount = 0;
            ImgDxtEncodeBlock(words, &wordCount, pixels, DXT_ALPHA_INTERPOLATED,
                              DXT_COLOR_INTENSITY);
            for (unsigned w = 0; w < wordCount; ++w, bits += 4)
                StoreU32(bits, words[w]);
        }
    }
};

void Concat(const ImgColorMatrix& a, ImgColorMatrix* m) {
    ImgAdjustMatrixConcat(a, m);
}

} // namespace

// Constructing an adjuster is enough to register it. This runs before the derived constructor's
// body and members, so the adjuster must not be looked up and used until construction has
// finished.
IImgAdjuster::IImgAdjuster(unsigned formatIn) {
    ImgAdjustRegister(this, formatIn);
}

IImgAdjuster::~IImgAdjuster() {
    // The registry links to the adjuster object itself, so the entry has to go before the object
    // does.
    TheAdjRegistry().Remove(this);
}

void ImgAdjustRegister(IImgAdjuster* adjuster, unsigned format) {
    ASSERT(adjuster);
    ASSERT(format < GR_FORMATS);
    // The key fields are filled in before Add, which files the adjuster by them. Lookups name a
    // format only, so half is fixed at 0.
    adjuster->format = format;
    adjuster->half = 0;
    TheAdjRegistry().Add(adjuster);
}

// Returns null for a format without an adjuster, such as R32F; callers have to check.
const IImgAdjuster* ImgAdjustFind(unsigned format) {
    return TheAdjRegistry().Find(ImgAlgoKey(format));
}

void ImgAdjustRegisterAll() {
    // The static's initialiser runs once, so repeated calls register nothing twice. The adjusters
    // are statics too and stay registered until the program exits.
    static const bool s_registered = [] {
        static CAdj32 s_argb8888(GR_FORMAT_ARGB8888);
        static CAdj32 s_xrgb8888(GR_FORMAT_XRGB8888);
        static CAdj4444 s_argb4444(GR_FORMAT_ARGB4444);
        static CAdj555 s_argb1555(GR_FORMAT_ARGB1555, 0x8000);
        static CAdj24 s_rgb888(GR_FORMAT_RGB888);
        static CAdj565 s_rgb565(GR_FORMAT_RGB565);
        static CAdj555 s_rgb555(GR_FORMAT_RGB555, 0);
        static CAdjLum88 s_al88(GR_FORMAT_AL88);
        static CAdjLum44 s_al44(GR_FORMAT_AL44);
        static CAdjLum8 s_al8(GR_FORMAT_AL8);
        static CAdjLum8 s_l8(GR_FORMAT_L8);
        static CAdjDxtEndpoints s_dxt1(GR_FORMAT_DXT1, 8, 0);
        static CAdjDxtEndpoints s_dxt2(GR_FORMAT_DXT2, 16, 8);
        static CAdjDxtEndpoints s_dxt3(GR_FORMAT_DXT3, 16, 8);
        static CAdjDxtEndpoints s_dxt4(GR_FORMAT_DXT4, 16, 8);
        static CAdjDxtEndpoints s_dxt5(GR_FORMAT_DXT5, 16, 8);
        static CAdjDxtl s_dxtl(GR_FORMAT_DXTL);
        return true;
    }();
    (void)s_registered;
}

// Rows are the output blue, green and red; columns are the input blue, green and red, then a
// constant. Identity is the usual start, since the step functions build on whatever the matrix
// already holds.
void ImgAdjustMatrixIdentity(ImgColorMatrix* m) {
    ASSERT(m);
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            m->m[r][c] = r == c ? 1.0f : 0.0f;
    }
}

void ImgAdjustMatrixConcat(const ImgColorMatrix& a, ImgColorMatrix* m) {
    ASSERT(m);
    // Built aside because each output row reads all three rows of the old matrix. It also lets
    // both arguments be the same matrix.
    ImgColorMatrix out;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c) {
            float sum = a.m[r][0] * m->m[0][c] + a.m[r][1] * m->m[1][c] + a.m[r][2] * m->m[2][c];
            // The constant column acts as if there were a fourth row 0, 0, 0, 1, so a's own
            // constant is added once, here. Scaling x * 0.5 + 128 by 2 gives x + 256.
            if (c == 3)
                sum += a.m[r][3];
            out.m[r][c] = sum;
        }
    }
    *m = out;
}

void ImgAdjustMatrixColorBalance(float blue, float green, float red, float contrast,
                                 ImgColorMatrix* m) {
    const float brightness[3] = {blue, green, red};
    ImgColorMatrix step;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 3; ++c)
            step.m[r][c] = r == c ? contrast : 0.0f;
        // Contrast pivots on mid-grey 128, and a brightness of 1 adds 256. With contrast 2 and
        // brightness 0 the constant is -128, so 128 stays 128 while 100 drops to 72.
        step.m[r][3] = (2.0f * brightness[r] + 1.0f - contrast) * 128.0f;
    }
    Concat(step, m);
}

void ImgAdjustMatrixBrightnessContrast(float brightness, float contrast, ImgColorMatrix* m) {
    ImgAdjustMatrixColorBalance(brightness, brightness, brightness, contrast, m);
}

void ImgAdjustMatrixScale(float blue, float green, float red, ImgColorMatrix* m) {
    const ImgColorMatrix step = {{{blue, 0, 0, 0}, {0, green, 0, 0}, {0, 0, red, 0}}};
    Concat(step, m);
}

void ImgAdjustMatrixHsv(float hue, float saturation, float value, ImgColorMatrix* m) {
    // The opponent-space rotation as stored decimal constants, not computed square roots.
    static const ImgColorMatrix s_toOpponent = {{{0.707107f, 0.0f, -0.707107f, 0.0f},
                                                 {-0.408248f, 0.816497f, -0.408248f, 0.0f},
                                                 {0.57735f, 0.57735f, 0.57735f, 0.0f}}};
    // The transpose of the matrix above, which undoes it because that matrix is a pure rotation.
    static const ImgColorMatrix s_fromOpponent = {{{0.707107f, -0.408248f, 0.57735f, 0.0f},
                                                   {0.0f, 0.816497f, 0.57735f, 0.0f},
                                                   {-0.707107f, -0.408248f, 0.57735f, 0.0f}}};
    // Hue is an angle in radians. At hue 0 and saturation 1 this gives c = 1 and s = 0, which
    // leaves chroma as it was.
    const float c = saturation * std::cos(hue);
    const float s = saturation * std::sin(hue);
    // The first two axes carry colour difference and are turned by hue and scaled by saturation;
    // the third is the grey axis, scaled by value alone. At saturation 0 and value 1, blue 30,
    // green 60 and red 90 all end up at about their mean, 60.
    const ImgColorMatrix chroma = {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, value, 0}}};
    // Each call applies its step after those already in the matrix, so the order is into opponent
    // space, change, and back out.
    Concat(s_toOpponent, m);
    Concat(chroma, m);
    Concat(s_fromOpponent, m);
}

void ImgAdjustColor(uint8_t* const* levels, unsigned format, Coord2u dims, unsigned levelCount,
                    const ImgColorMatrix* matrix) {
    ASSERTMSG(ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE),
              "ImgFmtClassify(format) & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE)");
    // The first check lets paletted formats such as P8 through, but their level bytes are palette
    // indices, and the matrix makes sense only on colours.
    ASSERTMSG(!(ImgFmtClassify(format) & IMG_FMT_PALETTED),
              "!(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    ASSERTMSG(levelCount, "levels");
    ASSERT(matrix);
    ASSERT(levels);
    // The adjusters must be registered before this call. A colour format that has none stops at
    // the assert below.
    const IImgAdjuster* adj = ImgAdjustFind(format);
    ASSERT(adj);

    // Converted once for all levels, row after row, so the rows start at 0, 4 and 8 as Transform
    // expects.
    int32_t fixed[12];
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            fixed[4 * r + c] = ToFixed(matrix->m[r][c]);
    }
    for (unsigned level = 0; level < levelCount; ++level) {
        ASSERT(levels[level]);
        adj->Adjust(levels[level], dims, fixed);
        // Each side halves, rounding down, but never falls below 1: 5x3 is followed by 2x1 and
        // then 1x1. These sizes must match the levels passed in, because the adjuster has no other
        // bound on what it writes.
        dims.x = dims.x > 1 ? dims.x >> 1 : 1;
        dims.y = dims.y > 1 ? dims.y >> 1 : 1;
    }
}
