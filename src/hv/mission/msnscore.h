// The score counters of the current instance, by counter id (0-255). A counter may carry a
// timer that runs from when it was set or resumed; a paused timer keeps its elapsed time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t MISSION_SCORE_FLAG_TIMER = 0x2;
constexpr uint32_t MISSION_SCORE_FLAG_RUNNING = 0x8;

struct MissionScoreCounter {
    uint32_t flags;
    uint32_t limit; // ms; 0 counts up
    std::u16string text1;
    bool hasText1;
    uint32_t value;
    std::u16string text2;
    bool hasText2;
    uint32_t values[3];
    uint32_t time; // running: the clock when it read 0; paused: the elapsed ms
};

class MissionScoreTable {
public:
    // clang-format off
    // Replaces any counter of the id; a timer counter starts running at now.
    const MissionScoreCounter& Set(uint32_t id, const MissionScoreCounter& counter, uint32_t now);
    bool        Remove(uint32_t id);                      // false: no such counter
    void        Resume(uint32_t id, uint32_t now);        // a paused timer runs on
    void        Pause(uint32_t id, uint32_t elapsed);     // a running timer stops at elapsed
    uint32_t    GetTimer(uint32_t id, uint32_t now) const; // ms left, or elapsed when counting up
    const MissionScoreCounter* Get(uint32_t id) const;    // null when unknown
    void        Clear();
    // clang-format on

private:
    MissionScoreCounter* Find(uint32_t id) const;
    std::vector<std::unique_ptr<MissionScoreCounter>> m_counters;
};
