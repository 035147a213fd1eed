// The multimedia timer: a millisecond clock and periodic timers whose callbacks run on a
// thread of their own. Tests switch the clock to manual; it then stands still until
// AudioClockAdvance moves it, and the advance returns only after every periodic timer has
// run each pass that fell due meanwhile, so a test sees the same passes on every run.
#pragma once

#include <cstdint>

using AudioTimerProc = void (*)(uint32_t id, void* user);

// clang-format off
uint32_t AudioTimeGetTime();                              // ms of the clock; wraps at 2^32
void     AudioClockSetManual(bool manual, uint32_t startMs); // manual: the clock starts at startMs
bool     AudioClockIsManual();
void     AudioClockAdvance(uint32_t ms);                  // manual clock only; runs the due passes
// A periodic timer firing every periodMs (at least 1); its id, never 0 (0: not started).
uint32_t AudioTimerSetEvent(uint32_t periodMs, AudioTimerProc proc, void* user);
bool     AudioTimerKillEvent(uint32_t id);                // waits for a running pass; false if unknown
// clang-format on
