/*
 * Turns one channel of an interleaved history ring into clamped magnitudes. analyse windows and
 * scales the samples into m_work, transform runs the butterflies there in place, and analyse then
 * picks the results out through bit-reversed indices. Windows and twiddles both go through cosine,
 * whose table the constructor fills. Each analysis overwrites m_work, so two must not overlap on
 * one analyser.
 */
#include "external/smx/src/smx_fft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Smx {

// With bits = 4, the value 3 (0011) gives 12 (1100); bits of the value above that width are
// dropped.
uint32_t FftBitReverse(uint32_t value, int bits) {
    uint32_t out = 0;
    for (int i = 0; i < bits; ++i, value >>= 1)
        out = (out << 1) | (value & 1);
    return out;
}

FFTAnalyzer::FFTAnalyzer() : m_work() {
    constexpr double TWO_PI = 6.283185307179586476925286766559;
    for (int i = 0; i < FFT_MAX_POINTS / 2; ++i)
        m_cosine[i] = float(std::cos(double(i) * TWO_PI / 32768.0));
}

FFTAnalyzer* FFTAnalyzer::shared() {
    static const std::unique_ptr<FFTAnalyzer> analyser = std::make_unique<FFTAnalyzer>();
    return analyser.get();
}

float FFTAnalyzer::cosine(float turns) const {
    // Cosine is even, so the sign can go, and the mask removes whole turns: 1.25 turns is 40960,
    // which wraps to 8192.
    const uint32_t k = uint32_t(std::abs(int64_t(turns * 32768.0f))) & 0xFFFF & 0x7FFF;
    switch (k >> 13) {
    case 0:
        return m_cosine[k];
    case 1:
        // Mirroring from 16383 keeps k = 8192 on entry 8191, the last one, at the cost of one
        // table step.
        return -m_cosine[16383 - k];
    case 2:
        return -m_cosine[k - 16384];
    default:
        return m_cosine[32767 - k];
    }
}

float FFTAnalyzer::window(int kind, float u) const {
    switch (kind) {
    case FFT_TRIANGLE:
        return 1.0f - std::fabs(2.0f * u - 1.0f);
    case FFT_HAMMING:
        return 0.54f - 0.46f * cosine(u);
    case FFT_HANNING:
        return 0.5f * (1.0f - cosine(u));
    case FFT_BLACKMAN:
        return 0.42f - 0.5f * cosine(u) + 0.08f * cosine(2.0f * u);
    case FFT_BLACKMAN_HARRIS:
        return 0.35875f - 0.48829f * cosine(u) + 0.14128f * cosine(2.0f * u) -
               0.01168f * cosine(3.0f * u);
    default:
        return 1.0f;
    }
}

void FFTAnalyzer::transform(int bits) {
    const int points = 1 << bits;
    int half = points / 2;
    for (int groups = 1; half >= 1; groups *= 2, half /= 2) {
        for (int g = 0; g < groups; ++g) {
            // The twiddle angle in turns: with 8 points, groups 1, 2 and 3 get 0.25, 0.125 and
            // 0.375. Taking a quarter turn off makes the same lookup return the sine.
            const float turn = float(FftBitReverse(uint32_t(2 * g), bits)) / float(points);
            const float c = cosine(turn), s = cosine(turn - 0.25f);
            for (int j = 2 * g * half; j < 2 * g * half + half; ++j) {
                float* p = &m_work[2 * j];
                float* q = &m_work[2 * (j + half)];
                const float wr = c * q[0] + s * q[1];
                const float wi = c * q[1] - s * q[0];
                q[0] = p[0] - wr;
                q[1] = p[1] - wi;
                p[0] += wr;
                p[1] += wi;
            }
        }
    }
}

Result FFTAnalyzer::analyse(const float* ring, uint32_t start, uint32_t ringLength, float* out,
                            int points, int channel, int channels, int windowKind) {
    if (!ring || !out || !ringLength || points < 2 || points > FFT_MAX_POINTS ||
        (points & (points - 1)) || channel < 0 || channel >= channels)
        return ResultInvalidParam;
    int bits = 0;
    while ((1 << bits) < points)
        ++bits;
    uint32_t at = start % ringLength;
    for (int i = 0; i < points; ++i) {
        const float x = ring[size_t(at) * size_t(channels) + size_t(channel)];
        // Dividing by N makes the magnitude independent of the transform's length.
        m_work[2 * i] = x * window(windowKind, float(i) / float(points)) / float(points);
        m_work[2 * i + 1] = 1e-8f;
        if (++at == ringLength)
            at = 0;
    }
    transform(bits);
    // Every one of the N ÷ 2 values is written, the last by the same rule as the others.
    for (int i = 0; i < points / 2; ++i) {
        const uint32_t bin = FftBitReverse(uint32_t(i), bits);
        const float re = m_work[2 * bin], im = m_work[2 * bin + 1];
        out[i] = std::min(1.0f, 2.5f * std::sqrt(re * re + im * im));
    }
    return ResultOk;
}

} // namespace Smx
