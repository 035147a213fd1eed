// Test units for the DSP network: a generator that writes a fixed pattern, and a system
// with its DSP network but no output.
#pragma once

#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_system.h"

#include <cstring>

namespace Smx {

// Generator state: sample n of channel c is base + step × (n + frames before) + c × 0.001.
struct TestGenerator {
    float base = 0.1f;
    float step = 0.0f;
    uint32_t produced = 0;
    int reads = 0;
};

inline Result TestGeneratorRead(DSPCallbackState* state, float*, float* out, uint32_t length, int,
                                int outChannels) {
    TestGenerator* generator = static_cast<TestGenerator*>(state->pluginData);
    for (uint32_t n = 0; n < length; ++n)
        for (int c = 0; c < outChannels; ++c)
            out[n * outChannels + c] = generator->base +
                                       generator->step * float(generator->produced + n) +
                                       0.001f * float(c);
    generator->produced += length;
    ++generator->reads;
    return ResultOk;
}

inline DSPUnitDescription TestGeneratorDescription(int channels) {
    DSPUnitDescription description = {};
    std::strcpy(description.name, "test generator");
    description.version = 0x10100;
    description.channels = channels;
    description.read = TestGeneratorRead;
    return description;
}

inline DSPUnitDescription MixerDescription(const char* name) {
    DSPUnitDescription description = {};
    std::strncpy(description.name, name, sizeof(description.name) - 1);
    description.version = 0x10100;
    return description;
}

// A generator unit, active, whose state lives in the caller's record.
inline DSPI* MakeGenerator(SystemI& system, TestGenerator* state, int channels) {
    const DSPUnitDescription description = TestGeneratorDescription(channels);
    DSPI* unit = nullptr;
    if (DspCreate(&system, &description, &unit) != ResultOk)
        return nullptr;
    unit->m_state.pluginData = state;
    unit->setActive(true);
    return unit;
}

inline DSPI* MakeMixer(SystemI& system, const char* name = "mixer") {
    const DSPUnitDescription description = MixerDescription(name);
    DSPI* unit = nullptr;
    if (DspCreate(&system, &description, &unit) != ResultOk)
        return nullptr;
    unit->setActive(true);
    return unit;
}

// A system with a float sound-card unit as root, ready to mix blocks.
struct TestNetwork {
    SystemI system;
    DSPI* root = nullptr;

    explicit TestNetwork(int outputChannels = 2, int speakerMode = 2, uint32_t format = 5,
                         uint32_t block = 256, int maxInputs = 6) {
        system.m_outputChannels = outputChannels;
        system.m_maxInputChannels = maxInputs;
        system.m_speakerMode = speakerMode;
        system.m_outputFormat = format;
        system.m_dspBlockLength = block;
        system.m_softwareChannels = 4;
        system.createDspNetwork();
        DSPUnitDescription card = MixerDescription("SMX SoundCard Unit");
        card.channels = outputChannels;
        card.sampleFormat = int32_t(format);
        card.kind = DSPKIND_SOUNDCARD;
        DspCreate(&system, &card, &root);
        root->setActive(true);
        system.m_soundCard = root;
    }
    ~TestNetwork() {
        // Units release from the leaves up so that no unit outlives what reads it.
        while (!system.m_units.isEmpty())
            static_cast<DSPI*>(system.m_units.prev->owner)->release(true);
    }
};

} // namespace Smx
