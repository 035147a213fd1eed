// Times as coded text: dates, clock times, durations and ages, from fixed tables of string
// ids. Times are 64-bit file times; "local" means converted to the local time zone. Every
// result is a scratch coded string.
#pragma once

#include <cstdint>

#include "base/rtl/rtltime.h"

class TextBuffer;

constexpr unsigned CONST_CLOCK_24H = 1;
constexpr unsigned CONST_CLOCK_AMPM = 2;
constexpr unsigned CONST_CLOCK_PAD_HOUR = 4;
constexpr unsigned CONST_CLOCK_UTC = 8; // the time as given, not converted to local time
constexpr unsigned CONST_MONTHS = 13;   // entry 0 has no text
constexpr unsigned CONST_DAYS = 7;
constexpr unsigned CONST_TIME_UNITS = 7;

// clang-format off
const char16_t* ConstTimeEncodeClock(uint64_t fileTime, unsigned flags);   // into a scratch buffer
const char16_t* ConstTimeEncodeClockToBuffer(TextBuffer* buffer, uint64_t fileTime, unsigned flags);
const char16_t* ConstTimeEncodeElapsed(uint32_t seconds);    // a count of the largest whole unit
const char16_t* ConstTimeEncodeAge(const TimeUnits& age);    // a count and its unit (< 7)
const char16_t* ConstTimeEncodeDate(uint64_t fileTime);      // local weekday, day, month and year
const char16_t* ConstTimeEncodeDateNumeric(uint64_t fileTime, bool form); // local day/month/year
const char16_t* ConstTimeEncodeDuration(uint32_t seconds);   // mm:ss, or hh:mm:ss from an hour on
const char16_t* ConstTimeEncodeSeconds(uint32_t seconds);    // the same
const char16_t* ConstTimeFormat(uint32_t seconds);           // the same
const char16_t* ConstTimeEncodeHoursMinutes(uint32_t seconds); // hours and minutes with units
const char16_t* ConstTimeGetMonthName(unsigned month, bool shortName); // month 1-12
const char16_t* ConstMonthName(unsigned month, bool shortName);        // the same
// clang-format on
