#include "base/os/win32/exe/exeio.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exetimer.h"
#include "base/os/win32/exe/w9x/w9xapi.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

constexpr unsigned FATAL_TEXT_CHARS = 256; // 255 characters and the terminator

struct IoState {
    CCritSect lock;
    bool exitRegistered = false;
    ExeIoShutdownProc steps[EXE_SHUTDOWN_STEPS] = {};
    TArray<ExeSocketNotifyProc> notifyProcs;
};

// Never destroyed: the exit routine and late threads still use it.
IoState& TheIoState() {
    static IoState* state = new IoState;
    return *state;
}

std::atomic<uint32_t> s_perfCounters[NUM_IOPERF_COUNTERS];

// Set after a worker has run idle procedures: it must not block on timers outside them.
thread_local bool t_failWaitCall = false;

void ExitRoutine() {
    ExeIoShutdown();
}

} // namespace

void ExeIoInitialize() {
    IoState& state = TheIoState();
    CCritSectLock lock(state.lock);
    if (!state.exitRegistered) {
        state.exitRegistered = true;
        std::atexit(ExitRoutine);
    }
    W9xGetApi().initialize();
}

void ExeIoShutdown() {
    {
        IoState& state = TheIoState();
        CCritSectLock lock(state.lock);
        ASSERTMSG(!state.notifyProcs.Count(), "NotifyProc");
    }
    W9xGetApi().destroy(IO_WAIT_INFINITE);
    ExeTimerShutdown(IO_WAIT_INFINITE);
    ExeIoShutdownProc steps[EXE_SHUTDOWN_STEPS];
    {
        IoState& state = TheIoState();
        CCritSectLock lock(state.lock);
        for (unsigned i = 0; i < EXE_SHUTDOWN_STEPS; ++i)
            steps[i] = state.steps[i];
    }
    for (ExeIoShutdownProc step : steps) {
        if (step)
            step(IO_WAIT_INFINITE);
    }
}

void ExeIoSetShutdownProc(ExeIoShutdownStep step, ExeIoShutdownProc proc) {
    ASSERT(unsigned(step) < EXE_SHUTDOWN_STEPS);
    IoState& state = TheIoState();
    CCritSectLock lock(state.lock);
    state.steps[step] = proc;
}

void ExeNotifyProcAdd(ExeSocketNotifyProc proc) {
    ASSERTMSG(proc, "notifyProc");
    IoState& state = TheIoState();
    CCritSectLock lock(state.lock);
    state.notifyProcs.Add(proc);
}

void ExeNotifyProcRemove(ExeSocketNotifyProc proc) {
    ASSERTMSG(proc, "notifyProc");
    IoState& state = TheIoState();
    CCritSectLock lock(state.lock);
    for (unsigned i = 0; i < state.notifyProcs.Count(); ++i) {
        if (state.notifyProcs[i] == proc) {
            state.notifyProcs.RemoveOrdered(i);
            return;
        }
    }
    FATAL("NotifyProc");
}

void ExeHideTopmostWindow() {}

void ExeRun() {
    W9xGetApi().run();
}

void ExeQuit() {
    W9xGetApi().quit();
}

void ExeSleep(uint32_t ms) {
    W9xGetApi().sleep(ms);
}

bool ExeIoWait(uint32_t key, uint32_t ms) {
    return W9xGetApi().ioWait(key, ms);
}

ExeFile* ExeFileOpen(const char16_t fullPath[], ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* context, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    char16_t temp[MAX_PATH];
    ASSERTMSG(PathFromString(temp, fullPath, MAX_PATH),
              "PathFromString(temp, fullPath, arrsize(temp))");
    ASSERTMSG(!StrCmpI(fullPath, temp), "!StrCmpI(fullPath, temp)");
    ExeIoInitialize();
    return W9xGetApi().fileOpen(fullPath, notifyProc, error, flags, context, size, lastWriteTime);
}

void ExeFileRelease(ExeFile* file, uint64_t size) {
    ASSERT(file);
    W9xGetApi().fileRelease(file, size);
}

uint32_t ExeFileRead(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, unsigned flags,
                     void* user) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return W9xGetApi().fileRead(file, offset, buffer, bytes, flags, user);
}

uint32_t ExeFileWrite(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      unsigned flags, void* user) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    return W9xGetApi().fileWrite(file, offset, buffer, bytes, flags, user);
}

uint32_t ExeFileFlush(ExeFile* file, uint64_t truncateSize, bool notify, void* user) {
    ASSERT(file);
    return W9xGetApi().fileFlush(file, truncateSize, notify, user);
}

uint32_t ExeFileNotify(ExeFile* file, bool notify, void* user) {
    ASSERT(file);
    return W9xGetApi().fileNotify(file, notify, user);
}

bool ExeFileDelete(const char16_t path[]) {
    ASSERT(path);
    return PathDeleteFile(path);
}

unsigned ExeSocketOpen(uint32_t* id, const ExeAddr* addr, ExeSocketNotifyProc notifyProc,
                       void* reserved1, void* connectParam, const void* data, unsigned bytes,
                       void* reserved2, void* reserved3, unsigned sendBufferBytes,
                       unsigned recvBufferBytes) {
    ASSERT(id);
    ASSERT(addr);
    ASSERT(notifyProc);
    ExeIoInitialize();
    return W9xGetApi().socketOpen(id, addr, notifyProc, reserved1, connectParam, data, bytes,
                                  reserved2, reserved3, sendBufferBytes, recvBufferBytes);
}

void ExeSocketWake(ExeSocketNotifyProc notifyProc, uint32_t id) {
    ASSERT(notifyProc);
    W9xGetApi().socketWake(notifyProc, id);
}

bool ExeSocketWrite(ExeSocket* socket, const void* data, unsigned bytes) {
    ASSERT(socket);
    ASSERT(data || !bytes);
    return W9xGetApi().socketWrite(socket, data, bytes);
}

void ExeSocketDisconnect(ExeSocket* socket, bool postClose) {
    ASSERT(socket);
    W9xGetApi().socketDisconnect(socket, postClose);
}

void ExeSocketClose(ExeSocket* socket) {
    ASSERT(socket);
    W9xGetApi().socketClose(socket);
}

void ExeSocketSetDelay(ExeSocket* socket, bool on) {
    ASSERT(socket);
    W9xGetApi().socketSetDelay(socket, on);
}

void ExeSocketHold(ExeSocket* socket, bool hold) {
    ASSERT(socket);
    W9xSocketHold(socket, hold);
}

bool ExeSocketPump(ExeSocket* socket, uint32_t ms) {
    ASSERT(socket);
    return W9xSocketPump(socket, ms);
}

void ExeSocketRelease(ExeSocket* socket) {
    ASSERT(socket);
    W9xSocketRelease(socket);
}

void ExeSocketCancel(ExeSocketNotifyProc notifyProc, uint32_t id) {
    ASSERT(notifyProc);
    W9xSocketCancel(notifyProc, id);
}

unsigned ExeMapLastError() {
    const int error = errno;
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case ENETUNREACH:
    case EHOSTUNREACH:
        return 3;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case EISDIR:
        return 4;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: // a lock held by another opener: the file is in use
        return 5;
    default:
        LogMsg(1, u"Unexpected Win32 error [%#x]", unsigned(error));
        return 3;
    }
}

void ExeFatal(const char* format, ...) {
    char text[FATAL_TEXT_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfVA(text, FATAL_TEXT_CHARS, format, args);
    va_end(args);
    ErrAssertFailed(text, nullptr, 0);
}

uint32_t ExeGetIoPerfCounter(unsigned id) {
    ASSERTMSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    return s_perfCounters[id].load(std::memory_order_relaxed);
}

void ExeIoPerfAdd(unsigned id, uint32_t value) {
    ASSERTMSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    s_perfCounters[id].fetch_add(value, std::memory_order_relaxed);
}

void ExeSetCanWait(bool canWait) {
    t_failWaitCall = !canWait;
}

void ExeAssertCanWait() {
    ASSERTMSG(!t_failWaitCall, "AssertCanWait");
}
