// Clock readings of the machine: a monotonic millisecond tick, a high-resolution
// counter with its frequency and the UTC wall clock as a file time.
#pragma once

#include <cstdint>

uint32_t OsClockTickMs();               // monotonic ms tick, wraps at 2^32
bool OsClockCounter(uint64_t* value);   // high-resolution counter; false on failure
bool OsClockFrequency(uint64_t* value); // counter ticks per second; false on failure
// File time of 1970-01-01, where Unix time starts.
constexpr uint64_t OS_UNIX_EPOCH_FILETIME = 116'444'736'000'000'000ull;

uint64_t OsClockFileTime(); // UTC in 100 ns units since 1601-01-01
