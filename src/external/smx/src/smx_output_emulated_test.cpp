#include "external/smx/src/smx_output_emulated.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

using namespace Smx;

namespace {

// One emulated voice playing a 1000-sample sound for a channel object at a frequency.
struct VirtualRig {
    SystemI system;
    SoundI sound;
    ChannelI channel;
    EmulatedChannel voice;

    explicit VirtualRig(uint32_t mode, float frequency = 44100.0f, uint32_t loopStart = 0,
                        uint32_t loopLength = 0, int loopCount = -1) {
        system.m_initFlags = INIT_NO_SOFTWARE;
        voice.init(0, &system, nullptr, nullptr);
        sound.m_length = 1000;
        channel.m_frequency = frequency;
        voice.m_channel = &channel;
        voice.m_sound = &sound;
        voice.m_mode = mode;
        voice.m_loopStart = loopStart;
        voice.m_loopLength = loopLength;
        voice.m_loopCount = loopCount;
        voice.startSound();
        voice.m_flags = VOICE_PLAYING;
    }
    bool playing() const { return voice.m_flags & VOICE_PLAYING; }
};

} // namespace

TEST(SmxEmulatedVoice, StepsFollowFrequencyAndDoppler) {
    VirtualRig rig(CHANNEL_LOOP_OFF);
    rig.voice.updateVirtual(10);
    EXPECT_EQ(rig.voice.m_position, 441u);
    rig.channel.m_dopplerFactor = 0.5f;
    rig.voice.updateVirtual(10);
    EXPECT_EQ(rig.voice.m_position, 441u + 220u) << "trunc(0.5 x 44100) x 10 / 1000";
    rig.voice.updateVirtual(100);
    EXPECT_EQ(rig.voice.m_position, 1000u) << "the end of a sound that does not loop";
    EXPECT_FALSE(rig.playing());

    bool isVirtual = false;
    EXPECT_EQ(rig.voice.isVirtual(&isVirtual), ResultOk);
    EXPECT_TRUE(isVirtual);
}

TEST(SmxEmulatedVoice, NormalLoopCountsThenStopsAtTheLoopEnd) {
    // Loop 100..399, 10 ms = 441 samples: each update crosses the loop end once.
    VirtualRig rig(CHANNEL_LOOP_NORMAL, 44100.0f, 100, 300, 2);
    rig.voice.m_position = 100;
    rig.voice.updateVirtual(5); // 320
    EXPECT_EQ(rig.voice.m_position, 320u);
    rig.voice.updateVirtual(5); // 540 -> 240
    EXPECT_EQ(rig.voice.m_position, 240u);
    EXPECT_EQ(rig.voice.m_loopCount, 1);
    rig.voice.updateVirtual(5); // 460 -> 160
    EXPECT_EQ(rig.voice.m_position, 160u);
    EXPECT_EQ(rig.voice.m_loopCount, 0);
    EXPECT_TRUE(rig.playing());
    rig.voice.updateVirtual(5); // 380
    rig.voice.updateVirtual(5); // 600: no loops left
    EXPECT_EQ(rig.voice.m_position, 400u);
    EXPECT_FALSE(rig.playing()) << "the voice must finish at loop start + length";
}

TEST(SmxEmulatedVoice, BidirectionalLoopTurnsAtBothEndsAndNeverGoesBelowZero) {
    VirtualRig rig(CHANNEL_LOOP_BIDI, 44100.0f, 0, 500);
    rig.voice.m_position = 400;
    rig.voice.updateVirtual(5); // 620: past the end, the step is undone and the way turns
    EXPECT_EQ(rig.voice.m_position, 400u);
    EXPECT_EQ(rig.voice.m_direction, 1);
    rig.voice.updateVirtual(5); // 180
    EXPECT_EQ(rig.voice.m_position, 180u);
    rig.voice.updateVirtual(5); // below 1: 0, at the loop start, turns again
    EXPECT_EQ(rig.voice.m_direction, 0);
    EXPECT_LT(rig.voice.m_position, 500u);
    for (int i = 0; i < 20; ++i) {
        rig.voice.updateVirtual(3);
        ASSERT_LT(rig.voice.m_position, 500u) << "update " << i;
    }
    EXPECT_TRUE(rig.playing());
}

TEST(SmxEmulatedVoice, WaitsForItsStartClockAndPauses) {
    VirtualRig rig(CHANNEL_LOOP_OFF);
    rig.channel.m_dspClockStart = 1000;
    rig.voice.updateVirtual(10);
    EXPECT_EQ(rig.voice.m_position, 0u) << "a start clock ahead of the DSP clock holds the voice";
    rig.system.m_dspClock = 1000;
    rig.voice.updateVirtual(10);
    EXPECT_EQ(rig.voice.m_position, 441u);
    rig.voice.setPaused(true);
    rig.voice.updateVirtual(10);
    EXPECT_EQ(rig.voice.m_position, 441u);
    rig.voice.setPaused(false);
    rig.channel.m_flags |= CHANNEL_STARTED_VIRTUAL;
    rig.voice.updateVirtual(10);
    EXPECT_EQ(rig.voice.m_position, 441u) << "a channel that started virtual waits for a voice";
}
