#include "base/rtl/exetime.h"

#include "base/rtl/rtlassert.h"
#include "platform/os/osclock.h"

#include <atomic>

namespace {

// Zero until the first reading; the offset itself is never zero because it is odd.
std::atomic<uint32_t> s_offset{0};

thread_local PropContext* t_context = nullptr;

uint32_t GetOffset() {
    uint32_t offset = s_offset.load(std::memory_order_acquire);
    if (offset)
        return offset;
    // Threads racing on the first reading agree on whichever offset lands first.
    uint32_t expected = 0;
    uint32_t computed = ExeTimeCalcOffset(OsClockTickMs());
    if (s_offset.compare_exchange_strong(expected, computed, std::memory_order_acq_rel))
        return computed;
    return expected;
}

} // namespace

uint32_t ExeTimeCalcOffset(uint32_t firstTick) {
    // Start 0..65535 ms below 0x80000000 or below 2^32, alternating on bit 7 of the
    // reading, so both the signed and the unsigned wrap get exercised.
    uint32_t base = 0x7FFF0000u | (firstTick & 0xFFFF);
    if (!(firstTick & 0x80))
        base |= 0x80000000u;
    return (base - firstTick) | 1;
}

uint32_t ExeTimeGetMs() {
    return OsClockTickMs() + GetOffset();
}

uint64_t ExeTimeGetFileTime() {
    return OsClockFileTime();
}

void ExeHiResClockStart(ExeHiResClock* clock, uint64_t frequency, uint64_t counter, uint32_t ms) {
    ASSERT(frequency);
    clock->frequency = frequency;
    clock->baseCounter = counter;
    clock->baseMs = ms;
    clock->lastMs = ms;
}

uint32_t ExeHiResClockStep(ExeHiResClock* clock, uint64_t counter, uint32_t ms) {
    uint32_t fine = uint32_t((counter - clock->baseCounter) * 1000 / clock->frequency);
    uint32_t coarse = ms - clock->baseMs;
    if (fine - coarse <= 100 || coarse - fine <= 100) {
        uint32_t result = clock->baseMs + fine;
        clock->lastMs = result;
        // Moving the base keeps the 64-bit product small.
        if (fine > 1000 && coarse > 1000) {
            clock->baseMs += 1000;
            clock->baseCounter += clock->frequency;
        }
        return result;
    }

    // The clocks disagree: follow the coarse clock, but hold still rather than go back.
    if (clock->lastMs - ms < 0x7FFFFFFFu)
        ms = clock->lastMs;
    clock->baseCounter = counter;
    clock->baseMs = ms;
    clock->lastMs = ms;
    return ms;
}

void ExeHiResClockInit(ExeHiResClock* clock) {
    uint64_t frequency = 0;
    uint64_t counter = 0;
    bool result = OsClockFrequency(&frequency) && frequency;
    ASSERT(result);
    result = OsClockCounter(&counter);
    ASSERT(result);
    ExeHiResClockStart(clock, frequency, counter, ExeTimeGetMs());
}

uint32_t ExeHiResClockRead(ExeHiResClock* clock) {
    uint64_t counter = 0;
    bool result = OsClockCounter(&counter);
    ASSERT(result);
    return ExeHiResClockStep(clock, counter, ExeTimeGetMs());
}

PropContext* PropContextGet() {
    return t_context;
}

void PropContextSet(PropContext* context) {
    t_context = context;
}
