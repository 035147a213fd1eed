// Compressor, normaliser and distortion: level-driven gains applied per frame. They apply a
// change in the set call; none keeps coefficients that wait for the next block.
#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_pcm.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace Smx {

namespace {

// Reports one of count stored values with the two-decimal text these units share.
Result Report(const float* values, int count, int index, float* value, char* text) {
    if (index < 0 || index >= count)
        return ResultOk;
    *value = values[index];
    EffectText(text, "%.02f", values[index]);
    return ResultOk;
}

// Copies the block and hands each frame, in order, to frame(state, samples, channels, mask).
template <class T, void (*Frame)(T*, float*, int, uint16_t)>
Result FrameRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                 int) {
    if (!in)
        return ResultOk;
    EffectCopy(in, out, length, channels);
    if (!EffectAnyActive(state->speakerMask, channels))
        return ResultOk;
    T* unit = EffectState<T>(state);
    for (uint32_t n = 0; n < length; ++n)
        Frame(unit, out + size_t(n) * size_t(channels), channels, state->speakerMask);
    return ResultOk;
}

struct Compressor {
    float thresholdDb, attackMs, releaseMs, gainDb;
    float threshold, attack, release, gain, decay;
    float peaks[EFFECT_MAX_CHANNELS];
    float envelope;
};

const DSPParameterInfo s_compressorParameters[] = {
    {-60, 0, 0, "Threshold", "dB", "Compressor threshold [-60dB, 0dB]  Default = 0dB."},
    {10, 200, 50, "Attack", "ms", "Compressor attack time. [10ms,200ms]  Default = 50ms."},
    {20, 1000, 50, "Release", "ms", "Compressor release time. [10ms,1000ms]  Default = 50ms."},
    {0, 30, 0, "Make up gain", "dB", "Compressor make up gain [0dB, 30dB]  Default = 0dB."},
};

Result CompressorCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<Compressor>(state))
        return result;
    EffectState<Compressor>(state)->envelope = 1.0f;
    EffectApplyDefaults(state); // the compressor ignores these results
    return ResultOk;
}

Result CompressorSet(DSPCallbackState* state, int index, float value) {
    Compressor* c = EffectState<Compressor>(state);
    const float rate = float(EffectOutputRate(state));
    switch (index) {
    case 0:
        c->thresholdDb = value;
        c->threshold = std::pow(10.0f, value / 20.0f);
        break;
    case 1:
        c->attackMs = value;
        c->attack = std::exp(-1000.0f / (value * rate));
        break;
    case 2:
        c->releaseMs = value;
        c->release = std::exp(-1000.0f / (value * rate));
        break;
    case 3:
        c->gainDb = value;
        c->gain = std::pow(10.0f, value / 20.0f);
        break;
    default:
        return ResultOk;
    }
    c->decay = 10.0f / rate;
    return ResultOk;
}

Result CompressorGet(DSPCallbackState* state, int index, float* value, char* text) {
    const Compressor* c = EffectState<Compressor>(state);
    const float values[] = {c->thresholdDb, c->attackMs, c->releaseMs, c->gainDb};
    return Report(values, 4, index, value, text);
}

void CompressFrame(Compressor* c, float* frame, int channels, uint16_t mask) {
    float loudest = 0.0f;
    for (int ch = 0; ch < channels && ch < EFFECT_MAX_CHANNELS; ++ch) {
        if (!EffectChannelActive(mask, ch))
            continue;
        c->peaks[ch] = std::fmax(std::fabs(frame[ch]), c->peaks[ch] - c->decay);
        loudest = std::fmax(loudest, c->peaks[ch]);
    }
    const float level = loudest / c->threshold;
    const float coefficient = level > 1.0f ? c->attack : c->release;
    c->envelope = level + coefficient * (c->envelope - level);
    for (int ch = 0; ch < channels && ch < EFFECT_MAX_CHANNELS; ++ch)
        if (EffectChannelActive(mask, ch))
            frame[ch] =
                c->envelope <= 1.0f ? c->gain * frame[ch] : c->gain * frame[ch] / c->envelope;
}

struct Normalize {
    float fadeMs, lowest, maximum;
    float decrement, peak;
};

const DSPParameterInfo s_normalizeParameters[] = {
    {0, 20000, 5000, "Fade in time", "seconds",
     "Time to ramp the silence to full in ms.  0.0 to 20000.0. Default = 5000.0."},
    {0, 1, 0.1f, "Lowest volume", "",
     "Lower volume range threshold to ignore.  0.0 to 1.0.  Default = 0.1.  Raise higher to stop "
     "amplification of very quiet signals."},
    {0, 100000, 20, "Maximum amp", "x",
     "Maximum amplification allowed.  1.0 to 100000.0.  Default = 20.0.  1.0 = no amplifaction, "
     "higher values allow more boost."},
};

Result NormalizeReset(DSPCallbackState* state) {
    EffectState<Normalize>(state)->peak = 1.0f;
    return ResultOk;
}

Result NormalizeCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<Normalize>(state))
        return result;
    NormalizeReset(state);
    return EffectApplyDefaults(state);
}

Result NormalizeSet(DSPCallbackState* state, int index, float value) {
    Normalize* n = EffectState<Normalize>(state);
    switch (index) {
    case 0:
        n->fadeMs = value;
        n->decrement =
            value != 0.0f ? 1.0f / (value * float(EffectOutputRate(state)) * 0.001f) : 1.0f;
        break;
    case 1:
        n->lowest = value;
        break;
    case 2:
        n->maximum = value;
        break;
    default:
        break;
    }
    return ResultOk;
}

Result NormalizeGet(DSPCallbackState* state, int index, float* value, char* text) {
    const Normalize* n = EffectState<Normalize>(state);
    const float values[] = {n->fadeMs, n->lowest, n->maximum};
    return Report(values, 3, index, value, text);
}

void NormalizeFrame(Normalize* n, float* frame, int channels, uint16_t mask) {
    n->peak = std::fmax(n->peak - n->decrement, n->lowest);
    for (int ch = 0; ch < channels; ++ch)
        if (EffectChannelActive(mask, ch))
            n->peak = std::fmax(n->peak, std::fabs(frame[ch]));
    const float scale = std::fmin(n->maximum, 1.0f / n->peak);
    for (int ch = 0; ch < channels; ++ch)
        if (EffectChannelActive(mask, ch))
            frame[ch] *= scale;
}

struct Distortion {
    float level;
    float k;
    bool sse;
};

float Shape(float x, float k) {
    return (1.0f + k) * x / (1.0f + k * std::fabs(x));
}

// Shapes count samples four at a time with the approximate reciprocal (about 12 bits); returns
// how many it did.
uint32_t DistortionSseKernel(const float* in, float* out, uint32_t count, float k) {
#if defined(__SSE__)
    const __m128 scale = _mm_set1_ps(1.0f + k);
    const __m128 slope = _mm_set1_ps(k);
    const __m128 one = _mm_set1_ps(1.0f);
    uint32_t done = 0;
    for (; done + 4 <= count; done += 4) {
        const __m128 x = _mm_loadu_ps(in + done);
        const __m128 denominator =
            _mm_add_ps(one, _mm_mul_ps(slope, _mm_max_ps(x, _mm_sub_ps(_mm_setzero_ps(), x))));
        _mm_storeu_ps(out + done, _mm_mul_ps(_mm_mul_ps(scale, x), _mm_rcp_ps(denominator)));
    }
    return done;
#else
    (void)in, (void)out, (void)count, (void)k;
    return 0;
#endif
}

const DSPParameterInfo s_distortionParameters[] = {
    {0, 1, 0.5f, "Level", "", "Distortion value.  0.0 to 1.0.  Default = 0.5."},
};

Result DistortionCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<Distortion>(state))
        return result;
    EffectState<Distortion>(state)->sse = ProcessorHasSse();
    return EffectApplyDefaults(state);
}

Result DistortionSet(DSPCallbackState* state, int index, float value) {
    if (index != 0)
        return ResultOk;
    Distortion* d = EffectState<Distortion>(state);
    d->level = value;
    // The level-1 constant keeps the curve finite where 2L/(1 - L) would divide by zero.
    d->k = value < 1.0f ? 2.0f * value / (1.0f - value) : 19994.682f;
    return ResultOk;
}

Result DistortionGet(DSPCallbackState* state, int index, float* value, char* text) {
    if (index != 0)
        return ResultOk;
    *value = EffectState<Distortion>(state)->level;
    EffectText(text, "%.02f", *value);
    return ResultOk;
}

Result DistortionRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                      int) {
    if (!in)
        return ResultOk;
    const uint16_t mask = state->speakerMask;
    const Distortion* d = EffectState<Distortion>(state);
    const size_t total = size_t(length) * size_t(channels);
    // The whole-block kernel shapes inactive channels too and copies them back from the input
    // afterwards, which needs the input intact.
    if (d->sse && in != out && channels > 0) {
        const uint32_t done = DistortionSseKernel(in, out, uint32_t(total), d->k);
        for (size_t i = done; i < total; ++i)
            out[i] = Shape(in[i], d->k);
        for (size_t i = 0; i < total; ++i)
            if (!EffectChannelActive(mask, int(i % size_t(channels))))
                out[i] = in[i];
        return ResultOk;
    }
    EffectCopy(in, out, length, channels);
    for (size_t i = 0; i < total; ++i)
        if (EffectChannelActive(mask, int(i % size_t(channels))))
            out[i] = Shape(out[i], d->k);
    return ResultOk;
}

template <class T> Result FreeState(DSPCallbackState* state) {
    return EffectFreeState<T>(state);
}

} // namespace

const DSPUnitDescription* CompressorDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Compressor", 17, 0, s_compressorParameters, 4,
                       {CompressorCreate, FreeState<Compressor>, nullptr,
                        (FrameRead<Compressor, CompressFrame>), CompressorSet, CompressorGet},
                       sizeof(Compressor));
    return &description;
}

const DSPUnitDescription* NormalizeDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Normalize", 9, 0, s_normalizeParameters, 3,
                       {NormalizeCreate, FreeState<Normalize>, NormalizeReset,
                        (FrameRead<Normalize, NormalizeFrame>), NormalizeSet, NormalizeGet},
                       sizeof(Normalize));
    return &description;
}

const DSPUnitDescription* DistortionDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Distortion", 8, 0, s_distortionParameters, 1,
                       {DistortionCreate, FreeState<Distortion>, EffectNoOp, DistortionRead,
                        DistortionSet, DistortionGet},
                       sizeof(Distortion));
    return &description;
}

} // namespace Smx
