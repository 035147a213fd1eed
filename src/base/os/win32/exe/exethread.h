// Named threads. Every thread of the program except the C runtime's own, the deadlock
// watchdog's and the crash report's mail thread starts through ExeThreadCreate, which keeps
// the live ones in one list for the deadlock watchdog and its thread report. A record
// stays listed from just before its thread runs until its procedure returns.
#pragma once

#include <cstdint>

#include "base/rtl/critsect.h"
#include "base/rtl/list.h"
#include "platform/os/osthread.h"

constexpr unsigned EXE_THREAD_NAME_CHARS = 16; // 15 characters and the terminator

struct ExeThread;
using ExeThreadProc = unsigned (*)(ExeThread* thread); // result: the thread's exit code

// One per started thread; freed by the thread itself when its procedure returns.
struct ExeThread {
    TLink<ExeThread> link; // in the thread list
    ExeThreadProc proc;
    OsThread* handle;
    void* param;                          // what the procedure reads
    uint32_t reserved;                    // always 0xFFFFFFFF
    char16_t name[EXE_THREAD_NAME_CHARS]; // cut to 15 characters
};

OsThread* ExeThreadCreate(ExeThreadProc proc, void* param, const char16_t name[]); // never null
void ExeThreadJoin(OsThread* handle);              // waits without limit, closes the handle
unsigned ExeThreadStartRoutine(ExeThread* thread); // how every listed thread begins
uint32_t ExeThreadLiveCount();                     // threads whose procedure still runs
inline void ExeThreadWait(OsThread* handle) {
    ExeThreadJoin(handle);
}

// The thread list, for the watchdog and the thread report: hold the lock while reading it.
CCritSect& ExeThreadListLock();
const TList<ExeThread>& ExeThreadList();
using ExeThreadWalkProc = void (*)(ExeThread* thread, void* param);
void ExeThreadListWalk(ExeThreadWalkProc proc, void* param); // every listed record, under the lock
