/*
 * Tests the driver list and the ASIO output from end to end against a fake driver. Registry fills
 * the platform's driver registry; the list or a SystemI then creates drivers through the
 * registered functions, and each new FakeAsio notes itself in s_last. The output hands its
 * callbacks to createBuffers, after which a test calls Switch and reads the converted bytes from
 * the fake's memory. FakeAsio's settings are static and shared between tests, so they are set
 * before a driver is created and put back afterwards.
 */
#include "external/smx/win32/src/asio/smx_output_asio.h"

#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audioasio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

// The fake reports this as its minimum, maximum and preferred size, so the output has no other
// size to choose.
constexpr long FRAMES = 64;

// A driver whose channels, sample types and failures the test sets; it keeps the callbacks
// so the test can run buffer switches from a thread of "the driver".
struct FakeAsio final : AudioAsioDriver {
    // One sample type per output channel; the vector's length is also the output count that
    // getChannels reports. It is static because the driver is created deep inside the library,
    // where a test cannot pass arguments.
    static inline std::vector<int> s_types = {19, 19};
    static inline long s_inputs = 0;
    // The newest instance, the test's way to the driver that the library created for itself.
    static inline FakeAsio* s_last = nullptr;
    // Two blocks per channel, stored at channel * 2 + half: channel 2's second half is memory[5].
    std::vector<std::vector<uint8_t>> memory;
    const AudioAsioCallbacks* callbacks = nullptr;
    // Points at the caller's table and is not a copy, so it can be read only while the output
    // keeps that table.
    AudioAsioBufferInfo* infos = nullptr;
    long count = 0;
    FakeAsio() { s_last = this; }
    ~FakeAsio() override {
        // An older instance deleted after a newer one was made must not clear the newer one's
        // entry.
        if (s_last == this)
            s_last = nullptr;
    }
    bool init(void*) override { return true; }
    void getDriverName(char name[32]) override { std::strcpy(name, "Fake"); }
    long getDriverVersion() override { return 1; }
    void getErrorMessage(char text[124]) override { text[0] = 0; }
    int32_t start() override { return 0; }
    int32_t stop() override { return 0; }
    int32_t getChannels(long* inputs, long* outputs) override {
        *inputs = s_inputs;
        *outputs = long(s_types.size());
        return 0;
    }
    int32_t getBufferSize(long* minimum, long* maximum, long* preferred,
                          long* granularity) override {
        *minimum = *maximum = *preferred = FRAMES;
        *granularity = 0;
        return 0;
    }
    int32_t getSampleRate(double* rate) override {
        *rate = 44100.0;
        return 0;
    }
    int32_t getSamplePosition(int64_t* position, int64_t* time) override {
        *position = *time = 0;
        return 0;
    }
    int32_t getChannelInfo(AudioAsioChannelInfo* info) override {
        // Inputs report a fixed type; the channel number indexes s_types for outputs only, so it
        // must be below the count from getChannels.
        info->type = info->isInput ? 16 : s_types[size_t(info->channel)];
        std::snprintf(info->name, sizeof info->name, "Out %d", int(info->channel));
        return 0;
    }
    int32_t createBuffers(AudioAsioBufferInfo* list, long n, long,
                          const AudioAsioCallbacks* c) override {
        infos = list;
        count = n;
        callbacks = c;
        // Eight bytes per frame fit the widest sample tested, the eight-byte type 20. The 0xAB
        // fill lets a test tell a block that was never written from one written with silence.
        memory.assign(size_t(n) * 2, std::vector<uint8_t>(FRAMES * 8, 0xAB));
        for (long i = 0; i < n; ++i)
            for (int half = 0; half < 2; ++half)
                list[i].buffers[half] = memory[size_t(i) * 2 + size_t(half)].data();
        return 0;
    }
    int32_t disposeBuffers() override { return 0; }
    int32_t outputReady() override { return 0; }
    // Runs one buffer switch on a thread of its own, as a driver would. The join makes the written
    // samples visible to the test before Switch returns, so the test needs no lock.
    void Switch(long half) {
        std::thread driver([&] { callbacks->bufferSwitch(half, 1); });
        driver.join();
    }
};

AudioAsioDriver* MakeFake() {
    return new FakeAsio;
}

// Stands for a class that is registered with its library present but yields no driver object.
AudioAsioDriver* MakeNothing() {
    return nullptr;
}

const char* const GUID_A = "{11111111-2222-3333-4444-555555555555}";
const char* const GUID_B = "{AAAAAAAA-2222-3333-4444-555555555555}";
const char* const GUID_C = "{BBBBBBBB-2222-3333-4444-555555555555}";

// Registers one working driver, one whose library is missing and one whose creation fails. The
// constructor clears the registry first, so entries left by another test cannot shift the indices;
// the destructor leaves it empty again.
struct Registry {
    Registry() {
        AudioAsioClearRegistry();
        AudioAsioRegisterEntry("Fake ASIO", GUID_A,
                               "Fake ASIO Driver With A Long Descriptive Name");
        AudioAsioRegisterEntry("Gone", GUID_B, "Uninstalled");
        // The null description makes the list fall back to the key's name.
        AudioAsioRegisterEntry("Broken", GUID_C, nullptr);
        AudioAsioRegisterClass(GUID_A, "C:\\fake.dll", true, MakeFake);
        AudioAsioRegisterClass(GUID_B, "C:\\gone.dll", false, MakeFake);
        AudioAsioRegisterClass(GUID_C, "C:\\broken.dll", true, MakeNothing);
    }
    ~Registry() { AudioAsioClearRegistry(); }
};

} // namespace

TEST(SmxAsio, ScanSkipsMissingLibrariesAndCutsLongNames) {
    Registry registry;
    AsioDriverList list;
    // The working driver gets index 0 and the broken one index 1, because the missing one between
    // them is not counted.
    ASSERT_EQ(list.count(), 2) << "an entry whose library is gone takes no index";
    char name[32];
    ASSERT_EQ(list.nameOf(0, name, 32), 0);
    // A 32-byte buffer holds 31 characters and the terminator: the first 28 of the name and three
    // dots.
    EXPECT_STREQ(name, "Fake ASIO Driver With A Long...");
    EXPECT_EQ(std::strlen(name), 31u);
    ASSERT_EQ(list.nameOf(1, name, 32), 0);
    EXPECT_STREQ(name, "Broken") << "without a description the key's name";
    // With two drivers the valid indices are 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(list.nameOf(2, name, 32), ASIO_NO_DRIVER);
    EXPECT_EQ(list.nameOf(0, nullptr, 32), ASIO_NO_BUFFER);
    // Loading the broken driver fails and brings the previous one back.
    const char* first = "Fake ASIO Driver With A Long Descriptive Name";
    // The load takes the full description, although nameOf and currentName return it shortened.
    ASSERT_TRUE(list.loadByName(first));
    EXPECT_NE(AsioLoadedDriver(), nullptr);
    EXPECT_FALSE(list.loadByName("Broken"));
    char current[32];
    ASSERT_TRUE(list.currentName(current));
    EXPECT_STREQ(current, "Fake ASIO Driver With A Long...");
    EXPECT_NE(AsioLoadedDriver(), nullptr);
    AudioAsioDriver* again = nullptr;
    // The reload after the failed load left driver 0 open, so a second open of it is refused.
    EXPECT_EQ(list.open(0, &again), ASIO_ALREADY_OPEN);
    list.unloadCurrent();
}

// An empty registry is no error while outputs are chosen and counted; the failure comes at init.
TEST(SmxAsio, WithoutDriversTheOutputCannotStart) {
    AudioAsioClearRegistry();
    SystemI* system = nullptr;
    ASSERT_EQ(SystemI::create(&system), ResultOk);
    ASSERT_EQ(system->setOutput(OUTPUT_ASIO), ResultOk);
    int count = -1;
    ASSERT_EQ(system->getDriverCount(&count), ResultOk);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(system->getDriverCaps(0, nullptr, nullptr, nullptr, nullptr),
              ResultUnsupportedDriver);
    EXPECT_EQ(system->init(8, INIT_NO_STREAM_THREAD, nullptr), ResultOutputInit);
    // Recording is reached through the output's own description table, which works although init
    // has failed.
    Output* output = system->m_output;
    int records = 0;
    ASSERT_EQ(output->m_description.recordGetDriverCount(&output->m_state, &records), ResultOk);
    // One record driver is reported even without any installed, so index 0 is in range and index 1
    // is the first to be refused.
    EXPECT_EQ(records, 1);
    EXPECT_EQ(output->m_description.recordGetDriverInfo(&output->m_state, 1, nullptr, 0, nullptr),
              ResultInvalidParam);
    system->release();
}

// Plays a constant 0x2000 in 16-bit samples, which is 8192 / 32768 = 0.25, and compares the bytes
// of the first output with that value in each sample type. Type 16 gives 00 20, and type 17 gives
// 00 00 20, the same value moved up by one byte.
TEST(SmxAsio, BufferSwitchConvertsTheMixPerSampleTypeThroughTheChannelMap) {
    Registry registry;
    struct Case {
        int type;
        std::vector<uint8_t> expected; // the first sample of output 0
    };
    // Type 25 expects zeros although the mix holds 0.25: its buffer is silenced and does not keep
    // the 0xAB fill.
    const Case cases[] = {
        {16, {0x00, 0x20}},
        {17, {0x00, 0x00, 0x20}},
        {18, {0x00, 0x00, 0x00, 0x20}},
        {19, {0x00, 0x00, 0x80, 0x3E}},                         // 0.25f
        {20, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F}}, // 0.25
        {25, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        // Only output 0 takes the type under test; the other seven stay at type 16, so their
        // checks are the same in each case.
        FakeAsio::s_types = {c.type, 16, 16, 16, 16, 16, 16, 16};
        SystemI* system = nullptr;
        ASSERT_EQ(SystemI::create(&system), ResultOk);
        system->setSoftwareChannels(4);
        ASSERT_EQ(system->setOutput(OUTPUT_ASIO), ResultOk);
        ASSERT_EQ(system->init(4, INIT_NO_STREAM_THREAD, nullptr), ResultOk) << c.type;
        int rate = 0;
        uint32_t format = 0;
        system->getSoftwareFormat(&rate, &format, nullptr, nullptr, nullptr, nullptr);
        // The rate comes from the fake's getSampleRate, and the mix format is float whatever type
        // the channels have.
        EXPECT_EQ(rate, 44100);
        EXPECT_EQ(format, uint32_t(FORMAT_PCMFLOAT));
        EXPECT_EQ(system->m_asioChannelNameCount, 8);
        // Output 1 would otherwise carry the right channel, which is just as loud, so silence
        // there can only come from the map.
        system->m_asioChannelMap[1] = 8; // the second output is silent
        // 4410 stereo frames, 100 ms at 44100 Hz. Two switches take 128 frames, so the loop point
        // is not reached.
        std::vector<int16_t> pcm(2 * 4410, 0x2000);
        SoundCreateInfo info;
        info.length = uint32_t(pcm.size() * 2);
        info.channels = 2;
        info.defaultFrequency = 44100;
        info.format = FORMAT_PCM16;
        SoundI* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      0x800 | MODE_RAW | MODE_LOOP_NORMAL | MODE_2D | MODE_SOFTWARE,
                                      &info, &sound),
                  ResultOk);
        ASSERT_EQ(system->playSound(-1, sound, false, nullptr), ResultOk);
        system->update();
        FakeAsio* driver = FakeAsio::s_last;
        ASSERT_NE(driver, nullptr);
        // Both halves are switched in turn, and the checks below read the second one.
        driver->Switch(0);
        driver->Switch(1);
        const uint8_t* first = static_cast<const uint8_t*>(driver->infos[0].buffers[1]);
        EXPECT_EQ(std::vector<uint8_t>(first, first + c.expected.size()), c.expected)
            << "type " << c.type;
        const uint8_t* second = static_cast<const uint8_t*>(driver->infos[1].buffers[1]);
        // Output 1 has two-byte samples, so the OR of both bytes is zero only if the whole first
        // sample is.
        EXPECT_EQ(second[0] | second[1], 0) << "a channel mapped to 8 is silence";
        const uint8_t* third = static_cast<const uint8_t*>(driver->infos[2].buffers[1]);
        // The block still holds the fill from createBuffers, so the switch left this output alone.
        EXPECT_EQ(third[0], 0xAB) << "an output beyond the mix channels was written";
        sound->release(true);
        system->release();
    }
    // The types outlive the test, so the two-channel default is restored for whichever test runs
    // next.
    FakeAsio::s_types = {19, 19};
}
