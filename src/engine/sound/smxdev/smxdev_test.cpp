/*
 * Drives the one SMX output device against simulated endpoints and a hand-stepped clock, then
 * checks what reached the SMX system, its channels, the captured output and the error report. A
 * DevBench sets up the endpoint, clock and window, and its destructor shuts the device down,
 * because the same device object serves one test after another. Sounds go from CreateSound through
 * Play to a channel handle, which the tests resolve to the SMX channel to read its state. Audio
 * moves through Update calls alternated with clock steps. Windows version and DirectSound hardware
 * overrides lie outside the bench, so tests undo those themselves.
 */
#include "engine/sound/smxdev/smxdev.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/sound/sndapi.h"
#include "external/smx/src/smx_api.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiodsound.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Layer parameters that steer the next Init. The tests set one to 1 to switch it on and back to 0
// to switch it off, and the bench clears all three when it ends.
constexpr uint32_t KEY_SNDFASTBUF = 0x636FFF0F;
constexpr uint32_t KEY_SNDWINMM = 0x30311CD0;
constexpr uint32_t KEY_SNDASIO = 0x30027BEA;

// PCM fields that must agree with each other: 2 channels of 16 bits make 4 bytes a frame, and
// 44,100 frames of 4 bytes make 176,400 bytes a second.
const SndFormat STEREO_44K = {1, 2, 44100, 176400, 4, 16, 0};

// The device on test endpoints and the manual clock, with a window to start against.
struct DevBench {
    // Shared with the playback endpoint, so a test can read back the bytes the device sent there.
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    // Id of the endpoint the bench added. Tests remove it to simulate an unplugged device, and
    // store a new id here when they add the speakers again.
    uint32_t speakers = 0;
    SndDevice* dev = SmxDevGet();
    // Its address alone serves as the window, so it has to stay valid until the destructor takes
    // it back from the layer.
    int window = 0;
    // 4,410 stereo frames, a tenth of a second at 44.1 kHz. The constant non-zero value gives
    // 8,820 samples, or 17,640 bytes.
    std::vector<int16_t> pcm = std::vector<int16_t>(2 * 4410, 1000);
    // Test endpoints are switched on before the speakers are added, and old faults are cleared so
    // that none left by another test hits this start. The device itself is not started here, which
    // lets a test set parameters, quality or hardware first.
    explicit DevBench(uint16_t channels = 2) {
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        speakers = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, channels, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, speakers);
        SndSetWindow(&window);
    }
    // Shutdown comes first, while the window and parameters it started with still stand. The lost
    // flag needs its own reset, since the device object lives on into the next test.
    ~DevBench() {
        dev->Shutdown();
        dev->ClearLost();
        for (uint32_t key : {KEY_SNDFASTBUF, KEY_SNDWINMM, KEY_SNDASIO})
            SndSetParam(key, 0);
        SndSetWindow(nullptr);
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }
    // Started with the device's own 3-D start values (a layer started earlier in this process
    // set others) and one stereo sound made with these flags; null when either fails.
    SndDeviceSound* StartWithSound(uint32_t flags) {
        // The distance settings are applied after a successful start and before the sound exists,
        // so a later Play works from 0.15, 15 and 600.
        if (!dev->Init())
            return nullptr;
        dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
        return dev->CreateSound(flags, &STEREO_44K, uint32_t(pcm.size() * 2), pcm.data());
    }
    Smx::SystemI* System() const { return static_cast<Smx::SystemI*>(SmxDevSystem()); }
    // The pointer starts null, so a caller sees null unless the validation fills it in. Tests
    // check it before reading channel fields.
    Smx::ChannelI* Channel(SmxChannel handle) const {
        Smx::ChannelI* channel = nullptr;
        SmxChannelValidate(handle, &channel);
        return channel;
    }
};

// Gives the tests a view of the device's sound object so they can read its channel handle. The
// order and types of these fields must match the device's own sound type, or ChannelOf reads the
// wrong bytes.
struct DevSoundView : SndDeviceSound {
    std::atomic<int32_t> refCount;
    void* sample;
    SmxChannel channel;
};

// The handle is the one stored by the latest Play on this sound. It is 0 when that play was
// refused.
SmxChannel ChannelOf(SndDeviceSound* sound) {
    return static_cast<DevSoundView*>(sound)->channel;
}

// Fields not set here are zero, so pan is centred and the position is the origin. The frequency
// scale is 1 so that a record which does apply it keeps the format's own rate.
SndPlayInfo PlayInfo(uint32_t flags, int32_t volume) {
    SndPlayInfo info = {};
    info.flags = flags;
    info.volume = volume;
    info.frequencyScale = 1.0f;
    return info;
}

} // namespace

TEST(SmxDev, InitNeedsAWindowAndPicksBufferSizesByFlagsAndQuality) {
    DevBench bench;
    SndSetWindow(nullptr);
    EXPECT_FALSE(bench.dev->Init()) << "started without a window";
    SndSetWindow(&bench.window);
    // A key of 0 means no parameter is set for the row. The blocks column counts blocks of 1,024,
    // so 8 expects a ring of 8,192 and 4 expects 4,096.
    struct Case {
        uint32_t quality;
        uint32_t key;
        uint32_t blocks;
        int output;
    };
    // Quality is not restored by the bench. The last rows use 0, which is the value this test
    // leaves behind.
    const Case cases[] = {
        {0, 0, 8, Smx::OUTPUT_WASAPI},
        {1, 0, 8, Smx::OUTPUT_WASAPI},
        {2, 0, 6, Smx::OUTPUT_WASAPI},
        {4, 0, 4, Smx::OUTPUT_WASAPI},
        {0, KEY_SNDFASTBUF, 4, Smx::OUTPUT_WASAPI},
        {0, KEY_SNDWINMM, 10, Smx::OUTPUT_WINMM},
    };
    for (const Case& c : cases) {
        SndSetQuality(int32_t(c.quality));
        if (c.key)
            SndSetParam(c.key, 1);
        // Buffer sizes and output type are settled during Init, so each row needs its own start
        // and shutdown.
        ASSERT_TRUE(bench.dev->Init()) << "quality " << c.quality;
        EXPECT_EQ(bench.System()->m_dspBlockLength, 1024u);
        EXPECT_EQ(bench.System()->m_dspRingLength, 1024u * c.blocks) << "quality " << c.quality;
        int type = 0;
        bench.System()->getOutputType(&type);
        EXPECT_EQ(type, c.output);
        bench.dev->Shutdown();
        // Cleared before the next row, where the parameter would otherwise still override the
        // quality or the output.
        if (c.key)
            SndSetParam(c.key, 0);
    }
    EXPECT_STREQ(bench.dev->GetName(), "Unknown Device") << "no primary driver to match";
    EXPECT_STREQ(bench.dev->GetVendor(), "Unknown Vendor");
    EXPECT_EQ(bench.dev->GetEaxLevel(), 0);
    EXPECT_EQ(bench.dev->GetSpeakerMode(), 0) << "stereo";
    // With the window back in place and the overrides cleared, the missing endpoint is the one
    // thing left to make this start fail.
    AudioEndpointRemove(bench.speakers);
    EXPECT_FALSE(bench.dev->Init()) << "no endpoint: SMX init fails";
}

// "sndasio" asks for an ASIO driver, and the program lists none: SMX init fails and the
// layer turns sound off. "sndwinmm" wins where both are given.
TEST(SmxDev, AsioOverrideFindsNoDriverAndWinMMWinsOverIt) {
    DevBench bench;
    SndSetParam(KEY_SNDASIO, 1);
    EXPECT_FALSE(bench.dev->Init()) << "started without an ASIO driver";
    int type = 0;
    // The system is expected to stay reachable after the failed start, which is how the chosen
    // output can be read. The shutdown below then clears it away before the next attempt.
    ASSERT_NE(bench.System(), nullptr);
    bench.System()->getOutputType(&type);
    EXPECT_EQ(type, Smx::OUTPUT_ASIO);
    bench.dev->Shutdown();
    // The ASIO parameter is still 1 here, so this start has both set and shows which one takes
    // precedence.
    SndSetParam(KEY_SNDWINMM, 1);
    ASSERT_TRUE(bench.dev->Init());
    bench.System()->getOutputType(&type);
    EXPECT_EQ(type, Smx::OUTPUT_WINMM);
}

// Before Windows 6 SMX picks DirectSound on its own, and our DirectSound face reports an
// emulated driver: its latency takes the longest ring, ten blocks.
TEST(SmxDev, AnEmulatedDriverTakesTheRingOfTenBlocks) {
    DevBench bench;
    // The default road first: the process's one report is then its, whatever the order.
    ASSERT_TRUE(bench.dev->Init());
    bench.dev->Shutdown();
    AudioDsRegisterModule();
    AudioDsSetHardware({}); // the program's card: emulated, no hardware voices
    Smx::OsOverrideVersion(5, 1);
    // The result is kept rather than asserted at once. A failing ASSERT returns from the test, and
    // the version override would then stay in force for later tests.
    const bool started = bench.dev->Init();
    int type = 0;
    uint32_t ring = 0;
    if (started) {
        bench.System()->getOutputType(&type);
        ring = bench.System()->m_dspRingLength;
    }
    bench.dev->Shutdown();
    // Version 0.0 lifts the override. It comes after the shutdown, so the device lives its whole
    // run under one Windows version.
    Smx::OsOverrideVersion(0, 0);
    ASSERT_TRUE(started);
    EXPECT_EQ(type, Smx::OUTPUT_DSOUND);
    EXPECT_EQ(ring, 1024u * 10);
}

TEST(SmxDev, SpeakersCodeFollowsTheDriver) {
    DevBench bench(6);
    ASSERT_TRUE(bench.dev->Init());
    // The layer's code and SMX's own speaker mode number differ for the same six-channel layout: 3
    // here, 5 in the SMX system.
    EXPECT_EQ(bench.dev->GetSpeakerMode(), 3) << "5.1";
    EXPECT_EQ(bench.System()->m_speakerMode, 5);
    bench.dev->Shutdown();
    // Forced stereo asks for mode 2, but the WASAPI output takes its mix's layout again.
    bench.dev->SetForceStereo(1);
    ASSERT_TRUE(bench.dev->Init());
    EXPECT_EQ(bench.System()->m_speakerMode, 5);
    // The bench does not reset this setting, and the device object outlives the test.
    bench.dev->SetForceStereo(0);
}

namespace {

// The device's report section, as the SMX device writes it (the DirectSound device's starts
// with its driver lines), counted in the report text.
size_t SmxReportSections(std::string* last) {
    const std::string header = "*--> DirectSound Device Info <--*\r\n3D channels  = ";
    const std::string text = ErrGetReportSections();
    size_t count = 0;
    for (size_t at = text.find(header); at != std::string::npos; at = text.find(header, at + 1)) {
        ++count;
        // Steps back over the label so the body starts with its first line: the header is 50
        // characters and the label 15, so the body begins 35 past the match. It runs to the next
        // section marker, or to the end of the text when no marker follows.
        const size_t body = at + header.size() - std::strlen("3D channels  = ");
        *last = text.substr(body, text.find("*--> ", body) - body);
    }
    return count;
}

} // namespace

TEST(SmxDev, ReportsTheDeviceOncePerProcess) {
    DevBench bench;
    SmxDevForgetReport(); // an earlier test's device may have reported first
    std::string section;
    // Sections from earlier tests remain in the report text, so the test compares counts before
    // and after instead of expecting exactly one.
    const size_t before = SmxReportSections(&section);
    ASSERT_TRUE(bench.dev->Init());
    const size_t first = SmxReportSections(&section);
    ASSERT_GE(first, 1u) << "no device section in the report";
    EXPECT_EQ(first, before + 1);
    EXPECT_EQ(section, "3D channels  = 0\r\n2D channels  = 0\r\nEAX support  = None\r\n"
                       "Device count = 1\r\n\r\n");
    bench.dev->Shutdown();
    ASSERT_TRUE(bench.dev->Init());
    EXPECT_EQ(SmxReportSections(&section), first) << "a second init reported again";
}

// Checks how a play record turns into channel state, first volume by itself, then the positional
// fields under three distance settings. Settings changed between plays are picked up by the next
// Play, so the sound is played again and its new channel fetched before each check.
TEST(SmxDev, PlayAppliesVolumeClampsPanFrequencyAndDistances) {
    DevBench bench;
    SndDeviceSound* sound = bench.StartWithSound(0x400);
    ASSERT_NE(sound, nullptr);
    struct Case {
        int32_t volume;
        float linear;
    };
    // Volume is in hundredths of a decibel, so the linear gain is 10^(volume / 2000): -2000 gives
    // 0.1. A volume of 500 is held at 0, gain 1. A volume of -20000 is held at -10000, gain 1e-5,
    // where the unclamped value would be 1e-10.
    for (const Case c : {Case{500, 1.0f}, Case{-20000, 1e-5f}, Case{-2000, 0.1f}}) {
        const SndPlayInfo info = PlayInfo(0, c.volume);
        bench.dev->Play(&info, &STEREO_44K, sound);
        Smx::ChannelI* channel = bench.Channel(ChannelOf(sound));
        ASSERT_NE(channel, nullptr);
        // The tolerance scales with the expected gain. A fixed one wide enough for 1.0 would let a
        // gain of zero pass for 1e-5.
        EXPECT_NEAR(channel->m_volume, c.linear, c.linear * 1e-4f) << c.volume;
    }
    SndPlayInfo info = PlayInfo(0x400 | 0x100 | 0x200 | 0x10, 0);
    info.pan = -0.5f;
    info.frequencyScale = 0.5f;
    info.position = {1, 2, 3};
    bench.dev->Play(&info, &STEREO_44K, sound);
    Smx::ChannelI* channel = bench.Channel(ChannelOf(sound));
    ASSERT_NE(channel, nullptr);
    // Distances are the second and third settings times the fourth: 0.15 * 600 = 90 and 15 * 600 =
    // 9000. The frequency below is 44,100 * 0.5 = 22,050.
    EXPECT_FLOAT_EQ(channel->m_minDistance, 90.0f);
    EXPECT_FLOAT_EQ(channel->m_maxDistance, 9000.0f);
    EXPECT_FLOAT_EQ(channel->m_frequency, 22050.0f);
    EXPECT_FLOAT_EQ(channel->m_position3D[1], 2.0f);
    int loops = 0;
    channel->getLoopCount(&loops);
    EXPECT_EQ(loops, -1) << "a looping play loops endlessly";
    bool paused = true;
    channel->getPaused(&paused);
    EXPECT_FALSE(paused);
    // New factors and scale together: 0.3 * 1080 = 324 for the minimum and 100 * 1080 = 108,000
    // for the maximum.
    bench.dev->Set3dSettings(1.0f, 0.3f, 100.0f, 1080.0f);
    bench.dev->Play(&info, &STEREO_44K, sound);
    channel = bench.Channel(ChannelOf(sound));
    EXPECT_FLOAT_EQ(channel->m_minDistance, 324.0f);
    EXPECT_FLOAT_EQ(channel->m_maxDistance, 108000.0f);
    // With this flag the record's own distance scale takes the place of the device's 1080, so the
    // minimum becomes 0.3 * 10 = 3.
    info.flags |= 0x1000;
    info.distanceScale = 10.0f;
    bench.dev->Play(&info, &STEREO_44K, sound);
    channel = bench.Channel(ChannelOf(sound));
    EXPECT_FLOAT_EQ(channel->m_minDistance, 3.0f);
    bench.dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
    bench.dev->Release(sound);
}

// Checks that the shared SMX sound lives until its last holder is released, whichever goes first,
// and that releasing one duplicate leaves another's channel playing.
TEST(SmxDev, DuplicatesShareOneSoundAndStopOnlyTheirOwnChannel) {
    DevBench bench;
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(2 * 44100, 1000);
    SndDeviceSound* master =
        bench.dev->CreateSound(0x10, &STEREO_44K, uint32_t(pcm.size() * 2), pcm.data());
    ASSERT_NE(master, nullptr);
    SndDeviceSound* first = bench.dev->DuplicateSound(master);
    SndDeviceSound* second = bench.dev->DuplicateSound(master);
    const SndPlayInfo info = PlayInfo(0x10, 0);
    bench.dev->Play(&info, &STEREO_44K, first);
    bench.dev->Play(&info, &STEREO_44K, second);
    ASSERT_NE(ChannelOf(first), ChannelOf(second));
    EXPECT_TRUE(bench.dev->IsPlaying(first));
    // Copied out now because the last Release ends the sound object, after which its channel field
    // can no longer be read.
    const SmxChannel kept = ChannelOf(second);
    bench.dev->Release(master);
    bench.dev->Release(first);
    EXPECT_TRUE(bench.dev->IsPlaying(second)) << "the shared sound died with a duplicate";
    uint32_t bytes = 0;
    EXPECT_TRUE(bench.dev->GetPlayPosition(second, &bytes));
    // The added reference is taken back by the next Release, so the sound must still play. The
    // Release after that drops the last reference and has to stop the channel.
    bench.dev->AddRef(second);
    bench.dev->Release(second);
    EXPECT_TRUE(bench.dev->IsPlaying(second));
    bench.dev->Release(second);
    bool playing = true;
    SmxChannelIsPlaying(kept, &playing);
    EXPECT_FALSE(playing) << "the last duplicate's channel plays on";
}

TEST(SmxDev, SoundsWithoutDataComeFromTheCreationBufferUpToItsSize) {
    DevBench bench;
    ASSERT_TRUE(bench.dev->Init());
    // One 4-byte frame more than the creation buffer holds. The next call asks for exactly the
    // buffer's size and must succeed, which pins the limit itself.
    EXPECT_EQ(bench.dev->CreateSound(0x4000, &STEREO_44K, SmxDevCreationBufferBytes() + 4, nullptr),
              nullptr)
        << "an oversized ring is refused, not asserted";
    SndDeviceSound* ring =
        bench.dev->CreateSound(0x4000, &STEREO_44K, SmxDevCreationBufferBytes(), nullptr);
    ASSERT_NE(ring, nullptr);
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // Starts 16 bytes before the end and asks for 32, so the range wraps: 16 bytes at the end come
    // back as the first part and 16 at the start as the second. Each successful lock is paired
    // with an Unlock given the same pointers and sizes.
    ASSERT_TRUE(bench.dev->Lock(ring, SmxDevCreationBufferBytes() - 16, 32, &first, &firstBytes,
                                &second, &secondBytes));
    EXPECT_EQ(firstBytes, 16u);
    EXPECT_EQ(secondBytes, 16u);
    EXPECT_EQ(static_cast<uint8_t*>(first)[0], 0);
    bench.dev->Unlock(ring, first, firstBytes, second, secondBytes);
    // The decode thread locks its whole ring with no second part; a wrap needs one.
    ASSERT_TRUE(bench.dev->Lock(ring, 0, SmxDevCreationBufferBytes(), &first, &firstBytes, nullptr,
                                nullptr));
    EXPECT_EQ(firstBytes, SmxDevCreationBufferBytes());
    bench.dev->Unlock(ring, first, firstBytes, nullptr, 0);
    // The same wrapping range, but with nowhere to return the second part, so the lock must fail.
    // The lock after it succeeds only if this refusal left nothing locked.
    EXPECT_FALSE(bench.dev->Lock(ring, SmxDevCreationBufferBytes() - 16, 32, &first, &firstBytes,
                                 nullptr, nullptr));
    ASSERT_TRUE(bench.dev->Lock(ring, 16, 32, &first, &firstBytes, nullptr, nullptr))
        << "the refused lock was left open";
    bench.dev->Unlock(ring, first, firstBytes, nullptr, 0);
    bench.dev->Release(ring);
}

// Follows a sound to the endpoint's captured bytes, then removes the endpoint and expects the lost
// flag to rise and to stay until it is cleared.
TEST(SmxDev, PlaysThroughTheDefaultOutputAndReportsADeadOne) {
    DevBench bench;
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(2 * 4410, 0x0777);
    SndDeviceSound* sound =
        bench.dev->CreateSound(0x10, &STEREO_44K, uint32_t(pcm.size() * 2), pcm.data());
    ASSERT_NE(sound, nullptr);
    const SndPlayInfo info = PlayInfo(0x10, 0);
    bench.dev->Play(&info, &STEREO_44K, sound);
    const SndVector at = {0, 0, 0}, ahead = {0, 1, 0};
    bench.dev->SetListener(&at, &ahead);
    // Update and clock alternate because the clock is manual and time stands still between steps.
    // Forty steps of 10 ms give 400 ms of output.
    for (int i = 0; i < 40; ++i) {
        bench.dev->Update();
        AudioClockAdvance(10);
    }
    const std::vector<uint8_t> played = bench.sink->Bytes();
    size_t loud = 0;
    for (size_t i = 0; i + 2 <= played.size(); i += 2) {
        int16_t value = 0;
        std::memcpy(&value, &played[i], 2);
        loud += value != 0;
    }
    // One pass of the sound lasts 0.1 s, which is 4,800 stereo frames or 9,600 samples at the
    // endpoint's 48 kHz. Exceeding that count takes more than a single pass.
    EXPECT_GT(loud, 9600u) << "the sound did not reach the endpoint";
    EXPECT_EQ(bench.dev->IsLost(), 0);
    AudioEndpointRemove(bench.speakers);
    // The loss is noticed while the device runs, not at the moment of removal, so up to 100 ms of
    // steps are allowed for it.
    for (int i = 0; i < 10; ++i) {
        AudioClockAdvance(10);
        bench.dev->Update();
    }
    EXPECT_EQ(bench.dev->IsLost(), 1) << "a removed device left the layer silent";
    bench.dev->ClearLost();
    EXPECT_EQ(bench.dev->IsLost(), 0);
    bench.dev->Release(sound);
}

namespace {

// The device started on the DirectSound output, which SMX picks by itself before Windows 6.
bool InitOnDirectSound(DevBench& bench, const AudioDsHardware& hardware) {
    AudioDsRegisterModule();
    AudioDsSetHardware(hardware);
    Smx::OsOverrideVersion(5, 1);
    return bench.dev->Init();
}

// Shuts the device down before changing the hardware and version beneath it. The EAX maximum goes
// back to 3, since some callers change it and the bench does not restore it.
void LeaveDirectSound(DevBench& bench) {
    bench.dev->Shutdown();
    Smx::OsOverrideVersion(0, 0);
    AudioDsSetHardware({});
    bench.dev->SetMaxEaxLevel(3);
}

// A card that is not emulated and has hardware voices, so its EAX level of 4 can be told apart
// from the maximum the tests set.
AudioDsHardware EaxFourCard() {
    AudioDsHardware card;
    card.free2D = 8;
    card.free3D = 16;
    card.max3D = 16;
    card.emulated = false;
    card.eaxLevel = 4;
    return card;
}

// Re-adds the bench's speakers after the named endpoints, as the default.
void ListBefore(DevBench& bench, std::initializer_list<const char*> names) {
    AudioEndpointRemove(bench.speakers);
    for (const char* name : names)
        AudioEndpointAdd(AudioEndpointKind::Playback, name);
    bench.speakers = AudioEndpointAddDevice(
        {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, 2, false}, bench.sink);
    AudioEndpointSetDefault(AudioEndpointKind::Playback, bench.speakers);
}

} // namespace

// The driver whose caps equal those of the one named "Primary Sound Driver" names the device
// and gives its EAX level, capped by the engine's maximum. DirectSound's own primary driver
// has no GUID and is left out of the output's list, so only a listed driver of that name
// can be matched.
TEST(SmxDev, DriverMatchingThePrimaryNamesTheDeviceAndGivesItsEaxLevel) {
    struct Case {
        int32_t maxEax, level;
    };
    // The expected level is the smaller of the card's 4 and the maximum: 3 gives 3, 5 gives 4 and
    // 2 gives 2.
    for (const Case c : {Case{3, 3}, Case{5, 4}, Case{2, 2}}) {
        DevBench bench;
        ListBefore(bench, {"Primary Sound Driver"});
        bench.dev->SetMaxEaxLevel(c.maxEax);
        const bool started = InitOnDirectSound(bench, EaxFourCard());
        // Name and level are copied before the device is torn down, and the assertions wait until
        // the overrides are undone so that a failure cannot leak them.
        const std::string name = bench.dev->GetName();
        const int32_t level = bench.dev->GetEaxLevel();
        LeaveDirectSound(bench);
        ASSERT_TRUE(started);
        EXPECT_EQ(name, "Speakers") << "the driver with the primary's caps";
        EXPECT_EQ(level, c.level) << "EAX 4 card, maximum " << c.maxEax;
    }
}

TEST(SmxDev, WithoutAMatchTheDeviceStaysUnknownWithoutEax) {
    struct Case {
        const char* what;
        std::vector<const char*> before;
    };
    // A match needs both a listed driver named as the primary and another one with equal caps. The
    // first row lacks the named driver. The second lists nothing else, and the primary must not
    // match itself.
    const Case cases[] = {
        {"no listed primary driver", {"Headphones"}},
        {"a primary driver alone", {}},
    };
    for (const Case& c : cases) {
        DevBench bench;
        if (c.before.empty()) {
            AudioEndpointRemove(bench.speakers);
            bench.speakers =
                AudioEndpointAddDevice({AudioEndpointKind::Playback, "Primary Sound Driver",
                                        "Test Audio", 48000, 2, false},
                                       bench.sink);
            AudioEndpointSetDefault(AudioEndpointKind::Playback, bench.speakers);
        } else {
            ListBefore(bench, {c.before[0]});
        }
        const bool started = InitOnDirectSound(bench, EaxFourCard());
        const std::string name = bench.dev->GetName();
        const int32_t level = bench.dev->GetEaxLevel();
        LeaveDirectSound(bench);
        ASSERT_TRUE(started) << c.what;
        EXPECT_EQ(name, "Unknown Device") << c.what;
        EXPECT_EQ(level, 0) << c.what;
    }
}

// SMX answers a failed caps query with the very values the primary record starts with; with no
// primary listed, such a driver would otherwise name the device.
TEST(SmxDev, ADriverWhoseCapsCannotBeReadIsNoMatch) {
    DevBench bench;
    // The start has to survive this failure: an unreadable driver costs the device its name and
    // EAX level, not its sound. The bench clears the fault when it ends.
    AudioFaultSet("GetMixFormat", int32_t(0x80004005), 1);
    ASSERT_TRUE(bench.dev->Init()) << "the later caps query of the first driver failed";
    EXPECT_STREQ(bench.dev->GetName(), "Unknown Device");
    EXPECT_EQ(bench.dev->GetEaxLevel(), 0);
}

// Play takes a paused channel, keeps it in the sound, sets its volume through the device,
// then the record's loop, pan and frequency, and unpauses it last. A second play moves the
// sound to a new channel and leaves the earlier one playing; a play SMX refuses leaves the
// sound without a channel.
TEST(SmxDev, PlayStoresTheNewChannelBeforeApplyingTheRecord) {
    DevBench bench;
    ASSERT_TRUE(bench.dev->Init());
    std::vector<int16_t> pcm(2 * 4410, 1000);
    SndDeviceSound* sound =
        bench.dev->CreateSound(0, &STEREO_44K, uint32_t(pcm.size() * 2), pcm.data());
    ASSERT_NE(sound, nullptr);
    // Sets values that differ from the defaults in volume, pan, frequency and looping, so any of
    // them carried over to the next play's channel would show.
    SndPlayInfo quiet = PlayInfo(0x100 | 0x200 | 0x4000, -2000);
    quiet.pan = -0.5f;
    quiet.frequencyScale = 0.5f;
    bench.dev->Play(&quiet, &STEREO_44K, sound);
    const SmxChannel first = ChannelOf(sound);
    Smx::ChannelI* early = bench.Channel(first);
    ASSERT_NE(early, nullptr);

    // No flags are set, so the second channel must end up with centre pan and the format's own
    // 44,100 Hz.
    const SndPlayInfo loud = PlayInfo(0, 0);
    bench.dev->Play(&loud, &STEREO_44K, sound);
    const SmxChannel second = ChannelOf(sound);
    ASSERT_NE(second, first);
    Smx::ChannelI* late = bench.Channel(second);
    ASSERT_NE(late, nullptr);
    EXPECT_NEAR(early->m_volume, 0.1f, 1e-5f) << "the new play's volume reached the old channel";
    EXPECT_FLOAT_EQ(early->m_pan, -0.5f);
    EXPECT_FLOAT_EQ(early->m_frequency, 22050.0f);
    int loops = 0;
    early->getLoopCount(&loops);
    EXPECT_EQ(loops, -1);
    EXPECT_FLOAT_EQ(late->m_volume, 1.0f);
    EXPECT_FLOAT_EQ(late->m_pan, 0.0f) << "a pan without its flag";
    EXPECT_FLOAT_EQ(late->m_frequency, 44100.0f) << "a frequency without its flag";
    for (SmxChannel handle : {first, second}) {
        bool paused = true, playing = false;
        bench.Channel(handle)->getPaused(&paused);
        SmxChannelIsPlaying(handle, &playing);
        EXPECT_FALSE(paused) << "a play left its channel paused";
        EXPECT_TRUE(playing) << "the earlier channel was stopped by the next play";
    }

    // Channels taken paused and never resumed cannot be stolen: with every one held so, SMX
    // refuses the play and the sound keeps no channel.
    Smx::SoundCreateInfo info;
    // This sound is made directly on the SMX system, outside the device, so it can take channels
    // without the device knowing. It is also released directly through SMX below.
    info.length = uint32_t(pcm.size() * 2);
    info.channels = 2;
    info.defaultFrequency = 44100;
    info.format = 2;
    SmxSound filler = nullptr;
    ASSERT_EQ(SmxSystemCreateSound(bench.System(), reinterpret_cast<const char*>(pcm.data()),
                                   0x1849, &info, &filler),
              Smx::ResultOk);
    SmxChannel held = 0;
    int taken = 0;
    // Takes paused channels until SMX refuses one. The limit of 1,000 ends the loop if no refusal
    // comes, and the assertion after it then fails the test.
    while (taken < 1000 &&
           SmxSystemPlaySound(bench.System(), -1, filler, true, &held) == Smx::ResultOk)
        ++taken;
    ASSERT_LT(taken, 1000);
    SndDeviceSound* refused =
        bench.dev->CreateSound(0, &STEREO_44K, uint32_t(pcm.size() * 2), pcm.data());
    ASSERT_NE(refused, nullptr);
    bench.dev->Play(&quiet, &STEREO_44K, refused);
    // Zero is the handle of a sound without a channel, and GetPlayPosition has to answer false for
    // it.
    EXPECT_EQ(ChannelOf(refused), 0u) << "a refused play left the sound a channel";
    uint32_t bytes = 0;
    EXPECT_FALSE(bench.dev->GetPlayPosition(refused, &bytes));
    bench.dev->Release(refused);
    SmxSoundRelease(filler);
    bench.dev->Release(sound);
}

// The engine's listener looks along +y with its up along -z; with SMX's default handedness a
// source at +x is then on the right and one at -x on the left.
TEST(SmxDev, SourcesRightOfTheListenerSoundOnTheRight) {
    const SndFormat mono = {1, 1, 44100, 88200, 2, 16, 0};
    std::vector<int16_t> tone(44100);
    // At 441 Hz a cycle takes exactly 100 samples, so the buffer holds 441 whole cycles and
    // repeats without a click.
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = int16_t(8000 * std::sin(6.283185307179586 * 441.0 * double(n) / 44100));
    struct Case {
        float x;
        bool right;
    };
    // Both sides are tried with a fresh bench and sink, so the second source's energy is not mixed
    // with the first's.
    for (const Case c : {Case{300, true}, Case{-300, false}}) {
        DevBench bench;
        ASSERT_TRUE(bench.dev->Init());
        bench.dev->Set3dSettings(1.0f, 0.15f, 15.0f, 600.0f);
        const SndVector at = {0, 0, 0}, ahead = {0, 1, 0};
        bench.dev->SetListener(&at, &ahead);
        SndDeviceSound* sound =
            bench.dev->CreateSound(0x400 | 0x10, &mono, uint32_t(tone.size() * 2), tone.data());
        ASSERT_NE(sound, nullptr);
        SndPlayInfo info = PlayInfo(0x400 | 0x10, 0);
        info.position = {c.x, 0, 0};
        bench.dev->Play(&info, &mono, sound);
        for (int i = 0; i < 40; ++i) {
            bench.dev->Update();
            AudioClockAdvance(10);
        }
        bench.dev->Release(sound);
        // The loop below reads 4-byte frames with the left sample at offset 0 and the right at
        // offset 2, which holds only for this format.
        ASSERT_EQ(bench.sink->FrameBytes(), 4u) << "16-bit stereo at the endpoint";
        const std::vector<uint8_t> played = bench.sink->Bytes();
        double energy[2] = {0, 0};
        for (size_t i = 0; i + 4 <= played.size(); i += 4)
            for (int side = 0; side < 2; ++side) {
                int16_t value = 0;
                std::memcpy(&value, &played[i + 2 * size_t(side)], 2);
                // Summing squares keeps the positive and negative halves of the tone from
                // cancelling out.
                energy[side] += double(value) * value;
            }
        const double near = energy[c.right ? 1 : 0], far = energy[c.right ? 0 : 1];
        EXPECT_GT(near, 1e6) << "the source at x = " << c.x << " was not heard";
        // Four times the energy is twice the amplitude, a margin that a source merely centred or
        // slightly off centre does not reach.
        EXPECT_GT(near, 4 * far) << "the source at x = " << c.x << " sounds on the wrong side";
    }
}

// Once the output is lost, a 3-D play leaves its distances and position alone until the layer
// clears the flag.
TEST(SmxDev, PlayOnALostOutputSkipsThePositionalStep) {
    DevBench bench;
    SndDeviceSound* sound = bench.StartWithSound(0x400);
    ASSERT_NE(sound, nullptr);
    AudioEndpointRemove(bench.speakers);
    for (int i = 0; i < 10 && !bench.dev->IsLost(); ++i) {
        AudioClockAdvance(10);
        bench.dev->Update();
    }
    ASSERT_EQ(bench.dev->IsLost(), 1);
    SndPlayInfo info = PlayInfo(0x400, 0);
    info.position = {5, 6, 7};
    // The lost pass has to come first, as clearing the flag is what separates the two. Both plays
    // use the same sound and record, so the flag accounts for the difference.
    for (const bool lost : {true, false}) {
        if (!lost)
            bench.dev->ClearLost();
        bench.dev->Play(&info, &STEREO_44K, sound);
        Smx::ChannelI* channel = bench.Channel(ChannelOf(sound));
        ASSERT_NE(channel, nullptr);
        const char* what = lost ? "lost" : "cleared";
        // Compares two truths: the minimum distance is 90, from 0.15 * 600, exactly when the
        // output is not lost. Even on the lost output the play must still get a channel and
        // unpause it.
        EXPECT_EQ(channel->m_minDistance == 90.0f, !lost) << what << ": the 3-D distances";
        EXPECT_FLOAT_EQ(channel->m_position3D[0], lost ? 0.0f : 5.0f) << what;
        bool paused = true;
        channel->getPaused(&paused);
        EXPECT_FALSE(paused);
    }
    bench.dev->Release(sound);
}
