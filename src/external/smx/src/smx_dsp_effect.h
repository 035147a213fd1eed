// What the built-in effect units share: their descriptions, the callback conventions and the
// small numeric helpers. An effect's own state is a pool record reached through the callback
// state's plugin data; it is zero when create runs and every parameter then passes through
// the type's set callback with its default before the first block.
#pragma once

#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_memory.h"

struct OsCrit;

#include <cstdint>

namespace Smx {

class PluginFactory;

constexpr int EFFECT_MAX_CHANNELS = 16; // the speaker mask has 16 bits
constexpr float EFFECT_DENORMAL_GUARD = 1e-20f;

// clang-format off
const DSPUnitDescription* EffectDescriptionByType(int typeId); // a built-in type, or null
Result EffectRegisterBuiltins(PluginFactory* factory);          // the sixteen types, in order
bool   EffectChannelActive(uint16_t mask, int channel);         // false from channel 16 on
bool   EffectAnyActive(uint16_t mask, int channels);            // some channel of the block is active
void   EffectCopy(const float* in, float* out, uint32_t length, int channels);
int    EffectOutputRate(DSPCallbackState* state);               // the system's output rate
uint32_t EffectBlockLength(DSPCallbackState* state);            // frames of a mix block
Result EffectApplyDefaults(DSPCallbackState* state);            // sets each parameter to its default
void   EffectText(char* text, const char* format, float value); // at most 16 characters
Result EffectNoOp(DSPCallbackState* state);                     // the shared callback that does nothing
void   EffectChannels(DSPCallbackState* state, int* output, int* maxInput); // the system's counts
OsCrit* EffectMixerLock(DSPCallbackState* state);               // null without a system
OsCrit* EffectCommandLock(DSPCallbackState* state);             // null without a system
const float* EffectCosTable();                                  // quarter wave, filled on first use
float  EffectCos(const float* table, float turns);              // cos(2 pi turns) by quadrant
// clang-format on

constexpr int EFFECT_COS_ENTRIES = 8192; // entry i = cos(i 2 pi / 32768)

// The state record of type T, made zeroed at create and freed at release.
template <class T> T* EffectState(DSPCallbackState* state) {
    return static_cast<T*>(state->pluginData);
}

template <class T> Result EffectNewState(DSPCallbackState* state) {
    T* made = PoolNew<T>();
    if (!made)
        return ResultMemory;
    state->pluginData = made;
    return ResultOk;
}

template <class T> Result EffectFreeState(DSPCallbackState* state) {
    PoolDelete(EffectState<T>(state));
    state->pluginData = nullptr;
    return ResultOk;
}

// The descriptions of the filter, dynamics and generator types.
const DSPUnitDescription* OscillatorDescription();
const DSPUnitDescription* LowpassDescription();
const DSPUnitDescription* ITLowpassDescription();
const DSPUnitDescription* LowpassSimpleDescription();
const DSPUnitDescription* HighpassDescription();
const DSPUnitDescription* DistortionDescription();
const DSPUnitDescription* NormalizeDescription();
const DSPUnitDescription* ParamEQDescription();
const DSPUnitDescription* CompressorDescription();

// The delay-line and reverb types.
const DSPUnitDescription* EchoDescription();
const DSPUnitDescription* ITEchoDescription();
const DSPUnitDescription* ChorusDescription();
const DSPUnitDescription* FlangeDescription();
// The environmental reverb, defined by the reverb library (lib/sfx/foreverb).
const DSPUnitDescription* SfxReverbDescription(); // "SFX Reverb", type 18
const DSPUnitDescription* ReverbDescription();
const DSPUnitDescription* PitchShiftDescription();

// Fills a description record the way every built-in type has it.
struct EffectCallbacks {
    Result (*create)(DSPCallbackState*);
    Result (*release)(DSPCallbackState*);
    Result (*reset)(DSPCallbackState*);
    Result (*read)(DSPCallbackState*, float*, float*, uint32_t, int, int);
    Result (*setParameter)(DSPCallbackState*, int, float);
    Result (*getParameter)(DSPCallbackState*, int, float*, char*);
};
DSPUnitDescription EffectDescribe(const char* name, int typeId, int channels,
                                  const DSPParameterInfo* parameters, int count,
                                  const EffectCallbacks& callbacks, int32_t stateSize);

} // namespace Smx
