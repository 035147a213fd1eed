#include "base/os/win32/exe/exewatchdog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/log.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"
#include "platform/os/osprio.h"
#include "platform/os/osthread.h"

namespace {

constexpr uint32_t VK_D = 0x44;
constexpr uint32_t VK_L = 0x4C;
constexpr uint32_t EXIT_SLEEP_MS = 10;

struct WatchdogState {
    std::atomic<uint32_t> options{0};
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> exitTries{EXE_WATCHDOG_EXIT_TRIES};
    OsEvent* event = nullptr; // set by the starter, before the thread runs
    OsThread* thread = nullptr;
    std::mutex passLock; // taken inside the thread-list lock, never around it
    std::condition_variable passDone;
    uint32_t passes = 0;
};

// Never destroyed: the exit routine stops the thread after static destructors may have run.
WatchdogState& TheWatchdogState() {
    static WatchdogState* state = new WatchdogState;
    return *state;
}

// Tested in this order, as the keys are read one at a time.
bool ChordDown() {
    return OsWinIsKeyDown(VK_D) && OsWinIsKeyDown(VK_L) && OsWinIsKeyDown(VK_MENU) &&
           OsWinIsKeyDown(VK_SHIFT) && OsWinIsKeyDown(VK_CONTROL);
}

unsigned WatchdogProc(void* param) {
    WatchdogState& state = *static_cast<WatchdogState*>(param);
    OsThreadRaiseCurrentPriority();
    for (;;) {
        OsEventWait(state.event, EXE_WATCHDOG_WAKE_MS);
        if (state.stop.load(std::memory_order_acquire))
            return 0;
        // Thread creation and exit wait while a report is written.
        CCritSectLock lock(ExeThreadListLock());
        if ((state.options.load(std::memory_order_relaxed) & EXE_WATCHDOG_KEY_REPORT) &&
            ChordDown())
            ErrReportThreads(&ExeThreadList());
        {
            std::lock_guard<std::mutex> passLock(state.passLock);
            ++state.passes;
        }
        state.passDone.notify_all();
    }
}

void Start(WatchdogState& state) {
    state.event = OsEventCreate(false, false);
    state.thread = OsThreadCreate(WatchdogProc, &state, "ExeWatchdog", false);
    if (!state.thread)
        ExeFatal("_beginthreadex %#x", unsigned(errno));
    ExeIoSetShutdownProc(EXE_SHUTDOWN_WATCHDOG, ExeDeadlockWatchdogStop);
}

} // namespace

void ExeDeadlockWatchdogSet(uint32_t setBits, uint32_t clearBits) {
    WatchdogState& state = TheWatchdogState();
    uint32_t options = state.options.load(std::memory_order_relaxed);
    while (!state.options.compare_exchange_weak(options, (options | setBits) & ~clearBits))
        ;
    if (setBits && !state.started.exchange(true))
        Start(state);
}

void ExeDeadlockWatchdogStop(uint32_t ms) {
    WatchdogState& state = TheWatchdogState();
    if (state.thread) {
        state.stop.store(true, std::memory_order_release);
        OsEventSet(state.event);
        OsThreadWait(state.thread, ms);
        OsThreadClose(state.thread);
        state.stop.store(false, std::memory_order_release);
        state.thread = nullptr;
        state.started.store(false);
    }
    if (state.event) {
        OsEventClose(state.event);
        state.event = nullptr;
    }

    const unsigned tries = state.exitTries.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < tries && ExeThreadLiveCount(); ++i)
        ExeSleep(EXIT_SLEEP_MS);

    CCritSectLock lock(ExeThreadListLock());
    if (ExeThreadList().IsEmpty())
        return;
    LogMsg(2, u"Deadlock on shutdown");
    ErrReportThreads(&ExeThreadList());
}

uint32_t ExeDeadlockWatchdogGetOptions() {
    return TheWatchdogState().options.load(std::memory_order_relaxed);
}

void ExeDeadlockWatchdogWake() {
    WatchdogState& state = TheWatchdogState();
    if (state.started.load() && state.event)
        OsEventSet(state.event);
}

uint32_t ExeDeadlockWatchdogPasses() {
    WatchdogState& state = TheWatchdogState();
    std::lock_guard<std::mutex> lock(state.passLock);
    return state.passes;
}

bool ExeDeadlockWatchdogWaitPasses(uint32_t passes, uint32_t ms) {
    WatchdogState& state = TheWatchdogState();
    std::unique_lock<std::mutex> lock(state.passLock);
    return state.passDone.wait_for(lock, std::chrono::milliseconds(ms),
                                   [&] { return int32_t(state.passes - passes) >= 0; });
}

void ExeDeadlockWatchdogSetExitTries(unsigned tries) {
    TheWatchdogState().exitTries.store(tries, std::memory_order_relaxed);
}
