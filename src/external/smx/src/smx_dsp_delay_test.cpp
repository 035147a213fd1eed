#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsp_effecttest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Smx;

namespace {

// frames x channels of silence with value at (frame, channel).
std::vector<float> Impulse(size_t frames, int channels, float value = 1.0f, size_t at = 0,
                           int channel = 0) {
    std::vector<float> in(frames * size_t(channels));
    in[at * size_t(channels) + size_t(channel)] = value;
    return in;
}

float Sample(const std::vector<float>& block, int channels, size_t frame, int channel) {
    return block[frame * size_t(channels) + size_t(channel)];
}

TEST(SmxDelayEffect, CosineTableReadsByQuadrant) {
    const float* table = EffectCosTable();
    for (double turns = -1.5; turns <= 1.5; turns += 0.0371) {
        EXPECT_NEAR(EffectCos(table, float(turns)), std::cos(6.283185307179586 * turns), 4e-4)
            << "cos at " << turns;
        EXPECT_NEAR(EffectCos(table, float(turns - 0.25)), std::sin(6.283185307179586 * turns),
                    4e-4)
            << "sin at " << turns;
    }
    EXPECT_TRUE(std::isfinite(EffectCos(table, 1e30f)));
    EXPECT_TRUE(std::isfinite(EffectCos(table, NAN)));
}

TEST(SmxDelayEffect, EveryTypeStartsAtItsDefaults) {
    for (int type : {6, 7, 12, 13, 16}) {
        const DSPUnitDescription* description = EffectDescriptionByType(type);
        ASSERT_NE(description, nullptr) << "type " << type;
        EffectFixture fixture(description);
        ASSERT_NE(fixture.unit, nullptr) << description->name;
        for (int i = 0; i < description->parameterCount; ++i) {
            const DSPParameterInfo& info = description->parameters[i];
            float value = -99;
            char text[32] = {};
            ASSERT_EQ(fixture.unit->getParameter(i, &value, text, sizeof(text)), ResultOk);
            EXPECT_NEAR(value, info.defaultValue, 1e-5)
                << description->name << " parameter " << info.name;
        }
    }
}

TEST(SmxDelayEffect, ParameterTextsFollowTheirConventions) {
    struct Case {
        int type, index;
        float value;
        const char* text;
        float reported;
    } cases[] = {
        {6, 1, 0.25f, "25.0", 0.25f},  // Echo decay shows times 100
        {6, 0, 120, "120.00", 120},    //
        {6, 2, 3, "3", 3},             //
        {16, 0, 30, "30.0", 30},       // IT Echo reports the percentage it was given
        {16, 4, 1, "on", 1},           //
        {16, 4, 0.2f, "off", 0.2f},    //
        {7, 1, 0.5f, "50.0", 0.5f},    // Flange wet shows times 100
        {13, 0, 0.25f, "0.25", 0.25f}, // Reverb reports the unscaled value
        {13, 2, 0.5f, "0.50", 0.5f},   //
        {13, 5, 0.7f, "FREEZE", 1},    //
        {12, 5, 2.5f, "2.50", 2.5f},   // Chorus rate
    };
    for (const Case& c : cases) {
        EffectFixture fixture(EffectDescriptionByType(c.type));
        fixture.set(c.index, c.value);
        float value = -1;
        char text[32] = {};
        fixture.unit->getParameter(c.index, &value, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << "type " << c.type << " index " << c.index;
        EXPECT_NEAR(value, c.reported, 1e-5) << "type " << c.type << " index " << c.index;
    }
}

// Echo in double, with the line's 16-bit rounding: y = x dry + s wet, line = x + s decay.
std::vector<double> EchoReference(const std::vector<float>& in, int channels, size_t frames,
                                  double dry, double wet, double decay) {
    std::vector<double> out(in.size());
    std::vector<int> line(frames * size_t(channels));
    size_t position = 0;
    for (size_t n = 0; n < in.size() / size_t(channels); ++n) {
        for (int ch = 0; ch < channels; ++ch) {
            int& stored = line[position * size_t(channels) + size_t(ch)];
            const double s = float(stored) / 32767.0f;
            const double x = in[n * size_t(channels) + size_t(ch)];
            out[n * size_t(channels) + size_t(ch)] = x * dry + s * wet;
            const float v = float(x + s * decay);
            stored = v > 1 ? 32767 : v < -1 ? -32768 : int(v * 32767.0f);
        }
        position = (position + 1) % frames;
    }
    return out;
}

TEST(SmxDelayEffect, EchoRepeatsThroughItsSixteenBitLine) {
    const int rate = 8000, channels = 2;
    EffectFixture fixture(EchoDescription(), rate);
    fixture.set(0, 2); // 16 frames
    fixture.set(1, 0.5f);
    fixture.set(3, 0.8f);
    fixture.set(4, 0.6f);
    std::vector<float> in(100 * channels);
    in[0] = 1.0f;
    in[3] = -0.7f;
    in[40] = 0.9f;
    ExpectNear(fixture.run(in, channels), EchoReference(in, channels, 16, 0.8, 0.6, 0.5), "echo",
               1e-6);
}

TEST(SmxDelayEffect, EchoClampsAndPassesBlocksWiderThanItsLine) {
    EffectFixture loud(EchoDescription(), 8000);
    loud.set(0, 1); // 8 frames
    loud.set(1, 1);
    const std::vector<float> out = loud.run(Impulse(20, 2, 3.0f), 2);
    EXPECT_FLOAT_EQ(Sample(out, 2, 8, 0), 1.0f) << "the line holds at most full scale";

    EffectFixture narrow(EchoDescription(), 8000);
    narrow.set(2, 1); // a mono line
    const std::vector<float> in = Impulse(20, 2, 0.5f);
    EXPECT_EQ(narrow.run(in, 2), in);
}

TEST(SmxDelayEffect, EchoClearsChannelsWhoseMaskBitChanged) {
    for (bool toggle : {false, true}) {
        EffectFixture fixture(EchoDescription(), 8000);
        fixture.set(0, 2); // 16 frames
        fixture.run(Impulse(4, 2, 1.0f), 2, 0x3);
        fixture.run(std::vector<float>(8, 0.0f), 2, toggle ? 0x2 : 0x3);
        const std::vector<float> out = fixture.run(std::vector<float>(32, 0.0f), 2, 0x3);
        // The echo of frame 0 falls on frame 16, the ninth frame of the last block.
        EXPECT_EQ(Sample(out, 2, 8, 0), toggle ? 0.0f : 1.0f) << (toggle ? "toggled" : "steady");
    }
}

TEST(SmxDelayEffect, ItEchoFeedsBackPerSideAndIgnoresPanDelay) {
    const int rate = 8000, channels = 2;
    std::vector<float> in(60 * channels);
    in[0] = 1.0f;
    in[5] = 0.5f;
    std::vector<float> outputs[2];
    for (int pan = 0; pan < 2; ++pan) {
        EffectFixture fixture(ITEchoDescription(), rate);
        fixture.set(0, 40);   // wet 0.4
        fixture.set(1, 50);   // feedback 0.5
        fixture.set(2, 2);    // 16 frames left
        fixture.set(3, 1.25); // 10 frames right
        fixture.set(4, float(pan));
        outputs[pan] = fixture.run(in, channels);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    std::vector<double> want(in.size());
    const size_t lengths[] = {16, 10};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> line(lengths[s]);
        for (size_t n = 0, pos = 0; n < 60; ++n, pos = (pos + 1) % lengths[s]) {
            const double x = in[n * 2 + size_t(s)];
            want[n * 2 + size_t(s)] = x * 0.6 + 0.4 * line[pos];
            line[pos] = x + line[pos] * 0.5;
        }
    }
    ExpectNear(outputs[0], want, "IT echo", 1e-6);
}

void* RefuseAlloc(uint32_t, uint32_t) {
    return nullptr;
}

TEST(SmxDelayEffect, ItEchoSideWithoutLinePassesItsInput) {
    EffectFixture fixture(ITEchoDescription(), 8000);
    fixture.set(2, 2); // 16 frames each side
    fixture.set(3, 2);
    Pool().SetCallbacks(RefuseAlloc, nullptr, nullptr);
    const Result refused = fixture.unit->setParameter(2, 1000);
    Pool().SetCallbacks(nullptr, nullptr, nullptr);
    EXPECT_EQ(refused, ResultMemory);
    std::vector<float> in(40 * 2);
    in[0] = 1.0f;
    in[1] = 1.0f;
    const std::vector<float> out = fixture.run(in, 2);
    for (size_t n = 0; n < 40; ++n)
        EXPECT_EQ(Sample(out, 2, n, 0), Sample(in, 2, n, 0)) << "left frame " << n;
    EXPECT_FLOAT_EQ(Sample(out, 2, 16, 1), 0.5f) << "the right side still echoes";
}

TEST(SmxDelayEffect, ChorusTapsMeetHalfwayAlongTheLine) {
    const int rate = 8000;
    EffectFixture fixture(ChorusDescription(), rate);
    fixture.set(4, 4); // L = 2 x 32 = 64 frames
    fixture.set(5, 0); // no modulation
    fixture.set(6, 0); // no depth: every tap at L/2
    fixture.set(0, 0.5f);
    fixture.set(1, 0.2f);
    fixture.set(2, 0.3f);
    fixture.set(3, 0.1f);
    fixture.set(7, 0.5f);
    const std::vector<float> out = fixture.run(Impulse(100, 1, 0.5f), 1);
    EXPECT_NEAR(out[0], 0.5 * 0.5 * 32768.0 / 32767.0, 1e-6);
    // The line took feedback x A (the dry part included) + x x 32767, truncated to 16 bits.
    const double stored = std::trunc(0.5 * (0.5 * 0.5 * 32768.0) + 0.5 * 32767.0);
    const double first = 0.6 * stored;
    EXPECT_NEAR(out[32], first / 32767.0, 1e-6) << "the taps sum at L/2";
    // The taps fed back at L/2, truncated again, and come round another L/2 later.
    EXPECT_NEAR(out[64], 0.6 * std::trunc(0.5 * first) / 32767.0, 1e-6);
    for (size_t n : {1u, 31u, 33u, 63u, 65u})
        EXPECT_EQ(out[n], 0.0f) << "frame " << n;
}

TEST(SmxDelayEffect, FlangeWrapsLoudInputWhereChorusAndEchoClamp) {
    EffectFixture flange(FlangeDescription(), 8000);
    flange.set(0, 0); // wet only
    flange.set(1, 1);
    flange.set(3, 0);
    const std::vector<float> out = flange.run(Impulse(200, 1, 1.0f), 1);
    float lowest = 0, highest = 0;
    for (float v : out) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, -0.4f) << "1.0 becomes -32768 in the line";
    EXPECT_LE(highest, 0.0f);

    EffectFixture chorus(ChorusDescription(), 8000);
    chorus.set(0, 0);
    chorus.set(5, 0);
    const std::vector<float> chorused = chorus.run(Impulse(200, 1, 1.0f), 1);
    for (float v : chorused)
        EXPECT_GE(v, 0.0f);
}

TEST(SmxDelayEffect, FlangeHoldsBlocksOfTheMaximumInputChannels) {
    // Output is stereo but blocks may carry sixteen channels.
    EffectFixture fixture(FlangeDescription(), 48000, 16);
    std::vector<float> in(512 * 16);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(std::sin(0.01 * double(i)));
    const std::vector<float> out = fixture.run(in, 16);
    EXPECT_NE(out, in);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(SmxReverbEffect, FirstEchoLeavesTheShortestCombOnEachSide) {
    EffectFixture fixture(ReverbDescription(), 48000);
    fixture.set(2, 0.5f); // wet 1.5 once scaled
    fixture.set(3, 0);    // no dry
    fixture.set(4, 1);    // full width: no cross-feed
    std::vector<float> in(1200 * 2);
    in[0] = 1.0f;
    in[1] = 0.5f;
    const std::vector<float> out = fixture.run(in, 2);
    const double first = 0.015 * 1.5 * 1.5; // gain x (L + R) x wet1, through four sign flips
    for (size_t n = 0; n < 1116; ++n)
        ASSERT_EQ(Sample(out, 2, n, 0), 0.0f) << "frame " << n;
    EXPECT_NEAR(Sample(out, 2, 1116, 0), first, 1e-7);
    for (size_t n = 0; n < 1139; ++n)
        ASSERT_EQ(Sample(out, 2, n, 1), 0.0f) << "frame " << n;
    EXPECT_NEAR(Sample(out, 2, 1139, 1), first, 1e-7);
}

TEST(SmxReverbEffect, DryOnlyPassesAndMasksChooseTheWrittenSide) {
    EffectFixture fixture(ReverbDescription(), 48000);
    fixture.set(2, 0);
    fixture.set(3, 0.5f); // dry 1 once scaled
    std::vector<float> in(64 * 3);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 7) * 0.1f - 0.3f;
    EXPECT_EQ(fixture.run(in, 3, 0x7), in);
    // Only the left bit: right and the third channel pass unchanged.
    EffectFixture second(ReverbDescription(), 48000);
    const std::vector<float> out = second.run(in, 3, 0x1);
    for (size_t n = 0; n < 64; ++n) {
        EXPECT_EQ(Sample(out, 3, n, 1), Sample(in, 3, n, 1));
        EXPECT_EQ(Sample(out, 3, n, 2), Sample(in, 3, n, 2));
    }
    const std::vector<float> mono = second.run(Impulse(64, 1, 0.5f), 1, 0x1);
    EXPECT_EQ(mono.size(), 64u);
}

double Energy(const std::vector<float>& block) {
    double sum = 0;
    for (float v : block)
        sum += double(v) * v;
    return sum;
}

TEST(SmxReverbEffect, FreezeHoldsTheTailAndNormalLetsItDecay) {
    std::vector<float> noise(4096 * 2);
    uint32_t seed = 7;
    for (float& v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    const std::vector<float> silence(noise.size(), 0.0f);
    // Two units with one history: frozen, one hears more noise and the other silence.
    EffectFixture fed(ReverbDescription(), 48000), quiet(ReverbDescription(), 48000);
    for (EffectFixture* fixture : {&fed, &quiet}) {
        fixture->set(3, 0);
        fixture->run(noise, 2);
        fixture->set(5, 1); // FREEZE
    }
    const std::vector<float> heard = fed.run(noise, 2);
    EXPECT_EQ(heard, quiet.run(silence, 2)) << "a frozen reverb takes no new input";
    const double held1 = Energy(heard);
    for (int i = 0; i < 10; ++i)
        quiet.run(silence, 2);
    const double held2 = Energy(quiet.run(silence, 2));
    EXPECT_GT(held1, 0.0);
    EXPECT_NEAR(held2 / held1, 1.0, 0.3) << "a frozen tail keeps its energy";
    quiet.set(5, 0); // back to NORMAL: the buffers stay and decay
    const double first = Energy(quiet.run(silence, 2));
    EXPECT_GT(first, 0.1 * held1) << "switching mode does not clear the tail";
    for (int i = 0; i < 20; ++i)
        quiet.run(silence, 2);
    EXPECT_LT(Energy(quiet.run(silence, 2)), 0.001 * first);
}

} // namespace
