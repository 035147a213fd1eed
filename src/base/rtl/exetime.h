// Platform clocks and the calling thread's current context pointer. The millisecond
// clock is offset so that it wraps within about a minute of the first reading: every
// user must compare its values by signed 32-bit difference, and a wrap bug shows at once.
#pragma once

#include <cstdint>

struct PropContext;

uint32_t ExeTimeGetMs();                        // process-wide ms clock, wraps at 2^32
uint64_t ExeTimeGetFileTime();                  // UTC in 100 ns units since 1601-01-01
uint32_t ExeTimeCalcOffset(uint32_t firstTick); // offset added to the platform tick; always odd

// High-resolution millisecond clock of one worker thread, kept in step with ExeTimeGetMs.
struct ExeHiResClock {
    uint64_t frequency;   // counter ticks per second
    uint64_t baseCounter; // counter value at baseMs
    uint32_t baseMs;      // ExeTimeGetMs reading the base counter stands for
    uint32_t lastMs;      // last value returned
};

void ExeHiResClockInit(ExeHiResClock* clock);     // reads the counter and the ms clock
uint32_t ExeHiResClockRead(ExeHiResClock* clock); // never goes backwards
void ExeHiResClockStart(ExeHiResClock* clock, uint64_t frequency, uint64_t counter,
                        uint32_t ms); // Init with given readings
uint32_t ExeHiResClockStep(ExeHiResClock* clock, uint64_t counter,
                           uint32_t ms); // Read with given readings

PropContext* PropContextGet();             // calling thread's context; null = the default
void PropContextSet(PropContext* context); // null returns the thread to the default
