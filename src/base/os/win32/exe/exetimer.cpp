#include "base/os/win32/exe/exetimer.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/exetime.h"
#include "base/rtl/log.h"
#include "platform/os/osthread.h"

namespace {

constexpr unsigned IDLE_STACK_PROCS = 16;

struct TimerState {
    CCritSect lock;
    TPriQueue<ExeTimerNode> heap{LINK_OFFSET(ExeTimerNode, priority)};
    TList<ExeTimerNode> deleteList{LINK_OFFSET(ExeTimerNode, deleteLink)};
    bool running = false;
    OsEvent* wakeEvent = nullptr;
    OsThread* thread = nullptr;
    std::atomic<uint32_t (*)()> clock{nullptr};

    // The procedure the timer thread is running; ExeTimerDelete waits on it.
    std::mutex runningMutex;
    std::condition_variable runningDone;
    ExeTimerProc runningProc = nullptr;
};

struct IdleState {
    CCritSect lock;
    TArray<ExeIdleProc> procs;
};

// Never destroyed: the exit routine and the timer thread use them to the end.
TimerState& Timers() {
    static TimerState* state = new TimerState;
    return *state;
}

IdleState& Idle() {
    static IdleState* state = new IdleState;
    return *state;
}

thread_local bool t_onTimerThread = false;

uint32_t Now(TimerState& state) {
    uint32_t (*clock)() = state.clock.load(std::memory_order_acquire);
    return clock ? clock() : ExeTimeGetMs();
}

// Under the timer lock.
int CheckDelay(ExeTimerNode* node, int delay) {
    if (delay >= 0)
        return delay;
    if (!node->warned) {
        node->warned = true;
        LogMsg(2, u"ExeTimer: negative sleep from %p", reinterpret_cast<void*>(node->proc));
    }
    return EXE_TIMER_NEGATIVE_DELAY;
}

// Under the timer lock.
void Arm(TimerState& state, ExeTimerNode* node, uint32_t due) {
    state.heap.Unlink(node);
    node->priority.m_value = due;
    state.heap.Add(node);
}

void FreeNode(ExeTimerNode* node) {
    node->~ExeTimerNode();
    MemFree(node);
}

// Under the timer lock.
void FreeDeleted(TimerState& state) {
    while (ExeTimerNode* node = state.deleteList.Head()) {
        state.deleteList.Unlink(node);
        state.heap.Unlink(node);
        FreeNode(node);
    }
}

void SetRunning(TimerState& state, ExeTimerProc proc) {
    {
        std::lock_guard<std::mutex> lock(state.runningMutex);
        state.runningProc = proc;
    }
    if (!proc)
        state.runningDone.notify_all();
}

void RunNode(TimerState& state, ExeTimerNode* node) {
    SetRunning(state, node->proc);
    state.lock.Leave();
    PropContextSet(node->context);
    int result = node->proc(node->param);
    PropContextSet(nullptr);
    SetRunning(state, nullptr);
    state.lock.Enter();

    if (result == EXE_TIMER_STOP)
        return;
    uint32_t due = Now(state) + uint32_t(CheckDelay(node, result));
    // The procedure may have re-armed its own node meanwhile: the earlier time wins.
    if (node->priority.IsLinked() && int32_t(node->priority.m_value - due) <= 0)
        return;
    Arm(state, node, due);
}

unsigned TimerThreadProc(ExeThread*) {
    t_onTimerThread = true;
    TimerState& state = Timers();
    state.lock.Enter();
    OsEvent* wakeEvent = state.wakeEvent;
    while (state.running) {
        uint32_t now = Now(state);
        FreeDeleted(state);
        uint32_t wait = OS_INFINITE;
        if (ExeTimerNode* top = state.heap.Top()) {
            int32_t delta = int32_t(top->priority.m_value - now);
            if (delta <= 0) {
                state.heap.Pop();
                RunNode(state, top);
                continue;
            }
            wait = uint32_t(delta);
        }
        state.lock.Leave();
        OsEventWait(wakeEvent, wait);
        state.lock.Enter();
    }
    state.lock.Leave();
    return 0;
}

} // namespace

void ExeTimerCreate(ExeTimerNode** node, ExeTimerProc proc, int delayMs, void* param,
                    PropContext* context) {
    ASSERT(node);
    ASSERT(proc);
    TimerState& state = Timers();
    ExeTimerNode* timer = new (MEMALLOC(sizeof(ExeTimerNode), 0)) ExeTimerNode;
    timer->proc = proc;
    timer->param = param;
    timer->context = context;
    timer->warned = false;
    timer->priority.m_value = Now(state) + uint32_t(delayMs);
    *node = timer;

    OsEvent* wake;
    bool top;
    {
        CCritSectLock lock(state.lock);
        if (!state.thread) {
            state.running = true;
            state.wakeEvent = OsEventCreate(false, false);
            state.thread = ExeThreadCreate(TimerThreadProc, nullptr, u"ExeTimer");
        }
        if (delayMs != EXE_TIMER_STOP)
            state.heap.Add(timer);
        top = state.heap.Top() == timer;
        wake = state.wakeEvent;
    }
    if (top)
        OsEventSet(wake);
}

void ExeTimerSetDue(ExeTimerNode* node, int delayMs, unsigned flags) {
    ASSERT(node);
    TimerState& state = Timers();
    OsEvent* wake;
    bool top = false;
    {
        CCritSectLock lock(state.lock);
        wake = state.wakeEvent;
        if (delayMs == EXE_TIMER_STOP) {
            if (!(flags & EXE_TIMER_EARLIER_ONLY))
                state.heap.Unlink(node);
        } else {
            uint32_t due = Now(state) + uint32_t(CheckDelay(node, delayMs));
            if (!node->priority.IsLinked() || !(flags & EXE_TIMER_EARLIER_ONLY) ||
                int32_t(due - node->priority.m_value) <= 0)
                Arm(state, node, due);
            top = state.heap.Top() == node;
        }
    }
    if (top && wake)
        OsEventSet(wake);
}

void ExeTimerDelete(ExeTimerNode* node, unsigned flags) {
    ASSERT(node);
    ASSERTMSG(!node->deleteLink.IsLinked(), "!timer->deleteLink.IsLinked()");
    // The timer thread cannot wait for itself, and it is running nothing else meanwhile.
    const bool wait = (flags & EXE_TIMER_DELETE_WAIT) && !t_onTimerThread;
    if (wait)
        ExeAssertCanWait();
    TimerState& state = Timers();
    ExeTimerProc proc;
    OsEvent* wake;
    {
        CCritSectLock lock(state.lock);
        // Read before the node is handed over: the timer thread may free it at once.
        proc = node->proc;
        state.deleteList.LinkTail(node);
        wake = state.wakeEvent;
    }
    if (wake)
        OsEventSet(wake);
    if (!wait)
        return;
    std::unique_lock<std::mutex> lock(state.runningMutex);
    state.runningDone.wait(lock, [&state, proc] { return state.runningProc != proc; });
}

void ExeTimerShutdown(uint32_t ms) {
    TimerState& state = Timers();
    OsThread* thread;
    OsEvent* wake;
    {
        CCritSectLock lock(state.lock);
        state.running = false;
        thread = state.thread;
        wake = state.wakeEvent;
    }
    bool ended = true;
    if (thread) {
        OsEventSet(wake);
        ended = OsThreadWait(thread, ms);
        OsThreadClose(thread);
    }
    {
        CCritSectLock lock(state.lock);
        state.thread = nullptr;
        state.wakeEvent = nullptr;
        // A thread that did not end in time still holds the event.
        if (wake && ended)
            OsEventClose(wake);
        FreeDeleted(state);
        ASSERTMSG(!state.heap.Top(), "!s_timerProcs.Root()");
    }
    IdleState& idle = Idle();
    CCritSectLock lock(idle.lock);
    ASSERTMSG(!idle.procs.Count(), "!s_idleProcs.Count()");
}

void ExeTimerSetClock(uint32_t (*clock)()) {
    TimerState& state = Timers();
    state.clock.store(clock, std::memory_order_release);
    OsEvent* wake;
    {
        CCritSectLock lock(state.lock);
        wake = state.wakeEvent;
    }
    if (wake)
        OsEventSet(wake);
}

void ExeIdleProcAdd(ExeIdleProc proc) {
    ASSERT(proc);
    ExeIoInitialize();
    {
        IdleState& idle = Idle();
        CCritSectLock lock(idle.lock);
        idle.procs.Add(proc);
    }
    // Workers that found nothing to do wait without limit; let one look again.
    W9xWorkerSignal();
}

void ExeIdleProcRemove(ExeIdleProc proc) {
    IdleState& idle = Idle();
    CCritSectLock lock(idle.lock);
    for (unsigned i = 0; i < idle.procs.Count(); ++i) {
        if (idle.procs[i] == proc) {
            idle.procs.RemoveUnordered(i);
            return;
        }
    }
}

uint32_t ExeRunIdleProcs(uint32_t now, unsigned worker) {
    PropContextSet(nullptr);
    ExeIdleProc stackProcs[IDLE_STACK_PROCS];
    ExeIdleProc* procs = stackProcs;
    unsigned count;
    {
        IdleState& idle = Idle();
        CCritSectLock lock(idle.lock);
        count = idle.procs.Count();
        if (count > IDLE_STACK_PROCS)
            procs = static_cast<ExeIdleProc*>(MEMALLOC(count * sizeof(ExeIdleProc), 0));
        for (unsigned i = 0; i < count; ++i)
            procs[i] = idle.procs[i];
    }
    ExeSetCanWait(true);
    uint32_t result = EXE_IDLE_NO_WISH;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t ms = procs[i](now, worker);
        if (ms < result)
            result = ms;
    }
    ExeSetCanWait(false);
    PropContextSet(nullptr);
    if (procs != stackProcs)
        MemFree(procs);
    return result;
}
