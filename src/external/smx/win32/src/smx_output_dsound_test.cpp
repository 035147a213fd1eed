/*
 * Runs the DirectSound output against a simulated card, endpoint store and clock, and checks the
 * codes, buffers and property writes that result. Each test builds a bench that selects the output
 * on a fresh system, then calls the output through its description table, the DSound functions or
 * the system itself. Time moves only when a test advances the manual clock, so cursor positions
 * can be compared exactly. Faults are armed by call name just before the call they should hit. The
 * card, the faults, the clock and the loaded-slot flags are process-wide, so tests must set or
 * reset them before relying on them.
 */
#include "external/smx/win32/src/smx_output_dsound.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_eax.h"
#include "external/smx/win32/src/smx_output_win32.h"
#include "external/smx/win32/src/smx_outputtest.h"
#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"
#include "platform/audio/audiowasapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Smx;

namespace {

// Owns the simulated environment and one system with the DirectSound output selected but not
// initialised. Tests go on with initEx for the driver alone or system->init for the whole path.
// The state and description pointers point into the output, so they are valid only while the
// system lives.
struct DSoundBench {
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    uint32_t speakers = 0;
    SystemI* system = nullptr;
    Output* output = nullptr;
    OutputState* state = nullptr;
    const OutputDescription* d = nullptr;
    explicit DSoundBench(const AudioDsHardware& hardware = {}, bool version8 = true) {
        // The test endpoints, clock, module and card are in place before the system exists,
        // because selecting the output may already look at them.
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        AudioDsRegisterModule(version8);
        AudioDsSetHardware(hardware);
        speakers = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, 2, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, speakers);
        EXPECT_EQ(SystemI::create(&system), ResultOk);
        system->setSoftwareChannels(8);
        EXPECT_EQ(system->setOutput(OUTPUT_DSOUND), ResultOk);
        output = system->m_output;
        state = &output->m_state;
        d = &output->m_description;
    }
    // The system goes first, while the card it uses is still registered. The defaults are then
    // restored so that one test's card, faults or clock do not reach the next.
    ~DSoundBench() {
        system->release();
        AudioDsRegisterModule(true);
        AudioDsSetHardware({});
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }
    // Calls the driver's own entry, so a test sees its result code directly and without the
    // system's mixer. The rate, format and speaker mode are passed by address and start as 48,000
    // Hz, 16-bit and 2.
    Result initEx(int rate = 48000, uint32_t blockLength = 1024, int blocks = 4) {
        int speakerMode = 2;
        uint32_t format = FORMAT_PCM16;
        return d->initEx(state, 0, 0, &rate, 2, &format, &speakerMode, blockLength, blocks, 0, 0,
                         nullptr);
    }
};

// A card with real hardware: 16 free 2-D buffers and rates from 4,000 to 96,000, which the caps
// test expects back unchanged. The 3-D counts, EAX level and speaker configuration vary by test.
AudioDsHardware Card(uint32_t free3D, uint32_t max3D, int eax, uint32_t speakerConfig = 4) {
    AudioDsHardware card;
    card.free2D = 16;
    card.free3D = free3D;
    card.max3D = max3D;
    card.emulated = false;
    card.minRate = 4000;
    card.maxRate = 96000;
    card.eaxLevel = eax;
    card.speakerConfig = speakerConfig;
    return card;
}

// The EAX store's records as (set, id, first word) in the order written.
struct Written {
    AudioGuid set;
    uint32_t id;
    int32_t word;
    size_t bytes;
    // The byte count takes part, so a 4-byte room write never equals a whole listener record that
    // starts with the same word.
    bool operator==(const Written& o) const {
        return AudioGuidEqual(set, o.set) && id == o.id && word == o.word && bytes == o.bytes;
    }
};

// Flattens the store's records so a whole sequence can be compared at once. The first four bytes
// are joined low byte first; a record shorter than that keeps the word 0.
std::vector<Written> WrittenProperties() {
    std::vector<Written> written;
    for (const AudioDsPropertyRecord& record : AudioDsPropertyRecords()) {
        int32_t word = 0;
        if (record.data.size() >= 4)
            word = int32_t(record.data[0] | record.data[1] << 8 | record.data[2] << 16 |
                           uint32_t(record.data[3]) << 24);
        written.push_back({record.set, record.id, word, record.data.size()});
    }
    return written;
}

// Text for failure messages only. It prints just the first field of each GUID, which is enough to
// tell the sets apart by eye but is not used for comparing.
std::string Describe(const std::vector<Written>& written) {
    std::string text;
    for (const Written& w : written)
        text += "{" + std::to_string(w.set.data1) + " " + std::to_string(w.id) + " " +
                std::to_string(w.word) + " " + std::to_string(w.bytes) + "} ";
    return text;
}

// Reads four bytes low byte first and does not check the length, so callers assert the record's
// size beforehand.
uint32_t WordAt(const std::vector<uint8_t>& data, size_t at) {
    return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
}

} // namespace

TEST(SmxOutputDSound, DriversAreListedWithoutThePrimaryAndAtMost32CaptureDevices) {
    DSoundBench bench;
    const uint32_t headphones = AudioEndpointAddDevice(
        {AudioEndpointKind::Playback, "Headphones", "USB", 44100, 2, false}, AudioNullSinkCreate());
    // One device more than the list can hold, to reach the limit of 32.
    for (int i = 0; i < 33; ++i)
        AudioEndpointAdd(AudioEndpointKind::Capture, "Mic");
    int count = 0;
    ASSERT_EQ(bench.system->getDriverCount(&count), ResultOk);
    // Speakers and Headphones count, while the primary-device entry does not. Index 1 is therefore
    // Headphones and index 2 is already out of range.
    ASSERT_EQ(count, 2);
    char name[64] = {};
    uint8_t guid[16] = {};
    // A length of 5 includes the terminator, so four letters of the name survive.
    ASSERT_EQ(bench.d->getDriverInfo(bench.state, 1, name, 5, guid), ResultOk);
    EXPECT_STREQ(name, "Head");
    const AudioGuid expected = AudioEndpointGuid(headphones);
    // The GUID is written as bytes: the first field low byte first, and the last eight bytes in
    // plain order from offset 8.
    EXPECT_EQ(guid[0] | guid[1] << 8 | guid[2] << 16 | uint32_t(guid[3]) << 24, expected.data1);
    EXPECT_EQ(std::memcmp(guid + 8, expected.data4, 8), 0);
    EXPECT_EQ(bench.d->getDriverInfo(bench.state, 2, name, 64, guid), ResultInvalidParam);
    EXPECT_EQ(bench.d->getDriverCount(bench.state, nullptr), ResultInvalidParam);
    ASSERT_EQ(bench.d->recordGetDriverCount(bench.state, &count), ResultOk);
    EXPECT_EQ(count, 32) << "a 33rd capture device is not listed";
}

TEST(SmxOutputDSound, HardwareCapsFollowTheCard) {
    struct Case {
        const char* card;
        AudioDsHardware hardware;
        uint32_t caps;
        int low, high, speakerMode, twoD, threeD;
    };
    // In the caps, 0x2 marks the emulated card, 0x1 usable hardware 3-D, and 0x100, 0x200 and
    // 0x400 EAX 2, 3 and 4. The card with a maximum of 250 3-D buffers reports no 3-D and no EAX,
    // and gets the same wide rate range as the emulated one. The last argument of Card shows the
    // speaker mapping: 4 gives mode 2, 6 gives 5, 2 gives 1, 8 gives 6 and 5 gives 4.
    const Case cases[] = {
        {"emulated", AudioDsHardware{}, 0x2, 100, 200000, 2, 32, 0},
        {"EAX 4 and 3", Card(30, 64, 4), 0x401, 4000, 96000, 2, 16, 30},
        {"EAX 3", Card(30, 64, 3, 6), 0x201, 4000, 96000, 5, 16, 30},
        {"EAX 2", Card(8, 8, 2, 2), 0x101, 4000, 96000, 1, 16, 8},
        {"250 3-D buffers", Card(30, 250, 4, 8), 0x0, 100, 200000, 6, 16, 0},
        {"no EAX", Card(30, 64, 0, 5), 0x1, 4000, 96000, 4, 16, 30},
    };
    for (const Case& c : cases) {
        // A new bench for each case, because the card is registered before the system is created.
        DSoundBench bench(c.hardware);
        uint32_t caps = 0;
        int low = 0, high = 0, mode = 2, twoD = 0, threeD = 0, total = 0;
        ASSERT_EQ(bench.d->getDriverHardwareCaps(bench.state, 0, &caps, &low, &high, &mode, &twoD,
                                                 &threeD, &total),
                  ResultOk)
            << c.card;
        EXPECT_EQ(caps, c.caps) << c.card;
        EXPECT_EQ(low, c.low) << c.card;
        EXPECT_EQ(high, c.high) << c.card;
        EXPECT_EQ(mode, c.speakerMode) << c.card;
        EXPECT_EQ(twoD, c.twoD) << c.card;
        EXPECT_EQ(threeD, c.threeD) << c.card;
        EXPECT_EQ(total, c.twoD + c.threeD) << c.card;
        // The EAX probe needs a real 3-D buffer. A caps query must give it back, or it would use
        // up one of the card's buffers.
        EXPECT_EQ(AudioDsLiveBuffers(), 0) << c.card << ": the probe buffer stays alive";
    }
}

TEST(SmxOutputDSound, InitFailuresMapToTheirCodes) {
    {
        // This bench has its own block so that its destructor has restored the default card before
        // the next bench registers.
        AudioDsHardware refusing;
        refusing.refusePriority = true;
        DSoundBench bench(refusing);
        EXPECT_EQ(bench.initEx(), ResultOutputAllocated);
    }
    DSoundBench bench;
    // Each fault is armed for one call and hits a different step of the same initialisation, so
    // the result code tells which step failed. A fault left unused would spoil the attempt after
    // it.
    AudioFaultSet("SetFormat", AUDIO_DSERR_BADFORMAT, 1);
    EXPECT_EQ(bench.initEx(), ResultOutputFormat);
    AudioFaultSet("CreateSoundBuffer", AUDIO_DSERR_OUTOFMEMORY, 1);
    EXPECT_EQ(bench.initEx(), ResultOutputCreateBuffer);
    AudioFaultSet("DirectSoundCreate", AUDIO_DSERR_NODRIVER, 1);
    EXPECT_EQ(bench.initEx(), ResultOutputInit);
    // Without a playback endpoint there is nothing to open, and the code is the same as for a
    // failed DirectSoundCreate.
    AudioEndpointRemove(bench.speakers);
    EXPECT_EQ(bench.initEx(), ResultOutputInit) << "no driver";
}

TEST(SmxOutputDSound, Version3DevicesTakeShortBufferDescriptions) {
    DSoundBench bench({}, false);
    EXPECT_EQ(bench.initEx(), ResultOk) << "a 36-byte description would be refused";
    DsSample* sample = nullptr;
    // Sample buffers are described separately from the ones made at init, so the older device has
    // to accept both.
    EXPECT_EQ(DSoundCreateSample(bench.state, 0x2A, FORMAT_PCM16, 2, 100, 0, &sample), ResultOk);
    DSoundSampleRelease(DSoundDataOf(bench.state), sample);
}

TEST(SmxOutputDSound, TheRingGrowsTo500MsAndThePositionFollowsTheWriteCursor) {
    DSoundBench bench;
    // Four blocks of 1,024 samples are 4,096 samples. At 48,000 Hz, 500 ms is 24,000 samples: 23
    // blocks reach 23,552 and fall short, 24 reach 24,576, so 20 blocks are added.
    ASSERT_EQ(bench.system->setDspBufferSize(1024, 4), ResultOk);
    ASSERT_EQ(bench.system->init(8, INIT_NO_STREAM_THREAD | INIT_UPDATE_DRIVEN_MIXER, nullptr),
              ResultOk);
    EXPECT_EQ(bench.output->m_extraBlocks, 20) << "85 ms of ring grow to 24 blocks (512 ms)";
    EXPECT_EQ(DSoundDataOf(bench.state)->blockCount, 24);
    // The clock moves before any update, so the position read next depends on the cursor alone and
    // not on what was mixed.
    AudioClockAdvance(100);
    uint32_t position = 0;
    ASSERT_EQ(bench.d->getPosition(bench.state, &position), ResultOk);
    EXPECT_EQ(position, 4800u + 480u) << "100 ms played and the 10 ms write-ahead";
    SoundI* sound = ConstantSound(bench.system, 0x2345);
    ASSERT_EQ(bench.system->playSound(-1, sound, false, nullptr), ResultOk);
    OutputThreaded* output = static_cast<OutputThreaded*>(bench.output);
    // Sixty steps of 10 ms make 600 ms, longer than the 512 ms ring, so the cursor goes right
    // round it. Each step waits for the mix to end; otherwise the manual clock could run ahead of
    // the mixer thread.
    for (int i = 0; i < 60; ++i) {
        AudioClockAdvance(10);
        ASSERT_EQ(bench.system->update(), ResultOk);
        output->mixDone()->wait(METERED_INFINITE);
    }
    const std::vector<uint8_t> bytes = bench.sink->Bytes();
    // Counts 16-bit stereo frames whose left sample is 0x2345, stored as 45 23. The expectation is
    // a floor, since the sound starts behind what the ring already holds.
    size_t matching = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        matching += bytes[at] == 0x45 && bytes[at + 1] == 0x23;
    EXPECT_GT(matching, 4410u) << "the mix did not reach the device";
    sound->release(true);
    // With the endpoint gone, the cursor can no longer be read and the position call has to report
    // it.
    AudioEndpointRemove(bench.speakers);
    EXPECT_EQ(bench.d->getPosition(bench.state, &position), ResultOutputDriverCall);
}

TEST(SmxOutputDSound, SamplesChooseTheirBufferAndConvert8BitData) {
    DSoundBench bench;
    ASSERT_EQ(bench.initEx(), ResultOk);
    DSoundData* data = DSoundDataOf(bench.state);
    DsSample* sample = nullptr;
    // Six channels and, below, float data are each refused for a hardware 3-D sample, although the
    // rest of the request is valid.
    EXPECT_EQ(DSoundCreateSample(bench.state, 0x20010, FORMAT_PCM16, 6, 100, 0, &sample),
              ResultFormat)
        << "a 3-D sample is mono or stereo";
    EXPECT_EQ(DSoundCreateSample(bench.state, 0x20010, FORMAT_PCMFLOAT, 1, 100, 0, &sample),
              ResultFormat);
    struct Case {
        uint32_t mode;
        uint32_t flags;
    };
    // No hardware on this card: own buffers are software; shared ones wait for a location.
    const Case cases[] = {
        {0x2002A,
         0x100A0 | AUDIO_DSBCAPS_GLOBALFOCUS | AUDIO_DSBCAPS_CTRLPAN | AUDIO_DSBCAPS_LOCSOFTWARE},
        {0x2A,
         0x100A0 | AUDIO_DSBCAPS_GLOBALFOCUS | AUDIO_DSBCAPS_CTRLPAN | AUDIO_DSBCAPS_LOCDEFER},
        {0x10, 0x100A0 | AUDIO_DSBCAPS_GLOBALFOCUS | AUDIO_DSBCAPS_CTRL3D | AUDIO_DSBCAPS_LOCDEFER},
    };
    for (const Case& c : cases) {
        // The same small mono sound is made under three modes, so a difference in flags can only
        // come from the mode.
        ASSERT_EQ(DSoundCreateSample(bench.state, c.mode, FORMAT_PCM16, 1, 100, 0, &sample),
                  ResultOk);
        EXPECT_EQ(sample->buffer->Flags(), c.flags) << std::hex << c.mode;
        // Released on each pass, so that these buffers do not count in the memory totals checked
        // below.
        DSoundSampleRelease(data, sample);
    }
    DsSample* kept = nullptr;
    // 1,000 mono 8-bit samples take 1,000 bytes, and 1,000 stereo 16-bit ones take 4,000.
    // Releasing the second drops the current total to 1,000, while the peak stays at 5,000.
    ASSERT_EQ(DSoundCreateSample(bench.state, 0x2A, FORMAT_PCM8, 1, 1000, 0, &kept), ResultOk);
    ASSERT_EQ(DSoundCreateSample(bench.state, 0x2A, FORMAT_PCM16, 2, 1000, 0, &sample), ResultOk);
    // The last value starts at 1 so the test can tell that the call really writes 0.
    uint32_t bytes = 0, peak = 0, zero = 1;
    DSoundGetHardwareInfo(bench.state, &bytes, &peak, &zero);
    EXPECT_EQ(bytes, 1000u + 4000u);
    DSoundSampleRelease(data, sample);
    DSoundGetHardwareInfo(bench.state, &bytes, &peak, &zero);
    EXPECT_EQ(bytes, 1000u);
    EXPECT_EQ(peak, 5000u);
    EXPECT_EQ(zero, 0u);
    DSoundSampleRelease(data, kept);
    ASSERT_EQ(DSoundCreateSample(bench.state, 0x2A, FORMAT_PCM8, 1, 1000, 0, &sample), ResultOk);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    AudioFaultSet("Lock", AUDIO_DSERR_BUFFERLOST, 1);
    // The buffer is 1,000 bytes, so a lock of 4 at 998 wraps into two bytes at the end and two at
    // the start. The first Lock reports a lost buffer, and the call still succeeds after restoring
    // it.
    ASSERT_EQ(DSoundSampleLock(sample, 998, 4, &p1, &p2, &l1, &l2), ResultOk)
        << "a lost buffer is restored";
    ASSERT_EQ(l1, 2u);
    ASSERT_EQ(l2, 2u);
    uint8_t* first = static_cast<uint8_t*>(p1);
    uint8_t* second = static_cast<uint8_t*>(p2);
    // The caller writes signed 8-bit data while DirectSound keeps it unsigned with silence at
    // 0x80. Unlocking flips the top bit in both parts: 0 becomes 0x80, -1 (0xFF) becomes 0x7F and
    // 127 (0x7F) becomes 0xFF.
    first[0] = 0x00;
    first[1] = 0xFF;
    second[0] = 0x7F;
    ASSERT_EQ(DSoundSampleUnlock(sample, p1, p2, l1, l2), ResultOk);
    EXPECT_EQ(first[0], 0x80);
    EXPECT_EQ(first[1], 0x7F);
    EXPECT_EQ(second[0], 0xFF);
    // Only a lost buffer is worth a retry; a generic failure is passed on as a driver error. An
    // offset of 2,000 lies beyond the 1,000 bytes and is an invalid parameter instead.
    AudioFaultSet("Lock", AUDIO_DSERR_GENERIC, 1);
    EXPECT_EQ(DSoundSampleLock(sample, 0, 4, &p1, &p2, &l1, &l2), ResultOutputDriverCall);
    EXPECT_EQ(DSoundSampleLock(sample, 2000, 4, &p1, &p2, &l1, &l2), ResultInvalidParam);
    DSoundSampleRelease(data, sample);
}

TEST(SmxOutputDSound, ListenerIsDeferredAndCommittedOnlyWhenSomethingChanged) {
    // DirectSound's axes are left-handed. A right-handed system must have z negated on the way, in
    // position, velocity and orientation alike.
    for (const bool rightHanded : {false, true}) {
        DSoundBench bench;
        const uint32_t handed = rightHanded ? INIT_RIGHT_HANDED : 0;
        ASSERT_EQ(bench.system->init(8, INIT_NO_STREAM_THREAD | handed, nullptr), ResultOk);
        const float position[3] = {1, 2, 3}, velocity[3] = {0, 0, 4};
        const float forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        ASSERT_EQ(bench.system->set3DListenerAttributes(0, position, velocity, forward, up),
                  ResultOk);
        // The arguments are the Doppler scale, distance factor and roll-off scale. The distance
        // factor arrives inverted: 4 units to the metre become 1 / 4 = 0.25 metres to the unit.
        ASSERT_EQ(bench.system->set3DSettings(2.0f, 4.0f, 3.0f), ResultOk);
        ASSERT_EQ(bench.system->update(), ResultOk);
        AudioDsListenerParameters p = {};
        ASSERT_EQ(DSoundDataOf(bench.state)->listener->GetAllParameters(&p), AUDIO_DS_OK);
        const float z = rightHanded ? -1.0f : 1.0f;
        EXPECT_EQ(p.position[2], 3.0f * z);
        EXPECT_EQ(p.velocity[2], 4.0f * z);
        EXPECT_EQ(p.forward[2], 1.0f * z);
        EXPECT_EQ(p.distanceFactor, 0.25f);
        EXPECT_EQ(p.rolloffFactor, 3.0f);
        EXPECT_EQ(p.dopplerFactor, 2.0f);
        // The same scales and an unmoved listener send nothing.
        AudioFaultSet("SetAllParameters", AUDIO_DSERR_GENERIC, 1);
        // The armed fault acts as a detector: this update succeeds only because nothing is sent.
        // It stays armed, so when the Doppler scale changes from 2 to 1 the next update sends the
        // parameters and fails.
        EXPECT_EQ(bench.system->update(), ResultOk);
        ASSERT_EQ(bench.system->set3DSettings(1.0f, 4.0f, 3.0f), ResultOk);
        EXPECT_EQ(bench.system->update(), ResultOutputDriverCall);
    }
}

TEST(SmxOutputDSound, RecordsTheEndpointSignalIntoABufferAsLongAsTheSound) {
    DSoundBench bench;
    AudioEndpointAdd(AudioEndpointKind::Capture, "Mic");
    SampleSoftware* target = PoolNew<SampleSoftware>();
    // One second of 16-bit stereo: 44,100 samples of 4 bytes, 176,400 bytes. The frequency is set
    // separately because the capture format takes its rate from the sound.
    ASSERT_EQ(target->allocate(FORMAT_PCM16, 2, 44100, MODE_SOFTWARE), ResultOk);
    target->m_defaultFrequency = 44100;
    EXPECT_EQ(bench.d->recordStart(bench.state, 0, nullptr, true), ResultInvalidParam);
    ASSERT_EQ(bench.d->recordStart(bench.state, 0, target, true), ResultOk);
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // A lock of the whole buffer from offset 0 does not wrap, so everything is in the first part.
    // Its length proves the size of the capture buffer.
    ASSERT_EQ(bench.d->recordLock(bench.state, 0, 176400, &p1, &p2, &l1, &l2), ResultOk);
    EXPECT_EQ(l1, 176400u) << "16-bit stereo of 44,100 samples";
    EXPECT_EQ(l2, 0u);
    bench.d->recordUnlock(bench.state, p1, p2, l1, l2);
    AudioClockAdvance(100);
    uint32_t position = 0;
    ASSERT_EQ(bench.d->recordGetPosition(bench.state, &position), ResultOk);
    // 100 ms at 44,100 Hz is 4,410 samples, converted back from the byte cursor at 17,640.
    EXPECT_EQ(position, 4410u);
    // The offset is in bytes: sample 100 of a 4-byte frame starts at 400. Comparing both channels
    // with the generated signal shows that neither the order nor the position has shifted.
    ASSERT_EQ(bench.d->recordLock(bench.state, 4 * 100, 4, &p1, &p2, &l1, &l2), ResultOk);
    int16_t frame[2] = {};
    std::memcpy(frame, p1, 4);
    EXPECT_EQ(frame[0], AudioCaptureSample(100, 0));
    EXPECT_EQ(frame[1], AudioCaptureSample(100, 1));
    EXPECT_EQ(bench.d->recordStop(bench.state), ResultOk);
    // Stopping drops the capture buffer and the target, so there is no position left to report.
    EXPECT_EQ(bench.d->recordGetPosition(bench.state, &position), ResultOutputDriverCall);
    // A refused capture buffer comes back as a format error, not as a general driver error.
    AudioFaultSet("CreateCaptureBuffer", AUDIO_DSERR_BADFORMAT, 1);
    EXPECT_EQ(bench.d->recordStart(bench.state, 0, target, true), ResultFormat);
    // The recording only borrowed the target, so it is released here, after the failed start has
    // let go of it.
    target->release(true);
}

// Each probe walks its properties in order and stops at the first one missing; the room goes
// off (-10000) only when the walk reached it, once by the probe and again when the probe's
// state is released. EAX 4 needs its context, four slots and source, and empties slots 2
// and 3 on release.
TEST(SmxOutputDSound, EaxProbesWalkTheirPropertiesAndLeaveTheRoomOff) {
    const int32_t off = -10000;
    struct Case {
        const char* card;
        int eax;
        std::vector<AudioDsPropertyId> refused;
        uint32_t caps;
        std::vector<Written> written;
    };
    // EAX 2 is asked for 0, 1, then 11. Without 11 two properties are found, enough to count as
    // EAX 2, but the room at place 5 is never reached and nothing is written. Without 0 none is
    // found and only the 3-D bit remains. EAX 3 without property 3 stops after 0, 1 and 2, short
    // of the room at 5. EAX 4 is all or nothing: one slot missing drops the card to EAX 3.
    const Case cases[] = {
        {"EAX 2", 2, {}, 0x101, {{EAX2_LISTENER, 2, off, 4}, {EAX2_LISTENER, 2, off, 4}}},
        {"EAX 2 without property 11", 2, {{EAX2_LISTENER, 11}}, 0x101, {}},
        {"EAX 2 without property 0", 2, {{EAX2_LISTENER, 0}}, 0x1, {}},
        {"EAX 3", 3, {}, 0x201, {{EAX3_LISTENER, 5, off, 4}, {EAX3_LISTENER, 5, off, 4}}},
        {"EAX 3 without property 3", 3, {{EAX3_LISTENER, 3}}, 0x201, {}},
        {"EAX 4",
         4,
         {},
         0x401,
         {{EAX4_SLOTS[0], 5, off, 4}, {EAX4_SLOTS[2], 1, 0, 4}, {EAX4_SLOTS[3], 1, 0, 4}}},
        {"EAX 4 without slot 3",
         4,
         {{EAX4_SLOTS[3], 0x10001}},
         0x201,
         {{EAX3_LISTENER, 5, off, 4}, {EAX3_LISTENER, 5, off, 4}}},
    };
    for (const Case& c : cases) {
        AudioDsHardware card = Card(30, 64, c.eax);
        card.refused = c.refused;
        DSoundBench bench(card);
        uint32_t caps = 0;
        // The outputs a caller does not want may be null. The caps alone are enough to run the
        // probe.
        ASSERT_EQ(bench.d->getDriverHardwareCaps(bench.state, 0, &caps, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr),
                  ResultOk)
            << c.card;
        EXPECT_EQ(caps, c.caps) << c.card;
        // The list is compared whole, so a write too many or in another order fails as surely as a
        // missing one.
        const std::vector<Written> written = WrittenProperties();
        EXPECT_EQ(written, c.written) << c.card << ": " << Describe(written);
        EXPECT_EQ(AudioDsLiveBuffers(), 0) << c.card;
    }
}

// Init keeps the winning probe until close: its buffer stays alive and the room is turned
// off a second time only then.
TEST(SmxOutputDSound, InitKeepsTheEaxProbeUntilClose) {
    DSoundBench bench(Card(30, 64, 3));
    ASSERT_EQ(bench.initEx(), ResultOk);
    EXPECT_EQ(DSoundDataOf(bench.state)->eaxMode, 3);
    EXPECT_EQ(AudioDsLiveBuffers(), 1) << "the probe buffer";
    // The probe's own room-off write is the only one so far. The second comes from the release
    // inside close.
    EXPECT_EQ(WrittenProperties().size(), 1u);
    bench.d->close(bench.state);
    EXPECT_EQ(AudioDsLiveBuffers(), 0);
    const std::vector<Written> expected = {{EAX3_LISTENER, 5, -10000, 4},
                                           {EAX3_LISTENER, 5, -10000, 4}};
    EXPECT_EQ(WrittenProperties(), expected) << Describe(WrittenProperties());
}

// The listener reverb goes to the EAX version's listener record, or to the EAX 4 slot of its
// instance; slots 2 and 3 get the reverb effect loaded once, and a slot that refuses the load
// must already hold the reverb.
TEST(SmxOutputDSound, ListenerReverbFollowsTheEaxVersion) {
    ReverbProperties reverb = ReverbOffPreset();
    // The values are picked to show the conversion: an environment below 0 must be held at 0, and
    // of the flags 0x1234 only the low byte 0x34 may pass.
    reverb.room = -1234;
    reverb.environment = -1;
    reverb.roomRolloffFactor = 0.5f;
    reverb.flags = 0x1234;
    {
        DSoundBench bench;
        ASSERT_EQ(bench.initEx(), ResultOk);
        // Without EAX the reverb is accepted and ignored, so callers need not ask first. A null
        // reverb is refused even then, because that check comes first.
        EXPECT_EQ(DSoundSetReverbProperties(bench.state, &reverb), ResultOk);
        EXPECT_EQ(DSoundSetReverbProperties(bench.state, nullptr), ResultInvalidParam);
        EXPECT_TRUE(AudioDsPropertyRecords().empty()) << "no EAX, nothing written";
    }
    for (int eax : {2, 3}) {
        DSoundBench bench(Card(30, 64, eax));
        ASSERT_EQ(bench.initEx(), ResultOk);
        // Init has already written the room-off word, so the new record is counted from here.
        const size_t before = AudioDsPropertyRecords().size();
        ASSERT_EQ(DSoundSetReverbProperties(bench.state, &reverb), ResultOk);
        const std::vector<AudioDsPropertyRecord> records = AudioDsPropertyRecords();
        ASSERT_EQ(records.size(), before + 1);
        const AudioDsPropertyRecord& last = records.back();
        // Property 1 takes all parameters in one record. The two versions lay it out differently:
        // the room is at byte 0 in EAX 2 and at byte 12 in EAX 3.
        EXPECT_EQ(last.id, 1u);
        if (eax == 2) {
            EXPECT_TRUE(AudioGuidEqual(last.set, EAX2_LISTENER));
            ASSERT_EQ(last.data.size(), 56u);
            EXPECT_EQ(int32_t(WordAt(last.data, 0)), -1234) << "room";
            EXPECT_EQ(WordAt(last.data, 36), 0u) << "environment held at 0";
            EXPECT_EQ(WordAt(last.data, 52), 0x34u) << "flags, low 8 bits";
        } else {
            EXPECT_TRUE(AudioGuidEqual(last.set, EAX3_LISTENER));
            ASSERT_EQ(last.data.size(), 112u);
            EXPECT_EQ(WordAt(last.data, 0), 0u) << "environment held at 0";
            EXPECT_EQ(int32_t(WordAt(last.data, 12)), -1234) << "room";
            EXPECT_EQ(WordAt(last.data, 104), 0x3F000000u) << "room roll-off 0.5";
            EXPECT_EQ(WordAt(last.data, 108), 0x34u) << "flags, low 8 bits";
        }
    }
    // The loaded-slot flags outlive a bench. Without this reset an earlier test could have marked
    // slot 2 as loaded, and the load expected below would not be written.
    DSoundEaxForgetLoadedSlots();
    AudioDsHardware card = Card(30, 64, 4);
    // Slot 3 already holds the reverb, which is what makes its refused load acceptable in the
    // fourth step.
    card.slotEffects[3] = EAX_REVERB_EFFECT;
    DSoundBench bench(card);
    ASSERT_EQ(bench.initEx(), ResultOk);
    const size_t before = AudioDsPropertyRecords().size();
    struct Step {
        int instance;
        bool refuseLoad;
        Result result;
        std::vector<std::pair<int, uint32_t>> written; // (slot, id)
    };
    // Instances 0, 1 and 2 map to slots 0, 2 and 3. Slot 0 needs no load. Slot 2 gets the load and
    // then the listener record; the repeat skips the load because the flag is set. For slot 3 the
    // load is refused, but the effect read back is the reverb, so the record follows. Instance 3
    // has no slot and writes nothing.
    const Step steps[] = {
        {0, false, ResultOk, {{0, 1}}},
        {1, false, ResultOk, {{2, 0x10001}, {2, 1}}},
        {1, false, ResultOk, {{2, 1}}},
        {2, true, ResultOk, {{3, 1}}}, // slot 3 holds the reverb already
        {3, false, ResultReverbInstance, {}},
    };
    size_t seen = before;
    for (const Step& step : steps) {
        reverb.instance = step.instance;
        // Armed for one call, the fault hits the slot load and lets the listener record after it
        // through.
        if (step.refuseLoad)
            AudioFaultSet("PropertySet", AUDIO_DSERR_GENERIC, 1);
        EXPECT_EQ(DSoundSetReverbProperties(bench.state, &reverb), step.result) << step.instance;
        const std::vector<AudioDsPropertyRecord> records = AudioDsPropertyRecords();
        // The size is asserted before the loop, which indexes the new records without further
        // checks.
        ASSERT_EQ(records.size(), seen + step.written.size()) << "instance " << step.instance;
        for (size_t i = 0; i < step.written.size(); ++i) {
            const AudioDsPropertyRecord& record = records[seen + i];
            EXPECT_TRUE(AudioGuidEqual(record.set, EAX4_SLOTS[step.written[i].first]))
                << "instance " << step.instance;
            EXPECT_EQ(record.id, step.written[i].second) << "instance " << step.instance;
            if (record.id == 0x10001) {
                // The load is the 16-byte effect GUID followed by two words of 1.
                ASSERT_EQ(record.data.size(), 24u);
                EXPECT_TRUE(AudioGuidEqual(AudioGuidLoad(record.data.data()), EAX_REVERB_EFFECT));
                EXPECT_EQ(WordAt(record.data, 16), 1u);
                EXPECT_EQ(WordAt(record.data, 20), 1u);
            }
        }
        seen = records.size();
    }
    // The first bench is still in scope, so it is closed before another card is registered.
    bench.d->close(bench.state);
    // A fresh process on a card whose slot 2 refuses the load and holds nothing: 69.
    DSoundEaxForgetLoadedSlots();
    DSoundBench fresh(Card(30, 64, 4));
    ASSERT_EQ(fresh.initEx(), ResultOk);
    reverb.instance = 1;
    // The load is refused as before, but this card lists no effect for slot 2, so reading it back
    // does not give the reverb.
    AudioFaultSet("PropertySet", AUDIO_DSERR_GENERIC, 1);
    EXPECT_EQ(DSoundSetReverbProperties(fresh.state, &reverb), ResultReverbInstance);
    // Leaves no slot marked as loaded for the tests that follow.
    DSoundEaxForgetLoadedSlots();
}

// The system hands its reverb to the output: the "off" preset at init, then each change.
TEST(SmxOutputDSound, TheSystemsReverbReachesTheEaxListener) {
    DSoundBench bench(Card(30, 64, 3));
    ASSERT_EQ(bench.system->init(8, INIT_NO_STREAM_THREAD | INIT_UPDATE_DRIVEN_MIXER, nullptr),
              ResultOk);
    std::vector<AudioDsPropertyRecord> records = AudioDsPropertyRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(AudioGuidEqual(records.back().set, EAX3_LISTENER));
    // The size matters here: the probe also wrote -10000 to this set, but as a single 4-byte word.
    // A 112-byte record can only come from the reverb the system sent.
    ASSERT_EQ(records.back().data.size(), 112u);
    EXPECT_EQ(int32_t(WordAt(records.back().data, 12)), -10000) << "the room starts off";
    ReverbProperties hall = ReverbOffPreset();
    hall.environment = 5;
    hall.room = -500;
    ASSERT_EQ(bench.system->setReverbProperties(&hall, false), ResultOk);
    // No update runs between the call and this read, so the change has to reach the card at once.
    records = AudioDsPropertyRecords();
    EXPECT_EQ(WordAt(records.back().data, 0), 5u);
    EXPECT_EQ(int32_t(WordAt(records.back().data, 12)), -500);
    // All three start at 1 so that a value the call left untouched could not pass for the expected
    // 0.
    uint32_t bytes = 1, peak = 1, zero = 1;
    ASSERT_EQ(bench.d->getHardwareInfo(bench.state, &bytes, &peak, &zero), ResultOk);
    EXPECT_EQ(zero, 0u);
}
