// Running the system's tools: the program's output and errors are read by two "Reader"
// threads that append whole lines to the report, so lines of the two streams never mix.
#include <cerrno>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/diaglib/diagint.h"
#include "platform/os/osprogram.h"
#include "platform/os/osthread.h"

namespace {

constexpr unsigned READ_BLOCK_BYTES = 8192;
constexpr uint32_t POLL_MS = 20;
constexpr int CANCELED_EXIT_CODE = 1;

struct ReaderJob {
    int fd;
    DiagReport* report;
};

// Appends whole lines; a full block without a line feed goes whole, the rest at the end.
unsigned ReaderProc(ExeThread* thread) {
    const ReaderJob* job = static_cast<const ReaderJob*>(thread->param);
    char* block = static_cast<char*>(MemNew(READ_BLOCK_BYTES));
    unsigned held = 0;
    for (;;) {
        const int got = OsProgramRead(job->fd, block + held, READ_BLOCK_BYTES - held);
        if (got <= 0)
            break;
        held += unsigned(got);
        unsigned lines = held;
        while (lines && block[lines - 1] != '\n')
            --lines;
        if (!lines && held == READ_BLOCK_BYTES)
            lines = held;
        if (lines) {
            job->report->Append(block, lines);
            MemMove(block, block + lines, held - lines);
            held -= lines;
        }
    }
    if (held)
        job->report->Append(block, held);
    MemDelete(block);
    return 0;
}

void Failed(DiagReport* report, const char* call, int error) {
    report->Printf("%s() failed %u\n%s", call, unsigned(error), strerror(error));
}

struct ExecJob {
    TArray<char> command;
    DiagReport* report;
    OsEvent* cancelEvent;
};

unsigned ExecProc(ExeThread* thread) {
    ExecJob* job = static_cast<ExecJob*>(thread->param);
    DiagExecRun(job->command.Ptr(), job->report, job->cancelEvent);
    job->~ExecJob();
    MemDelete(job);
    return 0;
}

} // namespace

void DiagExecRun(const char* command, DiagReport* report, OsEvent* cancelEvent) {
    ASSERT(command && report);
    // The report names what really runs here, the system's command beside it.
    const std::string counterpart = OsProgramDescribe(command);
    if (counterpart.empty()) {
        report->Printf("*--> %s <--*\nNothing on this system stands for it: not run\n", command);
        return;
    }
    report->Printf("*--> %s (for \"%s\") <--*\n", counterpart.c_str(), command);
    int outFd = -1;
    int errFd = -1;
    const int pid = OsProgramStart(command, &outFd, &errFd);
    if (pid == OS_PROGRAM_NONE)
        return;
    if (pid < 0) {
        Failed(report, "Exec", errno);
        return;
    }
    ReaderJob jobs[2] = {{outFd, report}, {errFd, report}};
    OsThread* readers[2] = {ExeThreadCreate(ReaderProc, &jobs[0], u"Reader"),
                            ExeThreadCreate(ReaderProc, &jobs[1], u"Reader")};
    int exitCode = 0;
    bool canceled = false;
    while (!OsProgramPoll(pid, &exitCode)) {
        const bool cancelNow =
            cancelEvent ? OsEventWait(cancelEvent, POLL_MS) : (OsSleep(POLL_MS), false);
        if (cancelNow && !canceled) {
            canceled = true;
            OsProgramKill(pid);
        }
    }
    for (OsThread* reader : readers)
        ExeThreadJoin(reader);
    OsProgramClose(outFd);
    OsProgramClose(errFd);
    if (canceled)
        exitCode = CANCELED_EXIT_CODE;
    if (exitCode)
        report->Printf("'%s' exit code %d", counterpart.c_str(), exitCode);
}

OsThread* DiagExecStart(const char* command, DiagReport* report, OsEvent* cancelEvent) {
    ASSERT(command && report);
    ExecJob* job = new (MemNew(sizeof(ExecJob))) ExecJob{};
    job->command.Append(command, StrLenA(command) + 1);
    job->report = report;
    job->cancelEvent = cancelEvent;
    return ExeThreadCreate(ExecProc, job, u"Exec");
}
