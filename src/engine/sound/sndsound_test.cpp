#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/sound/sndcache.h"
#include "engine/sound/sndsound.h"
#include "engine/sound/sndtest.h"

TEST(SndEnvelope, StepsInterpolateBetweenKeys) {
    SndEnvelope envelope{};
    SndEnvelopeAddKey(&envelope, 1.0f, 0);
    SndEnvelopeAddKey(&envelope, 2.0f, 100);
    SndEnvelopeAddKey(&envelope, 0.0f, 300);
    const struct {
        uint32_t step;
        float value;
        bool finished;
    } steps[] = {{0, 1.0f, false},   {50, 1.5f, false}, {50, 2.0f, false},
                 {100, 1.0f, false}, {100, 0.0f, true}, {500, 0.0f, true}};
    for (const auto& step : steps) {
        float value = -1;
        EXPECT_EQ(SndEnvelopeStep(&envelope, step.step, false, &value), step.finished)
            << "at " << envelope.elapsed;
        EXPECT_FLOAT_EQ(value, step.value) << "at " << envelope.elapsed;
    }
    SndEnvelopeFree(&envelope);

    SndEnvelope millibels{};
    SndEnvelopeAddKeyMb(&millibels, -1000, 0);
    SndEnvelopeAddKeyMb(&millibels, 0, 300);
    float value;
    SndEnvelopeStep(&millibels, 100, true, &value);
    EXPECT_EQ(value, -666.0f) << "millibels truncate toward zero";
    SndEnvelopeFree(&millibels);

    SndEnvelope single{};
    SndEnvelopeAddKey(&single, 0.25f, 200);
    EXPECT_TRUE(SndEnvelopeStep(&single, 0, false, &value)) << "one key is finished at once";
    EXPECT_EQ(value, 0.25f);
    SndEnvelopeFree(&single);
    SndEnvelope empty{};
    EXPECT_DEATH(SndEnvelopeStep(&empty, 0, false, &value), "m_keys.Count\\(\\)");
}

TEST(SndSound, PriorityClasses) {
    const struct {
        uint32_t flags;
        uint32_t priorityClass;
    } cases[] = {{SND_FLAG_LOOPING | 4, 6},
                 {4, 5},
                 {3, 4},
                 {2 | SND_FLAG_RAISED_PRIORITY, 3},
                 {SND_FLAG_RAISED_PRIORITY, 2},
                 {1 | SND_FLAG_RAISED_PRIORITY, 2},
                 {1, 1},
                 {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(SndPriorityClass(c.flags), c.priorityClass) << "flags " << c.flags;
        EXPECT_EQ(SndPriorityKey(c.flags), -int32_t(c.priorityClass) - 1);
    }
}

class SndSoundTest : public SndMemTest {
protected:
    CSoundImp* Play(const char* file, SndPlayInfo* info, HSound* handle) {
        std::u16string path = WriteTestFile(file, PcmBytes(8000));
        *handle = SndPlayWithInfo(path.c_str(), info);
        Settle();
        auto* object = HandleLookupAs<CSoundHandle>(*handle, HandleKey("asnd"));
        return static_cast<CSoundImp*>(object->m_sound);
    }
};

TEST_F(SndSoundTest, VolumeEnvelopesReachTheDeviceAtTheFaderPace) {
    SndPlayInfo info{};
    info.flags = 2 | SND_FLAG_VOLUME_ENVELOPE;
    SndEnvelopeAddKeyMb(&info.volumeEnvelope, -1000, 0);
    SndEnvelopeAddKeyMb(&info.volumeEnvelope, 0, 400);
    HSound handle = nullptr;
    CSoundImp* sound = Play("snd_envelope.pcm", &info, &handle);
    SndEnvelopeFree(&info.volumeEnvelope);
    ASSERT_NE(sound, nullptr);
    auto* buffer = CMemDev::Mem(sound->GetBuffer());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(sound->GetVolume(), -193 - 1000) << "the envelope's first key from the start";
    Frames(1, 20);
    EXPECT_TRUE(buffer->volumes.empty()) << "steps wait for the fader interval";
    Frames(1, 20);
    Frames(8, 40);
    std::vector<int32_t> expected;
    for (int32_t offset : {-900, -800, -700, -600, -500, -400, -300, -200, -100})
        expected.push_back(-193 + offset);
    EXPECT_EQ(buffer->volumes, expected);
    EXPECT_TRUE(sound->GetFlags() & SND_FLAG_VOLUME_ENVELOPE);
    Frames(1, 40);
    EXPECT_FALSE(sound->GetFlags() & SND_FLAG_VOLUME_ENVELOPE) << "the last key was reached";
    EXPECT_EQ(buffer->volumes.back(), -193);
    HandleClose(handle);
}

TEST_F(SndSoundTest, VolumesFollowTypeFocusAndHandle) {
    SndPlayInfo info{};
    info.flags = 1;
    HSound handle = nullptr;
    CSoundImp* sound = Play("snd_volume.pcm", &info, &handle);
    ASSERT_NE(sound, nullptr);
    auto* buffer = CMemDev::Mem(sound->GetBuffer());
    SndSetVolume(handle, 0.5f);
    SndSetTypeVolume(1, 1.0f);
    SndSetFocus(0);
    SndSetBackgroundPlay(1);
    SndSetFocus(1);
    SndSetBackgroundPlay(0);
    SndSetFocus(0);
    std::vector<int32_t> expected = {-193 - 602, -602, -10000, -602, -10000};
    EXPECT_EQ(buffer->volumes, expected);
    SndSetFocus(1);
    HandleClose(handle);
}

TEST_F(SndSoundTest, LevelFollowersReportTheSoundsLoudness) {
    SndPlayInfo info{};
    info.flags = 2 | SND_FLAG_LEVEL_FOLLOW;
    HSound handle = nullptr;
    CSoundImp* sound = Play("snd_level.pcm", &info, &handle);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(SndGetLevel(handle), 0.0f);
    Frames(3, 40);
    float level = SndGetLevel(handle);
    EXPECT_GT(level, 0.0f);
    EXPECT_LE(level, 0.4f);
    HandleClose(handle);
    SndPlayInfo plain{};
    plain.flags = 2;
    CSoundImp* quiet = Play("snd_plain.pcm", &plain, &handle);
    ASSERT_NE(quiet, nullptr);
    Frames(3, 40);
    EXPECT_EQ(SndGetLevel(handle), 0.0f) << "no follower without the flag";
    HandleClose(handle);
}
