// A system on the non-real-time no-sound output with float output, 960-frame blocks (20 ms
// at 48 kHz) and a channel table, and 16-bit samples whose frames the tests can recognise.
#pragma once

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <vector>

namespace Smx {

constexpr uint32_t TEST_BLOCK = 960;

struct PlayRig {
    SystemI* system = nullptr;

    explicit PlayRig(int channels, int voices = 4, uint32_t flags = 0, int speakerMode = 2) {
        SystemI::create(&system);
        system->setSoftwareChannels(voices);
        system->setSpeakerMode(speakerMode);
        system->setDspBufferSize(TEST_BLOCK, 4);
        system->m_outputFormat = FORMAT_PCMFLOAT;
        system->setOutput(OUTPUT_NOSOUND_NRT);
        EXPECT_EQ(system->init(channels, flags | INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    }
    ~PlayRig() { system->release(); }

    // One block of the mix, interleaved over the output channels.
    std::vector<float> mix(uint32_t frames = TEST_BLOCK) {
        std::vector<float> out(frames * uint32_t(system->m_outputChannels));
        EXPECT_EQ(system->mixBlock(out.data(), frames), ResultOk);
        return out;
    }
    ChannelI* channel(uint32_t handle) {
        ChannelI* found = nullptr;
        EXPECT_EQ(system->validateChannel(handle, &found), ResultOk);
        return found;
    }
    uint32_t play(SoundI* sound, bool paused = false, int index = -1) {
        uint32_t handle = 0;
        EXPECT_EQ(system->playSound(index, sound, paused, &handle), ResultOk);
        return handle;
    }
};

// Frame f of channel c holds (f % 1000 + 1) × 16 + c: every frame differs from its neighbours.
inline int16_t TestFrameValue(uint32_t frame, int channel) {
    return int16_t((frame % 1000 + 1) * 16 + uint32_t(channel));
}

// Two renders agree from a block on; the first of those skips the fade-in of a new connection.
inline void ExpectSameFromBlock(const std::vector<std::vector<float>>& expected,
                                const std::vector<std::vector<float>>& got, size_t first,
                                size_t skip) {
    ASSERT_EQ(expected.size(), got.size());
    for (size_t block = first; block < expected.size(); ++block)
        for (size_t i = (block == first ? skip : 0); i < expected[block].size(); ++i)
            ASSERT_FLOAT_EQ(got[block][i], expected[block][i])
                << "block " << block << " sample " << i;
}

inline SampleSoftware* MakeTestSample(SystemI* system, uint32_t frames, int channels = 1,
                                      uint32_t mode = CHANNEL_LOOP_OFF | MODE_2D | MODE_SOFTWARE) {
    SampleSoftware* sample = PoolNew<SampleSoftware>();
    sample->m_system = system;
    EXPECT_EQ(sample->allocate(FORMAT_PCM16, channels, frames, mode), ResultOk);
    auto* data = reinterpret_cast<int16_t*>(sample->data());
    for (uint32_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * uint32_t(channels) + uint32_t(c)] = TestFrameValue(f, c);
    sample->m_defaultFrequency = 48000.0f;
    sample->m_loopStart = 0;
    sample->m_loopLength = frames;
    sample->updateLoopGuard();
    return sample;
}

// Sound A plays on the rig's only voice; with `intruder` a more important sample B takes that
// voice from block 3 (A goes on an emulated voice) until it stops at block 9, and A returns
// to a real voice. The mix of every block; the stream pass and channel update follow each.
inline std::vector<std::vector<float>> VirtualSceneBlocks(PlayRig& rig, SoundI* a, bool intruder) {
    SampleSoftware* b = MakeTestSample(rig.system, 48000, 1, CHANNEL_LOOP_OFF | MODE_2D);
    b->m_defaultPriority = 0;
    std::vector<std::vector<float>> blocks;
    ChannelI* channelA = rig.channel(rig.play(a));
    uint32_t handleB = 0;
    for (int block = 0; block < 20; ++block) {
        if (intruder && block == 3)
            handleB = rig.play(b);
        if (intruder && block == 9) {
            ChannelI* channelB = rig.channel(handleB);
            bool isVirtual = true;
            channelB->isVirtual(&isVirtual);
            EXPECT_FALSE(isVirtual) << "the important sound never got the voice";
            channelA->isVirtual(&isVirtual);
            EXPECT_TRUE(isVirtual) << "the lender did not go virtual";
            channelB->stop();
        }
        blocks.push_back(rig.mix());
        rig.system->streamPass();
        rig.system->updateChannels(20);
    }
    bool isVirtual = true;
    channelA->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual) << "the channel did not come back to a real voice";
    b->release(true);
    return blocks;
}

} // namespace Smx
