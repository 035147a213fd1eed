/*
 * Drives the WinMM and WASAPI outputs against simulated endpoints and checks ring arithmetic,
 * error mapping, playback and capture. Each test sets up its endpoints first, then a system bound
 * to one output type, and goes through the system's public calls or calls the plugin's function
 * table directly with the output's state. Time moves when a test advances the manual clock, so
 * positions can be compared with exact frame counts. Faults are set by the name of the platform
 * call they hit, which forces the error paths. Played audio is read back from the capture sink,
 * recorded audio from the locked ring.
 */
#include "external/smx/win32/src/smx_output_win32.h"
#include "external/smx/win32/src/smx_outputtest.h"

#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"
#include "platform/audio/audiowasapi.h"
#include "platform/audio/audiowinmm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

// Test endpoints on the manual clock; nothing reaches a real device.
struct Endpoints {
    // Shared with the device, so a test can still read what was played after the device is
    // removed.
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    uint32_t speakers = 0;
    // Test mode, the clearing of faults and the manual clock come before the device, so it is
    // created under them. Making it the default also puts it at index 0 of the WASAPI list.
    Endpoints(uint16_t channels = 2, bool rateOnly = false) {
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        speakers = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, channels, rateOnly},
            sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, speakers);
    }
    // Faults and clock are set through free functions, not through this object, so a leftover
    // fault or a stopped clock would carry over into the next test.
    ~Endpoints() {
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. The system comes back
// with its output chosen but not initialised; several tests call the plugin in exactly that state.
// The caller releases it.
SystemI* MakeSystem(int type) {
    SystemI* system = nullptr;
    EXPECT_EQ(SystemI::create(&system), ResultOk);
    system->setSoftwareChannels(8);
    EXPECT_EQ(system->setOutput(type), ResultOk);
    return system;
}

// Frames of the sink equal to value on both channels.
size_t FramesOf(const AudioCaptureSink& sink, int16_t value) {
    const std::vector<uint8_t> bytes = sink.Bytes();
    size_t count = 0;
    // A stereo 16-bit frame is 4 bytes, left sample first; an incomplete frame at the end is not
    // counted.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        int16_t left = 0, right = 0;
        std::memcpy(&left, &bytes[at], 2);
        std::memcpy(&right, &bytes[at + 2], 2);
        count += left == value && right == value;
    }
    return count;
}

// Waits for a worker thread to have done its part; the outcome never depends on the wait.
template <class Done> bool Eventually(Done done) {
    // Gives up after 5000 sleeps of at least a millisecond each. The predicate runs once more for
    // the return value, so it must give the same answer when called again after success.
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST(SmxOutputWinMM, RingOfOneLoopingHeaderAndPositionsIn64Bits) {
    // A block of 1024 stereo 16-bit frames is 4096 bytes, so ten blocks make a ring of 40960
    // bytes. The test infers that size from where a lock splits, then checks the position after a
    // long run.
    Endpoints endpoints;
    // Fifty minutes of frames would fill the capture sink: this one drops them.
    AudioEndpointAdd(AudioEndpointKind::Playback, "Quiet");
    // With the speakers gone, the quiet endpoint is the one left to open.
    AudioEndpointRemove(endpoints.speakers);
    SystemI* system = MakeSystem(OUTPUT_WINMM);
    ASSERT_EQ(system->setDspBufferSize(1024, 10), ResultOk);
    ASSERT_EQ(system->init(8, INIT_NO_STREAM_THREAD | INIT_UPDATE_DRIVEN_MIXER, nullptr), ResultOk);
    Output* output = system->m_output;
    OutputState* state = &output->m_state;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Starts 100 bytes before the end of the ring and asks for 200, so the second half has to come
    // from its beginning.
    ASSERT_EQ(output->m_description.lock(state, 40960 - 100, 200, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(l1, 100u) << "the ring is not 10 blocks of 1024 stereo 16-bit frames";
    EXPECT_EQ(l2, 100u);
    // Ends at byte 8192, well inside the ring, so there is no second piece.
    ASSERT_EQ(output->m_description.lock(state, 4096, 4096, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(p2, nullptr);
    // Fifty minutes: bytes × 8 in 32 bits would have wrapped after about 47.
    AudioClockAdvance(50 * 60 * 1000);
    uint32_t position = 0;
    ASSERT_EQ(output->m_description.getPosition(state, &position), ResultOk);
    // 3000 seconds at 48 kHz are 144,000,000 frames or 576,000,000 bytes. In bits that is
    // 4,608,000,000, more than the 4,294,967,295 a 32-bit value holds.
    EXPECT_EQ(position, 48000u * 3000u);
    system->release();
}

// Covers capability probing, the mapping of open errors on init, and a full playback run with the
// mixer driven by update.
TEST(SmxOutputWinMM, PlaysTheMixAndMapsOpenErrors) {
    Endpoints endpoints;
    SystemI* system = MakeSystem(OUTPUT_WINMM);
    uint32_t caps = 0;
    ASSERT_EQ(system->getDriverCaps(0, &caps, nullptr, nullptr, nullptr), ResultOk);
    // The six probe bits 0x04 to 0x80 added together.
    EXPECT_EQ(caps, 0xFCu);
    AudioFaultSet("waveOutOpen", AUDIO_MM_ALLOCATED, 1); // the first probe: eight channels
    ASSERT_EQ(system->getDriverCaps(0, &caps, nullptr, nullptr, nullptr), ResultOk);
    // The failed eight-channel probe costs bit 0x04. The variable still held 0xFC and the plugin's
    // function only sets bits, so this value also shows that the system clears it before asking
    // the plugin.
    EXPECT_EQ(caps, 0xF8u);
    char name[64] = {};
    ASSERT_EQ(system->getDriverInfo(0, name, sizeof name), ResultOk);
    EXPECT_STREQ(name, "Speakers");
    struct Case {
        int32_t fault;
        Result result;
    };
    // The first two codes have a result of their own; 6 stands for the remaining errors, which
    // become ResultOutputInit. Each fault is set for one open, and init must stay callable after
    // each failure, as the successful call after the loop shows.
    for (const Case c :
         {Case{32, ResultFormat}, Case{4, ResultOutputAllocated}, Case{6, ResultOutputInit}}) {
        AudioFaultSet("waveOutOpen", c.fault, 1);
        EXPECT_EQ(system->init(8, INIT_NO_STREAM_THREAD, nullptr), c.result) << c.fault;
    }
    ASSERT_EQ(system->init(8, INIT_NO_STREAM_THREAD | INIT_UPDATE_DRIVEN_MIXER, nullptr), ResultOk);
    SoundI* sound = ConstantSound(system, 0x1234);
    ASSERT_EQ(system->playSound(-1, sound, false, nullptr), ResultOk);
    // The cast gives access to mixDone, which the loop needs to keep in step with the mixer.
    OutputThreaded* output = static_cast<OutputThreaded*>(system->m_output);
    for (int i = 0; i < 30; ++i) {
        AudioClockAdvance(10);
        ASSERT_EQ(system->update(), ResultOk);
        // Holds the clock until the mixer has finished its pass; otherwise time could run ahead of
        // the mixing and the number of frames heard would depend on thread scheduling.
        output->mixDone()->wait(METERED_INFINITE);
    }
    // The loop covers 300 ms or 14400 frames. Asking for more than 4800, or 100 ms, leaves room
    // for the silence before the first mixed block arrives.
    EXPECT_GT(FramesOf(*endpoints.sink, 0x1234), 4800u) << "the mix did not reach the device";
    sound->release(true);
    system->release();
}

// Five milliseconds at 44100 Hz are 220.5 frames, cut to 220. A mono 16-bit block is therefore 440
// bytes and the ring 44000 bytes. Recording is driven through the function table and needs no
// system init.
TEST(SmxOutputWinMM, RecordsIntoOneHundredBlocksOfFiveMilliseconds) {
    Endpoints endpoints;
    AudioEndpointAddDevice({AudioEndpointKind::Capture, "Mic", "Test Audio", 44100, 1, false},
                           AudioNullSinkCreate());
    SystemI* system = MakeSystem(OUTPUT_WINMM);
    Output* output = system->m_output;
    OutputState* state = &output->m_state;
    char name[8] = {};
    int count = 0;
    ASSERT_EQ(output->m_description.recordGetDriverCount(state, &count), ResultOk);
    EXPECT_EQ(count, 1);
    // The limit of 3 includes the terminator, although the array itself is larger.
    output->m_description.recordGetDriverInfo(state, 0, name, 3, nullptr);
    EXPECT_STREQ(name, "Mi");
    SampleSoftware* target = PoolNew<SampleSoftware>();
    ASSERT_EQ(target->allocate(FORMAT_PCM16, 1, 44100, MODE_SOFTWARE), ResultOk);
    target->m_defaultFrequency = 44100;
    EXPECT_EQ(output->m_description.recordStart(state, 0, nullptr, false), ResultInvalidParam);
    // The same code that gives ResultFormat when playback opens gives ResultOutputFormat here. The
    // start after it also shows that a failed open leaves the output ready to record again.
    AudioFaultSet("waveInOpen", 32, 1);
    EXPECT_EQ(output->m_description.recordStart(state, 0, target, false), ResultOutputFormat);
    ASSERT_EQ(output->m_description.recordStart(state, 0, target, false), ResultOk);
    EXPECT_EQ(output->m_ringLength, 22000u) << "100 blocks of 220 frames";
    // 50 ms are 2205 frames: ten full blocks and 5 frames of an eleventh, which does not count
    // yet.
    AudioClockAdvance(50); // ten blocks of 220 frames complete
    uint32_t position = 0;
    // The position advances when the record thread has serviced a block, not when the clock
    // completes it, so the test has to wait for that thread.
    EXPECT_TRUE(Eventually([&] {
        output->m_description.recordGetPosition(state, &position);
        return position == 2200;
    })) << "position "
        << position;
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(output->m_description.recordLock(state, 0, 4400, &p1, &p2, &l1, &l2), ResultOk);
    const int16_t* samples = static_cast<const int16_t*>(p1);
    // Frames 219 and 220 lie on either side of the first block boundary, and 2199 is the last
    // frame of the tenth block; a gap or overlap between blocks would show there.
    for (uint64_t frame : {uint64_t(0), uint64_t(219), uint64_t(220), uint64_t(2199)})
        EXPECT_EQ(samples[frame], AudioCaptureSample(frame, 0)) << "frame " << frame;
    // 44000 is the size of the ring and so the first offset outside it. The lock must fail and
    // also reset the pointer left by the previous lock.
    EXPECT_EQ(output->m_description.recordLock(state, 44000, 4, &p1, &p2, &l1, &l2),
              ResultInvalidParam);
    EXPECT_EQ(p1, nullptr);
    ASSERT_EQ(output->recordEnd(), ResultOk);
    AudioClockAdvance(50); // nothing is queued any more; a late block changes nothing
    target->release(true);
    system->release();
}

namespace {

// The base class sets up endpoints and clock before the system is made. On destruction the system
// is released first, while the device and the manual clock are still in place.
struct WasapiBench : Endpoints {
    SystemI* system;
    Output* output;
    OutputState* state;
    explicit WasapiBench(uint16_t channels = 2, bool rateOnly = false)
        : Endpoints(channels, rateOnly) {
        system = MakeSystem(OUTPUT_WASAPI);
        output = system->m_output;
        state = &output->m_state;
    }
    ~WasapiBench() { system->release(); }

    // The system running on blocks of 10 ms with a constant sound playing.
    SoundI* PlayConstant(int16_t value) {
        // 480 frames at 48 kHz last 10 ms, so four blocks give a ring of 40 ms. The buffer size is
        // set before init, which then runs without the update-driven flag.
        EXPECT_EQ(system->setDspBufferSize(480, 4), ResultOk);
        EXPECT_EQ(system->init(8, INIT_NO_STREAM_THREAD, nullptr), ResultOk);
        SoundI* sound = ConstantSound(system, value);
        EXPECT_EQ(system->playSound(-1, sound, false, nullptr), ResultOk);
        return sound;
    }
};

// The manual clock a millisecond at a time, so the mixer's passes fall where they are due.
void Step(uint32_t ms) {
    // One large advance would move time past several due passes in a single call.
    for (uint32_t i = 0; i < ms; ++i)
        AudioClockAdvance(1);
}

} // namespace

// The first added device repeats the default's name and must not appear again, which leaves the
// default at index 0 and the headphones at index 1.
TEST(SmxOutputWasapi, EnumerationListsTheDefaultFirstAndOnce) {
    WasapiBench bench;
    AudioEndpointAddDevice({AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, 2, false},
                           AudioNullSinkCreate());
    AudioEndpointAddDevice({AudioEndpointKind::Playback, "Headphones", "USB", 44100, 2, false},
                           AudioNullSinkCreate());
    int count = 0;
    ASSERT_EQ(bench.system->getDriverCount(&count), ResultOk);
    ASSERT_EQ(count, 2) << "a device named as the default is listed once";
    char name[64] = {};
    uint8_t guid[16] = {};
    ASSERT_EQ(bench.output->m_description.getDriverInfo(bench.state, 1, name, 64, guid), ResultOk);
    EXPECT_STREQ(name, "Headphones (USB)");
    // The limit of 9 leaves room for the eight letters of "Speakers" and the terminator, so the
    // part in brackets is cut off.
    ASSERT_EQ(bench.output->m_description.getDriverInfo(bench.state, 0, name, 9, guid), ResultOk);
    EXPECT_STREQ(name, "Speakers");
    // The 16 bytes hold the first three GUID fields with the low byte first, then the last eight
    // bytes in order.
    const AudioGuid expected = AudioEndpointGuid(bench.speakers);
    uint32_t first = 0;
    std::memcpy(&first, guid, 4);
    EXPECT_EQ(first, expected.data1);
    EXPECT_EQ(guid[4] | guid[5] << 8, expected.data2);
    EXPECT_EQ(guid[6] | guid[7] << 8, expected.data3);
    EXPECT_EQ(std::memcmp(guid + 8, expected.data4, 8), 0);
    EXPECT_EQ(bench.output->m_description.getDriverInfo(bench.state, 2, name, 64, guid),
              ResultInvalidParam);
    // Without a default the enumeration alone fills the list, its first entry still
    // keeping out a second of the same name; a failed creation is 12.
    AudioEndpointSetDefault(AudioEndpointKind::Playback, 0);
    AudioEndpointAddDevice({AudioEndpointKind::Playback, "Line", "Out", 48000, 2, false},
                           AudioNullSinkCreate());
    // Clearing the flag makes the next count enumerate again rather than answer from the earlier
    // list of two. The three names are then Speakers, Headphones and Line.
    bench.output->m_driversEnumerated = false;
    ASSERT_EQ(bench.system->getDriverCount(&count), ResultOk);
    EXPECT_EQ(count, 3);
    bench.output->m_driversEnumerated = false;
    AudioFaultSet("CoCreateInstance", AUDIO_E_FAIL, 1);
    EXPECT_EQ(bench.output->m_description.getDriverCount(bench.state, &count), ResultCom);
}

TEST(SmxOutputWasapi, SpeakerModeAndRateFollowTheMix) {
    WasapiBench bench(6, true);
    uint32_t caps = 0;
    int low = 0, high = 0, mode = 0;
    ASSERT_EQ(bench.system->getDriverCaps(0, &caps, &low, &high, &mode), ResultOk);
    EXPECT_EQ(caps, 0xFCu);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(low, 48000);
    // Rate and speaker mode go in with values that differ from the device's mix, so the checks
    // below can pass only if initEx writes both back.
    int rate = 44100, speakerMode = 2;
    uint32_t format = FORMAT_PCM16;
    ASSERT_EQ(bench.output->m_description.initEx(bench.state, 0, 0, &rate, 2, &format, &speakerMode,
                                                 1024, 4, 0, 0, nullptr),
              ResultOk);
    EXPECT_EQ(speakerMode, 5) << "a six-channel mix is 5.1";
    EXPECT_EQ(rate, 48000) << "the device only takes its mix rate";
    bench.output->m_description.close(bench.state);
    // The rate now suits the device, which leaves the unknown format as the reason for the
    // failure.
    rate = 48000;
    format = 42;
    EXPECT_EQ(bench.output->m_description.initEx(bench.state, 0, 0, &rate, 2, &format, &speakerMode,
                                                 1024, 4, 0, 0, nullptr),
              ResultFormat);
    bench.output->m_description.close(bench.state);
    AudioEndpointRemove(bench.speakers);
    format = FORMAT_PCM16;
    EXPECT_EQ(bench.output->m_description.initEx(bench.state, 0, 0, &rate, 2, &format, &speakerMode,
                                                 1024, 4, 0, 0, nullptr),
              ResultOutputInit)
        << "no endpoints";
}

TEST(SmxOutputWasapi, LocksOnlyWithAWholeBlockFreeAndFailsOnceTheDeviceIsGone) {
    WasapiBench bench;
    // initEx is called directly here, without the system's own init, so the block and ring lengths
    // are filled in by hand.
    bench.system->m_dspBlockLength = 480;
    bench.system->m_dspRingLength = 480 * 4;
    int rate = 48000, speakerMode = 2;
    uint32_t format = FORMAT_PCM16;
    const OutputDescription& d = bench.output->m_description;
    ASSERT_EQ(d.initEx(bench.state, 0, 0, &rate, 2, &format, &speakerMode, 480, 4, 0, 0, nullptr),
              ResultOk);
    // Init released the whole buffer as one block of silence: 1920 frames queued.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(d.lock(bench.state, 0, 480 * 4, &p1, &p2, &l1, &l2), ResultOk);
    // No room is not an error: the call succeeds and reports a null pointer.
    EXPECT_EQ(p1, nullptr);
    ASSERT_EQ(d.start(bench.state), ResultOk);
    // 10 ms later 480 frames played: exactly one block free is still not enough.
    AudioClockAdvance(10);
    ASSERT_EQ(d.lock(bench.state, 0, 480 * 4, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(p1, nullptr) << "a lock of exactly the free room";
    AudioClockAdvance(1);
    // After 11 ms 528 frames are free, more than the 480 of a block, and the lock is granted.
    ASSERT_EQ(d.lock(bench.state, 0, 480 * 4, &p1, &p2, &l1, &l2), ResultOk);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(l1, 480u * 4);
    EXPECT_EQ(d.unlock(bench.state, p1, nullptr, l1, 0), ResultOk);
    d.stop(bench.state);
    uint32_t position = 0;
    AudioEndpointRemove(bench.speakers);
    EXPECT_EQ(d.getPosition(bench.state, &position), ResultOutputDriverCall);
    d.close(bench.state);
}

// Init flag 0x100 opens the device exclusively on its minimum period of 3 ms; shared mode
// takes at least the 10 ms default. Two blocks of 64 frames ask for less than either, so the
// buffer is one period long, and the position wraps at it.
TEST(SmxOutputWasapi, ExclusiveModeTakesTheMinimumPeriod) {
    struct Case {
        uint32_t flags;
        uint32_t bufferFrames;
    };
    const Case cases[] = {{0, 480}, {0x100, 144}};
    for (const Case& c : cases) {
        WasapiBench bench;
        int rate = 48000, speakerMode = 2;
        uint32_t format = FORMAT_PCM16;
        const OutputDescription& d = bench.output->m_description;
        ASSERT_EQ(d.initEx(bench.state, 0, c.flags, &rate, 2, &format, &speakerMode, 64, 2, 0, 0,
                           nullptr),
                  ResultOk);
        ASSERT_EQ(d.start(bench.state), ResultOk);
        AudioClockAdvance(4);
        uint32_t position = 0;
        ASSERT_EQ(d.getPosition(bench.state, &position), ResultOk);
        // 4 ms at 48 kHz are 192 frames. In the buffer of 480 that is the position itself; in the
        // one of 144 it has wrapped once and stands at 48.
        EXPECT_EQ(position, 192 % c.bufferFrames) << "flags " << c.flags;
        d.stop(bench.state);
        d.close(bench.state);
    }
}

TEST(SmxOutputWasapi, PlaysTheMixThroughTheTimerMixer) {
    WasapiBench bench;
    SoundI* sound = bench.PlayConstant(-0x2345);
    for (int i = 0; i < 40; ++i) {
        bench.system->update();
        AudioClockAdvance(5);
    }
    // 40 steps of 5 ms make 200 ms or 9600 frames, of which more than half must carry the sound.
    EXPECT_GT(FramesOf(*bench.sink, -0x2345), 4800u) << "the mix did not reach the device";
    sound->release(true);
}

// A starved device plays out its queue and goes on playing silence, its position running on.
// Once the mixer can lock again it writes from the block after that position at once; a
// cursor left where the writing stopped would wait for the position to come round to it.
TEST(SmxOutputWasapi, ADryDeviceRealignsTheCursorToItsPosition) {
    WasapiBench bench;
    SoundI* sound = bench.PlayConstant(-0x2345);
    Step(50);
    // Dry spells of several lengths put the position at every phase of the 40 ms ring.
    for (uint32_t dry = 45; dry < 85; dry += 3) {
        // Stays in force for the whole spell, so no lock succeeds until the fault is cleared.
        AudioFaultSet("GetBuffer", AUDIO_E_FAIL);
        Step(dry);
        AudioFaultClear();
        const uint64_t before = bench.sink->Frames();
        const uint32_t resumed = AudioTimeGetTime();
        Step(30);
        // Zero means that no mark was found; the clock was set to 1000 at the start, so no mark
        // carries that time.
        uint32_t heard = 0;
        for (const AudioCaptureSink::Mark& mark : bench.sink->Marks())
            if (mark.firstFrame >= before) {
                heard = mark.timeMs;
                break;
            }
        ASSERT_NE(heard, 0u) << "nothing played after a dry spell of " << dry << " ms";
        // The first pass writes, the next one finds it playing: two mixer periods of 3 ms.
        EXPECT_LE(heard - resumed, 6u) << "late after a dry spell of " << dry << " ms";
    }
    EXPECT_GT(FramesOf(*bench.sink, -0x2345), 10000u);
    sound->release(true);
}

// The target is mono while the device delivers stereo, so each recorded sample must equal channel
// 0 of its frame.
TEST(SmxOutputWasapi, CapturesTheLeftChannelOfAStereoOnlyDevice) {
    WasapiBench bench;
    AudioEndpointAddDevice({AudioEndpointKind::Capture, "Mic", "Test Audio", 48000, 2, true},
                           AudioNullSinkCreate());
    SampleSoftware* target = PoolNew<SampleSoftware>();
    ASSERT_EQ(target->allocate(FORMAT_PCM16, 1, 48000, MODE_SOFTWARE), ResultOk);
    target->m_defaultFrequency = 48000;
    const OutputDescription& d = bench.output->m_description;
    ASSERT_EQ(d.recordStart(bench.state, 0, target, true), ResultOk);
    EXPECT_EQ(bench.output->m_ringLength, 24000u) << "half a second of frames";
    AudioClockAdvance(30); // three packets of 480 frames, taken by the 10 ms capture timer
    uint32_t position = 0;
    // Read without waiting: the capture timer has done its work by the time the clock advance
    // returns.
    ASSERT_EQ(d.recordGetPosition(bench.state, &position), ResultOk);
    EXPECT_EQ(position, 1440u);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(d.recordLock(bench.state, 0, 1440 * 2, &p1, &p2, &l1, &l2), ResultOk);
    const int16_t* samples = static_cast<const int16_t*>(p1);
    // Frame 479 ends the first packet and 1439 the third.
    for (uint64_t frame : {uint64_t(0), uint64_t(1), uint64_t(479), uint64_t(1439)})
        EXPECT_EQ(samples[frame], AudioCaptureSample(frame, 0)) << "frame " << frame;
    ASSERT_EQ(bench.output->recordEnd(), ResultOk);
    target->release(true);
}
