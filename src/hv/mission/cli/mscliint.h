// The mission client's context and the steps its files share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliman.h"
#include "hv/mission/msnscore.h"
#include "hv/mission/msnteam.h"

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
constexpr unsigned MISSION_ROW_CHAPTER = 0;
constexpr unsigned MISSION_ROW_TYPE = 3;
constexpr unsigned MISSION_ROW_FLAGS = 4;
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

// A named config value of the server; the name is kept as 8-bit text.
struct MissionConfigEntry {
    std::string name;
    uint32_t hash;
    uint32_t value;      // integer or float bits
    std::u16string text; // text values
};

struct MissionCliClock {
    uint32_t limit; // ms; 0 counts up
    uint32_t time;  // running: the clock when it read 0; stopped: the elapsed ms
    uint32_t flags; // bits 0-1 from the server, MISSION_CLOCK_RUNNING
    std::u16string text;
};
constexpr uint32_t MISSION_CLOCK_RUNNING = 0x4;

struct MissionFeatGroup {
    uint32_t key; // category << 16 | group
    uint32_t category;
    uint32_t group;
    std::vector<std::unique_ptr<MissionFeatEntry>> entries; // by entry index
    bool complete;
    uint32_t completedAt;
};

struct MissionProgressBar {
    int32_t value;
    uint32_t word1;
    uint32_t word2;
    std::u16string text1;
    std::u16string text2;
    uint32_t id;
    float rate; // fill per second
    float fill; // 0..1
};

struct MissionTournamentRound {
    uint32_t requestTime; // TimeGetMs; 0: never asked
    uint32_t value;
    std::vector<std::unique_ptr<MissionCliTournamentMatch>> matches;
};

struct MissionTournament : MissionCliTournament {
    std::vector<std::unique_ptr<MissionTournamentRound>> rounds; // by round
};

struct MissionTournamentParty {
    uint32_t tournamentId;
    uint32_t value;
    uint32_t state;
    std::u16string name; // at most 31 characters
};

struct MissionTournamentTable {
    std::vector<std::unique_ptr<MissionTournament>> byId;
    uint32_t count = 0;
};

constexpr uint32_t MISSION_TOURN_NOTICE_SHOWN = 0x2;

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
    // Tables of the server's messages; masks and config values outlive a connection.
    uint32_t contentMasks[4];
    std::vector<MissionConfigEntry> configFloat;
    std::vector<MissionConfigEntry> configInt;
    std::vector<MissionConfigEntry> configText;
    MissionScoreTable scores;
    MissionTeamTable teams;
    std::u16string textBuffer; // 430s, until a 377 or 378 ends it
    uint32_t victoryNumber;
    std::unique_ptr<MissionCliClock> clock;
    std::vector<std::unique_ptr<MissionFeatGroup>> feats;
    std::vector<std::unique_ptr<MissionProgressBar>> progress; // by id, 0-31
    std::vector<uint32_t> progressOrder;                       // ids in arrival order
    std::vector<std::unique_ptr<MissionObserveGame>> observePending;
    std::vector<std::unique_ptr<MissionObserveGame>> observeGames; // arrival order
    uint32_t observeRequestedAt;
    bool observeRequested;
    MissionTournamentTable tournaments[2];
    unsigned tournamentShown;
    bool tournamentBatching;
    std::vector<std::unique_ptr<MissionTournamentParty>> tournamentParties;
    std::vector<std::unique_ptr<MissionCliTournamentMatch>> pendingMatches;
    uint32_t tournamentNoticeFlags;
    MissionManifestState manifest; // outlives a connection; Reset saves and empties the cache
};

// A row of the mission table, or null for an id without one.
using MissionCliRowProc = const uint32_t* (*)(uint32_t mission);

constexpr uint32_t MISSION_CLI_LANGUAGE_MAX = 10; // languages a mission names text in

// clang-format off
MissionCliContext* MissionCliGetContext();                 // created on first use
void     MissionCliContextReset(MissionCliContext* context);
bool     MissionCliRowColumn(uint32_t mission, unsigned column, uint32_t* value); // false: no row
void     MissionCliBroadcast(uint32_t msgId, const void* argument, void* output);
void     MissionCliBroadcastWords(uint32_t msgId, std::initializer_list<uint32_t> words); // at most 4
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

// The manifest code's connection hooks.
void     MissionCliManifestOnConnect();
void     MissionCliManifestReset();
void     MissionCliManifestCheck();                        // message 397 in an outpost
void     MissionCliManifestForgetKnown();                  // a language changed

// Handlers of the mission channel, one per received message, by file.
void     MissionCliConfigSet(std::vector<MissionConfigEntry>* table, const char16_t* name,
                             uint32_t value, const char16_t* text);
const MissionConfigEntry* MissionCliConfigFind(const std::vector<MissionConfigEntry>& table,
                                               const char* name);
MissionTeamParty* MissionCliTeamFind(uint32_t teamToken, uint32_t n); // null outside a game map
void     MissionCliClockStart(const char16_t* text, uint32_t flags, uint32_t elapsed, uint32_t limit);
void     MissionCliClockSync(uint32_t elapsed);
void     MissionCliClockStop(uint32_t elapsed);
void     MissionCliClockText(const char16_t* text, uint32_t flag);
void     MissionCliClockRemove();
void     MissionCliClearTables(MissionCliContext* context); // what a connection loss forgets
void     MissionCliTournClear(MissionCliContext* context);

// Tests.
void     MissionCliSetRowsForTest(MissionCliRowProc rows);  // null: the game's table
void     MissionCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: the frames
void     MissionCliSetMinutesForTest(uint32_t (*minutes)()); // null: the clock
void     MissionCliSetResetObserverForTest(void (*observer)(const char* step)); // null: none
// clang-format on

// The context by reference, as every part of the module uses it.
inline MissionCliContext& MissionCliCtx() {
    return *MissionCliGetContext();
}
