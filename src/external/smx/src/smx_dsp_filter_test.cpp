#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsp_effecttest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Smx;

namespace {

const double PI = 3.14159265358979323846;

std::vector<float> Signal(size_t frames, int channels) {
    std::vector<float> in(frames * size_t(channels));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.6 * std::sin(0.05 * double(i)) + 0.3 * std::sin(1.9 * double(i)));
    return in;
}

// Direct form I in double: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0, per channel.
std::vector<double> Biquad(const std::vector<float>& in, int channels, const double b[3],
                           const double a[3]) {
    std::vector<double> out(in.size());
    for (int ch = 0; ch < channels; ++ch) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t n = size_t(ch); n < in.size(); n += size_t(channels)) {
            const double x = in[n];
            const double y = (b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2) / a[0];
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out[n] = y;
        }
    }
    return out;
}

TEST(SmxFilterEffect, BiquadsFollowTheirCoefficientFormulas) {
    struct Case {
        const DSPUnitDescription* description;
        int rate;
        float p0, p1, p2;
        int channels;
    } cases[] = {
        {ParamEQDescription(), 48000, 1000, 1, 2.5f, 2},
        {ParamEQDescription(), 44100, 300, 3, 0.2f, 6},
        {HighpassDescription(), 48000, 2000, 1, 0, 1},
        {HighpassDescription(), 44100, 500, 4, 0, 2},
    };
    for (const Case& c : cases) {
        EffectFixture fixture(c.description, c.rate);
        fixture.set(0, c.p0);
        fixture.set(1, c.p1);
        const bool eq = c.description == ParamEQDescription();
        if (eq)
            fixture.set(2, c.p2);
        const std::vector<float> in = Signal(300, c.channels);
        const double w = 2 * PI * c.p0 / c.rate;
        double b[3], a[3];
        if (eq) {
            const double alpha = std::sin(w) * c.p1 / 2, g = c.p2;
            b[0] = 1 + alpha * g, b[1] = -2 * std::cos(w), b[2] = 1 - alpha * g;
            a[0] = 1 + alpha / g, a[1] = -2 * std::cos(w), a[2] = 1 - alpha / g;
        } else {
            const double alpha = std::sin(w) / (2 * c.p1), cw = std::cos(w);
            b[0] = b[2] = (1 + cw) / 2, b[1] = -(1 + cw);
            a[0] = 1 + alpha, a[1] = -2 * cw, a[2] = 1 - alpha;
        }
        ExpectNear(fixture.run(in, c.channels), Biquad(in, c.channels, b, a),
                   fixture.unit->description().name, 2e-4);
    }
}

TEST(SmxFilterEffect, OnePoleAndTrackerLowpassesFollowTheirRecursions) {
    const int rate = 44100;
    const std::vector<float> in = Signal(400, 2);
    for (float cutoff : {800.0f, 16000.0f}) {
        EffectFixture simple(LowpassSimpleDescription(), rate);
        simple.set(0, cutoff);
        const double knee = rate / PI;
        const double a = cutoff <= knee ? (1.0 / rate) / (1.0 / rate + 1.0 / (2 * PI * cutoff))
                                        : (cutoff - knee) / ((22000 - knee) * 3) + 2.0 / 3;
        std::vector<double> want(in.size());
        for (int ch = 0; ch < 2; ++ch) {
            double s1 = 0, s2 = 0;
            for (size_t n = size_t(ch); n < in.size(); n += 2) {
                s1 = a * in[n] + (1 - a) * s1;
                s2 = a * s1 + (1 - a) * s2;
                want[n] = s2;
            }
        }
        ExpectNear(simple.run(in, 2), want, "lowpass simple", 2e-4);
    }
    for (float resonance : {1.0f, 60.0f}) {
        EffectFixture tracker(ITLowpassDescription(), rate);
        tracker.set(0, 3000);
        tracker.set(1, resonance);
        const double fc = 2 * PI / rate * 3000, d = 2 * std::pow(10.0, -resonance * 0.1875 / 20);
        const double e0 = std::fmin((1 - d) * fc, 2.0), h = 1 / (fc * fc), l = (d - e0) / fc;
        const double m = 1 + l + h, g = 1 / m, b1 = (l + 2 * h) / m, b2 = -h / m;
        EXPECT_NEAR(g, 1 - b1 - b2, 1e-9) << "unity gain at DC";
        std::vector<double> want(in.size());
        for (int ch = 0; ch < 2; ++ch) {
            double y1 = 0, y2 = 0;
            for (size_t n = size_t(ch); n < in.size(); n += 2) {
                const double y = g * in[n] + b1 * y1 + b2 * y2;
                y2 = y1, y1 = y;
                want[n] = y;
            }
        }
        ExpectNear(tracker.run(in, 2), want, "IT lowpass", 2e-4);
    }
}

// Amplitude of the last part of a long sine of frequency f through the unit.
double SteadyAmplitude(EffectFixture& fixture, double f, int rate) {
    std::vector<float> in(size_t(rate) / 4);
    for (size_t n = 0; n < in.size(); ++n)
        in[n] = float(std::sin(2 * PI * f * double(n) / rate));
    const std::vector<float> out = fixture.run(in, 1);
    double peak = 0;
    for (size_t n = out.size() / 2; n < out.size(); ++n)
        peak = std::fmax(peak, std::fabs(out[n]));
    return peak;
}

TEST(SmxFilterEffect, FourPoleLowpassHasUnityDcAndHalfPowerAtCutoff) {
    const int rate = 48000;
    EffectFixture fixture(LowpassDescription(), rate);
    fixture.set(0, 2000);
    fixture.set(1, 1);
    const std::vector<float> dc(4000, 0.5f);
    EXPECT_NEAR(fixture.run(dc, 1).back(), 0.5, 1e-4);
    // Sections 0.765367 and 1.847759 at Q 1 make a Butterworth: |H| = 1/sqrt(2) at the cutoff.
    EXPECT_NEAR(SteadyAmplitude(fixture, 2000, rate), std::sqrt(0.5), 0.01);
    EXPECT_LT(SteadyAmplitude(fixture, 8000, rate), 0.01);
    // More resonance lifts the response at the cutoff above the pass band.
    fixture.set(1, 4);
    EXPECT_GT(SteadyAmplitude(fixture, 2000, rate), 1.5);
}

TEST(SmxFilterEffect, ExtremeCutoffsPassOrSilence) {
    const std::vector<float> in = Signal(64, 2);
    EffectFixture highTop(HighpassDescription(), 48000);
    highTop.set(0, 22000);
    EXPECT_EQ(highTop.run(in, 2), std::vector<float>(in.size(), 0.0f)) << "highpass at 22000";
    EffectFixture highBottom(HighpassDescription(), 48000);
    highBottom.set(0, 1);
    EXPECT_EQ(highBottom.run(in, 2), in) << "highpass below 2 Hz";
    EffectFixture simpleTop(LowpassSimpleDescription(), 48000);
    simpleTop.set(0, 22000);
    EXPECT_EQ(simpleTop.run(in, 2), in) << "lowpass simple at 22000";
}

TEST(SmxFilterEffect, ChangeAppliesAtTheNextBlockAndResetClearsHistory) {
    const std::vector<float> in = Signal(128, 1);
    EffectFixture a(LowpassSimpleDescription(), 48000);
    EffectFixture b(LowpassSimpleDescription(), 48000);
    a.set(0, 500);
    b.set(0, 500);
    const std::vector<float> first = a.run(in, 1);
    b.run(in, 1);
    EXPECT_EQ(b.unit->reset(), ResultOk);
    EXPECT_EQ(b.run(in, 1), first) << "reset leaves the state of a fresh unit";
    a.set(0, 22000);
    EXPECT_EQ(a.run(in, 1), in) << "the new cutoff holds from the next block";
}

TEST(SmxFilterEffect, HighpassForgetsItsHistoryOnlyOnALargeCutoffJump) {
    const std::vector<float> in = Signal(64, 2);
    struct Case {
        float to;
        bool cleared;
    } cases[] = {{6500, true}, {3000, true}, {5900, false}};
    for (const Case& c : cases) {
        EffectFixture used(HighpassDescription(), 48000);
        used.set(0, 5000);
        used.run(in, 2);
        used.set(0, c.to);
        EffectFixture fresh(HighpassDescription(), 48000);
        fresh.set(0, c.to);
        EXPECT_EQ(used.run(in, 2) == fresh.run(in, 2), c.cleared) << "5000 -> " << c.to << " Hz";
    }
}

} // namespace

// Each unit keeps its own guard against denormals: two units taking turns, as two systems
// mixing on two threads would, give each the very output it gives alone. Silence shows the
// guard itself, and blocks of 7 frames flip it an odd number of times.
TEST(SmxFilterEffect, EachUnitKeepsItsOwnDenormalGuard) {
    const std::vector<float> silence(7, 0.0f);
    std::vector<std::vector<float>> alone;
    {
        EffectFixture solo(LowpassDescription());
        for (int block = 0; block < 4; ++block)
            alone.push_back(solo.run(silence, 1));
    }
    EffectFixture first(LowpassDescription()), second(HighpassDescription());
    for (int block = 0; block < 4; ++block) {
        const std::vector<float> out = first.run(silence, 1);
        second.run(silence, 1);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(std::signbit(out[i]), std::signbit(alone[size_t(block)][i]))
                << "block " << block << " frame " << i;
        ASSERT_EQ(out, alone[size_t(block)]) << "block " << block;
    }
}
