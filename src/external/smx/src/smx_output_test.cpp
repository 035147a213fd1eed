#include "external/smx/src/smx_output.h"

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "platform/audio/audiotask.h"
#include "platform/audio/audiotimer.h"
#include "platform/module/osmodule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Smx;

namespace {

// A device ring whose play position the test scripts; every lock is recorded.
struct FakeDevice {
    uint32_t position = 0;
    std::vector<uint32_t> lockedOffsets;
    std::vector<unsigned char> ring;
    Result lockResult = ResultOk;
};

FakeDevice* s_device = nullptr;

Result FakePosition(OutputState*, uint32_t* position) {
    *position = s_device->position;
    return ResultOk;
}

Result FakeLock(OutputState*, uint32_t offset, uint32_t length, void** p1, void** p2, uint32_t* l1,
                uint32_t* l2) {
    if (s_device->lockResult != ResultOk)
        return s_device->lockResult;
    s_device->lockedOffsets.push_back(offset);
    if (s_device->ring.size() < offset + length)
        s_device->ring.resize(offset + length);
    *p1 = s_device->ring.data() + offset;
    *l1 = length;
    *p2 = nullptr;
    *l2 = 0;
    return ResultOk;
}

OutputDescription FakeRingDescription() {
    OutputDescription description = {};
    description.name = "scripted ring";
    description.polling = 1;
    description.getPosition = FakePosition;
    description.lock = FakeLock;
    description.type = 99;
    return description;
}

// A polled output over a test network of 4 blocks of 64 frames.
struct RingFixture {
    TestNetwork network{2, 2, 2, 64};
    FakeDevice device;
    OutputDescription description = FakeRingDescription();
    Output* output = nullptr;

    RingFixture() {
        s_device = &device;
        network.system.m_dspRingLength = 4 * 64;
        OutputCreate(&network.system, &description, &output);
    }
    ~RingFixture() {
        output->release();
        s_device = nullptr;
    }
    OutputThreaded* threaded() { return static_cast<OutputThreaded*>(output); }
    // Block indexes locked since the last call.
    std::vector<uint32_t> written() {
        std::vector<uint32_t> blocks;
        for (uint32_t offset : device.lockedOffsets)
            blocks.push_back(offset / (64 * 4));
        device.lockedOffsets.clear();
        return blocks;
    }
};

} // namespace

TEST(SmxOutput, PullRefusesEmptyRequestsAndAdvancesTheMixClockByOneBlock) {
    RingFixture fixture;
    unsigned char buffer[64 * 4];
    EXPECT_EQ(Output::readFromMixer(&fixture.output->m_state, nullptr, 10), ResultInvalidParam);
    EXPECT_EQ(Output::readFromMixer(&fixture.output->m_state, buffer, 0), ResultInvalidParam);
    const uint64_t before = Global().mixClock.load();
    const uint64_t mixed = fixture.network.system.m_mixedSamples.load();
    ASSERT_EQ(Output::readFromMixer(&fixture.output->m_state, buffer, 10), ResultOk);
    // 64 frames at 48000 Hz: 4/3 ms with 32 fraction bits, whatever the pull length.
    EXPECT_EQ(Global().mixClock.load() - before, uint64_t(64.0 / 48000.0 * 1000.0 * 4294967296.0));
    EXPECT_EQ(fixture.network.system.m_mixedSamples.load() - mixed, 10u);
    SystemI bare;
    fixture.output->m_system = &bare;
    EXPECT_EQ(Output::readFromMixer(&fixture.output->m_state, buffer, 10), ResultInvalidParam)
        << "a system without a sound-card unit";
    fixture.output->m_system = &fixture.network.system;
}

TEST(SmxOutput, MixerPassFillsEveryBlockUpToThePlayBlock) {
    RingFixture fixture;
    OutputThreaded* output = fixture.threaded();
    struct Step {
        uint32_t position;
        std::vector<uint32_t> blocks;
    };
    const Step steps[] = {
        {0, {}},       // play block equal to the cursor: nothing
        {150, {0, 1}}, // play block 2
        {150, {}},
        {64 * 5 + 10, {2, 3, 0}}, // the position wrapped past the ring end: 2, 3, then 0
        {64 * 5 + 10, {}},
    };
    for (const Step& step : steps) {
        fixture.device.position = step.position;
        EXPECT_EQ(output->pass(), ResultOk);
        EXPECT_EQ(fixture.written(), step.blocks) << "position " << step.position;
    }
    fixture.device.position = 64 * 3;
    fixture.device.lockResult = ResultOutputDriverCall;
    EXPECT_EQ(output->pass(), ResultOutputDriverCall);
    EXPECT_EQ(output->cursor(), 1) << "a failed lock moved the cursor";
}

TEST(SmxOutput, ExtraRingBlocksShiftTheBlockWritten) {
    RingFixture fixture;
    OutputThreaded* output = fixture.threaded();
    output->m_extraBlocks = 2; // six blocks in the ring
    fixture.device.position = 64 * 5;
    output->pass();
    EXPECT_EQ(fixture.written(), (std::vector<uint32_t>{4, 5, 0, 1, 2}));
    fixture.device.position = 64 * 6 + 1; // play block 0 of six
    output->pass();
    EXPECT_EQ(fixture.written(), std::vector<uint32_t>{3}) << "cursor 5 to 6 writes block 3";
}

TEST(SmxOutput, MixerPeriodRule) {
    struct Case {
        uint32_t block;
        int rate;
        uint32_t period;
    };
    const Case cases[] = {{1024, 48000, 10}, {512, 48000, 3}, {256, 48000, 1},  {960, 48000, 10},
                          {199, 10000, 6},   {100, 48000, 1}, {2048, 44100, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(MixerPeriod(c.block, c.rate)), c.period) << c.block << " at " << c.rate;
}

TEST(SmxOutput, UpdateDrivenThreadRunsOnePassPerWake) {
    RingFixture fixture;
    fixture.network.system.m_initFlags = INIT_UPDATE_DRIVEN_MIXER;
    OutputThreaded* output = fixture.threaded();
    ASSERT_EQ(output->start(), ResultOk);
    ASSERT_TRUE(output->updateDriven());
    EXPECT_TRUE(fixture.written().empty()) << "a pass ran before any wake";
    fixture.device.position = 64 * 2;
    output->wake();
    output->mixDone()->wait(METERED_INFINITE);
    EXPECT_EQ(fixture.written(), (std::vector<uint32_t>{0, 1}));
    fixture.device.position = 64 * 3;
    output->wake();
    output->mixDone()->wait(METERED_INFINITE);
    EXPECT_EQ(fixture.written(), std::vector<uint32_t>{2});
    EXPECT_EQ(output->stop(), ResultOk);
}

namespace {

// The tasks the timer passes asked "avrt.dll" for.
std::vector<std::string>& s_tasks() {
    static std::vector<std::string> tasks;
    return tasks;
}

void* RecordTask(const char* task, uint32_t* taskIndex) {
    s_tasks().push_back(task);
    *taskIndex = 7;
    return taskIndex;
}

} // namespace

TEST(SmxOutput, TimerMixerFollowsTheManualClock) {
    AudioClockSetManual(true, 1000);
    const AudioAvSetProc record = &RecordTask;
    const OsModuleEntry avrt[] = {
        {"AvSetMmThreadCharacteristicsA", reinterpret_cast<void*>(record)}};
    OsModuleRegister("avrt.dll", avrt, 1);
    s_tasks().clear();
    RingFixture fixture;
    TimerMixer mixer;
    ASSERT_EQ(mixer.start(fixture.output), ResultOk);
    EXPECT_FLOAT_EQ(mixer.period(), 1.0f) << "a block of 1.3 ms gives the 1 ms floor";
    fixture.device.position = 64 * 3;
    AudioClockAdvance(1); // one period of 1 ms: one pass
    EXPECT_EQ(fixture.written(), (std::vector<uint32_t>{0, 1, 2}));
    AudioClockAdvance(5);
    EXPECT_TRUE(fixture.written().empty()) << "the device did not move";
    EXPECT_EQ(s_tasks(), std::vector<std::string>{"Pro Audio"})
        << "the timer thread joins the class once per start";
    EXPECT_EQ(mixer.stop(), ResultOk);
    fixture.device.position = 0;
    AudioClockAdvance(5);
    EXPECT_TRUE(fixture.written().empty()) << "a stopped timer mixer ran";
    // Without the scheduler's library the passes run all the same.
    OsModuleUnregister("avrt.dll");
    ASSERT_EQ(mixer.start(fixture.output), ResultOk);
    fixture.device.position = 64 * 2;
    AudioClockAdvance(1);
    EXPECT_EQ(fixture.written(), (std::vector<uint32_t>{3, 0, 1}));
    EXPECT_EQ(mixer.stop(), ResultOk);
    EXPECT_EQ(s_tasks().size(), 1u);
    AudioClockSetManual(false, 0);
}

TEST(SmxSpeakerLevelsPool, ReusesAFreedMatrixZeroed) {
    SystemI system;
    SpeakerLevelsPool pool;
    pool.attach(&system, 4);
    float* a = nullptr;
    float* b = nullptr;
    ASSERT_EQ(pool.alloc(&a), ResultOk);
    ASSERT_EQ(pool.alloc(&b), ResultOk);
    EXPECT_NE(a, b);
    a[3] = 5.0f;
    pool.free(a);
    float* c = nullptr;
    ASSERT_EQ(pool.alloc(&c), ResultOk);
    EXPECT_EQ(c, a) << "a freed matrix was not reused first";
    EXPECT_EQ(c[3], 0.0f) << "a reused matrix kept old levels";
}

TEST(SmxOutputSoftware, CreatesSamplesAndRefusesCodedFormats) {
    SystemI system;
    Output* output = nullptr;
    ASSERT_EQ(OutputCreate(&system, OutputSoftwareDescription(), &output), ResultOk);
    OutputSoftware* software = static_cast<OutputSoftware*>(output);
    CodecWaveFormat format = {};
    format.format = FORMAT_IMAADPCM;
    format.channels = 1;
    format.lengthPcm = 64;
    SoundI* sample = nullptr;
    EXPECT_EQ(software->createSample(MODE_SOFTWARE, &format, &sample), ResultFormat);
    EXPECT_EQ(sample, nullptr);
    format.format = FORMAT_PCM16;
    format.channels = 2;
    ASSERT_EQ(software->createSample(MODE_SOFTWARE, &format, &sample), ResultOk);
    uint32_t bytes = 0;
    sample->getLength(&bytes, UNIT_PCM_BYTES);
    EXPECT_EQ(bytes, 256u);
    EXPECT_EQ(software->createSample(MODE_SOFTWARE, &format, nullptr), ResultInvalidParam);
    EXPECT_EQ(software->initChannels(0), ResultOk);
    ASSERT_EQ(software->initChannels(4), ResultOk);
    int voices = 0;
    ASSERT_NE(software->pool(), nullptr);
    software->pool()->getCount(&voices);
    EXPECT_EQ(voices, 4);
    sample->release(true);
    output->release();
}

namespace {

// A capture ring of 8-bit mono samples whose write position the test scripts.
struct CaptureDevice {
    std::vector<unsigned char> ring;
    uint32_t position = 0;
    int stops = 0;
};

CaptureDevice* s_capture = nullptr;

Result CapturePosition(OutputState*, uint32_t* position) {
    *position = s_capture->position;
    return ResultOk;
}

Result CaptureLock(OutputState*, uint32_t offset, uint32_t length, void** p1, void** p2,
                   uint32_t* l1, uint32_t* l2) {
    const uint32_t size = uint32_t(s_capture->ring.size());
    offset %= size;
    *p1 = s_capture->ring.data() + offset;
    *l1 = offset + length > size ? size - offset : length;
    *p2 = offset + length > size ? s_capture->ring.data() : nullptr;
    *l2 = length - *l1;
    return ResultOk;
}

Result CaptureStop(OutputState*) {
    ++s_capture->stops;
    return ResultOk;
}

} // namespace

TEST(SmxOutputRecording, CaptureRingFillsTheTargetSound) {
    CaptureDevice device;
    s_capture = &device;
    device.ring.resize(16);
    for (int i = 0; i < 16; ++i)
        device.ring[i] = uint8_t(128 + i * 8); // unsigned 8-bit: 0, 8, 16, ... after the sign flip
    SystemI system;
    OutputDescription description = {};
    description.name = "capture";
    description.recordGetPosition = CapturePosition;
    description.recordLock = CaptureLock;
    description.recordStop = CaptureStop;
    Output* output = nullptr;
    ASSERT_EQ(OutputCreate(&system, &description, &output), ResultOk);
    SampleSoftware* target = PoolNew<SampleSoftware>();
    ASSERT_EQ(target->allocate(FORMAT_PCM16, 1, 24, MODE_SOFTWARE), ResultOk);
    target->m_defaultFrequency = 8000;
    ASSERT_EQ(output->recordBegin(target, FORMAT_PCM8, 1, 16, 8000, false), ResultOk);
    device.position = 10;
    ASSERT_EQ(output->recordPoll(), ResultOk);
    EXPECT_EQ(output->recordWritePosition(), 10u);
    const int16_t* samples = reinterpret_cast<const int16_t*>(target->data());
    EXPECT_EQ(samples[0], 0);
    EXPECT_EQ(samples[3], 24 * 256) << "8-bit capture did not become signed 16-bit";
    device.position =
        4; // the device wrapped: 10 more frames, six from the end and four from the start
    ASSERT_EQ(output->recordPoll(), ResultOk);
    EXPECT_EQ(output->recordWritePosition(), 20u);
    EXPECT_EQ(samples[15], 120 * 256) << "frame 15 of the ring";
    device.position = 12; // eight more reach the sound's end: recording stops without a loop
    ASSERT_EQ(output->recordPoll(), ResultOk);
    EXPECT_FALSE(output->recording());
    EXPECT_EQ(device.stops, 1);
    output->release();
    target->release(true);
    s_capture = nullptr;
}

TEST(SmxOutputRecording, ResampledCaptureWaitsForThreeBlocks) {
    CaptureDevice device;
    s_capture = &device;
    device.ring.resize(4096);
    SystemI system;
    OutputDescription description = {};
    description.recordGetPosition = CapturePosition;
    description.recordLock = CaptureLock;
    Output* output = nullptr;
    OutputCreate(&system, &description, &output);
    SampleSoftware* target = PoolNew<SampleSoftware>();
    target->allocate(FORMAT_PCM16, 1, 4096, MODE_SOFTWARE);
    target->m_defaultFrequency = 44100;
    ASSERT_EQ(output->recordBegin(target, FORMAT_PCM8, 1, 4096, 48000, true), ResultOk);
    device.position = 2 * 256 + 100; // fewer than three resampler blocks
    EXPECT_EQ(output->recordPoll(), ResultOk);
    EXPECT_EQ(output->recordWritePosition(), 0u);
    device.position = 3 * 256;
    EXPECT_EQ(output->recordPoll(), ResultPluginMissing) << "rate conversion needs the resampler";
    output->recordEnd();
    output->release();
    target->release(true);
    s_capture = nullptr;
}
