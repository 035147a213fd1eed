// The recursive filters. Each keeps the requested parameters apart from the applied ones and
// recomputes its coefficients at the start of the next block, so a change from the caller's
// thread never lands mid-block. A tiny offset of alternating sign rides on every input sample
// so the recursions never sink into denormals.
#include "external/smx/src/smx_dsp_effect.h"

#include <cmath>
#include <cstring>

namespace Smx {

namespace {

constexpr float FILTER_PI = 3.14159265358979323846f;
constexpr int CH = EFFECT_MAX_CHANNELS;

// Copies the block, then runs step(channel, sample + guard) over each active channel's samples.
template <class Step>
void FilterBlock(const float* in, float* out, uint32_t length, int channels, uint16_t mask,
                 float* guard, Step&& step) {
    EffectCopy(in, out, length, channels);
    for (uint32_t n = 0; n < length; ++n) {
        float* frame = out + size_t(n) * size_t(channels);
        for (int ch = 0; ch < channels && ch < CH; ++ch)
            if (EffectChannelActive(mask, ch))
                frame[ch] = step(ch, frame[ch] + *guard);
        *guard = -*guard;
    }
}

void SilenceActive(float* out, uint32_t length, int channels, uint16_t mask) {
    for (uint32_t n = 0; n < length; ++n)
        for (int ch = 0; ch < channels && ch < CH; ++ch)
            if (EffectChannelActive(mask, ch))
                out[size_t(n) * size_t(channels) + size_t(ch)] = 0.0f;
}

template <int N> struct Parameters {
    float value[N];
    bool operator==(const Parameters&) const = default;
};

// Direct form I with coefficients normalised by a0.
struct Biquad {
    float b0, b1, b2, a1, a2;
    float x1[CH], x2[CH], y1[CH], y2[CH];

    void set(float nb0, float nb1, float nb2, float na0, float na1, float na2) {
        b0 = nb0 / na0;
        b1 = nb1 / na0;
        b2 = nb2 / na0;
        a1 = na1 / na0;
        a2 = na2 / na0;
    }
    void clear() {
        std::memset(x1, 0, sizeof(x1));
        std::memset(x2, 0, sizeof(x2));
        std::memset(y1, 0, sizeof(y1));
        std::memset(y2, 0, sizeof(y2));
    }
    float step(int ch, float x) {
        const float y = b0 * x + b1 * x1[ch] + b2 * x2[ch] - a1 * y1[ch] - a2 * y2[ch];
        x2[ch] = x1[ch];
        x1[ch] = x;
        y2[ch] = y1[ch];
        y1[ch] = y;
        return y;
    }
};

template <class T> Result FilterCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<T>(state))
        return result;
    T* filter = EffectState<T>(state);
    filter->guard = EFFECT_DENORMAL_GUARD;
    if (const Result result = EffectApplyDefaults(state))
        return result;
    filter->apply(EffectOutputRate(state));
    return ResultOk;
}

template <class T> Result FilterRelease(DSPCallbackState* state) {
    return EffectFreeState<T>(state);
}

template <class T> Result FilterReset(DSPCallbackState* state) {
    EffectState<T>(state)->clear();
    return ResultOk;
}

template <class T> Result FilterGet(DSPCallbackState* state, int index, float* value, char* text) {
    const T* filter = EffectState<T>(state);
    if (index < 0 || index >= int(sizeof(filter->requested.value) / sizeof(float)))
        return ResultOk;
    *value = filter->requested.value[index];
    EffectText(text, "%.02f", *value);
    return ResultOk;
}

template <class T> Result FilterSet(DSPCallbackState* state, int index, float value) {
    T* filter = EffectState<T>(state);
    if (index < 0 || index >= int(sizeof(filter->requested.value) / sizeof(float)))
        return ResultOk;
    filter->requested.value[index] = T::clampParameter(index, value, EffectOutputRate(state));
    return ResultOk;
}

template <class T>
Result FilterRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                  int) {
    if (!in)
        return ResultOk;
    T* filter = EffectState<T>(state);
    if (!(filter->requested == filter->applied))
        filter->apply(EffectOutputRate(state));
    if (!EffectAnyActive(state->speakerMask, channels)) {
        EffectCopy(in, out, length, channels);
        return ResultOk;
    }
    filter->process(in, out, length, channels, state->speakerMask);
    return ResultOk;
}

template <class T> constexpr EffectCallbacks FilterCallbacks(bool withReset) {
    return {FilterCreate<T>, FilterRelease<T>, withReset ? FilterReset<T> : nullptr,
            FilterRead<T>,   FilterSet<T>,     FilterGet<T>};
}

struct ParamEQ {
    Parameters<3> requested, applied; // center, octave range, gain
    Biquad biquad;
    float guard;

    static float clampParameter(int index, float value, int rate) {
        const float top = float(rate) / 2.0f - 100.0f;
        return index == 0 && value > top ? top : value;
    }
    void apply(int rate) {
        applied = requested;
        const float w = 2.0f * FILTER_PI * applied.value[0] / float(rate);
        const float alpha = std::sin(w) * applied.value[1] / 2.0f;
        const float gain = applied.value[2];
        biquad.set(1.0f + alpha * gain, -2.0f * std::cos(w), 1.0f - alpha * gain,
                   1.0f + alpha / gain, -2.0f * std::cos(w), 1.0f - alpha / gain);
    }
    void clear() { biquad.clear(); }
    void process(const float* in, float* out, uint32_t length, int channels, uint16_t mask) {
        FilterBlock(in, out, length, channels, mask, &guard,
                    [this](int ch, float x) { return biquad.step(ch, x); });
    }
};

const DSPParameterInfo s_paramEqParameters[] = {
    {20, 22000, 8000, "Center freq", "hz",
     "Frequency center.  20.0 to 22000.0.  Default = 8000.0."},
    {0.2f, 5, 1, "Octave range", "octaves",
     "Octave range around the center frequency to filter.  0.2 to 5.0.  Default = 1.0."},
    {0.05f, 3, 1, "Frequency gain", "", "Frequency Gain.  0.05 to 3.0.  Default = 1.0."},
};

struct Highpass {
    Parameters<2> requested, applied; // cutoff, resonance
    Biquad biquad;
    float guard;

    static float clampParameter(int index, float value, int rate) {
        const float top = float(rate) / 2.0f - 10.0f;
        return index == 0 && value > top ? top : value;
    }
    void apply(int rate) {
        if (std::fabs(requested.value[0] - applied.value[0]) >= 1000.0f)
            clear();
        applied = requested;
        const float w = 2.0f * FILTER_PI * applied.value[0] / float(rate);
        const float alpha = std::sin(w) / (2.0f * applied.value[1]);
        const float c = std::cos(w);
        biquad.set((1.0f + c) / 2.0f, -(1.0f + c), (1.0f + c) / 2.0f, 1.0f + alpha, -2.0f * c,
                   1.0f - alpha);
    }
    void clear() { biquad.clear(); }
    void process(const float* in, float* out, uint32_t length, int channels, uint16_t mask) {
        if (applied.value[0] < 2.0f) {
            EffectCopy(in, out, length, channels);
            return;
        }
        if (applied.value[0] == 22000.0f) {
            EffectCopy(in, out, length, channels);
            SilenceActive(out, length, channels, mask);
            clear();
            return;
        }
        FilterBlock(in, out, length, channels, mask, &guard,
                    [this](int ch, float x) { return biquad.step(ch, x); });
    }
};

const DSPParameterInfo s_highpassParameters[] = {
    {1, 22000, 5000, "Cutoff freq", "hz",
     "Highpass cutoff frequency in hz.   10.0 to 22000.0.  Default = 5000.0."},
    {1, 10, 1, "Resonance", "", "Highpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

const char s_lowpassCutoffText[] =
    "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0";

struct LowpassSimple {
    Parameters<1> requested, applied; // cutoff
    float a;
    float s1[CH], s2[CH];
    float guard;

    static float clampParameter(int, float value, int) { return value; }
    void apply(int rate) {
        applied = requested;
        const float f = applied.value[0];
        const float knee = float(rate) / FILTER_PI;
        if (f >= 22000.0f)
            a = 1.0f;
        else if (f <= knee)
            a = (1.0f / float(rate)) / (1.0f / float(rate) + 1.0f / (2.0f * FILTER_PI * f));
        else
            a = (f - knee) / ((22000.0f - knee) * 3.0f) + 2.0f / 3.0f;
    }
    void clear() {
        std::memset(s1, 0, sizeof(s1));
        std::memset(s2, 0, sizeof(s2));
    }
    void process(const float* in, float* out, uint32_t length, int channels, uint16_t mask) {
        if (a >= 1.0f) {
            EffectCopy(in, out, length, channels);
            return;
        }
        if (a <= 0.0f) {
            EffectCopy(in, out, length, channels);
            SilenceActive(out, length, channels, mask);
            clear();
            return;
        }
        FilterBlock(in, out, length, channels, mask, &guard, [this](int ch, float x) {
            s1[ch] = a * x + (1.0f - a) * s1[ch];
            s2[ch] = a * s1[ch] + (1.0f - a) * s2[ch];
            return s2[ch];
        });
    }
};

const DSPParameterInfo s_lowpassSimpleParameters[] = {
    {10, 22000, 5000, "Cutoff freq", "hz", s_lowpassCutoffText},
};

struct ITLowpass {
    Parameters<2> requested, applied; // cutoff, resonance
    float g, b1, b2;
    float y1[CH], y2[CH];
    float guard;

    static float clampParameter(int, float value, int) { return value; }
    void apply(int rate) {
        applied = requested;
        const float fc = 2.0f * FILTER_PI / float(rate) * applied.value[0];
        const float dmp = std::pow(10.0f, -applied.value[1] * 0.1875f / 20.0f);
        const float d = 2.0f * dmp;
        const float e0 = std::fmin((1.0f - d) * fc, 2.0f);
        const float h = (1.0f / fc) * (1.0f / fc);
        const float l = (d - e0) / fc;
        const float m = 1.0f + l + h;
        g = 1.0f / m;
        if (g < 0.00001f)
            g = 0.0f;
        b1 = (l + 2.0f * h) / m;
        b2 = -h / m;
        if (b1 > 1.999f && b2 < -0.999f) {
            b1 = 2.0f;
            b2 = -1.0f;
        }
    }
    void clear() {
        std::memset(y1, 0, sizeof(y1));
        std::memset(y2, 0, sizeof(y2));
    }
    void process(const float* in, float* out, uint32_t length, int channels, uint16_t mask) {
        if (g == 0.0f && b1 == 2.0f && b2 == -1.0f) {
            EffectCopy(in, out, length, channels);
            SilenceActive(out, length, channels, mask);
            clear();
            return;
        }
        FilterBlock(in, out, length, channels, mask, &guard, [this](int ch, float x) {
            const float y = g * x + b1 * y1[ch] + b2 * y2[ch];
            y2[ch] = y1[ch];
            y1[ch] = y;
            return y;
        });
    }
};

const DSPParameterInfo s_itLowpassParameters[] = {
    {1, 22000, 5000, "Cutoff freq", "hz", s_lowpassCutoffText},
    {1, 127, 1, "Resonance", "", "Lowpass resonance Q value. 0.0 to 127.0.  Default = 1.0"},
};

// Two cascaded biquads from a fourth-order analog prototype, pre-warped and taken through the
// bilinear transform; direct form II so a section's history can be rescaled by its gain.
struct Lowpass {
    static constexpr int SECTIONS = 2;
    Parameters<2> requested, applied; // cutoff, resonance
    float prototype[SECTIONS][6];
    float c[SECTIONS][4];
    float sectionGain[SECTIONS];
    float gain;
    float w1[SECTIONS][CH], w2[SECTIONS][CH];
    float guard;

    static float clampParameter(int, float value, int) { return value; }
    void apply(int rate) {
        if (!prototype[0][0]) {
            const float table[SECTIONS][6] = {{1, 0, 0, 1, 0.765367f, 1},
                                              {1, 0, 0, 1, 1.847759f, 1}};
            std::memcpy(prototype, table, sizeof(prototype));
        }
        applied = requested;
        const float q = applied.value[1];
        if (q < 1.0f)
            return;
        const float wp = 2.0f * float(rate) * std::tan(FILTER_PI * applied.value[0] / float(rate));
        const float k = 2.0f * float(rate);
        gain = 1.0f;
        for (int s = 0; s < SECTIONS; ++s) {
            const float* p = prototype[s];
            const float d0 = p[3], d1 = p[4] / q / wp * k, d2 = p[5] / (wp * wp) * k * k;
            const float n0 = p[0], n1 = p[1] / wp * k, n2 = p[2] / (wp * wp) * k * k;
            const float a0 = d2 + d1 + d0;
            const float b0 = n2 + n1 + n0;
            const float next = b0 / a0;
            c[s][0] = (2.0f * d0 - 2.0f * d2) / a0;
            c[s][1] = (d2 - d1 + d0) / a0;
            c[s][2] = (2.0f * n0 - 2.0f * n2) / b0;
            c[s][3] = (n2 - n1 + n0) / b0;
            if (sectionGain[s] != 0.0f && sectionGain[s] != next)
                for (int ch = 0; ch < CH; ++ch) {
                    w1[s][ch] *= next / sectionGain[s];
                    w2[s][ch] *= next / sectionGain[s];
                }
            sectionGain[s] = next;
            gain *= next;
        }
    }
    void clear() {
        std::memset(w1, 0, sizeof(w1));
        std::memset(w2, 0, sizeof(w2));
    }
    void process(const float* in, float* out, uint32_t length, int channels, uint16_t mask) {
        FilterBlock(in, out, length, channels, mask, &guard, [this](int ch, float x) {
            float v = x * gain;
            for (int s = 0; s < SECTIONS; ++s) {
                const float w = v - c[s][0] * w1[s][ch] - c[s][1] * w2[s][ch];
                v = w + c[s][2] * w1[s][ch] + c[s][3] * w2[s][ch];
                w2[s][ch] = w1[s][ch];
                w1[s][ch] = w;
            }
            return v;
        });
    }
};

const DSPParameterInfo s_lowpassParameters[] = {
    {10, 22000, 5000, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.   1.0 to output 22000.0.  Default = 5000.0."},
    {1, 10, 1, "Resonance", "", "Lowpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};

} // namespace

const DSPUnitDescription* ParamEQDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX ParamEQ", 10, 0, s_paramEqParameters, 3, FilterCallbacks<ParamEQ>(true),
                       sizeof(ParamEQ));
    return &description;
}

const DSPUnitDescription* HighpassDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Highpass", 5, 0, s_highpassParameters, 2,
                       FilterCallbacks<Highpass>(true), sizeof(Highpass));
    return &description;
}

const DSPUnitDescription* LowpassSimpleDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Lowpass Simple", 19, 0, s_lowpassSimpleParameters, 1,
                       FilterCallbacks<LowpassSimple>(true), sizeof(LowpassSimple));
    return &description;
}

const DSPUnitDescription* ITLowpassDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX IT Lowpass", 4, 0, s_itLowpassParameters, 2,
                       FilterCallbacks<ITLowpass>(true), sizeof(ITLowpass));
    return &description;
}

const DSPUnitDescription* LowpassDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Lowpass", 3, 0, s_lowpassParameters, 2, FilterCallbacks<Lowpass>(false),
                       sizeof(Lowpass));
    return &description;
}

} // namespace Smx
