#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/lib/sfx/foreverb/asfxdsp.h"
#include "external/smx/src/smx_dsp_effect.h"
#include "external/smx/src/smx_dsp_effecttest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Smx;

namespace {

std::vector<float> Tone(size_t frames, int channels) {
    std::vector<float> in(frames * size_t(channels));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * float(std::sin(0.031 * double(i)));
    return in;
}

double Energy(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += double(x[i]) * x[i];
    return sum;
}

TEST(SmxSfxReverb, BuiltInTypesRegisterInTheirOrder) {
    const struct {
        int type;
        const char* name;
    } types[] = {{2, "SMX Oscillator"},      {3, "SMX Lowpass"},        {4, "SMX IT Lowpass"},
                 {19, "SMX Lowpass Simple"}, {5, "SMX Highpass"},       {6, "SMX Echo"},
                 {7, "SMX Flange"},          {8, "SMX Distortion"},     {9, "SMX Normalize"},
                 {10, "SMX ParamEQ"},        {11, "SMX Pitch Shifter"}, {12, "SMX Chorus"},
                 {13, "SMX Reverb"},         {16, "SMX IT Echo"},       {17, "SMX Compressor"},
                 {18, "SFX Reverb"}};
    for (const auto& t : types) {
        const DSPUnitDescription* description = EffectDescriptionByType(t.type);
        ASSERT_NE(description, nullptr) << t.name;
        EXPECT_STREQ(description->name, t.name);
        EXPECT_EQ(description->version, 0x10100u);
    }
    EXPECT_EQ(EffectDescriptionByType(14), nullptr);
}

TEST(SmxSfxReverb, RotationIsIdentityAtNoDiffusionAndOrthonormalAtFull) {
    for (float diffusion : {0.0f, 100.0f, 37.0f}) {
        const double theta = diffusion / 100.0 * 3.14159265358979 / 4.0;
        const float a = float(std::tan(theta));
        const double normaliser = std::pow(std::cos(theta), 3);
        float columns[SFX_LATE_LINES][SFX_LATE_LINES];
        for (int c = 0; c < SFX_LATE_LINES; ++c) {
            float z[SFX_LATE_LINES] = {};
            z[c] = float(normaliser);
            SfxRotate(z, a);
            std::memcpy(columns[c], z, sizeof(z));
        }
        for (int c = 0; c < SFX_LATE_LINES; ++c) {
            for (int d = 0; d < SFX_LATE_LINES; ++d) {
                double dot = 0;
                for (int k = 0; k < SFX_LATE_LINES; ++k)
                    dot += double(columns[c][k]) * columns[d][k];
                EXPECT_NEAR(dot, c == d ? 1.0 : 0.0, 1e-5)
                    << "diffusion " << diffusion << " columns " << c << ", " << d;
                if (diffusion == 0.0f) {
                    EXPECT_EQ(columns[c][d], c == d ? 1.0f : 0.0f);
                }
                if (diffusion == 100.0f) { // a Hadamard matrix: every entry +-2^-1.5
                    EXPECT_NEAR(std::fabs(columns[c][d]), std::pow(2.0, -1.5), 1e-6);
                }
            }
        }
    }
}

TEST(SmxSfxReverb, DefaultsLeaveTheDryInputAlmostAlone) {
    EffectFixture fixture(SfxReverbDescription());
    ASSERT_NE(fixture.unit, nullptr);
    const std::vector<float> in = Tone(4096, 2);
    const std::vector<float> out = fixture.run(in, 2);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 1e-4) << "sample " << i;
}

TEST(SmxSfxReverb, ChangesApplyAtTheNextBlockExceptTheDryLevel) {
    EffectFixture fixture(SfxReverbDescription());
    float value = 0;
    char text[32] = {};
    fixture.set(4, 7.5f);
    fixture.set(0, -600);
    fixture.unit->getParameter(4, &value, text, sizeof(text));
    EXPECT_FLOAT_EQ(value, 1.0f) << "the decay applies with the next block";
    fixture.unit->getParameter(0, &value, text, sizeof(text));
    EXPECT_FLOAT_EQ(value, -600.0f);
    fixture.run(Tone(256, 2), 2);
    fixture.unit->getParameter(4, &value, text, sizeof(text));
    EXPECT_FLOAT_EQ(value, 7.5f);
    fixture.set(1, -1234.4f);
    fixture.run(Tone(256, 2), 2);
    fixture.unit->getParameter(1, &value, text, sizeof(text));
    EXPECT_FLOAT_EQ(value, -1234.0f);
    EXPECT_STREQ(text, "-1234");
    EXPECT_EQ(fixture.unit->getParameter(15, &value, text, sizeof(text)), ResultInvalidParam);
}

// A unit with an audible room: no dry path, full reverb, no high-frequency damping.
void Audible(EffectFixture& fixture, float decay) {
    fixture.set(0, -10000);
    fixture.set(1, 0);
    fixture.set(5, 1);
    fixture.set(8, 0);
    fixture.set(4, decay);
}

// A changed gain moves from its old value to its new one across the next block: the first
// reflection, arriving part of the way in, comes out at the blend of the two settled levels.
TEST(SmxSfxReverb, ChangesCrossfadeAcrossTheNextBlock) {
    constexpr uint32_t BLOCK = 256;
    const auto run = [](float fromMb, float toMb) {
        ASfxDsp dsp;
        EXPECT_EQ(dsp.Init(48000), 0);
        dsp.Clear();
        dsp.SetReverbGain(-100000); // the reflections alone
        dsp.SetReflectionsGain(fromMb);
        dsp.SetReflectionsDelay(64.0f / 48000.0f);
        dsp.Settle();
        dsp.SetReflectionsGain(toMb);
        std::vector<float> in(BLOCK), out(BLOCK);
        in[0] = 1.0f;
        dsp.Process(in.data(), out.data(), BLOCK, 1, 1, 0.0f);
        dsp.Release();
        return out;
    };
    const std::vector<float> from = run(-600, -600), to = run(0, 0), faded = run(-600, 0);
    uint32_t first = 0;
    while (first < BLOCK && std::fabs(to[first]) < 1e-6f)
        ++first;
    ASSERT_GT(first, 0u);
    ASSERT_LT(first, BLOCK) << "no reflection within the block";
    const float weight = float(first) / float(BLOCK);
    const float blend = from[first] * (1.0f - weight) + to[first] * weight;
    EXPECT_NEAR(faded[first], blend, 1e-5f * std::fabs(to[first]))
        << "frame " << first << " of the block: from " << from[first] << " to " << to[first];
    EXPECT_GT(std::fabs(to[first] - faded[first]), 1e-3f * std::fabs(to[first]))
        << "the new gain applied at once";
}

TEST(SmxSfxReverb, TailFallsSixtyDecibelsOverTheDecayTime) {
    const int rate = 48000;
    EffectFixture fixture(SfxReverbDescription(), rate);
    Audible(fixture, 1.0f);
    fixture.run(std::vector<float>(256, 0.0f), 1); // applies the change
    std::vector<float> in(size_t(rate) * 2);
    in[0] = 1.0f;
    std::vector<float> out;
    for (size_t at = 0; at < in.size(); at += 4800) {
        const std::vector<float> part(in.begin() + long(at), in.begin() + long(at + 4800));
        const std::vector<float> done = fixture.run(part, 1);
        out.insert(out.end(), done.begin(), done.end());
    }
    const double early = Energy(out, size_t(0.3 * rate), size_t(0.4 * rate));
    const double late = Energy(out, size_t(1.3 * rate), size_t(1.4 * rate));
    ASSERT_GT(early, 0.0);
    EXPECT_NEAR(10.0 * std::log10(late / early), -60.0, 6.0);
}

TEST(SmxSfxReverb, RolloffIsSilentAndWideBlocksKeepOnlyTheDryPath) {
    EffectFixture plain(SfxReverbDescription()), rolled(SfxReverbDescription());
    Audible(plain, 2.0f);
    Audible(rolled, 2.0f);
    rolled.set(3, 6);
    const std::vector<float> in = Tone(2048, 2);
    EXPECT_EQ(plain.run(in, 2), rolled.run(in, 2));

    EffectFixture wide(SfxReverbDescription());
    Audible(wide, 2.0f);
    wide.set(0, -2000); // dry gain 0.1
    const std::vector<float> nine = Tone(512, 9);
    const std::vector<float> out = wide.run(nine, 9);
    for (size_t i = 0; i < nine.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], 0.1f * nine[i]) << "sample " << i;
}

TEST(SmxSfxReverb, SixChannelsUseTheirOwnLinesAndMaskingOffClearsTheTail) {
    for (bool maskOff : {false, true}) {
        EffectFixture fixture(SfxReverbDescription());
        Audible(fixture, 3.0f);
        fixture.run(Tone(8192, 6), 6);
        if (maskOff)
            fixture.run(Tone(256, 6), 6, 0);
        const std::vector<float> tail = fixture.run(std::vector<float>(4096 * 6, 0.0f), 6);
        const double energy = Energy(tail, 0, tail.size());
        // Only the denormal guard's 1e-15 offsets remain after a reset.
        if (maskOff) {
            EXPECT_LT(energy, 1e-20) << "a masked-off block resets the unit once";
        } else {
            EXPECT_GT(energy, 1e-6);
        }
        // Masked-off channels pass unchanged while others carry the reverb.
        const std::vector<float> in = Tone(256, 6);
        const std::vector<float> out = fixture.run(in, 6, 0x3);
        for (size_t f = 0; f < 256; ++f)
            for (size_t ch = 2; ch < 6; ++ch)
                ASSERT_EQ(out[f * 6 + ch], in[f * 6 + ch]);
    }
}

TEST(SmxSfxReverb, LongBlocksGrowTheWorkBuffer) {
    EffectFixture fixture(SfxReverbDescription());
    Audible(fixture, 1.0f);
    const std::vector<float> out = fixture.run(Tone(8192, 2), 2);
    EXPECT_GT(Energy(out, 4096, out.size()), 0.0);
}

} // namespace
