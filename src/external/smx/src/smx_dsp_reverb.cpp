// The comb and all-pass reverb: eight parallel combs and four all-passes in series per side,
// at fixed lengths that do not follow the output rate. Its buffers live inside the unit and
// are never reallocated; only create clears them.
#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Smx {

namespace {

constexpr int REVERB_COMBS = 8;
constexpr int REVERB_ALLPASSES = 4;
constexpr uint32_t REVERB_STEREO_SPREAD = 23;
constexpr uint32_t REVERB_COMB_LENGTHS[REVERB_COMBS] = {1116, 1188, 1277, 1356,
                                                        1422, 1491, 1557, 1617};
constexpr uint32_t REVERB_ALLPASS_LENGTHS[REVERB_ALLPASSES] = {556, 441, 341, 225};
constexpr uint32_t REVERB_COMB_MAX = 1617 + REVERB_STEREO_SPREAD;
constexpr uint32_t REVERB_ALLPASS_MAX = 556 + REVERB_STEREO_SPREAD;
constexpr float REVERB_FIXED_GAIN = 0.015f;
constexpr float REVERB_SCALE_WET = 3.0f;
constexpr float REVERB_SCALE_DRY = 2.0f;
constexpr float REVERB_SCALE_DAMP = 0.4f;
constexpr float REVERB_SCALE_ROOM = 0.28f;
constexpr float REVERB_OFFSET_ROOM = 0.7f;

// Zero and denormals read as 0, so a dying tail never falls into slow arithmetic.
float Flush(float v) {
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) ? v : 0.0f;
}

struct Comb {
    float buffer[REVERB_COMB_MAX];
    uint32_t length, position;
    float feedback, filter, damp1, damp2;

    float Process(float x) {
        const float out = Flush(buffer[position]);
        filter = Flush(out * damp2 + Flush(filter) * damp1);
        buffer[position] = x + filter * feedback;
        if (++position >= length)
            position = 0;
        return out;
    }
};

struct Allpass {
    float buffer[REVERB_ALLPASS_MAX];
    uint32_t length, position;
    float feedback;

    float Process(float x) {
        const float held = Flush(buffer[position]);
        buffer[position] = x + held * feedback;
        if (++position >= length)
            position = 0;
        return held - x;
    }
};

struct ReverbModel {
    float gain, roomSize, damp, wet, dry, width, mode; // scaled as the model uses them
    float wet1, wet2, combFeedback, combDamp;
    Comb combs[2][REVERB_COMBS];
    Allpass allpasses[2][REVERB_ALLPASSES];
};

void ModelClear(ReverbModel* r) {
    for (int side = 0; side < 2; ++side) {
        for (Comb& comb : r->combs[side]) {
            std::memset(comb.buffer, 0, sizeof(comb.buffer));
            comb.filter = 0.0f;
        }
        for (Allpass& allpass : r->allpasses[side])
            std::memset(allpass.buffer, 0, sizeof(allpass.buffer));
    }
}

void ModelUpdate(ReverbModel* r) {
    r->wet1 = r->wet * (r->width / 2.0f + 0.5f);
    r->wet2 = r->wet * ((1.0f - r->width) / 2.0f);
    const bool freeze = r->mode >= 0.5f;
    r->combFeedback = freeze ? 1.0f : r->roomSize;
    r->combDamp = freeze ? 0.0f : r->damp;
    r->gain = freeze ? 0.0f : REVERB_FIXED_GAIN;
    for (auto& side : r->combs) {
        for (Comb& comb : side) {
            comb.feedback = r->combFeedback;
            comb.damp1 = r->combDamp;
            comb.damp2 = 1.0f - r->combDamp;
        }
    }
}

void ModelInit(ReverbModel* r) {
    for (int side = 0; side < 2; ++side) {
        const uint32_t spread = side ? REVERB_STEREO_SPREAD : 0;
        for (int i = 0; i < REVERB_COMBS; ++i)
            r->combs[side][i].length = REVERB_COMB_LENGTHS[i] + spread;
        for (int i = 0; i < REVERB_ALLPASSES; ++i) {
            r->allpasses[side][i].length = REVERB_ALLPASS_LENGTHS[i] + spread;
            r->allpasses[side][i].feedback = 0.5f;
        }
    }
    ModelClear(r);
    r->wet = REVERB_SCALE_WET / 3.0f;
    r->roomSize = 0.5f * REVERB_SCALE_ROOM + REVERB_OFFSET_ROOM;
    r->dry = 0.0f;
    r->damp = 0.5f * REVERB_SCALE_DAMP;
    r->width = 1.0f;
    r->mode = 0.0f;
    ModelUpdate(r);
    if (r->mode < 0.5f)
        ModelClear(r);
}

float ModelSide(ReverbModel* r, int side, float input) {
    float sum = 0.0f;
    for (Comb& comb : r->combs[side])
        sum += comb.Process(input);
    for (Allpass& allpass : r->allpasses[side])
        sum = allpass.Process(sum);
    return sum;
}

const DSPParameterInfo s_reverbParameters[] = {
    {0, 1, 0.5f, "Roomsize", "", "Roomsize.  0.0 to 1.0.  Default = 0.5"},
    {0, 1, 0.5f, "Damp", "", "Damp.  0.0 to 1.0.  Default = 0.5"},
    {0, 1, 0.33f, "Wet", "", "Wet mix.  0.0 to 1.0.  Default = 0.33"},
    {0, 1, 0.66f, "Dry", "", "Dry mix.  0.0 to 1.0.  Default = 0.66"},
    {0, 1, 1, "Width", "", "Width.  0.0 to 1.0.  Default = 1.0"},
    {0, 1, 0, "Mode", "", "Mode.  0, 1.  Default = 0"},
};

Result ReverbCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<ReverbModel>(state))
        return result;
    ModelInit(EffectState<ReverbModel>(state));
    return EffectApplyDefaults(state);
}

Result ReverbRelease(DSPCallbackState* state) {
    return EffectFreeState<ReverbModel>(state);
}

Result ReverbSet(DSPCallbackState* state, int index, float value) {
    ReverbModel* r = EffectState<ReverbModel>(state);
    CritGuard mixer(EffectMixerLock(state));
    value = std::clamp(value, 0.0f, 1.0f);
    switch (index) {
    case 0:
        r->roomSize = value * REVERB_SCALE_ROOM + REVERB_OFFSET_ROOM;
        break;
    case 1:
        r->damp = value * REVERB_SCALE_DAMP;
        break;
    case 2:
        r->wet = value * REVERB_SCALE_WET;
        break;
    case 3:
        r->dry = value * REVERB_SCALE_DRY;
        break;
    case 4:
        r->width = value;
        break;
    case 5:
        r->mode = value >= 0.5f ? 1.0f : 0.0f;
        break;
    default:
        return ResultOk;
    }
    ModelUpdate(r);
    return ResultOk;
}

Result ReverbGet(DSPCallbackState* state, int index, float* value, char* text) {
    const ReverbModel* r = EffectState<ReverbModel>(state);
    const float values[] = {(r->roomSize - REVERB_OFFSET_ROOM) / REVERB_SCALE_ROOM,
                            r->damp / REVERB_SCALE_DAMP,
                            r->wet / REVERB_SCALE_WET,
                            r->dry / REVERB_SCALE_DRY,
                            r->width,
                            r->mode};
    if (index < 0 || index >= 6)
        return ResultOk;
    *value = values[index];
    if (index == 5) {
        if (text)
            std::strcpy(text, r->mode >= 0.5f ? "FREEZE" : "NORMAL");
    } else {
        EffectText(text, "%0.2f", *value);
    }
    return ResultOk;
}

Result ReverbRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels,
                  int) {
    if (!in)
        return ResultOk;
    ReverbModel* r = EffectState<ReverbModel>(state);
    const uint16_t mask = state->speakerMask;
    const bool left = EffectChannelActive(mask, 0);
    const bool right = channels > 1 && EffectChannelActive(mask, 1);
    EffectCopy(in, out, length, channels);
    if (!left && !right)
        return ResultOk;
    for (uint32_t n = 0; n < length; ++n) {
        const float* x = in + size_t(n) * size_t(channels);
        float* y = out + size_t(n) * size_t(channels);
        // A mono block feeds silence to the right side rather than reading past its frame.
        const float inL = x[0];
        const float inR = channels > 1 ? x[1] : 0.0f;
        const float input = (inL + inR) * r->gain;
        const float outL = ModelSide(r, 0, input);
        const float outR = ModelSide(r, 1, input);
        if (left)
            y[0] = outL * r->wet1 + outR * r->wet2 + inL * r->dry;
        if (right)
            y[1] = outR * r->wet1 + outL * r->wet2 + inR * r->dry;
    }
    return ResultOk;
}

} // namespace

const DSPUnitDescription* ReverbDescription() {
    static const DSPUnitDescription description =
        EffectDescribe("SMX Reverb", 13, 0, s_reverbParameters, 6,
                       {ReverbCreate, ReverbRelease, EffectNoOp, ReverbRead, ReverbSet, ReverbGet},
                       sizeof(ReverbModel));
    return &description;
}

} // namespace Smx
