// Image algorithms over level chains: colour adjustment, flips, mip-map building, alpha
// sampling and unpacking, bicubic scaling. Per-format work is done by small objects kept in
// four registries (adjusters, flips, mip reducers, unpackers); ImgAlgoRegisterAll fills them
// once from ImgStartup and they are read-only afterwards. A missing entry is a fatal assertion.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/img/imgfmt.h"

// Affine colour matrix: rows produce blue, green, red; columns take blue, green, red, 1 (0-255).
struct ImgColorMatrix {
    float m[3][4];
};

void ImgAdjustMatrixIdentity(ImgColorMatrix* m);
void ImgAdjustMatrixConcat(const ImgColorMatrix& a, ImgColorMatrix* m); // m = a applied after m
// Appends channel' = contrast x (channel - 128) + 128 + 256 x brightness.
void ImgAdjustMatrixBrightnessContrast(float brightness, float contrast, ImgColorMatrix* m);
// The same step with its own brightness per output channel.
void ImgAdjustMatrixColorBalance(float blue, float green, float red, float contrast,
                                 ImgColorMatrix* m);
void ImgAdjustMatrixScale(float blue, float green, float red, ImgColorMatrix* m); // diagonal
// Appends a chroma rotation by hue (radians) scaled by saturation, grey axis scaled by value.
void ImgAdjustMatrixHsv(float hue, float saturation, float value, ImgColorMatrix* m);
// Adjusts the colours of every level in place through the format's adjuster; alpha stays.
void ImgAdjustColor(uint8_t* const* levels, unsigned format, Coord2u dims, unsigned levelCount,
                    const ImgColorMatrix* matrix);

// Flips every level in place; dims is the level-0 size.
void ImgFlip(uint8_t* const* levels, unsigned format, Coord2u dims, unsigned levelCount,
             bool horizontal, bool vertical);
// Flip a level that fits inside one block of "DXT2"/"DXT3", "DXT4"/"DXT5"/"DXTL", "DXTA".
void ImgFlipSmallDxt3(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);
void ImgFlipSmallDxt5(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);
void ImgFlipSmallDxtA(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);

// Fills levels levelsProvided .. levelsRequested - 1, each reduced from the one above.
// rowBytes (or null for packed rows) gives each level's bytes per pixel row or block row.
void ImgMipBuild(uint8_t* const* levels, unsigned format, Coord2u dims, const unsigned* rowBytes,
                 unsigned levelsProvided, unsigned levelsRequested);
uint32_t ImgMipAverage2(uint32_t p0, uint32_t p1); // alpha-weighted pair of "ARGB 8888" pixels
uint32_t ImgMipAverage4(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3); // 2x2 group
uint32_t ImgMipUnpremultiply(uint32_t pixel); // colour x 255 / alpha, truncated; alpha 0 stays

// Alpha 0-255 of the texel of one "DXT5" level at (u, v), each in [0, 1].
unsigned ImgSample(const uint8_t* bits, unsigned format, Coord2u dims, float u, float v);
// Expands one alpha half (1 low 0-127, 0 high 128-255) to the full range in every level.
void ImgUnpack(uint8_t* const* levels, unsigned format, Coord2u dims, unsigned levelCount,
               unsigned half);

// Resamples one "ARGB 8888" level with cubic taps of parameter -sharpness; the source wraps.
void ImgScale(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits, Coord2u sourceDims,
              float sharpness);

// The names the graphics core's texture code uses for the colour matrix.
inline void ImgColorMatrixIdentity(ImgColorMatrix* m) {
    ImgAdjustMatrixIdentity(m);
}
inline void ImgColorMatrixBrightnessContrast(float brightness, float contrast, ImgColorMatrix* m) {
    ImgAdjustMatrixBrightnessContrast(brightness, contrast, m);
}
inline void ImgColorMatrixHsv(float hue, float saturation, float value, ImgColorMatrix* m) {
    ImgAdjustMatrixHsv(hue, saturation, value, m);
}
inline void ImgColorMatrixApply(uint8_t* const* levels, unsigned format, Coord2u dims,
                                unsigned levelCount, const ImgColorMatrix* matrix) {
    ImgAdjustColor(levels, format, dims, levelCount, matrix);
}

// Registry key of the adjusters, mip reducers and unpackers.
class ImgAlgoKey {
public:
    ImgAlgoKey() = default;
    ImgAlgoKey(uint32_t formatIn, uint32_t halfIn = 0) : format(formatIn), half(halfIn) {}
    uint32_t GetHash() const { return format | (half << 5); }
    bool operator==(const ImgAlgoKey& other) const {
        return format == other.format && half == other.half;
    }

    uint32_t format = 0;
    uint32_t half = 0; // unpackers only
};

// Flip registry key: kind is a bit count (8, 16, 24, 32) or a block kind (0-3).
class ImgFlipKey {
public:
    ImgFlipKey() = default;
    ImgFlipKey(uint32_t kindIn, bool horizontalIn, bool verticalIn)
        : kind(kindIn), horizontal(horizontalIn), vertical(verticalIn) {}
    uint32_t GetHash() const;
    bool operator==(const ImgFlipKey& other) const {
        return kind == other.kind && horizontal == other.horizontal && vertical == other.vertical;
    }

    uint32_t kind = 0;
    bool horizontal = false;
    bool vertical = false;
};

// Colour adjuster of one format: transforms the colour of every pixel of one level.
class IImgAdjuster : public ImgAlgoKey {
public:
    explicit IImgAdjuster(unsigned formatIn); // links into the registry
    virtual ~IImgAdjuster();                  // leaves it
    IImgAdjuster(const IImgAdjuster&) = delete;
    IImgAdjuster& operator=(const IImgAdjuster&) = delete;
    // fixed: the matrix in 16.16, row-major.
    virtual void Adjust(uint8_t* bits, Coord2u dims, const int32_t fixed[12]) const = 0;

    THashLink<IImgAdjuster> m_hashLink;
};

// Whole-level flip of one kind and direction; rowBytes is the bytes between pixel or block rows.
class IImgFlipper : public ImgFlipKey {
public:
    IImgFlipper(uint32_t kindIn, bool horizontalIn, bool verticalIn);
    virtual ~IImgFlipper();
    IImgFlipper(const IImgFlipper&) = delete;
    IImgFlipper& operator=(const IImgFlipper&) = delete;
    virtual void Flip(uint8_t* bits, Coord2u dims, uint32_t rowBytes) const = 0;

    THashLink<IImgFlipper> m_hashLink;
};

// Mip reducer of one format. Each operation writes a level of destDims from the level above;
// a row length of 0 means packed rows of the level in question.
class IImgMipReducer : public ImgAlgoKey {
public:
    explicit IImgMipReducer(unsigned formatIn);
    virtual ~IImgMipReducer();
    IImgMipReducer(const IImgMipReducer&) = delete;
    IImgMipReducer& operator=(const IImgMipReducer&) = delete;
    virtual void ReduceBoth(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims,
                            const uint8_t* source, uint32_t sourceRowBytes) const = 0;
    virtual void ReduceWidth(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims,
                             const uint8_t* source, uint32_t sourceRowBytes) const = 0;
    virtual void ReduceHeight(uint8_t* dest, uint32_t destRowBytes, Coord2u destDims,
                              const uint8_t* source, uint32_t sourceRowBytes) const = 0;

    THashLink<IImgMipReducer> m_hashLink;
};

// Alpha unpacker of one (format, half).
class IImgUnpacker : public ImgAlgoKey {
public:
    IImgUnpacker(unsigned formatIn, unsigned halfIn);
    virtual ~IImgUnpacker();
    IImgUnpacker(const IImgUnpacker&) = delete;
    IImgUnpacker& operator=(const IImgUnpacker&) = delete;
    virtual void Unpack(uint8_t* bits, Coord2u dims) const = 0;

    THashLink<IImgUnpacker> m_hashLink;
};

void ImgAdjustRegister(IImgAdjuster* adjuster, unsigned format);
void ImgFlipRegister(IImgFlipper* flipper, uint32_t kind, bool horizontal, bool vertical);
void ImgMipRegister(IImgMipReducer* reducer, unsigned format);
void ImgUnpackRegister(IImgUnpacker* unpacker, unsigned format, unsigned half);

const IImgAdjuster* ImgAdjustFind(unsigned format);                            // or null
const IImgFlipper* ImgFlipFind(uint32_t kind, bool horizontal, bool vertical); // or null
const IImgMipReducer* ImgMipFind(unsigned format);                             // or null
const IImgUnpacker* ImgUnpackFind(unsigned format, unsigned half);             // or null

// Each family's registrations; ImgAlgoRegisterAll runs all four. Later calls do nothing.
void ImgAdjustRegisterAll();
void ImgFlipRegisterAll();
void ImgMipRegisterAll();
void ImgUnpackRegisterAll();
