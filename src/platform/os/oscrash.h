// Crash support over POSIX signals: handlers for the fatal signals running on an alternate
// stack, the x86-64 register context of a thread, a stack walk, memory reads that never
// fault, parking other threads to read their registers, and the few machine facts a crash
// report prints. Nothing here touches the program heap, and everything the fault path calls
// is a system call or plain code, so it can run inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

// Exception codes, in the numbering the crash report prints.
constexpr uint32_t OS_EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
constexpr uint32_t OS_EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
constexpr uint32_t OS_EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
constexpr uint32_t OS_EXCEPTION_BREAKPOINT = 0x80000003;
constexpr uint32_t OS_EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
constexpr uint32_t OS_EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
constexpr uint32_t OS_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
constexpr uint32_t OS_EXCEPTION_INT_OVERFLOW = 0xC0000095;
constexpr uint32_t OS_EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
constexpr uint32_t OS_EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
constexpr uint32_t OS_EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
constexpr uint32_t OS_EXCEPTION_FLT_OVERFLOW = 0xC0000091;
constexpr uint32_t OS_EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
constexpr uint32_t OS_EXCEPTION_STACK_OVERFLOW = 0xC00000FD;
constexpr uint32_t OS_EXCEPTION_ABORT = 0x40000015; // abort() and SIGABRT
// A fatal signal sent with kill rather than raised by a fault: params[0] is the signal,
// params[1] the sender's process id (a console break is the nearest system code).
constexpr uint32_t OS_EXCEPTION_SIGNAL_SENT = 0x40010005;

// Verdicts of an exception filter.
constexpr int OS_EXCEPTION_EXECUTE_HANDLER = 1;     // the fault ends the process (exit code 1)
constexpr int OS_EXCEPTION_CONTINUE_SEARCH = 0;     // the signal's default action
constexpr int OS_EXCEPTION_CONTINUE_EXECUTION = -1; // resume with the (changed) context

// Registers of one thread. The layout is fixed: OsCpuContextCapture writes it by offset.
struct OsCpuContext {
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip;
    uint64_t eflags;
    uint16_t cs, ss, fs, gs; // ss is 0 where the kernel does not save it
};

// A fault. For an access violation params[0] is 1 for a write, 0 for a read (or an
// instruction fetch), and params[1] the address that faulted.
struct OsExceptionRecord {
    uint32_t code;
    uint32_t paramCount;
    uint64_t params[2];
    uint64_t address; // instruction address
};

struct OsExceptionPointers {
    OsExceptionRecord* record;
    OsCpuContext* context;
};

using OsExceptionFilter = int (*)(OsExceptionPointers* pointers);

// One frame of a stack walk: the program counter and the frame's stack pointer.
struct OsTraceFrame {
    uint64_t pc;
    uint64_t sp;
};

constexpr int OS_TRACE_MAX = 100;

// Registers and stack walk of a parked thread (OsThreadPark).
struct OsThreadSnapshot {
    OsCpuContext context;
    OsTraceFrame trace[OS_TRACE_MAX];
    int traceCount;
    uint32_t state; // private to the park protocol; 0 before the first park
};

struct OsLocalTime {
    int year, month, day, hour, minute, second;
};

// Fault handling. SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT go to the filter, on the
// alternate stack when the thread has one; SIGTRAP from a breakpoint instruction reaches it
// as OS_EXCEPTION_BREAKPOINT with rip at the instruction, and a trap sent by another process
// or thread is ignored. A fatal signal sent by another process is reported as
// OS_EXCEPTION_SIGNAL_SENT, and ignored while any thread is inside a crash report. A genuine
// fault raised while the same thread is already inside a crash report runs the nested
// writer (what the report gathered so far reaches the log) and ends the process with exit
// code 1.
void OsCrashSetFilter(OsExceptionFilter filter); // installs the handlers; also OsCrashThreadStart
void OsCrashThreadStart();                       // alternate signal stack for the calling thread
void OsCrashThreadEnd();                         // releases it; call before the thread ends
void OsCrashSetNestedWriter(void (*writer)());   // run once by a fault inside a report
bool OsCrashEnter();                       // false when the calling thread is already in a report
void OsCrashLeave();                       // the report of the calling thread is over
[[noreturn]] void OsCrashExit();           // ends the process at once with exit code 1, no clean-up
void OsCrashWriteStderr(const char* text); // unbuffered, safe in a signal handler

// Registers at the call site: rip is the return address, rsp the caller's stack pointer.
extern "C" void OsCpuContextCapture(OsCpuContext* context);

// Stack walk through the unwind tables, at most maxFrames. Starts at the frame whose program
// counter is startPc (a fault's rip, seen from inside its handler), or at the caller when
// startPc is 0; no frames when startPc is never met.
int OsTraceCapture(OsTraceFrame* frames, int maxFrames, uint64_t startPc);

// Memory
bool OsSafeRead(void* dst, uint64_t address, size_t bytes); // false when any byte is unreadable
void* OsPageAlloc(size_t bytes);                            // zeroed pages; null on failure
void OsPageFree(void* p, size_t bytes);                     // bytes as allocated; null ignored
uintptr_t OsProgramBaseAddress();                           // load address of the program file

// Other threads. Park signals the thread (kernel thread id) and waits until its handler has
// stored its registers and stack walk in the snapshot; the thread then waits there until
// OsThreadUnpark. False when the thread did not answer within waitMs (it may have the signal
// blocked or have ended): such a snapshot may still be written later and must never be freed.
bool OsThreadPark(uint32_t systemId, OsThreadSnapshot* snapshot, uint32_t waitMs);
void OsThreadUnpark(OsThreadSnapshot* snapshot); // returns once the thread has left its handler
uint32_t OsCrashThreadId();                      // kernel thread id of the caller

// Machine facts, safe in a signal handler.
bool OsCrashComputerName(char* dst, size_t bytes);  // false (and empty) when unknown or too long
bool OsCrashHostAddresses(char* dst, size_t bytes); // IPv4 of the up interfaces but loopback
void OsCrashGetLocalTime(OsLocalTime* time);
// Appends to the file at a POSIX path, creating it private to the user (0600) when missing.
bool OsCrashAppendFile(const char* path, const void* data, size_t bytes);
