// Travel requests and the character summary report of the top game frame. Not built yet:
// every request is refused in the log and no destination is kept; the report sends nothing.
#pragma once

#include <cstdint>

// Where to travel: kind 0 by district key, 1 by mission and district, 2 back to the player's
// mission, 3 nowhere.
struct UiTravelDestination {
    uint32_t kind;
    uint32_t key[4];
    uint32_t mission;
    uint32_t district;
    uint32_t language;
    int32_t territory;
};

// clang-format off
int UiGameTravel(uint32_t frameId, const UiTravelDestination* destination, uint32_t restart);
int UiGameTravelAgain(uint32_t frameId);  // the last destination, restart 0
int UiGameEnterWorld(uint32_t frameId, uint32_t mission, const uint8_t* key, uint32_t status,
                     uint32_t summaryBytes, const uint8_t* summary);
int UiGameReportSummary(uint32_t mission, uint32_t district, uint32_t word);
// clang-format on
