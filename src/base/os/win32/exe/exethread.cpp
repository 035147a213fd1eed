#include "base/os/win32/exe/exethread.h"

#include <atomic>
#include <cerrno>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "platform/os/oscrash.h"

namespace {

struct ThreadListState {
    CCritSect lock;
    TList<ExeThread> list{LINK_OFFSET(ExeThread, link)};
    std::atomic<uint32_t> live{0};
};

// Never destroyed: threads may still end after the exit routines have run.
ThreadListState& TheThreadListState() {
    static ThreadListState* state = new ThreadListState;
    return *state;
}

unsigned OsEntry(void* param) {
    return ExeThreadStartRoutine(static_cast<ExeThread*>(param));
}

} // namespace

unsigned ExeThreadStartRoutine(ExeThread* thread) {
    ThreadListState& state = TheThreadListState();
    ExeIoPerfAdd(IOPERF_THREADS_STARTED, 1);
    state.live.fetch_add(1, std::memory_order_relaxed);
    // A stack overflow on this thread must still reach the crash report.
    OsCrashThreadStart();
    unsigned result = thread->proc(thread);
    OsCrashThreadEnd();
    {
        CCritSectLock lock(state.lock);
        state.list.Unlink(thread);
    }
    thread->~ExeThread();
    MemFree(thread);
    state.live.fetch_sub(1, std::memory_order_release);
    return result;
}

OsThread* ExeThreadCreate(ExeThreadProc proc, void* param, const char16_t name[]) {
    ASSERT(proc);
    ExeThread* thread = new (MEMALLOC(sizeof(ExeThread), 0)) ExeThread;
    thread->proc = proc;
    thread->handle = nullptr;
    thread->param = param;
    thread->reserved = 0xFFFFFFFF;
    StrCopy(thread->name, name ? name : u"", EXE_THREAD_NAME_CHARS);

    char osName[EXE_THREAD_NAME_CHARS * 3];
    StrToUtf8(osName, thread->name, sizeof(osName));
    // Held at its start so that the record is listed with its handle before it runs.
    OsThread* handle = OsThreadCreate(OsEntry, thread, osName, true);
    if (!handle) {
        LogMsgA(2, "%s (%u)", __FILE__, unsigned(errno));
        FATAL("_beginthreadex");
    }
    thread->handle = handle;
    ThreadListState& state = TheThreadListState();
    {
        CCritSectLock lock(state.lock);
        state.list.LinkTail(thread);
    }
    OsThreadStart(handle);
    return handle;
}

void ExeThreadJoin(OsThread* handle) {
    ASSERT(handle);
    OsThreadWait(handle, OS_INFINITE);
    OsThreadClose(handle);
}

uint32_t ExeThreadLiveCount() {
    return TheThreadListState().live.load(std::memory_order_acquire);
}

CCritSect& ExeThreadListLock() {
    return TheThreadListState().lock;
}

const TList<ExeThread>& ExeThreadList() {
    return TheThreadListState().list;
}

void ExeThreadListWalk(ExeThreadWalkProc proc, void* param) {
    ThreadListState& state = TheThreadListState();
    CCritSectLock lock(state.lock);
    for (ExeThread* thread = state.list.Head(); thread; thread = state.list.Next(thread))
        proc(thread, param);
}
