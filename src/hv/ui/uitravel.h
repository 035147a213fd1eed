// Travel requests of the top game frame: a destination goes to the game server over the party
// channel while connected, else through the login server with a network-wait dialog. The rule
// a reader must know: a destination from outside (a server's summary, a game event) is checked
// before anything is shown or sent; one without a game type is refused in the log.
// The character summary report sends the own character's look and place only when either
// changed since the last report.
#pragma once

#include <cstdint>

#include "hv/composite/cpsapi.h"
#include "hv/ui/char/uichapi.h"

// Where to travel: kind 0 by district key, 1 by mission and district, 2 leave for the default
// destination, 3 nowhere.
constexpr uint32_t UI_TRAVEL_BY_KEY = 0;
constexpr uint32_t UI_TRAVEL_BY_MISSION = 1;
constexpr uint32_t UI_TRAVEL_DEFAULT = 2;
constexpr uint32_t UI_TRAVEL_NONE = 3;
constexpr int32_t UI_TRAVEL_ANY_TERRITORY = -3;
constexpr uint32_t UI_TRAVEL_ANY_LANGUAGE = 0xFFFFFFFF;

struct UiTravelDestination {
    uint32_t kind;
    uint32_t key[4];
    uint32_t mission;
    uint32_t district;
    uint32_t language;
    int32_t territory;
};

// What travel asks of the mission client and the party channel; tests script it.
struct UiTravelServices {
    bool (*connected)(); // to a game server, as a player, outside the alternate content
    void (*sendByKey)(const uint32_t key[4], uint32_t restart);
    void (*sendByMission)(const UiTravelDestination& destination, uint32_t restart);
    void (*sendDefault)(uint32_t restart);
    uint32_t (*gameType)(uint32_t mission, uint32_t flag); // GAME_TYPES: none
    void (*redirect)(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t district,
                     uint32_t language);
    void (*requestByKey)(uint32_t gameType, const uint8_t key[16]);
    void (*showNetWait)(uint32_t frameId);
};

// What the summary report reads of the own character and the world, and where it sends.
struct UiSummaryServices {
    int (*composite)(CompositeSummary* summary); // 0: no own composite
    uint32_t (*missionId)();                     // MISSIONS before a load
    uint32_t (*reportedDistrict)();
    uint32_t (*mapKind)();
    uint32_t (*missionType)();
    bool (*ownGuildHallKey)(uint32_t key[4]); // false, key untouched: the own guild holds no hall
    void (*character)(uint32_t* secondary, uint32_t* level); // of the controlled character; 0 none
    uint32_t (*pvp)();
    bool (*visibility)();
    void (*send)(uint32_t byteCount, const uint8_t* bytes);
};

// clang-format off
UiTravelDestination UiTravelByKey(const uint32_t key[4]);
UiTravelDestination UiTravelByMission(uint32_t mission);
UiTravelDestination UiTravelToDistrict(uint32_t mission, uint32_t district, uint32_t language, int32_t territory);
UiTravelDestination UiTravelNowhere();
int  UiGameTravel(uint32_t frameId, const UiTravelDestination* destination, uint32_t restart); // 0: refused
int  UiGameTravelAgain(uint32_t frameId);  // the last destination, restart 0
int  UiGameEnterWorld(uint32_t frameId, uint32_t mission, const uint8_t* key, uint32_t status,
                      uint32_t summaryBytes, const uint8_t* summary);
int  UiGameReportSummary(uint32_t mission, uint32_t district, uint32_t word); // 1: sent
const UiCharSummary& UiTravelGetSummary();  // the last one reported or entered with
const UiTravelDestination& UiTravelGetLast();
void UiTravelSetServicesForTest(const UiTravelServices* services); // null: the system's
void UiTravelSetSummaryServicesForTest(const UiSummaryServices* services); // null: the system's
void UiTravelResetForTest();                // the none destination and the empty summary
// clang-format on
