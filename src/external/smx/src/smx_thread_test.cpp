#include "external/smx/src/smx_thread.h"

#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

struct Counter {
    std::atomic<int> passes{0};
    std::atomic<uint32_t> threadId{0};
};

void CountPass(void* arg) {
    Counter* counter = static_cast<Counter*>(arg);
    uint32_t id = 0;
    OsThreadGetCurrentId(&id);
    counter->threadId = id;
    counter->passes.fetch_add(1);
}

class BodyThread : public Thread {
public:
    std::atomic<int> passes{0};
    Result threadBody() override {
        passes.fetch_add(1);
        return ResultOk;
    }
};

void WaitFor(const std::atomic<int>& value, int wanted) {
    while (value.load() < wanted)
        OsSleep(1);
}

} // namespace

TEST(SmxThread, WakeSemaphoreGivesOnePassPerWake) {
    Counter counter;
    Thread thread;
    ASSERT_EQ(thread.initThread("SMX file thread", CountPass, &counter, 1, nullptr, 8192, true, 0),
              ResultOk);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_STREQ(thread.name(), "SMX file thread");
    EXPECT_EQ(counter.passes.load(), 0) << "a thread with a wake semaphore ran before a wake";
    for (int i = 0; i < 3; ++i)
        thread.wakeThread();
    WaitFor(counter.passes, 3);
    const uint32_t id = counter.threadId;
    EXPECT_EQ(thread.closeThread(), ResultOk);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(counter.passes.load(), 3) << "the close ran a further pass";
    for (unsigned slot = 1; slot < MEMORY_THREAD_SLOTS; ++slot)
        EXPECT_NE(Pool().SlotThreadId(slot), id) << "the ended thread kept its memory slot";
    EXPECT_EQ(thread.closeThread(), ResultOk) << "closing a stopped thread";
}

TEST(SmxThread, WithoutCallbackRunsItsBodyUntilClosed) {
    BodyThread thread;
    ASSERT_EQ(thread.initThread(nullptr, nullptr, nullptr, 2, nullptr, 0, false, 1), ResultOk);
    EXPECT_STREQ(thread.name(), "?????");
    WaitFor(thread.passes, 3);
    EXPECT_EQ(thread.closeThread(), ResultOk);
    const int passes = thread.passes.load();
    OsSleep(5);
    EXPECT_EQ(thread.passes.load(), passes) << "the body ran after the close";
}

TEST(SmxThread, BadPriorityStartsNothing) {
    Counter counter;
    Thread thread;
    EXPECT_EQ(thread.initThread("x", CountPass, &counter, 7, nullptr, 0, true, 0),
              ResultInvalidParam);
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.initThread("x", CountPass, &counter, -3, nullptr, 0, false, 0),
              ResultInvalidParam);
    EXPECT_EQ(counter.passes.load(), 0);
}

TEST(SmxMeteredSection, CreateRefusesBadCounts) {
    struct Case {
        int32_t initial, maximum;
        const char* name;
        bool made;
    };
    const std::string longName(129, 'n');
    const Case cases[] = {
        {0, 65535, nullptr, true}, {0, 0, nullptr, false}, {-1, 5, nullptr, false},
        {6, 5, nullptr, false},    {5, 5, "ok", true},     {0, 5, longName.c_str(), false},
    };
    for (const Case& c : cases) {
        MeteredSection* section = MeteredSection::create(c.initial, c.maximum, c.name);
        EXPECT_EQ(section != nullptr, c.made) << c.initial << " of " << c.maximum;
        if (section)
            section->close();
    }
    EXPECT_EQ(OsSemaphoreCreate(nullptr), ResultInvalidParam);
    EXPECT_EQ(OsSemaphoreWait(nullptr), ResultInvalidParam);
    EXPECT_EQ(OsSemaphoreSignal(nullptr), ResultInvalidParam);
    EXPECT_EQ(OsSemaphoreFree(nullptr), ResultInvalidParam);
}

TEST(SmxMeteredSection, SemaphoreThatCannotBeMadeIsReported) {
    Pool().SetCallbacks([](uint32_t, uint32_t) -> void* { return nullptr; }, nullptr, nullptr);
    MeteredSection* semaphore = reinterpret_cast<MeteredSection*>(1);
    const Result result = OsSemaphoreCreate(&semaphore);
    Pool().SetCallbacks(nullptr, nullptr, nullptr);
    EXPECT_EQ(result, ResultMemory) << "a failed creation was reported as success";
    EXPECT_EQ(semaphore, nullptr);
    Thread thread;
    Pool().SetCallbacks([](uint32_t, uint32_t) -> void* { return nullptr; }, nullptr, nullptr);
    const Result started = thread.initThread("x", nullptr, nullptr, 0, nullptr, 0, true, 0);
    Pool().SetCallbacks(nullptr, nullptr, nullptr);
    EXPECT_EQ(started, ResultMemory);
    EXPECT_FALSE(thread.isRunning());
}

TEST(SmxMeteredSection, OverReleaseFailsAndChangesNothing) {
    MeteredSection* section = MeteredSection::create(0, METERED_MAXIMUM, nullptr);
    ASSERT_NE(section, nullptr);
    int32_t previous = -1;
    EXPECT_TRUE(section->release(METERED_MAXIMUM - 1, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(section->release(2, &previous));
    EXPECT_EQ(previous, METERED_MAXIMUM - 1);
    EXPECT_FALSE(section->release(-1, nullptr));
    EXPECT_TRUE(section->release(1, &previous));
    EXPECT_EQ(previous, METERED_MAXIMUM - 1) << "the failed releases changed the count";
    EXPECT_EQ(section->wait(0), 0u);
    section->close();
}

TEST(SmxMeteredSection, TimesOutWithoutACount) {
    MeteredSection* section = MeteredSection::create(1, 5, nullptr);
    EXPECT_EQ(section->wait(0), 0u);
    EXPECT_EQ(section->wait(1), METERED_TIMEOUT);
    section->close();
}

TEST(SmxMeteredSection, ReleaseOfThreeWakesAtMostThree) {
    MeteredSection* section = MeteredSection::create(0, METERED_MAXIMUM, nullptr);
    std::atomic<int> passed{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 5; ++i)
        waiters.emplace_back([&] {
            section->wait(METERED_INFINITE);
            passed.fetch_add(1);
        });
    EXPECT_TRUE(section->release(3, nullptr));
    WaitFor(passed, 3);
    int32_t left = -1;
    section->release(0, &left);
    EXPECT_EQ(left, 0) << "every count went to a waiter";
    EXPECT_EQ(passed.load(), 3);
    EXPECT_TRUE(section->release(2, nullptr));
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(passed.load(), 5);
    section->close();
}
