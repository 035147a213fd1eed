#include "platform/os/oscrash.h"

#include "platform/os/osfileio.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>

extern "C" char __executable_start; // start of the program's first segment, set by the linker

static_assert(offsetof(OsCpuContext, rax) == 0);
static_assert(offsetof(OsCpuContext, rsp) == 56);
static_assert(offsetof(OsCpuContext, r8) == 64);
static_assert(offsetof(OsCpuContext, rip) == 128);
static_assert(offsetof(OsCpuContext, eflags) == 136);
static_assert(offsetof(OsCpuContext, cs) == 144);
static_assert(offsetof(OsCpuContext, gs) == 150);

// The routine keeps every register it does not store, so what it records is the caller's
// state at the call instruction.
asm(R"(
    .pushsection .text
    .globl OsCpuContextCapture
    .type OsCpuContextCapture, @function
OsCpuContextCapture:
    .cfi_startproc
    endbr64
    movq %rax, 0(%rdi)
    movq %rbx, 8(%rdi)
    movq %rcx, 16(%rdi)
    movq %rdx, 24(%rdi)
    movq %rsi, 32(%rdi)
    movq %rdi, 40(%rdi)
    movq %rbp, 48(%rdi)
    leaq 8(%rsp), %rax
    movq %rax, 56(%rdi)
    movq %r8, 64(%rdi)
    movq %r9, 72(%rdi)
    movq %r10, 80(%rdi)
    movq %r11, 88(%rdi)
    movq %r12, 96(%rdi)
    movq %r13, 104(%rdi)
    movq %r14, 112(%rdi)
    movq %r15, 120(%rdi)
    movq (%rsp), %rax
    movq %rax, 128(%rdi)
    pushfq
    .cfi_adjust_cfa_offset 8
    popq %rax
    .cfi_adjust_cfa_offset -8
    movq %rax, 136(%rdi)
    movw %cs, 144(%rdi)
    movw %ss, 146(%rdi)
    movw %fs, 148(%rdi)
    movw %gs, 150(%rdi)
    movq 0(%rdi), %rax
    ret
    .cfi_endproc
    .size OsCpuContextCapture, .-OsCpuContextCapture
    .popsection
)");

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Room for the whole report writer, which under the address sanitizer has large frames.
constexpr size_t ALT_STACK_BYTES = 256 * 1024;
constexpr size_t PAGE_BYTES = 4096;
constexpr unsigned long UC_SS_SAVED = 0x2; // uc_flags: the kernel saved ss in the context
constexpr uint64_t TRAP_PAGE_FAULT = 14;
constexpr uint64_t PF_WRITE = 0x2;
// A fault this close below the stack pointer means the stack has run out.
constexpr uint64_t STACK_OVERFLOW_REACH = 64 * 1024;

std::atomic<OsExceptionFilter> s_filter{nullptr};
std::atomic<bool> s_parkInstalled{false};
thread_local int t_crashDepth;
std::atomic<int> s_reportsInProgress{0}; // threads between OsCrashEnter and OsCrashLeave
std::atomic<void (*)()> s_nestedWriter{nullptr};
thread_local void* t_altStack;
thread_local stack_t t_previousAltStack;

enum ParkState : uint32_t {
    PARK_IDLE,
    PARK_REQUESTED,
    PARK_CAPTURING,
    PARK_PARKED,
    PARK_RESUME,
    PARK_DONE,
    PARK_ABANDONED,
    PARK_SELF,
};

int ParkSignal() {
    return SIGRTMIN + 7;
}

void WriteAll(int fd, const char* data, size_t bytes) {
    while (bytes) {
        ssize_t n = write(fd, data, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        bytes -= size_t(n);
    }
}

void ContextFromSignal(const ucontext_t* uc, OsCpuContext* c) {
    const greg_t* g = uc->uc_mcontext.gregs;
    c->rax = uint64_t(g[REG_RAX]);
    c->rbx = uint64_t(g[REG_RBX]);
    c->rcx = uint64_t(g[REG_RCX]);
    c->rdx = uint64_t(g[REG_RDX]);
    c->rsi = uint64_t(g[REG_RSI]);
    c->rdi = uint64_t(g[REG_RDI]);
    c->rbp = uint64_t(g[REG_RBP]);
    c->rsp = uint64_t(g[REG_RSP]);
    c->r8 = uint64_t(g[REG_R8]);
    c->r9 = uint64_t(g[REG_R9]);
    c->r10 = uint64_t(g[REG_R10]);
    c->r11 = uint64_t(g[REG_R11]);
    c->r12 = uint64_t(g[REG_R12]);
    c->r13 = uint64_t(g[REG_R13]);
    c->r14 = uint64_t(g[REG_R14]);
    c->r15 = uint64_t(g[REG_R15]);
    c->rip = uint64_t(g[REG_RIP]);
    c->eflags = uint64_t(g[REG_EFL]);
    const uint64_t segments = uint64_t(g[REG_CSGSFS]); // cs, gs, fs, ss from the low end
    c->cs = uint16_t(segments);
    c->gs = uint16_t(segments >> 16);
    c->fs = uint16_t(segments >> 32);
    c->ss = (uc->uc_flags & UC_SS_SAVED) ? uint16_t(segments >> 48) : 0;
}

// Segment registers stay as the kernel saved them.
void ContextToSignal(const OsCpuContext* c, ucontext_t* uc) {
    greg_t* g = uc->uc_mcontext.gregs;
    g[REG_RAX] = greg_t(c->rax);
    g[REG_RBX] = greg_t(c->rbx);
    g[REG_RCX] = greg_t(c->rcx);
    g[REG_RDX] = greg_t(c->rdx);
    g[REG_RSI] = greg_t(c->rsi);
    g[REG_RDI] = greg_t(c->rdi);
    g[REG_RBP] = greg_t(c->rbp);
    g[REG_RSP] = greg_t(c->rsp);
    g[REG_R8] = greg_t(c->r8);
    g[REG_R9] = greg_t(c->r9);
    g[REG_R10] = greg_t(c->r10);
    g[REG_R11] = greg_t(c->r11);
    g[REG_R12] = greg_t(c->r12);
    g[REG_R13] = greg_t(c->r13);
    g[REG_R14] = greg_t(c->r14);
    g[REG_R15] = greg_t(c->r15);
    g[REG_RIP] = greg_t(c->rip);
    g[REG_EFL] = greg_t(c->eflags);
}

uint32_t FloatCode(int siCode) {
    switch (siCode) {
    case FPE_INTDIV:
        return OS_EXCEPTION_INT_DIVIDE_BY_ZERO;
    case FPE_INTOVF:
        return OS_EXCEPTION_INT_OVERFLOW;
    case FPE_FLTDIV:
        return OS_EXCEPTION_FLT_DIVIDE_BY_ZERO;
    case FPE_FLTOVF:
        return OS_EXCEPTION_FLT_OVERFLOW;
    case FPE_FLTUND:
        return OS_EXCEPTION_FLT_UNDERFLOW;
    case FPE_FLTRES:
        return OS_EXCEPTION_FLT_INEXACT_RESULT;
    default:
        return OS_EXCEPTION_FLT_INVALID_OPERATION;
    }
}

// Sent with kill, sigqueue or tgkill rather than raised by the processor: si_addr then holds
// the sender's ids, not an address. abort() sends SIGABRT to its own thread.
bool SentByAnother(const siginfo_t* info) {
    return info->si_code <= 0 && info->si_pid != getpid();
}

void RecordFromSignal(int sig, const siginfo_t* info, const ucontext_t* uc,
                      const OsCpuContext* context, OsExceptionRecord* record) {
    *record = {};
    record->address = context->rip;
    if (info->si_code <= 0 && !(sig == SIGABRT && info->si_pid == getpid())) {
        record->code = OS_EXCEPTION_SIGNAL_SENT;
        record->paramCount = 2;
        record->params[0] = uint64_t(sig);
        record->params[1] = uint64_t(info->si_pid);
        return;
    }
    const uint64_t faultAddress = uint64_t(reinterpret_cast<uintptr_t>(info->si_addr));
    switch (sig) {
    case SIGSEGV: {
        if (faultAddress < context->rsp + PAGE_BYTES &&
            faultAddress + STACK_OVERFLOW_REACH >= context->rsp) {
            record->code = OS_EXCEPTION_STACK_OVERFLOW;
            record->paramCount = 2;
            record->params[0] = 1;
            record->params[1] = faultAddress;
            break;
        }
        const greg_t* g = uc->uc_mcontext.gregs;
        const bool pageFault = uint64_t(g[REG_TRAPNO]) == TRAP_PAGE_FAULT;
        record->code = OS_EXCEPTION_ACCESS_VIOLATION;
        record->paramCount = 2;
        record->params[0] = (pageFault && (uint64_t(g[REG_ERR]) & PF_WRITE)) ? 1 : 0;
        record->params[1] = faultAddress;
        break;
    }
    case SIGBUS:
        record->code = info->si_code == BUS_ADRALN ? OS_EXCEPTION_DATATYPE_MISALIGNMENT
                                                   : OS_EXCEPTION_IN_PAGE_ERROR;
        record->paramCount = 2;
        record->params[1] = faultAddress;
        break;
    case SIGFPE:
        record->code = FloatCode(info->si_code);
        break;
    case SIGILL:
        record->code = info->si_code == ILL_PRVOPC ? OS_EXCEPTION_PRIV_INSTRUCTION
                                                   : OS_EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    default:
        record->code = OS_EXCEPTION_ABORT;
        break;
    }
}

// A trap the kernel raised for an int3 instruction just executed; traps sent by kill or
// tgkill, and single steps, are not breakpoints of the program.
bool IsBreakpointTrap(const siginfo_t* info, const OsCpuContext* context) {
    if (info->si_code != SI_KERNEL && info->si_code != TRAP_BRKPT)
        return false;
    uint8_t op = 0;
    return OsSafeRead(&op, context->rip - 1, 1) && op == 0xCC;
}

void ResetFatalSignals() {
    for (int sig : FATAL_SIGNALS)
        signal(sig, SIG_DFL);
}

[[noreturn]] void NestedFault() {
    ResetFatalSignals();
    OsCrashWriteStderr("Fault while writing a crash report\n");
    // Signals are back at their defaults: a fault in the writer ends the process plainly.
    if (void (*writer)() = s_nestedWriter.exchange(nullptr))
        writer();
    OsCrashExit();
}

void FaultHandler(int sig, siginfo_t* info, void* ucv) {
    const int savedErrno = errno;
    ucontext_t* uc = static_cast<ucontext_t*>(ucv);
    OsCpuContext context;
    ContextFromSignal(uc, &context);
    OsExceptionRecord record;
    const bool breakpoint = sig == SIGTRAP;
    if (breakpoint) {
        if (!IsBreakpointTrap(info, &context)) {
            errno = savedErrno;
            return;
        }
        // Reported at the instruction, as the filter expects to step over it.
        context.rip -= 1;
        record = {};
        record.code = OS_EXCEPTION_BREAKPOINT;
        record.address = context.rip;
    } else {
        // Another process cannot cut a report short: its signal is dropped meanwhile.
        if (SentByAnother(info) && s_reportsInProgress.load() > 0) {
            errno = savedErrno;
            return;
        }
        if (!OsCrashEnter())
            NestedFault();
        RecordFromSignal(sig, info, uc, &context, &record);
    }

    OsExceptionPointers pointers{&record, &context};
    const OsExceptionFilter filter = s_filter.load();
    const int verdict = filter ? filter(&pointers) : OS_EXCEPTION_EXECUTE_HANDLER;
    if (verdict == OS_EXCEPTION_EXECUTE_HANDLER)
        OsCrashExit();
    if (verdict == OS_EXCEPTION_CONTINUE_EXECUTION) {
        ContextToSignal(&context, uc);
    } else if (!breakpoint) {
        signal(sig, SIG_DFL); // the fault comes again and takes the default action
    } else {
        // A breakpoint has no default to pass on to here: go on after it, as the kernel left it.
        context.rip += 1;
        ContextToSignal(&context, uc);
    }
    if (!breakpoint)
        OsCrashLeave();
    errno = savedErrno;
}

long Futex(uint32_t* word, int op, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

void FutexWake(uint32_t* word) {
    Futex(word, FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr);
}

uint64_t MonotonicMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

void ParkHandler(int, siginfo_t* info, void* ucv) {
    if (info->si_code != SI_QUEUE || info->si_pid != getpid() || !info->si_value.sival_ptr)
        return;
    const int savedErrno = errno;
    auto* snapshot = static_cast<OsThreadSnapshot*>(info->si_value.sival_ptr);
    std::atomic_ref<uint32_t> state(snapshot->state);
    uint32_t expected = PARK_REQUESTED;
    if (!state.compare_exchange_strong(expected, PARK_CAPTURING)) {
        errno = savedErrno;
        return;
    }
    ContextFromSignal(static_cast<ucontext_t*>(ucv), &snapshot->context);
    snapshot->traceCount = OsTraceCapture(snapshot->trace, OS_TRACE_MAX, snapshot->context.rip);
    expected = PARK_CAPTURING;
    if (!state.compare_exchange_strong(expected, PARK_PARKED)) {
        errno = savedErrno;
        return;
    }
    FutexWake(&snapshot->state);
    while (state.load() != PARK_RESUME)
        Futex(&snapshot->state, FUTEX_WAIT_PRIVATE, PARK_PARKED, nullptr);
    // The snapshot may be freed as soon as DONE is seen; only the wake-up follows, and a
    // wake on memory that is gone does no harm.
    state.store(PARK_DONE);
    FutexWake(&snapshot->state);
    errno = savedErrno;
}

void InstallParkHandler() {
    if (s_parkInstalled.exchange(true))
        return;
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = ParkHandler;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(ParkSignal(), &action, nullptr);
}

struct TraceWalk {
    OsTraceFrame* frames;
    int maxFrames;
    int count;
    uint64_t startPc;
    int skip; // frames left to pass over when starting at the caller
    bool started;
};

_Unwind_Reason_Code TraceStep(_Unwind_Context* unwind, void* arg) {
    TraceWalk* walk = static_cast<TraceWalk*>(arg);
    const uint64_t pc = _Unwind_GetIP(unwind);
    if (!walk->started) {
        if (walk->startPc ? pc != walk->startPc : walk->skip-- > 0)
            return _URC_NO_REASON;
        walk->started = true;
    } else if (!pc) {
        return _URC_END_OF_STACK; // the outermost frame
    }
    if (walk->count >= walk->maxFrames)
        return _URC_END_OF_STACK;
    // Seen from the frame's own step, the unwinder's CFA is the stack pointer of this frame
    // at the call it made, or at the fault.
    walk->frames[walk->count].pc = pc;
    walk->frames[walk->count].sp = _Unwind_GetCFA(unwind);
    ++walk->count;
    return _URC_NO_REASON;
}

bool ReadThroughPipe(void* dst, uint64_t address, size_t bytes) {
    char* out = static_cast<char*>(dst);
    while (bytes) {
        const size_t chunk = bytes < PAGE_BYTES ? bytes : PAGE_BYTES;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        const ssize_t written = write(fds[1], reinterpret_cast<const void*>(address), chunk);
        const bool ok = written == ssize_t(chunk) && read(fds[0], out, chunk) == ssize_t(chunk);
        close(fds[0]);
        close(fds[1]);
        if (!ok)
            return false;
        out += chunk;
        address += chunk;
        bytes -= chunk;
    }
    return true;
}

bool CopyText(char* dst, size_t bytes, const char* src) {
    const size_t len = strlen(src);
    if (len >= bytes) {
        if (bytes)
            dst[0] = 0;
        return false;
    }
    memcpy(dst, src, len + 1);
    return true;
}

// Dotted form of an address in network order, into at least 16 bytes.
size_t FormatIpv4(char* dst, uint32_t networkOrder) {
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(&networkOrder);
    size_t n = 0;
    for (int i = 0; i < 4; ++i) {
        if (i)
            dst[n++] = '.';
        const unsigned v = octets[i];
        if (v >= 100)
            dst[n++] = char('0' + v / 100);
        if (v >= 10)
            dst[n++] = char('0' + v / 10 % 10);
        dst[n++] = char('0' + v % 10);
    }
    dst[n] = 0;
    return n;
}

} // namespace

void OsCrashSetFilter(OsExceptionFilter filter) {
    s_filter.store(filter);
    OsCrashThreadStart();
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = FaultHandler;
    // NODEFER lets a second fault inside the report reach the handler, which then ends the
    // process, instead of the kernel killing it with a core.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int sig : FATAL_SIGNALS)
        sigaction(sig, &action, nullptr);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigaction(SIGTRAP, &action, nullptr);
    tzset();
    // The first walk may load the unwinder's tables; do it now rather than in a fault.
    OsTraceFrame warm[2];
    OsTraceCapture(warm, 2, 0);
}

void OsCrashThreadStart() {
    if (t_altStack)
        return;
    void* p = mmap(nullptr, ALT_STACK_BYTES + PAGE_BYTES, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED)
        return;
    mprotect(p, PAGE_BYTES, PROT_NONE); // guard page below the stack
    stack_t stack;
    memset(&stack, 0, sizeof(stack));
    stack.ss_sp = static_cast<char*>(p) + PAGE_BYTES;
    stack.ss_size = ALT_STACK_BYTES;
    if (sigaltstack(&stack, &t_previousAltStack) != 0) {
        munmap(p, ALT_STACK_BYTES + PAGE_BYTES);
        return;
    }
    t_altStack = p;
}

void OsCrashThreadEnd() {
    if (!t_altStack)
        return;
    stack_t current;
    // Someone else may have put their own stack in place since; theirs stays.
    if (sigaltstack(nullptr, &current) == 0 &&
        current.ss_sp == static_cast<char*>(t_altStack) + PAGE_BYTES) {
        if (t_previousAltStack.ss_sp && !(t_previousAltStack.ss_flags & SS_DISABLE)) {
            sigaltstack(&t_previousAltStack, nullptr);
        } else {
            stack_t off;
            memset(&off, 0, sizeof(off));
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(t_altStack, ALT_STACK_BYTES + PAGE_BYTES);
    }
    t_altStack = nullptr;
}

void OsCrashSetNestedWriter(void (*writer)()) {
    s_nestedWriter.store(writer);
}

bool OsCrashEnter() {
    if (t_crashDepth)
        return false;
    t_crashDepth = 1;
    s_reportsInProgress.fetch_add(1);
    return true;
}

void OsCrashLeave() {
    if (!t_crashDepth)
        return;
    t_crashDepth = 0;
    s_reportsInProgress.fetch_sub(1);
}

void OsCrashExit() {
    _exit(1);
}

void OsCrashWriteStderr(const char* text) {
    WriteAll(STDERR_FILENO, text, strlen(text));
}

__attribute__((noinline)) int OsTraceCapture(OsTraceFrame* frames, int maxFrames,
                                             uint64_t startPc) {
    TraceWalk walk{frames, maxFrames, 0, startPc, 1, false};
    if (maxFrames <= 0)
        return 0;
    _Unwind_Backtrace(TraceStep, &walk);
    return walk.count;
}

bool OsSafeRead(void* dst, uint64_t address, size_t bytes) {
    if (!bytes)
        return true;
    iovec local{dst, bytes};
    iovec remote{reinterpret_cast<void*>(address), bytes};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n >= 0)
        return size_t(n) == bytes;
    // Where the call is not allowed, the kernel still checks a write's source for us.
    if (errno == ENOSYS || errno == EPERM)
        return ReadThroughPipe(dst, address, bytes);
    return false;
}

void* OsPageAlloc(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void OsPageFree(void* p, size_t bytes) {
    if (p)
        munmap(p, bytes);
}

uintptr_t OsProgramBaseAddress() {
    return reinterpret_cast<uintptr_t>(&__executable_start);
}

bool OsThreadPark(uint32_t systemId, OsThreadSnapshot* snapshot, uint32_t waitMs) {
    std::atomic_ref<uint32_t> state(snapshot->state);
    if (systemId == OsCrashThreadId()) {
        OsCpuContextCapture(&snapshot->context);
        snapshot->traceCount = OsTraceCapture(snapshot->trace, OS_TRACE_MAX, 0);
        state.store(PARK_SELF);
        return true;
    }
    InstallParkHandler();
    state.store(PARK_REQUESTED);
    siginfo_t info;
    memset(&info, 0, sizeof(info));
    info.si_signo = ParkSignal();
    info.si_code = SI_QUEUE;
    info.si_pid = getpid();
    info.si_uid = getuid();
    info.si_value.sival_ptr = snapshot;
    if (syscall(SYS_rt_tgsigqueueinfo, getpid(), pid_t(systemId), ParkSignal(), &info) != 0) {
        state.store(PARK_IDLE); // nothing was sent, so nothing will touch the snapshot
        return false;
    }
    const uint64_t deadline = MonotonicMs() + waitMs;
    for (;;) {
        uint32_t seen = state.load();
        if (seen == PARK_PARKED)
            return true;
        const uint64_t now = MonotonicMs();
        if (now >= deadline) {
            if (state.compare_exchange_strong(seen, PARK_ABANDONED))
                return false;
            continue; // it moved on meanwhile: look again
        }
        const uint64_t left = deadline - now;
        timespec timeout{time_t(left / 1000), long(left % 1000) * 1000000};
        Futex(&snapshot->state, FUTEX_WAIT_PRIVATE, seen, &timeout);
    }
}

void OsThreadUnpark(OsThreadSnapshot* snapshot) {
    std::atomic_ref<uint32_t> state(snapshot->state);
    uint32_t expected = PARK_PARKED;
    if (!state.compare_exchange_strong(expected, PARK_RESUME)) {
        if (expected == PARK_SELF)
            state.store(PARK_IDLE);
        return;
    }
    FutexWake(&snapshot->state);
    uint32_t seen;
    while ((seen = state.load()) != PARK_DONE)
        Futex(&snapshot->state, FUTEX_WAIT_PRIVATE, seen, nullptr);
    state.store(PARK_IDLE);
}

uint32_t OsCrashThreadId() {
    return uint32_t(syscall(SYS_gettid));
}

bool OsCrashComputerName(char* dst, size_t bytes) {
    utsname names;
    if (uname(&names) != 0 || !names.nodename[0]) {
        if (bytes)
            dst[0] = 0;
        return false;
    }
    return CopyText(dst, bytes, names.nodename);
}

bool OsCrashHostAddresses(char* dst, size_t bytes) {
    if (!bytes)
        return false;
    dst[0] = 0;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq requests[64];
    ifconf conf;
    memset(&conf, 0, sizeof(conf));
    conf.ifc_len = sizeof(requests);
    conf.ifc_req = requests;
    if (ioctl(fd, SIOCGIFCONF, &conf) != 0) {
        close(fd);
        return false;
    }
    size_t used = 0;
    const int count = conf.ifc_len / int(sizeof(ifreq));
    for (int i = 0; i < count; ++i) {
        if (requests[i].ifr_addr.sa_family != AF_INET)
            continue;
        sockaddr_in address;
        memcpy(&address, &requests[i].ifr_addr, sizeof(address));
        ifreq flags = requests[i];
        if (ioctl(fd, SIOCGIFFLAGS, &flags) != 0 || !(flags.ifr_flags & IFF_UP) ||
            (flags.ifr_flags & IFF_LOOPBACK))
            continue;
        char text[16];
        const size_t len = FormatIpv4(text, address.sin_addr.s_addr);
        const size_t need = (used ? 1 : 0) + len;
        if (used + need >= bytes)
            break;
        if (used)
            dst[used++] = ' ';
        memcpy(dst + used, text, len + 1);
        used += len;
    }
    close(fd);
    return true;
}

void OsCrashGetLocalTime(OsLocalTime* time) {
    const time_t now = ::time(nullptr);
    tm parts;
    memset(&parts, 0, sizeof(parts));
    localtime_r(&now, &parts);
    time->year = parts.tm_year + 1900;
    time->month = parts.tm_mon + 1;
    time->day = parts.tm_mday;
    time->hour = parts.tm_hour;
    time->minute = parts.tm_min;
    time->second = parts.tm_sec;
}

bool OsCrashAppendFile(const char* path, const void* data, size_t bytes) {
    // The report may hold what the user typed: never through a link, never readable by
    // others, whatever mode an older log was left with.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        OS_FILE_PRIVATE_MODE);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ((st.st_mode & 07777) != OS_FILE_PRIVATE_MODE &&
         (st.st_uid != geteuid() || fchmod(fd, OS_FILE_PRIVATE_MODE) != 0))) {
        close(fd);
        return false;
    }
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (bytes) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        bytes -= size_t(n);
    }
    close(fd);
    return ok;
}
