// Task queues: the choice of the active queue by the oldest head key.
#include "engine/map/terrain/trntask.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <cstddef>

namespace {

// Choose starts its search from this value and takes only lower head keys, so a task's key has to
// stay below it to be run.
constexpr uint32_t NO_KEY = 0xFFFFFFFF;

// True when the queue has nothing to run for activeKey. The count is tested first because the
// headKey of 0 in an empty queue would match an activeKey of 0.
bool Waiting(const TerrainTaskQueues* q, uint32_t kind) {
    const TerrainTaskQueue& queue = q->queues[kind];
    return !queue.count || queue.headKey != q->activeKey;
}

void Append(TerrainTaskQueues* q, uint32_t kind, TerrainTask* task) {
    TerrainTaskQueue& queue = q->queues[kind];
    // Tasks join at the tail, so the head key changes only if the queue was empty.
    if (!queue.count)
        queue.headKey = task->key;
    queue.tasks.LinkTail(task);
    ++queue.count;
    ++q->total;
}

// Frees the task, wherever it stands in the queue. The head key is read afresh because the removed
// task may have been the head.
void Remove(TerrainTaskQueues* q, uint32_t kind, TerrainTask* task) {
    TerrainTaskQueue& queue = q->queues[kind];
    queue.tasks.Unlink(task);
    delete task;
    --queue.count;
    --q->total;
    TerrainTask* head = queue.tasks.Head();
    queue.headKey = head ? head->key : 0;
}

} // namespace

void TerrainTaskQueuesCreate(TerrainTaskQueues* q) {
    for (TerrainTaskQueue& queue : q->queues) {
        // The list finds the link by its offset inside the task, so this must come before the
        // first LinkTail.
        queue.tasks.SetLinkOffset(int(offsetof(TerrainTask, link)));
        queue.count = queue.headKey = 0;
    }
    q->activeKey = 0;
    q->activeTask = TASK_NONE;
    q->total = 0;
}

void TerrainTaskQueuesDestroy(TerrainTaskQueues* q) {
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        while (TerrainTask* task = q->queues[kind].tasks.Head())
            Remove(q, kind, task);
        ASSERTMSG(!q->queues[kind].tasks.Head(), "!m_queue.Head()");
    }
    q->activeTask = TASK_NONE;
    q->activeKey = 0;
}

void TerrainTaskEnqueue(TerrainTaskQueues* q, uint32_t kind, uint32_t key, uint32_t x, uint32_t y) {
    if (kind >= TASKS || kind == TASK_DECIMATE)
        FATAL("No valid case for switch variable 'taskType'");
    // The queue owns the task from Append until Remove. activeTask is left alone: an idle set
    // makes its choice later, in TerrainTaskCurrentKey.
    TerrainTask* task = new TerrainTask;
    task->key = key;
    task->x = x;
    task->y = y;
    Append(q, kind, task);
}

void TerrainTaskEnqueueDecimate(TerrainTaskQueues* q, uint32_t kind, uint32_t key) {
    ASSERTMSG(kind == TASK_DECIMATE, "taskType == TASK_DECIMATE");
    TerrainTask* task = new TerrainTask;
    task->key = key;
    Append(q, kind, task);
}

TerrainTask* TerrainTaskHead(const TerrainTaskQueues* q, uint32_t kind) {
    return q->queues[kind].tasks.Head();
}

// Advance steps activeTask whatever kind was passed, so kind has to be the active queue.
void TerrainTaskFinishHead(TerrainTaskQueues* q, uint32_t kind) {
    TerrainTask* head = q->queues[kind].tasks.Head();
    if (!head)
        return;
    Remove(q, kind, head);
    if (Waiting(q, kind))
        TerrainTaskAdvance(q);
}

void TerrainTaskCancel(TerrainTaskQueues* q, uint32_t kind, uint32_t x, uint32_t y) {
    TerrainTaskQueue& queue = q->queues[kind];
    for (TerrainTask* task = queue.tasks.Head(); task;) {
        // Read before Remove can free the task.
        TerrainTask* next = queue.tasks.Next(task);
        if (task->x == x && task->y == y) {
            Remove(q, kind, task);
            if (kind == q->activeTask && Waiting(q, kind))
                TerrainTaskAdvance(q);
        }
        task = next;
    }
}

// Moves forward to the next kind whose head has activeKey. With key 7 active in queue 1, queue 2
// empty and queue 3 headed by 7, it stops at 3. Past the last kind a new key is chosen.
void TerrainTaskAdvance(TerrainTaskQueues* q) {
    ASSERTMSG(q->activeTask < TASKS, "m_activeTask < TASKS");
    ++q->activeTask;
    while (q->activeTask < TASK_NONE && Waiting(q, q->activeTask))
        ++q->activeTask;
    ASSERTMSG(q->activeTask <= TASK_NONE, "m_activeTask <= TASK_NONE");
    if (q->activeTask != TASK_NONE)
        return;
    if (!q->total)
        q->activeKey = 0;
    else
        TerrainTaskChoose(q);
}

// Equal keys go to the lowest kind, because later queues must be strictly below the best: heads 9,
// 7 and 7 in queues 0, 3 and 4 give queue 3 with key 7.
void TerrainTaskChoose(TerrainTaskQueues* q) {
    if (!q->total) {
        q->activeKey = 0;
        return;
    }
    uint32_t best = TASK_NONE, bestKey = NO_KEY;
    for (uint32_t kind = 0; kind < TASKS; ++kind) {
        const TerrainTaskQueue& queue = q->queues[kind];
        if (!queue.count)
            continue;
        // Queue 0 is taken at any key but the largest; later ones only below the best.
        if ((kind == 0 && queue.headKey != NO_KEY) || (kind && queue.headKey < bestKey)) {
            best = kind;
            bestKey = queue.headKey;
        }
    }
    ASSERTMSG(best != TASK_NONE, "bestTask != TASK_NONE");
    q->activeTask = best;
    q->activeKey = bestKey;
}

uint32_t TerrainTaskCurrentKey(TerrainTaskQueues* q) {
    if (q->total && q->activeTask == TASK_NONE)
        TerrainTaskChoose(q);
    return q->activeKey;
}
