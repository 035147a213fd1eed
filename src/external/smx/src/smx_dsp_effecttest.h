// A built-in effect unit on a test network, and a way to run one block through it.
#pragma once

#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_dsptest.h"

#include <vector>

namespace Smx {

struct EffectFixture {
    TestNetwork network;
    DSPI* unit = nullptr;

    explicit EffectFixture(const DSPUnitDescription* description, int rate = 48000,
                           int maxInputs = 18)
        : network(2, 2, 5, 256, maxInputs) {
        network.system.m_outputRate = rate;
        DspCreate(&network.system, description, &unit);
    }
    void set(int index, float value) { unit->setParameter(index, value); }
    // One block of frames × channels samples; returns the output.
    std::vector<float> run(const std::vector<float>& in, int channels, uint16_t mask = 0xFFFF) {
        std::vector<float> out(in.size(), -7.0f);
        std::vector<float> copy = in;
        unit->m_state.speakerMask = mask;
        unit->description().read(&unit->m_state, copy.data(), out.data(),
                                 uint32_t(in.size() / size_t(channels)), channels, channels);
        return out;
    }
};

} // namespace Smx
