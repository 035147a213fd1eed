#include "external/smx/src/smx_dspwavetable.h"

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_resampler.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace smx_dspwavetable_test {

using namespace Smx;

namespace {

constexpr int NO_FRAME = -1; // a zeroed output frame

// 16-bit sample whose frame f holds (f + 1) × 100 (+ channel); read back to frame numbers.
SampleSoftware* MakeNumbered(int frames, int channels = 1, uint32_t mode = MODE_SOFTWARE) {
    SampleSoftware* sample = PoolNew<SampleSoftware>();
    EXPECT_EQ(sample->allocate(FORMAT_PCM16, channels, uint32_t(frames), mode), ResultOk);
    auto* data = reinterpret_cast<int16_t*>(sample->data());
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * channels + c] = int16_t((f + 1) * 100 + c);
    return sample;
}

struct Rig {
    SystemI system;
    ChannelImpl channel;
    DSPWaveTable table{&system};
    SoundI* sound = nullptr;

    explicit Rig(SoundI* played, uint32_t mode = CHANNEL_LOOP_OFF, uint32_t loopStart = 0,
                 uint32_t loopLength = 0, int loopCount = -1) {
        system.m_outputRate = 44100;
        system.m_resampleMethod = RESAMPLE_SPLINE;
        DSPUnitDescription description = {};
        std::strcpy(description.name, "SMX WaveTable Unit");
        description.kind = DSPKIND_WAVETABLE;
        description.channels = played->m_channels;
        EXPECT_EQ(table.initFromDescription(&description), ResultOk);
        sound = played;
        channel.m_mode = mode;
        channel.m_loopStart = loopStart;
        channel.m_loopLength = loopLength;
        channel.m_loopCount = loopCount;
        table.start(&channel, sound);
        table.setFrequency(44100.0f);
    }
    ~Rig() { sound->release(true); }

    // Frame numbers (NO_FRAME for silence) of the next frames read, channel 0.
    std::vector<int> read(uint32_t frames) {
        // The network reads no idle unit.
        if (idle())
            return std::vector<int>(frames, NO_FRAME);
        std::vector<float> buffer(frames * uint32_t(sound->m_channels), 7.0f);
        float* out = nullptr;
        int channels = 0;
        uint32_t length = frames;
        EXPECT_EQ(table.read(buffer.data(), &out, &length, 2, &channels, 2), ResultOk);
        EXPECT_EQ(channels, sound->m_channels);
        std::vector<int> numbers;
        for (uint32_t f = 0; f < frames; ++f) {
            const long value = std::lround(double(out[f * uint32_t(channels)]) * 32768.0);
            numbers.push_back(value == 0 ? NO_FRAME : int(value / 100 - 1));
        }
        return numbers;
    }
    bool idle() const { return table.flags() & DSP_IDLE; }
};

} // namespace

TEST(SmxWaveTable, LoopModesAndDirectionsLoseNoFrame) {
    constexpr int X = NO_FRAME;
    struct Case {
        const char* name;
        uint32_t mode;
        int loopCount;
        float frequency;
        uint32_t start;
        std::vector<int> frames;
        bool idle;
        uint32_t loopLength = 4;
    };
    const Case cases[] = {
        {"no loop: the tail is zeroed",
         CHANNEL_LOOP_OFF,
         -1,
         44100,
         0,
         {0, 1, 2, 3, 4, 5, 6, 7, X, X, X, X},
         true},
        {"normal loop",
         CHANNEL_LOOP_NORMAL,
         -1,
         44100,
         0,
         {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3},
         false},
        {"one more pass, then the end",
         CHANNEL_LOOP_NORMAL,
         1,
         44100,
         0,
         {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 6, 7, X, X},
         true},
        // Forward play stops at the loop end and backward play starts there, on the guard
        // frame that mirrors frame 5; backward play stops on the loop start and forward play
        // starts there.
        {"both ways",
         CHANNEL_LOOP_BIDI,
         -1,
         44100,
         0,
         {0, 1, 2, 3, 4, 5, 5, 5, 4, 3, 2, 3, 4, 5, 5, 5, 4},
         false},
        {"backward to 0", CHANNEL_LOOP_OFF, -1, -44100, 5, {5, 4, 3, 2, 1, X, X}, true},
        // Backward under a normal loop wraps to the loop end, whose guard holds the loop start.
        {"backward in a loop",
         CHANNEL_LOOP_NORMAL,
         -1,
         -44100,
         4,
         {4, 3, 2, 5, 4, 3, 2, 5, 4},
         false},
        {"empty loop region", CHANNEL_LOOP_BIDI, -1, 44100, 6, {6, 7, X, X, X, X}, true, 0},
    };
    for (const Case& c : cases) {
        // The sample's own guard follows its mode; a loop that ends on a count needs the
        // frames after the loop end intact.
        const uint32_t sampleMode = c.loopCount >= 0 || !c.loopLength ? CHANNEL_LOOP_OFF : c.mode;
        SampleSoftware* sample = MakeNumbered(8);
        sample->m_loopStart = 2;
        sample->m_loopLength = 4;
        sample->setMode(sampleMode);
        Rig rig(sample, c.mode, 2, c.loopLength, c.loopCount);
        rig.table.setFrequency(c.frequency);
        ASSERT_EQ(rig.table.setSourcePosition(c.start), ResultOk);
        // Two reads, so that state carries across blocks.
        std::vector<int> got = rig.read(5);
        const std::vector<int> rest = rig.read(uint32_t(c.frames.size() - 5));
        got.insert(got.end(), rest.begin(), rest.end());
        EXPECT_EQ(got, c.frames) << c.name;
        EXPECT_EQ(rig.idle(), c.idle) << c.name;
    }
}

TEST(SmxWaveTable, HalfStepInterpolatesWithTheSystemMethod) {
    SampleSoftware* sample = MakeNumbered(16);
    Rig rig(sample);
    rig.system.m_resampleMethod = RESAMPLE_LINEAR;
    rig.table.setFrequency(22050.0f);
    std::vector<float> out(8);
    float* result = nullptr;
    int channels = 0;
    uint32_t length = 8;
    ASSERT_EQ(rig.table.read(out.data(), &result, &length, 1, &channels, 1), ResultOk);
    for (int n = 0; n < 8; ++n)
        EXPECT_NEAR(result[n] * 32768.0f, 100.0f + 50.0f * float(n), 1e-3f) << "frame " << n;
    EXPECT_EQ(rig.table.position(), uint64_t(4) << 32);
}

TEST(SmxWaveTable, StartAndEndClocksCutTheBlock) {
    SampleSoftware* sample = MakeNumbered(20, 2);
    Rig rig(sample);
    rig.system.m_dspClock = 100;
    rig.table.setClocks(104, 110);
    constexpr int X = NO_FRAME;
    EXPECT_EQ(rig.read(12), (std::vector<int>{X, X, X, X, 0, 1, 2, 3, 4, 5, X, X}));
    EXPECT_TRUE(rig.idle()) << "the end clock must end play";
    EXPECT_EQ(rig.table.position(), uint64_t(6) << 32)
        << "skipped frames must not advance the position";
}

TEST(SmxWaveTable, SentencePlaysEntriesInOrderBothWays) {
    SoundI* parent = PoolNew<SoundI>();
    parent->m_mode = MODE_SOFTWARE;
    ASSERT_EQ(parent->setSubSoundTable(2), ResultOk);
    SampleSoftware* first = MakeNumbered(3);
    SampleSoftware* second = MakeNumbered(4);
    // Mark the second sound's frames apart: 10 + f.
    auto* data = reinterpret_cast<int16_t*>(second->data());
    for (int f = 0; f < 4; ++f)
        data[f] = int16_t((f + 11) * 100);
    ASSERT_EQ(parent->setSubSound(0, first), ResultOk);
    ASSERT_EQ(parent->setSubSound(1, second), ResultOk);
    const int order[] = {1, 0, 1};
    ASSERT_EQ(parent->setSubSoundSentence(order, 3), ResultOk);
    Rig rig(parent);
    constexpr int X = NO_FRAME;
    EXPECT_EQ(rig.read(13), (std::vector<int>{10, 11, 12, 13, 0, 1, 2, 10, 11, 12, 13, X, X}));
    EXPECT_TRUE(rig.idle());

    rig.table.setFlags(0, DSP_IDLE);
    rig.channel.m_subSoundIndex = 2;
    ASSERT_EQ(rig.table.setSourcePosition(9), ResultOk); // frame 2 of the last entry
    rig.table.setFrequency(-44100.0f);
    // Backward play stops short of an entry's first frame and steps into the previous entry.
    EXPECT_EQ(rig.read(6), (std::vector<int>{12, 11, 2, 1, 13, 12}));
    EXPECT_EQ(rig.channel.m_subSoundIndex, 0);
}

TEST(SmxWaveTable, WithoutSoundOrData) {
    SystemI system;
    DSPWaveTable table(&system);
    ChannelImpl channel;
    float buffer[8];
    float* out = nullptr;
    int channels = 0;
    uint32_t length = 4;
    EXPECT_EQ(table.read(buffer, &out, &length, 2, &channels, 2), ResultInvalidParam);
    EXPECT_EQ(table.setSourcePosition(3), ResultInvalidParam);

    SoundI* empty = PoolNew<SoundI>();
    empty->m_length = 100;
    empty->m_channels = 2;
    table.start(&channel, empty);
    std::fill(buffer, buffer + 8, 3.0f);
    EXPECT_EQ(table.read(buffer, &out, &length, 2, &channels, 2), ResultOk);
    EXPECT_EQ(std::vector<float>(out, out + 8), std::vector<float>(8, 0.0f));
    EXPECT_TRUE(table.flags() & DSP_IDLE) << "a sound without data must go idle";
    EXPECT_EQ(table.setSourcePosition(500), ResultOk);
    EXPECT_EQ(table.position(), uint64_t(100) << 32) << "a position is capped at the length";
    empty->release(true);
}

TEST(SmxWaveTable, PlaysThroughTheNetworkAndFallsSilentAtItsEnd) {
    TestNetwork network;
    SampleSoftware* sample = MakeNumbered(100, 2);
    ChannelImpl channel;
    channel.m_mode = CHANNEL_LOOP_OFF;
    auto* table = PoolNew<DSPWaveTable>(&network.system);
    DSPUnitDescription description = {};
    std::strcpy(description.name, "SMX WaveTable Unit");
    description.kind = DSPKIND_WAVETABLE;
    ASSERT_EQ(table->initFromDescription(&description), ResultOk);
    table->start(&channel, sample);
    table->setFrequency(float(network.system.m_outputRate));
    table->setActive(true);
    ASSERT_EQ(network.root->addInput(table, nullptr), ResultOk);
    for (int block = 0; block < 2; ++block) {
        std::vector<float> out(2 * 128, 5.0f);
        ASSERT_EQ(network.system.mixBlock(out.data(), 128), ResultOk);
        for (int f = 0; f < 128; ++f) {
            const int frame = block * 128 + f;
            for (int c = 0; c < 2; ++c) {
                const float want = frame < 100 ? float((frame + 1) * 100 + c) / 32768.0f : 0.0f;
                ASSERT_FLOAT_EQ(out[size_t(f * 2 + c)], want)
                    << "frame " << frame << " channel " << c;
            }
        }
    }
    EXPECT_TRUE(table->flags() & DSP_IDLE);
    sample->release(true);
}

} // namespace smx_dspwavetable_test
