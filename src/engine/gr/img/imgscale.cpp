// Bicubic scaling of one "ARGB 8888" level: a separable cubic convolution of parameter
// -sharpness over 4x4 taps. The image is a tiling texture, so taps wrap around its edges.
// Where the result is partly transparent its colour is weighted by alpha, so transparent
// neighbours do not darken it. All filter arithmetic is single precision.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/img/imgalgo.h"

namespace {

// Weights of taps -1, 0, +1, +2 at fractional position t.
void Weights(float t, float a, float w[4]) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    w[0] = -a * t + 2 * a * t2 - a * t3;
    w[1] = 1 + (a - 3) * t2 + (2 - a) * t3;
    w[2] = a * t + (3 - 2 * a) * t2 + (a - 2) * t3;
    w[3] = a * t3 - a * t2;
}

// Inner and outer weights at t = 0.5.
float B2(float t, float a) {
    float w[4];
    Weights(t, a, w);
    return w[1];
}

float B3(float t, float a) {
    float w[4];
    Weights(t, a, w);
    return w[0];
}

float ClampFloat255(float value) {
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// One destination pixel from 4x4 taps: rows[k] and cols[k] are source indices of tap k.
uint32_t Filter(const uint32_t* source, uint32_t sourceWidth, const uint32_t rows[4],
                const uint32_t cols[4], const float rowWeights[4], const float colWeights[4]) {
    float alpha = 0;
    float sum[3] = {0, 0, 0};
    float weighted[3] = {0, 0, 0};
    for (unsigned r = 0; r < 4; ++r) {
        const uint32_t* row = source + size_t(rows[r]) * sourceWidth;
        for (unsigned c = 0; c < 4; ++c) {
            const float w = rowWeights[r] * colWeights[c];
            const uint32_t p = row[cols[c]];
            const float a = float(p >> 24);
            alpha += w * a;
            for (unsigned ch = 0; ch < 3; ++ch) {
                const float value = float((p >> (8 * ch)) & 0xFF);
                sum[ch] += w * value;
                weighted[ch] += w * (a * value);
            }
        }
    }
    alpha = ClampFloat255(alpha);
    const unsigned storedAlpha = MathRoundToUnsigned(alpha);
    const bool partial = storedAlpha != 0 && storedAlpha != 255;
    uint32_t out = storedAlpha << 24;
    for (unsigned ch = 0; ch < 3; ++ch) {
        const float value = partial ? weighted[ch] / alpha : sum[ch];
        out |= MathRoundToUnsigned(ClampFloat255(value)) << (8 * ch);
    }
    return out;
}

// Periodic wrap of a tap index that may be negative.
uint32_t Wrap(int64_t index, uint32_t size) {
    const int64_t m = index % int64_t(size);
    return uint32_t(m < 0 ? m + size : m);
}

void ScaleGeneral(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims,
                  float sharpness) {
    for (uint32_t i = 0; i < destDims.y; ++i) {
        const float y = (float(i) + 0.5f) * float(sourceDims.y) * (1.0f / float(destDims.y)) - 0.5f;
        const int by = MathFloorToInt(y);
        float rowWeights[4];
        Weights(y - float(by), sharpness, rowWeights);
        uint32_t rows[4];
        for (int k = 0; k < 4; ++k)
            rows[k] = Wrap(int64_t(by) - 1 + k, sourceDims.y);
        for (uint32_t j = 0; j < destDims.x; ++j) {
            const float x =
                (float(j) + 0.5f) * float(sourceDims.x) * (1.0f / float(destDims.x)) - 0.5f;
            const int bx = MathFloorToInt(x);
            float colWeights[4];
            Weights(x - float(bx), sharpness, colWeights);
            uint32_t cols[4];
            for (int k = 0; k < 4; ++k)
                cols[k] = Wrap(int64_t(bx) - 1 + k, sourceDims.x);
            dest[size_t(i) * destDims.x + j] =
                Filter(source, sourceDims.x, rows, cols, rowWeights, colWeights);
        }
    }
}

// Exact halving of power-of-two sides: every destination pixel sits at phase 0.5 between two
// source pixels, so the weights are constants and the taps wrap by masking.
void ScaleHalf(uint32_t* dest, Coord2u destDims, const uint32_t* source, Coord2u sourceDims,
               float sharpness) {
    // Taken from the kernel itself, so the halving path and the general path agree exactly.
    const float b12 = B2(0.5f, sharpness);
    const float b03 = B3(0.5f, sharpness);
    ASSERTMSG(b12 == B2(0.5f, sharpness), "b12 == B2(0.5f, sharpness)");
    ASSERTMSG(b03 == B3(0.5f, sharpness), "b03 == B3(0.5f, sharpness)");
    const float weights[4] = {b03, b12, b12, b03};
    const uint32_t maskX = sourceDims.x - 1;
    const uint32_t maskY = sourceDims.y - 1;
    for (uint32_t y = 0; y < destDims.y; ++y) {
        uint32_t rows[4];
        for (uint32_t k = 0; k < 4; ++k)
            rows[k] = (2 * y - 1 + k) & maskY;
        for (uint32_t x = 0; x < destDims.x; ++x) {
            uint32_t cols[4];
            for (uint32_t k = 0; k < 4; ++k)
                cols[k] = (2 * x - 1 + k) & maskX;
            dest[size_t(y) * destDims.x + x] =
                Filter(source, sourceDims.x, rows, cols, weights, weights);
        }
    }
}

} // namespace

void ImgScale(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits, Coord2u sourceDims,
              float sharpness) {
    ASSERT(destBits);
    ASSERT(sourceBits);
    ASSERT(destDims.x && destDims.y);
    ASSERT(sourceDims.x && sourceDims.y);
    const bool halving = MathIsPow2(destDims.x) && MathIsPow2(destDims.y) &&
                         sourceDims.x == 2 * uint64_t(destDims.x) &&
                         sourceDims.y == 2 * uint64_t(destDims.y);
    if (halving)
        ScaleHalf(destBits, destDims, sourceBits, sourceDims, sharpness);
    else
        ScaleGeneral(destBits, destDims, sourceBits, sourceDims, sharpness);
}
