// Send queues: the connections that sent since the last flush, in the order of their
// latest send, flushed together so that a frame's small messages leave in one write each.
#include <limits>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "base/rtl/rtltime.h"
#include "net/msg/msgint.h"

struct MsgQueue {
    MsgConn* head; // pending list
    MsgConn* tail;
    MsgConn* members; // every joined connection, so none keeps a freed queue
    uint32_t lastFlush;
    uint32_t period;
};

MsgQueue* MsgQueueCreate(uint32_t periodMs) {
    MsgQueue* queue = static_cast<MsgQueue*>(MemNew(sizeof(MsgQueue)));
    queue->head = queue->tail = queue->members = nullptr;
    queue->period = periodMs;
    // The first flush is due at once.
    queue->lastFlush = TimeGetMs() - periodMs - 1;
    return queue;
}

void MsgQueueSetPeriod(MsgQueue* queue, uint32_t periodMs) {
    ASSERT(queue);
    queue->period = periodMs;
}

float MsgQueueGetTimeToFlush(const MsgQueue* queue) {
    ASSERT(queue);
    if (!queue->head)
        return std::numeric_limits<float>::infinity();
    const int32_t due = int32_t(queue->period + queue->lastFlush - TimeGetMs());
    return float(due) * 0.001f;
}

void MsgQueueLeave(MsgConn* conn) {
    MsgQueue* queue = conn->queue;
    if (!queue)
        return;
    bool linked = queue->head == conn || conn->queuePrev;
    if (linked) {
        (conn->queuePrev ? conn->queuePrev->queueNext : queue->head) = conn->queueNext;
        (conn->queueNext ? conn->queueNext->queuePrev : queue->tail) = conn->queuePrev;
    }
    conn->queuePrev = conn->queueNext = nullptr;
}

void MsgQueueTouch(MsgConn* conn) {
    MsgQueue* queue = conn->queue;
    MsgQueueLeave(conn);
    conn->queuePrev = queue->tail;
    (queue->tail ? queue->tail->queueNext : queue->head) = conn;
    queue->tail = conn;
}

void MsgQueueDetach(MsgConn* conn) {
    MsgQueue* queue = conn->queue;
    if (!queue)
        return;
    MsgQueueLeave(conn);
    (conn->memberPrev ? conn->memberPrev->memberNext : queue->members) = conn->memberNext;
    if (conn->memberNext)
        conn->memberNext->memberPrev = conn->memberPrev;
    conn->memberPrev = conn->memberNext = nullptr;
    conn->queue = nullptr;
}

void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue) {
    ASSERT(conn);
    MsgQueueDetach(conn);
    if (!queue)
        return;
    conn->queue = queue;
    conn->memberNext = queue->members;
    if (queue->members)
        queue->members->memberPrev = conn;
    queue->members = conn;
}

void MsgQueueFlush(MsgQueue* msgQ) {
    ASSERT(msgQ);
    if (!msgQ->head)
        return;
    msgQ->lastFlush = TimeGetMs();
    while (MsgConn* conn = msgQ->head) {
        if (conn->sendBytes)
            MsgConnSendBuffer(conn);
        MsgConnEndFlush(conn);
        MsgQueueLeave(conn);
    }
    // The frame is on its way: the keystream its answers and the next frame take is made
    // now, while the replies travel.
    for (MsgConn* conn = msgQ->members; conn; conn = conn->memberNext)
        MsgConnFillKeystream(conn);
}

void MsgQueueDestroy(MsgQueue* queue) {
    if (!queue)
        return;
    while (MsgConn* conn = queue->members)
        MsgQueueDetach(conn);
    MemDelete(queue);
}
