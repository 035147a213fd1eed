// Clock times as coded text: the hour and minutes of a file time, in 24-hour or am/pm form.
#pragma once

#include <cstdint>

class TextBuffer;

constexpr unsigned CONST_CLOCK_24H = 1;
constexpr unsigned CONST_CLOCK_AMPM = 2;
constexpr unsigned CONST_CLOCK_PAD_HOUR = 4;
constexpr unsigned CONST_CLOCK_UTC = 8; // the time as given, not converted to local time

// clang-format off
const char16_t* ConstTimeEncodeClock(uint64_t fileTime, unsigned flags);   // into a scratch buffer
const char16_t* ConstTimeEncodeClockToBuffer(TextBuffer* buffer, uint64_t fileTime, unsigned flags);
const char16_t* ConstTimeEncodeElapsed(uint32_t seconds); // a count of the largest whole unit
// clang-format on
