#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/sound/sndfilter.h"

namespace {

constexpr SndFormat MONO_44K = {1, 1, 44100, 88200, 2, 16, 0};
constexpr SndFormat MONO_8K = {1, 1, 8000, 16000, 2, 16, 0};

std::vector<uint8_t> Pcm(uint32_t samples, int16_t value) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < samples; ++i) {
        // Alternate the sign: the follower measures magnitude.
        auto v = uint16_t(i % 2 ? -value : value);
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
}

struct FilterRef {
    SndFilter* filter = SndFilterCreate(0);
    ~FilterRef() { filter->ChainRelease(); }
};

// The ring's values from the playback start to the last one written (the ring must not have
// wrapped), read the way playback reads them.
std::vector<float> Curve(SndFilter* filter) {
    std::vector<float> values;
    filter->Reset();
    filter->ChainSetStepCount(1);
    for (uint32_t i = SND_FILTER_READ_START; i < filter->GetWriteIndex(); ++i) {
        float level;
        filter->GetLevel(&level);
        values.push_back(level);
    }
    return values;
}

} // namespace

TEST(SndFilter, StepsFollowTheSampleRate) {
    FilterRef ref;
    ref.filter->Init(&MONO_44K, 1000);
    std::vector<uint8_t> pcm = Pcm(44 * 10 + 1, 1000);
    ref.filter->Feed(pcm.data(), uint32_t(pcm.size()));
    EXPECT_EQ(ref.filter->GetWriteIndex(), 10u) << "44 samples a step at 44.1 kHz";
}

TEST(SndFilter, SilenceStaysAtZeroAndLoudnessRisesSmoothly) {
    FilterRef ref;
    ref.filter->Init(&MONO_8K, 1000);
    float level = -1;
    ref.filter->GetLevel(&level);
    EXPECT_EQ(level, 0.0f) << "before any feed the level is the current one";

    std::vector<uint8_t> silence = Pcm(8 * 250 + 1, 0);
    ref.filter->Feed(silence.data(), uint32_t(silence.size()));
    std::vector<uint8_t> loud = Pcm(8 * 400, 32767);
    ref.filter->Feed(loud.data(), uint32_t(loud.size()));
    std::vector<float> curve = Curve(ref.filter); // from step 200
    ASSERT_GE(curve.size(), 400u);
    for (size_t i = 0; i < 50; ++i)
        ASSERT_EQ(curve[i], 0.0f) << "silent step " << i + 200;
    float velocity = 0;
    for (size_t i = 50; i < curve.size(); ++i) {
        float step = curve[i] - curve[i - 1];
        EXPECT_LE(step - velocity, 0.00009f + 1e-6f) << "step " << i << " accelerates too fast";
        EXPECT_LE(curve[i], SND_FILTER_MAX_LEVEL);
        velocity = step;
    }
    EXPECT_EQ(curve.back(), SND_FILTER_MAX_LEVEL) << "a long full-scale block reaches the cap";
}

TEST(SndFilter, PlaybackReadsAheadOfTheWriterOnly) {
    FilterRef ref;
    ref.filter->Init(&MONO_8K, 300);
    std::vector<uint8_t> pcm = Pcm(8 * 202 + 1, 20000);
    ref.filter->Feed(pcm.data(), uint32_t(pcm.size()));
    ASSERT_EQ(ref.filter->GetWriteIndex(), 202u);
    std::vector<float> curve = Curve(ref.filter); // steps 200 and 201
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_GT(curve[1], 0.0f);
    ref.filter->Reset();
    ref.filter->ChainSetStepCount(1);
    float level;
    ref.filter->GetLevel(&level); // index 200 -> 201
    ref.filter->ChainSetStepCount(3);
    ref.filter->GetLevel(&level);
    EXPECT_EQ(level, curve[1]) << "the value at the read index";
    ref.filter->GetLevel(&level);
    EXPECT_EQ(level, 0.0f) << "the read index stopped at the write index";
}

TEST(SndFilter, SmallRingsAndOddBlocksStayInBounds) {
    FilterRef ref;
    ref.filter->Init(&MONO_8K, 10);
    EXPECT_GT(ref.filter->GetRingSize(), SND_FILTER_READ_START);
    std::vector<uint8_t> pcm = Pcm(8 * 300, 30000);
    ref.filter->Feed(pcm.data(), uint32_t(pcm.size()));
    ref.filter->ChainSetStepCount(5);
    float level;
    for (int i = 0; i < 100; ++i)
        ref.filter->GetLevel(&level);
    // Exactly three bytes on the heap: reading a fourth would be caught.
    std::unique_ptr<uint8_t[]> odd(new uint8_t[3]{0x10, 0x20, 0x7F});
    ref.filter->Feed(odd.get(), 3);

    FilterRef never;
    never.filter->Feed(pcm.data(), uint32_t(pcm.size())); // no ring yet: ignored
    never.filter->ChainSetStepCount(1);
    never.filter->GetLevel(&level);
    EXPECT_EQ(level, 0.0f);
}

TEST(SndFilter, ChainsShareStepsAndTheLastCounts) {
    FilterRef first;
    SndFilter* second = SndFilterCreate(0);
    first.filter->Init(&MONO_8K, 400);
    second->Init(&MONO_8K, 400);
    first.filter->m_next = second;
    std::vector<uint8_t> pcm = Pcm(8 * 5 + 1, 100);
    first.filter->ChainFeed(pcm.data(), uint32_t(pcm.size()));
    EXPECT_EQ(second->GetWriteIndex(), 5u);
    first.filter->ChainAddRef(); // on the second
    first.filter->ChainRelease();
    first.filter->ChainRelease(); // the second goes
    first.filter->m_next = nullptr;
    EXPECT_DEATH(SndFilterCreate(1), "0");
}
