// Platform timers and idle procedures. Timer procedures run on the one timer thread
// "ExeTimer", started by the first ExeTimerCreate, always without the timer lock and with
// their node's context current; a procedure returns its next delay in ms. A node is freed
// only by the timer thread, after ExeTimerDelete handed it over. Idle procedures are run
// by the worker threads, one worker at a time, on a copy of the list, so they may add or
// remove idle procedures while they run.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"
#include "base/rtl/priq.h"

struct PropContext;

constexpr int EXE_TIMER_STOP = -1;               // delay: disarmed; result: stay disarmed
constexpr int EXE_TIMER_NEGATIVE_DELAY = 120000; // used for other negative delays
constexpr unsigned EXE_TIMER_EARLIER_ONLY = 1;   // ExeTimerSetDue: never move an armed timer later
constexpr unsigned EXE_TIMER_DELETE_WAIT = 1; // ExeTimerDelete: return when the procedure is idle
constexpr uint32_t EXE_IDLE_NO_WISH = 0xFFFFFFFF; // idle result: no wish to be called again

using ExeTimerProc = int (*)(void* param); // next delay in ms, or EXE_TIMER_STOP
using ExeIdleProc = uint32_t (*)(uint32_t now, unsigned worker); // ms until the next call wanted

struct ExeTimerNode {
    TPriority priority; // m_value: due time on the ms clock
    ExeTimerProc proc;
    void* param;
    PropContext* context;           // current while the procedure runs
    TLink<ExeTimerNode> deleteLink; // in the delete list
    bool warned;                    // the negative-delay message was logged
};

void ExeTimerCreate(ExeTimerNode** node, ExeTimerProc proc, int delayMs, void* param,
                    PropContext* context); // *node is set before the first run
// Arms the timer delayMs from now; -1 disarms it unless EXE_TIMER_EARLIER_ONLY is given.
void ExeTimerSetDue(ExeTimerNode* node, int delayMs, unsigned flags);
void ExeTimerDelete(ExeTimerNode* node, unsigned flags); // the timer thread frees the node
void ExeTimerShutdown(uint32_t ms);                      // stops the timer thread at exit
inline void ExeTimerWake(ExeTimerNode* node, int delayMs, unsigned flags) {
    ExeTimerSetDue(node, delayMs, flags);
}

void ExeIdleProcAdd(ExeIdleProc proc);    // starts the workers first
void ExeIdleProcRemove(ExeIdleProc proc); // nothing when not added
// Runs every idle procedure; the smallest result, EXE_IDLE_NO_WISH when there is none.
uint32_t ExeRunIdleProcs(uint32_t now, unsigned worker);

// Tests drive the timer thread with their own clock (null: ExeTimeGetMs); every call
// also wakes the timer thread so that it reads the clock again.
void ExeTimerSetClock(uint32_t (*clock)());
