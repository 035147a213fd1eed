#include "platform/os/osclock.h"

#include <chrono>

namespace {

// 10 MHz, the counter rate callers commonly meet, keeps products with 1000 far from
// overflow even when a reader pauses for hours.
constexpr uint64_t COUNTER_FREQUENCY = 10'000'000;

} // namespace

uint32_t OsClockTickMs() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

bool OsClockCounter(uint64_t* value) {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    *value = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) / 100;
    return true;
}

bool OsClockFrequency(uint64_t* value) {
    *value = COUNTER_FREQUENCY;
    return true;
}

uint64_t OsClockFileTime() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t units =
        std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>>(now)
            .count();
    if (units < -int64_t(OS_UNIX_EPOCH_FILETIME))
        return 0;
    return uint64_t(units + int64_t(OS_UNIX_EPOCH_FILETIME));
}
