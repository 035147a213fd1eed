// The pitch shifter: a phase vocoder per channel at a fixed overlap of 4, so it adds a latency
// of N - N/4 frames. Its FFT scratch lives in the unit: two systems may mix on two threads.
#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

constexpr int PITCH_MAX_FFT = 4096;
constexpr int PITCH_MIN_FFT = 256;
constexpr int PITCH_OVERLAP = 4;
constexpr int PITCH_PHASES = 2052; // N/2 + 1 bins of the largest size, with room
constexpr float PITCH_PI = 3.14159265358979323846f;
constexpr float PITCH_SILENCE = 0.001f;

struct PitchChannel {
    float inFifo[PITCH_MAX_FFT];
    float outFifo[PITCH_MAX_FFT];
    float lastPhase[PITCH_PHASES];
    float phaseSum[PITCH_PHASES];
    float accumulator[2 * PITCH_MAX_FFT];
    int rover;
    bool phaseReset;
};

struct PitchShift {
    float window[PITCH_MAX_FFT];
    float work[2 * PITCH_MAX_FFT]; // complex interleaved
    float analysisMagnitude[PITCH_MAX_FFT], analysisFrequency[PITCH_MAX_FFT];
    float synthesisMagnitude[PITCH_MAX_FFT], synthesisFrequency[PITCH_MAX_FFT];
    const float* cosTable;
    float pitch;
    int fftSize, overlap, maxChannels, log2Size;
    int rate;
    int channelCount; // states in use
    int appliedFft;   // the size the window was built for
    PitchChannel* channels;
};

const DSPParameterInfo s_pitchParameters[] = {
    {0.5f, 2, 1, "Pitch", "x",
     "Pitch value.  0.5 to 2.0.  Default = 1.0. 0.5 = one octave down, 2.0 = one octave up.  1.0 "
     "does not change the pitch."},
    {256, 4096, 1024, "FFT size", "",
     "FFT window size.  256, 512, 1024, 2048, 4096.  Default = 1024.  Increase this to reduce "
     "'smearing'.  This effect is a warbling sound similar to when an mp3 is encoded at very low "
     "bitrates."},
    {1, 32, 4, "Overlap", "",
     "Window overlap.  1 to 32.  Default = 4.  Increase this to reduce 'tremolo' effect.  "
     "Increasing it by a factor of 2 doubles the CPU usage."},
    {0, 16, 0, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as smx's default output polyphony, 1 = "
     "mono, 2 = stereo etc.  See remarks for more.  Default = 0.  It is suggested to leave at 0!"},
};

// The stored half of a 1024-point Hann window; the second half mirrors it.
float Hann1024(int i) {
    static const auto s_table = [] {
        std::array<float, 513> table{};
        for (int k = 0; k <= 512; ++k)
            table[size_t(k)] = float(0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * k / 1024.0));
        return table;
    }();
    return s_table[size_t(i <= 512 ? i : 1024 - i)];
}

void BuildWindow(PitchShift* p) {
    const int size = p->fftSize;
    const float scale = 1.0f / std::sqrt(float(size) * float(p->overlap) * 0.25f);
    for (int i = 0; i < size; ++i) {
        float value;
        if (size == 1024) {
            value = Hann1024(i);
        } else {
            const float at = float(i) * 1024.0f / float(size);
            const int whole = int(at);
            const float fraction = at - float(whole);
            value = Hann1024(whole) + (Hann1024(whole + 1) - Hann1024(whole)) * fraction;
        }
        p->window[i] = value * scale;
    }
}

void ResetChannels(PitchShift* p) {
    for (int c = 0; c < p->channelCount; ++c) {
        PitchChannel* channel = &p->channels[c];
        std::memset(channel, 0, sizeof(*channel));
    }
    std::memset(p->work, 0, sizeof(p->work));
    std::memset(p->analysisMagnitude, 0, sizeof(p->analysisMagnitude));
    std::memset(p->analysisFrequency, 0, sizeof(p->analysisFrequency));
    std::memset(p->synthesisMagnitude, 0, sizeof(p->synthesisMagnitude));
    std::memset(p->synthesisFrequency, 0, sizeof(p->synthesisFrequency));
}

// In-place radix-2 complex FFT of n points; sign -1 forward, +1 inverse (unscaled).
void Fft(const float* cosTable, float* data, int n, int log2n, float sign) {
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j) {
            std::swap(data[2 * i], data[2 * j]);
            std::swap(data[2 * i + 1], data[2 * j + 1]);
        }
    }
    for (int stage = 1; stage <= log2n; ++stage) {
        const int length = 1 << stage;
        const int half = length >> 1;
        // One rotation of 1/length turn steps the twiddle along the stage.
        const float wr = EffectCos(cosTable, 1.0f / float(length));
        const float wi = sign * EffectCos(cosTable, 1.0f / float(length) - 0.25f);
        float ur = 1.0f, ui = 0.0f;
        for (int j = 0; j < half; ++j) {
            for (int i = j; i < n; i += length) {
                float* a = data + 2 * i;
                float* b = data + 2 * (i + half);
                const float tr = b[0] * ur - b[1] * ui;
                const float ti = b[0] * ui + b[1] * ur;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
            const float next = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = next;
        }
    }
}

float Atan2Rule(float im, float re) {
    if (im == 0.0f)
        return 0.0f;
    if (re == 0.0f)
        return im > 0.0f ? PITCH_PI / 2.0f : -PITCH_PI / 2.0f;
    return std::atan2(im, re);
}

// Analysis and resynthesis of one full input frame (steps a to g).
void ProcessFrame(PitchShift* p, PitchChannel* c) {
    const int n = p->fftSize;
    const int step = n / PITCH_OVERLAP;
    const int latency = n - step;
    const int bins = n / 2;
    const float expected = 2.0f * PITCH_PI * float(step) / float(n);
    const float binWidth = float(p->rate) / float(n);
    float* work = p->work;
    c->rover = latency;
    for (int k = 0; k < n; ++k) {
        work[2 * k] = c->inFifo[k] * p->window[k];
        work[2 * k + 1] = 0.0f;
    }
    Fft(p->cosTable, work, n, p->log2Size, -1.0f);
    for (int k = 0; k <= bins; ++k) {
        const float re = work[2 * k], im = work[2 * k + 1];
        const float phase = Atan2Rule(im, re);
        float d = phase - c->lastPhase[k];
        c->lastPhase[k] = phase;
        d -= float(k) * expected;
        int q = int(d / PITCH_PI);
        q = q >= 0 ? q + (q & 1) : q - (q & 1);
        d -= PITCH_PI * float(q);
        p->analysisMagnitude[k] = 2.0f * std::sqrt(re * re + im * im);
        p->analysisFrequency[k] =
            float(k) * binWidth + float(PITCH_OVERLAP) * d / (2.0f * PITCH_PI) * binWidth;
    }
    std::memset(p->synthesisMagnitude, 0, sizeof(float) * size_t(bins + 1));
    std::memset(p->synthesisFrequency, 0, sizeof(float) * size_t(bins + 1));
    for (int k = 0; k <= bins; ++k) {
        const int j = int(float(k) * p->pitch + 0.5f);
        if (j > bins)
            continue;
        p->synthesisFrequency[j] = p->analysisFrequency[k] * p->pitch;
        p->synthesisMagnitude[j] += p->analysisMagnitude[k];
    }
    for (int k = 0; k <= bins; ++k) {
        float d = (p->synthesisFrequency[k] - float(k) * binWidth) / binWidth * 2.0f * PITCH_PI /
                      float(PITCH_OVERLAP) +
                  float(k) * expected;
        float& sum = c->phaseSum[k];
        sum += d;
        if (sum > PITCH_PI || sum < -PITCH_PI)
            sum -= 2.0f * PITCH_PI * std::floor((sum + PITCH_PI) / (2.0f * PITCH_PI));
        const float turns = sum / (2.0f * PITCH_PI);
        work[2 * k] = p->synthesisMagnitude[k] * EffectCos(p->cosTable, turns);
        work[2 * k + 1] = p->synthesisMagnitude[k] * EffectCos(p->cosTable, turns - 0.25f);
    }
    for (int k = bins + 1; k < n; ++k)
        work[2 * k] = work[2 * k + 1] = 0.0f;
    Fft(p->cosTable, work, n, p->log2Size, 1.0f);
    for (int k = 0; k < n; ++k)
        c->accumulator[k] += p->window[k] * work[2 * k];
    std::memcpy(c->outFifo, c->accumulator, sizeof(float) * size_t(step));
    std::memmove(c->accumulator, c->accumulator + step, sizeof(float) * size_t(n));
    std::memmove(c->inFifo, c->inFifo + step, sizeof(float) * size_t(latency));
}

void ProcessChannel(PitchShift* p, PitchChannel* c, const float* in, float* out, uint32_t length,
                    int channels) {
    const size_t stride = size_t(channels);
    float level = 0.0f;
    for (uint32_t i = 0; i < length; ++i)
        level += std::fabs(in[i * stride]);
    if (level < PITCH_SILENCE) {
        for (uint32_t i = 0; i < length; ++i)
            out[i * stride] = 0.0f;
        return;
    }
    const int n = p->fftSize;
    const int latency = n - n / PITCH_OVERLAP;
    if (c->rover == 0)
        c->rover = latency;
    if (c->phaseReset) {
        std::memset(c->lastPhase, 0, sizeof(c->lastPhase));
        std::memset(c->phaseSum, 0, sizeof(c->phaseSum));
        c->phaseReset = false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        const float x = in[i * stride];
        c->inFifo[c->rover] = x;
        out[i * stride] = c->outFifo[c->rover - latency];
        if (++c->rover >= n)
            ProcessFrame(p, c);
    }
}

Result PitchReset(DSPCallbackState* state) {
    ResetChannels(EffectState<PitchShift>(state));
    return ResultOk;
}

Result PitchCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<PitchShift>(state))
        return result;
    PitchShift* p = EffectState<PitchShift>(state);
    p->cosTable = EffectCosTable();
    p->overlap = PITCH_OVERLAP;
    p->pitch = 1.0f;
    p->rate = EffectOutputRate(state);
    return EffectApplyDefaults(state);
}

Result PitchRelease(DSPCallbackState* state) {
    PitchShift* p = EffectState<PitchShift>(state);
    if (p->channels)
        Pool().Free(p->channels);
    return EffectFreeState<PitchShift>(state);
}

int FftSizeFor(float value) {
    if (value > float(PITCH_MAX_FFT))
        return PITCH_MAX_FFT;
    int size = PITCH_MIN_FFT;
    while (size < PITCH_MAX_FFT && float(size) < value)
        size <<= 1;
    return size;
}

Result PitchSet(DSPCallbackState* state, int index, float value) {
    PitchShift* p = EffectState<PitchShift>(state);
    bool pitchChanged = false;
    switch (index) {
    case 0:
        pitchChanged = true;
        p->pitch = value == 0.0f ? 1.0f : value;
        break;
    case 1:
        p->fftSize = FftSizeFor(value);
        break;
    case 2:
        p->overlap = PITCH_OVERLAP;
        break;
    case 3:
        p->maxChannels = int(value);
        break;
    default:
        return ResultOk;
    }
    int output = 0, maxInput = 0;
    EffectChannels(state, &output, &maxInput);
    const int count =
        p->maxChannels != 0 ? std::clamp(p->maxChannels, 1, EFFECT_MAX_CHANNELS) : output;
    const bool sizeChanged = p->fftSize != 0 && p->fftSize != p->appliedFft;
    const bool countChanged = count != p->channelCount || !p->channels;
    CritGuard mixer(EffectMixerLock(state), sizeChanged || countChanged);
    if (countChanged) {
        if (p->channels)
            Pool().Free(p->channels);
        p->channelCount = 0;
        p->channels = static_cast<PitchChannel*>(
            Pool().AllocZeroed(uint32_t(sizeof(PitchChannel)) * uint32_t(count)));
        if (!p->channels)
            return ResultMemory;
        p->channelCount = count;
    }
    if (sizeChanged) {
        BuildWindow(p);
        p->appliedFft = p->fftSize;
        ResetChannels(p);
    }
    if (pitchChanged)
        for (int c = 0; c < p->channelCount; ++c)
            p->channels[c].phaseReset = true;
    p->log2Size = 0;
    while ((1 << p->log2Size) < p->fftSize)
        ++p->log2Size;
    return ResultOk;
}

Result PitchGet(DSPCallbackState* state, int index, float* value, char* text) {
    const PitchShift* p = EffectState<PitchShift>(state);
    switch (index) {
    case 0:
        *value = p->pitch;
        EffectText(text, "%.02f", p->pitch);
        break;
    case 1:
    case 2:
    case 3:
        *value = float(index == 1 ? p->fftSize : index == 2 ? p->overlap : p->maxChannels);
        EffectText(text, "%d", *value);
        break;
    default:
        break;
    }
    return ResultOk;
}

Result PitchRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                 int) {
    if (!in)
        return ResultOk;
    PitchShift* p = EffectState<PitchShift>(state);
    const uint16_t mask = state->speakerMask;
    if (channels > p->channelCount || !p->channels || p->appliedFft == 0 ||
        !EffectAnyActive(mask, channels)) {
        EffectCopy(in, out, length, channels);
        return ResultOk;
    }
    // In place, a channel's output would overwrite input the next channel never reads, but
    // inactive channels must keep theirs: copy first, then process from the input.
    EffectCopy(in, out, length, channels);
    for (int ch = 0; ch < channels; ++ch)
        if (EffectChannelActive(mask, ch))
            ProcessChannel(p, &p->channels[ch], in + ch, out + ch, length, channels);
    return ResultOk;
}

} // namespace

const DSPUnitDescription* PitchShiftDescription() {
    static const DSPUnitDescription description = EffectDescribe(
        "SMX Pitch Shifter", 11, 0, s_pitchParameters, 4,
        {PitchCreate, PitchRelease, PitchReset, PitchRead, PitchSet, PitchGet}, sizeof(PitchShift));
    return &description;
}

} // namespace Smx
