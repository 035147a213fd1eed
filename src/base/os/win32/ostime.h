// Calendar conversions of the 64-bit file time (100 ns units since 1601-01-01, proleptic
// Gregorian, UTC), the packed 32-bit date, the high-resolution counter and the user's
// time-format conventions. Calendar arithmetic is our own; only the local zone's offset
// comes from the host.
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off

// Broken-down time: the order of the fields is part of the interface.
struct OsTimeDesc {
    int32_t year;
    int32_t month;     // 1-12
    int32_t day;       // 1-31
    int32_t dayOfWeek; // 0 = Sunday
    int32_t hour;
    int32_t minute;
    int32_t second;
};

constexpr uint64_t OS_FILETIME_1900 = 94354848000000000ull; // 1900-01-01 00:00

void OsTimeToDesc(uint64_t fileTime, OsTimeDesc* desc);      // UTC; zero when out of range
void OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc* desc); // local; zero when out of range
uint64_t OsTimeFromDesc(const OsTimeDesc* desc);             // weekday ignored; 0 if invalid
uint64_t OsTimePackedToFileTime(uint32_t packed);            // days since 1900 | minutes << 16

uint64_t OsGetTicks();                          // high-resolution counter
uint32_t OsTicksToMilliseconds(uint64_t ticks); // low 32 bits of the milliseconds
uint64_t OsTicksToMicroseconds(uint64_t ticks); // microseconds

// 4 for leading-zero hours, plus 1 for a 24-hour clock or else 2 for an AM/PM marker.
unsigned OsGetTimeFormatFlags();
inline unsigned OsTimeGetClockFlags() { return OsGetTimeFormatFlags(); } // the interface's name

// Pure steps of the operations above.
uint64_t OsTicksScale(uint64_t ticks, uint64_t frequency, uint64_t unitsPerSecond); // exact
unsigned OsTimeFormatFlags(const char* format); // over a Windows-style picture ("hh:mm:ss tt")
// A strftime pattern as a Windows-style picture ("%I:%M %p" -> "hh:mm tt"), cut to fit.
void OsTimeFormatFromPosix(char* dst, size_t bytes, const char* posixFormat);
// clang-format on
