#include "external/smx/src/smx_async.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/win32/src/smx_os.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Smx;

namespace {

struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
    void* userData = nullptr;
};

Outcome s_outcome;

Result RecordOutcome(SoundI* sound, Result result) {
    s_outcome.userData = sound->m_userData;
    s_outcome.result = result;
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
    sound->m_openState = 1;
    int marker = 0;
    AsyncRecord record;
    record.sound = sound;
    record.haveInfo = true;
    record.info.userData = &marker;
    record.callback = RecordOutcome;
    s_outcome.calls = 0;
    ASSERT_EQ(loader->queue(&record), ResultOk);
    while (!s_outcome.calls.load())
        OsSleep(1);
    // Sound creation arrives with its own part: until then the job ends in the error state.
    EXPECT_EQ(s_outcome.result.load(), ResultPluginMissing);
    EXPECT_EQ(sound->m_openState.load(), 2);
    EXPECT_EQ(parent->m_openState.load(), 2) << "the parent did not take the state";
    EXPECT_EQ(s_outcome.userData, &marker) << "the callback did not see the record's user data";
    EXPECT_EQ(record.result, ResultPluginMissing);
    EXPECT_EQ(record.thread, nullptr);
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
    sound->m_parent = nullptr;
    sound->release(true);
    parent->release(true);
}
