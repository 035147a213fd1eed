// Character pools: a bounded quantity that moves at a rate per second. The value is fixed
// only when something changes and is otherwise computed from the time elapsed, in ms of the
// synchronised world; elapsed time is an unsigned difference, so the clock may wrap.
#pragma once

#include <cstdint>

struct CharPool {
    float value = 1.0f;   // level at the time stamp
    float maximum = 1.0f; // upper bound, always above 0
    float rate = 0.0f;    // change per second; negative for decay
    uint32_t time = 0;    // when value was last fixed
};

CharPool CharPoolInit();
// Moves the value to now, stores it with the time stamp and returns it.
float CharPoolAdvance(CharPool* pool, uint32_t now);
// The value at now, without storing anything.
float CharPoolGetValue(const CharPool& pool, uint32_t now);
// value = base + delta, capped at the maximum; with clampLow also held at the lower bound of
// base (0 for a positive base, else base itself). Returns the stored value.
float CharPoolAdd(CharPool* pool, uint32_t now, float base, float delta, bool clampLow);
// value = fraction of the maximum; a fraction above 1 (or not a number) is taken as 1 (0).
void CharPoolSetFraction(CharPool* pool, uint32_t now, float fraction);
void CharPoolSetValue(CharPool* pool, uint32_t now, float value);
// Returns whether the maximum changed. A range of 0 is refused. With adjust the value
// follows the change of the maximum.
bool CharPoolSetMaximum(CharPool* pool, uint32_t now, uint32_t range, bool adjust);
// Returns whether the rate changed; an unchanged rate leaves the pool untouched.
bool CharPoolSetRate(CharPool* pool, uint32_t now, float rate);

// Agent timers armed at the earliest of several candidate times.
class AgentTimer;
class AgentTimerQueue;
// clang-format off
// The earliest of the times whose bit is set in mask (mask != 0), in wrap-around order.
uint32_t CharTimerPickEarliest(uint32_t mask, unsigned count, const uint32_t* times);
// Mask 0 takes the timer out of its queue; otherwise it is queued at the earliest time.
void     CharTimerScheduleEarliest(AgentTimer* timer, uint32_t mask, unsigned count,
                                   const uint32_t* times);
// Tests: the queue calls in place of the agent world's (null: the world's).
void     CharTimerSetQueueForTest(void (*setTarget)(AgentTimer*, uint32_t),
                                  void (*remove)(AgentTimerQueue*, uint32_t));
// clang-format on
