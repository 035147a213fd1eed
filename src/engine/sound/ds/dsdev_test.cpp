#include "engine/sound/ds/dsdev.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/logtest.h"
#include "engine/sound/sndapi.h"
#include "engine/sound/sndint.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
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

// Driver modules here carry no version resource: the default device's lines give version
// words 0 and no company line, and the device is reported once however often it starts.
TEST(DsDev, ReportsTheDefaultDeviceOncePerProcess) {
    DsBench bench;
    ASSERT_TRUE(bench.dev->Init());
    const std::string header = "*--> DirectSound Device Info <--*\r\nDescription  = ";
    std::string text = ErrGetReportSections();
    const size_t at = text.find(header);
    ASSERT_NE(at, std::string::npos) << "no section for the DirectSound device";
    const size_t body = at + header.size() - std::strlen("Description  = ");
    const std::string section = text.substr(body, text.find("*--> ", body) - body);
    EXPECT_EQ(section.substr(0, section.find("3D channels")),
              "Description  = Speakers\r\nModule       = \r\nVersion (MS) = 0x00000000\r\n"
              "Version (LS) = 0x00000000\r\n");
    EXPECT_EQ(section.find("Company"), std::string::npos);
    // The primary driver and the one endpoint.
    EXPECT_NE(section.find("Device count = 2\r\n"), std::string::npos) << section;
    EXPECT_STREQ(bench.dev->GetName(), "Speakers");
    bench.dev->Shutdown();
    ASSERT_TRUE(bench.dev->Init());
    text = ErrGetReportSections();
    EXPECT_EQ(text.find(header, at + 1), std::string::npos) << "a second start reported again";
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

// Without hardware voices for every sound (voice modes 1 and 2) streams stay in software;
// positional sounds take the 3-D algorithm of the quality preset: none for the three lower
// presets, the stored one above.
TEST(DsDev, BuffersTakeTheirPlaceAndThreeDAlgorithmByVoiceModeAndQuality) {
    const AudioGuid none = {0, 0, 0, {}};
    const AudioGuid plain = {
        0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
    const AudioGuid stored = {0, 0, 0, {0, 0, 0, 0xC0, 0, 0, 0, 0}};
    struct Case {
        int32_t hardware; // the option: voice mode 1 before the layer knows its card, else 2
        int32_t quality;
        uint32_t flags;
        uint32_t bufferFlags;
        AudioGuid algorithm;
    };
    const Case cases[] = {
        {0, 0, 0x40000000, 0x18088, none},
        {1, 4, 0x40000000 | 0x200, 0x18088 | AUDIO_DSBCAPS_CTRLFREQUENCY, none},
        {0, 2, 0x400, 0x8088 | 0x20010, plain},
        {1, 3, 0x400 | 0x100, 0x8088 | 0x20010, stored},
        {0, 4, 0x40000000 | 0x400, 0x18088 | 0x20010, stored},
        {0, 0, 0x100, 0x8088 | AUDIO_DSBCAPS_CTRLPAN, none},
    };
    DsBench bench(Card(8, 8, 0));
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(441, 0);
    for (const Case& c : cases) {
        SndSetHardware(c.hardware);
        SndSetQuality(c.quality);
        ASSERT_EQ(SndGetVoiceMode(), c.hardware ? 1u : 2u);
        SndDeviceSound* sound = bench.dev->CreateSound(c.flags, &MONO_44K, 882, pcm.data());
        ASSERT_NE(sound, nullptr) << std::hex << c.flags;
        EXPECT_EQ(BufferOf(sound)->Flags(), c.bufferFlags) << std::hex << c.flags;
        EXPECT_TRUE(AudioGuidEqual(BufferOf(sound)->Algorithm3D(), c.algorithm))
            << std::hex << c.flags << " at quality " << std::dec << c.quality;
        bench.dev->Release(sound);
    }
    EXPECT_EQ(bench.dev->GetVoiceCount(), 0) << "a software stream counted as a hardware voice";
    SndSetHardware(0);
    SndSetQuality(2);
}

// Voice mode 1 copies positional sounds into hardware voices while they last and leaves
// plain ones in software; voice mode 2 never uses hardware.
TEST(DsDev, DuplicatesTakeHardwareVoicesByVoiceMode) {
    DsBench bench(Card(8, 8, 0));
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(441, 0x0321);
    SndDeviceSound* positional = bench.dev->CreateSound(0x400, &MONO_44K, 882, pcm.data());
    SndDeviceSound* plain = bench.dev->CreateSound(0x100, &MONO_44K, 882, pcm.data());
    ASSERT_NE(positional, nullptr);
    ASSERT_NE(plain, nullptr);
    struct Case {
        int32_t hardware;
        SndDeviceSound* sound;
        bool inHardware;
    };
    const Case cases[] = {
        {1, positional, true}, {1, plain, false}, {0, positional, false}, {0, plain, false}};
    for (const Case& c : cases) {
        SndSetHardware(c.hardware);
        SndDeviceSound* copy = bench.dev->DuplicateSound(c.sound);
        ASSERT_NE(copy, nullptr);
        const uint32_t flags = BufferOf(copy)->Flags();
        EXPECT_EQ((flags & AUDIO_DSBCAPS_LOCHARDWARE) != 0, c.inHardware)
            << "voice mode " << SndGetVoiceMode() << ", flags " << std::hex << flags;
        EXPECT_EQ(bench.dev->GetVoiceCount(), c.inHardware ? 1 : 0);
        void *data = nullptr, *second = nullptr;
        uint32_t bytes = 0, secondBytes = 0;
        ASSERT_TRUE(bench.dev->Lock(copy, 0, 882, &data, &bytes, &second, &secondBytes));
        EXPECT_EQ(static_cast<const int16_t*>(data)[440], 0x0321) << "the copy lost the data";
        bench.dev->Unlock(copy, data, bytes, second, secondBytes);
        bench.dev->Release(copy);
        EXPECT_EQ(bench.dev->GetVoiceCount(), 0) << "a released hardware copy still counts";
    }
    SndSetHardware(0);
    bench.dev->Release(plain);
    bench.dev->Release(positional);
}

TEST(DsDev, PositionalSoundsGetDeferredDistancesAndTheListenerCommitsThem) {
    DsBench bench;
    ASSERT_TRUE(bench.dev->Init());
    // The device's own start values: a layer started earlier in this process set others.
    bench.dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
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

// A PCM that does not open leaves no device, and the log says why in the system's words.
TEST(DsDev, APcmThatDoesNotOpenIsLoggedWithItsReason) {
    DsBench bench;
    AudioEndpointsOpenSystemOn("hv-no-such-pcm");
    LogQueue* log = LogQueueOpen(0);
    EXPECT_FALSE(bench.dev->Init());
    const std::vector<std::string> lines = LogTestDrain(log);
    LogQueueClose(log);
    AudioEndpointsUseTest();
    const std::string said = "Sound: cannot open the PCM \"hv-no-such-pcm\": ";
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(said, 0) == 0 && l.size() > said.size();
    });
    EXPECT_NE(line, lines.end()) << "no line says why the PCM did not open";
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
