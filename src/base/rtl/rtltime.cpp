#include "base/rtl/rtltime.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/exetime.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlassert.h"

#include <atomic>

namespace {

// 0 at start, 1 while an event context exists, 2 after the last one. Only 1 lets the
// clocks look at the context, so threads outside event contexts never pay for it.
std::atomic<uint32_t> s_simMode{0};

struct UnitLength {
    TimeUnit unit;
    uint32_t seconds;
};

// A year and a month of the mean Gregorian calendar, rounded to whole seconds.
constexpr UnitLength UNIT_LENGTHS[] = {
    {TIME_UNIT_YEAR, 31'556'926}, {TIME_UNIT_MONTH, 2'629'744}, {TIME_UNIT_WEEK, 604'800},
    {TIME_UNIT_DAY, 86'400},      {TIME_UNIT_HOUR, 3'600},      {TIME_UNIT_MINUTE, 60},
};

TimeSimClock* SimClock() {
    if (s_simMode.load(std::memory_order_relaxed) != 1)
        return nullptr;
    TimeSimClock* context = static_cast<TimeSimClock*>(PropGet(PROP_SLOT_TIME));
    if (!context)
        return nullptr;
    ASSERT(context->realTime);
    return context;
}

} // namespace

uint64_t TimeGetFileTime() {
    if (TimeSimClock* context = SimClock())
        return context->realTime;
    return ExeTimeGetFileTime();
}

uint32_t TimeGetMs() {
    if (TimeSimClock* context = SimClock())
        return context->ms;
    return ExeTimeGetMs();
}

uint32_t TimeGetRealMs() {
    return ExeTimeGetMs();
}

uint32_t TimeGetSeconds() {
    return TimeFileTimeToSeconds(TimeGetFileTime());
}

uint32_t TimeGetMinutes() {
    return uint32_t(TimeGetFileTime() / (60 * TIME_FILETIME_PER_SECOND)) - TIME_EPOCH_MINUTES;
}

uint32_t TimeFileTimeToSeconds(uint64_t fileTime) {
    // Unsigned arithmetic would turn an earlier time into a huge count.
    if (fileTime < TIME_EPOCH_FILETIME)
        return 0;
    return uint32_t((fileTime - TIME_EPOCH_FILETIME) / TIME_FILETIME_PER_SECOND);
}

uint64_t TimeSecondsToFileTime(uint32_t seconds) {
    return uint64_t(seconds) * TIME_FILETIME_PER_SECOND + TIME_EPOCH_FILETIME;
}

void TimeSplitUnits(uint32_t seconds, TimeUnits* out) {
    for (const UnitLength& length : UNIT_LENGTHS) {
        if (seconds >= length.seconds) {
            out->unit = length.unit;
            out->count = seconds / length.seconds;
            return;
        }
    }
    out->unit = TIME_UNIT_SECOND;
    out->count = seconds;
}

void TimeSplitAge(uint32_t seconds, TimeUnits* out) {
    TimeSplitUnits(seconds, out);
}

void TimeSimStart(uint64_t realTime, uint32_t ms) {
    ASSERT(realTime);
    TimeSimClock* context = static_cast<TimeSimClock*>(PropGet(PROP_SLOT_TIME));
    ASSERT(context);
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeSimAdvance(uint32_t ms) {
    TimeSimClock* context = static_cast<TimeSimClock*>(PropGet(PROP_SLOT_TIME));
    ASSERT(context);
    ASSERT(context->realTime);
    context->realTime += uint64_t(ms) * TIME_FILETIME_PER_MS;
    context->ms += ms;
    return context->ms;
}

void TimeSimEnable() {
    s_simMode.store(1, std::memory_order_relaxed);
}

void TimeSimDisable() {
    s_simMode.store(2, std::memory_order_relaxed);
}

void* TimeContextCreate() {
    return MEMALLOC(sizeof(TimeSimClock), MEM_ZERO);
}

void TimeContextDestroy(void* p) {
    MemFree(p);
}
