// The timer queue as each world's clock: order of equal due times, timers added at the
// current time, moving the clock, and the fire limit at one time value.
#include "engine/agent/agtest.h"

namespace {

using agtest::AgentTest;

struct Probe : AgentTimer {
    std::vector<std::string>* fired = nullptr;
    std::string name;
    AgentTimerQueue* queue = nullptr;
    Probe* addOnFire = nullptr; // queued at the current time when this one fires
    unsigned refire = 0;        // fires again at the same time this many times
    void OnTimer() override {
        fired->push_back(name + "@" + std::to_string(queue->Time()));
        if (addOnFire) {
            addOnFire->m_targetMs = queue->Time();
            queue->Insert(addOnFire);
        }
        if (refire) {
            --refire;
            queue->Insert(this);
        }
    }
};

class AgentTimerTest : public AgentTest {
protected:
    AgentTimerQueue& Queue() { return AgentGetContext()->world[WORLD_PREDICTED].timerQueue; }
    Probe* Make(const char* name, uint32_t due, uint32_t key) {
        m_probes.emplace_back(new Probe);
        Probe* probe = m_probes.back().get();
        probe->fired = &m_fired;
        probe->name = name;
        probe->queue = &Queue();
        probe->m_targetMs = due;
        probe->m_key = key;
        return probe;
    }
    std::vector<std::unique_ptr<Probe>> m_probes;
    std::vector<std::string> m_fired;
};

TEST_F(AgentTimerTest, EqualDueTimesFireByKeyAndNewOnesAtTheCurrentTimeFireBeforeTheClockMoves) {
    Queue().Insert(Make("c", 100, 9));
    Queue().Insert(Make("a", 100, 2));
    Queue().Insert(Make("late", 150, 1));
    Probe* b = Make("b", 100, 5);
    b->addOnFire = Make("added", 0, 7);
    Queue().Insert(b);
    EXPECT_EQ(Queue().Advance(120), 30) << "the next due timer is 30 ms away";
    EXPECT_EQ(m_fired, (std::vector<std::string>{"a@100", "b@100", "added@100", "c@100"}));
    EXPECT_EQ(Queue().Time(), 120u);
    EXPECT_EQ(Queue().Advance(30), -1) << "nothing left queued";
}

TEST_F(AgentTimerTest, SetTimeKeepsEachTimersDistanceToTheClock) {
    Queue().Advance(1000);
    Probe* probe = Make("p", 1500, 1);
    Queue().Insert(probe);
    Queue().SetTime(5000);
    EXPECT_EQ(probe->GetTargetMs(), 5500u);
    EXPECT_EQ(Queue().m_timeSet, 1u);
}

TEST_F(AgentTimerTest, SetTargetQueuesOnTheSynchronisedClockAndResorts) {
    Probe* probe = Make("p", 0, 1);
    AgentTimerSetTarget(probe, 300);
    AgentTimerQueue& sync = AgentGetContext()->world[WORLD_SYNC].timerQueue;
    ASSERT_TRUE(probe->IsLinked());
    EXPECT_EQ(sync.Count(), 1u);
    AgentTimerSetTarget(probe, 200);
    EXPECT_EQ(sync.Count(), 1u) << "re-sorted, not added twice";
    EXPECT_EQ(sync.Advance(250), -1);
    AgentTimerSetTarget(probe, 400);
    AgentTimerQueueRemove(probe->m_queue, probe->m_heapIndex);
    EXPECT_FALSE(probe->IsLinked());
    AgentTimerSetTarget(probe, 500);
    m_probes.clear(); // a queued timer leaves its queue when destroyed
    EXPECT_EQ(sync.Count(), 0u);
}

TEST_F(AgentTimerTest, ATimerThatKeepsFiringAtOneTimeWaitsForTheNextAdvance) {
    // Without the limit the 4096th fire at one time value ended the program.
    Probe* probe = Make("p", 10, 1);
    probe->refire = 5000;
    Queue().Insert(probe);
    Queue().Advance(20);
    EXPECT_EQ(m_fired.size(), 4096u) << "the first fire at a time value and 4095 repeats";
    EXPECT_EQ(Queue().Time(), 20u) << "the clock still advances";
    const auto log = TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("fires at time"), std::string::npos);
    Queue().Advance(0);
    Queue().Advance(0);
    EXPECT_EQ(m_fired.size(), 5001u) << "the rest fired on the next advances";
    EXPECT_EQ(TakeLog().size(), 0u) << "logged once";
}

// The plain binary heap the queue's order is defined by: a timer rises while strictly
// before its parent; a removal refills the hole with the last entry, which rises or sinks
// toward the earlier child (the right one only when strictly earlier).
struct ModelHeap {
    std::vector<const Probe*> heap;
    static bool Before(const Probe* a, const Probe* b) {
        const int32_t diff = int32_t(a->m_targetMs - b->m_targetMs);
        return diff < 0 || (diff == 0 && a->m_key < b->m_key);
    }
    void Up(size_t i) {
        for (; i && Before(heap[i], heap[(i - 1) / 2]); i = (i - 1) / 2)
            std::swap(heap[i], heap[(i - 1) / 2]);
    }
    void Down(size_t i) {
        for (size_t left = 2 * i + 1; left < heap.size(); left = 2 * i + 1) {
            const size_t c =
                left + 1 < heap.size() && Before(heap[left + 1], heap[left]) ? left + 1 : left;
            if (!Before(heap[c], heap[i]))
                break;
            std::swap(heap[i], heap[c]);
            i = c;
        }
    }
    void Insert(const Probe* p) {
        heap.push_back(p);
        Up(heap.size() - 1);
    }
    void Remove(size_t i) {
        heap[i] = heap.back();
        heap.pop_back();
        if (i == heap.size())
            return;
        if (i && Before(heap[i], heap[(i - 1) / 2]))
            Up(i);
        else
            Down(i);
    }
};

TEST_F(AgentTimerTest, TimersWithEqualDueTimesAndKeysLeaveInThePlainHeapsOrder) {
    // Few distinct due times and keys: many timers tie completely, so only the heap's shape
    // decides their order, and removals from the middle reshape it.
    ModelHeap model;
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 400; ++i) {
        Probe* probe = Make("t", 1000 + next() % 4, next() % 3);
        Queue().Insert(probe);
        model.Insert(probe);
        if (i % 7 == 6) {
            const unsigned at = next() % Queue().Count();
            ASSERT_EQ(Queue().m_heap[at].timer, model.heap[at]) << "insert " << i;
            Queue().Remove(at);
            model.Remove(at);
        }
    }
    while (Queue().Count()) {
        ASSERT_EQ(Queue().Top(), model.heap[0]) << Queue().Count() << " left";
        Queue().Remove(0);
        model.Remove(0);
    }
}

} // namespace
