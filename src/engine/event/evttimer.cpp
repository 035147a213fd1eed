// Game-time timers: a heap of nodes ordered by due game time. A timer runs once; its node is
// freed before its handler is called, so the handler may add or remove timers freely.
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "engine/event/evtint.h"

namespace {

// 8: the payload bytes the timer event id has always declared.
constexpr EventDispatchRecord TIMER_RECORD = {0, EVENT_TIMER, 8, nullptr, nullptr};

// Seconds as whole ms, truncated toward zero and kept inside the signed clock range.
int32_t SecondsToMs(float seconds) {
    const float ms = seconds * 1000.0f;
    if (!(ms > -2147483520.0f))
        return ms != ms ? 0 : INT32_MIN;
    if (ms > 2147483520.0f)
        return INT32_MAX;
    return int32_t(ms);
}

void FreeNode(EventTimerNode* node) {
    node->~EventTimerNode();
    MemFree(node);
}

} // namespace

const EventDispatchRecord* EventTimerDispatchRecord() {
    return &TIMER_RECORD;
}

EventTimerHeap::EventTimerHeap() {
    heap.SetLinkOffset(LINK_OFFSET(EventTimerNode, priority));
}

EventTimerHeap::~EventTimerHeap() {
    while (EventTimerNode* node = heap.Pop())
        FreeNode(node);
}

void EventTimerHeapAdd(EventTimerHeap* heap, uint32_t now, float seconds, EventHandler proc,
                       uintptr_t parameter) {
    ASSERTMSG(proc, "handler");
    EventTimerNode* node = new (MEMALLOC(sizeof(EventTimerNode), 0)) EventTimerNode;
    node->proc = proc;
    node->parameter = parameter;
    node->added = now;
    node->priority.m_value = now + uint32_t(SecondsToMs(seconds));
    heap->heap.Add(node);
}

void EventTimerHeapRemove(EventTimerHeap* heap, EventHandler proc, uintptr_t parameter) {
    for (unsigned i = 0; i < heap->heap.Count(); ++i) {
        EventTimerNode* node = heap->heap[i];
        if (node->proc == proc && node->parameter == parameter) {
            heap->heap.Remove(i);
            FreeNode(node);
            return;
        }
    }
}

void EventTimerHeapRun(EventTimerHeap* heap, uint32_t now) {
    while (EventTimerNode* node = heap->heap.Top()) {
        if (int32_t(node->priority.m_value - now) > 0)
            break;
        heap->heap.Pop();
        const EventHandler proc = node->proc;
        const uint32_t sinceAdded = now - node->added;
        const EventTimerPayload payload = {node->parameter, float(sinceAdded) / 1000.0f,
                                           float(sinceAdded)};
        FreeNode(node);
        ASSERTMSG(proc, "handler");
        proc(&TIMER_RECORD, &payload);
    }
}

bool EventTimerHeapPeek(EventTimerHeap* heap, uint32_t* due) {
    EventTimerNode* node = heap->heap.Top();
    if (!node)
        return false;
    *due = node->priority.m_value;
    return true;
}
