// The engine's whole road through SndInit on the real devices, down to the endpoint's
// capture sink: one-shots, loops, streams and positional loops through the SMX device by
// default and through the DirectSound device when asked for.
#include "engine/sound/sndtest.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

namespace {

class SndRoadTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        AudioDsRegisterModule();
        AudioDsSetHardware({});
        const uint32_t id = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, 2, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
        SndSetDevices(nullptr, nullptr);
        SndSetWindow(&window);
        DecodeSetThreadless(true);
        DecodeSetDecoderFactory(CPcmDecoder::Create);
    }
    void TearDown() override {
        SndTest::TearDown();
        DecodeSetThreadless(false);
        DecodeSetDecoderFactory(nullptr);
        SndSetWindow(nullptr);
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }

    // Frames of 20 ms on both clocks, the decode pass first.
    void Run(unsigned frames) {
        for (unsigned i = 0; i < frames; ++i) {
            DecodeRunPass();
            SndCacheUpdatePending();
            SndTestNow() += 20;
            SndUpdate();
            AudioClockAdvance(20);
        }
    }

    // Stereo frames of the sink with any sample away from silence.
    size_t HeardFrames() const {
        const std::vector<uint8_t> bytes = sink->Bytes();
        const uint32_t frameBytes = sink->FrameBytes();
        size_t heard = 0;
        for (size_t at = 0; frameBytes && at + frameBytes <= bytes.size(); at += frameBytes) {
            bool loud = false;
            for (uint32_t b = 0; b < frameBytes; ++b)
                loud = loud || (bytes[at + b] != 0 && bytes[at + b] != 0xFF);
            heard += loud;
        }
        return heard;
    }

    // Plays a one-shot, a loop, a stream and a positional loop for a second.
    void PlayTheRoad() {
        const std::u16string oneShot = WriteTestFile("road_shot.pcm", PcmBytes(16000, 3));
        const std::u16string loop = WriteTestFile("road_loop.pcm", PcmBytes(8000, 5));
        const std::u16string stream = WriteTestFile("road_stream.pcm", PcmBytes(64000, 9));
        SndPlay(oneShot.c_str(), 2 | SND_FLAG_NO_HANDLE);
        HSound looping = SndPlay(loop.c_str(), 2 | SND_FLAG_LOOPING);
        SndPlayInfo info{};
        info.flags = 2 | SND_FLAG_STREAMING | SND_FLAG_LOOPING;
        HSound streaming = SndPlayWithInfo(stream.c_str(), &info);
        const SndVector at = {3, 0, 4};
        HSound placed = SndPlay3d(loop.c_str(), 2 | SND_FLAG_LOOPING, &at, 0);
        const SndVector listener = {0, 0, 0}, ahead = {0, 1, 0};
        SndSetListener(&listener, &ahead);
        Run(50);
        EXPECT_TRUE(SndIsActive(looping));
        EXPECT_TRUE(SndIsActive(placed));
        for (HSound sound : {looping, streaming, placed})
            SndStop(sound, 0);
        Run(2);
        for (HSound sound : {looping, streaming, placed})
            HandleClose(sound);
    }

    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    int window = 0;
};

} // namespace

TEST_F(SndRoadTest, TheDefaultRoadPlaysThroughSmxIntoTheSink) {
    SndSetDevicePref(SND_DEVICE_SMX);
    SndInit(1);
    ASSERT_FALSE(SndIsNullDevice()) << "the SMX device did not start";
    ASSERT_EQ(SndGetDevice(), SndSmxDev());
    PlayTheRoad();
    EXPECT_GT(HeardFrames(), 48000u / 2) << "half a second of the road should be audible";
}

TEST_F(SndRoadTest, TheDirectSoundRoadPlaysThroughItsBuffersIntoTheSink) {
    SndSetDevicePref(SND_DEVICE_DSOUND);
    SndInit(1);
    ASSERT_FALSE(SndIsNullDevice()) << "the DirectSound device did not start";
    ASSERT_EQ(SndGetDevice(), SndDsDev());
    PlayTheRoad();
    EXPECT_GT(HeardFrames(), 44100u / 2) << "half a second of the road should be audible";
    EXPECT_EQ(sink->FrameBytes(), 4u);
}
