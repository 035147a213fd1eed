// The crash report writer, shared by the assertion, fault and thread reports. The report is
// 8-bit text with CR LF line ends in one buffer from the operating system; everything that
// writes into it is cut silently at its end.
#pragma once

#include <cstdint>

#include "platform/os/oscrash.h"

constexpr unsigned ERR_REPORT_TEXT_BYTES = 0x80000;
constexpr unsigned ERR_REPORT_PATH_CHARS = 260;
constexpr unsigned ERR_REPORT_CAPTION_COUNT = 10;
constexpr char ERR_SOURCE_PATH[] = "p:\\code\\base\\os\\win32\\exe\\errdump\\ederror.cpp";
constexpr char ERR_PROGRAM_FILE[] = "Hv";

struct ErrReport {
    uint32_t used;                        // bytes of text
    bool written;                         // reached the log
    char16_t path[ERR_REPORT_PATH_CHARS]; // the report log; empty when there is no folder
    char text[ERR_REPORT_TEXT_BYTES];
    char zero;
};

// One thread as a report shows it.
struct ErrThreadState {
    const char16_t* name; // empty for the failing thread
    uint32_t handle;
    const OsCpuContext* context;
    const OsTraceFrame* trace;
    int traceCount;
};

// One thread of the thread report.
struct ErrThreadEntry {
    const char16_t* name;
    uint32_t systemId; // kernel thread id
};

ErrReport* ErrReportAlloc(); // from the operating system, with the log path; null without memory
void ErrReportFree(ErrReport* report);
void ErrReportWriteUnfinished(); // a fault inside the report: what it gathered goes to the log
void ErrReportPrintf(ErrReport* report, const char* format, ...);
void ErrReportWriteTitle(ErrReport* report, const char* title); // "*--> title <--*" line
void ErrReportWriteSystem(ErrReport* report);                   // App block and System section
void ErrReportWriteThread(ErrReport* report, const ErrThreadState& thread, bool registerMemory);
void ErrReportWriteLogs(ErrReport* report);  // Error Logs, repeats of the last four left out
void ErrReportWriteExtra(ErrReport* report); // as much of the added sections as fits
// Parks every thread, writes a block for each that answered, and lets them all go again.
void ErrReportWriteThreads(ErrReport* report, const ErrThreadEntry* threads, unsigned count);
bool ErrReportAppendToLog(const ErrReport* report); // false when the file cannot be written
// Appends to the log and shows the report dialog; the exception is given for a fault.
void ErrReportFinish(ErrReport* report, const char* kind, const char* file, int line,
                     const OsExceptionPointers* pointers);

// The crash report dialog, modal on the calling thread: 1 when the report was mailed, 2 when
// not, 0 when the dialog could not be shown.
int ErrShowReportDialog(const char* programFile, const char* kind, const char* sourcePath, int line,
                        unsigned capacity, const char* reportText);
const char* ErrGetLogCaption(unsigned index); // dialog text, null for an index of 10 or more
