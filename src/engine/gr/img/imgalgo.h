// Image algorithms over level chains: colour adjustment, flips, mip-map building, alpha
// sampling and unpacking, bicubic scaling. Their per-format registries are filled by
// ImgAlgoRegisterAll from ImgStartup.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgfmt.h"

// Affine colour matrix: rows produce blue, green, red; columns take blue, green, red, 1.
struct ImgColorMatrix {
    float m[3][4];
};

void ImgAdjustMatrixIdentity(ImgColorMatrix* m);
void ImgAdjustMatrixConcat(const ImgColorMatrix& a, ImgColorMatrix* m); // m = a applied after m
void ImgAdjustMatrixBrightnessContrast(float brightness, float contrast, ImgColorMatrix* m);
void ImgAdjustMatrixColorBalance(float blue, float green, float red, float contrast,
                                 ImgColorMatrix* m);
void ImgAdjustMatrixScale(float blue, float green, float red, ImgColorMatrix* m);
void ImgAdjustMatrixHsv(float hue, float saturation, float value, ImgColorMatrix* m);
// Adjusts the colours of every level in place through the format's adjuster.
void ImgAdjustColor(uint8_t** levels, unsigned format, Coord2u dims, unsigned levelCount,
                    const ImgColorMatrix& matrix);

// Flips every level in place.
void ImgFlip(uint8_t** levels, unsigned format, Coord2u dims, unsigned levelCount,
             bool horizontal, bool vertical);

// Fills levels levelsProvided .. levelsRequested - 1 by reducing each from the one above.
void ImgMipBuild(uint8_t** levels, unsigned format, Coord2u dims, const unsigned* rowBytes,
                 unsigned levelsProvided, unsigned levelsRequested);

// Alpha 0-255 of the texel of one "DXT5" level at uv in [0, 1].
unsigned ImgSample(const uint8_t* bits, unsigned format, Coord2u dims, float u, float v);
// Expands the alpha half (1 low, 0 high) of every level in place.
void ImgUnpack(uint8_t** levels, unsigned format, Coord2u dims, unsigned levelCount,
               unsigned half);

// Resamples one "ARGB 8888" level with bicubic taps of parameter -sharpness.
void ImgScale(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits,
              Coord2u sourceDims, float sharpness);
