#include "external/smx/src/smx_dsp_effect.h"

#include "external/smx/src/smx_dsp_effecttest.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace Smx;

namespace {

struct BuiltIn {
    int type;
    const char* name;
    int channels;
    bool hasReset;
};

const BuiltIn s_builtIns[] = {
    {2, "SMX Oscillator", 1, false},  {3, "SMX Lowpass", 0, false},
    {4, "SMX IT Lowpass", 0, true},   {19, "SMX Lowpass Simple", 0, true},
    {5, "SMX Highpass", 0, true},     {8, "SMX Distortion", 0, true},
    {9, "SMX Normalize", 0, true},    {10, "SMX ParamEQ", 0, true},
    {17, "SMX Compressor", 0, false},
};

TEST(SmxEffect, CreateByTypeMakesEachBuiltInWithItsDefaults) {
    SystemI* system = nullptr;
    ASSERT_EQ(SystemI::create(&system), ResultOk);
    system->setSoftwareChannels(0);
    ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND_NRT), ResultOk);
    ASSERT_EQ(system->init(0, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    for (const BuiltIn& b : s_builtIns) {
        DSPI* unit = nullptr;
        ASSERT_EQ(system->createDspByType(b.type, &unit), ResultOk) << b.name;
        char name[32] = {};
        uint32_t version = 0;
        int channels = -1;
        unit->getInfo(name, &version, &channels);
        EXPECT_STREQ(name, b.name);
        EXPECT_EQ(version, 0x10100u) << b.name;
        EXPECT_EQ(channels, b.channels) << b.name;
        EXPECT_EQ(unit->description().kind, DSPKIND_FILTER) << b.name;
        const DSPUnitDescription& d = unit->description();
        for (int i = 0; i < d.parameterCount; ++i) {
            float value = -1234.0f;
            EXPECT_EQ(unit->getParameter(i, &value, nullptr, 0), ResultOk);
            EXPECT_FLOAT_EQ(value, d.parameters[i].defaultValue) << b.name << " parameter " << i;
            EXPECT_NE(d.parameters[i].description, nullptr);
        }
        EXPECT_EQ(unit->reset() == ResultNoCodec, !b.hasReset) << b.name;
        unit->release(true);
    }
    system->release();
}

TEST(SmxEffect, SetClampsAndGetFormatsItsText) {
    struct Case {
        int type;
        int rate;
        int index;
        float value;
        float stored;
        const char* text;
    } cases[] = {
        {17, 48000, 0, -12.5f, -12.5f, "-12.50"},
        {17, 48000, 1, 5.0f, 10.0f, "10.00"}, // below the attack range
        {8, 48000, 0, 2.0f, 1.0f, "1.00"},    // above the level range
        {9, 48000, 1, -1.0f, 0.0f, "0.00"},
        {2, 48000, 0, 4.0f, 4.0f, "triangle"},
        {2, 48000, 0, 2.7f, 2.0f, "saw up"}, // the waveform is truncated
        {2, 48000, 0, 5.0f, 5.0f, "noise"},
        {2, 48000, 1, 440.0f, 440.0f, "440.00"},
        {10, 44100, 0, 22000.0f, 21950.0f, "21950.00"}, // centre kept 100 Hz below Nyquist
        {5, 40000, 0, 21000.0f, 19990.0f, "19990.00"},  // cutoff kept 10 Hz below Nyquist
        {5, 48000, 0, 30000.0f, 22000.0f, "22000.00"},
        {4, 48000, 1, 200.0f, 127.0f, "127.00"},
    };
    for (const Case& c : cases) {
        EffectFixture fixture(EffectDescriptionByType(c.type), c.rate);
        ASSERT_NE(fixture.unit, nullptr);
        fixture.set(c.index, c.value);
        float value = 0;
        char text[32] = {};
        fixture.unit->getParameter(c.index, &value, text, sizeof(text));
        EXPECT_FLOAT_EQ(value, c.stored) << "type " << c.type << " index " << c.index;
        EXPECT_STREQ(text, c.text) << "type " << c.type << " index " << c.index;
    }
}

TEST(SmxEffect, MaskSelectsChannelsAndCopiesTheRestExactly) {
    const int channels = 18;
    std::vector<float> in(size_t(channels) * 40);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.9f * std::sin(0.37f * float(i)) + 1e-7f * float(i % 5);
    for (const BuiltIn& b : s_builtIns) {
        if (b.channels)
            continue;
        EffectFixture fixture(EffectDescriptionByType(b.type));
        ASSERT_NE(fixture.unit, nullptr) << b.name;
        if (b.type == 17)
            fixture.set(0, -20.0f); // at 0 dB the compressor passes anything within ±1
        EXPECT_EQ(fixture.run(in, channels, 0), in) << b.name << " with no channel selected";
        const std::vector<float> out = fixture.run(in, channels, 0x0005);
        bool changed = false;
        for (size_t i = 0; i < in.size(); ++i) {
            const int ch = int(i % channels);
            if (ch == 0 || ch == 2)
                changed = changed || out[i] != in[i];
            else
                ASSERT_EQ(out[i], in[i]) << b.name << " channel " << ch;
        }
        EXPECT_TRUE(changed) << b.name << " left its selected channels alone";
        std::vector<float> untouched(4, 3.0f);
        EXPECT_EQ(fixture.unit->description().read(&fixture.unit->m_state, nullptr,
                                                   untouched.data(), 2, 2, 2),
                  ResultOk);
        EXPECT_EQ(untouched, std::vector<float>(4, 3.0f)) << b.name << " wrote without input";
    }
}

} // namespace
