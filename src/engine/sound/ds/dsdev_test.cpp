#include "engine/sound/ds/dsdev.h"

#include "engine/sound/sndapi.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// The device on a test endpoint, the manual clock and a test card.
struct DsBench {
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    uint32_t speakers = 0;
    SndDevice* dev = DsDevGet();
    int window = 0;
    explicit DsBench(const AudioDsHardware& card = {}) {
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        AudioDsRegisterModule();
        AudioDsSetHardware(card);
        speakers = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 44100, 2, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, speakers);
        SndSetWindow(&window);
    }
    ~DsBench() {
        dev->Shutdown();
        dev->ClearLost();
        dev->SetMaxEaxLevel(5);
        SndSetWindow(nullptr);
        AudioDsSetHardware({});
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }
};

// The device sound as the device lays it out.
struct DsView : SndDeviceSound {
    std::atomic<int32_t> refCount;
    AudioDsBuffer* buffer;
};

AudioDsBuffer* BufferOf(SndDeviceSound* sound) {
    return static_cast<DsView*>(sound)->buffer;
}

AudioDsHardware Card(uint32_t free2D, uint32_t free3D, int eax, uint32_t speakerConfig = 4) {
    AudioDsHardware card;
    card.free2D = free2D;
    card.free3D = free3D;
    card.max3D = free3D;
    card.emulated = false;
    card.eaxLevel = eax;
    card.speakerConfig = speakerConfig;
    return card;
}

const SndFormat MONO_44K = {1, 1, 44100, 88200, 2, 16, 0};

SndPlayInfo Info(uint32_t flags, int32_t volume) {
    SndPlayInfo info = {};
    info.flags = flags;
    info.volume = volume;
    info.frequencyScale = 1.0f;
    return info;
}

} // namespace

TEST(DsDev, InitCountsHardwareVoicesAndEaxLevels) {
    {
        DsBench bench;
        SndSetWindow(nullptr);
        EXPECT_FALSE(bench.dev->Init()) << "no window";
    }
    struct Case {
        const char* card;
        AudioDsHardware hardware;
        int32_t twoD, threeD, eax, eaxInUse, speakers;
    };
    const Case cases[] = {
        {"none", AudioDsHardware{}, 0, 0, 0, 0, 0},
        {"EAX 5 card", Card(40, 20, 5, 7), 40, 20, 5, 3, 4},
        {"EAX 2 card", Card(300, 4, 2, 5), 256, 4, 2, 2, 2},
        {"quad", Card(8, 8, 0, 3), 8, 8, 0, 0, 1},
    };
    for (const Case& c : cases) {
        DsBench bench(c.hardware);
        ASSERT_TRUE(bench.dev->Init()) << c.card;
        EXPECT_EQ(bench.dev->Get2dChannels(), c.twoD) << c.card;
        EXPECT_EQ(bench.dev->Get3dChannels(), c.threeD) << c.card;
        EXPECT_EQ(bench.dev->GetEaxLevel(), c.eax) << c.card;
        EXPECT_EQ(DsDevEaxInUse(), c.eaxInUse) << c.card;
        EXPECT_EQ(bench.dev->GetSpeakerMode(), c.speakers) << c.card;
        EXPECT_STREQ(bench.dev->GetName(), "Speakers") << c.card;
        EXPECT_EQ(AudioDsLiveBuffers(), c.threeD ? 1 : 0) << c.card << ": only the EAX probe stays";
    }
    DsBench bench(Card(8, 8, 5));
    bench.dev->SetMaxEaxLevel(4);
    ASSERT_TRUE(bench.dev->Init());
    EXPECT_EQ(bench.dev->GetEaxLevel(), 4) << "the maximum caps detection";
}

TEST(DsDev, EnvironmentsUseTheRecordOfTheLevelInUse) {
    SndEaxEnvironment environment = {};
    environment.roomEffect = -1000;
    environment.decayTime = 1.49f;
    environment.environmentDiffusion = 0.5f;
    struct Case {
        int eax;
        uint32_t set;
        size_t bytes;
        size_t diffusionAt;
    };
    for (const Case c : {Case{2, 0x0306A6A8, 56, 44}, Case{5, 0xA8FA6882, 112, 8}}) {
        DsBench bench(Card(8, 8, c.eax));
        ASSERT_TRUE(bench.dev->Init());
        bench.dev->SetEnvironment(&environment);
        const std::vector<AudioDsPropertyRecord> records = AudioDsPropertyRecords();
        ASSERT_FALSE(records.empty()) << c.eax;
        const AudioDsPropertyRecord& record = records.back();
        EXPECT_EQ(record.set.data1, c.set) << c.eax;
        EXPECT_EQ(record.id, 1u);
        ASSERT_EQ(record.data.size(), c.bytes) << c.eax;
        float diffusion = 0;
        std::memcpy(&diffusion, &record.data[c.diffusionAt], 4);
        EXPECT_EQ(diffusion, 0.5f) << c.eax;
    }
}

TEST(DsDev, SoundsPlayThroughTheFaceWithTheirSettings) {
    DsBench bench;
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(4410, 0x1000);
    SndDeviceSound* sound = bench.dev->CreateSound(0x300, &MONO_44K, 8820, pcm.data());
    ASSERT_NE(sound, nullptr);
    AudioDsBuffer* buffer = BufferOf(sound);
    EXPECT_EQ(buffer->Flags(), 0x8088u | AUDIO_DSBCAPS_CTRLFREQUENCY | AUDIO_DSBCAPS_CTRLPAN);
    SndPlayInfo info = Info(0x300 | 0x10, -12000);
    info.pan = -0.25f;
    info.frequencyScale = 0.5f;
    bench.dev->Play(&info, &MONO_44K, sound);
    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    buffer->GetVolume(&volume);
    buffer->GetPan(&pan);
    buffer->GetFrequency(&frequency);
    EXPECT_EQ(volume, -10000) << "below the floor is the floor";
    EXPECT_EQ(pan, -2500);
    EXPECT_EQ(frequency, 22050u);
    EXPECT_TRUE(bench.dev->IsPlaying(sound));
    bench.dev->SetVolume(sound, 0);
    bench.dev->SetPan(sound, 0);
    AudioClockAdvance(50);
    const std::vector<uint8_t> played = bench.sink->Bytes();
    ASSERT_GE(played.size(), 4u * 2000);
    int16_t left = 0;
    std::memcpy(&left, &played[4 * 1000], 2);
    EXPECT_EQ(left, 0x1000) << "the buffer's data reaches the sink";
    SndDeviceSound* copy = bench.dev->DuplicateSound(sound);
    ASSERT_NE(copy, nullptr) << "software voices duplicate in DirectSound";
    EXPECT_NE(BufferOf(copy), buffer);
    EXPECT_EQ(BufferOf(copy)->Bytes(), 8820u);
    bench.dev->EndLoop(sound);
    AudioClockAdvance(300);
    EXPECT_FALSE(bench.dev->IsPlaying(sound)) << "an ended loop stops at its data's end";
    bench.dev->Release(copy);
    bench.dev->Release(sound);
    EXPECT_EQ(AudioDsLiveBuffers(), 0);
}

TEST(DsDev, PositionalSoundsGetDeferredDistancesAndTheListenerCommitsThem) {
    DsBench bench;
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(441, 0);
    SndDeviceSound* sound = bench.dev->CreateSound(0x400, &MONO_44K, 882, pcm.data());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(BufferOf(sound)->Flags() & 0x20010u, 0x20010u);
    SndPlayInfo info = Info(0x400 | 0x1000, 0);
    info.distanceScale = 10.0f;
    info.position = {1, 2, 3};
    bench.dev->Play(&info, &MONO_44K, sound);
    AudioDs3DBuffer* placed = nullptr;
    ASSERT_EQ(BufferOf(sound)->Query3D(&placed), AUDIO_DS_OK);
    AudioDs3DParameters p = {};
    placed->GetAllParameters(&p);
    EXPECT_NE(p.position[2], 3.0f) << "deferred until the commit";
    const SndVector at = {0, 0, 0}, ahead = {0, 1, 0};
    bench.dev->SetListener(&at, &ahead);
    placed->GetAllParameters(&p);
    EXPECT_EQ(p.position[2], 3.0f);
    EXPECT_FLOAT_EQ(p.minDistance, 1.5f);
    EXPECT_FLOAT_EQ(p.maxDistance, 150.0f);
    bench.dev->Release(sound);
}

TEST(DsDev, LostPaths) {
    {
        DsBench bench;
        AudioFaultSet("SetCooperativeLevel", AUDIO_DS_EXCEPTION, 1);
        EXPECT_FALSE(bench.dev->Init()) << "an exception in init";
        ASSERT_TRUE(bench.dev->Init());
        const SndVector at = {0, 0, 0}, ahead = {0, 1, 0};
        AudioFaultSet("CommitDeferredSettings", AUDIO_DS_EXCEPTION, 2);
        bench.dev->SetListener(&at, &ahead);
        EXPECT_EQ(bench.dev->IsLost(), 0) << "the first commit exception only logs";
        bench.dev->SetListener(&at, &ahead);
        EXPECT_NE(bench.dev->IsLost(), 0);
    }
    DsBench bench;
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(441, 0);
    SndDeviceSound* sound = bench.dev->CreateSound(0, &MONO_44K, 882, pcm.data());
    ASSERT_NE(sound, nullptr);
    AudioEndpointRemove(bench.speakers);
    EXPECT_FALSE(bench.dev->IsPlaying(sound));
    EXPECT_NE(bench.dev->IsLost(), 0) << "a removed device is lost";
    EXPECT_EQ(bench.dev->CreateSound(0, &MONO_44K, 882, pcm.data()), nullptr);
    bench.dev->Release(sound);
}
