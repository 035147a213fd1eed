// The mission client's context and the steps its files share.
#pragma once

#include <cstdint>

#include "hv/mission/cli/mscliapi.h"

// stateFlags bits.
constexpr uint32_t MISSION_STATE_ALT_CONTENT = 0x1;
constexpr uint32_t MISSION_STATE_JOIN_CANCELLED = 0x2;
constexpr uint32_t MISSION_STATE_REQUEST_CANCELLED = 0x4;
constexpr uint32_t MISSION_STATE_RESUME_TIMER = 0x8;
constexpr uint32_t MISSION_STATE_JOIN_DEFERRED = 0x10;
constexpr uint32_t MISSION_STATE_JOINING = 0x20;
constexpr uint32_t MISSION_STATE_CONNECT_DONE = 0x40;
constexpr uint32_t MISSION_STATE_LOADED = 0x80;
constexpr uint32_t MISSION_STATE_REQUESTING = 0x200;

// playerFlags bits.
constexpr uint32_t PLAYER_FLAG_SERVER_BIT0 = 0x1;
constexpr uint32_t PLAYER_FLAG_CONNECTED = 0x2;
constexpr uint32_t PLAYER_FLAG_PRIVILEGED = 0x4;
constexpr uint32_t PLAYER_FLAG_GAME_MASTER = 0x8;
constexpr uint32_t PLAYER_FLAG_OBSERVER = 0x10;

// Travel request kinds.
constexpr uint32_t TRAVEL_REQUEST_NONE = 0;
constexpr uint32_t TRAVEL_REQUEST_DEFAULT = 1;
constexpr uint32_t TRAVEL_REQUEST_GAME = 2;
constexpr uint32_t TRAVEL_REQUEST_MISSION = 3;

// Mission-row columns the client reads.
constexpr unsigned MISSION_ROW_TYPE = 3;
constexpr unsigned MISSION_ROW_MAP_FILE = 5;

constexpr uint32_t MISSION_RESUME_FILE_ID = 11;

struct MissionJoin {
    uint32_t serverValue;
    uint32_t mission;
    uint32_t resumable;
    uint8_t address[MISSION_ADDRESS_BYTES];
    uint32_t value;
    uint32_t guildValue;
    uint32_t defaultFlag;
};

struct MissionTravel {
    uint32_t kind; // TRAVEL_REQUEST_...
    uint32_t gameType;
    uint32_t mission;
    uint8_t args[16];
    int32_t language;
    uint32_t district;
    uint32_t value;
    uint32_t defaultFlag;
};

struct MissionCliContext {
    uint8_t characterKey[16];
    char16_t characterName[MISSION_NAME_CHARS];
    uint32_t stateFlags;
    MissionJoin join;
    MissionJoin deferredJoin;
    MissionTravel travel;
    uint32_t districtNumber;
    uint32_t districtLanguage;
    uint32_t missionId;
    uint32_t playerMissionId;
    uint32_t map;
    uint32_t playerFlags;
    uint32_t playerId;
    int64_t serverTimeOffset;
    uint32_t loadValue;
    char16_t uiText[MISSION_UI_TEXT_CHARS];
};

// A row of the mission table, or null for an id without one.
using MissionCliRowProc = const uint32_t* (*)(uint32_t mission);

// clang-format off
MissionCliContext* MissionCliGetContext();                 // created on first use
void     MissionCliContextReset(MissionCliContext* context);
bool     MissionCliRowColumn(uint32_t mission, unsigned column, uint32_t* value); // false: no row
void     MissionCliBroadcast(uint32_t msgId, const void* argument, void* output);
bool     MissionCliSendPacked(unsigned bytes, const void* record); // false: no game connection
void     MissionCliAfterLoadStep();
void     MissionCliMapLoad(uint32_t mapFileId, const float position[2], uint8_t facing,
                           uint32_t value, bool followUp);
void     MissionCliRedirectMission(uint32_t gameType, uint32_t mission, int32_t language,
                                   uint32_t district, uint32_t value);
void     MissionCliWriteResumeRecord();
void     MissionCliStartResumeTimer();
void     MissionCliStopResumeTimer();                      // when it runs
void     MissionCliResetClients();                         // the reset sequence of a lost connection
void     MissionCliOnConnection(const uint8_t* record, uint32_t bytes); // kinds 29-31

// The manifest code's connection hooks (not built yet: nothing to tell or forget).
void     MissionCliManifestOnConnect();
void     MissionCliManifestReset();

// Tests.
void     MissionCliSetRowsForTest(MissionCliRowProc rows);  // null: the game's table
void     MissionCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: the frames
void     MissionCliSetMinutesForTest(uint32_t (*minutes)()); // null: the clock
void     MissionCliSetResetObserverForTest(void (*observer)(const char* step)); // null: none
// clang-format on
