// The engine's whole road through SndInit on the real devices, down to the endpoint's
// capture sink: one-shots, loops, streams and positional loops, MP3 files cached and
// streamed, scripts and music, through the SMX device by default and through the
// DirectSound device when asked for.
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndscripttest.h"
#include "engine/sound/sndtest.h"
#include "mp3frame.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

namespace {

std::string ToneMp3(unsigned frames) {
    const std::vector<uint8_t> stream = Mp3ToneStream(frames);
    return std::string(stream.begin(), stream.end());
}

struct RoadFiles {
    std::u16string tone, longTone, script;
};

class SndRoadTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        AudioDsRegisterModule();
        AudioDsSetHardware({});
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

    // A fresh endpoint on a fresh capture sink, then the layer on the device preferred.
    void Start(uint32_t device) {
        SndShutdown();
        sink = std::make_shared<AudioCaptureSink>();
        AudioEndpointsUseTest();
        const uint32_t id = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, 2, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
        SndSetDevicePref(device);
        SndInit(1);
        ASSERT_FALSE(SndIsNullDevice()) << "the device did not start";
        ASSERT_EQ(SndGetDevice(), device == SND_DEVICE_SMX ? SndSmxDev() : SndDsDev());
    }

    // Frames of 20 ms on both clocks, the decode pass first. Files are read in the
    // background, so a frame waits for pending reads; it gives up only after a long while.
    void Run(unsigned frames) {
        for (unsigned i = 0; i < frames; ++i) {
            for (int wait = 0; wait < 2000 && SndCachePendingCount(); ++wait) {
                DecodeRunPass();
                SndCacheUpdatePending();
                if (SndCachePendingCount())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            DecodeRunPass();
            SndTestNow() += 20;
            SndUpdate();
            AudioClockAdvance(20);
        }
    }

    // Frames of the sink with any sample away from silence.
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
    void PlayThePcmRoad() {
        const std::u16string oneShot = WriteTestFile("road_shot.pcm", PcmBytes(16000, 3));
        const std::u16string loop = WriteTestFile("road_loop.pcm", PcmBytes(8000, 5));
        // Beyond 256 KiB the layer streams the file.
        const std::u16string stream = WriteTestFile("road_stream.pcm", PcmBytes(300000, 9));
        SndPlay(oneShot.c_str(), 2 | SND_FLAG_NO_HANDLE);
        HSound looping = SndPlay(loop.c_str(), 2 | SND_FLAG_LOOPING);
        HSound streaming = SndPlay(stream.c_str(), 2 | SND_FLAG_LOOPING);
        const SndVector at = {3, 0, 4};
        HSound placed = SndPlay3d(loop.c_str(), 2 | SND_FLAG_LOOPING, &at, 0);
        const SndVector listener = {0, 0, 0}, ahead = {0, 1, 0};
        SndSetListener(&listener, &ahead);
        Run(50);
        EXPECT_EQ(SndGetStat(SND_STAT_STREAMING), 1u);
        EXPECT_TRUE(SndIsActive(looping));
        EXPECT_TRUE(SndIsActive(placed));
        for (HSound sound : {looping, streaming, placed})
            SndStop(sound, 0);
        Run(2);
        for (HSound sound : {looping, streaming, placed})
            HandleClose(sound);
    }

    // Each kind of MP3 play alone on a fresh device: it must be heard for most of the
    // 1.2 s it plays, and be gone once stopped.
    void PlayTheMp3Road(uint32_t device) {
        DecodeSetDecoderFactory(DecodeCreateMp3Decoder);
        const std::u16string tone = WriteTestFile("road_tone.mp3", ToneMp3(46)); // 1.2 s
        const std::u16string longTone =
            WriteTestFile("road_long.mp3", ToneMp3(700)); // 18 s: streamed
        SndScriptAsm program;
        program.Push(0).Op(SndScriptOp::PlaySound).Op(SndScriptOp::WaitForChildren);
        const std::u16string script =
            WriteTestFile("road_script.scr", SndScriptFile({u"road_tone.mp3"}, program.code));
        const SndVector listener = {0, 0, 0}, ahead = {0, 1, 0};
        struct Case {
            const char* name;
            HSound (*play)(const RoadFiles& files);
        };
        const Case cases[] = {
            {"cached one-shot", [](const RoadFiles& f) { return SndPlay(f.tone.c_str(), 2); }},
            {"cached loop",
             [](const RoadFiles& f) { return SndPlay(f.tone.c_str(), 2 | SND_FLAG_LOOPING); }},
            {"stream", [](const RoadFiles& f) { return SndPlay(f.longTone.c_str(), 2); }},
            {"script", [](const RoadFiles& f) { return SndPlay(f.script.c_str(), 2); }},
            {"positional loop",
             [](const RoadFiles& f) {
                 const SndVector near = {0, 2, 0};
                 return SndPlay3d(f.tone.c_str(), 2 | SND_FLAG_LOOPING, &near, 0);
             }},
        };
        const RoadFiles files = {tone, longTone, script};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Start(device);
            SndSetListener(&listener, &ahead);
            HSound sound = c.play(files);
            Run(60);
            EXPECT_GT(HeardFrames(), RoadRate(device) * 3 / 4) << "not heard for 0.75 s";
            SndStop(sound, 0);
            Run(15); // what the output had queued plays out
            const size_t stopped = HeardFrames();
            Run(10);
            EXPECT_EQ(HeardFrames(), stopped) << "heard after it was stopped";
            HandleClose(sound);
        }
        SCOPED_TRACE("music");
        Start(device);
        SndPlayInfo info{};
        info.flags = SND_TYPE_MUSIC;
        HMusic music = SndMusicCreate(longTone.c_str(), &info);
        // Music reads its file in the background, outside the cache: wait for it to play.
        for (int i = 0; i < 5000 && SndMusicGetState(music) != 2; ++i) {
            Run(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(SndMusicGetState(music), 2) << "the music never started";
        const size_t before = HeardFrames();
        Run(60);
        EXPECT_GT(HeardFrames() - before, RoadRate(device) * 3 / 4) << "not heard for 0.75 s";
        HandleClose(music);
    }

    static size_t RoadRate(uint32_t device) { return device == SND_DEVICE_SMX ? 48000 : 44100; }

    std::shared_ptr<AudioCaptureSink> sink;
    int window = 0;
};

} // namespace

TEST_F(SndRoadTest, TheDefaultRoadPlaysThroughSmxIntoTheSink) {
    Start(SND_DEVICE_SMX);
    PlayThePcmRoad();
    EXPECT_GT(HeardFrames(), 48000u / 2) << "half a second of the road should be audible";
    PlayTheMp3Road(SND_DEVICE_SMX);
}

TEST_F(SndRoadTest, TheDirectSoundRoadPlaysThroughItsBuffersIntoTheSink) {
    Start(SND_DEVICE_DSOUND);
    PlayThePcmRoad();
    EXPECT_GT(HeardFrames(), 44100u / 2) << "half a second of the road should be audible";
    EXPECT_EQ(sink->FrameBytes(), 4u);
    PlayTheMp3Road(SND_DEVICE_DSOUND);
}

// With the hardware option and voices for every sound (voice mode 0) the layer streams from
// hardware buffers, each counted as a hardware voice while it lives.
TEST_F(SndRoadTest, WithHardwareVoicesForEverySoundStreamsPlayInHardware) {
    AudioDsHardware card;
    card.free2D = 32;
    card.free3D = card.max3D = 8;
    card.emulated = false;
    AudioDsSetHardware(card);
    SndSetHardware(1);
    Start(SND_DEVICE_DSOUND);
    EXPECT_EQ(SndGetVoiceMode(), 0u);
    const std::u16string stream = WriteTestFile("road_hw_stream.pcm", PcmBytes(300000, 9));
    HSound streaming = SndPlay(stream.c_str(), 2 | SND_FLAG_LOOPING);
    Run(25);
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMING), 1u);
    EXPECT_EQ(SndGetDevice()->GetVoiceCount(), 1) << "the stream is not in a hardware voice";
    EXPECT_GT(HeardFrames(), 44100u / 4) << "the hardware stream was not heard";
    SndStop(streaming, 0);
    Run(2);
    HandleClose(streaming);
    Run(2);
    EXPECT_EQ(SndGetDevice()->GetVoiceCount(), 0) << "a finished stream keeps its voice";
    SndShutdown();
    SndSetHardware(0);
    AudioDsSetHardware({});
}
