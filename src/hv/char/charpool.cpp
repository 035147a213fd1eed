#include "hv/char/charpool.h"

#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/agent/agentapi.h"

namespace {

// Caps at the maximum; with clampLow, a pool never falls below 0 by its own movement, but one
// already at or below 0 stays where it was.
float Bound(const CharPool& pool, float old, float moved, bool clampLow) {
    if (moved > pool.maximum)
        return pool.maximum;
    if (!clampLow)
        return moved;
    const float low = old > 0.0f ? 0.0f : old;
    return moved < low ? low : moved;
}

float Moved(const CharPool& pool, uint32_t now) {
    const float seconds = float(uint32_t(now - pool.time)) * 0.001f;
    return Bound(pool, pool.value, pool.value + pool.rate * seconds, true);
}

} // namespace

CharPool CharPoolInit() {
    return CharPool{};
}

float CharPoolAdvance(CharPool* pool, uint32_t now) {
    pool->value = Moved(*pool, now);
    pool->time = now;
    return pool->value;
}

float CharPoolGetValue(const CharPool& pool, uint32_t now) {
    return Moved(pool, now);
}

float CharPoolAdd(CharPool* pool, uint32_t now, float base, float delta, bool clampLow) {
    pool->time = now;
    pool->value = Bound(*pool, base, base + delta, clampLow);
    return pool->value;
}

void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction) {
    // The fraction comes from the server: keep value <= maximum whatever arrives.
    if (std::isnan(fraction))
        fraction = 0.0f;
    fraction = std::min(fraction, 1.0f);
    pool->time = now;
    pool->value = fraction * pool->maximum;
}

void CharPoolSetValue(CharPool* pool, uint32_t now, float value) {
    pool->time = now;
    pool->value = std::min(value, pool->maximum);
}

bool CharPoolSetMaximum(CharPool* pool, uint32_t now, uint32_t range, bool adjust) {
    // A range of 0 comes from the server; the maximum stays above 0.
    if (range == 0) {
        LogMsgA(2, "A pool range of 0 was refused: the maximum stays %g.", double(pool->maximum));
        return false;
    }
    const float maximum = float(range);
    if (maximum == pool->maximum)
        return false;
    CharPoolAdvance(pool, now);
    const float diff = maximum - pool->maximum;
    pool->maximum = maximum;
    if (adjust) {
        // Growth fills at most up to the new maximum; shrinking takes off as much as the
        // maximum lost.
        pool->value += diff > 0.0f ? std::min(diff, maximum - pool->value) : diff;
    }
    return true;
}

bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate) {
    if (rate == pool->rate)
        return false;
    CharPoolAdvance(pool, now);
    pool->rate = rate;
    return true;
}

namespace {

void (*s_timerSetTarget)(AgentTimer*, uint32_t) = AgentTimerSetTarget;
void (*s_timerRemove)(AgentTimerQueue*, uint32_t) = AgentTimerQueueRemove;

} // namespace

uint32_t CharTimerPickEarliest(uint32_t mask, unsigned count, const uint32_t* times) {
    ASSERT(mask);
    bool picked = false;
    uint32_t pick = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (!(mask & (1u << i)))
            continue;
        // Signed differences, so the millisecond counter may wrap.
        if (!picked || int32_t(times[i] - pick) < 0)
            pick = times[i];
        picked = true;
    }
    return pick;
}

void CharTimerScheduleEarliest(AgentTimer* timer, uint32_t mask, unsigned count,
                               const uint32_t* times) {
    if (!mask) {
        if (timer->IsLinked())
            s_timerRemove(timer->m_queue, timer->m_heapIndex);
        return;
    }
    s_timerSetTarget(timer, CharTimerPickEarliest(mask, count, times));
}

void CharTimerSetQueueForTest(void (*setTarget)(AgentTimer*, uint32_t),
                              void (*remove)(AgentTimerQueue*, uint32_t)) {
    s_timerSetTarget = setTarget ? setTarget : AgentTimerSetTarget;
    s_timerRemove = remove ? remove : AgentTimerQueueRemove;
}
