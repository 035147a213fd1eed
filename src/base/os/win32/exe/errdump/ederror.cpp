// The ends of the program: failed assertions and faults nothing else handles. Both write a
// crash report and end the process with exit code 1, without exit-time clean-up. They take
// no lock of their own and run on the failing thread while the others go on.
#include "base/os/win32/exe/errdump/errapi.h"

#include "base/os/win32/exe/errdump/edreport.h"
#include "base/os/win32/exe/exethread.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Line of this file that fault reports name, as the assertion reports name theirs.
constexpr int EXCEPTION_SOURCE_LINE = 1085;

// Plain digits, without the formatter: an assertion inside the formatter lands here too.
void WriteNumber(uint64_t value, unsigned base, unsigned minDigits) {
    char digits[24];
    char* p = digits + sizeof(digits);
    *--p = 0;
    do {
        *--p = "0123456789abcdef"[value % base];
        value /= base;
    } while (value || digits + sizeof(digits) - 1 - p < ptrdiff_t(minDigits));
    OsCrashWriteStderr(p);
}

void WriteStderrAssertion(const char* expr, const char* file, int line) {
    OsCrashWriteStderr("Assertion: ");
    OsCrashWriteStderr(expr);
    OsCrashWriteStderr("\n");
    OsCrashWriteStderr(file);
    OsCrashWriteStderr("(");
    if (line < 0)
        OsCrashWriteStderr("-");
    WriteNumber(line < 0 ? uint64_t(-int64_t(line)) : uint64_t(line), 10, 1);
    OsCrashWriteStderr(")\n");
}

// The process ends with exit code 1. A fuzzing build aborts instead: the fuzzer records the
// input only for a death it sees, and an exit looks to it like a clean end of the run.
[[noreturn]] void EndAfterAssertion() {
#ifdef HV_FUZZ_BUILD
    std::abort();
#else
    OsCrashExit();
#endif
}

} // namespace

void ErrAssertFailed(const char* expr, const char* file, int line) {
    // First, so the report's registers, code and stack start at the assertion.
    OsCpuContext context;
    OsCpuContextCapture(&context);
    if (!expr)
        expr = "";
    if (!file)
        file = ERR_SOURCE_PATH;
    WriteStderrAssertion(expr, file, line);
    // An assertion inside this thread's own report: that report cannot be finished.
    if (!OsCrashEnter())
        EndAfterAssertion();

    OsTraceFrame trace[OS_TRACE_MAX];
    const int traceCount = OsTraceCapture(trace, OS_TRACE_MAX, 0);
    if (ErrReport* report = ErrReportAlloc()) {
        ErrReportWriteTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %s\r\n%s(%d)\r\n", "Assertion", expr, file, line);
        ErrReportWriteSystem(report);
        ErrReportWriteThread(report, {u"", OsCrashThreadId(), &context, trace, traceCount}, true);
        ErrReportWriteLogs(report);
        ErrReportWriteExtra(report);
        ErrReportFinish(report, "Assertion", file, line, nullptr);
        ErrReportFree(report);
    }
    EndAfterAssertion();
}

int ErrExceptionFilter(OsExceptionPointers* pointers) {
    const OsExceptionRecord& record = *pointers->record;
    OsCpuContext* context = pointers->context;
    if (record.code == OS_EXCEPTION_BREAKPOINT) {
        context->rip += 1; // past the one-byte breakpoint instruction
        return OS_EXCEPTION_CONTINUE_EXECUTION;
    }
    OsCrashWriteStderr("Exception: ");
    WriteNumber(record.code, 16, 8);
    OsCrashWriteStderr("\n");

    // The fault handler runs on the thread's own signal stack, so a stack overflow report
    // already has fresh stack under it; its register memory is left out all the same.
    const bool overflow = record.code == OS_EXCEPTION_STACK_OVERFLOW;
    OsTraceFrame trace[OS_TRACE_MAX];
    const int traceCount = OsTraceCapture(trace, OS_TRACE_MAX, context->rip);
    if (ErrReport* report = ErrReportAlloc()) {
        ErrReportWriteTitle(report, "Crash");
        ErrReportPrintf(report, "%s: %08x %s\r\n", "Exception", record.code, "");
        if (record.code == OS_EXCEPTION_ACCESS_VIOLATION)
            ErrReportPrintf(report, "Memory at address %08llx could not be %s\r\n",
                            (unsigned long long)record.params[1],
                            record.params[0] ? "written" : "read");
        else if (record.code == OS_EXCEPTION_SIGNAL_SENT)
            ErrReportPrintf(report, "Signal %u sent by process %u\r\n", unsigned(record.params[0]),
                            unsigned(record.params[1]));
        ErrReportWriteSystem(report);
        ErrReportWriteThread(report, {u"", OsCrashThreadId(), context, trace, traceCount},
                             !overflow);
        ErrReportWriteLogs(report);
        ErrReportWriteExtra(report);
        ErrReportFinish(report, "Exception", ERR_SOURCE_PATH, EXCEPTION_SOURCE_LINE, pointers);
        ErrReportFree(report);
    }
    return OS_EXCEPTION_EXECUTE_HANDLER;
}

int ErrTopLevelFilter(OsExceptionPointers* pointers) {
    return ErrExceptionFilter(pointers);
}

void ErrInstallTopLevelFilter() {
    OsCrashSetNestedWriter(ErrReportWriteUnfinished);
    OsCrashSetFilter(ErrTopLevelFilter);
}

void ErrReportThreads(const TList<ExeThread>* threads) {
    ErrReport* report = ErrReportAlloc();
    if (!report)
        return;
    ErrReportWriteTitle(report, "Crash");
    ErrReportPrintf(report, "%s\r\n", "Check Deadlock");
    ErrReportWriteSystem(report);

    unsigned count = 0;
    for (ExeThread* t = threads->Head(); t; t = threads->Next(t))
        ++count;
    const size_t bytes = sizeof(ErrThreadEntry) * (count ? count : 1);
    if (auto* entries = static_cast<ErrThreadEntry*>(OsPageAlloc(bytes))) {
        unsigned used = 0;
        // A thread that has not started running has no registers to show yet.
        for (ExeThread* t = threads->Head(); t && used < count; t = threads->Next(t))
            if (const uint32_t id = OsThreadSystemId(t->handle))
                entries[used++] = {t->name, id};
        ErrReportWriteThreads(report, entries, used);
        OsPageFree(entries, bytes);
    }
    report->written = true;
    ErrReportAppendToLog(report);
    ErrReportFree(report);
}
