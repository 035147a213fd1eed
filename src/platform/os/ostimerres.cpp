#include "platform/os/ostimerres.h"

namespace {

constexpr uint32_t TIMER_PERIOD_MIN_MS = 1;
constexpr uint32_t TIMER_PERIOD_MAX_MS = 1000000;

} // namespace

bool OsTimerGetDevCaps(OsTimerCaps* caps) {
    if (!caps)
        return false;
    caps->periodMin = TIMER_PERIOD_MIN_MS;
    caps->periodMax = TIMER_PERIOD_MAX_MS;
    return true;
}

bool OsTimerBeginPeriod(uint32_t periodMs) {
    return periodMs >= TIMER_PERIOD_MIN_MS && periodMs <= TIMER_PERIOD_MAX_MS;
}

void OsTimerEndPeriod(uint32_t periodMs) {
    (void)periodMs;
}
