// Handler lists, one per event id, ordered by descending priority with equal priorities in
// registration order. A dispatch walks its list behind a cursor node of its own, so handlers
// may add or remove handlers (themselves included) while they are called.
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "engine/event/evtint.h"

namespace {

constexpr uint32_t MARKER_HANDLER = 0;
constexpr uint32_t MARKER_CURSOR = 1;

} // namespace

EventHandlerTable::EventHandlerTable() {
    for (TList<EventHandlerNode>& list : lists)
        list.SetLinkOffset(LINK_OFFSET(EventHandlerNode, link));
}

EventHandlerTable::~EventHandlerTable() {
    for (TList<EventHandlerNode>& list : lists) {
        while (EventHandlerNode* node = list.Head()) {
            // A cursor belongs to a dispatch still on the stack; it is not ours to free.
            list.Unlink(node);
            if (node->marker == MARKER_HANDLER) {
                node->~EventHandlerNode();
                MemFree(node);
            }
        }
    }
}

EventHandlerNode* EventHandlerAdd(EventHandlerTable* table, uint32_t id, EventHandler proc,
                                  int32_t priority) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    ASSERTMSG(proc, "handler");
    EventHandlerNode* node = new (MEMALLOC(sizeof(EventHandlerNode), 0)) EventHandlerNode;
    node->marker = MARKER_HANDLER;
    node->proc = proc;
    node->priority = priority;
    TList<EventHandlerNode>& list = table->lists[id];
    for (EventHandlerNode* at = list.Head(); at; at = list.Next(at)) {
        if (at->marker == MARKER_HANDLER && at->priority < priority) {
            list.Link(node, LIST_LINK_BEFORE, at);
            return node;
        }
    }
    list.LinkTail(node);
    return node;
}

void EventHandlerRemove(EventHandlerTable* table, uint32_t id, EventHandler proc) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    TList<EventHandlerNode>& list = table->lists[id];
    for (EventHandlerNode* at = list.Head(); at; at = list.Next(at)) {
        if (at->marker == MARKER_HANDLER && at->proc == proc) {
            list.Unlink(at);
            at->~EventHandlerNode();
            MemFree(at);
            return;
        }
    }
}

void EventDispatch(EventHandlerTable* table, uint32_t mode, uint32_t id, uint32_t bytes,
                   const void* payload, void* extra) {
    ASSERTMSG(id < EVENTS, "id < arrsize(m_handler)");
    uint32_t stop = 0;
    const EventDispatchRecord record = {mode, id, bytes, &stop, extra};
    TList<EventHandlerNode>& list = table->lists[id];
    EventHandlerNode cursor;
    cursor.marker = MARKER_CURSOR;
    cursor.proc = nullptr;
    cursor.priority = 0;
    list.LinkHead(&cursor);
    for (;;) {
        EventHandlerNode* node = list.Next(&cursor);
        // Another cursor: an outer dispatch of this id goes on from there.
        if (!node || node->marker == MARKER_CURSOR)
            break;
        list.Link(&cursor, LIST_LINK_AFTER, node);
        node->proc(&record, payload);
        if (stop)
            break;
    }
    list.Unlink(&cursor);
}
