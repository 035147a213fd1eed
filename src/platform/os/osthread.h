// Threads and event objects over POSIX threads. A thread can be created held at its start
// so that its creator may publish the handle first. Events are the auto-reset and
// manual-reset kind: an auto-reset event wakes one waiter and clears itself, a manual-reset
// event stays signalled until reset. Every wait sleeps; nothing here spins.
//
// Linux cannot stop a single thread from outside, so there is no suspend and no reading
// of another thread's registers here; a crash report that wants them installs a capture
// hook (for instance one that signals the thread and copies the context in its handler).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t OS_INFINITE = 0xFFFFFFFF; // a wait without time limit
constexpr int OS_WAIT_TIMEOUT = -1;          // OsEventWaitAny: no event became signalled

struct OsThread;
struct OsEvent;

using OsThreadProc = unsigned (*)(void* param);

// Threads
// Null with errno set on failure; the UTF-8 name is cut to 15 bytes.
OsThread* OsThreadCreate(OsThreadProc proc, void* param, const char* name, bool held);
void OsThreadStart(OsThread* thread);                    // lets a held thread run (once)
bool OsThreadWait(OsThread* thread, uint32_t ms);        // true when the thread has ended
bool OsThreadExitCode(OsThread* thread, unsigned* code); // false while it still runs
void OsThreadClose(OsThread* thread);                  // drops the handle; a running thread goes on
uint32_t OsThreadSystemId(OsThread* thread);           // kernel thread id; 0 until the thread runs
uint32_t OsThreadCurrentSystemId();                    // kernel thread id of the caller
bool OsThreadSendSignal(OsThread* thread, int signal); // false once the thread has ended
void OsSleep(uint32_t ms);                             // 0 gives up the rest of the time slice

// Register capture for the thread report; false while no hook is installed.
using OsThreadCaptureHook = bool (*)(OsThread* thread, void* registers, size_t bytes);
void OsThreadSetCaptureHook(OsThreadCaptureHook hook);
bool OsThreadCaptureRegisters(OsThread* thread, void* registers, size_t bytes);

// Events
OsEvent* OsEventCreate(bool manualReset, bool signalled); // never null
void OsEventSet(OsEvent* event);
void OsEventReset(OsEvent* event);
bool OsEventWait(OsEvent* event, uint32_t ms); // true when signalled; consumes an auto-reset signal
// Index of the first signalled event (at most 8), or OS_WAIT_TIMEOUT.
int OsEventWaitAny(OsEvent* const events[], unsigned count, uint32_t ms);
void OsEventClose(OsEvent* event); // no thread may still wait on it
