// The deadlock watchdog: a thread of its own (started directly, never in the thread list)
// that wakes every five seconds and, while option bit 0 is set and Ctrl+Alt+Shift+D+L are
// held, writes a report of every listed thread ("Check Deadlock"). At exit it waits up to
// ten seconds for the listed threads to end and reports the ones that do not.
#pragma once

#include <cstdint>

constexpr uint32_t EXE_WATCHDOG_KEY_REPORT = 1;    // option bit 0: the key chord reports
constexpr uint32_t EXE_WATCHDOG_WAKE_MS = 5000;    // the chord is sampled once per wake-up
constexpr unsigned EXE_WATCHDOG_EXIT_TRIES = 1000; // of 10 ms each while threads still live

// clang-format off
void     ExeDeadlockWatchdogSet(uint32_t setBits, uint32_t clearBits); // a set bit starts the thread once
void     ExeDeadlockWatchdogStop(uint32_t ms); // at exit: ends the thread, reports threads left
uint32_t ExeDeadlockWatchdogGetOptions();

// For tests: wake the thread now, count its wake-ups, shorten the exit wait.
void     ExeDeadlockWatchdogWake();
uint32_t ExeDeadlockWatchdogPasses();          // wake-ups done; stable under the thread-list lock
bool     ExeDeadlockWatchdogWaitPasses(uint32_t passes, uint32_t ms); // true once that many are done
void     ExeDeadlockWatchdogSetExitTries(unsigned tries);
// clang-format on
