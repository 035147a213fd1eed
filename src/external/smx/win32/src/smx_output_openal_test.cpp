#include "base/rtl/bytes.h"
#include "external/smx/win32/src/smx_eax.h"
#include "external/smx/win32/src/smx_output_openal.h"
#include "external/smx/win32/src/smx_output_win32.h"
#include "external/smx/win32/src/smx_outputtest.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_dspconnection.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audioopenal.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Smx;

namespace {

// Fields other than the name and extensions keep their defaults; tests change single ones, such as
// minor or maxSources, before handing the device to a bench.
AudioAlDeviceInfo Device(const char* name, std::vector<std::string> extensions = {}) {
    AudioAlDeviceInfo info;
    info.name = name;
    info.extensions = std::move(extensions);
    return info;
}

// Owns the system alone. The other pointers lead into the system's output and are dead once the
// destructor has released it.
struct OpenALBench {
    SystemI* system = nullptr;
    Output* output = nullptr;
    OutputState* state = nullptr;
    const OutputDescription* d = nullptr;
    // Functions named in missing are absent from the installed library, which lets a test present
    // an incomplete OpenAL.
    explicit OpenALBench(const std::vector<AudioAlDeviceInfo>& devices,
                         const std::vector<std::string>& missing = {}) {
        // Faults are armed globally, so one left unused by an earlier test would otherwise strike
        // in this one.
        AudioFaultClear();
        // From here time stands at 1000 until a test calls AudioClockAdvance, which keeps
        // timer-driven mixing repeatable.
        AudioClockSetManual(true, 1000);
        AudioAlInstall(devices, missing);
        EXPECT_EQ(SystemI::create(&system), ResultOk);
        system->setSoftwareChannels(8);
        EXPECT_EQ(system->setOutput(OUTPUT_OPENAL), ResultOk);
        // Read only after setOutput, since that call decides which output the system holds.
        output = system->m_output;
        state = &output->m_state;
        d = &output->m_description;
    }
    // The system goes first so that the driver's closing calls still find OpenAL installed. A test
    // may have uninstalled it already, so the second uninstall has to be harmless.
    ~OpenALBench() {
        system->release();
        AudioAlUninstall();
        AudioClockSetManual(false, 0);
    }
    // Calls the driver's init directly, past the system. It offers 48000 Hz float on purpose: both
    // values are passed by address, and the driver has to write back the 44100 Hz and 16-bit PCM
    // it really uses.
    Result init(int channels, uint32_t blockLength = 1024, int blocks = 10) {
        int rate = 48000;
        uint32_t format = FORMAT_PCMFLOAT;
        const Result result =
            d->init(state, 0, 0, &rate, channels, &format, blockLength, blocks, nullptr);
        // After a refusal nothing is expected of the two values, so the tests of failing inits can
        // use this helper too.
        if (result == ResultOk) {
            EXPECT_EQ(rate, 44100);
            EXPECT_EQ(format, uint32_t(FORMAT_PCM16));
        }
        return result;
    }
};

// The sources that are playing now: the mix stream's, once started.
std::vector<uint32_t> PlayingSources() {
    // The order is that of AudioAlSourceNames, and a name whose query fails is left out. Tests
    // take the first entry as the mix source, which holds only while no voice is playing.
    std::vector<uint32_t> names;
    for (uint32_t name : AudioAlSourceNames()) {
        AudioAlSourceInfo info;
        if (AudioAlSourceQuery(name, &info) && info.state == AUDIO_AL_PLAYING)
            names.push_back(name);
    }
    return names;
}

// Not a plain read: the query also restarts a mix source that ran dry, so calling it can change
// the state a test looks at next.
uint32_t Position(OpenALBench& bench) {
    uint32_t position = 0;
    EXPECT_EQ(bench.d->getPosition(bench.state, &position), ResultOk);
    return position;
}

// Writes blocks of the ring from its start, every sample of block b equal to 100 + b.
void WriteBlocks(OpenALBench& bench, int blocks, uint32_t blockBytes) {
    // The ASSERTs leave only this helper, not the calling test, which runs on with the failure
    // recorded.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(bench.d->lock(bench.state, 0, blockBytes * uint32_t(blocks), &p1, &p2, &l1, &l2),
              ResultOk);
    // A lock from offset 0 that is no longer than the ring cannot wrap, so there is no second part
    // to fill.
    ASSERT_EQ(p2, nullptr);
    int16_t* samples = static_cast<int16_t*>(p1);
    // l1 counts bytes and i counts 16-bit samples. With blocks of 4096 bytes, samples 0 to 2047
    // get 100 and sample 2048 starts block 1 with 101.
    for (uint32_t i = 0; i < l1 / 2; ++i)
        samples[i] = int16_t(100 + i / (blockBytes / 2));
    ASSERT_EQ(bench.d->unlock(bench.state, p1, p2, l1, l2), ResultOk);
}

} // namespace

// Of the six devices two survive: "Generic Software" as index 0 and "SB Live" as index 1. Driver
// indices therefore count the kept devices, not the entries OpenAL lists.
TEST(SmxOutputOpenAL, EnumerationKeepsOpenable11DevicesOnceEach) {
    AudioAlDeviceInfo old = Device("Old Device");
    old.minor = 0;
    AudioAlDeviceInfo broken = Device("Broken");
    broken.opens = false;
    AudioAlDeviceInfo noContext = Device("No Context");
    noContext.makesContext = false;
    // The device that fails to open comes first, so a walk that gave up at the first failure would
    // find nothing at all.
    OpenALBench bench({broken, Device("Generic Software"), old, noContext, Device("SB Live"),
                       Device("Generic Software")});
    int count = 0;
    ASSERT_EQ(bench.system->getDriverCount(&count), ResultOk);
    ASSERT_EQ(count, 2) << "an unopenable device must not end the walk; 1.0 and repeats drop";
    char name[32] = {};
    ASSERT_EQ(bench.d->getDriverName(bench.state, 1, name, 32), ResultOk);
    EXPECT_STREQ(name, "SB Live");
    // Length 5 leaves room for four characters and the terminator; the longer name already in the
    // buffer has to be cut off by that terminator.
    ASSERT_EQ(bench.d->getDriverName(bench.state, 0, name, 5), ResultOk);
    EXPECT_STREQ(name, "Gene") << "at most length - 1 bytes";
    // Index 2 equals the count and is thus the first one out of range.
    EXPECT_EQ(bench.d->getDriverName(bench.state, 2, name, 32), ResultInvalidParam);
    EXPECT_EQ(bench.d->getDriverCount(bench.state, nullptr), ResultInvalidParam);
    EXPECT_EQ(AudioAlOpenDevices(), 0) << "enumeration leaves every device closed";
}

TEST(SmxOutputOpenAL, AnAbsentOrIncompleteLibraryIs60) {
    {
        // One absent function is enough to refuse the whole library. The inner scope ends this
        // bench before the next one installs its devices.
        OpenALBench bench({Device("Generic Software")}, {"alSpeedOfSound"});
        int count = 0;
        EXPECT_EQ(bench.d->getDriverCount(bench.state, &count), ResultOutputInit);
    }
    // The library vanishes after the output was selected, so the driver has to notice at the count
    // query itself; count then stays at 0.
    OpenALBench bench({});
    AudioAlUninstall();
    int count = 0;
    EXPECT_EQ(bench.d->getDriverCount(bench.state, &count), ResultOutputInit);
    EXPECT_EQ(count, 0);
}

TEST(SmxOutputOpenAL, HardwareCapsFollowTheNameAndTheEaxLevel) {
    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        // Handed to the device as its eaxSpeakerConfig. The table expects 3 to come out as speaker
        // mode 5 and 5 as speaker mode 6.
        uint32_t speakerConfig;
        // The low byte goes with the name: 0x12 in the first two rows, 0x11 in the SB rows. The
        // EAX level adds one higher bit: 0x100 for EAX 2, 0x200 for 3, 0x400 for 4 and 0x800 for
        // 5.
        uint32_t caps;
        // Expected for 2-D, 3-D and the total alike, because one pool of sources serves both
        // kinds: the total is not their sum.
        int voices;
        int speakerMode;
    };
    // A device that lists several EAX levels is taken at its highest: 3.0 with 2.0 gives 0x211 and
    // not 0x311.
    const Case cases[] = {
        {"Generic Software", {}, 0, 0x12, 8, 2},
        {"MMSYSTEM", {"EAX2.0"}, 0, 0x112, 32, 2},
        {"SB X-Fi", {"EAX3.0", "EAX2.0"}, 0, 0x211, 64, 2},
        {"SB Audigy", {"EAX4.0"}, 0, 0x411, 64, 2},
        {"SB X-Fi 5.1", {"EAX5.0", "EAX4.0"}, 3, 0x811, 128, 5},
        {"SB X-Fi 7.1", {"EAX5.0"}, 5, 0x811, 128, 6},
    };
    for (const Case& c : cases) {
        AudioAlDeviceInfo info = Device(c.name, c.extensions);
        info.eaxSpeakerConfig = c.speakerConfig;
        OpenALBench bench({info});
        uint32_t caps = 0;
        int low = 0, high = 0, mode = 2, twoD = 0, threeD = 0, total = 0;
        ASSERT_EQ(bench.d->getDriverHardwareCaps(bench.state, 0, &caps, &low, &high, &mode, &twoD,
                                                 &threeD, &total),
                  ResultOk)
            << c.name;
        EXPECT_EQ(caps, c.caps) << c.name;
        EXPECT_EQ(low, 44100);
        EXPECT_EQ(high, 44100);
        EXPECT_EQ(mode, c.speakerMode) << c.name;
        EXPECT_EQ(twoD, c.voices) << c.name;
        EXPECT_EQ(threeD, c.voices) << c.name;
        EXPECT_EQ(total, c.voices) << c.name;
        // The caps query may open the device to look at it but has to close it again before
        // returning.
        EXPECT_EQ(AudioAlOpenDevices(), 0);
        // The system keeps the query's counts until init, the total among them.
        ASSERT_EQ(bench.system->getDriverCaps(0, nullptr, nullptr, nullptr, nullptr), ResultOk);
        ASSERT_EQ(bench.system->getHardwareChannels(&twoD, &threeD, &total), ResultOk);
        EXPECT_EQ(total, c.voices) << c.name << ": the total was not the queried one";
    }
}

TEST(SmxOutputOpenAL, InitLeavesTheLastSourcesToTheMixAndRefusesFiveChannels) {
    {
        AudioAlDeviceInfo info = Device("SB Live", {"EAX2.0"});
        // With 20 sources the driver goes on with what it got instead of failing the init.
        info.maxSources = 20; // fewer than EAX 2's 30: creation stops at the first failure
        OpenALBench bench({info});
        ASSERT_EQ(bench.init(2, 1024, 4), ResultOk);
        EXPECT_EQ(AudioAlLiveSources(), 20);
        // Each source has a buffer of its own for each of the 4 blocks, those of the mix included:
        // 20 * 4 = 80.
        EXPECT_EQ(AudioAlLiveBuffers(), 20 * 4);
        // 340 units per second goes with the default distance factor of 1; the listener test below
        // scales it.
        EXPECT_EQ(AudioAlListener().speedOfSound, 340.0f);
        ASSERT_EQ(bench.d->start(bench.state), ResultOk);
        const std::vector<uint32_t> playing = PlayingSources();
        ASSERT_EQ(playing.size(), 1u) << "one source carries the whole mix";
        AudioAlSourceInfo mix;
        ASSERT_TRUE(AudioAlSourceQuery(playing[0], &mix));
        // Start queues the entire ring at once, so the queue length equals the number of blocks
        // asked for.
        EXPECT_EQ(mix.queued, 4);
        EXPECT_EQ(mix.gain, 1.0f);
        EXPECT_EQ(mix.looping, 0);
        bench.d->close(bench.state);
        EXPECT_EQ(AudioAlLiveSources(), 0);
        EXPECT_EQ(AudioAlLiveBuffers(), 0);
        EXPECT_EQ(AudioAlOpenDevices(), 0);
    }
    OpenALBench bench({Device("Generic Software")});
    // Five channels would fit in the 8 sources, so this refusal has another cause than the one for
    // nine below, and another result code.
    EXPECT_EQ(bench.init(5), ResultOutputDriverCall);
    EXPECT_EQ(AudioAlOpenDevices(), 0) << "a failed init closes the device again";
    EXPECT_EQ(AudioAlLiveSources(), 0);
    EXPECT_EQ(bench.init(9), ResultOutputInit) << "more mix channels than the 8 sources";
    // Success right after two refusals shows that a failed init leaves the state fit for another
    // try.
    ASSERT_EQ(bench.init(1), ResultOk);
    bench.d->close(bench.state);
    // Makes the next alcOpenDevice call fail, once, although the device is listed.
    AudioFaultSet("alcOpenDevice", 1, 1);
    EXPECT_EQ(bench.init(2), ResultOutputInit);
    AudioAlUninstall();
    // Installed but with an empty device list, which is a different case from the library being
    // absent.
    AudioAlInstall({});
    EXPECT_EQ(bench.init(2), ResultOutputInit) << "no devices";
}

TEST(SmxOutputOpenAL, Eax5SessionAsksForTwoSends) {
    OpenALBench bench({Device("SB X-Fi", {"EAX5.0"})});
    ASSERT_EQ(bench.init(2), ResultOk);
    // Init on its own leaves exactly one record, the session request. Tests that look at later
    // records have to skip it.
    const std::vector<AudioAlEaxRecord> records = AudioAlEaxRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].set.data1, 0x57E13437u);
    EXPECT_EQ(records[0].property, 8u);
    // Two little-endian 32-bit words: 6, then 2 for the sends.
    EXPECT_EQ(records[0].value, (std::vector<uint8_t>{6, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(AudioAlLiveSources(), 128);
    bench.d->close(bench.state);
    // A refused session request fails the whole init; the driver does not fall back to a lower EAX
    // level, and it closes the device.
    AudioFaultSet("EAXSet", AUDIO_AL_INVALID_OPERATION, 1);
    EXPECT_EQ(bench.init(2), ResultOutputDriverCall);
    EXPECT_EQ(AudioAlOpenDevices(), 0);
}

// Follows a ring of 10 blocks by hand. Positions are in sample frames and wrap at 10 * 1024 =
// 10240.
TEST(SmxOutputOpenAL, RingPositionsRefillsAndRestartWhenDry) {
    OpenALBench bench({Device("Generic Software")});
    ASSERT_EQ(bench.init(2, 1024, 10), ResultOk);
    ASSERT_EQ(bench.d->start(bench.state), ResultOk);
    const uint32_t mix = PlayingSources().at(0);
    // 1024 frames of two 16-bit channels, 4 bytes each frame.
    const uint32_t blockBytes = 1024 * 4;
    EXPECT_EQ(Position(bench), 0u);
    // AudioAlAdvance returns the blocks it really played, which is fewer than asked when the queue
    // runs out, as in the next call.
    ASSERT_EQ(AudioAlAdvance(mix, 5), 5);
    WriteBlocks(bench, 2, blockBytes);
    // The write took 2 of the 5 played blocks off the queue, leaving 3 processed. The position is
    // the write place plus those: 2048 + 3 * 1024 = 5120.
    EXPECT_EQ(Position(bench), 5120u) << "3 processed blocks of 1024 after writing 2048";
    // The refilled blocks went to the back of the queue: after the 8 silent ones still
    // queued, the source plays them in order.
    ASSERT_EQ(AudioAlAdvance(mix, 10), 7);
    const std::vector<int16_t> played = AudioAlPlayed(mix);
    // 5 blocks before the write and 7 after it make 12, each of 1024 stereo frames or 2048
    // samples.
    ASSERT_EQ(played.size(), 12u * 2048);
    // Blocks 0 to 9 are the silence queued by start, so the first written block is heard as number
    // 10.
    EXPECT_EQ(played[10 * 2048], 100);
    EXPECT_EQ(played[11 * 2048 + 5], 101);
    EXPECT_EQ(std::count(played.begin(), played.begin() + 10 * 2048, 0), 10 * 2048);
    AudioAlSourceInfo info;
    ASSERT_TRUE(AudioAlSourceQuery(mix, &info));
    ASSERT_EQ(info.state, AUDIO_AL_STOPPED) << "every block played: the source ran dry";
    // All 10 blocks are processed now: 2048 + 10 * 1024 = 12288, which wraps at 10240 to 2048.
    EXPECT_EQ(Position(bench), 2048u);
    ASSERT_TRUE(AudioAlSourceQuery(mix, &info));
    EXPECT_EQ(info.state, AUDIO_AL_PLAYING) << "the position query plays it again";
    // Playing a stopped OpenAL source makes its whole queue pending again, so no block counts as
    // processed.
    EXPECT_EQ(info.processed, 0);
    // A refill of a source that stopped starts it again.
    AudioAlAdvance(mix, 10);
    WriteBlocks(bench, 1, blockBytes);
    ASSERT_TRUE(AudioAlSourceQuery(mix, &info));
    EXPECT_EQ(info.state, AUDIO_AL_PLAYING);
    ASSERT_EQ(bench.d->stop(bench.state), ResultOk);
    ASSERT_TRUE(AudioAlSourceQuery(mix, &info));
    EXPECT_EQ(info.state, AUDIO_AL_STOPPED);
    EXPECT_EQ(info.queued, 0) << "stop detaches the mix buffers";
}

// The library's z axis points forward while OpenAL looks along negative z, hence the changed sign
// of z in position, velocity and orientation.
TEST(SmxOutputOpenAL, ListenerIsMirroredInZAndSetOnlyWhenSomethingChanged) {
    OpenALBench bench({Device("Generic Software")});
    ASSERT_EQ(bench.init(2), ResultOk);
    const float position[3] = {1, 2, 3}, velocity[3] = {0, 0, 4};
    const float forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    ASSERT_EQ(bench.system->set3DListenerAttributes(0, position, velocity, forward, up), ResultOk);
    // Doppler scale 2, distance factor 0.5 and roll-off 3. The system only keeps them; the
    // driver's update carries them to OpenAL.
    ASSERT_EQ(bench.system->set3DSettings(2.0f, 0.5f, 3.0f), ResultOk);
    ASSERT_EQ(bench.d->update(bench.state), ResultOk);
    AudioAlListenerInfo listener = AudioAlListener();
    EXPECT_EQ(listener.position[2], -3.0f);
    EXPECT_EQ(listener.velocity[2], -4.0f);
    // The orientation holds the forward vector in elements 0 to 2 and the up vector in 3 to 5, so
    // 2 is forward z and 4 is up y.
    EXPECT_EQ(listener.orientation[2], -1.0f);
    EXPECT_EQ(listener.orientation[4], 1.0f);
    EXPECT_EQ(listener.dopplerFactor, 2.0f);
    // The speed of sound follows the distance factor: 340 * 0.5 = 170.
    EXPECT_EQ(listener.speedOfSound, 170.0f);
    AudioAlSourceInfo source;
    ASSERT_EQ(bench.d->start(bench.state), ResultOk);
    ASSERT_TRUE(AudioAlSourceQuery(PlayingSources().at(0), &source));
    // The roll-off is a property of sources, not of the listener, so it is read from one; the mix
    // source gets it like the others.
    EXPECT_EQ(source.rolloff, 3.0f);
    // Nothing changed since: the listener is left alone.
    AudioAlSpeedOfSound(1.0f);
    ASSERT_EQ(bench.d->update(bench.state), ResultOk);
    // The value 1 was set behind the driver's back, so its survival proves that update wrote
    // nothing.
    EXPECT_EQ(AudioAlListener().speedOfSound, 1.0f);
    // Only the distance factor differs from the last call, yet that is enough to have the speed
    // written again: 340 * 1 = 340.
    ASSERT_EQ(bench.system->set3DSettings(2.0f, 1.0f, 3.0f), ResultOk);
    ASSERT_EQ(bench.d->update(bench.state), ResultOk);
    EXPECT_EQ(AudioAlListener().speedOfSound, 340.0f);
}

// Here the system's own update does the mixing, paced by the manual clock, and nothing calls the
// mixer directly.
TEST(SmxOutputOpenAL, PlaysTheMixThroughTheTimerMixer) {
    OpenALBench bench({Device("Generic Software")});
    // Has to come before init, which builds the ring from these sizes: 441 frames are 10 ms at
    // 44100 Hz.
    ASSERT_EQ(bench.system->setDspBufferSize(441, 4), ResultOk);
    ASSERT_EQ(bench.system->init(8, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    SoundI* sound = ConstantSound(bench.system, 0x1234, 44100);
    ASSERT_EQ(bench.system->playSound(-1, sound, false, nullptr), ResultOk);
    const std::vector<uint32_t> playing = PlayingSources();
    ASSERT_EQ(playing.size(), 1u);
    // Each round lets the system mix, plays up to two blocks to make room, then moves the clock so
    // that the next update has time to account for.
    for (int i = 0; i < 20; ++i) {
        bench.system->update();
        AudioAlAdvance(playing[0], 2);
        AudioClockAdvance(5);
    }
    const std::vector<int16_t> played = AudioAlPlayed(playing[0]);
    // Counts exact matches, so the constant has to pass through the mixer unchanged. 4410 samples
    // are more than the ring could supply without being refilled: 4 blocks of 441 stereo frames
    // hold 3528.
    EXPECT_GT(std::count(played.begin(), played.end(), int16_t(0x1234)), 4410)
        << "the mix did not reach the OpenAL source";
    // The sound belongs to the system and has to go before the bench releases it.
    sound->release(true);
}

// The system's reverb by EAX level: before the first one every source's own room goes off
// (not with EAX 3); EAX 5 and 4 write the instance's effect slot, loading the reverb effect
// into it on first use; EAX 3 and 2 write the listener.
TEST(SmxOutputOpenAL, ReverbGoesToTheSlotOrListenerOfTheEaxLevel) {
    struct Case {
        const char* extension;
        AudioGuid roomSet;
        // 0 means that no room is switched off at this level, as for EAX 3.
        uint32_t roomProperty;
        AudioGuid target;
        // Size of the reverb record the level takes.
        size_t bytes;
        bool loadsSlot;
    };
    // The EAX 5 identifiers are spelled out, so the expectation does not lean on the constants the
    // driver is built with.
    const AudioGuid eax5Source = {
        0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
    const AudioGuid eax5Slot1 = {
        0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}};
    const Case cases[] = {
        {"EAX5.0", eax5Source, 7, eax5Slot1, 112, true},
        {"EAX4.0", EAX4_SOURCE, 7, EAX4_SLOTS[1], 112, true},
        {"EAX3.0", {}, 0, EAX3_LISTENER, 112, false},
        {"EAX2.0", EAX2_BUFFER, 4, EAX2_LISTENER, 56, false},
    };
    ReverbProperties reverb = ReverbOffPreset();
    // Instance 1 goes to the slot at index 1, counted from 0, which is the target in the first two
    // rows. The listener levels have no slots to choose from.
    reverb.instance = 1;
    reverb.room = -700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        OpenALBench bench({Device("SB X-Fi", {c.extension})});
        ASSERT_EQ(bench.init(2), ResultOk);
        // Init may have written records already, as EAX 5 does for its session, so only those
        // after this count belong to the reverb.
        const size_t before = AudioAlEaxRecords().size();
        ASSERT_EQ(bench.d->setReverbProperties(bench.state, &reverb), ResultOk);
        std::vector<AudioAlEaxRecord> records = AudioAlEaxRecords();
        records.erase(records.begin(), records.begin() + ptrdiff_t(before));
        // The four bytes are -10000 in little-endian order (0xFFFFD8F0), the floor of the room
        // level. The roomProperty test in front keeps the EAX 3 row, which has no room identifier,
        // at a count of 0.
        size_t rooms = 0;
        for (const AudioAlEaxRecord& r : records)
            rooms += c.roomProperty && AudioGuidEqual(r.set, c.roomSet) &&
                     r.property == c.roomProperty &&
                     r.value == std::vector<uint8_t>{0xF0, 0xD8, 0xFF, 0xFF};
        EXPECT_EQ(rooms, c.roomProperty ? size_t(AudioAlLiveSources()) : 0u)
            << "room off per source";
        const size_t loads = c.loadsSlot ? 1 : 0;
        // The order is fixed too: all the room records, then the effect load if there is one, then
        // the reverb itself.
        ASSERT_EQ(records.size(), rooms + loads + 1);
        if (c.loadsSlot) {
            const AudioAlEaxRecord& load = records[rooms];
            EXPECT_TRUE(AudioGuidEqual(load.set, c.target));
            EXPECT_EQ(load.property, EAX4_SLOT_EFFECT);
            ASSERT_EQ(load.value.size(), 16u);
            // The slot is loaded by writing the 16-byte identifier of the reverb effect into it.
            EXPECT_TRUE(AudioGuidEqual(AudioGuidLoad(load.value.data()), EAX_REVERB_EFFECT));
        }
        const AudioAlEaxRecord& last = records.back();
        EXPECT_TRUE(AudioGuidEqual(last.set, c.target));
        EXPECT_EQ(last.property, 1u);
        ASSERT_EQ(last.value.size(), c.bytes);
        // The room level opens the 56-byte EAX 2 record but stands at byte 12 of the 112-byte
        // ones.
        const size_t roomAt = c.bytes == 56 ? 0 : 12;
        // Puts together the low 16 bits only: -700 is 0xFFFFFD44, so the bytes are 0x44 and 0xFD.
        EXPECT_EQ(last.value[roomAt] | last.value[roomAt + 1] << 8, 0xFD44) << "room -700";
        // Again: only the record itself.
        ASSERT_EQ(bench.d->setReverbProperties(bench.state, &reverb), ResultOk);
        // The sources' rooms and the loaded effect are handled once for each init, so a repeat
        // adds a single record.
        EXPECT_EQ(AudioAlEaxRecords().size(), before + records.size() + 1);
    }
    {
        // Without EAX the call succeeds and writes nothing, but a null pointer is still refused.
        OpenALBench plain({Device("Generic Software")});
        ASSERT_EQ(plain.init(2), ResultOk);
        EXPECT_EQ(plain.d->setReverbProperties(plain.state, &reverb), ResultOk);
        EXPECT_TRUE(AudioAlEaxRecords().empty());
        EXPECT_EQ(plain.d->setReverbProperties(plain.state, nullptr), ResultInvalidParam);
    }
    OpenALBench refusing({Device("SB Live", {"EAX2.0"})});
    ASSERT_EQ(refusing.init(2), ResultOk);
    AudioFaultSet("EAXSet", AUDIO_AL_INVALID_OPERATION, 1);
    EXPECT_EQ(refusing.d->setReverbProperties(refusing.state, &reverb), ResultNoDsp)
        << "the first use failed";
    // The fault strikes once, so it is armed again. A second ResultNoDsp shows that the failed
    // first use was not marked as done.
    AudioFaultSet("EAXSet", AUDIO_AL_INVALID_OPERATION, 1);
    EXPECT_EQ(refusing.d->setReverbProperties(refusing.state, &reverb), ResultNoDsp)
        << "the first use is tried again";
    ASSERT_EQ(refusing.d->setReverbProperties(refusing.state, &reverb), ResultOk);
    // Once a first use has succeeded, the same fault hits the plain record and is reported under
    // another code.
    AudioFaultSet("EAXSet", AUDIO_AL_INVALID_OPERATION, 1);
    EXPECT_EQ(refusing.d->setReverbProperties(refusing.state, &reverb), ResultOutputDriverCall);
}

namespace {

// MODE_RAW says that the data carries no header, which is why HardwareSound has to describe the
// format itself.
constexpr uint32_t VOICE_SOUND_MODE = MODE_HARDWARE | 0x800 | MODE_RAW;

// A 44.1 kHz 16-bit sound from memory, on the device's voices, looping unless the mode says
// otherwise; channel c holds
// values[c] throughout.
SoundI* HardwareSound(SystemI* system, const std::vector<int16_t>& values, uint32_t mode,
                      int frames = 8192) {
    // The buffer dies when this function returns, so the sound must not depend on it after
    // createSound.
    std::vector<int16_t> pcm;
    for (int frame = 0; frame < frames; ++frame)
        pcm.insert(pcm.end(), values.begin(), values.end());
    SoundCreateInfo info;
    // In bytes: 8192 stereo frames of 16-bit samples give 8192 * 2 * 2 = 32768.
    info.length = uint32_t(pcm.size() * 2);
    info.channels = int(values.size());
    info.defaultFrequency = 44100;
    info.format = FORMAT_PCM16;
    SoundI* sound = nullptr;
    // The loop bit is left out when the caller asks for MODE_LOOP_OFF, so the two opposite flags
    // never meet in one mode.
    const uint32_t loop = (mode & MODE_LOOP_OFF) ? 0 : MODE_LOOP_NORMAL;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                  VOICE_SOUND_MODE | loop | mode, &info, &sound),
              ResultOk);
    return sound;
}

// A system initialised on the OpenAL output with blocks of 1024 samples, four in the ring;
// mixes are pulled by the test, never by the timer.
struct VoiceBench : OpenALBench {
    // The base constructor stops short of init, which leaves room for these settings; they have to
    // be made before it. The default limit of 1000 lies far above the sources of the devices used
    // here, so it does not bind.
    explicit VoiceBench(const std::vector<AudioAlDeviceInfo>& devices,
                        int speakerMode = SPEAKERMODE_STEREO, int voiceLimit = 1000)
        : OpenALBench(devices) {
        EXPECT_EQ(system->setDspBufferSize(1024, 4), ResultOk);
        EXPECT_EQ(system->setSpeakerMode(speakerMode), ResultOk);
        EXPECT_EQ(system->setHardwareChannels(0, voiceLimit, 0, voiceLimit), ResultOk);
        EXPECT_EQ(system->init(8, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
    }
    // The mixed block is thrown away: what counts is the pass itself, which also fills the voices.
    // The buffer has room for 8 channels, the widest speaker mode used.
    void mix() {
        std::vector<float> block(1024 * 8);
        ASSERT_EQ(Output::readFromMixer(state, block.data(), 1024), ResultOk);
    }
    // Returns null if the handle does not validate, and voiceOf accepts that null.
    ChannelI* play(SoundI* sound) {
        uint32_t handle = 0;
        EXPECT_EQ(system->playSound(-1, sound, false, &handle), ResultOk);
        ChannelI* channel = nullptr;
        system->validateChannel(handle, &channel);
        return channel;
    }
    // The owner check has to come before the cast: a sound that ended up on another output's voice
    // has no OpenALChannel behind it, and null then reports that.
    OpenALChannel* voiceOf(ChannelI* channel) {
        if (!channel || !channel->m_voices[0] || channel->m_voices[0]->m_output != output)
            return nullptr;
        return static_cast<OpenALChannel*>(channel->m_voices[0]);
    }
};

// The voice must still hold its sources. After a stop, query by a name saved earlier instead.
AudioAlSourceInfo SourceInfo(const OpenALChannel* voice, int index) {
    AudioAlSourceInfo info = {};
    EXPECT_TRUE(AudioAlSourceQuery(voice->sourceName(index), &info)) << "source " << index;
    return info;
}

// The tolerance of 0.01 covers the rounded sines and cosines in the expected places.
void ExpectAt(const AudioAlSourceInfo& info, const float* expected, const char* what) {
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(info.position[axis], expected[axis], 0.01f) << what << " axis " << axis;
}

// Every sample the source played lies within one step of value.
bool AllNear(const std::vector<int16_t>& played, int value) {
    // An empty vector passes as well, so a caller needs to check the number of samples too.
    return std::all_of(played.begin(), played.end(),
                       [value](int16_t s) { return std::abs(s - value) <= 1; });
}

} // namespace

// The voices are served in two halves that take turns. This voice has its turn in mixes 1, 3 and 5
// of the test, while 2 and 4 belong to the other half.
TEST(SmxOutputOpenAL, VoiceStreamsEachChannelIntoItsOwnSourceHalfTheVoicesPerMix) {
    VoiceBench bench({Device("Generic Software")});
    int twoD = 0, threeD = 0, total = 0;
    ASSERT_EQ(bench.system->getHardwareChannels(&twoD, &threeD, &total), ResultOk);
    ASSERT_EQ(twoD, 6) << "8 sources, 2 of them for the mix";
    EXPECT_EQ(threeD, 6) << "one pool serves 2-D and 3-D";
    EXPECT_EQ(total, 6) << "the shared pool's voices were counted twice";
    SoundI* sound = HardwareSound(bench.system, {1000, -2000}, MODE_2D);
    OpenALChannel* voice = bench.voiceOf(bench.play(sound));
    ASSERT_NE(voice, nullptr) << "the hardware sound did not get an OpenAL voice";
    ASSERT_EQ(voice->sourceCount(), 2);
    // Unlike the mix source, which start fills with silence, a voice's source stays empty until a
    // mix reaches it.
    EXPECT_EQ(SourceInfo(voice, 0).queued, 0) << "nothing is queued before a mix";
    bench.mix();
    for (int s = 0; s < 2; ++s) {
        const AudioAlSourceInfo info = SourceInfo(voice, s);
        EXPECT_EQ(info.state, AUDIO_AL_PLAYING) << "the first fill plays the sources";
        EXPECT_EQ(info.queued, 4) << "the first fill queues every block";
        EXPECT_EQ(info.looping, 0);
        EXPECT_EQ(info.pitch, 1.0f);
        // Plays the queue to its end, so the voice runs dry before its next turn.
        ASSERT_EQ(AudioAlAdvance(voice->sourceName(s), 4), 4);
    }
    const std::vector<int16_t> left = AudioAlPlayed(voice->sourceName(0));
    const std::vector<int16_t> right = AudioAlPlayed(voice->sourceName(1));
    // Each source gets one channel, so a block is 1024 samples and not the 2048 of a stereo block.
    ASSERT_EQ(left.size(), 4u * 1024);
    EXPECT_TRUE(AllNear(left, 1000)) << "the left channel did not reach the first source";
    EXPECT_TRUE(AllNear(right, -2000)) << "the right channel did not reach the second source";
    ASSERT_EQ(SourceInfo(voice, 0).state, AUDIO_AL_STOPPED) << "both sources ran dry";
    // Six voices, three per mix: the voice waits one mix, then refills and restarts.
    bench.mix();
    // Mix 2 served the other half, so the voice is still dry.
    EXPECT_EQ(SourceInfo(voice, 0).state, AUDIO_AL_STOPPED);
    bench.mix();
    for (int s = 0; s < 2; ++s) {
        const AudioAlSourceInfo info = SourceInfo(voice, s);
        EXPECT_EQ(info.state, AUDIO_AL_PLAYING) << "a dry voice is played again";
        EXPECT_EQ(info.processed, 0);
        EXPECT_EQ(info.queued, 4);
        ASSERT_EQ(AudioAlAdvance(voice->sourceName(s), 1), 1);
    }
    bench.mix();
    // The block played since mix 3 stays processed through mix 4 and is taken back in mix 5.
    EXPECT_EQ(SourceInfo(voice, 0).processed, 1) << "not this voice's turn";
    bench.mix();
    EXPECT_EQ(SourceInfo(voice, 0).processed, 0) << "the played block was refilled";
    EXPECT_EQ(SourceInfo(voice, 0).queued, 4);
    // The four blocks of the first fill and the one played after the restart.
    EXPECT_EQ(AudioAlPlayed(voice->sourceName(0)).size(), 5u * 1024);
    EXPECT_TRUE(AllNear(AudioAlPlayed(voice->sourceName(0)), 1000));
    sound->release(true);
}

// A sound shorter than the queued blocks ends inside the first fill; the voice plays on until
// its sources have played every block queued, and is not refilled.
TEST(SmxOutputOpenAL, AShortSoundIsHeardToItsEnd) {
    VoiceBench bench({Device("Generic Software")});
    // 1500 frames end inside the second of the four queued blocks (4096 frames); silence follows.
    SoundI* sound = HardwareSound(bench.system, {3000}, MODE_2D | MODE_LOOP_OFF, 1500);
    OpenALChannel* voice = bench.voiceOf(bench.play(sound));
    ASSERT_NE(voice, nullptr);
    const uint32_t name = voice->sourceName(0);
    bench.mix();
    // The sound's data is used up by now, so an update that ended voices by their read position
    // would cut this one off.
    ASSERT_EQ(bench.system->update(), ResultOk);
    AudioAlSourceInfo info = SourceInfo(voice, 0);
    EXPECT_EQ(info.state, AUDIO_AL_PLAYING) << "the voice ended before its blocks were heard";
    EXPECT_EQ(info.queued, 4);
    ASSERT_EQ(AudioAlAdvance(name, 2), 2);
    bench.mix();
    bench.mix();
    // Two mixes cover both halves of the voices, so this voice has had its turn and still kept its
    // two played blocks.
    EXPECT_EQ(SourceInfo(voice, 0).processed, 2) << "an ended sound is not refilled";
    ASSERT_EQ(AudioAlAdvance(name, 4), 2);
    const std::vector<int16_t> played = AudioAlPlayed(name);
    // Exactly 1500 samples are loud: nothing was lost at the end and nothing was repeated.
    EXPECT_EQ(std::count_if(played.begin(), played.end(), [](int16_t s) { return s > 2990; }),
              1500);
    // A dry voice is normally played again, and so is a paused one on resume; a voice whose sound
    // has ended must get neither.
    ASSERT_EQ(voice->setPaused(true), ResultOk);
    ASSERT_EQ(voice->setPaused(false), ResultOk);
    EXPECT_EQ(SourceInfo(voice, 0).state, AUDIO_AL_STOPPED) << "a resume replayed old blocks";
    // Starts as true so that the false has to come from the call.
    bool playing = true;
    ASSERT_EQ(voice->isPlaying(&playing), ResultOk);
    EXPECT_FALSE(playing) << "the sources ran dry: the voice has ended";
    // The update notices the ended voice and releases it, which returns its source to the pool.
    ASSERT_EQ(bench.system->update(), ResultOk);
    EXPECT_EQ(voice->sourceCount(), 0) << "the ended voice gave its source back";
    sound->release(true);
}

TEST(SmxOutputOpenAL, ASoundWithMoreChannelsThanSourcesIsFoldedDown) {
    VoiceBench bench({Device("Generic Software")});
    SoundI* sound = HardwareSound(bench.system, {100, 200, 300, 400, 500, 600}, MODE_2D);
    OpenALChannel* voice = bench.voiceOf(bench.play(sound));
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->sourceCount(), 2);
    bench.mix();
    ASSERT_EQ(AudioAlAdvance(voice->sourceName(0), 1), 1);
    ASSERT_EQ(AudioAlAdvance(voice->sourceName(1), 1), 1);
    // Left: front left, 0.707 of the centre, -0.872 and -0.49 of the back pair.
    EXPECT_NEAR(AudioAlPlayed(voice->sourceName(0)).at(1000), -418, 2);
    // Right: 200 + 0.707 * 300 + 0.49 * 500 + 0.872 * 600 = 1180. The fourth channel, 400, goes to
    // neither side.
    EXPECT_NEAR(AudioAlPlayed(voice->sourceName(1)).at(1000), 1180, 2);
    sound->release(true);
}

TEST(SmxOutputOpenAL, TwoDSourcesTakeFixedPlacesByChannel) {
    // Places lie on a unit circle with front at negative z. The front pair stands 30 degrees off
    // centre: sin 30 = 0.5 and cos 30 = 0.866.
    const float fl[3] = {-0.5f, 0, -0.866f}, fr[3] = {0.5f, 0, -0.866f};
    const float bl[3] = {-0.5f, 0, 0.866f}, br[3] = {0.5f, 0, 0.866f};
    // o is the listener's own position; a lone source takes it, and so does the fourth channel in
    // the 5.1 and 7.1 layouts.
    const float c[3] = {0, 0, -1}, o[3] = {0, 0, 0}, sl[3] = {-1, 0, 0}, sr[3] = {1, 0, 0};
    struct Case {
        int speakerMode;
        int channels;
        // One place for each source in order, so its length is also the expected source count.
        std::vector<const float*> places;
    };
    // Six channels on stereo leave two sources and two channels on mono leave one, folded down as
    // in the test above.
    const Case cases[] = {
        {SPEAKERMODE_STEREO, 1, {o}},
        {SPEAKERMODE_STEREO, 2, {fl, fr}},
        {SPEAKERMODE_STEREO, 6, {fl, fr}},
        {SPEAKERMODE_QUAD, 4, {fl, fr, bl, br}},
        {SPEAKERMODE_5POINT1, 6, {fl, fr, c, o, bl, br}},
        {SPEAKERMODE_7POINT1, 8, {fl, fr, c, o, bl, br, sl, sr}},
        {SPEAKERMODE_MONO, 2, {o}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("speaker mode " + std::to_string(k.speakerMode) + ", " +
                     std::to_string(k.channels) + " channels");
        // An EAX 2 device has 30 sources; the 8 of the generic one would not hold an eight-channel
        // voice beside the mix.
        VoiceBench bench({Device("SB Live", {"EAX2.0"})}, k.speakerMode);
        SoundI* sound =
            HardwareSound(bench.system, std::vector<int16_t>(size_t(k.channels), 100), MODE_2D);
        OpenALChannel* voice = bench.voiceOf(bench.play(sound));
        ASSERT_NE(voice, nullptr);
        ASSERT_EQ(voice->sourceCount(), int(k.places.size()))
            << "sources = the fewer of speakers and channels";
        for (int s = 0; s < voice->sourceCount(); ++s) {
            const AudioAlSourceInfo info = SourceInfo(voice, s);
            // Relative sources keep their place when the listener moves or turns, as a 2-D sound
            // needs.
            EXPECT_EQ(info.relative, 1);
            EXPECT_EQ(info.referenceDistance, 1.0f);
            EXPECT_EQ(info.maxDistance, 1.0f);
            ExpectAt(info, k.places[size_t(s)], "fixed place");
        }
        sound->release(true);
    }
    VoiceBench bench({Device("Generic Software")});
    SoundI* sound = HardwareSound(bench.system, {100}, MODE_2D);
    ChannelI* channel = bench.play(sound);
    OpenALChannel* voice = bench.voiceOf(channel);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(channel->setPan(1.0f), ResultOk);
    // A mono source has a single place, so panning moves it from the centre along to the front
    // pair's places.
    ExpectAt(SourceInfo(voice, 0), fr, "panned right: 30 degrees to the right");
    ASSERT_EQ(channel->setPan(-1.0f), ResultOk);
    ExpectAt(SourceInfo(voice, 0), fl, "panned left");
    EXPECT_EQ(voice->setMinMaxDistance(), ResultInvalidParam) << "3-D only";
    // The sound's default pan is applied before the voice starts, and survives the start.
    ASSERT_EQ(sound->setDefaults(44100.0f, 1.0f, 1.0f, 128), ResultOk);
    OpenALChannel* panned = bench.voiceOf(bench.play(sound));
    ASSERT_NE(panned, nullptr);
    ExpectAt(SourceInfo(panned, 0), fr, "default pan");
    sound->release(true);
}

// A 3-D voice still uses one source for each channel. The driver turns the library's coordinates
// into OpenAL's and decides whether OpenAL or the library computes the distance attenuation.
TEST(SmxOutputOpenAL, ThreeDSourcesArePlacedRightHandedAndSpreadAroundTheListener) {
    VoiceBench bench({Device("Generic Software")});
    SoundI* sound = HardwareSound(bench.system, {100, 200}, MODE_3D);
    ChannelI* channel = bench.play(sound);
    OpenALChannel* voice = bench.voiceOf(channel);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(voice->sourceCount(), 2);
    const float position[3] = {0, 0, 10}, velocity[3] = {0, 0, 2};
    ASSERT_EQ(channel->set3DAttributes(position, velocity), ResultOk);
    ASSERT_EQ(channel->set3DMinMaxDistance(2.0f, 50.0f), ResultOk);
    for (int s = 0; s < 2; ++s) {
        const AudioAlSourceInfo info = SourceInfo(voice, s);
        // Not relative: the place is in world coordinates, and OpenAL works out the distance to
        // the listener.
        EXPECT_EQ(info.relative, 0);
        const float ahead[3] = {0, 0, -10};
        ExpectAt(info, ahead, "z is negated for OpenAL");
        EXPECT_EQ(info.velocity[2], -2.0f);
        EXPECT_EQ(info.referenceDistance, 2.0f);
        EXPECT_EQ(info.maxDistance, 50.0f);
    }
    EXPECT_EQ(channel->m_voices[0]->setPan(0.5f, 0.0f), ResultInvalidParam) << "2-D only";
    // A spread of 90 degrees turns the two sources 45 degrees either way about the up vector.
    channel->m_spread = 90.0f;
    // The spread was written straight into the channel, so the voice has to be told to place its
    // sources again.
    ASSERT_EQ(voice->update3D(), ResultOk);
    // At distance 10 a turn of 45 degrees gives 10 * sin 45 = 7.071 to the side and the same
    // ahead.
    const float left[3] = {-7.071f, 0, -7.071f}, right[3] = {7.071f, 0, -7.071f};
    ExpectAt(SourceInfo(voice, 0), left, "left source spread");
    ExpectAt(SourceInfo(voice, 1), right, "right source spread");
    // OpenAL attenuates by distance itself; only a source the library places one unit away
    // hears the library's distance attenuation in its gain.
    channel->m_distanceAttenuation = 0.25f;
    ASSERT_EQ(voice->setVolume(1.0f), ResultOk);
    // The attenuation of 0.25 is left out here, since OpenAL would apply its own on top of it.
    EXPECT_EQ(SourceInfo(voice, 0).gain, 1.0f);
    voice->m_mode |= CHANNEL_MODE_CUSTOMROLLOFF;
    // Without spread both sources share one place, so looking at the first is enough.
    channel->m_spread = 0.0f;
    ASSERT_EQ(voice->update3D(), ResultOk);
    const AudioAlSourceInfo placed = SourceInfo(voice, 0);
    const float unit[3] = {0, 0, -1};
    ExpectAt(placed, unit, "custom roll-off places the source one unit away");
    // At a reference distance of one unit OpenAL has nothing left to attenuate, so the 0.25 in the
    // gain is applied once.
    EXPECT_EQ(placed.referenceDistance, 1.0f);
    EXPECT_EQ(placed.maxDistance, 1.0f);
    EXPECT_NEAR(placed.gain, 0.25f, 1e-6f);
    // The output's update places such a voice again when the listener moves.
    const float listener[3] = {0, 0, 5}, still[3] = {}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    ASSERT_EQ(bench.system->set3DListenerAttributes(0, listener, still, forward, up), ResultOk);
    ASSERT_EQ(bench.d->update(bench.state), ResultOk);
    // The sound at z 10 lies ahead of the listener at z 5, so the source goes to 5 + 1 = 6,
    // negated to -6.
    const float beside[3] = {0, 0, -6};
    ExpectAt(SourceInfo(voice, 0), beside, "one unit from the moved listener");
    sound->release(true);
}

// Each source of a voice gets the EAX record of the device's level at its defaults when the
// voice starts; the channel's reverb then goes to every source, its instances choosing at
// most two effect slots.
TEST(SmxOutputOpenAL, EaxPerVoiceFollowsTheDeviceLevel) {
    struct Case {
        const char* extension;
        AudioGuid set;
        // The properties written when a voice starts, in order: 27 carries the effect slots, 1 the
        // whole record and 29 the speaker levels.
        std::vector<uint32_t> startProperties;
        size_t recordBytes;
        // Null for the levels without effect slots, which skips the slot checks below.
        const AudioGuid* slots;
    };
    const Case cases[] = {
        {"EAX5.0", EAX5_SOURCE, {27, 1, 29}, 72, EAX5_SLOTS},
        {"EAX4.0", EAX4_SOURCE, {27, 1}, 72, EAX4_SLOTS},
        {"EAX3.0", EAX3_BUFFER, {1}, 72, nullptr},
        {"EAX2.0", EAX2_BUFFER, {1}, 52, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extension);
        VoiceBench bench({Device("SB X-Fi", {k.extension})});
        SoundI* sound = HardwareSound(bench.system, {100}, MODE_3D);
        const size_t before = AudioAlEaxRecords().size();
        ChannelI* channel = bench.play(sound);
        OpenALChannel* voice = bench.voiceOf(channel);
        ASSERT_NE(voice, nullptr);
        const uint32_t name = voice->sourceName(0);
        std::vector<uint32_t> properties;
        const std::vector<AudioAlEaxRecord> records = AudioAlEaxRecords();
        for (size_t i = before; i < records.size(); ++i) {
            const AudioAlEaxRecord& r = records[i];
            // The sound is mono, so the voice has one source and all its start records must name
            // it.
            ASSERT_EQ(r.source, name);
            ASSERT_TRUE(AudioGuidEqual(r.set, k.set)) << "property " << r.property;
            properties.push_back(r.property);
            if (r.property == 1) {
                EXPECT_EQ(r.value.size(), k.recordBytes);
            }
            if (r.property == 27) {
                // Room for two 16-byte slot identifiers, which is where the limit of two slots
                // shows.
                ASSERT_EQ(r.value.size(), 32u);
                EXPECT_TRUE(AudioGuidEqual(AudioGuidLoad(r.value.data()), k.slots[0]))
                    << "the defaults feed instance 0";
            }
            if (r.property == 29) {
                EXPECT_EQ(r.value.size(), 64u) << "eight speakers";
            }
        }
        EXPECT_EQ(properties, k.startProperties);
        ReverbChannelProperties reverb;
        // 0x08, 0x10 and 0x20 stand for instances 0, 1 and 2, and the mask 0x78 used below covers
        // the instance bits.
        reverb.flags = 0x08 | 0x20;
        ASSERT_EQ(voice->setReverbProperties(&reverb), ResultOk);
        ReverbChannelProperties back;
        // Cleared so that the bits checked afterwards can only come from the driver.
        back.flags = 0;
        ASSERT_EQ(voice->getReverbProperties(&back), ResultOk);
        if (k.slots) {
            EXPECT_EQ(back.flags & 0x78, 0x08u | 0x20u) << "slots 0 and 2 read back as instances";
            reverb.flags = 0x08 | 0x10 | 0x20;
            EXPECT_EQ(voice->setReverbProperties(&reverb), ResultNoCodec) << "three slots";
        }
        if (k.set.data1 == EAX5_SOURCE.data1) {
            const float levels[8] = {1.0f};
            ASSERT_EQ(voice->setSpeakerMix(levels), ResultOk);
            const std::vector<AudioAlEaxRecord> written = AudioAlEaxRecords();
            // Searched from the back because setSpeakerMix may write a flags record as well, so
            // the levels need not be last.
            const auto levelsRecord =
                std::find_if(written.rbegin(), written.rend(),
                             [](const AudioAlEaxRecord& r) { return r.property == 29u; });
            ASSERT_NE(levelsRecord, written.rend());
            const AudioAlEaxRecord& last = *levelsRecord;
            // Eight pairs of 32-bit words, speaker number and then level: the first level is at
            // byte 4 and the second at byte 12.
            ASSERT_EQ(last.value.size(), 64u);
            EXPECT_EQ(LoadI32(last.value.data()), 1) << "front left first";
            EXPECT_EQ(LoadI32(last.value.data() + 4), 0) << "full level is 0 mB";
            EXPECT_EQ(LoadI32(last.value.data() + 12), -10000) << "silence at the floor";
        }
        ASSERT_EQ(channel->set3DOcclusion(0.5f, 0.0f), ResultOk);
        ASSERT_EQ(voice->getReverbProperties(&back), ResultOk);
        // 2000 * log10(0.5) = -602. The reverb occlusion of 0 leaves the room at 0.
        EXPECT_EQ(back.direct, -602) << "half the direct path in millibels";
        EXPECT_EQ(back.room, 0);
        sound->release(true);
    }
    VoiceBench bench({Device("Generic Software")});
    ReverbChannelProperties reverb;
    // Without EAX both kinds of voice refuse reverb, each with its own code.
    for (uint32_t mode : {MODE_3D, MODE_2D}) {
        SoundI* sound = HardwareSound(bench.system, {100}, mode);
        OpenALChannel* voice = bench.voiceOf(bench.play(sound));
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->setReverbProperties(&reverb),
                  mode == MODE_3D ? ResultNot3D : ResultNoCodec);
        sound->release(true);
    }
    EXPECT_TRUE(AudioAlEaxRecords().empty());
}

// With EAX 5 the speaker levels also set the sources' 3-D bit from the voice's 3-D level,
// and a later record written for the voice keeps it.
TEST(SmxOutputOpenAL, Eax5SpeakerLevelsSetThe3DFlagFromThe3DLevel) {
    VoiceBench bench({Device("SB X-Fi", {"EAX5.0"})});
    SoundI* sound3D = HardwareSound(bench.system, {100, 200}, MODE_3D);
    SoundI* sound2D = HardwareSound(bench.system, {100}, MODE_2D);
    ChannelI* channel = bench.play(sound3D);
    OpenALChannel* voice = bench.voiceOf(channel);
    OpenALChannel* flat = bench.voiceOf(bench.play(sound2D));
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(voice->sourceCount(), 2);
    // The flags words written for the voice's sources since the last look, in order.
    size_t seen = AudioAlEaxRecords().size();
    // Each call moves seen past what it read, so the next one reports only newer records. A value
    // of the wrong size is entered as 0, which matches none of the expected words.
    auto flagsWritten = [&](const OpenALChannel* of) {
        std::vector<uint32_t> words;
        const std::vector<AudioAlEaxRecord> records = AudioAlEaxRecords();
        for (size_t i = seen; i < records.size(); ++i) {
            const AudioAlEaxRecord& r = records[i];
            if (r.property != EAX5_SOURCE_FLAGS || !AudioGuidEqual(r.set, EAX5_SOURCE))
                continue;
            EXPECT_TRUE(r.source == of->sourceName(0) || r.source == of->sourceName(1));
            EXPECT_EQ(r.value.size(), 4u);
            words.push_back(r.value.size() == 4 ? LoadU32(r.value.data()) : 0);
        }
        seen = records.size();
        return words;
    };
    const float levels[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    struct Step {
        float level;
        // One word for each of the voice's two sources, or none when the bit does not change.
        std::vector<uint32_t> written;
    };
    // The levels run in sequence on one voice, so each row depends on the state the row before it
    // left. The bit is 8: set it gives 7 + 8 = 0x0F, cleared 0x07.
    const Step steps[] = {
        {1.0f, {0x0F, 0x0F}}, // the record's own flags (7) with the 3-D bit
        {0.5f, {}},           // at half it stays set and nothing is written again
        {0.3f, {0x07, 0x07}}, {0.0f, {}}, {0.75f, {0x0F, 0x0F}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("3-D level " + std::to_string(step.level));
        channel->m_3DLevel = step.level;
        ASSERT_EQ(voice->setSpeakerMix(levels), ResultOk);
        EXPECT_EQ(flagsWritten(voice), step.written);
    }
    // The last step left the bit set, so 0.2 has to clear it again.
    channel->m_3DLevel = 0.2f;
    ASSERT_EQ(voice->setSpeakerLevels(0, levels, 2), ResultOk);
    EXPECT_EQ(flagsWritten(voice), (std::vector<uint32_t>{0x07, 0x07})) << "speaker levels too";
    channel->m_3DLevel = 1.0f;
    ASSERT_EQ(voice->setSpeakerLevels(0, levels, 2), ResultOk);
    // This also leaves the bit set for the occlusion check that follows.
    EXPECT_EQ(flagsWritten(voice).size(), 2u);
    // The occlusion rewrites the whole record: the 3-D bit stays, the instance bits do not
    // leak into it.
    ASSERT_EQ(channel->set3DOcclusion(0.5f, 0.0f), ResultOk);
    const AudioAlEaxRecord last = AudioAlEaxRecords().back();
    ASSERT_EQ(last.property, EAX_ALL_PARAMETERS);
    ASSERT_EQ(last.value.size(), 72u);
    // The flags are the last word of the 72-byte record, at byte 68.
    EXPECT_EQ(LoadU32(last.value.data() + 68), 0x0Fu) << "the 3-D bit was lost by a new record";
    ReverbChannelProperties back;
    ASSERT_EQ(voice->getReverbProperties(&back), ResultOk);
    EXPECT_EQ(back.flags & 0x78, 0x08u) << "instance 0 only, read from the slot list";
    // A 2-D sound counts as not placed in 3-D whatever its channel's level.
    seen = AudioAlEaxRecords().size();
    ASSERT_EQ(flat->setSpeakerMix(levels), ResultOk);
    EXPECT_TRUE(flagsWritten(flat).empty()) << "a 2-D voice took the 3-D bit";
    sound3D->release(true);
    sound2D->release(true);
}

// Pausing, stopping and running out of sources, all seen through source names rather than through
// the voice.
TEST(SmxOutputOpenAL, VoicesPauseTogetherAndGiveTheirSourcesBack) {
    VoiceBench bench({Device("Generic Software")});
    SoundI* sound = HardwareSound(bench.system, {100, 200}, MODE_2D);
    ChannelI* channel = bench.play(sound);
    OpenALChannel* voice = bench.voiceOf(channel);
    ASSERT_NE(voice, nullptr);
    bench.mix();
    // Saved now because the voice gives up its sources when stopped, while the sources themselves
    // live on in the pool.
    const uint32_t names[2] = {voice->sourceName(0), voice->sourceName(1)};
    ASSERT_EQ(channel->setPaused(true), ResultOk);
    for (uint32_t name : names) {
        AudioAlSourceInfo info;
        ASSERT_TRUE(AudioAlSourceQuery(name, &info));
        EXPECT_EQ(info.state, AUDIO_AL_PAUSED);
    }
    ASSERT_EQ(channel->setPaused(false), ResultOk);
    AudioAlSourceInfo info;
    ASSERT_TRUE(AudioAlSourceQuery(names[1], &info));
    EXPECT_EQ(info.state, AUDIO_AL_PLAYING);
    ASSERT_EQ(channel->stop(), ResultOk);
    EXPECT_EQ(voice->sourceCount(), 0);
    for (uint32_t name : names) {
        ASSERT_TRUE(AudioAlSourceQuery(name, &info));
        EXPECT_EQ(info.state, AUDIO_AL_STOPPED);
        EXPECT_EQ(info.queued, 0) << "a stopped voice detaches its buffers";
    }
    // Six voice sources: three stereo voices take them all; a released sample stops its voice.
    std::vector<SoundI*> sounds;
    for (int i = 0; i < 3; ++i) {
        sounds.push_back(HardwareSound(bench.system, {100, 200}, MODE_2D));
        ASSERT_NE(bench.voiceOf(bench.play(sounds.back())), nullptr) << "sound " << i;
    }
    // Three stereo voices use up 3 * 2 = 6 sources, so a fourth sound finds a voice of the pool
    // but nothing to play it on.
    EXPECT_EQ(bench.system->playSound(-1, sound, false, nullptr), ResultNoFreeChannel)
        << "a voice is free but no source is";
    ASSERT_EQ(sounds[0]->release(true), ResultOk);
    ChannelI* again = bench.play(sound);
    ASSERT_NE(bench.voiceOf(again), nullptr);
    EXPECT_EQ(bench.voiceOf(again)->sourceCount(), 2) << "the released sample's sources are free";
    // Starts at 1 because the first sound was released above.
    for (size_t i = 1; i < sounds.size(); ++i)
        sounds[i]->release(true);
    sound->release(true);
}

// The limit is applied when the sources are created, and the 2 for the stereo mix come on top of
// it.
TEST(SmxOutputOpenAL, TheSystemsHardwareVoiceLimitBoundsTheVoicesNotTheMix) {
    struct Case {
        int limit;
        int sources;
        int voices;
    };
    // An EAX 2 device offers 30 sources. Unlimited, 30 - 2 = 28 serve voices; limit 5 creates 5 +
    // 2 = 7; limit 0 leaves just the 2 of the mix.
    const Case cases[] = {{1000, 30, 28}, {5, 7, 5}, {0, 2, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE("limit " + std::to_string(k.limit));
        VoiceBench bench({Device("SB Live", {"EAX2.0"})}, SPEAKERMODE_STEREO, k.limit);
        EXPECT_EQ(AudioAlLiveSources(), k.sources);
        int twoD = 0;
        ASSERT_EQ(bench.system->getHardwareChannels(&twoD, nullptr, nullptr), ResultOk);
        EXPECT_EQ(twoD, k.voices);
    }
}

TEST(SmxOutputOpenAL, SamplesLiveInMemoryAndRefuseCodedFormats) {
    VoiceBench bench({Device("Generic Software")});
    CodecWaveFormat format = {};
    // A coded format is refused at creation, since the voices read samples from memory as PCM.
    format.format = FORMAT_MPEG;
    format.channels = 2;
    format.lengthPcm = 100;
    SoundI* sample = nullptr;
    EXPECT_EQ(bench.d->createSample(bench.state, MODE_HARDWARE, &format, &sample), ResultFormat);
    EXPECT_EQ(sample, nullptr);
    EXPECT_EQ(bench.d->createSample(bench.state, MODE_HARDWARE, &format, nullptr),
              ResultInvalidParam);
    SoundI* sound = HardwareSound(bench.system, {7, 8}, MODE_2D);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Offset 4 with length 4 is the second stereo frame, which holds 7 and 8 like all the others.
    ASSERT_EQ(sound->lock(4, 4, &p1, &p2, &l1, &l2), ResultOk);
    ASSERT_EQ(l1, 4u);
    EXPECT_EQ(static_cast<int16_t*>(p1)[0], 7) << "the data is in memory as given";
    ASSERT_EQ(sound->unlock(p1, p2, l1, l2), ResultOk);
    // 8192 frames of 4 bytes: the offset is exactly the data's length, the first one out of range.
    // The pointers still hold values from the lock above, so the null has to be written by this
    // call.
    EXPECT_EQ(sound->lock(8192 * 4, 4, &p1, &p2, &l1, &l2), ResultInvalidParam);
    EXPECT_EQ(p1, nullptr) << "a lock past the data clears the outputs";
    sound->release(true);
}

// The counterpart of the hand-pulled mixes: here update alone has to keep a voice supplied.
TEST(SmxOutputOpenAL, VoicesStreamFromTheTimerMixer) {
    VoiceBench bench({Device("Generic Software")});
    const OpenALData* data = static_cast<const OpenALData*>(bench.state->pluginData);
    ASSERT_NE(data, nullptr);
    // The mix sources follow the voices' in the driver's table, so the first of them is found by
    // index.
    const uint32_t mix = data->sources[data->firstMixSource].name;
    SoundI* sound = HardwareSound(bench.system, {1234}, MODE_2D);
    OpenALChannel* voice = bench.voiceOf(bench.play(sound));
    ASSERT_NE(voice, nullptr);
    const uint32_t name = voice->sourceName(0);
    // Each round plays one block on the mix source and one on the voice, then moves the clock by
    // 25, a little more than the 23.2 ms a block of 1024 frames lasts.
    for (int i = 0; i < 40; ++i) {
        bench.system->update();
        AudioAlAdvance(mix, 1);
        AudioAlAdvance(name, 1);
        AudioClockAdvance(25);
    }
    const std::vector<int16_t> played = AudioAlPlayed(name);
    // The first fill holds only 4 blocks, so passing 20 of the 40 rounds' blocks takes repeated
    // refills.
    EXPECT_GT(std::count_if(played.begin(), played.end(), [](int16_t s) { return s > 1230; }),
              20 * 1024)
        << "the voice was not kept streaming by the mixer's passes";
    sound->release(true);
}
