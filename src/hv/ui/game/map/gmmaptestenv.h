// Test table of the game state the map helpers read: mission rows the test writes word by
// word, chapter ports, unlocked missions and the client answers, all plain fields.
#pragma once

#include <array>
#include <map>
#include <vector>

#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/map/gmmaphelpersint.h"

namespace gmmaptest {

using Row = std::array<uint32_t, CONST_MISSION_WORDS>;

struct State {
    std::map<uint32_t, Row> rows; // missing rows read as zeros
    uint32_t ports[CHAPTERS] = {877, 877, 877, 877, 877, 877};
    std::vector<uint32_t> unlocked;
    uint32_t activeQuestMission = 877;
    uint32_t altAccess = 0;
    uint32_t contentMask = 0;
    bool observer = false;
    uint32_t mapKind = MISSION_MAP_GAME;
    uint32_t missionId = 877;
    uint32_t guildValue = 0;
    float mapRect[4] = {};
    std::vector<uint32_t> worldMissions; // the list of every world
    uint32_t hallMission = 877;

    Row& At(uint32_t mission) { return rows[mission]; }
    void Unlock(uint32_t mission) {
        if (unlocked.size() <= mission / 32)
            unlocked.resize(mission / 32 + 1);
        unlocked[mission / 32] |= 1u << (mission % 32);
    }
};

inline State& S() {
    static State s_state;
    return s_state;
}

inline const uint32_t* RowOf(uint32_t mission) {
    return S().At(mission).data();
}

inline const GmMapEnv& Env() {
    static const GmMapEnv s_env = {
        RowOf,
        [](unsigned chapter) { return S().ports[chapter]; },
        []() -> const std::vector<uint32_t>& { return S().unlocked; },
        []() { return S().activeQuestMission; },
        []() { return S().altAccess; },
        []() { return S().contentMask; },
        []() { return S().observer; },
        []() { return S().mapKind; },
        []() { return S().missionId; },
        []() { return S().guildValue; },
        [](float rect[4]) { std::copy(S().mapRect, S().mapRect + 4, rect); },
        [](unsigned, unsigned* count) -> const uint32_t* {
            *count = unsigned(S().worldMissions.size());
            return S().worldMissions.data();
        },
        []() { return S().hallMission; },
    };
    return s_env;
}

// Installs a fresh table for the test's life.
class Scope {
public:
    Scope() {
        S() = State();
        GmMapSetEnvForTest(&Env());
    }
    ~Scope() { GmMapSetEnvForTest(nullptr); }
};

} // namespace gmmaptest
