// Each world's clock and its queue of timers: a min-heap by due time (signed difference,
// so the clock may wrap), ties broken by key. Timers due now fire before the clock moves,
// and every fire is preceded by a delivery of the notifications queued so far.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agint.h"

AgentTimerQueue::AgentTimerQueue() {
    m_heap.SetLinkOffset(0);
    m_heap.SetGrowChunk(64);
}

int32_t AgentTimerQueue::Insert(AgentTimer* timer) {
    ASSERT(!timer->IsLinked());
    m_heap.Add(timer);
    // A timer left behind by the fire limit may be overdue; it fires on the next advance.
    return int32_t(timer->m_targetMs - m_time);
}

void AgentTimerQueue::Remove(unsigned index) {
    m_heap.Remove(index);
}

void AgentTimerQueue::Reinsert(AgentTimer* timer) {
    if (timer->IsLinked())
        m_heap.Unlink(timer);
    Insert(timer);
}

void AgentTimerQueue::SetTime(uint32_t ms) {
    const uint32_t shift = ms - m_time;
    for (unsigned i = 0; i < m_heap.Count(); ++i)
        m_heap[i]->m_targetMs += shift;
    m_time = ms;
    m_timeSet = 1;
}

void AgentTimerQueue::UnlinkAll() {
    m_heap.Clear();
}

namespace {

void Fire(AgentTimerQueue* queue) {
    AgentTimer* head = static_cast<AgentTimer*>(queue->m_heap.Remove(0));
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
        const AgentTimerLink* head = m_heap.Top();
        if (!head)
            break;
        const int32_t delay = int32_t(head->m_targetMs - m_time);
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
    const AgentTimerLink* head = m_heap.Top();
    if (!head)
        return -1;
    const int32_t next = int32_t(head->m_targetMs - m_time);
    return next > 0 ? next : 1;
}

void AgentTimerSetTarget(AgentTimer* timer, uint32_t ms) {
    timer->m_targetMs = ms;
    if (timer->IsLinked()) {
        AgentTimerHeap* heap = static_cast<AgentTimerHeap*>(timer->m_ownerQueue);
        heap->Unlink(timer);
        heap->Add(timer);
        return;
    }
    AgentGetContext()->world[WORLD_SYNC].timerQueue.Insert(timer);
}

void AgentTimerQueueRemove(AgentTimer* timer) {
    if (!timer->IsLinked())
        return;
    static_cast<AgentTimerHeap*>(timer->m_ownerQueue)->Unlink(timer);
}
