#include "base/os/win32/exe/exetimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <initializer_list>
#include <thread>
#include <vector>

#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exetest.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

namespace {

// The timer thread reads this clock; it starts just below the 32-bit wrap so that every
// comparison must be by signed difference.
std::atomic<uint32_t> s_now{0};
uint32_t FakeClock() {
    return s_now.load();
}

void Advance(uint32_t ms) {
    s_now.fetch_add(ms);
    ExeTimerSetClock(FakeClock);
}

// A timer that records its id at every run and answers the given delays in turn, then
// stops.
struct Script {
    Script(int scriptId, TestRecord* scriptRecord, std::initializer_list<int> delays)
        : id(scriptId), record(scriptRecord) {
        for (int delay : delays)
            results.push_back(delay);
    }
    int id;
    TestRecord* record;
    std::vector<int> results;
    int runs = 0;
    TestRecord ran; // this script's own runs
};

int ScriptProc(void* param) {
    auto* script = static_cast<Script*>(param);
    const size_t run = size_t(script->runs);
    int result = run < script->results.size() ? script->results[run] : EXE_TIMER_STOP;
    ++script->runs;
    script->record->Add(script->id);
    script->ran.Add(script->id);
    return result;
}

class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override {
        s_now = 0xFFFFFF00;
        ExeTimerSetClock(FakeClock);
    }
    void TearDown() override {
        for (ExeTimerNode* node : m_nodes)
            ExeTimerDelete(node, EXE_TIMER_DELETE_WAIT);
        ExeTimerShutdown(IO_WAIT_INFINITE);
        ExeTimerSetClock(nullptr);
    }
    // Scripts outlive the timers that run them: the fixture deletes the timers first.
    Script& NewScript(int id, std::initializer_list<int> delays) {
        return m_scripts.emplace_back(id, &m_record, delays);
    }
    ExeTimerNode* Create(Script* script, int delay) {
        ExeTimerNode* node = nullptr;
        ExeTimerCreate(&node, ScriptProc, delay, script, nullptr);
        m_nodes.push_back(node);
        return node;
    }
    // Returns once the timer thread has dealt with the results of the procedures that ran:
    // a new due time is taken from the clock after the procedure returns.
    void Settle() {
        TestRecord settled;
        Script script(0, &settled, {});
        ExeTimerNode* node;
        ExeTimerCreate(&node, ScriptProc, 0, &script, nullptr);
        ASSERT_TRUE(settled.WaitCount(1));
        ExeTimerDelete(node, EXE_TIMER_DELETE_WAIT);
    }
    // A timer due now runs after every timer due earlier: when it has run, nothing due
    // before this moment is still waiting.
    void RunSentinel(int id) {
        Script& sentinel = NewScript(id, {});
        Create(&sentinel, 0);
        ASSERT_TRUE(sentinel.ran.WaitCount(1));
    }

    TestRecord m_record;
    std::vector<ExeTimerNode*> m_nodes;
    std::deque<Script> m_scripts;
};

} // namespace

TEST_F(ExeTimerTest, FireInOrderWithReturnedDelays) {
    Script& a = NewScript(1, {EXE_TIMER_STOP});
    Script& b = NewScript(2, {150, EXE_TIMER_STOP});
    Script& c = NewScript(3, {EXE_TIMER_STOP});
    Create(&a, 200);
    Create(&b, 100);
    Create(&c, 0);
    ASSERT_TRUE(m_record.WaitCount(1));
    Advance(100); // b, which asks to run 150 ms later
    ASSERT_TRUE(m_record.WaitCount(2));
    Settle();
    Advance(100); // a
    ASSERT_TRUE(m_record.WaitCount(3));
    Advance(49);
    RunSentinel(9); // b is due one ms later
    Advance(1);
    ASSERT_TRUE(m_record.WaitCount(5));
    EXPECT_EQ(m_record.Values(), (std::vector<int>{3, 2, 1, 9, 2}));
}

TEST_F(ExeTimerTest, EqualDueTimesRunInInsertionOrder) {
    Script& a = NewScript(1, {EXE_TIMER_STOP});
    Script& b = NewScript(2, {EXE_TIMER_STOP});
    Create(&a, 100);
    Create(&b, 100);
    Advance(100);
    ASSERT_TRUE(m_record.WaitCount(2));
    EXPECT_EQ(m_record.Values(), (std::vector<int>{1, 2}));
}

TEST_F(ExeTimerTest, ZeroRunsAgainOnTheNextLoop) {
    Script& a = NewScript(1, {0, 0, EXE_TIMER_STOP});
    Create(&a, 0);
    ASSERT_TRUE(m_record.WaitCount(3));
    RunSentinel(9);
    EXPECT_EQ(m_record.Values(), (std::vector<int>{1, 1, 1, 9}));
}

TEST_F(ExeTimerTest, StopLeavesTheNodeDisarmedUntilSetDue) {
    Script& a = NewScript(1, {EXE_TIMER_STOP});
    ExeTimerNode* node = Create(&a, 0);
    ASSERT_TRUE(m_record.WaitCount(1));
    Settle();
    Advance(10 * EXE_TIMER_NEGATIVE_DELAY);
    RunSentinel(9);
    EXPECT_EQ(a.runs, 1) << "a stopped timer ran again";
    ExeTimerSetDue(node, 0, 0);
    ASSERT_TRUE(m_record.WaitCount(3));
    EXPECT_EQ(m_record.Values(), (std::vector<int>{1, 9, 1}));
}

TEST_F(ExeTimerTest, NegativeDelayLogsOnceAndWaits120Seconds) {
    LogQueue* log = LogQueueOpen(0);
    Script& a = NewScript(1, {-5, -5, EXE_TIMER_STOP});
    Create(&a, 0);
    ASSERT_TRUE(m_record.WaitCount(1));
    Settle();
    Advance(EXE_TIMER_NEGATIVE_DELAY - 1);
    RunSentinel(9);
    Advance(1);
    ASSERT_TRUE(m_record.WaitCount(3));
    Settle();
    Advance(EXE_TIMER_NEGATIVE_DELAY);
    ASSERT_TRUE(m_record.WaitCount(4));
    EXPECT_EQ(m_record.Values(), (std::vector<int>{1, 9, 1, 1}));

    int messages = 0;
    int severity;
    while (const char16_t* line = LogQueuePop(log, &severity)) {
        if (StrStr(line, u"ExeTimer: negative sleep from ")) {
            ++messages;
            EXPECT_EQ(severity, 2);
        }
    }
    LogQueueClose(log);
    EXPECT_EQ(messages, 1);
}

TEST_F(ExeTimerTest, SetDue) {
    struct Case {
        int armed; // delay at creation, -1 disarmed
        int delay; // ExeTimerSetDue
        unsigned flags;
        int expected; // ms after the change when the timer runs; -1 never
    } cases[] = {
        {100, 500, EXE_TIMER_EARLIER_ONLY, 100},
        {100, 50, EXE_TIMER_EARLIER_ONLY, 50},
        {100, EXE_TIMER_STOP, EXE_TIMER_EARLIER_ONLY, 100},
        {EXE_TIMER_STOP, 300, EXE_TIMER_EARLIER_ONLY, 300},
        {100, 500, 0, 500},
        {100, 50, 0, 50},
        {100, EXE_TIMER_STOP, 0, -1},
    };
    int id = 100;
    for (const Case& c : cases) {
        Script& script = NewScript(++id, {});
        ExeTimerNode* node = Create(&script, c.armed);
        ExeTimerSetDue(node, c.delay, c.flags);
        const int runAt = c.expected < 0 ? 1000 : c.expected;
        Advance(runAt - 1);
        RunSentinel(9);
        EXPECT_EQ(script.runs, 0) << "case " << id << " ran early";
        Advance(1);
        RunSentinel(9);
        EXPECT_EQ(script.runs, c.expected < 0 ? 0 : 1) << "case " << id;
    }
}

TEST_F(ExeTimerTest, ProcedureRunsWithItsContextAndFindsItsNode) {
    struct Probe {
        PropContext context = {};
        ExeTimerNode* node = nullptr;
        bool contextCurrent = false;
        bool nodeWritten = false;
        TestRecord record;
    } probe;
    auto proc = [](void* param) -> int {
        auto* p = static_cast<Probe*>(param);
        p->contextCurrent = PropContextGet() == &p->context;
        p->nodeWritten = p->node != nullptr;
        p->record.Add(1);
        return EXE_TIMER_STOP;
    };
    ExeTimerCreate(&probe.node, proc, 0, &probe, &probe.context);
    ASSERT_TRUE(probe.record.WaitCount(1));
    EXPECT_TRUE(probe.contextCurrent);
    EXPECT_TRUE(probe.nodeWritten);
    m_nodes.push_back(probe.node);
}

TEST_F(ExeTimerTest, DeleteWithWaitReturnsAfterTheProcedure) {
    struct Probe {
        TestGate entered;
        TestGate release;
        std::atomic<bool> done{false};
    } probe;
    auto proc = [](void* param) -> int {
        auto* p = static_cast<Probe*>(param);
        p->entered.Open();
        p->release.Wait();
        p->done = true;
        return 0;
    };
    ExeTimerNode* node;
    ExeTimerCreate(&node, proc, 0, &probe, nullptr);
    ASSERT_TRUE(probe.entered.Wait());
    bool doneAtReturn = false;
    std::thread deleter([&] {
        ExeTimerDelete(node, EXE_TIMER_DELETE_WAIT);
        doneAtReturn = probe.done;
    });
    probe.release.Open();
    deleter.join();
    EXPECT_TRUE(doneAtReturn) << "ExeTimerDelete returned while the procedure ran";
}

TEST_F(ExeTimerTest, DeleteFromItsOwnProcedure) {
    struct Probe {
        ExeTimerNode* node = nullptr;
        TestRecord record;
    } probe;
    auto proc = [](void* param) -> int {
        auto* p = static_cast<Probe*>(param);
        ExeTimerDelete(p->node, EXE_TIMER_DELETE_WAIT); // must not wait for itself
        p->record.Add(1);
        return 0;
    };
    ExeTimerCreate(&probe.node, proc, 0, &probe, nullptr);
    ASSERT_TRUE(probe.record.WaitCount(1));
    RunSentinel(9); // the node was freed before it could run again
    EXPECT_EQ(probe.record.Count(), 1u);
}

TEST_F(ExeTimerTest, FatalMisuse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Script& a = NewScript(1, {EXE_TIMER_STOP});
    EXPECT_DEATH(
        {
            ExeTimerNode* node;
            ExeRunIdleProcs(0, 1); // a worker after its idle procedures
            ExeTimerCreate(&node, ScriptProc, EXE_TIMER_STOP, &a, nullptr);
            ExeTimerDelete(node, EXE_TIMER_DELETE_WAIT);
        },
        "Assertion: AssertCanWait\n");
    EXPECT_DEATH(
        {
            // A held timer thread keeps the first deletion from being processed.
            TestGate gate;
            auto hold = [](void* param) -> int {
                static_cast<TestGate*>(param)->Wait();
                return EXE_TIMER_STOP;
            };
            ExeTimerNode* holder;
            ExeTimerNode* node;
            ExeTimerCreate(&holder, hold, 0, &gate, nullptr);
            ExeTimerCreate(&node, ScriptProc, EXE_TIMER_STOP, &a, nullptr);
            ExeTimerDelete(node, 0);
            ExeTimerDelete(node, 0);
        },
        "Assertion: !timer->deleteLink.IsLinked\\(\\)\n");
    EXPECT_DEATH(
        {
            ExeTimerNode* node;
            ExeTimerCreate(&node, ScriptProc, 1000, &a, nullptr);
            ExeTimerShutdown(IO_WAIT_INFINITE);
        },
        "Assertion: !s_timerProcs.Root\\(\\)\n");
    EXPECT_DEATH(
        {
            ExeIdleProcAdd([](uint32_t, unsigned) { return EXE_IDLE_NO_WISH; });
            ExeTimerShutdown(IO_WAIT_INFINITE);
        },
        "Assertion: !s_idleProcs.Count\\(\\)\n");
}

namespace {

// Idle procedures answer only calls with this worker number; the workers that the first
// ExeIdleProcAdd starts get "no wish" and go back to sleep.
constexpr unsigned TEST_WORKER = 7;

TestRecord* s_idleRecord;

uint32_t IdleA(uint32_t now, unsigned worker);
uint32_t IdleB(uint32_t now, unsigned worker);
uint32_t IdleC(uint32_t now, unsigned worker);

uint32_t IdleA(uint32_t now, unsigned worker) {
    if (worker != TEST_WORKER)
        return EXE_IDLE_NO_WISH;
    s_idleRecord->Add(1);
    EXPECT_EQ(now, 1234u);
    EXPECT_EQ(PropContextGet(), nullptr);
    ExeAssertCanWait(); // idle procedures may wait
    // Changes take effect at the next run: this run goes on with its copy.
    ExeIdleProcRemove(IdleA);
    ExeIdleProcRemove(IdleB);
    ExeIdleProcAdd(IdleC);
    return 40;
}

uint32_t IdleB(uint32_t, unsigned worker) {
    if (worker != TEST_WORKER)
        return EXE_IDLE_NO_WISH;
    s_idleRecord->Add(2);
    return 25;
}

uint32_t IdleC(uint32_t, unsigned worker) {
    if (worker != TEST_WORKER)
        return EXE_IDLE_NO_WISH;
    s_idleRecord->Add(3);
    return EXE_IDLE_NO_WISH;
}

} // namespace

TEST(ExeIdle, RunIdleProcsUsesACopyAndTheSmallestResult) {
    TestRecord record;
    s_idleRecord = &record;
    EXPECT_EQ(ExeRunIdleProcs(1234, TEST_WORKER), EXE_IDLE_NO_WISH);
    ExeIdleProcAdd(IdleA);
    ExeIdleProcAdd(IdleB);
    PropContext context = {};
    PropContextSet(&context);
    EXPECT_EQ(ExeRunIdleProcs(1234, TEST_WORKER), 25u);
    EXPECT_EQ(PropContextGet(), nullptr) << "the context stays current after idle procedures";
    EXPECT_EQ(ExeRunIdleProcs(1234, TEST_WORKER), EXE_IDLE_NO_WISH);
    EXPECT_EQ(record.Values(), (std::vector<int>{1, 2, 3}));
    ExeIdleProcRemove(IdleC);
    ExeSetCanWait(true);
    ExeIoShutdown();
}
