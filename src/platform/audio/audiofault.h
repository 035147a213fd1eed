// Fault injection for the audio faces: a test names a call and the result it is to answer,
// for a number of calls or until cleared. Production never sets any, so every face call
// checks an empty table.
#pragma once

#include <cstdint>

// clang-format off
void    AudioFaultSet(const char* call, int32_t result, int count = -1); // count < 0: until cleared
void    AudioFaultClear();
int32_t AudioFaultTake(const char* call);   // the injected result, or 0; uses up one count
// clang-format on
