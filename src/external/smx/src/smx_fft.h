// The spectrum analyser: a windowed radix-2 FFT of up to 16384 points over a history ring.
// Every cosine (windows and twiddles) comes from one quarter-wave table of 8192 entries.
// One analyser is shared by all software channels; the caller's lock serialises its use.
#pragma once

#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

constexpr int FFT_MAX_POINTS = 16384;

enum FftWindow : int {
    FFT_RECTANGLE = 0,
    FFT_TRIANGLE = 1,
    FFT_HAMMING = 2,
    FFT_HANNING = 3,
    FFT_BLACKMAN = 4,
    FFT_BLACKMAN_HARRIS = 5,
};

class FFTAnalyzer {
public:
    FFTAnalyzer();

    // clang-format off
    static FFTAnalyzer* shared();            // built on first use, never freed
    float  cosine(float turns) const;        // the table lookup of cos(2π turns)
    float  window(int kind, float u) const;  // w(u) for u = i ÷ N
    // N points of one channel from the ring (start frame, wrapping at ringLength), N ÷ 2
    // magnitudes out. N must be a power of two from 2 to 16384.
    Result analyse(const float* ring, uint32_t start, uint32_t ringLength, float* out, int points, int channel, int channels, int windowKind);
    void   transform(int bits);              // in place; natural order in, bit-reversed out
    float  real(int index) const { return m_work[2 * index]; }
    float  imaginary(int index) const { return m_work[2 * index + 1]; }
    // clang-format on

private:
    float m_work[2 * FFT_MAX_POINTS];
    float m_cosine[FFT_MAX_POINTS / 2];
};

uint32_t FftBitReverse(uint32_t value, int bits);

} // namespace Smx
