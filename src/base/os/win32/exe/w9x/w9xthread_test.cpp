#include "base/os/win32/exe/w9x/w9xapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/os/win32/exe/exetest.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/rtl/exeheap.h"
#include "platform/os/osthread.h"

namespace {

// A task of the test object: records where and in which order it ran.
struct TestTask {
    int id;
    TestGate* gate; // held here until opened, when given
};

class TestObject : public W9xTaskObject {
public:
    void Run(W9xTask* task, CCritSect* workerLock, uint32_t key) override {
        m_lock.Enter();
        workerLock->Leave();
        auto* t = reinterpret_cast<TestTask*>(task);
        m_keys.push_back(key);
        m_threads.push_back(OsThreadCurrentSystemId());
        if (t->gate)
            t->gate->Wait();
        m_record.Add(t->id);
        m_lock.Leave();
    }
    void Complete(W9xTask* task) override { MemFree(task); }

    uint32_t Queue(int id, TestGate* gate = nullptr) {
        auto* task = static_cast<TestTask*>(MEMALLOC(sizeof(TestTask), 0));
        *task = {id, gate};
        return W9xTaskQueue(this, reinterpret_cast<W9xTask*>(task));
    }

    CCritSect m_lock;
    std::vector<uint32_t> m_keys;    // under m_lock
    std::vector<uint32_t> m_threads; // under m_lock
    TestRecord m_record;
};

TestObject* NewObject() {
    TestObject* object = new TestObject;
    object->AddRef(); // the test's own reference
    return object;
}

class W9xWorkerTest : public testing::Test {
protected:
    void SetUp() override { ExeIoInitialize(); }
    void TearDown() override { ExeIoShutdown(); }
};

} // namespace

TEST_F(W9xWorkerTest, TasksOfOneObjectRunInQueueOrder) {
    TestObject* a = NewObject();
    TestObject* b = NewObject();
    std::vector<uint32_t> keys;
    for (int i = 0; i < 40; ++i) {
        keys.push_back(a->Queue(i));
        b->Queue(i);
    }
    const uint32_t marker = a->Queue(40); // completes after everything queued before it
    EXPECT_TRUE(ExeIoWait(marker, IO_WAIT_INFINITE));
    std::vector<int> expected;
    for (int i = 0; i <= 40; ++i)
        expected.push_back(i);
    EXPECT_EQ(a->m_record.Values(), expected);
    keys.push_back(marker);
    a->m_lock.Enter();
    EXPECT_EQ(a->m_keys, keys);
    a->m_lock.Leave();
    ASSERT_TRUE(b->m_record.WaitCount(40));
    W9xTaskObjectRelease(a);
    W9xTaskObjectRelease(b);
}

TEST(W9xTask, KeysSkipZero) {
    struct Case {
        uint32_t last;
        uint32_t next;
    } cases[] = {{0, 1}, {1, 2}, {0xFFFFFFFE, 0xFFFFFFFF}, {0xFFFFFFFF, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(W9xTaskNextKey(c.last), c.next) << c.last;
}

TEST_F(W9xWorkerTest, KeyAfterMaxIsOne) {
    TestObject* object = NewObject();
    W9xTaskSetLastKey(0xFFFFFFFE);
    EXPECT_EQ(object->Queue(1), 0xFFFFFFFFu);
    EXPECT_EQ(object->Queue(2), 1u);
    EXPECT_TRUE(ExeIoWait(1, IO_WAIT_INFINITE));
    W9xTaskObjectRelease(object);
}

TEST_F(W9xWorkerTest, IoWait) {
    TestObject* object = NewObject();
    TestGate gate;
    const uint32_t key = object->Queue(1, &gate);
    EXPECT_FALSE(ExeIoWait(key, 0)) << "a held task counted as done";
    EXPECT_FALSE(ExeIoWait(key, 20)) << "a held task counted as done after a time-out";
    bool waited = false;
    std::thread waiter([&] { waited = ExeIoWait(key, IO_WAIT_INFINITE); });
    gate.Open();
    waiter.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(object->m_record.Count(), 1u);
    EXPECT_TRUE(ExeIoWait(key, 0)) << "a finished task is done at once";
    EXPECT_TRUE(ExeIoWait(key + 1000, IO_WAIT_INFINITE)) << "an unknown key is done";
    W9xTaskObjectRelease(object);
}

// Thousands of queued tasks: the lookup table grows while they wait and must still find
// every one of them, and forget each once it is done. Both workers are held in tasks of
// two other objects, queued first, so the long queue waits behind them.
TEST_F(W9xWorkerTest, IoWaitFindsEveryQueuedTaskOfALongQueue) {
    TestObject* held[2] = {NewObject(), NewObject()};
    TestGate gates[2];
    const uint32_t heldKeys[2] = {held[0]->Queue(0, &gates[0]), held[1]->Queue(0, &gates[1])};
    TestObject* object = NewObject();
    std::vector<uint32_t> keys;
    for (int id = 0; id < 6000; ++id)
        keys.push_back(object->Queue(id));
    for (uint32_t key : keys)
        ASSERT_FALSE(ExeIoWait(key, 0)) << "task " << key << " counted as done while queued";
    gates[0].Open();
    gates[1].Open();
    for (uint32_t key : keys)
        ASSERT_TRUE(ExeIoWait(key, IO_WAIT_INFINITE)) << "task " << key;
    EXPECT_EQ(object->m_record.Count(), keys.size());
    for (uint32_t key : keys)
        ASSERT_TRUE(ExeIoWait(key, 0)) << "finished task " << key << " still counted as queued";
    // The gates live on this stack: the held workers must be out of them first.
    for (uint32_t key : heldKeys)
        ASSERT_TRUE(ExeIoWait(key, IO_WAIT_INFINITE));
    for (TestObject* h : held)
        W9xTaskObjectRelease(h);
    W9xTaskObjectRelease(object);
}

TEST_F(W9xWorkerTest, ObjectLivesUntilItsLastTaskCompletes) {
    static std::atomic<int> s_destroyed{0};
    struct Counted : TestObject {
        ~Counted() override { s_destroyed.fetch_add(1); }
    };
    s_destroyed = 0;
    Counted* object = new Counted;
    object->AddRef();
    TestGate gate;
    const uint32_t key = object->Queue(1, &gate);
    W9xTaskObjectRelease(object); // the queued task still holds a reference
    EXPECT_EQ(s_destroyed.load(), 0);
    gate.Open();
    EXPECT_TRUE(ExeIoWait(key, IO_WAIT_INFINITE));
    // The waiter is released before the worker drops the reference; shutting the workers
    // down settles it.
    ExeIoShutdown();
    EXPECT_EQ(s_destroyed.load(), 1);
}

TEST_F(W9xWorkerTest, QueuedTasksFinishBeforeTheWorkersEnd) {
    TestObject* object = NewObject();
    TestGate gate;
    object->Queue(1, &gate);
    object->Queue(2);
    size_t doneAtReturn = 0;
    std::thread shutdown([&] {
        ExeIoShutdown();
        doneAtReturn = object->m_record.Count();
    });
    gate.Open();
    shutdown.join();
    EXPECT_EQ(doneAtReturn, 2u);
    W9xTaskObjectRelease(object);
}

namespace {

struct IdleProbe {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    std::atomic<unsigned> badWorker{0};
    TestRecord done;
};
IdleProbe* s_idle;

uint32_t TakeTurns(uint32_t, unsigned worker) {
    if (s_idle->inside.fetch_add(1) != 0)
        s_idle->overlaps.fetch_add(1);
    if (worker != 1 && worker != 2)
        s_idle->badWorker = worker;
    const int call = s_idle->calls.fetch_add(1) + 1;
    s_idle->inside.fetch_sub(1);
    if (call == 300)
        s_idle->done.Add(call);
    if (call >= 300)
        return EXE_IDLE_NO_WISH;
    return call % 2; // a 1 ms wish gives the role up, so both workers compete for it
}

struct Holder {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> thread{0};
    TestRecord started;
};
Holder* s_holder;

// Stands for an interactive event context: it keeps the idle-runner role.
uint32_t HoldRole(uint32_t, unsigned) {
    if (s_holder->stop)
        return EXE_IDLE_NO_WISH;
    if (!s_holder->thread.exchange(OsThreadCurrentSystemId()))
        s_holder->started.Add(1);
    return 0;
}

} // namespace

TEST_F(W9xWorkerTest, IdleProceduresRunOnOneWorkerAtATime) {
    IdleProbe probe;
    s_idle = &probe;
    ExeIdleProcAdd(TakeTurns);
    ASSERT_TRUE(probe.done.WaitCount(1));
    ExeIdleProcRemove(TakeTurns);
    // A worker may still be inside a call it began before the removal: the probe must
    // outlive the workers.
    ExeIoShutdown();
    EXPECT_EQ(probe.overlaps.load(), 0) << "two workers ran idle procedures at once";
    EXPECT_EQ(probe.badWorker.load(), 0u);
}

TEST_F(W9xWorkerTest, TheOtherWorkerServesTasksWhileIdleHoldsTheRole) {
    Holder holder;
    s_holder = &holder;
    ExeIdleProcAdd(HoldRole);
    ASSERT_TRUE(holder.started.WaitCount(1));
    TestObject* object = NewObject();
    const uint32_t key = object->Queue(1);
    EXPECT_TRUE(ExeIoWait(key, IO_WAIT_INFINITE));
    object->m_lock.Enter();
    ASSERT_EQ(object->m_threads.size(), 1u);
    EXPECT_NE(object->m_threads[0], holder.thread.load());
    object->m_lock.Leave();
    holder.stop = true;
    ExeIdleProcRemove(HoldRole);
    ExeIoShutdown(); // the holder must outlive a call that began before the removal
    W9xTaskObjectRelease(object);
}

TEST_F(W9xWorkerTest, RunReturnsAfterQuit) {
    std::thread quitter([] { ExeQuit(); });
    ExeRun();
    quitter.join();
}

TEST_F(W9xWorkerTest, QuitBeforeRunIsKept) {
    ExeQuit();
    ExeIoInitialize(); // a later file or socket open must not lose the quit
    ExeRun();
}

TEST(W9xApi, TableSlots) {
    const W9xApi& api = W9xGetApi();
    EXPECT_EQ(api.one(), 1);
    EXPECT_EQ(api.zero(), 0);
    api.nothing25();
    void* block = api.fileAlloc(10);
    EXPECT_GE(MemSize(block), 10u);
    api.fileFree(block);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(api.notImplemented(), "Assertion: Not implemented\n");
    EXPECT_DEATH(api.socketSetNotifyProc(), "Assertion: SocketSetNotifyProc\n");
}

TEST(W9xApi, QueueWhileDestroyingIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ExeIoInitialize();
            ExeIoShutdown();
            TestObject* object = NewObject();
            object->Queue(1);
        },
        "Assertion: !s_destroying\n");
}
