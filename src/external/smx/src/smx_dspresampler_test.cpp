#include "external/smx/src/smx_dspresampler.h"

#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_resampler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Smx;

namespace {

constexpr uint32_t BLOCK = 16;

// The generator, which ends (zero-filling the rest of its block) once it has produced `limit`
// frames.
Result EndingGeneratorRead(DSPCallbackState* state, float* in, float* out, uint32_t length,
                           int inChannels, int outChannels) {
    TestGenerator* generator = static_cast<TestGenerator*>(state->pluginData);
    const uint32_t limit = 40;
    const uint32_t before = generator->produced;
    TestGeneratorRead(state, in, out, length, inChannels, outChannels);
    if (generator->produced < limit)
        return ResultOk;
    for (uint32_t n = limit > before ? limit - before : 0; n < length; ++n)
        for (int c = 0; c < outChannels; ++c)
            out[n * uint32_t(outChannels) + uint32_t(c)] = 0.0f;
    return ResultEndOfData;
}

struct Rig {
    SystemI system;
    TestGenerator generator;
    DSPResampler unit{&system};

    Rig(int channels, int method, bool ends = false) {
        system.m_outputRate = 48000;
        system.m_dspBlockLength = BLOCK;
        system.m_resampleMethod = method;
        generator.base = 0.01f;
        generator.step = 0.001f;
        DSPUnitDescription description = TestGeneratorDescription(channels);
        description.kind = DSPKIND_CODEC;
        if (ends)
            description.read = EndingGeneratorRead;
        EXPECT_EQ(unit.initFromDescription(&description), ResultOk);
        unit.m_state.pluginData = &generator;
    }
    ~Rig() { unit.release(false); }

    std::vector<float> read(uint32_t frames, int channels) {
        std::vector<float> all;
        // Odd request sizes, so that refills fall inside requests.
        for (uint32_t done = 0; done < frames;) {
            const uint32_t want = std::min(frames - done, 23u);
            // The network reads no idle unit: silence.
            if (unit.flags() & DSP_IDLE) {
                all.insert(all.end(), want * uint32_t(channels), 0.0f);
                done += want;
                continue;
            }
            std::vector<float> buffer(want * uint32_t(channels), 9.0f);
            float* out = nullptr;
            int got = 0;
            uint32_t length = want;
            EXPECT_EQ(unit.read(buffer.data(), &out, &length, channels, &got, 2), ResultOk);
            EXPECT_EQ(got, channels);
            all.insert(all.end(), out, out + want * uint32_t(channels));
            done += want;
        }
        return all;
    }
    float source(double frame, int channel) const {
        return float(generator.base + generator.step * frame + 0.001 * channel);
    }
};

} // namespace

TEST(SmxResamplerUnit, RingReproducesTheSourceAtEveryStepAndMethod) {
    struct Case {
        int method;
        float frequency;
        uint32_t skip; // frames whose six-point reads reach before the first block
    };
    const Case cases[] = {
        {RESAMPLE_LINEAR, 48000.0f, 0}, {RESAMPLE_LINEAR, 24000.0f, 0},
        {RESAMPLE_CUBIC, 30000.0f, 2},  {RESAMPLE_SPLINE, 36000.0f, 3},
        {RESAMPLE_SPLINE, 96000.0f, 2},
    };
    for (const Case& c : cases) {
        Rig rig(2, c.method);
        rig.unit.setFrequency(c.frequency);
        const uint32_t frames = 150; // several trips round the two-block ring
        const std::vector<float> out = rig.read(frames, 2);
        const uint64_t step = ResampleStep(c.frequency, 48000.0f);
        // The source is a ramp, which every method reproduces between its samples.
        for (uint32_t n = c.skip; n < frames; ++n)
            for (int k = 0; k < 2; ++k) {
                const double at = double(step * n) / 4294967296.0;
                ASSERT_NEAR(out[n * 2 + uint32_t(k)], rig.source(at, k), 2e-5)
                    << "method " << c.method << " at " << c.frequency << " Hz, frame " << n
                    << " channel " << k;
            }
        EXPECT_EQ(rig.unit.sourcePosition(), step * frames);
        EXPECT_FALSE(rig.unit.flags() & DSP_IDLE);
    }
}

TEST(SmxResamplerUnit, SourceEndIsFollowedBySilenceThenIdle) {
    Rig rig(1, RESAMPLE_LINEAR, true);
    rig.unit.setFrequency(48000.0f);
    const std::vector<float> out = rig.read(80, 1);
    for (uint32_t n = 0; n < 80; ++n) {
        const float want = n < 40 ? rig.source(n, 0) : 0.0f;
        ASSERT_NEAR(out[n], want, 1e-6) << "frame " << n;
    }
    EXPECT_TRUE(rig.unit.flags() & DSP_IDLE) << "a source that ended must leave the unit idle";
    const int reads = rig.generator.reads;
    rig.unit.setFlags(0, DSP_IDLE);
    rig.read(40, 1);
    EXPECT_EQ(rig.generator.reads, reads) << "an ended source must not be read again";
}

TEST(SmxResamplerUnit, PositionRestartsTheRingAndWrapsInTheLoop) {
    Rig rig(1, RESAMPLE_LINEAR);
    rig.unit.setFrequency(48000.0f);
    rig.unit.setPlayRegion(100, 20, 30, -1, 0x2);
    rig.read(40, 1);
    ASSERT_EQ(rig.unit.setPosition(45, false), ResultOk);
    const uint32_t next = rig.generator.produced;
    const std::vector<float> out = rig.read(10, 1);
    EXPECT_NEAR(out[0], rig.source(next, 0), 1e-6)
        << "the ring must restart with fresh source blocks";
    EXPECT_EQ(rig.unit.sourcePosition() >> 32, 25u)
        << "45 + 10 passes the loop end 49 and goes back by 30";
}

namespace {

Result FailingRead(DSPCallbackState*, float*, float*, uint32_t, int, int) {
    return ResultNetSocket;
}

} // namespace

TEST(SmxResamplerUnit, InputFedKindPlaysOnPastAFailedRead) {
    TestNetwork network(2, 2, 5, 64, 2);
    network.system.m_outputRate = 48000;
    DSPUnitDescription description = MixerDescription("SMX Resampler Unit");
    description.kind = DSPKIND_RESAMPLER;
    description.sampleFormat = 5; // float
    auto* unit = PoolNew<DSPResampler>(&network.system);
    ASSERT_EQ(unit->initFromDescription(&description), ResultOk);
    DSPUnitDescription failing = TestGeneratorDescription(1);
    failing.read = FailingRead;
    DSPI* source = nullptr;
    ASSERT_EQ(DspCreate(&network.system, &failing, &source), ResultOk);
    source->setActive(true);
    ASSERT_EQ(unit->connectNow(source, false, nullptr, nullptr, true), ResultOk);
    unit->setFrequency(48000.0f);
    std::vector<float> buffer(64 * 2, 9.0f);
    float* out = nullptr;
    int channels = 0;
    for (int pass = 0; pass < 3; ++pass) {
        uint32_t length = 64;
        EXPECT_EQ(unit->read(buffer.data(), &out, &length, 2, &channels, 2), ResultNetSocket)
            << "pass " << pass << ": the input's error is handed on";
        ASSERT_EQ(length, 64u);
        for (uint32_t i = 0; i < length * uint32_t(channels); ++i)
            ASSERT_EQ(out[i], 0.0f) << "pass " << pass << ": a failed block plays as silence";
        EXPECT_FALSE(unit->flags() & DSP_IDLE) << "the input-fed kind never stops at its mark";
    }
    unit->release(true);
}
