// Inside the network diagnostic: the report text, the worker and the messages it sends
// the dialog.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/critsect.h"
#include "net/diaglib/diagapi.h"

// A growable byte text, kept zero-terminated; appends from several threads take its lock.
struct DiagReport {
    CCritSect lock;
    TArray<char> text; // with its terminator

    void Append(const char* data, unsigned bytes);
    void Printf(const char* format, ...);
    const char* Text(); // the text so far; the caller holds no lock while others append
};

// What the worker tells the dialog.
constexpr uint32_t DIAG_MSG_STOPPED = 0x8000; // ended after a cancel
constexpr uint32_t DIAG_MSG_TEST = 0x8001;    // (test, done)
constexpr uint32_t DIAG_MSG_STATE = 0x8002;   // (state)

constexpr uint32_t DIAG_STATE_RUNNING = 0;
constexpr uint32_t DIAG_STATE_CANCELING = 1;
constexpr uint32_t DIAG_STATE_DONE = 2;

using DiagPostProc = void (*)(void* param, uint32_t message, uint32_t wParam, uint32_t lParam);

struct DiagWorker {
    std::atomic<bool> cancel{false};
    OsEvent* cancelEvent = nullptr; // manual reset
    OsEvent* testEvent = nullptr;   // auto reset: a lookup or a set of attempts finished
    DiagPostProc post = nullptr;
    void* postParam = nullptr;
    const char16_t* reportPath = nullptr;
    DiagReport report;
};

// clang-format off
void DiagWorkerRun(DiagWorker* worker);                 // the whole run, on the calling thread
void DiagRunTest(DiagWorker* worker, unsigned test);    // one test with every target
bool DiagReportWrite(DiagReport* report, const char16_t* path); // CR and NUL dropped, LF as CR LF
const char* DiagTestLabel(unsigned test);
// clang-format on
