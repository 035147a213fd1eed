// Time as a 64-bit file time, as milliseconds, and as seconds or minutes since
// 2001-01-01 00:00:00 UTC. While simulated time is on, an event context with a clock
// record (slot 1) reads that clock instead of the platform's, so recorded event streams
// replay with the times they were recorded with.
#pragma once

#include <cstdint>

constexpr uint64_t TIME_EPOCH_FILETIME = 126'227'808'000'000'000ull; // 2001-01-01 00:00:00 UTC
constexpr uint32_t TIME_EPOCH_MINUTES = 210'379'680; // the epoch in file-time minutes
constexpr uint64_t TIME_FILETIME_PER_SECOND = 10'000'000;
constexpr uint64_t TIME_FILETIME_PER_MS = 10'000;

enum TimeUnit : uint32_t {
    TIME_UNIT_SECOND,
    TIME_UNIT_MINUTE,
    TIME_UNIT_HOUR,
    TIME_UNIT_DAY,
    TIME_UNIT_WEEK,
    TIME_UNIT_MONTH,
    TIME_UNIT_YEAR,
};

struct TimeUnits {
    uint32_t unit;  // TimeUnit
    uint32_t count; // whole units
};

// Simulated clock of one context (slot 1); realTime 0 = not started.
struct TimeSimClock {
    uint64_t realTime;
    uint32_t ms;
};

uint64_t TimeGetFileTime();                            // simulated or system file time
uint32_t TimeGetMs();                                  // simulated or platform ms clock
uint32_t TimeGetRealMs();                              // always the platform ms clock
uint32_t TimeGetSeconds();                             // seconds since the epoch
uint32_t TimeGetMinutes();                             // minutes since the epoch
uint32_t TimeFileTimeToSeconds(uint64_t fileTime);     // seconds since the epoch; 0 before it
uint64_t TimeSecondsToFileTime(uint32_t seconds);      // file time of seconds since the epoch
void TimeSplitUnits(uint32_t seconds, TimeUnits* out); // largest unit that fits
void TimeSplitAge(uint32_t seconds, TimeUnits* out);   // the same

void TimeSimStart(uint64_t realTime, uint32_t ms); // starts the current context's clock
uint32_t TimeSimAdvance(uint32_t ms);              // returns the new ms counter
void TimeSimEnable();                              // an event context exists
void TimeSimDisable();                             // the last event context is gone

void* TimeContextCreate();        // slot proc: a zeroed clock record
void TimeContextDestroy(void* p); // slot proc
