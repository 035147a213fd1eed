#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/sound/sndcache.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndtest.h"

using Lines = std::vector<std::string>;

class SndPlayTest : public SndMemTest {
protected:
    // Frames in which the decode thread's pass runs first.
    void Run(unsigned frames, uint32_t ms = 40) {
        for (unsigned i = 0; i < frames; ++i) {
            DecodeRunPass();
            Frames(1, ms);
        }
    }

    static CSoundImp* SoundOf(HSound sound) {
        auto* handle = HandleLookupAs<CSoundHandle>(sound, HandleKey("asnd"));
        return static_cast<CSoundImp*>(handle->m_sound);
    }

    void LoadCategories(const std::string& text) {
        SndLoadCategories(WriteTestFile("snd_play_categories.ini", text).c_str());
    }
};

TEST_F(SndPlayTest, EntriesAreSharedByNameCaseAndControlBits) {
    std::u16string path = WriteTestFile("snd_Share.pcm", PcmBytes(4000));
    std::u16string upper = path;
    for (char16_t& c : upper)
        c = (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
    HSound a = SndPlay(path.c_str(), 2);
    Settle();
    HSound b = SndPlay(upper.c_str(), 2);
    EXPECT_EQ(SndCacheEntryCount(), 1u) << "names compare without case";
    SndPlayInfo panned{};
    panned.flags = 2 | SND_FLAG_PAN_CONTROL;
    HSound c = SndPlayWithInfo(path.c_str(), &panned);
    EXPECT_EQ(SndCacheEntryCount(), 2u) << "other buffer control bits make another entry";
    Settle();
    EXPECT_EQ(mem.created, 2) << "one master buffer per entry";
    EXPECT_TRUE(SndIsActive(a) && SndIsActive(b) && SndIsActive(c));
    std::string bytes = PcmBytes(4000);
    EXPECT_EQ(CMemDev::Mem(SoundOf(a)->GetBuffer())->data,
              std::vector<uint8_t>(bytes.begin(), bytes.end()));
    for (HSound sound : {a, b, c})
        HandleClose(sound);
}

TEST_F(SndPlayTest, UniquePlaysWaitForTheLastSound) {
    std::u16string path = WriteTestFile("snd_unique.pcm", PcmBytes(4000));
    HSound first = SndPlay(path.c_str(), 2 | SND_FLAG_UNIQUE);
    Settle();
    HSound second = SndPlay(path.c_str(), 2 | SND_FLAG_UNIQUE);
    EXPECT_TRUE(SndIsActive(first));
    EXPECT_FALSE(SndIsActive(second));
    SndStop(first, 0);
    HSound third = SndPlay(path.c_str(), 2 | SND_FLAG_UNIQUE);
    EXPECT_TRUE(SndIsActive(third));
    for (HSound sound : {first, second, third})
        HandleClose(sound);
}

TEST_F(SndPlayTest, MissingFilesAreLoggedOnce) {
    std::u16string path = WriteTestFile("snd_missing_dir_marker", "") + u"/none.pcm";
    HSound a = SndPlay(path.c_str(), 2);
    HSound b = SndPlay(path.c_str(), 2);
    Run(1);
    std::string narrow(path.begin(), path.end());
    EXPECT_EQ(Logged(), Lines({"Sound '" + narrow + "' not found"}));
    EXPECT_FALSE(SndIsActive(a));
    EXPECT_FALSE(SndIsActive(b));
    HandleClose(a);
    HandleClose(b);
}

TEST_F(SndPlayTest, OneShotsEndWithTheirDataAndLoopsWithTheirHandle) {
    std::u16string path = WriteTestFile("snd_life.pcm", PcmBytes(4000));
    HSound oneShot = SndPlay(path.c_str(), 2);
    HSound loop = SndPlay(path.c_str(), 2 | SND_FLAG_LOOPING);
    Settle();
    ASSERT_TRUE(SndIsActive(oneShot));
    ASSERT_TRUE(SndIsActive(loop));
    auto* buffer = CMemDev::Mem(SoundOf(oneShot)->GetBuffer());
    HandleClose(oneShot); // plays on without its handle
    EXPECT_EQ(SndActiveCount(), 2u);
    HandleClose(loop); // stops
    EXPECT_EQ(SndActiveCount(), 1u);
    Run(3);
    EXPECT_EQ(SndActiveCount(), 1u);
    buffer->playing = false;
    Run(1);
    EXPECT_EQ(SndActiveCount(), 0u) << "the end check found the sound finished";
}

TEST_F(SndPlayTest, TimeLimitsEndSoundsThatLoopOnTheDevice) {
    std::u16string path = WriteTestFile("snd_limit.pcm", PcmBytes(4000));
    SndPlayInfo info{};
    info.flags = 2 | SND_FLAG_TIME_LIMIT;
    info.timeLimit = 500;
    HSound sound = SndPlayWithInfo(path.c_str(), &info);
    Settle();
    ASSERT_TRUE(SndIsActive(sound));
    EXPECT_TRUE(CMemDev::Mem(SoundOf(sound)->GetBuffer())->flags & SND_DEVICE_LOOP_FLAGS)
        << "the device loops the data";
    uint32_t start = SndGetNow();
    while (SndIsActive(sound) && SndGetNow() - start < 2000)
        Run(1);
    EXPECT_GE(SndGetNow() - start, 500u - 40);
    EXPECT_LE(SndGetNow() - start, 500u + 40);
    HandleClose(sound);
}

TEST_F(SndPlayTest, DroppedPlaysLoadAgainLater) {
    std::u16string path = WriteTestFile("snd_drop.pcm", PcmBytes(4000));
    SndSetTypeVolume(0, 0.0f);
    HSound dropped = SndPlay(path.c_str(), 0);
    Settle();
    EXPECT_FALSE(SndIsActive(dropped)) << "an inaudible one-shot is not decoded";
    EXPECT_EQ(mem.created, 0);
    SndSetTypeVolume(0, 1.0f);
    HSound heard = SndPlay(path.c_str(), 0);
    Settle();
    EXPECT_TRUE(SndIsActive(heard)) << "the entry was only unloaded, not spoiled";
    EXPECT_EQ(Logged(), Lines());
    HandleClose(dropped);
    HandleClose(heard);
}

TEST_F(SndPlayTest, IdleEntriesAreEvictedAtTheBudget) {
    std::u16string first = WriteTestFile("snd_evict1.pcm", PcmBytes(3000));
    std::u16string second = WriteTestFile("snd_evict2.pcm", PcmBytes(3000));
    SndSetCacheBudget(5000);
    HSound a = SndPlay(first.c_str(), 2);
    HSound b = SndPlay(second.c_str(), 2);
    Settle();
    EXPECT_EQ(SndCacheBytes(), 6000u);
    EXPECT_EQ(SndCacheEntryCount(), 2u) << "entries with sounds stay";
    SndStop(a, 0);
    Run(1);
    EXPECT_EQ(SndCacheEntryCount(), 1u);
    EXPECT_EQ(SndCacheBytes(), 3000u);
    SndStop(b, 0);
    Run(1);
    EXPECT_EQ(SndCacheEntryCount(), 1u) << "below the budget idle entries stay";
    HandleClose(a);
    HandleClose(b);
    SndCacheReleaseBuffers();
    EXPECT_EQ(SndCacheEntryCount(), 0u);
    EXPECT_EQ(SndCacheBytes(), 0u);
}

TEST_F(SndPlayTest, TheActiveQueueDropsItsWeakestSound) {
    LoadCategories("[default]\r\nMinSounds=400\r\nMaxSounds=400\r\n");
    std::u16string path = WriteTestFile("snd_queue.pcm", PcmBytes(2000));
    HSound first = SndPlay(path.c_str(), 0);
    Settle();
    std::vector<HSound> sounds = {first};
    for (int i = 1; i < 255; ++i)
        sounds.push_back(SndPlay(path.c_str(), 0));
    EXPECT_EQ(SndActiveCount(), 255u);
    HSound refused = SndPlay(path.c_str(), 0);
    EXPECT_FALSE(SndIsActive(refused)) << "a type-0 sound does not beat a type-0 sound";
    HSound loop = SndPlay(path.c_str(), SND_FLAG_LOOPING);
    EXPECT_TRUE(SndIsActive(loop));
    EXPECT_FALSE(SndIsActive(first)) << "the oldest of the weakest makes room";
    EXPECT_EQ(SndActiveCount(), 255u) << "a 256th sound always meets the weakest";
    sounds.push_back(refused);
    sounds.push_back(loop);
    for (HSound sound : sounds)
        HandleClose(sound);
}

TEST_F(SndPlayTest, PositionalLoopsTakeVoicesClosestFirst) {
    LoadCategories(
        "[default]\r\nMinSounds=2\r\nMaxSounds=2\r\n[far]\r\nMinSounds=1\r\nMaxSounds=1\r\n");
    std::u16string path = WriteTestFile("snd_loop3d.pcm", PcmBytes(2000));
    std::u16string stereo = WriteTestFile("snd_stereo.pcm", "STER" + PcmBytes(2000));
    const float distances[] = {300, 100, 200, 200000};
    std::vector<HSound> sounds;
    for (float x : distances) {
        SndVector where = {x, 0, 0};
        sounds.push_back(SndPlay3d(path.c_str(), SND_FLAG_LOOPING, &where, 0));
    }
    SndVector where = {10, 0, 0};
    HSound flat = SndPlay3d(stereo.c_str(), 2, &where, 0);
    Settle();
    Run(3);
    const bool voiced[] = {false, true, true, false};
    for (size_t i = 0; i < sounds.size(); ++i) {
        ASSERT_TRUE(SndIsActive(sounds[i])) << "virtual sounds stay alive";
        EXPECT_EQ(SoundOf(sounds[i])->GetBuffer() != nullptr, voiced[i])
            << "distance " << distances[i];
    }
    EXPECT_FALSE(SoundOf(flat)->GetFlags() & SND_FLAG_POSITIONAL) << "stereo data plays flat";

    SndVector near = {199000, 0, 0};
    SndVector ahead = {0, 1, 0};
    SndSetListener(&near, &ahead);
    Run(1);
    EXPECT_NE(SoundOf(sounds[3])->GetBuffer(), nullptr) << "the listener came close";
    EXPECT_EQ(SoundOf(sounds[1])->GetBuffer(), nullptr) << "and left the others behind";
    sounds.push_back(flat);
    for (HSound sound : sounds)
        HandleClose(sound);
    EXPECT_EQ(SndPositionalLoopCount(), 0u);
}

TEST_F(SndPlayTest, AvailabilityFallsFastAndRisesSlowly) {
    LoadCategories("[default]\r\nMinSounds=100\r\nMaxSounds=100\r\n");
    std::u16string path = WriteTestFile("snd_busy.pcm", PcmBytes(2000));
    std::vector<HSound> sounds = {SndPlay(path.c_str(), SND_FLAG_LOOPING)};
    Settle();
    Frames(1, 40); // the first frame only starts the clock
    EXPECT_EQ(SndGetAvailability(), 1.0f) << "one sound in use is within the band";
    while (sounds.size() < SndGetSoundLimit())
        sounds.push_back(SndPlay(path.c_str(), SND_FLAG_LOOPING));
    ASSERT_EQ(SndActiveCount(), 44u) << "every slot of quality 2 in use";
    Frames(1, 200);
    EXPECT_NEAR(SndGetAvailability(), 1.0f - 0.5f * 0.2f, 1e-5f) << "falls at 0.5 a second";
    Frames(1, 5000);
    EXPECT_NEAR(SndGetAvailability(), 0.8f, 1e-5f) << "a stalled frame counts 200 ms";
    for (HSound sound : sounds)
        HandleClose(sound);
    Frames(1, 200);
    EXPECT_NEAR(SndGetAvailability(), 0.8f + 0.03f * 0.2f, 1e-5f) << "rises at 0.03 a second";
    for (int i = 0; i < 40; ++i)
        Frames(1, 200);
    // It stops within 0.1 below the free share.
    EXPECT_GE(SndGetAvailability(), 0.9f - 1e-5f);
    EXPECT_LE(SndGetAvailability(), 0.906f + 1e-5f);
}

TEST_F(SndPlayTest, ReleasingBuffersKeepsScripts) {
    std::u16string audio = WriteTestFile("snd_keep.pcm", PcmBytes(2000));
    std::u16string script = WriteTestFile("snd_keep.scr", std::string("ffto\x08", 5));
    HSound a = SndPlay(audio.c_str(), 2);
    HSound s = SndPlay(script.c_str(), 2);
    Settle();
    SndStop(a, 0); // a restart ends every sound before the buffers go
    HandleClose(a);
    HandleClose(s);
    Run(1);
    EXPECT_EQ(SndCacheEntryCount(), 2u);
    SndCacheReleaseBuffers();
    EXPECT_EQ(SndCacheEntryCount(), 1u) << "the script entry stays";
    HSound again = SndPlay(audio.c_str(), 2);
    Settle();
    EXPECT_TRUE(SndIsActive(again)) << "audio entries are built again on the next play";
    HandleClose(again);
}

TEST_F(SndPlayTest, StreamsThatCannotStartEndTheirSounds) {
    DecodeSetDecoderFactory(nullptr); // no decoder: the stream's first buffer never comes
    std::u16string path = WriteTestFile("snd_long.pcm", PcmBytes(300000));
    HSound first = SndPlay(path.c_str(), 2);
    Settle();
    Run(2);
    EXPECT_FALSE(SndIsActive(first));
    HSound second = SndPlay(path.c_str(), 2);
    Run(2);
    EXPECT_FALSE(SndIsActive(second)) << "the entry is spoiled: later plays end at once";
    EXPECT_EQ(mem.created, 0);
    EXPECT_EQ(SndStreamingCount(), 0u);
    HandleClose(first);
    HandleClose(second);
}

TEST_F(SndPlayTest, LongFilesPlayAsStreams) {
    std::u16string path = WriteTestFile("snd_stream.pcm", PcmBytes(CPcmDecoder::FRAME * 240));
    HSound sound = SndPlay(path.c_str(), 2);
    Settle();
    for (int i = 0; i < 5 && !SoundOf(sound)->GetBuffer(); ++i)
        Run(1);
    ASSERT_NE(SoundOf(sound)->GetBuffer(), nullptr);
    EXPECT_EQ(SndStreamingCount(), 1u);
    EXPECT_EQ(SndGetStat(SND_STAT_STREAMING), 1u);
    EXPECT_EQ(SndGetStat(SND_STAT_QUEUED), 0u) << "streams are not counted as queued";
    EXPECT_EQ(SndCacheBytes(), CPcmDecoder::FRAME * 152) << "the ring counts against the budget";
    SndStop(sound, 0);
    EXPECT_EQ(SndStreamingCount(), 0u);
    EXPECT_EQ(SndCacheBytes(), 0u);
    HandleClose(sound);
}

TEST_F(SndPlayTest, TheDecodeThreadFeedsAStreamAndItsFollower) {
    SndShutdown();
    DecodeSetThreadless(false);
    SndInit(1);
    std::u16string path = WriteTestFile("snd_thread.pcm", PcmBytes(CPcmDecoder::FRAME * 240, 9));
    HSound sound = SndPlay(path.c_str(), 2 | SND_FLAG_LEVEL_FOLLOW);
    // Frames as the game runs them, while the thread starts the stream; it may take a while.
    for (int i = 0; i < 5000 && !(SndIsActive(sound) && SoundOf(sound)->GetBuffer()); ++i) {
        Frames(1, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(SndIsActive(sound));
    ASSERT_NE(SoundOf(sound)->GetBuffer(), nullptr);
    CMemDev::Sound* ring = CMemDev::Mem(SoundOf(sound)->GetBuffer());
    std::string bytes = PcmBytes(CPcmDecoder::FRAME * 240, 9);
    EXPECT_EQ(std::vector<uint8_t>(ring->data.begin(), ring->data.begin() + 4096),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4096));
    float level = 0.0f;
    for (int i = 0; i < 200 && level == 0.0f; ++i) {
        Frames(1, 20);
        level = SndGetLevel(sound);
    }
    EXPECT_GT(level, 0.0f) << "the follower was fed by the thread";
    SndStop(sound, 0);
    HandleClose(sound);
    SndShutdown();
    DecodeSetThreadless(true);
}
