// The one generator among the built-in units: a single channel of tone or noise, written over
// whatever the block held.
#include "external/smx/src/smx_dsp_effect.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Smx {

namespace {

constexpr float TWO_PI = 6.2831853071795864769f;

struct Oscillator {
    int32_t type;
    float frequency;
    float step;
    float phase;
    int32_t direction; // the square's sign and the triangle's direction
};

const DSPParameterInfo s_oscillatorParameters[] = {
    {0, 5, 0, "Oscillator type", "", "Select a waveform type"},
    {1, 22000, 220, "Frequency", "hz",
     "Playback frequency of tone, for example music note A above middle C is 440.0."},
};

const char* const s_waveNames[] = {"sine", "square", "saw up", "saw down", "triangle", "noise"};

Result OscillatorCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<Oscillator>(state))
        return result;
    return EffectApplyDefaults(state);
}

Result OscillatorRelease(DSPCallbackState* state) {
    return EffectFreeState<Oscillator>(state);
}

Result OscillatorSet(DSPCallbackState* state, int index, float value) {
    Oscillator* o = EffectState<Oscillator>(state);
    if (index == 0)
        o->type = int32_t(value);
    else if (index == 1)
        o->frequency = value;
    else
        return ResultOk;
    o->direction = 1;
    o->step = o->frequency / float(EffectOutputRate(state));
    return ResultOk;
}

Result OscillatorGet(DSPCallbackState* state, int index, float* value, char* text) {
    const Oscillator* o = EffectState<Oscillator>(state);
    if (index == 0) {
        *value = float(o->type);
        if (text && o->type >= 0 && o->type <= 5)
            std::strcpy(text, s_waveNames[o->type]);
    } else if (index == 1) {
        *value = o->frequency;
        EffectText(text, "%.02f", o->frequency);
    }
    return ResultOk;
}

float NextSample(Oscillator* o) {
    float y = 0.0f;
    switch (o->type) {
    case 0:
        y = std::sin(o->phase);
        o->phase += TWO_PI * o->step;
        if (o->phase >= TWO_PI)
            o->phase -= TWO_PI;
        break;
    case 1:
        y = float(o->direction);
        o->phase += o->step;
        if (o->phase >= 1.0f) {
            o->direction = -o->direction;
            o->phase -= 1.0f;
        }
        break;
    case 2:
    case 3:
        y = o->type == 2 ? 2.0f * o->phase - 1.0f : 1.0f - 2.0f * o->phase;
        o->phase += o->step;
        if (o->phase >= 1.0f)
            o->phase -= 1.0f;
        break;
    case 4: {
        y = o->phase;
        const float move = 2.0f * o->step * float(o->direction);
        o->phase += move;
        if (o->phase > 1.0f || o->phase < -1.0f) {
            o->phase -= move;
            o->direction = -o->direction;
        }
        break;
    }
    default:
        y = float(std::rand() % 32768) / 16384.0f - 1.0f;
        break;
    }
    return y;
}

Result OscillatorRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int, int) {
    if (!in)
        return ResultOk;
    Oscillator* o = EffectState<Oscillator>(state);
    for (uint32_t n = 0; n < length; ++n)
        out[n] = NextSample(o);
    return ResultOk;
}

} // namespace

const DSPUnitDescription* OscillatorDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Oscillator", 2, 1, s_oscillatorParameters, 2,
                       {OscillatorCreate, OscillatorRelease, nullptr, OscillatorRead, OscillatorSet,
                        OscillatorGet},
                       sizeof(Oscillator));
    return &description;
}

} // namespace Smx
