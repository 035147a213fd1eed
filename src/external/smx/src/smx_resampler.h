// The resampling inner loops shared by the wave-table, resampler and codec units. A position
// and a step are 32.32 fixed point (high word the source frame, low word the fraction); each
// loop produces frames × channels floats and advances the position by one step a frame. The
// loops read up to two frames before and three after the position: callers keep guard
// frames there.
#pragma once

#include <cstdint>

namespace Smx {

using ResampleFunction = void (*)(float* out, uint32_t frames, const void* source, uint32_t format,
                                  uint64_t* position, uint64_t step, int channels);

constexpr uint64_t RESAMPLE_UNIT_STEP = 0x100000000ull; // 1.0: the source rate

enum ResampleMethod : int {
    RESAMPLE_NONE = 0,
    RESAMPLE_LINEAR = 1,
    RESAMPLE_CUBIC = 2,
    RESAMPLE_SPLINE = 3,
};

// clang-format off
void ResampleNone(float* out, uint32_t frames, const void* source, uint32_t format, uint64_t* position, uint64_t step, int channels);
void ResampleLinear(float* out, uint32_t frames, const void* source, uint32_t format, uint64_t* position, uint64_t step, int channels);
void ResampleCubic(float* out, uint32_t frames, const void* source, uint32_t format, uint64_t* position, uint64_t step, int channels);
void ResampleSpline(float* out, uint32_t frames, const void* source, uint32_t format, uint64_t* position, uint64_t step, int channels);
// Linear 16-bit kernels four values at a time; the weight keeps 31 bits of the fraction.
void ResampleLinearMono16Sse(float* out, uint32_t frames, const void* source, uint64_t* position, uint64_t step);
void ResampleLinearStereo16Sse(float* out, uint32_t frames, const void* source, uint64_t* position, uint64_t step);
// The loop for the system's method (others are linear); a forward step of exactly 1.0 never interpolates.
ResampleFunction ResampleChoose(int method, uint64_t step);
// step = frequency ÷ rate × 2^32, truncated toward zero.
uint64_t ResampleStep(float frequency, float rate);
// clang-format on

} // namespace Smx
