#include <gtest/gtest.h>

#include <vector>

#include "engine/event/evtint.h"

namespace {

struct Fired {
    uintptr_t parameter;
    float seconds;
    float milliseconds;
    uint32_t id;
    uint32_t bytes;
};

std::vector<Fired> s_fired;
EventTimerHeap* s_heap;
uint32_t s_now;

void Record(const EventDispatchRecord* record, const void* payload) {
    const EventTimerPayload* timer = static_cast<const EventTimerPayload*>(payload);
    s_fired.push_back(
        {timer->parameter, timer->seconds, timer->milliseconds, record->id, record->bytes});
}

// Repeats itself every 100 ms, three times in all.
void Repeat(const EventDispatchRecord* record, const void* payload) {
    Record(record, payload);
    if (s_fired.size() < 3)
        EventTimerHeapAdd(s_heap, s_now, 0.1f, Repeat, 0);
}

void RunAt(EventTimerHeap& heap, uint32_t now) {
    s_heap = &heap;
    s_now = now;
    EventTimerHeapRun(&heap, now);
}

TEST(EventTimer, RunsOnceWhenGameTimeReachesItsDueTime) {
    s_fired.clear();
    EventTimerHeap heap;
    EventTimerHeapAdd(&heap, 1000, 0.5f, Record, 42);
    uint32_t due = 0;
    ASSERT_TRUE(EventTimerHeapPeek(&heap, &due));
    EXPECT_EQ(due, 1500u);
    RunAt(heap, 1499);
    EXPECT_TRUE(s_fired.empty()) << "ran before its due time";
    RunAt(heap, 1516);
    ASSERT_EQ(s_fired.size(), 1u);
    EXPECT_EQ(s_fired[0].parameter, 42u);
    EXPECT_FLOAT_EQ(s_fired[0].seconds, 0.516f);
    EXPECT_FLOAT_EQ(s_fired[0].milliseconds, 516.0f);
    EXPECT_EQ(s_fired[0].id, EVENT_TIMER);
    EXPECT_EQ(s_fired[0].bytes, 8u);
    RunAt(heap, 5000);
    EXPECT_EQ(s_fired.size(), 1u) << "a timer runs once";
    EXPECT_FALSE(EventTimerHeapPeek(&heap, &due));
}

TEST(EventTimer, DueTimesTruncateAndRunInOrder) {
    struct Case {
        float seconds;
        uintptr_t parameter;
    } cases[] = {{0.0199f, 1}, {-1.0f, 2}, {0.0011f, 3}, {2.0f, 4}, {0.0201f, 5}};
    s_fired.clear();
    EventTimerHeap heap;
    // Near the wrap of the game clock: due times compare by signed difference.
    const uint32_t start = 0xFFFFFFF0u;
    for (const Case& c : cases)
        EventTimerHeapAdd(&heap, start, c.seconds, Record, c.parameter);
    RunAt(heap, start + 19);
    std::vector<uintptr_t> order;
    for (const Fired& fired : s_fired)
        order.push_back(fired.parameter);
    // -1000 ms, 1 ms (1.1 truncated), 19 ms (19.9 truncated); 20 ms and 2 s still wait.
    EXPECT_EQ(order, (std::vector<uintptr_t>{2, 3, 1}));
}

TEST(EventTimer, RemoveTakesTheFirstMatchOnly) {
    s_fired.clear();
    EventTimerHeap heap;
    EventTimerHeapAdd(&heap, 0, 1.0f, Record, 7);
    EventTimerHeapAdd(&heap, 0, 1.0f, Record, 7);
    EventTimerHeapAdd(&heap, 0, 1.0f, Record, 8);
    EventTimerHeapRemove(&heap, Record, 7);
    EventTimerHeapRemove(&heap, Repeat, 8); // other handler: nothing
    RunAt(heap, 1000);
    ASSERT_EQ(s_fired.size(), 2u);
    EXPECT_EQ(s_fired[0].parameter + s_fired[1].parameter, 15u);
}

TEST(EventTimer, HandlerMayAddATimerWhileRunning) {
    s_fired.clear();
    EventTimerHeap heap;
    EventTimerHeapAdd(&heap, 0, 0.1f, Repeat, 0);
    RunAt(heap, 100);
    EXPECT_EQ(s_fired.size(), 1u) << "a timer added now for later waits for a later run";
    RunAt(heap, 200);
    RunAt(heap, 300);
    RunAt(heap, 400);
    EXPECT_EQ(s_fired.size(), 3u);
}

} // namespace
