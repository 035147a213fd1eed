// What the drawing effects share: ranges as content gives them, random draws from the
// runtime's per-thread 0..32767 generator, and sampling of key-framed ramps into tables.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct GrRange {
    float min, max;
};

constexpr uint32_t GR_FX_VERTEX_FVF = 0x109; // position, colour, one texture set
constexpr uint32_t GR_DRAW_HALF_BRIGHT = 0x2000;
constexpr uint32_t GR_FX_MAX_VERTICES = 65536; // reachable by 16-bit indices

constexpr float GR_FX_RAND_MAX = 32767.0f; // GrFxRand's largest draw

// clang-format off
float GrFxRand();                                // the next r, 0..32767
float GrFxDraw(float min, float span);           // min, or min + r span / 32767
void GrFxRandomVector(float out[3], float min, float span); // in the ball, or a direction times a length
uint32_t GrFxLerpColor(uint32_t a, uint32_t b, float w);    // per byte, rounded
// Samples of keys at ages 0, 1 / samplesPerSecond, ...: for each, the previous and next key
// and the weight of the next.
struct GrFxSample {
    uint32_t previous, next;
    float weight;
};
void GrFxSampleKeys(uint32_t keyCount, const float* times, uint32_t samples, float samplesPerSecond,
                    TArray<GrFxSample>* out);
// clang-format on
