#include "external/smx/src/smx_resampler.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_pcm.h"

#include <cstring>
#include <emmintrin.h>

namespace Smx {

namespace {

// Sample index (not frame) into interleaved data of format F, converted to float.
template <uint32_t F> inline float Load(const unsigned char* data, int64_t index) {
    if constexpr (F == FORMAT_PCM8) {
        return float(int8_t(data[index])) * (1.0f / 128.0f);
    } else if constexpr (F == FORMAT_PCM16) {
        int16_t v;
        std::memcpy(&v, data + index * 2, 2);
        return float(v) * (1.0f / 32768.0f);
    } else if constexpr (F == FORMAT_PCM24) {
        const unsigned char* p = data + index * 3;
        const int32_t v =
            int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8) | int32_t(int8_t(p[2])) * 65536;
        return float(v) * (1.0f / 8388608.0f);
    } else if constexpr (F == FORMAT_PCM32) {
        int32_t v;
        std::memcpy(&v, data + index * 4, 4);
        return float(v) * (1.0f / 2147483648.0f);
    } else {
        float v;
        std::memcpy(&v, data + index * 4, 4);
        return v;
    }
}

inline int64_t Frame(uint64_t position) {
    return int64_t(uint32_t(position >> 32));
}

inline float Weight(uint64_t position) {
    return float(uint32_t(position)) * (1.0f / 4294967296.0f);
}

struct Linear {
    template <uint32_t F>
    static float at(const unsigned char* d, int64_t i, int c, int k, float t) {
        const float x0 = Load<F>(d, i * c + k);
        const float x1 = Load<F>(d, (i + 1) * c + k);
        return x0 * (1.0f - t) + x1 * t;
    }
};

struct Cubic {
    template <uint32_t F>
    static float at(const unsigned char* d, int64_t i, int c, int k, float t) {
        const float xm1 = Load<F>(d, (i - 1) * c + k);
        const float x0 = Load<F>(d, i * c + k);
        const float x1 = Load<F>(d, (i + 1) * c + k);
        const float x2 = Load<F>(d, (i + 2) * c + k);
        return x0 + t * ((x1 - xm1) * 0.5f + t * (xm1 + 2.0f * x1 - (5.0f * x0 + x2) * 0.5f +
                                                  t * (x2 + 3.0f * (x0 - x1) - xm1) * 0.5f));
    }
};

struct Spline {
    template <uint32_t F>
    static float at(const unsigned char* d, int64_t i, int c, int k, float t) {
        const float xm2 = Load<F>(d, (i - 2) * c + k);
        const float xm1 = Load<F>(d, (i - 1) * c + k);
        const float x0 = Load<F>(d, i * c + k);
        const float x1 = Load<F>(d, (i + 1) * c + k);
        const float x2 = Load<F>(d, (i + 2) * c + k);
        const float x3 = Load<F>(d, (i + 3) * c + k);
        const float e5 = 25.0f * (xm1 - x2) + 50.0f * (x1 - x0) + 5.0f * (x3 - xm2);
        const float e4 = 126.0f * x0 - 124.0f * x1 + 61.0f * x2 - 64.0f * xm1 - 12.0f * x3 +
                         13.0f * xm2 + t * e5;
        const float e3 =
            66.0f * x1 - 70.0f * x0 - 33.0f * x2 + 7.0f * x3 + 39.0f * xm1 - 9.0f * xm2 + t * e4;
        const float e2 = 16.0f * (xm1 + x1) - xm2 - 30.0f * x0 - x2 + t * e3;
        const float e1 = 16.0f * (x1 - xm1) + 2.0f * (xm2 - x2) + t * e2;
        return x0 + t / 24.0f * e1;
    }
};

template <class Kind, uint32_t F>
void Run(float* out, uint32_t frames, const unsigned char* data, uint64_t* position, uint64_t step,
         int channels) {
    uint64_t p = *position;
    if (channels == 1) {
        for (uint32_t n = 0; n < frames; ++n, p += step)
            out[n] = Kind::template at<F>(data, Frame(p), 1, 0, Weight(p));
    } else {
        for (uint32_t n = 0; n < frames; ++n, p += step) {
            const int64_t i = Frame(p);
            const float t = Weight(p);
            for (int k = 0; k < channels; ++k)
                *out++ = Kind::template at<F>(data, i, channels, k, t);
        }
    }
    *position = p;
}

struct None {
    template <uint32_t F> static float at(const unsigned char* d, int64_t i, int c, int k, float) {
        return Load<F>(d, i * c + k);
    }
};

template <class Kind>
void Dispatch(float* out, uint32_t frames, const void* source, uint32_t format, uint64_t* position,
              uint64_t step, int channels) {
    const auto* data = static_cast<const unsigned char*>(source);
    switch (format) {
    case FORMAT_PCM8:
        return Run<Kind, FORMAT_PCM8>(out, frames, data, position, step, channels);
    case FORMAT_PCM16:
        return Run<Kind, FORMAT_PCM16>(out, frames, data, position, step, channels);
    case FORMAT_PCM24:
        return Run<Kind, FORMAT_PCM24>(out, frames, data, position, step, channels);
    case FORMAT_PCM32:
        return Run<Kind, FORMAT_PCM32>(out, frames, data, position, step, channels);
    case FORMAT_PCMFLOAT:
        return Run<Kind, FORMAT_PCMFLOAT>(out, frames, data, position, step, channels);
    default:
        std::memset(out, 0, sizeof(float) * frames * uint32_t(channels));
        *position += step * frames;
    }
}

inline __m128 Load16(const int16_t* s, int64_t a, int64_t b, int64_t c, int64_t d) {
    return _mm_set_ps(float(s[d]), float(s[c]), float(s[b]), float(s[a]));
}

inline __m128 SseWeights(uint64_t p0, uint64_t p1, uint64_t p2, uint64_t p3) {
    const __m128i fractions = _mm_set_epi32(int32_t(uint32_t(p3) >> 1), int32_t(uint32_t(p2) >> 1),
                                            int32_t(uint32_t(p1) >> 1), int32_t(uint32_t(p0) >> 1));
    return _mm_mul_ps(_mm_cvtepi32_ps(fractions), _mm_set1_ps(1.0f / 2147483648.0f));
}

// Four values x(a..d) × (1 − t) + x(a..d + stride) × t.
inline __m128 LinearFour(const int16_t* s, int64_t a, int64_t b, int64_t c, int64_t d, int stride,
                         __m128 t) {
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 x0 = _mm_mul_ps(Load16(s, a, b, c, d), scale);
    const __m128 x1 = _mm_mul_ps(Load16(s, a + stride, b + stride, c + stride, d + stride), scale);
    return _mm_add_ps(_mm_mul_ps(x0, _mm_sub_ps(_mm_set1_ps(1.0f), t)), _mm_mul_ps(x1, t));
}

// Frames a and a + 1 of mono 16-bit data as one word, frame a in the low half.
inline int32_t Pair(const int16_t* s, int64_t a) {
    int32_t word;
    std::memcpy(&word, s + a, 4);
    return word;
}

// One value of the SSE kernels' formula; stride is the distance to the next frame's value.
inline float LinearSingle(const int16_t* s, int64_t a, int stride, uint64_t p) {
    const float t = float(uint32_t(p) >> 1) * (1.0f / 2147483648.0f);
    const float x0 = float(s[a]) * (1.0f / 32768.0f);
    const float x1 = float(s[a + stride]) * (1.0f / 32768.0f);
    return x0 * (1.0f - t) + x1 * t;
}

} // namespace

void ResampleNone(float* out, uint32_t frames, const void* source, uint32_t format,
                  uint64_t* position, uint64_t step, int channels) {
    Dispatch<None>(out, frames, source, format, position, step, channels);
}

void ResampleLinear(float* out, uint32_t frames, const void* source, uint32_t format,
                    uint64_t* position, uint64_t step, int channels) {
    if (format == FORMAT_PCM16 && ProcessorHasSse() && channels == 1)
        return ResampleLinearMono16Sse(out, frames, source, position, step);
    if (format == FORMAT_PCM16 && ProcessorHasSse() && channels == 2)
        return ResampleLinearStereo16Sse(out, frames, source, position, step);
    Dispatch<Linear>(out, frames, source, format, position, step, channels);
}

void ResampleCubic(float* out, uint32_t frames, const void* source, uint32_t format,
                   uint64_t* position, uint64_t step, int channels) {
    Dispatch<Cubic>(out, frames, source, format, position, step, channels);
}

void ResampleSpline(float* out, uint32_t frames, const void* source, uint32_t format,
                    uint64_t* position, uint64_t step, int channels) {
    Dispatch<Spline>(out, frames, source, format, position, step, channels);
}

void ResampleLinearMono16Sse(float* out, uint32_t frames, const void* source, uint64_t* position,
                             uint64_t step) {
    const auto* s = static_cast<const int16_t*>(source);
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    const __m128 unit = _mm_set1_ps(1.0f / 2147483648.0f);
    uint64_t p = *position;
    uint32_t n = 0;
    // The four positions also ride in two vectors of 64-bit lanes, whose low halves give
    // the weights as SseWeights makes them. Each frame and the next are adjacent: one 32-bit
    // load brings both, and the halves are widened in the vector (LinearFour's values).
    __m128i low = _mm_set_epi64x(int64_t(p + step), int64_t(p));
    __m128i high = _mm_set_epi64x(int64_t(p + 3 * step), int64_t(p + 2 * step));
    const __m128i advance = _mm_set1_epi64x(int64_t(4 * step));
    for (; n + 4 <= frames; n += 4) {
        const uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step;
        const __m128i pairs = _mm_set_epi32(Pair(s, Frame(p3)), Pair(s, Frame(p2)),
                                            Pair(s, Frame(p1)), Pair(s, Frame(p)));
        const __m128 x0 =
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16)), scale);
        const __m128 x1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)), scale);
        const __m128i fractions = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 1)), unit);
        low = _mm_add_epi64(low, advance);
        high = _mm_add_epi64(high, advance);
        _mm_storeu_ps(out + n, _mm_add_ps(_mm_mul_ps(x0, _mm_sub_ps(_mm_set1_ps(1.0f), t)),
                                          _mm_mul_ps(x1, t)));
        p = p3 + step;
    }
    for (; n < frames; ++n, p += step)
        out[n] = LinearSingle(s, Frame(p), 1, p);
    *position = p;
}

void ResampleLinearStereo16Sse(float* out, uint32_t frames, const void* source, uint64_t* position,
                               uint64_t step) {
    const auto* s = static_cast<const int16_t*>(source);
    uint64_t p = *position;
    uint32_t n = 0;
    // Two frames (four values) a pass.
    for (; n + 2 <= frames; n += 2) {
        const uint64_t p1 = p + step;
        const int64_t a = Frame(p) * 2, b = Frame(p1) * 2;
        _mm_storeu_ps(out + n * 2, LinearFour(s, a, a + 1, b, b + 1, 2, SseWeights(p, p, p1, p1)));
        p = p1 + step;
    }
    for (; n < frames; ++n, p += step) {
        out[n * 2] = LinearSingle(s, Frame(p) * 2, 2, p);
        out[n * 2 + 1] = LinearSingle(s, Frame(p) * 2 + 1, 2, p);
    }
    *position = p;
}

ResampleFunction ResampleChoose(int method, uint64_t step) {
    if (step == RESAMPLE_UNIT_STEP)
        return ResampleNone;
    switch (method) {
    case RESAMPLE_NONE:
        return ResampleNone;
    case RESAMPLE_CUBIC:
        return ResampleCubic;
    case RESAMPLE_SPLINE:
        return ResampleSpline;
    default:
        return ResampleLinear;
    }
}

uint64_t ResampleStep(float frequency, float rate) {
    if (rate <= 0.0f || !(frequency > 0.0f))
        return 0;
    return uint64_t(double(frequency) / double(rate) * 4294967296.0);
}

} // namespace Smx
