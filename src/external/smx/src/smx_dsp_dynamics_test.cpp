#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsp_effecttest.h"
#include "external/smx/src/smx_pcm.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Smx;

namespace {

std::vector<float> Burst(size_t frames, int channels, float loud) {
    std::vector<float> in(frames * size_t(channels));
    for (size_t i = 0; i < in.size(); ++i) {
        const float level = (i / size_t(channels)) % 200 < 100 ? loud : 0.05f;
        in[i] = level * float(std::sin(0.3 * double(i) + double(i % size_t(channels))));
    }
    return in;
}

TEST(SmxDynamicsEffect, CompressorFollowsItsSharedEnvelope) {
    const int rate = 48000, channels = 2;
    const float thresholdDb = -12, attackMs = 10, releaseMs = 40, gainDb = 6;
    EffectFixture fixture(CompressorDescription(), rate);
    fixture.set(0, thresholdDb);
    fixture.set(1, attackMs);
    fixture.set(2, releaseMs);
    fixture.set(3, gainDb);
    const std::vector<float> in = Burst(600, channels, 0.9f);
    const double t = std::pow(10.0, thresholdDb / 20.0), m = std::pow(10.0, gainDb / 20.0);
    const double attack = std::exp(-1000.0 / (attackMs * rate));
    const double release = std::exp(-1000.0 / (releaseMs * rate));
    const double decay = 10.0 / rate;
    double peaks[channels] = {}, envelope = 1;
    std::vector<double> want(in.size());
    for (size_t n = 0; n < in.size(); n += channels) {
        double loudest = 0;
        for (int ch = 0; ch < channels; ++ch) {
            peaks[ch] = std::fmax(std::fabs(in[n + ch]), peaks[ch] - decay);
            loudest = std::fmax(loudest, peaks[ch]);
        }
        const double level = loudest / t;
        envelope = level + (level > 1 ? attack : release) * (envelope - level);
        for (int ch = 0; ch < channels; ++ch)
            want[n + ch] = envelope <= 1 ? m * in[n + ch] : m * in[n + ch] / envelope;
    }
    ExpectNear(fixture.run(in, channels), want, "compressor", 1e-4);
}

TEST(SmxDynamicsEffect, NormalizeRaisesQuietSignalsWithinItsLimits) {
    struct Case {
        float fadeMs, lowest, maximum;
    } cases[] = {{50, 0.1f, 20}, {0, 0.2f, 3}, {5000, 0, 100000}};
    const int rate = 48000, channels = 2;
    const std::vector<float> in = Burst(500, channels, 0.5f);
    for (const Case& c : cases) {
        EffectFixture fixture(NormalizeDescription(), rate);
        fixture.set(0, c.fadeMs);
        fixture.set(1, c.lowest);
        fixture.set(2, c.maximum);
        const double k = c.fadeMs != 0 ? 1.0 / (c.fadeMs * rate * 0.001) : 1.0;
        double peak = 1;
        std::vector<double> want(in.size());
        for (size_t n = 0; n < in.size(); n += channels) {
            peak = std::fmax(peak - k, double(c.lowest));
            for (int ch = 0; ch < channels; ++ch)
                peak = std::fmax(peak, std::fabs(in[n + ch]));
            for (int ch = 0; ch < channels; ++ch)
                want[n + ch] = in[n + ch] * std::fmin(double(c.maximum), 1 / peak);
        }
        ExpectNear(fixture.run(in, channels), want, "normalize", 1e-4);
    }
}

TEST(SmxDynamicsEffect, DistortionShapesEveryActiveSampleOnBothPaths) {
    const float levels[] = {0, 0.5f, 0.9f, 1};
    const bool had = ProcessorHasSse();
    for (bool sse : {false, true}) {
        PcmSetSse(sse);
        // The vector path's reciprocal carries about 12 bits.
        const double tolerance = sse ? 1e-3 : 1e-6;
        for (float level : levels) {
            EffectFixture fixture(DistortionDescription());
            fixture.set(0, level);
            const double k = level < 1 ? 2 * level / (1 - level) : 19994.682;
            for (uint32_t frames : {1u, 3u, 7u}) {
                std::vector<float> in(frames * 3);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = float(-0.8 + 0.23 * double(i));
                const std::vector<float> out = fixture.run(in, 3, 0x0003);
                for (size_t i = 0; i < in.size(); ++i) {
                    if (i % 3 == 2) {
                        ASSERT_EQ(out[i], in[i]) << "inactive channel, level " << level;
                        continue;
                    }
                    const double want = (1 + k) * in[i] / (1 + k * std::fabs(in[i]));
                    ASSERT_NEAR(out[i], want, tolerance * (1 + std::fabs(want)))
                        << "sse " << sse << " level " << level << " sample " << i;
                }
            }
        }
    }
    PcmSetSse(had);
}

} // namespace
