// The terrain's five task queues. Every task carries the key (generation) of the change that
// queued it; the queue whose head has the oldest key runs first, kind by kind, so the chunks
// of one generation are finished together.
#pragma once

#include "base/rtl/list.h"

#include <cstdint>

enum TerrainTaskKind : uint32_t {
    TASK_BUILD,
    TASK_PREDECIMATE,
    TASK_DECIMATE,
    TASK_LIGHT,
    TASK_TEXTURE,
    TASKS,
    TASK_NONE = TASKS
};

struct TerrainTask {
    uint32_t key = 0;
    TLink<TerrainTask> link;
    uint32_t x = 0, y = 0;
    uint32_t phase = 0;
    uint32_t texSteps = 0; // the texture task's progress inside a phase
};

struct TerrainTaskQueue {
    TList<TerrainTask> tasks;
    uint32_t count = 0;
    uint32_t headKey = 0; // 0 when empty
};

struct TerrainTaskQueues {
    TerrainTaskQueue queues[TASKS];
    uint32_t activeKey = 0;
    uint32_t activeTask = TASK_NONE;
    uint32_t total = 0;
};

// clang-format off
void         TerrainTaskQueuesCreate(TerrainTaskQueues* q);
void         TerrainTaskQueuesDestroy(TerrainTaskQueues* q);
void         TerrainTaskEnqueue(TerrainTaskQueues* q, uint32_t kind, uint32_t key, uint32_t x,
                                uint32_t y); // every kind but the decimate task
void         TerrainTaskEnqueueDecimate(TerrainTaskQueues* q, uint32_t kind, uint32_t key);
TerrainTask* TerrainTaskHead(const TerrainTaskQueues* q, uint32_t kind); // null when empty
void         TerrainTaskFinishHead(TerrainTaskQueues* q, uint32_t kind);
void         TerrainTaskCancel(TerrainTaskQueues* q, uint32_t kind, uint32_t x, uint32_t y);
void         TerrainTaskAdvance(TerrainTaskQueues* q);
void         TerrainTaskChoose(TerrainTaskQueues* q);
uint32_t     TerrainTaskCurrentKey(TerrainTaskQueues* q);
// clang-format on
