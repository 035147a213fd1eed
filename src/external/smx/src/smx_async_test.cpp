/*
 * Exercises background loading of sounds, from jobs queued straight on the loader thread to sounds
 * created with the non-blocking mode bit. Load callbacks leave their findings in shared atomics,
 * which a test resets before it starts a load and then polls. The open state read along the way is
 * 1 while loading, 0 when ready and 2 after an error. Because those atomics are shared, a load
 * must have reported before the next test resets them.
 */
#include "external/smx/src/smx_async.h"

#include "external/smx/src/smx_channeltest.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <future>

using namespace Smx;

namespace {

// The count doubles as the ready signal for the other two fields. userData is a plain pointer, so
// it may be read only after the count has been seen to rise.
struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
    void* userData = nullptr;
};

Outcome s_outcome;

Result RecordOutcome(SoundI* sound, Result result) {
    s_outcome.userData = sound->m_userData;
    s_outcome.result = result;
    // Raised last: this atomic add publishes the two stores above to the thread that polls the
    // count.
    s_outcome.calls.fetch_add(1);
    return ResultOk;
}

} // namespace

TEST(SmxAsyncLoader, SharedThreadRunsQueuedJobsAndReportsThem) {
    AsyncThread* loader = nullptr;
    ASSERT_EQ(AsyncThread::get(&loader), ResultOk);
    AsyncThread* again = nullptr;
    ASSERT_EQ(AsyncThread::get(&again), ResultOk);
    EXPECT_EQ(again, loader) << "a second loader thread was started";
    SoundI* parent = PoolNew<SoundI>();
    SoundI* sound = PoolNew<SoundI>();
    sound->m_parent = parent;
    // Starts in the loading state, so the change to 2 checked below must come from the job.
    sound->m_openState = 1;
    int marker = 0;
    // The record lives on this stack and the loader writes its result into it, so it must outlive
    // the job. That is why the test waits for the callback before it goes on.
    AsyncRecord record;
    record.sound = sound;
    record.haveInfo = true;
    record.info.userData = &marker;
    record.callback = RecordOutcome;
    s_outcome.calls = 0;
    ASSERT_EQ(loader->queue(&record), ResultOk);
    while (!s_outcome.calls.load())
        OsSleep(1);
    // A record without a system cannot open anything: the job ends in the error state.
    EXPECT_EQ(s_outcome.result.load(), ResultInvalidParam);
    EXPECT_EQ(sound->m_openState.load(), 2);
    EXPECT_EQ(parent->m_openState.load(), 2) << "the parent did not take the state";
    EXPECT_EQ(s_outcome.userData, &marker) << "the callback did not see the record's user data";
    EXPECT_EQ(record.result, ResultInvalidParam);
    EXPECT_EQ(record.thread, nullptr);
    // This sound keeps its default state and has no parent. The call count is not reset, so the
    // second job has reported once the count reaches 2.
    SoundI ready;
    AsyncRecord readyRecord;
    readyRecord.sound = &ready;
    readyRecord.callback = RecordOutcome;
    loader->queue(&readyRecord);
    while (s_outcome.calls.load() < 2)
        OsSleep(1);
    EXPECT_EQ(s_outcome.result.load(), ResultOk) << "a sound already open has nothing to run";
    EXPECT_EQ(loader->queue(nullptr), ResultInvalidParam);
    AsyncThread::shutdownAll();
    // The link is cut first because parent and sound are released one by one, and the sound must
    // not point to a parent that goes away separately.
    sound->m_parent = nullptr;
    sound->release(true);
    parent->release(true);
}

namespace {

// A callback file whose open waits for the test, so the loader is caught mid-creation.
std::promise<void>* s_gate = nullptr;
std::vector<int16_t> s_gatedPcm;
// Byte offset shared by open, read and seek, so just one open file at a time can use these
// callbacks.
uint32_t s_gatedPosition = 0;

Result GatedOpen(const void*, int, uint32_t* size, void** handle, void**) {
    // Blocks the opening thread until the test fulfils the promise. A promise hands out its future
    // once, so each gated open needs a fresh promise.
    s_gate->get_future().wait();
    *size = uint32_t(s_gatedPcm.size() * 2);
    *handle = &s_gatedPcm;
    s_gatedPosition = 0;
    return ResultOk;
}
Result GatedClose(void*, void*) {
    return ResultOk;
}
Result GatedRead(void*, void* buffer, uint32_t bytes, uint32_t* read, void*) {
    const uint32_t total = uint32_t(s_gatedPcm.size() * 2);
    // The inner minimum keeps the subtraction from wrapping when a seek went past the end. With
    // 9600 bytes in total and the position at 9000, a request for 1024 copies 600 and reports the
    // end of data. A request that fits exactly still returns ResultOk.
    const uint32_t count = std::min(bytes, total - std::min(total, s_gatedPosition));
    std::memcpy(buffer, reinterpret_cast<const char*>(s_gatedPcm.data()) + s_gatedPosition, count);
    s_gatedPosition += count;
    *read = count;
    return count < bytes ? ResultEndOfData : ResultOk;
}
Result GatedSeek(void*, uint32_t offset, void*) {
    s_gatedPosition = offset;
    return ResultOk;
}

void WaitWhileLoading(SoundI* sound) {
    // Gives up after 10000 sleeps so that a stuck loader fails the caller's next check on the
    // state instead of hanging here.
    for (int i = 0; i < 10000 && sound->m_openState.load() == 1; ++i)
        OsSleep(1);
}

SoundCreateInfo RawRecord(uint32_t bytes) {
    SoundCreateInfo info;
    // The length is in bytes, two for each mono frame. Raw data has no header, so rate, channels
    // and format must be given here.
    info.length = bytes;
    info.channels = 1;
    info.defaultFrequency = 48000;
    info.format = FORMAT_PCM16;
    info.nonBlockCallback = RecordOutcome;
    return info;
}

constexpr uint32_t NONBLOCKING = 0x10000;

} // namespace

TEST(SmxNonBlocking, ShellLoadsOnTheLoaderAndReportsThroughItsCallback) {
    PlayRig rig(4);
    s_gatedPcm.assign(4800, 0);
    for (uint32_t f = 0; f < 4800; ++f)
        s_gatedPcm[f] = TestFrameValue(f, 0);
    std::promise<void> gate;
    s_gate = &gate;
    SoundCreateInfo info = RawRecord(4800 * 2);
    info.fileCallbacks = {GatedOpen, GatedClose, GatedRead, GatedSeek};
    int marker = 0;
    info.userData = &marker;
    s_outcome.calls = 0;
    SoundI* sound = nullptr;
    char name[] = "gated";
    ASSERT_EQ(rig.system->createSound(name, MODE_2D | MODE_SOFTWARE | MODE_RAW | NONBLOCKING, &info,
                                      &sound),
              ResultOk);
    name[0] = 'X'; // the loader works on its own copy of the name
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->m_openState.load(), 1) << "loading until the file opens";
    uint32_t handle = 0;
    // A sound that is still loading is refused at once; waiting here would deadlock, since the
    // gate opens on the next line.
    EXPECT_EQ(rig.system->playSound(-1, sound, false, &handle), ResultNotReady);
    gate.set_value();
    WaitWhileLoading(sound);
    // The state can leave 1 before the callback has run, so the count needs its own wait.
    while (!s_outcome.calls.load())
        OsSleep(1);
    EXPECT_EQ(sound->m_openState.load(), 0);
    EXPECT_EQ(s_outcome.result.load(), ResultOk);
    EXPECT_EQ(s_outcome.userData, &marker);
    EXPECT_EQ(sound->m_length, 4800u);
    EXPECT_EQ(rig.system->playSound(-1, sound, false, &handle), ResultOk);
    // The mix is interleaved stereo, so index 200 is the left sample of frame 100. Dividing by
    // 32768 scales 16-bit values to floats, and the square root of 0.5 is the gain of a centred
    // pan.
    const std::vector<float> out = rig.mix();
    EXPECT_NEAR(out[200], float(TestFrameValue(100, 0)) / 32768.0f * std::sqrt(0.5f), 1e-6)
        << "the shell holds the loaded data";
    EXPECT_EQ(sound->release(true), ResultOk);
    s_gate = nullptr;
}

TEST(SmxNonBlocking, MissingFileEndsInTheErrorState) {
    PlayRig rig(4);
    SoundCreateInfo info;
    info.nonBlockCallback = RecordOutcome;
    s_outcome.calls = 0;
    SoundI* sound = nullptr;
    // Creation still succeeds because the file is opened later on the loader. The failure shows in
    // the state and the callback, and the sound must be released all the same.
    ASSERT_EQ(rig.system->createSound("/nonexistent/missing.wav",
                                      MODE_2D | MODE_SOFTWARE | NONBLOCKING, &info, &sound),
              ResultOk);
    WaitWhileLoading(sound);
    while (!s_outcome.calls.load())
        OsSleep(1);
    EXPECT_EQ(sound->m_openState.load(), 2);
    EXPECT_EQ(s_outcome.result.load(), ResultFileNotFound);
    EXPECT_EQ(sound->release(true), ResultOk);
}

namespace {

// Holds -1 until the callback has stored the release's result code, which the test loop waits for.
std::atomic<int> s_releasedInCallback{-1};
Result ReleaseInCallback(SoundI* sound, Result) {
    s_releasedInCallback = int(sound->release(true));
    return ResultOk;
}

} // namespace

TEST(SmxNonBlocking, ReleaseWaitsForTheCallbackUnlessTheCallbackReleases) {
    std::vector<int16_t> pcm(4800, 7);
    PlayRig rig(4);
    // The callback's own release may not wait for itself.
    SoundCreateInfo info = RawRecord(uint32_t(pcm.size() * 2));
    info.nonBlockCallback = ReleaseInCallback;
    s_releasedInCallback = -1;
    SoundI* sound = nullptr;
    ASSERT_EQ(rig.system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      MODE_2D | MODE_SOFTWARE | 0x800 | MODE_RAW | NONBLOCKING,
                                      &info, &sound),
              ResultOk);
    // Polls the atomic and not the sound, because the callback has released the sound by then and
    // it may no longer be touched.
    while (s_releasedInCallback.load() < 0)
        OsSleep(1);
    EXPECT_EQ(s_releasedInCallback.load(), int(ResultOk));

    // Another thread's release returns only after the callback did.
    info = RawRecord(uint32_t(pcm.size() * 2));
    s_outcome.calls = 0;
    ASSERT_EQ(rig.system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      MODE_2D | MODE_SOFTWARE | 0x800 | MODE_RAW | NONBLOCKING,
                                      &info, &sound),
              ResultOk);
    // Stops as soon as loading ends, without waiting for the count. The callback may still be
    // running, which is the case the release has to cover.
    while (sound->m_openState.load() == 1)
        OsSleep(1);
    EXPECT_EQ(sound->release(true), ResultOk);
    EXPECT_EQ(s_outcome.calls.load(), 1) << "the release did not wait for the callback";
}

TEST(SmxNonBlocking, StreamSeekFromTheCallerWaitsForTheStreamPass) {
    // Frame values unique over the 30000 frames around the seek target.
    auto value = [](uint32_t frame) { return int16_t(frame % 30000 + 1); };
    // Frame 41000 holds 41000 % 30000 + 1 = 11001. No frame is 0, so silence cannot be mistaken
    // for the sought data.
    std::vector<int16_t> pcm(60000);
    for (uint32_t f = 0; f < pcm.size(); ++f)
        pcm[f] = value(f);
    PlayRig rig(4);
    SoundCreateInfo info = RawRecord(uint32_t(pcm.size() * 2));
    SoundI* stream = nullptr;
    s_outcome.calls = 0;
    ASSERT_EQ(rig.system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      MODE_2D | MODE_SOFTWARE | 0x800 | MODE_RAW | MODE_STREAM |
                                          NONBLOCKING,
                                      &info, &stream),
              ResultOk);
    WaitWhileLoading(stream);
    while (!s_outcome.calls.load())
        OsSleep(1);
    ASSERT_EQ(stream->m_openState.load(), 0);
    ASSERT_TRUE(stream->isStream());
    uint32_t handle = 0;
    ASSERT_EQ(rig.system->playSound(-1, stream, false, &handle), ResultOk);
    ChannelI* channel = rig.channel(handle);
    // One mixed block moves the position to TEST_BLOCK, which the check after the seek expects to
    // find unchanged.
    rig.mix();
    rig.system->streamPass();
    ASSERT_EQ(channel->setPosition(41000, UNIT_PCM), ResultOk);
    uint32_t position = 0;
    channel->getPosition(&position, UNIT_PCM);
    EXPECT_EQ(position, TEST_BLOCK) << "the seek waits for the stream pass";
    rig.system->streamPass();
    channel->getPosition(&position, UNIT_PCM);
    EXPECT_EQ(position, 41000u);

    // The buffer's old data plays out while the position holds; the new data follows it.
    const uint32_t buffer = static_cast<StreamSound*>(stream)->m_streamSample->m_length;
    std::vector<float> out;
    for (uint32_t played = 0; played < buffer; played += TEST_BLOCK) {
        const std::vector<float> block = rig.mix();
        out.insert(out.end(), block.begin(), block.end());
        rig.system->streamPass();
        channel->getPosition(&position, UNIT_PCM);
        // The last block of the buffer is left out, since the old data ends within it and the
        // position may then move.
        if (played + TEST_BLOCK < buffer) {
            ASSERT_EQ(position, 41000u) << "held after " << played + TEST_BLOCK << " frames";
        }
    }
    // Four more blocks give the comparison below enough new data, wherever in the buffer the
    // seek's data begins.
    for (int i = 0; i < 4; ++i) {
        const std::vector<float> block = rig.mix();
        out.insert(out.end(), block.begin(), block.end());
        rig.system->streamPass();
    }
    channel->getPosition(&position, UNIT_PCM);
    const float gain = std::sqrt(0.5f) / 32768.0f;
    size_t start = 0;
    // Looks at left samples alone, two floats apart. If nothing matches, start ends at the frame
    // count, which is more than one buffer, and the next check fails.
    while (start < out.size() / 2 && std::fabs(out[2 * start] - value(41000) * gain) > 1e-6f)
        ++start;
    ASSERT_LE(start, size_t(buffer)) << "the seek's data starts within one buffer length";
    for (uint32_t k = 0; k < 2 * TEST_BLOCK && 2 * (start + k) < out.size(); ++k)
        ASSERT_NEAR(out[2 * (start + k)], value(41000 + k) * gain, 1e-6) << "frame " << k;
    EXPECT_GT(position, 41000u) << "the position moves once the old data has played";
    // Five blocks is the limit: the last one of the buffer loop, where the position was not
    // checked, and the four after it.
    EXPECT_LE(position - 41000u, uint32_t(TEST_BLOCK) * 5);
    EXPECT_EQ(stream->release(true), ResultOk);
}
