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

} // namespace Smx
