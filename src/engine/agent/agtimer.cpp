// Each world's clock and its queue of timers: a min-heap by due time (signed difference,
// so the clock may wrap), ties broken by key. Timers due now fire before the clock moves,
// and every fire is preceded by a delivery of the notifications queued so far.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agint.h"

AgentTimer::~AgentTimer() {
    if (m_queue)
        m_queue->Remove(m_heapIndex);
}

AgentTimerQueue::AgentTimerQueue() {
    m_heap.SetGrowChunk(64);
}

bool AgentTimerQueue::Before(const Entry& a, const Entry& b) {
    const int32_t diff = int32_t(a.targetMs - b.targetMs);
    return diff < 0 || (diff == 0 && a.key < b.key);
}

void AgentTimerQueue::Place(const Entry& entry, unsigned index) {
    m_heap[index] = entry;
    entry.timer->m_queue = this;
    entry.timer->m_heapIndex = index;
}

void AgentTimerQueue::SiftUp(Entry entry, unsigned index) {
    while (index) {
        const unsigned parent = (index - 1) / 2;
        if (!Before(entry, m_heap[parent]))
            break;
        Place(m_heap[parent], index);
        index = parent;
    }
    Place(entry, index);
}

void AgentTimerQueue::SiftDown(Entry entry, unsigned index) {
    const unsigned count = m_heap.Count();
    for (;;) {
        const unsigned left = 2 * index + 1;
        if (left >= count)
            break;
        // The right child only when strictly earlier.
        const unsigned earlier =
            left + 1 < count && Before(m_heap[left + 1], m_heap[left]) ? left + 1 : left;
        if (!Before(m_heap[earlier], entry))
            break;
        Place(m_heap[earlier], index);
        index = earlier;
    }
    Place(entry, index);
}

int32_t AgentTimerQueue::Insert(AgentTimer* timer) {
    ASSERT(!timer->IsLinked());
    const Entry entry = {timer->m_targetMs, timer->m_key, timer};
    m_heap.Add(entry);
    SiftUp(entry, m_heap.Count() - 1);
    // A timer left behind by the fire limit may be overdue; it fires on the next advance.
    return int32_t(timer->m_targetMs - m_time);
}

// Removal at the top, the usual case: the hole runs down to a leaf along the earlier
// children, then the entry climbs back while its parent does not come before it. It ends
// where the plain sift-down would (the children along the path never come before their
// parents), with one comparison a level instead of two.
void AgentTimerQueue::SiftDownFromTop(Entry entry) {
    Entry* heap = m_heap.Ptr();
    const unsigned count = m_heap.Count();
    unsigned index = 0;
    for (unsigned left = 1; left < count; left = 2 * index + 1) {
        // The grandchildren's four entries, one level ahead of the misses they would cost.
        if (4 * index + 6 < count)
            __builtin_prefetch(&heap[4 * index + 3]), __builtin_prefetch(&heap[4 * index + 6]);
        const unsigned earlier =
            left + 1 < count && Before(heap[left + 1], heap[left]) ? left + 1 : left;
        const Entry moved = heap[earlier];
        heap[index] = moved;
        moved.timer->m_heapIndex = index;
        index = earlier;
    }
    while (index) {
        const unsigned parent = (index - 1) / 2;
        if (Before(heap[parent], entry))
            break;
        const Entry moved = heap[parent];
        heap[index] = moved;
        moved.timer->m_heapIndex = index;
        index = parent;
    }
    Place(entry, index);
}

void AgentTimerQueue::Remove(unsigned index) {
    ASSERT(index < m_heap.Count());
    AgentTimer* removed = m_heap[index].timer;
    removed->m_queue = nullptr;
    removed->m_heapIndex = 0;
    const Entry last = m_heap.Pop();
    if (index == m_heap.Count())
        return;
    if (!index)
        SiftDownFromTop(last);
    else if (Before(last, m_heap[(index - 1) / 2]))
        SiftUp(last, index);
    else
        SiftDown(last, index);
}

void AgentTimerQueue::Unlink(AgentTimer* timer) {
    if (timer->m_queue == this)
        Remove(timer->m_heapIndex);
}

void AgentTimerQueue::Reinsert(AgentTimer* timer) {
    Unlink(timer);
    Insert(timer);
}

void AgentTimerQueue::SetTime(uint32_t ms) {
    const uint32_t shift = ms - m_time;
    for (Entry& entry : m_heap) {
        entry.targetMs += shift;
        entry.timer->m_targetMs += shift;
    }
    m_time = ms;
    m_timeSet = 1;
}

void AgentTimerQueue::UnlinkAll() {
    for (Entry& entry : m_heap) {
        entry.timer->m_queue = nullptr;
        entry.timer->m_heapIndex = 0;
    }
    m_heap.Shrink(0);
}

namespace {

void Fire(AgentTimerQueue* queue) {
    AgentTimer* head = queue->Top();
    queue->Remove(0);
    head->OnTimer();
}

} // namespace

int32_t AgentTimerQueue::Advance(int32_t elapsedMs) {
    ASSERT(elapsedMs >= 0);
    ASSERT(!m_advancing);
    m_advancing = 1;
    AgentContext* context = AgentGetContext();
    uint32_t reps = 0;
    for (;;) {
        context->notifyQueue.Flush();
        // The update queue of queued agent messages stays empty in this client: its poll
        // never reports work, so it is not consulted here.
        if (!m_heap.Count())
            break;
        const int32_t delay = int32_t(m_heap[0].targetMs - m_time);
        if (delay <= 0) {
            ++reps;
            m_errorRepsAtTime = reps >= AGENT_TIMER_REPS_WARN;
            // A timer that keeps rescheduling itself at one time would loop for ever: the
            // rest fire on the next advance and the clock still moves.
            if (reps >= AGENT_TIMER_REPS_LIMIT) {
                if (!m_repsReported)
                    LogMsgA(2, "Agent timers: %u fires at time %u, the rest wait", reps, m_time);
                m_repsReported = true;
                break;
            }
            Fire(this);
            continue;
        }
        if (elapsedMs < delay)
            break;
        m_time += uint32_t(delay);
        elapsedMs -= delay;
        reps = 0;
        Fire(this);
    }
    if (elapsedMs) {
        m_time += uint32_t(elapsedMs);
        m_errorRepsAtTime = 0;
    }
    m_advancing = 0;
    if (!m_heap.Count())
        return -1;
    const int32_t next = int32_t(m_heap[0].targetMs - m_time);
    return next > 0 ? next : 1;
}

void AgentTimerSetTarget(AgentTimer* timer, uint32_t ms) {
    timer->m_targetMs = ms;
    AgentTimerQueue* queue =
        timer->m_queue ? timer->m_queue : &AgentGetContext()->world[WORLD_SYNC].timerQueue;
    queue->Reinsert(timer);
}

void AgentTimerQueueRemove(AgentTimerQueue* queue, uint32_t index) {
    queue->Remove(index);
}
