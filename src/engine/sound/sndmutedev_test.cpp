#include <gtest/gtest.h>

#include "engine/sound/snddev.h"
#include "engine/sound/sndtest.h"

namespace {

// 1,000 bytes a second: a 100 ms frame moves a sound 100 bytes.
constexpr SndFormat SLOW = {1, 1, 500, 1000, 2, 16, 0};

} // namespace

class SndMuteDevTest : public SndTest {
protected:
    void SetUp() override {
        SndTest::SetUp();
        SndSetDevicePref(SND_DEVICE_MUTE);
        SndInit(1);
        Frames(1, 100);
    }

    // A frame in which the listener reaches the device, moving its sounds on.
    void Tick() {
        SndVector origin = {0, 0, 0};
        SndVector forward = {0, 1, 0};
        SndSetListener(&origin, &forward);
        Frames(1, 100);
    }

    SndDevice* dev = SndMuteDev();
};

TEST_F(SndMuteDevTest, OneShotsEndAndLoopsWrap) {
    const struct {
        uint32_t flags;
        uint32_t ticks;
        bool playing;
        uint32_t position;
    } cases[] = {
        {0, 2, true, 200},
        {0, 3, false, 249},
        {0, 9, false, 249},
        {SND_FLAG_LOOPING, 3, true, 50},
        {SND_FLAG_TIME_LIMIT, 5, true, 0},
        {SND_FLAG_STREAMING, 6, true, 100},
    };
    for (const auto& c : cases) {
        SndDeviceSound* sound = dev->CreateSound(c.flags, &SLOW, 250, nullptr);
        ASSERT_NE(sound, nullptr);
        EXPECT_FALSE(dev->IsPlaying(sound));
        dev->Play(nullptr, &SLOW, sound);
        for (uint32_t i = 0; i < c.ticks; ++i)
            Tick();
        uint32_t position = 0;
        EXPECT_TRUE(dev->GetPlayPosition(sound, &position));
        EXPECT_EQ(dev->IsPlaying(sound), c.playing) << "flags " << c.flags << " ticks " << c.ticks;
        EXPECT_EQ(position, c.position) << "flags " << c.flags << " ticks " << c.ticks;
        dev->Release(sound);
    }
}

TEST_F(SndMuteDevTest, EndLoopStopsAtTheNextWrap) {
    SndDeviceSound* sound = dev->CreateSound(SND_FLAG_LOOPING, &SLOW, 250, nullptr);
    dev->Play(nullptr, &SLOW, sound);
    Tick();
    dev->EndLoop(sound);
    Tick();
    EXPECT_TRUE(dev->IsPlaying(sound));
    Tick();
    uint32_t position = 0;
    dev->GetPlayPosition(sound, &position);
    EXPECT_FALSE(dev->IsPlaying(sound));
    EXPECT_EQ(position, 249u);
    dev->Release(sound);
}

TEST_F(SndMuteDevTest, DuplicatesShareOneSound) {
    SndDeviceSound* sound = dev->CreateSound(0, &SLOW, 250, nullptr);
    SndDeviceSound* copy = dev->DuplicateSound(sound);
    EXPECT_EQ(copy, sound);
    dev->Play(nullptr, &SLOW, sound);
    dev->Release(copy);
    Tick();
    uint32_t position = 0;
    dev->GetPlayPosition(sound, &position);
    EXPECT_EQ(position, 100u) << "one release leaves the sound alive";
    dev->Release(sound);
}

TEST_F(SndMuteDevTest, LockGivesTheScratchBuffer) {
    EXPECT_EQ(MuteDevScratchBytes(), 4410000u);
    SndDeviceSound* sound = dev->CreateSound(0, &SLOW, 250, nullptr);
    void* first = nullptr;
    void* second = &first;
    uint32_t firstBytes = 0;
    uint32_t secondBytes = 7;
    ASSERT_TRUE(dev->Lock(sound, 10, 100, &first, &firstBytes, &second, &secondBytes));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(firstBytes, 100u);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(secondBytes, 0u);
    static_cast<uint8_t*>(first)[99] = 1;
    EXPECT_DEATH(dev->Lock(sound, 0, 1, &first, &firstBytes, nullptr, nullptr), "!s_bufferLocked");
    dev->Unlock(sound, first, firstBytes, nullptr, 0);
    EXPECT_DEATH(dev->Unlock(sound, first, firstBytes, nullptr, 0), "s_bufferLocked");

    ASSERT_TRUE(dev->Lock(sound, 0, 5000000, &first, &firstBytes, nullptr, nullptr));
    EXPECT_EQ(MuteDevScratchBytes(), 5000000u + 4096);
    static_cast<uint8_t*>(first)[4999999] = 1;
    dev->Unlock(sound, first, firstBytes, nullptr, 0);
    dev->Release(sound);
    SndShutdown();
    EXPECT_EQ(MuteDevScratchBytes(), 0u);
}

TEST(SndNullDev, ReportsNothing) {
    SndDevice* dev = SndNullDev();
    SndFormat format = SLOW;
    EXPECT_FALSE(dev->Init());
    EXPECT_EQ(dev->CreateSound(0, &format, 100, nullptr), nullptr);
    EXPECT_EQ(dev->DuplicateSound(nullptr), nullptr);
    void* first = nullptr;
    uint32_t bytes = 0;
    EXPECT_FALSE(dev->Lock(nullptr, 0, 10, &first, &bytes, nullptr, nullptr));
    EXPECT_FALSE(dev->GetPlayPosition(nullptr, &bytes));
    EXPECT_STREQ(dev->GetName(), "Unknown Device");
    EXPECT_STREQ(dev->GetVendor(), "Unknown Vendor");
    EXPECT_NE(SndSmxDev(), SndNullDev());
    EXPECT_FALSE(SndSmxDev()->Init()) << "the SMX device started without a window";
    EXPECT_FALSE(SndDsDev()->Init()) << "the DirectSound device started without a window";
}
