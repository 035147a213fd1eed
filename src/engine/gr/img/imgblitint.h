// Shared helpers of the converters: channel access, the blend arithmetic, block field decoding
// and the row and block walks. Internal to the image library's converter files.
#pragma once

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/img/imgblit.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Declares a converter class: only its Blt differs from the base.
#define IMG_BLT_CLASS(name)                                                                        \
    class name final : public IImgBlitter {                                                        \
    public:                                                                                        \
        using IImgBlitter::IImgBlitter;                                                            \
        void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* destInverse,           \
                 int32_t destPitch, const uint8_t* source, const uint32_t* sourcePalette,          \
                 int32_t sourcePitch, const Coord2u* dims) const override;                         \
    }

// Defines the Blt of a converter class declared with IMG_BLT_CLASS.
#define IMG_BLT_DEFINE(name)                                                                       \
    void name::Blt(                                                                                \
        [[maybe_unused]] uint8_t* dest, [[maybe_unused]] const uint32_t* destPalette,              \
        [[maybe_unused]] const uint8_t* destInverse, [[maybe_unused]] int32_t destPitch,           \
        [[maybe_unused]] const uint8_t* source, [[maybe_unused]] const uint32_t* sourcePalette,    \
        [[maybe_unused]] int32_t sourcePitch, [[maybe_unused]] const Coord2u* dims) const

// Registration of each converter family (one per source file), run by ImgBlitRegisterAll.
void ImgBltRegisterCopies();
void ImgBltRegisterExpanders();
void ImgBltRegisterDecoders();
void ImgBltRegisterPackers();
void ImgBltRegisterEncoders();
void ImgBltRegisterDirect();
void ImgBltRegisterSameBlends();
void ImgBltRegisterBlends();
void ImgBltRegisterDxtBlends();
void ImgBltRegisterBlockBlends();
void ImgBltRegisterTranscoders();

// W[a][v] for an alpha level a (0-15) and a channel value v; W[a][v] + W[15 - a][v] == v.
extern const std::array<std::array<uint32_t, 256>, 16> g_alphaBlendTable;
// Entry n: the 4-bit alpha n as the alpha byte (17 n) of an "ARGB 8888" word.
extern const std::array<uint32_t, 16> g_alphaExpandTable;
void ImgBltBlendTableCheck(); // fatal assertion when either table breaks its rule

inline uint32_t BltMax(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// Channels of an "ARGB 8888" word.
inline uint32_t BltA(uint32_t c) {
    return c >> 24;
}
inline uint32_t BltR(uint32_t c) {
    return (c >> 16) & 0xFF;
}
inline uint32_t BltG(uint32_t c) {
    return (c >> 8) & 0xFF;
}
inline uint32_t BltB(uint32_t c) {
    return c & 0xFF;
}
inline uint32_t BltArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Weights add up to 65793, so white gives 255.
inline uint32_t BltLuminance(uint32_t r, uint32_t g, uint32_t b) {
    return (14443 * r + 46649 * g + 4701 * b) >> 16;
}
inline uint32_t BltLuminance(uint32_t c) {
    return BltLuminance(BltR(c), BltG(c), BltB(c));
}

// Alpha level 0-15 of an 8-bit alpha.
inline uint32_t BltAlphaLevel(uint32_t alpha) {
    return (alpha * 15 + 128) / 255;
}
inline uint32_t BltMix(uint32_t level, uint32_t s, uint32_t d) {
    return g_alphaBlendTable[level][s] + g_alphaBlendTable[15 - level][d];
}
// Colour channels of s over d at the level; the alpha byte of the result is 0.
inline uint32_t BltMixColor(uint32_t level, uint32_t s, uint32_t d) {
    return BltArgb(0, BltMix(level, BltR(s), BltR(d)), BltMix(level, BltG(s), BltG(d)),
                   BltMix(level, BltB(s), BltB(d)));
}
// Per-channel saturating add of two 0x00RRGGBB colours in one word.
uint32_t BltSatAdd(uint32_t a, uint32_t b);

inline uint32_t BltUp4(uint32_t a) {
    return EQ_UP(8, 4, a);
}
inline uint32_t BltUp5(uint32_t a) {
    return EQ_UP(8, 5, a);
}
inline uint32_t BltUp6(uint32_t a) {
    return EQ_UP(8, 6, a);
}
inline uint32_t BltDn4(uint32_t a) {
    return EQ_DN(4, 8, a);
}
inline uint32_t BltDn5(uint32_t a) {
    return EQ_DN(5, 8, a);
}
inline uint32_t BltDn6(uint32_t a) {
    return EQ_DN(6, 8, a);
}

// RGB 565 key of a colour, as the inverse palette map indexes it.
inline uint32_t BltKey565(uint32_t c) {
    return (BltDn5(BltR(c)) << 11) | (BltDn6(BltG(c)) << 5) | BltDn5(BltB(c));
}
// Inverse-map index for a colour: its 565 key when alpha bit 7 is set, else the clear entry.
inline uint8_t BltInverseIndex(const uint8_t* inverse, uint32_t c) {
    return (c & 0x80000000u) ? inverse[BltKey565(c)] : inverse[65536];
}

// "ARGB 8888" (alpha 0) of an RGB 565 value.
inline uint32_t BltExpand565(uint32_t v) {
    return BltArgb(0, BltUp5(v >> 11), BltUp6((v >> 5) & 0x3F), BltUp5(v & 0x1F));
}
// Un-premultiplied colour of a texel; alpha 0 keeps its colour.
uint32_t BltUnpremultiply(uint32_t c);

// Pixel packers from "ARGB 8888", shared by the packers and the direct converters.
inline uint32_t BltPackArgb4444(uint32_t c) {
    return (BltDn4(BltA(c)) << 12) | (BltDn4(BltR(c)) << 8) | (BltDn4(BltG(c)) << 4) |
           BltDn4(BltB(c));
}
inline uint32_t BltPackArgb1555(uint32_t c) {
    return ((c >> 16) & 0x8000) | (BltDn5(BltR(c)) << 10) | (BltDn5(BltG(c)) << 5) |
           BltDn5(BltB(c));
}
inline uint32_t BltPackRgb565(uint32_t c) {
    return BltKey565(c);
}
inline uint32_t BltPackRgb555(uint32_t c) {
    return (BltDn5(BltR(c)) << 10) | (BltDn5(BltG(c)) << 5) | BltDn5(BltB(c));
}

// Block decoders into 16 "ARGB 8888" texels in row order, shared by the decoders and the
// direct converters.
void BltDecodeDxt1(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxt2(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxt3(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxt4(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxt5(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxta(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxtl(uint32_t texels[16], const uint8_t* block);
void BltDecodeDxtn(uint32_t texels[16], const uint8_t* block);

// Block field access; a colour block is u16 c0, u16 c1, u32 indices.
inline uint32_t BltColor0(const uint8_t* colorBlock) {
    return LoadU16(colorBlock);
}
inline uint32_t BltColor1(const uint8_t* colorBlock) {
    return LoadU16(colorBlock + 2);
}
inline uint32_t BltIndices(const uint8_t* colorBlock) {
    return LoadU32(colorBlock + 4);
}
inline bool BltIsFourColor(const uint8_t* colorBlock) {
    return BltColor0(colorBlock) > BltColor1(colorBlock);
}
// The four colour entries. DXT1 entries carry alpha 255, with entry 3 of three-colour order
// the midpoint with alpha 0; entries of 16-byte blocks carry alpha 0.
void BltColorEntries(uint32_t entries[4], const uint8_t* colorBlock, bool dxt1);
// The eight values of an interpolated alpha half.
void BltAlphaPalette(uint32_t values[8], uint32_t a0, uint32_t a1);
// 48 index bits of an interpolated alpha half; texel k in bits 3k to 3k + 2.
inline uint64_t BltAlphaIndexBits(const uint8_t* alphaHalf) {
    return uint64_t(LoadU16(alphaHalf + 2)) | (uint64_t(LoadU32(alphaHalf + 4)) << 16);
}
// Nibble of texel k of an explicit alpha half.
inline uint32_t BltExplicitNibble(const uint8_t* alphaHalf, unsigned k) {
    return (LoadU32(alphaHalf + 4 * (k >> 3)) >> (4 * (k & 7))) & 0xF;
}
// The 16 texels' alphas of an interpolated alpha half.
void BltDecodeAlphaHalf(uint32_t alphas[16], const uint8_t* alphaHalf);
// Whole source-block classes of an alpha half.
bool BltExplicitOpaque(const uint8_t* alphaHalf);
bool BltExplicitClear(const uint8_t* alphaHalf);
bool BltInterpolatedOpaque(const uint8_t* alphaHalf);
bool BltInterpolatedClear(const uint8_t* alphaHalf);
// True when a colour half reads the same in DXT1 as in a 16-byte block: no texel takes the
// three-colour entry 3, which DXT1 makes transparent.
bool BltColorHalfSafeForDxt1(const uint8_t* colorBlock);

// Stores encoder words little-endian.
inline void BltStoreWords(uint8_t* block, const uint32_t* words, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        StoreU32(block + 4 * i, words[i]);
}

inline uint8_t* BltRow(uint8_t* base, int32_t pitch, uint32_t row) {
    return base + ptrdiff_t(pitch) * ptrdiff_t(row);
}
inline const uint8_t* BltRow(const uint8_t* base, int32_t pitch, uint32_t row) {
    return base + ptrdiff_t(pitch) * ptrdiff_t(row);
}

// dims.y rows of dims.x pixels: op(dest pixel, source pixel) for each.
template <class Op>
void BltPixelWalk(uint8_t* dest, int32_t destPitch, unsigned destBytes, const uint8_t* source,
                  int32_t sourcePitch, unsigned sourceBytes, const Coord2u& dims, Op op) {
    for (uint32_t y = 0; y < dims.y; ++y) {
        uint8_t* d = BltRow(dest, destPitch, y);
        const uint8_t* s = BltRow(source, sourcePitch, y);
        for (uint32_t x = 0; x < dims.x; ++x, d += destBytes, s += sourceBytes)
            op(d, s);
    }
}

// Blocks of a block source into a pixel destination: decode(texels, block) per block, then
// put(dest pixel, texel) for each texel inside dims.
template <class Decode, class Put>
void BltDecodeWalk(uint8_t* dest, int32_t destPitch, unsigned destBytes, const uint8_t* source,
                   int32_t sourcePitch, unsigned blockBytes, const Coord2u& dims, Decode decode,
                   Put put) {
    for (uint32_t row = 0; row < dims.y; row += 4) {
        const uint32_t rows = (dims.y - row < 4) ? dims.y - row : 4;
        uint8_t* rowPtr[4] = {};
        for (uint32_t r = 0; r < rows; ++r)
            rowPtr[r] = BltRow(dest, destPitch, row + r);
        const uint8_t* block = BltRow(source, sourcePitch, row / 4);
        for (uint32_t col = 0; col < dims.x; col += 4, block += blockBytes) {
            uint32_t texels[16];
            decode(texels, block);
            const uint32_t cols = (dims.x - col < 4) ? dims.x - col : 4;
            for (uint32_t r = 0; r < rows; ++r) {
                for (uint32_t c = 0; c < cols; ++c, rowPtr[r] += destBytes)
                    put(rowPtr[r], texels[4 * r + c]);
            }
        }
    }
}

// Pixels of a pixel source into blocks: each block's 16 texels are gathered in row order, a
// texel outside dims repeating the one before it, and encode(block, texels) writes the block.
// begin(block) runs before each block's gathering and texel(k, value) may combine a gathered
// value with what begin read of the destination block.
template <class Load, class Begin, class Texel, class Encode>
void BltGatherWalk(uint8_t* dest, int32_t destPitch, unsigned destBlockBytes, const uint8_t* source,
                   int32_t sourcePitch, unsigned sourceBytes, const Coord2u& dims, Load load,
                   Begin begin, Texel texel, Encode encode) {
    for (uint32_t row = 0; row < dims.y; row += 4) {
        const uint32_t rows = (dims.y - row < 4) ? dims.y - row : 4;
        const uint8_t* rowPtr[4] = {};
        for (uint32_t r = 0; r < rows; ++r)
            rowPtr[r] = BltRow(source, sourcePitch, row + r);
        uint8_t* block = BltRow(dest, destPitch, row / 4);
        for (uint32_t col = 0; col < dims.x; col += 4, block += destBlockBytes) {
            const uint32_t cols = (dims.x - col < 4) ? dims.x - col : 4;
            uint32_t texels[16];
            uint32_t prev = 0;
            begin(block);
            for (uint32_t k = 0; k < 16; ++k) {
                const uint32_t r = k >> 2, c = k & 3;
                if (r < rows && c < cols) {
                    prev = texel(k, load(rowPtr[r]));
                    rowPtr[r] += sourceBytes;
                }
                texels[k] = prev;
            }
            encode(block, texels);
        }
    }
}

// Block pairs of two block images: op(dest block, source block) for every block of dims.
template <class Op>
void BltBlockWalk(uint8_t* dest, int32_t destPitch, unsigned destBlockBytes, const uint8_t* source,
                  int32_t sourcePitch, unsigned sourceBlockBytes, const Coord2u& dims, Op op) {
    for (uint32_t row = 0; row < dims.y; row += 4) {
        uint8_t* d = BltRow(dest, destPitch, row / 4);
        const uint8_t* s = BltRow(source, sourcePitch, row / 4);
        for (uint32_t col = 0; col < dims.x; col += 4, d += destBlockBytes, s += sourceBlockBytes)
            op(d, s);
    }
}
