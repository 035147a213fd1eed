/*
 * Keeps counters in a vector of owned pointers indexed by id, where an empty slot means no
 * counter. Set copies a counter in and starts its timer; Pause and Resume flip the running flag
 * and switch the time field between a start clock and elapsed milliseconds, and GetTimer reads
 * either form. Callers supply the clock, so now must come from the same millisecond source each
 * time.
 */
#include "hv/mission/msnscore.h"

const MissionScoreCounter& MissionScoreTable::Set(uint32_t id, const MissionScoreCounter& counter,
                                                  uint32_t now) {
    if (id >= m_counters.size())
        m_counters.resize(id + 1);
    // The slot's old counter is freed here, so pointers and references that earlier Set or Get
    // calls gave out for this id dangle.
    m_counters[id] = std::make_unique<MissionScoreCounter>(counter);
    MissionScoreCounter& stored = *m_counters[id];
    stored.time = 0;
    stored.flags &= ~MISSION_SCORE_FLAG_RUNNING;
    if (stored.flags & MISSION_SCORE_FLAG_TIMER) {
        stored.flags |= MISSION_SCORE_FLAG_RUNNING;
        stored.time = now;
    }
    return stored;
}

bool MissionScoreTable::Remove(uint32_t id) {
    if (!Find(id))
        return false;
    m_counters[id].reset();
    return true;
}

void MissionScoreTable::Resume(uint32_t id, uint32_t now) {
    MissionScoreCounter* counter = Find(id);
    if (!counter || !(counter->flags & MISSION_SCORE_FLAG_TIMER) ||
        (counter->flags & MISSION_SCORE_FLAG_RUNNING))
        return;
    // Turns elapsed time into a start time: paused at 300 and resumed at 1000 gives 700, so at
    // 1100 GetTimer sees 400 elapsed.
    counter->time = now - counter->time;
    counter->flags |= MISSION_SCORE_FLAG_RUNNING;
}

void MissionScoreTable::Pause(uint32_t id, uint32_t elapsed) {
    MissionScoreCounter* counter = Find(id);
    const uint32_t running = MISSION_SCORE_FLAG_TIMER | MISSION_SCORE_FLAG_RUNNING;
    if (!counter || (counter->flags & running) != running)
        return;
    counter->time = elapsed;
    counter->flags &= ~MISSION_SCORE_FLAG_RUNNING;
}

uint32_t MissionScoreTable::GetTimer(uint32_t id, uint32_t now) const {
    const MissionScoreCounter* counter = Find(id);
    if (!counter || !(counter->flags & MISSION_SCORE_FLAG_TIMER))
        return 0;
    const uint32_t elapsed =
        counter->flags & MISSION_SCORE_FLAG_RUNNING ? now - counter->time : counter->time;
    if (!counter->limit)
        return elapsed;
    return elapsed < counter->limit ? counter->limit - elapsed : 0;
}

const MissionScoreCounter* MissionScoreTable::Get(uint32_t id) const {
    return Find(id);
}

void MissionScoreTable::Clear() {
    m_counters.clear();
}

MissionScoreCounter* MissionScoreTable::Find(uint32_t id) const {
    return id < m_counters.size() ? m_counters[id].get() : nullptr;
}
