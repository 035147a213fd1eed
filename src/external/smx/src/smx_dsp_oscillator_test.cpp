#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsp_effecttest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Smx;

namespace {

TEST(SmxOscillator, WaveformsFollowTheirFormulasAndPeriods) {
    const int rate = 48000;
    const float frequency = 375; // 128 samples per phase cycle: the phase steps are exact
    // The triangle's step that would leave [-1, 1] is undone, so each turn holds its end for one
    // sample: two cycles plus two samples.
    struct Case {
        int type;
        size_t period;
    } cases[] = {{0, 128}, {1, 256}, {2, 128}, {3, 128}, {4, 258}};
    for (const Case& c : cases) {
        EffectFixture fixture(OscillatorDescription(), rate);
        fixture.set(1, frequency);
        fixture.set(0, float(c.type));
        const std::vector<float> out = fixture.run(std::vector<float>(1200, 0.0f), 1);
        for (size_t n = 0; n + c.period < out.size(); ++n)
            ASSERT_NEAR(out[n + c.period], out[n], 2e-3) << "type " << c.type << " sample " << n;
        const double p = double(frequency) / rate * 10; // phase after ten samples
        const double want[] = {std::sin(2 * M_PI * p), 1.0, 2 * p - 1, 1 - 2 * p, 2 * p};
        EXPECT_NEAR(out[10], want[c.type], 1e-4) << "type " << c.type;
        float lowest = 1, highest = -1;
        for (float y : out)
            lowest = std::fmin(lowest, y), highest = std::fmax(highest, y);
        EXPECT_GE(lowest, -1.0f - 1e-5f) << "type " << c.type;
        EXPECT_LE(highest, 1.0f + 1e-5f) << "type " << c.type;
        EXPECT_LT(lowest, -0.9f) << "type " << c.type << " never reaches its low end";
    }
}

TEST(SmxOscillator, NoiseStaysInRangeAndVaries) {
    EffectFixture fixture(OscillatorDescription());
    fixture.set(0, 5);
    const std::vector<float> out = fixture.run(std::vector<float>(512, 0.0f), 1);
    float lowest = 1, highest = -1;
    for (float y : out)
        lowest = std::fmin(lowest, y), highest = std::fmax(highest, y);
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LT(highest, 1.0f);
    EXPECT_GT(highest - lowest, 1.0f);
}

} // namespace
