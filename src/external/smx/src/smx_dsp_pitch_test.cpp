#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsp_effecttest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Smx;

namespace {

const double TWO_PI = 6.283185307179586;

std::vector<float> Tone(size_t frames, int channels, double hz, int rate, float amplitude) {
    std::vector<float> in(frames * size_t(channels));
    for (size_t n = 0; n < frames; ++n)
        for (int ch = 0; ch < channels; ++ch)
            in[n * size_t(channels) + size_t(ch)] =
                amplitude * float(std::sin(TWO_PI * hz * double(n) / rate + ch));
    return in;
}

// Runs frames through the unit in blocks of 256, as the mixer would.
std::vector<float> RunBlocks(EffectFixture& fixture, const std::vector<float>& in, int channels) {
    std::vector<float> out;
    const size_t block = 256 * size_t(channels);
    for (size_t at = 0; at < in.size(); at += block) {
        const std::vector<float> part(in.begin() + long(at),
                                      in.begin() + long(std::min(in.size(), at + block)));
        const std::vector<float> done = fixture.run(part, channels);
        out.insert(out.end(), done.begin(), done.end());
    }
    return out;
}

double Power(const std::vector<float>& x, size_t from, double hz, int rate) {
    double re = 0, im = 0;
    for (size_t n = from; n < x.size(); ++n) {
        re += x[n] * std::cos(TWO_PI * hz * double(n) / rate);
        im += x[n] * std::sin(TWO_PI * hz * double(n) / rate);
    }
    return re * re + im * im;
}

TEST(SmxPitchEffect, ParametersSnapToTheirSteps) {
    struct Case {
        int index;
        float value, reported;
    } cases[] = {{1, 300, 512}, {1, 100, 256}, {1, 5000, 4096}, {1, 2048, 2048},
                 {2, 32, 4},    {2, 1, 4},     {3, 2.7f, 2},    {0, 1.5f, 1.5f}};
    for (const Case& c : cases) {
        EffectFixture fixture(PitchShiftDescription());
        fixture.set(c.index, c.value);
        float value = 0;
        char text[32] = {};
        fixture.unit->getParameter(c.index, &value, text, sizeof(text));
        EXPECT_EQ(value, c.reported) << "index " << c.index << " set to " << c.value;
    }
}

TEST(SmxPitchEffect, UnitPitchGivesTheInputBackOneFrameLater) {
    const int rate = 48000;
    for (int size : {512, 1024, 2048}) {
        EffectFixture fixture(PitchShiftDescription(), rate);
        fixture.set(1, float(size));
        // Two tones of unrelated periods, so only the true delay lines them up.
        std::vector<float> in = Tone(8 * size_t(size), 1, 1234.5, rate, 0.3f);
        const std::vector<float> other = Tone(in.size(), 1, 3141.7, rate, 0.2f);
        for (size_t n = 0; n < in.size(); ++n)
            in[n] += other[n];
        const std::vector<float> out = RunBlocks(fixture, in, 1);
        // A sample waits N - N/4 frames in the input FIFO, then the last quarter hop of the
        // overlap-add: one whole frame in all.
        const size_t delay = size_t(size);
        double error = 0, signal = 0;
        // Hann windows at a quarter hop sum their squares to 1.5: the gain the output keeps.
        for (size_t n = 2 * size_t(size); n < out.size(); ++n) {
            const double want = 1.5 * in[n - delay];
            error += (out[n] - want) * (out[n] - want);
            signal += want * want;
        }
        EXPECT_LT(std::sqrt(error / signal), 0.01) << "FFT size " << size;
    }
}

TEST(SmxPitchEffect, PitchTwoMovesATestToneUpAnOctave) {
    const int rate = 48000;
    EffectFixture fixture(PitchShiftDescription(), rate);
    fixture.set(0, 2);
    const std::vector<float> out = RunBlocks(fixture, Tone(16384, 1, 1000, rate, 0.5f), 1);
    EXPECT_GT(Power(out, 4096, 2000, rate), 100 * Power(out, 4096, 1000, rate));
}

TEST(SmxPitchEffect, SilentBlocksAreZeroAndWideBlocksPass) {
    EffectFixture fixture(PitchShiftDescription(), 48000);
    RunBlocks(fixture, Tone(4096, 2, 440, 48000, 0.8f), 2);
    std::vector<float> quiet(256 * 2, 1e-6f);
    const std::vector<float> out = fixture.run(quiet, 2);
    for (float v : out)
        ASSERT_EQ(v, 0.0f) << "sound still in the FIFOs does not leak into a silent block";

    EffectFixture mono(PitchShiftDescription(), 48000);
    mono.set(3, 1);
    const std::vector<float> stereo = Tone(256, 2, 440, 48000, 0.8f);
    EXPECT_EQ(mono.run(stereo, 2), stereo);
}

// Each unit keeps its own window, FIFOs and FFT scratch: two shifters of different sizes fed
// block by block in turn give what each gives alone.
TEST(SmxPitchEffect, TwoUnitsTakingTurnsMatchEachAlone) {
    const int rate = 48000;
    struct Setup {
        float pitch, fftSize;
        int channels;
        double hz;
    };
    const Setup setups[2] = {{1.5f, 512, 2, 700}, {0.75f, 2048, 1, 1900}};
    std::vector<float> inputs[2], alone[2], turns[2];
    for (int u = 0; u < 2; ++u) {
        inputs[u] = Tone(8192, setups[u].channels, setups[u].hz, rate, 0.4f);
        EffectFixture fixture(PitchShiftDescription(), rate);
        fixture.set(0, setups[u].pitch);
        fixture.set(1, setups[u].fftSize);
        alone[u] = RunBlocks(fixture, inputs[u], setups[u].channels);
    }
    EffectFixture first(PitchShiftDescription(), rate), second(PitchShiftDescription(), rate);
    EffectFixture* units[2] = {&first, &second};
    for (int u = 0; u < 2; ++u) {
        units[u]->set(0, setups[u].pitch);
        units[u]->set(1, setups[u].fftSize);
    }
    for (size_t frame = 0; frame < 8192; frame += 256) {
        for (int u = 0; u < 2; ++u) {
            const size_t width = size_t(setups[u].channels);
            const std::vector<float> block(inputs[u].begin() + long(frame * width),
                                           inputs[u].begin() + long((frame + 256) * width));
            const std::vector<float> done = units[u]->run(block, setups[u].channels);
            turns[u].insert(turns[u].end(), done.begin(), done.end());
        }
    }
    for (int u = 0; u < 2; ++u) {
        ASSERT_EQ(turns[u].size(), alone[u].size());
        size_t differ = 0;
        for (size_t i = 0; i < turns[u].size(); ++i)
            differ += turns[u][i] != alone[u][i];
        EXPECT_EQ(differ, 0u) << "unit " << u
                              << " changed when another unit ran between its blocks";
        float peak = 0;
        for (float v : alone[u])
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f) << "unit " << u << " produced nothing to compare";
    }
}

} // namespace
