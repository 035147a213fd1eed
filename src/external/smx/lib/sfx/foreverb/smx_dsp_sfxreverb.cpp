// The "SFX Reverb" unit: environmental reverb properties in their usual units over the
// engine. Only the dry level applies at once; every other change waits in the requested
// record for the start of the next block, so no lock is needed.
#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/lib/sfx/foreverb/asfxdsp.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cmath>

namespace Smx {

namespace {

enum SfxParameter {
    SFX_DRY,
    SFX_ROOM,
    SFX_ROOM_HF,
    SFX_ROLLOFF,
    SFX_DECAY,
    SFX_DECAY_HF_RATIO,
    SFX_REFLECTIONS,
    SFX_REFLECTIONS_DELAY,
    SFX_REVERB,
    SFX_REVERB_DELAY,
    SFX_DIFFUSION,
    SFX_DENSITY,
    SFX_HF_REFERENCE,
    SFX_ROOM_LF,
    SFX_LF_REFERENCE,
    SFX_PARAMETERS
};

struct SfxReverb {
    float applied[SFX_PARAMETERS];
    float requested[SFX_PARAMETERS];
    bool dirty;
    float dryGain;
    int rate;
    uint16_t lastMask;
    ASfxDsp engine;
};

const DSPParameterInfo s_sfxParameters[] = {
    {-10000, 0, 0, "Dry Level", "mB", "Dry Level"},
    {-10000, 0, -10000, "Room", "mB", "Room"},
    {-10000, 0, 0, "Room HF", "mB", "Room HF"},
    {0, 10, 0, "Room Rolloff", "", "Room Rolloff Factor"},
    {0.1f, 20, 1, "Decay Time", "s", "Decay Time"},
    {0.1f, 2, 0.5f, "Decay HF Ratio", "", "Decay HF Ratio"},
    {-10000, 1000, -10000, "Reflections", "mB", "Reflections"},
    {0, 0.3f, 0.02f, "Reflect Delay", "", "Reflections Delay"},
    {-10000, 2000, 0, "Reverb", "mB", "Reverb"},
    {0, 0.1f, 0.04f, "Reverb Delay", "s", "Reverb Delay"},
    {0, 100, 100, "Diffusion", "%", "Diffusion"},
    {0, 100, 100, "Density", "%", "Density"},
    {20, 20000, 5000, "HF Reference", "Hz", "HF Reference"},
    {-10000, 0, 0, "Room LF", "mB", "Room LF"},
    {20, 1000, 250, "LF Reference", "Hz", "LF Reference"},
};

// The millibel properties are whole numbers.
bool IsMillibels(int index) {
    return index == SFX_ROOM || index == SFX_ROOM_HF || index == SFX_REFLECTIONS ||
           index == SFX_REVERB || index == SFX_ROOM_LF;
}

// Clamps an applied value to what the engine accepts (decay beyond the parameter's range).
float ClampApplied(int index, float value) {
    switch (index) {
    case SFX_ROOM:
    case SFX_ROOM_HF:
    case SFX_ROOM_LF:
        return std::clamp(value, -10000.0f, 0.0f);
    case SFX_DECAY:
        return std::clamp(value, 0.1f, 10000.0f);
    case SFX_DECAY_HF_RATIO:
        return std::clamp(value, 0.1f, 2.0f);
    case SFX_REFLECTIONS:
        return std::clamp(value, -10000.0f, 1000.0f);
    case SFX_REFLECTIONS_DELAY:
        return std::clamp(value, 0.0f, 0.3f);
    case SFX_REVERB:
        return std::clamp(value, -10000.0f, 2000.0f);
    case SFX_REVERB_DELAY:
        return std::clamp(value, 0.0f, 0.1f);
    case SFX_DIFFUSION:
    case SFX_DENSITY:
        return std::clamp(value, 0.0f, 100.0f);
    case SFX_HF_REFERENCE:
        return std::clamp(value, 20.0f, 20000.0f);
    case SFX_LF_REFERENCE:
        return std::clamp(value, 20.0f, 1000.0f);
    default:
        return value;
    }
}

// Runs the update of one property with the updates it implies, from the applied values.
void Update(SfxReverb* r, int index) {
    ASfxDsp& engine = r->engine;
    const float* v = r->applied;
    switch (index) {
    case SFX_ROOM:
        Update(r, SFX_REFLECTIONS);
        Update(r, SFX_REVERB);
        break;
    case SFX_ROOM_HF:
        engine.SetRoomHf(float(std::pow(10.0, double(v[SFX_ROOM_HF]) / 4000.0)),
                         v[SFX_HF_REFERENCE]);
        break;
    case SFX_DECAY:
        engine.SetDecay(v[SFX_DECAY], v[SFX_DECAY_HF_RATIO], v[SFX_HF_REFERENCE]);
        Update(r, SFX_REVERB);
        break;
    case SFX_DECAY_HF_RATIO:
    case SFX_DENSITY:
        if (index == SFX_DENSITY)
            engine.SetDensity(v[SFX_DENSITY]);
        Update(r, SFX_DECAY);
        break;
    case SFX_REFLECTIONS:
        engine.SetReflectionsGain(v[SFX_ROOM] + v[SFX_REFLECTIONS]);
        break;
    case SFX_REFLECTIONS_DELAY:
        engine.SetReflectionsDelay(v[SFX_REFLECTIONS_DELAY]);
        Update(r, SFX_REVERB_DELAY);
        break;
    case SFX_REVERB:
        engine.SetReverbGain(v[SFX_ROOM] + v[SFX_REVERB]);
        break;
    case SFX_REVERB_DELAY:
        engine.SetLateTaps(v[SFX_REFLECTIONS_DELAY] + v[SFX_REVERB_DELAY]);
        break;
    case SFX_DIFFUSION:
        engine.SetDiffusion(v[SFX_DIFFUSION]);
        break;
    case SFX_HF_REFERENCE:
        Update(r, SFX_ROOM_HF);
        Update(r, SFX_DECAY);
        break;
    case SFX_ROOM_LF:
        engine.SetRoomLf(v[SFX_ROOM_LF], v[SFX_LF_REFERENCE]);
        break;
    case SFX_LF_REFERENCE:
        Update(r, SFX_ROOM_LF);
        break;
    default: // the rolloff is stored only
        break;
    }
}

// Applies the requested values that changed, in the order the properties are listed.
void ApplyRequested(SfxReverb* r, bool all) {
    for (int index = SFX_ROOM; index < SFX_PARAMETERS; ++index) {
        const float value = ClampApplied(index, r->requested[index]);
        if (!all && value == r->applied[index])
            continue;
        r->applied[index] = value;
        Update(r, index);
    }
    r->dirty = false;
}

Result SfxCreate(DSPCallbackState* state) {
    if (const Result result = EffectNewState<SfxReverb>(state))
        return result;
    SfxReverb* r = EffectState<SfxReverb>(state);
    r->rate = EffectOutputRate(state);
    r->lastMask = 0xFFFF;
    const float initial[SFX_PARAMETERS] = {-100000, -10000, -10000, 0, 1.0f, 1.0f, -2602, 0.007f,
                                           200,     0.011f, 0,      0, 5000, 0,    250};
    std::copy(initial, initial + SFX_PARAMETERS, r->applied);
    std::copy(initial, initial + SFX_PARAMETERS, r->requested);
    if (r->engine.Init(r->rate) != 0)
        return ResultMemory;
    if (!r->engine.SetWorkSize(EffectBlockLength(state)))
        return ResultMemory;
    r->engine.Clear();
    if (const Result result = EffectApplyDefaults(state))
        return result;
    ApplyRequested(r, true);
    r->engine.Settle();
    return ResultOk;
}

Result SfxRelease(DSPCallbackState* state) {
    SfxReverb* r = EffectState<SfxReverb>(state);
    r->engine.Release();
    return EffectFreeState<SfxReverb>(state);
}

Result SfxReset(DSPCallbackState* state) {
    SfxReverb* r = EffectState<SfxReverb>(state);
    r->engine.SetWorkSize(1024); // the read grows it again for a longer block
    r->engine.Clear();
    return ResultOk;
}

Result SfxSet(DSPCallbackState* state, int index, float value) {
    if (index < 0 || index >= SFX_PARAMETERS)
        return ResultInvalidParam;
    SfxReverb* r = EffectState<SfxReverb>(state);
    if (index == SFX_DRY) {
        r->requested[SFX_DRY] = r->applied[SFX_DRY] = value;
        r->dryGain = float(std::pow(10.0, double(value) / 2000.0));
        return ResultOk;
    }
    r->requested[index] = IsMillibels(index) ? std::round(value) : value;
    r->dirty = true;
    return ResultOk;
}

Result SfxGet(DSPCallbackState* state, int index, float* value, char* text) {
    if (index < 0 || index >= SFX_PARAMETERS)
        return ResultInvalidParam;
    const SfxReverb* r = EffectState<SfxReverb>(state);
    *value = r->applied[index];
    EffectText(text, IsMillibels(index) ? "%d" : "%f", *value);
    return ResultOk;
}

Result SfxRead(DSPCallbackState* state, float* in, float* out, uint32_t length, int channels, int) {
    if (!in)
        return ResultOk;
    SfxReverb* r = EffectState<SfxReverb>(state);
    const uint16_t mask = state->speakerMask;
    if (!EffectAnyActive(mask, channels)) {
        EffectCopy(in, out, length, channels);
        // Going silent clears the tail once, so it does not come back with the channels.
        if (EffectAnyActive(r->lastMask, channels))
            SfxReset(state);
        r->lastMask = mask;
        return ResultOk;
    }
    r->lastMask = mask;
    if (r->dirty)
        ApplyRequested(r, false);
    if (!r->engine.ReserveWork(length)) {
        EffectCopy(in, out, length, channels);
        return ResultOk;
    }
    r->engine.Process(in, out, length, channels, mask, r->dryGain);
    return ResultOk;
}

} // namespace

const DSPUnitDescription* SfxReverbDescription() {
    static const DSPUnitDescription description = EffectDescribe(
        "SFX Reverb", 18, 0, s_sfxParameters, SFX_PARAMETERS,
        {SfxCreate, SfxRelease, SfxReset, SfxRead, SfxSet, SfxGet}, sizeof(SfxReverb));
    return &description;
}

} // namespace Smx
