#include "external/smx/src/smx_pcm.h"

#include "external/smx/src/smx_format.h"

#include <atomic>
#include <cstring>
#include <emmintrin.h>

namespace Smx {

namespace {

std::atomic<bool> s_sse = true; // every x86-64 processor has SSE2

float SourceSample(const unsigned char* source, uint32_t format, uint64_t index) {
    switch (format) {
    case FORMAT_PCM8:
        return float(int8_t(source[index])) * (1.0f / 128);
    case FORMAT_PCM16: {
        const unsigned char* p = source + index * 2;
        return float(int16_t(uint16_t(p[0] | p[1] << 8))) * (1.0f / 32768);
    }
    case FORMAT_PCM24: {
        const unsigned char* p = source + index * 3;
        const int32_t value =
            int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(int8_t(p[2])) << 16);
        return float(value) * (1.0f / 8388608);
    }
    case FORMAT_PCM32: {
        int32_t value;
        std::memcpy(&value, source + index * 4, 4);
        return float(value) * (1.0f / 2147483648.0f);
    }
    default: {
        float value;
        std::memcpy(&value, source + index * 4, 4);
        return value;
    }
    }
}

int32_t ClampToInt(float value, float low, float high) {
    if (value < low)
        return int32_t(low);
    if (value > high)
        return int32_t(high);
    return int32_t(value);
}

void WriteSample(unsigned char* destination, uint32_t format, uint64_t index, float x,
                 float scale) {
    switch (format) {
    case FORMAT_PCM8:
        destination[index] = uint8_t(ClampToInt(x * scale * 128.0f, -128, 127));
        break;
    case FORMAT_PCM16: {
        const int32_t v = ClampToInt(x * scale * 32768.0f, -32768, 32767);
        destination[index * 2] = uint8_t(v);
        destination[index * 2 + 1] = uint8_t(v >> 8);
        break;
    }
    case FORMAT_PCM24: {
        const int32_t v = ClampToInt(x * scale * 8388608.0f, -8388608, 8388607);
        destination[index * 3] = uint8_t(v);
        destination[index * 3 + 1] = uint8_t(v >> 8);
        destination[index * 3 + 2] = uint8_t(v >> 16);
        break;
    }
    case FORMAT_PCM32: {
        const double v = double(x) * scale * 2147483648.0;
        int32_t out;
        if (v < -2147483648.0)
            out = -2147483647; // as the format has always written it
        else if (v >= 2147483648.0)
            out = 2147483647;
        else
            out = int32_t(v);
        std::memcpy(destination + index * 4, &out, 4);
        break;
    }
    case FORMAT_PCMFLOAT: {
        float v = x * scale;
        v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
        std::memcpy(destination + index * 4, &v, 4);
        break;
    }
    default:
        break;
    }
}

// Four samples at a time: multiply, truncate toward zero, saturate; the same result as the plain
// loop.
uint32_t FloatToPcm16Sse(unsigned char* destination, const float* source, uint32_t samples,
                         float scale) {
    const __m128 gain = _mm_set1_ps(scale);
    const __m128 factor = _mm_set1_ps(32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    const __m128 low = _mm_set1_ps(-32768.0f);
    uint32_t done = 0;
    for (; done + 4 <= samples; done += 4) {
        __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(source + done), gain), factor);
        v = _mm_min_ps(_mm_max_ps(v, low), high);
        const __m128i whole = _mm_cvttps_epi32(v);
        const __m128i packed = _mm_packs_epi32(whole, whole);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(destination + done * 2), packed);
    }
    return done;
}

} // namespace

void PcmSetSse(bool enabled) {
    s_sse = enabled;
}

bool ProcessorHasSse() {
    return s_sse;
}

Result PcmConvert(void* destination, const void* source, uint32_t destinationFormat,
                  uint32_t sourceFormat, uint32_t samples, uint32_t destinationStride,
                  uint32_t sourceStride, float scale) {
    if (destinationFormat != FORMAT_PCMFLOAT && sourceFormat != FORMAT_PCMFLOAT)
        return ResultUnsupportedConversion;
    if (destinationFormat < FORMAT_PCM8 || destinationFormat > FORMAT_PCMFLOAT ||
        sourceFormat < FORMAT_PCM8 || sourceFormat > FORMAT_PCMFLOAT)
        return ResultOk;
    unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    if (destinationFormat == FORMAT_PCMFLOAT && sourceFormat != FORMAT_PCMFLOAT) {
        for (uint64_t i = 0; i < samples; ++i) {
            const float value = SourceSample(in, sourceFormat, i * sourceStride) * scale;
            std::memcpy(out + i * destinationStride * 4, &value, 4);
        }
        return ResultOk;
    }
    uint32_t done = 0;
    if (destinationFormat == FORMAT_PCM16 && destinationStride == 1 && sourceStride == 1 &&
        ProcessorHasSse())
        done = FloatToPcm16Sse(out, static_cast<const float*>(source), samples, scale);
    for (uint64_t i = done; i < samples; ++i)
        WriteSample(out, destinationFormat, i * destinationStride,
                    SourceSample(in, FORMAT_PCMFLOAT, i * sourceStride), scale);
    return ResultOk;
}

} // namespace Smx
