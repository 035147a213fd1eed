// Echo, IT echo, chorus and flange: effects that keep delay lines. Echo, chorus and flange
// keep 16-bit interleaved lines; a size change clears the line and its positions, anything
// else keeps them. Lines are resized under the mixer lock, so no block runs meanwhile.
#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Smx {

namespace {

// A pool block of 16-bit samples; null when its allocation failed.
struct Line16 {
    int16_t* data;
    uint32_t bytes;
};

void LineFree(Line16* line) {
    if (line->data)
        Pool().Free(line->data);
    line->data = nullptr;
    line->bytes = 0;
}

bool LineAlloc(Line16* line, uint32_t bytes) {
    LineFree(line);
    line->data = static_cast<int16_t*>(Pool().AllocZeroed(bytes));
    line->bytes = line->data ? bytes : 0;
    return line->data != nullptr;
}

void LineClear(Line16* line) {
    if (line->data)
        std::memset(line->data, 0, line->bytes);
}

// Zeroes the entries of each channel whose mask bit changed since the last block.
void ClearChangedChannels(int16_t* data, uint32_t frames, int stride, uint16_t changed) {
    if (!data || !changed)
        return;
    for (int ch = 0; ch < stride; ++ch)
        if (EffectChannelActive(changed, ch))
            for (uint32_t f = 0; f < frames; ++f)
                data[size_t(f) * size_t(stride) + size_t(ch)] = 0;
}

int16_t Clamp16(float v) {
    if (v > 1.0f)
        return 32767;
    if (v < -1.0f)
        return -32768;
    return int16_t(v * 32767.0f);
}

float Wrap01(float phase) {
    return phase - std::floor(phase);
}

// Reports value with the "%.1f" convention: the text shows the value times 100.
void ReportPercent(float stored, float* value, char* text) {
    *value = stored;
    EffectText(text, "%.1f", stored * 100.0f);
}

struct Echo {
    float delay, decay, maxChannels, dry, wet;
    int rate;
    int channels; // the line's stride
    Line16 line;
    uint32_t frames;
    uint32_t position;
    uint16_t lastMask;
};

const DSPParameterInfo s_echoParameters[] = {
    {1, 5000, 500, "Delay", "ms", "Echo delay in ms.  10  to 5000.  Default = 500."},
    {0, 1, 0.5f, "Decay", "%",
     "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
    {0, 16, 0, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as smx's default output polyphony, 1 = "
     "mono, 2 = stereo etc.  Default = 0.  It is suggested to leave at 0!"},
    {0, 1, 1, "Drymix", "%",
     "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
    {0, 1, 1, "Wetmix", "%",
     "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."},
};

Result EchoCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<Echo>(state))
        return result;
    EffectState<Echo>(state)->rate = EffectOutputRate(state);
    return EffectApplyDefaults(state);
}

Result EchoRelease(DSPCallbackState* state) {
    LineFree(&EffectState<Echo>(state)->line);
    return EffectFreeState<Echo>(state);
}

Result EchoReset(DSPCallbackState* state) {
    Echo* e = EffectState<Echo>(state);
    LineClear(&e->line);
    e->position = 0;
    return ResultOk;
}

Result EchoSet(DSPCallbackState* state, int index, float value) {
    CritGuard mixer(EffectMixerLock(state));
    CritGuard command(EffectCommandLock(state));
    Echo* e = EffectState<Echo>(state);
    const float oldDelay = e->delay;
    switch (index) {
    case 0:
        e->delay = value;
        break;
    case 1:
        e->decay = value;
        break;
    case 2:
        e->maxChannels = value;
        break;
    case 3:
        e->dry = value;
        break;
    case 4:
        e->wet = value;
        break;
    default:
        return ResultOk;
    }
    int output = 0, maxInput = 0;
    EffectChannels(state, &output, &maxInput);
    const int channels =
        e->maxChannels != 0.0f ? std::clamp(int(e->maxChannels), 1, EFFECT_MAX_CHANNELS) : output;
    if (e->line.data && oldDelay == e->delay && channels == e->channels)
        return ResultOk;
    // A delay shorter than one frame at this rate still keeps one frame of line.
    e->frames = std::max(1u, uint32_t(uint64_t(double(e->delay) * e->rate) / 1000));
    e->channels = channels;
    e->position = 0;
    if (!LineAlloc(&e->line, 2 * uint32_t(channels) * e->frames))
        return ResultMemory;
    return ResultOk;
}

Result EchoGet(DSPCallbackState* state, int index, float* value, char* text) {
    const Echo* e = EffectState<Echo>(state);
    switch (index) {
    case 0:
        *value = e->delay;
        EffectText(text, "%.02f", e->delay);
        break;
    case 1:
        ReportPercent(e->decay, value, text);
        break;
    case 2:
        *value = e->maxChannels;
        EffectText(text, "%d", e->maxChannels);
        break;
    case 3:
        ReportPercent(e->dry, value, text);
        break;
    case 4:
        ReportPercent(e->wet, value, text);
        break;
    default:
        break;
    }
    return ResultOk;
}

Result EchoRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                int) {
    if (!in)
        return ResultOk;
    Echo* e = EffectState<Echo>(state);
    const uint16_t mask = state->speakerMask;
    if (channels > e->channels || !e->line.data || !EffectAnyActive(mask, channels)) {
        EffectCopy(in, out, length, channels);
        return ResultOk;
    }
    ClearChangedChannels(e->line.data, e->frames, e->channels, uint16_t(mask ^ e->lastMask));
    e->lastMask = mask;
    const size_t stride = size_t(e->channels);
    for (uint32_t n = 0; n < length; ++n) {
        const float* x = in + size_t(n) * size_t(channels);
        float* y = out + size_t(n) * size_t(channels);
        int16_t* stored = e->line.data + size_t(e->position) * stride;
        for (int ch = 0; ch < channels; ++ch) {
            if (!EffectChannelActive(mask, ch)) {
                y[ch] = x[ch];
                continue;
            }
            const float s = float(stored[ch]) / 32767.0f;
            const float v = x[ch];
            y[ch] = v * e->dry + s * e->wet;
            stored[ch] = Clamp16(v + s * e->decay);
        }
        if (++e->position >= e->frames)
            e->position = 0;
    }
    return ResultOk;
}

struct ITEchoSide {
    float* line;
    float delay; // the delay the line was sized for
    uint32_t length;
    uint32_t bytes;
    uint32_t position;
};

struct ITEcho {
    float wet, feedback; // fractions
    float delays[2];     // ms, left and right
    float pan;
    int rate;
    ITEchoSide sides[2];
    uint16_t lastMask;
};

const DSPParameterInfo s_itEchoParameters[] = {
    {0, 100, 50, "WetDryMix", "",
     "Ratio of wet (processed) signal to dry (unprocessed) signal. Must be in the range from 0.0 "
     "through 100.0 (all wet). The default value is 50."},
    {0, 100, 50, "Feedback", "%",
     "Percentage of output fed back into input, in the range from 0.0 through 100.0. The default "
     "value is 50."},
    {1, 2000, 500, "LeftDelay", "ms",
     "Delay for left channel, in milliseconds, in the range from 1.0 through 2000.0. The default "
     "value is 500 ms."},
    {1, 2000, 500, "RightDelay", "ms",
     "Delay for right channel, in milliseconds, in the range from 1.0 through 2000.0. The "
     "default value is 500 ms."},
    {0, 1, 0, "PanDelay", "",
     "Value that specifies whether to swap left and right delays with each successive echo. The "
     "default value is zero, meaning no swap. Possible values are defined as 0.0 (equivalent to "
     "FALSE) and 1.0 (equivalent to TRUE)."},
};

void ITEchoClearSide(ITEchoSide* side) {
    if (side->line)
        std::memset(side->line, 0, side->bytes);
    side->position = 0;
}

Result ITEchoReset(DSPCallbackState* state) {
    ITEcho* e = EffectState<ITEcho>(state);
    ITEchoClearSide(&e->sides[0]);
    ITEchoClearSide(&e->sides[1]);
    return ResultOk;
}

void ITEchoFreeSide(ITEchoSide* side) {
    if (side->line)
        Pool().Free(side->line);
    *side = {};
}

Result ITEchoCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<ITEcho>(state))
        return result;
    EffectState<ITEcho>(state)->rate = EffectOutputRate(state);
    return EffectApplyDefaults(state);
}

Result ITEchoRelease(DSPCallbackState* state) {
    ITEcho* e = EffectState<ITEcho>(state);
    ITEchoFreeSide(&e->sides[0]);
    ITEchoFreeSide(&e->sides[1]);
    return EffectFreeState<ITEcho>(state);
}

Result ITEchoSet(DSPCallbackState* state, int index, float value) {
    ITEcho* e = EffectState<ITEcho>(state);
    switch (index) {
    case 0:
        e->wet = value / 100.0f;
        break;
    case 1:
        e->feedback = value / 100.0f;
        break;
    case 2:
    case 3:
        e->delays[index - 2] = value;
        break;
    case 4:
        e->pan = value;
        break;
    default:
        return ResultOk;
    }
    bool resized = false;
    for (int s = 0; s < 2; ++s) {
        ITEchoSide* side = &e->sides[s];
        if (side->line && side->delay == e->delays[s])
            continue;
        const uint32_t length =
            std::max(1u, uint32_t(uint64_t(double(e->delays[s]) * e->rate) / 1000));
        CritGuard mixer(EffectMixerLock(state));
        ITEchoFreeSide(side);
        side->line = static_cast<float*>(Pool().AllocZeroed(length * uint32_t(sizeof(float))));
        if (!side->line)
            return ResultMemory; // the read passes this side's input until a size succeeds
        side->delay = e->delays[s];
        side->length = length;
        side->bytes = length * uint32_t(sizeof(float));
        resized = true;
    }
    if (resized) {
        CritGuard mixer(EffectMixerLock(state));
        ITEchoReset(state);
    }
    return ResultOk;
}

Result ITEchoGet(DSPCallbackState* state, int index, float* value, char* text) {
    const ITEcho* e = EffectState<ITEcho>(state);
    switch (index) {
    case 0:
    case 1:
        *value = (index == 0 ? e->wet : e->feedback) * 100.0f;
        EffectText(text, "%.1f", *value);
        break;
    case 2:
    case 3:
        *value = e->delays[index - 2];
        EffectText(text, "%.02f", *value);
        break;
    case 4:
        *value = e->pan;
        if (text)
            std::strcpy(text, e->pan >= 0.5f ? "on" : "off");
        break;
    default:
        break;
    }
    return ResultOk;
}

Result ITEchoRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                  int) {
    if (!in)
        return ResultOk;
    ITEcho* e = EffectState<ITEcho>(state);
    const uint16_t mask = state->speakerMask;
    EffectCopy(in, out, length, channels);
    if (!EffectAnyActive(mask, channels))
        return ResultOk;
    const uint16_t changed = uint16_t(mask ^ e->lastMask);
    e->lastMask = mask;
    for (int s = 0; s < 2 && s < channels; ++s) {
        ITEchoSide* side = &e->sides[s];
        if (EffectChannelActive(changed, s))
            ITEchoClearSide(side);
        if (!EffectChannelActive(mask, s) || !side->line)
            continue;
        for (uint32_t n = 0; n < length; ++n) {
            const size_t at = size_t(n) * size_t(channels) + size_t(s);
            const float x = in[at];
            float& held = side->line[side->position];
            out[at] = x * (1.0f - e->wet) + e->wet * held;
            held = x + held * e->feedback;
            if (++side->position >= side->length)
                side->position = 0;
        }
    }
    return ResultOk;
}

// What chorus and flange share: the line with its guard frame, the write position and the
// modulation phase.
struct Modulated {
    Line16 line;
    int channels;      // the line's stride
    uint32_t capacity; // frames the line holds besides the guard frame
    uint32_t length;   // L
    uint32_t write;
    float phase, step;
    int rate;
    uint16_t lastMask;
    float sizedFor; // the parameter the length was computed from
};

Result ModulatedCreate(DSPCallbackState* state, Modulated* m, int channels, uint32_t ms) {
    m->rate = EffectOutputRate(state);
    m->channels = channels;
    const uint32_t frames = uint32_t(uint64_t(m->rate) * ms / 1000);
    const uint32_t bytes = 2 * uint32_t(channels) * frames + 1024;
    if (!LineAlloc(&m->line, bytes))
        return ResultMemory;
    m->capacity = bytes / (2 * uint32_t(channels)) - 1;
    return ResultOk;
}

void ModulatedReset(Modulated* m) {
    LineClear(&m->line);
    m->write = 0;
}

void ModulatedResize(Modulated* m, uint32_t length) {
    // The line was sized for the longest delay; a length beyond it is held at its end.
    m->length = std::clamp(length, 4u, std::max(4u, m->capacity));
    ModulatedReset(m);
}

// Linear interpolation at offset frames after the write position, in line units.
float ModulatedTap(const Modulated* m, float offset, int ch) {
    const uint32_t whole = uint32_t(offset);
    const float fraction = offset - float(whole);
    const uint32_t at = uint32_t((uint64_t(whole) + m->write) % m->length);
    const size_t stride = size_t(m->channels);
    const float a = m->line.data[size_t(at) * stride + size_t(ch)];
    const float b = m->line.data[size_t(at + 1) * stride + size_t(ch)];
    return a + (b - a) * fraction;
}

// Advances the write position, keeping the guard frame equal to frame 0.
void ModulatedAdvance(Modulated* m) {
    if (m->write == 0)
        std::memcpy(m->line.data + size_t(m->length) * size_t(m->channels), m->line.data,
                    size_t(m->channels) * sizeof(int16_t));
    if (++m->write >= m->length)
        m->write = 0;
}

// Copies the block; false when nothing of it is processed.
bool ModulatedBegin(DSPCallbackState* state, Modulated* m, const float* in, float* out,
                    uint32_t length, int channels) {
    EffectCopy(in, out, length, channels);
    const uint16_t mask = state->speakerMask;
    if (!m->line.data || channels > m->channels || !EffectAnyActive(mask, channels))
        return false;
    ClearChangedChannels(m->line.data, m->capacity + 1, m->channels, uint16_t(mask ^ m->lastMask));
    m->lastMask = mask;
    return true;
}

// Creates a chorus or flange: the cosine table, a line for the larger of the output and input
// channel counts (blocks may carry more than the output's), then the defaults.
template <class T> Result ModulatedCreateOf(DSPCallbackState* state, uint32_t ms) {
    if (const Result result = EffectNewState<T>(state))
        return result;
    T* unit = EffectState<T>(state);
    unit->cosTable = EffectCosTable();
    int output = 0, maxInput = 0;
    EffectChannels(state, &output, &maxInput);
    if (const Result result = ModulatedCreate(state, &unit->m, std::max(output, maxInput), ms))
        return result;
    unit->m.sizedFor = -1.0f; // the default's set call sizes the line
    return EffectApplyDefaults(state);
}

template <class T> Result ModulatedRelease(DSPCallbackState* state) {
    LineFree(&EffectState<T>(state)->m.line);
    return EffectFreeState<T>(state);
}

template <class T> Result ModulatedResetOf(DSPCallbackState* state) {
    ModulatedReset(&EffectState<T>(state)->m);
    return ResultOk;
}

struct Chorus {
    Modulated m;
    float dry, wet[3], delay, rate, depth, feedback;
    float offsets[3];
    const float* cosTable;
};

const DSPParameterInfo s_chorusParameters[] = {
    {0, 1, 0.5f, "Dry mix", "",
     "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.5."},
    {0, 1, 0.5f, "Wet mix tap 1", "", "Volume of 1st chorus tap.  0.0 to 1.0.  Default = 0.5."},
    {0, 1, 0.5f, "Wet mix tap 2", "",
     "Volume of 2nd chorus tap. This tap is 90 degrees out of phase of the first tap.  0.0 to "
     "1.0.  Default = 0.5."},
    {0, 1, 0.5f, "Wet mix tap 3", "",
     "Volume of 3rd chorus tap. This tap is 90 degrees out of phase of the second tap.  0.0 to "
     "1.0.  Default = 0.5."},
    {0, 100, 40, "Delay", "ms", "Chorus delay in ms.  0.1 to 100.0.  Default = 40.0 ms."},
    {0, 20, 0.8f, "Rate", "hz", "Chorus modulation rate in hz.  0.0 to 20.0.  Default = 0.8 hz."},
    {0, 1, 0.03f, "Depth", "", "Chorus modulation depth.  0.0 to 1.0.  Default = 0.03."},
    {0, 1, 0, "Feedback", "",
     "Chorus feedback.  Controls how much of the wet signal gets fed back into the chorus "
     "buffer.  0.0 to 1.0.  Default = 0.0."},
};

Result ChorusCreate(DSPCallbackState* state) {
    return ModulatedCreateOf<Chorus>(state, 200);
}

Result ChorusSet(DSPCallbackState* state, int index, float value) {
    Chorus* c = EffectState<Chorus>(state);
    CritGuard mixer(EffectMixerLock(state));
    switch (index) {
    case 0:
        c->dry = value;
        break;
    case 1:
    case 2:
    case 3:
        c->wet[index - 1] = value;
        break;
    case 4:
        if (value != c->m.sizedFor)
            ModulatedResize(&c->m, 2 * uint32_t(double(value) * c->m.rate * 0.001));
        c->m.sizedFor = value;
        c->delay = value;
        break;
    case 5:
        c->rate = value;
        break;
    case 6:
        c->depth = value;
        break;
    case 7:
        c->feedback = value;
        break;
    default:
        return ResultOk;
    }
    c->m.step = c->rate / float(c->m.rate);
    return ResultOk;
}

Result ChorusGet(DSPCallbackState* state, int index, float* value, char* text) {
    const Chorus* c = EffectState<Chorus>(state);
    const float values[] = {c->dry,   c->wet[0], c->wet[1], c->wet[2],
                            c->delay, c->rate,   c->depth,  c->feedback};
    if (index < 0 || index >= 8)
        return ResultOk;
    *value = values[index];
    EffectText(text, "%.02f", *value);
    return ResultOk;
}

Result ChorusRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                  int) {
    if (!in)
        return ResultOk;
    Chorus* c = EffectState<Chorus>(state);
    Modulated* m = &c->m;
    if (!ModulatedBegin(state, m, in, out, length, channels))
        return ResultOk;
    const uint16_t mask = state->speakerMask;
    const float half = float(m->length) / 2.0f;
    const float g = c->depth / 2.0f;
    for (uint32_t n = 0; n < length; ++n) {
        const float* x = in + size_t(n) * size_t(channels);
        float* y = out + size_t(n) * size_t(channels);
        int16_t* stored = m->line.data + size_t(m->write) * size_t(m->channels);
        for (int ch = 0; ch < channels; ++ch) {
            if (!EffectChannelActive(mask, ch))
                continue;
            const float a = c->wet[0] * ModulatedTap(m, c->offsets[0], ch) +
                            c->dry * x[ch] * 32768.0f +
                            c->wet[1] * ModulatedTap(m, c->offsets[1], ch) +
                            c->wet[2] * ModulatedTap(m, c->offsets[2], ch);
            const float fed = c->feedback * a + x[ch] * 32767.0f;
            stored[ch] = int16_t(std::clamp(fed, -32768.0f, 32767.0f));
            y[ch] = a / 32767.0f;
        }
        ModulatedAdvance(m);
        const float sine = EffectCos(c->cosTable, m->phase - 0.25f);
        const float cosine = EffectCos(c->cosTable, m->phase);
        const float l = float(m->length);
        c->offsets[0] = half + l * (sine + 1.0f) * g;
        c->offsets[1] = half + l * (cosine + 1.0f) * g;
        c->offsets[2] = half + l * (1.0f - sine) * g;
        m->phase = Wrap01(m->phase + m->step);
    }
    return ResultOk;
}

struct Flange {
    Modulated m;
    float dry, wet, depth, rate;
    float offset;
    const float* cosTable;
};

const DSPParameterInfo s_flangeParameters[] = {
    {0, 1, 0.45f, "Drymix", "%",
     "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.45."},
    {0, 1, 0.55f, "Wetmix", "%",
     "Volume of flange signal to pass to output.  0.0 to 1.0. Default = 0.55."},
    {0.01f, 1, 1, "Depth", "", "Flange depth.  0.01 to 1.0.  Default = 1.0."},
    {0, 20, 0.1f, "Rate", "hz", "Flange speed in hz.  0.0 to 20.0.  Default = 0.1."},
};

Result FlangeCreate(DSPCallbackState* state) {
    return ModulatedCreateOf<Flange>(state, 40);
}

Result FlangeSet(DSPCallbackState* state, int index, float value) {
    Flange* f = EffectState<Flange>(state);
    CritGuard mixer(EffectMixerLock(state));
    switch (index) {
    case 0:
        f->dry = value;
        break;
    case 1:
        f->wet = value;
        break;
    case 2:
        if (value != f->m.sizedFor)
            ModulatedResize(&f->m, uint32_t(double(f->m.rate) * value * 10.0 * 0.001));
        f->m.sizedFor = value;
        f->depth = value;
        break;
    case 3:
        f->rate = value;
        break;
    default:
        return ResultOk;
    }
    f->m.step = f->rate / float(f->m.rate);
    return ResultOk;
}

Result FlangeGet(DSPCallbackState* state, int index, float* value, char* text) {
    const Flange* f = EffectState<Flange>(state);
    switch (index) {
    case 0:
    case 1:
        ReportPercent(index == 0 ? f->dry : f->wet, value, text);
        break;
    case 2:
    case 3:
        *value = index == 2 ? f->depth : f->rate;
        EffectText(text, "%.02f", *value);
        break;
    default:
        break;
    }
    return ResultOk;
}

Result FlangeRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                  int) {
    if (!in)
        return ResultOk;
    Flange* f = EffectState<Flange>(state);
    Modulated* m = &f->m;
    if (!ModulatedBegin(state, m, in, out, length, channels))
        return ResultOk;
    const uint16_t mask = state->speakerMask;
    for (uint32_t n = 0; n < length; ++n) {
        const float* x = in + size_t(n) * size_t(channels);
        float* y = out + size_t(n) * size_t(channels);
        int16_t* stored = m->line.data + size_t(m->write) * size_t(m->channels);
        for (int ch = 0; ch < channels; ++ch) {
            if (!EffectChannelActive(mask, ch))
                continue;
            const float v = x[ch];
            y[ch] = f->wet * ModulatedTap(m, f->offset, ch) / 32768.0f + f->dry * v;
            // Only the low 16 bits are kept: loud input wraps, as the line always did.
            const double scaled = std::trunc(double(v) * 32768.0);
            const int64_t whole =
                std::isfinite(scaled) && std::fabs(scaled) < 9.0e18 ? int64_t(scaled) : 0;
            stored[ch] = int16_t(uint16_t(uint64_t(whole) & 0xFFFF));
        }
        ModulatedAdvance(m);
        f->offset = (EffectCos(f->cosTable, m->phase - 0.25f) + 1.0f) * float(m->length - 1) *
                    f->depth / 2.0f;
        m->phase = Wrap01(m->phase + m->step);
    }
    return ResultOk;
}

} // namespace

const DSPUnitDescription* EchoDescription() {
    static const DSPUnitDescription description = EffectDescribe(
        "SMX Echo", 6, 0, s_echoParameters, 5,
        {EchoCreate, EchoRelease, EchoReset, EchoRead, EchoSet, EchoGet}, sizeof(Echo));
    return &description;
}

const DSPUnitDescription* ITEchoDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX IT Echo", 16, 0, s_itEchoParameters, 5,
                       {ITEchoCreate, ITEchoRelease, ITEchoReset, ITEchoRead, ITEchoSet, ITEchoGet},
                       sizeof(ITEcho));
    return &description;
}

const DSPUnitDescription* ChorusDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Chorus", 12, 0, s_chorusParameters, 8,
                       {ChorusCreate, ModulatedRelease<Chorus>, ModulatedResetOf<Chorus>,
                        ChorusRead, ChorusSet, ChorusGet},
                       sizeof(Chorus));
    return &description;
}

const DSPUnitDescription* FlangeDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Flange", 7, 0, s_flangeParameters, 4,
                       {FlangeCreate, ModulatedRelease<Flange>, ModulatedResetOf<Flange>,
                        FlangeRead, FlangeSet, FlangeGet},
                       sizeof(Flange));
    return &description;
}

} // namespace Smx
