// Assertions and crash reports. A failed assertion or a fault that nothing else handles
// writes a plain-text crash report, appends it to "Tolvanor.log" in the user-data folder and
// ends the process at once with exit code 1; ErrAssertFailed never returns. The report
// buffer comes straight from the operating system, so a broken heap still gets its report.
#pragma once

#include "base/rtl/rtlassert.h" // ASSERT, ASSERTMSG, FATAL and ErrAssertFailed

struct OsExceptionPointers;
struct ExeThread;
template <class T> class TList;

void ErrAddReportSection(const char* title, const char* text); // carried by every later report
const char* ErrGetReportSections(); // the added sections as reports carry them; "" before any
void ErrSetLogCaption(unsigned index, const char* text); // dialog text 0-9; others ignored
void ErrSetReplyAddress(const char16_t* text); // the user's address for replies to report mail
// The interface's name for the reply address.
inline void ErrSetReportEmail(const char16_t* text) {
    ErrSetReplyAddress(text);
}
// Report mail: off until a host, a sender and recipients are set (domain: the greeting's,
// else the sender's). False, and mail off, when a value is missing or unusable.
bool ErrSetMailSettings(const char* host, unsigned port, const char* sender, const char* recipients,
                        const char* domain);
void ErrLoadMailSettings(); // start-up: the settings from the program's registry folder
int ErrExceptionFilter(OsExceptionPointers* pointers); // report; 1, or -1 past a breakpoint
int ErrTopLevelFilter(OsExceptionPointers* pointers);  // the process's last fault filter
void ErrInstallTopLevelFilter();                       // start-up: faults end in a report
// Every listed thread into the report log; the caller holds the thread-list lock.
void ErrReportThreads(const TList<ExeThread>* threads);
