// Resolution of the system's timers, which the program raises for its whole run so that
// short sleeps of the frame limiter wake on time. This host's timers and sleeps are already
// fine-grained: there is nothing to raise, and the calls only answer as the system would.
#pragma once

#include <cstdint>

struct OsTimerCaps {
    uint32_t periodMin; // ms
    uint32_t periodMax; // ms
};

// clang-format off
bool OsTimerGetDevCaps(OsTimerCaps* caps);  // false when there is no timer to ask
bool OsTimerBeginPeriod(uint32_t periodMs); // true when the period is in force
void OsTimerEndPeriod(uint32_t periodMs);   // undoes one OsTimerBeginPeriod
// clang-format on
