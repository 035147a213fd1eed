// The operating-system layer as the rest of the program calls it: the main thread's run
// and quit, sleeping, the worker file tasks and the sockets. Each wrapper checks its
// arguments and calls one slot of the OS operation table; the ones that need the worker
// threads start them first. The first ExeIoInitialize registers ExeIoShutdown to run at
// process exit; a program (or a test) may also call it earlier, after which the layer
// starts afresh on the next ExeIoInitialize.
#pragma once

#include <cstdint>

constexpr unsigned NUM_IOPERF_COUNTERS = 17;
constexpr unsigned IOPERF_THREADS_STARTED = 2; // threads started through ExeThreadCreate

constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~uint64_t(0); // flush or release without truncation
constexpr uint32_t IO_WAIT_INFINITE = 0xFFFFFFFF;

// ExeFileOpen flags.
constexpr unsigned IO_FILE_OPEN_WRITE = 1;       // write access; a missing file is created
constexpr unsigned IO_FILE_OPEN_SHARED_READ = 8; // shared reading only
// ExeFileRead and ExeFileWrite flags.
constexpr unsigned IO_FILE_NOTIFY = 1; // call the notify procedure on completion
constexpr unsigned IO_FILE_SYNC = 2;   // run on the calling thread, no task, no notification

// Notification codes of file tasks: the task kinds.
constexpr unsigned NOTIFY_FILE_FLUSH = 0;
constexpr unsigned NOTIFY_FILE_READ = 1;
constexpr unsigned NOTIFY_FILE_MARKER = 2;
constexpr unsigned NOTIFY_FILE_WRITE = 3;

struct ExeFile;   // a worker file connection
struct ExeSocket; // a socket of the socket thread
struct ExeAddr;   // an IPv4 socket address

// Results of file tasks: 0, a code of ExeMapLastError (2-5), or IO_ERROR_SHORT_READ when
// the file ended before the bytes asked for (the rest of the buffer is then zeros).
constexpr unsigned IO_ERROR_SHORT_READ = 7;

// What a file task's notify procedure receives.
struct ExeFileNotifyRecord {
    void* user;      // the caller's user object
    uint32_t key;    // the task key, never 0
    uint64_t offset; // a flush stores its result code here
    void* data;
    uint32_t bytes;
    unsigned result; // 0, or why the read, write or flush failed
};

using ExeFileNotifyProc = void (*)(ExeFile* file, unsigned code, ExeFileNotifyRecord* record,
                                   void** context);
using ExeSocketNotifyProc = bool (*)(ExeSocket* socket, unsigned code, void* record,
                                     uintptr_t* user);

void ExeIoInitialize();     // starts the workers; the first call registers the exit-time shutdown
void ExeIoShutdown();       // ends workers, timers and the registered layers; no-op when down
void ExeRun();              // wakes the workers and blocks until ExeQuit
void ExeQuit();             // releases ExeRun, from any thread; a quit before ExeRun is kept
void ExeSleep(uint32_t ms); // 0 gives up the time slice

bool ExeIoWait(uint32_t key, uint32_t ms); // true once the task is done; false on time-out

// Opens a file for the worker tasks. fullPath must be full and canonical (PathFromString).
// Without IO_FILE_OPEN_SHARED_READ read-write is tried first, then shared read-only, which
// succeeds with *error still set to why read-write failed. size and lastWriteTime may be null.
ExeFile* ExeFileOpen(const char16_t fullPath[], ExeFileNotifyProc notifyProc, unsigned* error,
                     unsigned flags, void* context, uint64_t* size,
                     uint64_t* lastWriteTime); // null with *error set on failure
// Truncates at size unless it is IO_FILE_DONT_TRUNCATE, then drops the connection.
void ExeFileRelease(ExeFile* file, uint64_t size);
// Tasks of one file run, and notify, in the order they were queued. A read or write with
// IO_FILE_SYNC runs at once on the calling thread and returns its result (0 or the code);
// otherwise the task key comes back and the result reaches the notify procedure.
uint32_t ExeFileRead(ExeFile* file, uint64_t offset, void* buffer, uint32_t bytes, unsigned flags,
                     void* user);
uint32_t ExeFileWrite(ExeFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                      unsigned flags, void* user);
uint32_t ExeFileFlush(ExeFile* file, uint64_t truncateSize, bool notify, void* user); // task key
uint32_t ExeFileNotify(ExeFile* file, bool notify, void* user); // marker after earlier tasks; key
bool ExeFileDelete(const char16_t path[]); // false with the reason left for ExeMapLastError

unsigned ExeSocketOpen(uint32_t* id, const ExeAddr* addr, ExeSocketNotifyProc notifyProc,
                       void* reserved1, void* connectParam, const void* data, unsigned bytes,
                       void* reserved2, void* reserved3, unsigned sendBufferBytes,
                       unsigned recvBufferBytes);                // 0 or the connect error
void ExeSocketWake(ExeSocketNotifyProc notifyProc, uint32_t id); // delivers pending connect results
bool ExeSocketWrite(ExeSocket* socket, const void* data, unsigned bytes); // false once disconnected
void ExeSocketDisconnect(ExeSocket* socket, bool postClose);
void ExeSocketClose(ExeSocket* socket);
void ExeSocketSetDelay(ExeSocket* socket, bool on); // no-delay is the inverse of on
// While held, writes only queue; releasing sends what queued with one system call.
void ExeSocketHold(ExeSocket* socket, bool hold);
// Reads a connected socket on the calling thread: waits up to ms (IO_WAIT_INFINITE: no
// limit) for bytes or the connection's end, and delivers the read notifications (code 4) and
// the disconnection (code 2) on this thread. From the first call on the socket thread leaves
// the socket's reading to its owner and only sends; the owner must pump it (never from
// inside a notification) to learn of arrivals and of the end. False once the socket is not
// (or no longer) connected; true after a time-out too.
bool ExeSocketPump(ExeSocket* socket, uint32_t ms);
// Shuts the socket down and closes it without its disconnection notice: no notification
// follows (one running now finishes first), and the layer frees it.
void ExeSocketRelease(ExeSocket* socket);
// ExeSocketRelease of the procedure's socket with that id, or of all its sockets for id 0,
// connected or still connecting (whose result then never comes).
void ExeSocketCancel(ExeSocketNotifyProc notifyProc, uint32_t id);

// The names the network layers call the socket operations above by.
inline unsigned SocketConnect(uint32_t* id, const ExeAddr* addr, ExeSocketNotifyProc notifyProc,
                              void* userValue, const void* data, unsigned bytes, void* reserved2,
                              void* reserved3, unsigned sendBufferBytes, unsigned recvBufferBytes) {
    return ExeSocketOpen(id, addr, notifyProc, nullptr, userValue, data, bytes, reserved2,
                         reserved3, sendBufferBytes, recvBufferBytes);
}
inline void SocketSetCoalescing(ExeSocket* socket, bool on) {
    ExeSocketSetDelay(socket, on);
}
inline void SocketShutdown(ExeSocket* socket, bool notify) {
    ExeSocketDisconnect(socket, notify);
}
inline void SocketDisconnect(ExeSocket* socket) {
    ExeSocketRelease(socket);
}
inline void SocketCancelProc(ExeSocketNotifyProc notifyProc, uint32_t id) {
    ExeSocketCancel(notifyProc, id);
}

unsigned ExeMapLastError();                          // errno as a file-layer code: 0, 2, 3, 4 or 5
[[noreturn]] void ExeFatal(const char* format, ...); // fatal assertion with the formatted text
// Before a message box or a report: takes a top-most pop-up out of the way. The window layer
// here has no top-most band, so no window can cover a box and there is nothing to move.
void ExeHideTopmostWindow();

uint32_t ExeGetIoPerfCounter(unsigned id); // id < NUM_IOPERF_COUNTERS
void ExeIoPerfAdd(unsigned id, uint32_t value);
inline uint32_t ExeIoPerfCounter(unsigned id) {
    return ExeGetIoPerfCounter(id);
}

// Socket notify procedures registered with the layer. Each must be removed again before the
// exit-time shutdown, which is fatal "NotifyProc" while any is left: a layer still holding
// one would be called after its sockets are gone.
void ExeNotifyProcAdd(ExeSocketNotifyProc proc);
void ExeNotifyProcRemove(ExeSocketNotifyProc proc); // once for each add; must be registered

// Layers with threads of their own (host lookups, the deadlock watchdog) register how to
// stop them; ExeIoShutdown calls them in this order after the workers and the timers.
enum ExeIoShutdownStep { EXE_SHUTDOWN_LOOKUP, EXE_SHUTDOWN_WATCHDOG, EXE_SHUTDOWN_STEPS };
using ExeIoShutdownProc = void (*)(uint32_t ms);
void ExeIoSetShutdownProc(ExeIoShutdownStep step, ExeIoShutdownProc proc); // null removes it

// The can-wait mark of the calling thread: a worker that has run idle procedures may not
// block on timers outside them.
void ExeSetCanWait(bool canWait);
void ExeAssertCanWait(); // fatal "AssertCanWait" when the thread may not wait
