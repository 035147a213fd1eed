#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

using EffectDescriber = const DSPUnitDescription* (*)();

// Registration order: it fixes the order of the plugin factory's list.
constexpr EffectDescriber BUILT_IN_EFFECTS[] = {
    OscillatorDescription, LowpassDescription, ITLowpassDescription,  LowpassSimpleDescription,
    HighpassDescription,   EchoDescription,    FlangeDescription,     DistortionDescription,
    NormalizeDescription,  ParamEQDescription, PitchShiftDescription, ChorusDescription,
    ReverbDescription,     ITEchoDescription,  CompressorDescription, SfxReverbDescription,
};

} // namespace

const DSPUnitDescription* EffectDescriptionByType(int typeId) {
    for (EffectDescriber describe : BUILT_IN_EFFECTS) {
        const DSPUnitDescription* description = describe();
        if (description->typeId == typeId)
            return description;
    }
    return nullptr;
}

Result EffectRegisterBuiltins(PluginFactory* factory) {
    for (EffectDescriber describe : BUILT_IN_EFFECTS)
        if (const Result result = factory->registerDSP(describe(), nullptr))
            return result;
    return ResultOk;
}

bool EffectChannelActive(uint16_t mask, int channel) {
    return channel >= 0 && channel < EFFECT_MAX_CHANNELS && (mask >> channel) & 1;
}

bool EffectAnyActive(uint16_t mask, int channels) {
    for (int c = 0; c < channels; ++c)
        if (EffectChannelActive(mask, c))
            return true;
    return false;
}

void EffectCopy(const float* in, float* out, uint32_t length, int channels) {
    if (in != out && channels > 0)
        std::memmove(out, in, size_t(length) * size_t(channels) * sizeof(float));
}

int EffectOutputRate(DSPCallbackState* state) {
    int rate = 48000;
    if (state->instance && state->instance->m_system)
        state->instance->m_system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr);
    return rate > 0 ? rate : 48000;
}

Result EffectApplyDefaults(DSPCallbackState* state) {
    const DSPUnitDescription& description = state->instance->description();
    for (int i = 0; i < description.parameterCount; ++i)
        if (const Result result =
                state->instance->setParameter(i, description.parameters[i].defaultValue))
            return result;
    return ResultOk;
}

void EffectText(char* text, const char* format, float value) {
    if (!text)
        return;
    if (std::strcmp(format, "%d") == 0)
        std::snprintf(text, 17, "%d", int(value));
    else
        std::snprintf(text, 17, format, double(value));
}

Result EffectNoOp(DSPCallbackState*) {
    return ResultOk;
}

uint32_t EffectBlockLength(DSPCallbackState* state) {
    const bool known =
        state->instance && state->instance->m_system && state->instance->m_system->m_dspBlockLength;
    return known ? state->instance->m_system->m_dspBlockLength : 1024;
}

void EffectChannels(DSPCallbackState* state, int* output, int* maxInput) {
    *output = 2;
    *maxInput = 2;
    if (state->instance && state->instance->m_system)
        state->instance->m_system->getSoftwareFormat(nullptr, nullptr, output, maxInput, nullptr,
                                                     nullptr);
    *output = std::clamp(*output, 1, EFFECT_MAX_CHANNELS);
    *maxInput = std::clamp(*maxInput, 1, EFFECT_MAX_CHANNELS);
}

OsCrit* EffectMixerLock(DSPCallbackState* state) {
    return state->instance && state->instance->m_system ? state->instance->m_system->m_mixerLock
                                                        : nullptr;
}

OsCrit* EffectCommandLock(DSPCallbackState* state) {
    return state->instance && state->instance->m_system ? state->instance->m_system->m_commandLock
                                                        : nullptr;
}

const float* EffectCosTable() {
    static const std::array<float, EFFECT_COS_ENTRIES> s_table = [] {
        std::array<float, EFFECT_COS_ENTRIES> table{};
        for (int i = 0; i < EFFECT_COS_ENTRIES; ++i)
            table[size_t(i)] = float(std::cos(double(i) * 6.283185307179586 / 32768.0));
        return table;
    }();
    return s_table.data();
}

float EffectCos(const float* table, float turns) {
    double scaled = std::fabs(double(turns) * 32768.0);
    if (!(scaled < 2147483648.0)) // huge or not a number: keep the conversion defined
        scaled = std::isfinite(scaled) ? std::fmod(scaled, 32768.0) : 0.0;
    const int n = int(scaled) & 32767;
    switch (n >> 13) {
    case 0:
        return table[n];
    case 1:
        return -table[16383 - n];
    case 2:
        return -table[n - 16384];
    default:
        return table[32767 - n];
    }
}

DSPUnitDescription EffectDescribe(const char* name, int typeId, int channels,
                                  const DSPParameterInfo* parameters, int count,
                                  const EffectCallbacks& callbacks, int32_t stateSize) {
    DSPUnitDescription made = {};
    DSPUnitDescription* description = &made;
    std::strncpy(description->name, name, sizeof(description->name) - 1);
    description->version = 0x10100;
    description->channels = channels;
    description->create = callbacks.create;
    description->release = callbacks.release;
    description->reset = callbacks.reset;
    description->read = callbacks.read;
    description->parameterCount = count;
    description->parameters = parameters;
    description->setParameter = callbacks.setParameter;
    description->getParameter = callbacks.getParameter;
    description->typeId = typeId;
    description->instanceSize = stateSize;
    description->kind = DSPKIND_FILTER;
    return made;
}

} // namespace Smx
