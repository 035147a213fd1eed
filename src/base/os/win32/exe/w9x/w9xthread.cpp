// The two worker threads, their task queue, the main thread's run and quit, and the OS
// operation table. One worker at a time holds the idle-runner role and runs the idle
// procedures; while they ask to run again at once it keeps the role and the other worker
// serves the task queue.
#include <atomic>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/exetime.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "platform/os/osthread.h"

struct W9xWaiter {
    OsEvent* event;
    TLink<W9xWaiter> link;
};

// The key is the task's key; the entry is in the table from queueing until it completes.
struct W9xTaskEntry : CHashKeyDirect {
    W9xTaskObject* object;
    W9xTask* task;
    TList<W9xWaiter> waiters{LINK_OFFSET(W9xWaiter, link)};
    TLink<W9xTaskEntry> link; // in the pending or the running list
    THashLink<W9xTaskEntry> hashLink;
};

namespace {

constexpr unsigned WORKER_COUNT = 2;
// Keys are consecutive and hash to themselves: up to this many queued tasks, each has a slot
// of its own.
constexpr unsigned TASK_TABLE_MAX_SLOTS = 4096;

struct WorkerState {
    CCritSect lock;
    bool destroying = false;
    OsEvent* destroyEvent = nullptr;  // manual reset
    OsEvent* signalEvent = nullptr;   // auto reset
    OsEvent* shutdownEvent = nullptr; // manual reset
    OsEvent* drainedEvent = nullptr;  // manual reset: set while no task is queued
    OsThread* workers[WORKER_COUNT] = {};
    uint32_t lastKey = 0;
    TList<W9xTaskEntry> pending{LINK_OFFSET(W9xTaskEntry, link)};
    TList<W9xTaskEntry> running{LINK_OFFSET(W9xTaskEntry, link)};
    THash<W9xTaskEntry, CHashKeyDirect> tasks{LINK_OFFSET(W9xTaskEntry, hashLink)}; // by key
    std::atomic<int32_t> idleRunners{-1};
};

// Never destroyed, and its events live as long: ExeQuit and ExeRun may come before the
// first initialisation, and the exit routine runs after static destructors may have.
WorkerState& Workers() {
    static WorkerState* state = [] {
        WorkerState* s = new WorkerState;
        s->destroyEvent = OsEventCreate(true, false);
        s->signalEvent = OsEventCreate(false, false);
        s->shutdownEvent = OsEventCreate(true, false);
        s->drainedEvent = OsEventCreate(true, true);
        s->tasks.SetMaxSlots(TASK_TABLE_MAX_SLOTS);
        return s;
    }();
    return *state;
}

// Runs the first pending task; false when there is none.
bool RunTask(WorkerState& state) {
    state.lock.Enter();
    W9xTaskEntry* entry = state.pending.Head();
    if (!entry) {
        state.lock.Leave();
        return false;
    }
    state.running.LinkTail(entry);
    // Run takes the object's own lock and then leaves the worker lock.
    entry->object->Run(entry->task, &state.lock, entry->m_key);
    entry->object->Complete(entry->task);

    state.lock.Enter();
    while (W9xWaiter* waiter = entry->waiters.Head()) {
        entry->waiters.Unlink(waiter);
        OsEventSet(waiter->event);
    }
    entry->object->Release();
    state.running.Unlink(entry);
    state.tasks.Remove(entry);
    entry->~W9xTaskEntry();
    MemFree(entry);
    if (state.pending.IsEmpty() && state.running.IsEmpty())
        OsEventSet(state.drainedEvent);
    state.lock.Leave();
    return true;
}

unsigned WorkerProc(ExeThread* thread) {
    const unsigned index = unsigned(reinterpret_cast<uintptr_t>(thread->param));
    WorkerState& state = Workers();
    ExeHiResClock clock;
    ExeHiResClockInit(&clock);
    OsEvent* const events[2] = {state.destroyEvent, state.signalEvent};
    bool idleRunner = false;
    for (;;) {
        if (!idleRunner) {
            if (state.idleRunners.fetch_add(1, std::memory_order_acq_rel) == -1)
                idleRunner = true;
            else
                state.idleRunners.fetch_sub(1, std::memory_order_acq_rel);
        }
        uint32_t ms = OS_INFINITE;
        if (idleRunner) {
            ms = ExeRunIdleProcs(ExeHiResClockRead(&clock), index + 1);
            if (ms) {
                state.idleRunners.fetch_sub(1, std::memory_order_acq_rel);
                idleRunner = false;
            }
        }
        // While idle procedures want to run at once, the queue is the other worker's.
        if (ms && RunTask(state))
            ms = 0;
        if (OsEventWaitAny(events, ms ? 2 : 1, ms) == 0)
            break;
    }
    if (idleRunner)
        state.idleRunners.fetch_sub(1, std::memory_order_acq_rel);
    return 0;
}

void SlotQuit() {
    OsEventSet(Workers().shutdownEvent);
}

void SlotRun() {
    WorkerState& state = Workers();
    OsEventSet(state.signalEvent);
    OsEventWait(state.shutdownEvent, OS_INFINITE);
}

void SlotInitialize() {
    WorkerState& state = Workers();
    CCritSectLock lock(state.lock);
    state.destroying = false;
    OsEventReset(state.destroyEvent);
    // The shutdown event is not reset here: a quit that came before a later file or
    // socket open must still release ExeRun.
    for (unsigned i = 0; i < WORKER_COUNT; ++i) {
        if (!state.workers[i])
            state.workers[i] =
                ExeThreadCreate(WorkerProc, reinterpret_cast<void*>(uintptr_t(i)), u"W9xWorker");
    }
}

void SlotDestroy(uint32_t ms) {
    WorkerState& state = Workers();
    OsThread* workers[WORKER_COUNT];
    // Queued tasks finish before the workers are told to end.
    for (;;) {
        state.lock.Enter();
        if (state.pending.IsEmpty() && state.running.IsEmpty())
            break;
        OsEventReset(state.drainedEvent);
        state.lock.Leave();
        // Set again by the worker that empties the lists.
        OsEventWait(state.drainedEvent, OS_INFINITE);
    }
    state.destroying = true;
    for (unsigned i = 0; i < WORKER_COUNT; ++i) {
        workers[i] = state.workers[i];
        state.workers[i] = nullptr;
    }
    state.lock.Leave();

    OsEventSet(state.destroyEvent);
    for (OsThread* worker : workers) {
        if (!worker)
            continue;
        OsThreadWait(worker, ms);
        OsThreadClose(worker);
    }
    W9xSocketShutdown();
    // The layer may start again (tests do): its next run waits for a new quit.
    OsEventReset(state.shutdownEvent);
}

void SlotSleep(uint32_t ms) {
    OsSleep(ms);
}

void SlotNotImplemented() {
    FATAL("Not implemented");
}

void* SlotFileAlloc(size_t bytes) {
    return MEMALLOC(bytes, 0);
}

void SlotFileFree(void* p) {
    MemFree(p);
}

int SlotOne() {
    return 1;
}

int SlotZero() {
    return 0;
}

void SlotNothing() {}

void SlotSocketSetNotifyProc() {
    FATAL("SocketSetNotifyProc");
}

bool SlotIoWait(uint32_t key, uint32_t ms) {
    WorkerState& state = Workers();
    W9xWaiter waiter;
    {
        CCritSectLock lock(state.lock);
        W9xTaskEntry* entry = state.tasks.Find(CHashKeyDirect(key));
        if (!entry)
            return true;
        if (!ms)
            return false;
        waiter.event = OsEventCreate(false, false);
        entry->waiters.LinkTail(&waiter);
    }
    bool done = OsEventWait(waiter.event, ms);
    if (!done) {
        CCritSectLock lock(state.lock);
        // A waiter the worker already took off its entry was signalled: the task is done.
        done = !waiter.link.IsLinked();
        waiter.link.Unlink();
    }
    OsEventClose(waiter.event);
    return done;
}

W9xApi* FillApi() {
    static W9xApi s_api;
    ASSERTMSG(!s_api.initialize, "!s_api.initialize");
    s_api.quit = SlotQuit;
    s_api.run = SlotRun;
    s_api.initialize = SlotInitialize;
    s_api.destroy = SlotDestroy;
    s_api.sleep = SlotSleep;
    s_api.notImplemented = SlotNotImplemented;
    s_api.fileAlloc = SlotFileAlloc;
    s_api.fileFree = SlotFileFree;
    s_api.fileOpen = W9xFileOpen;
    s_api.fileOpenEx = W9xFileOpenEx;
    s_api.fileRelease = W9xFileRelease;
    s_api.fileRead = W9xFileRead;
    s_api.fileWrite = W9xFileWrite;
    s_api.fileFlush = W9xFileFlush;
    s_api.one = SlotOne;
    s_api.ioWait = SlotIoWait;
    s_api.fileNotify = W9xFileNotify;
    s_api.fileSetTime = W9xFileSetTime;
    s_api.socketOpen = W9xSocketOpen;
    s_api.socketWake = W9xSocketWake;
    s_api.socketWrite = W9xSocketWrite;
    s_api.socketWriteNotify = W9xSocketWriteNotify;
    s_api.socketDisconnect = W9xSocketDisconnect;
    s_api.socketClose = W9xSocketClose;
    s_api.socketSetNotifyProc = SlotSocketSetNotifyProc;
    s_api.nothing25 = SlotNothing;
    s_api.socketSetDelay = W9xSocketSetDelay;
    s_api.zero = SlotZero;
    s_api.nothing28 = SlotNothing;
    s_api.nothing29 = SlotNothing;
    return &s_api;
}

} // namespace

const W9xApi& W9xGetApi() {
    static const W9xApi* api = FillApi();
    return *api;
}

uint32_t W9xTaskNextKey(uint32_t key) {
    ++key;
    return key ? key : 1;
}

void W9xTaskSetLastKey(uint32_t key) {
    WorkerState& state = Workers();
    CCritSectLock lock(state.lock);
    state.lastKey = key;
}

uint32_t W9xTaskQueue(W9xTaskObject* object, W9xTask* task) {
    ASSERT(object);
    WorkerState& state = Workers();
    W9xTaskEntry* entry = new (MEMALLOC(sizeof(W9xTaskEntry), 0)) W9xTaskEntry;
    entry->object = object;
    entry->task = task;
    uint32_t key;
    {
        CCritSectLock lock(state.lock);
        ASSERTMSG(!state.destroying, "!s_destroying");
        object->AddRef();
        state.lastKey = W9xTaskNextKey(state.lastKey);
        key = state.lastKey;
        entry->m_key = key;
        state.pending.LinkTail(entry);
        state.tasks.Add(entry);
        OsEventReset(state.drainedEvent);
    }
    // The entry may already be gone: a worker can take it as soon as the lock is left.
    OsEventSet(state.signalEvent);
    return key;
}

void W9xTaskObjectRelease(W9xTaskObject* object) {
    ASSERT(object);
    WorkerState& state = Workers();
    CCritSectLock lock(state.lock);
    object->Release();
}

void W9xTaskWaitDrained() {
    WorkerState& state = Workers();
    for (;;) {
        {
            CCritSectLock lock(state.lock);
            if (state.pending.IsEmpty() && state.running.IsEmpty())
                return;
            OsEventReset(state.drainedEvent);
        }
        OsEventWait(state.drainedEvent, OS_INFINITE);
    }
}

void W9xWorkerSignal() {
    OsEventSet(Workers().signalEvent);
}
