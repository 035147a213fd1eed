// A built-in effect unit on a test network, and a way to run one block through it.
#pragma once

#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_dsptest.h"

#include <gtest/gtest.h>

#include <cmath>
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

// Each output sample within a relative tolerance of the directly evaluated one.
inline void ExpectNear(const std::vector<float>& got, const std::vector<double>& want,
                       const char* what, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i], want[i], tolerance * (1.0 + std::fabs(want[i])))
            << what << " sample " << i;
}

} // namespace Smx
