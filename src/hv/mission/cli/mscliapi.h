// The mission client: what the client knows of the instance the player is in (map, district,
// player id and rights, the game server being joined, the server's clock), the travel that
// asks the network client for a game server and joins it, the life of the game connection
// for every game-state client, and the resume record that lets a client restarted within ten
// minutes rejoin the instance it left.
//
// The rule a reader must know: everything runs on the game thread and reads the calling
// thread's context (slot PROP_SLOT_MISSION_CLIENT); a server's message never reaches an
// assertion here: what does not fit the tables is logged and dropped.
#pragma once

#include <cstdint>

#include "engine/text/textapi.h"   // LANGUAGES
#include "hv/const/constmission.h" // MISSIONS: mission ids 0-876; 877 is none
#include "hv/mission/charrecord.h"

struct ExeAddr;

constexpr uint32_t GAME_TYPES = 17;               // game types 0-16; 17 is none
constexpr uint32_t MISSION_LANGUAGES = LANGUAGES; // a district language before any load
constexpr uint32_t MISSION_UI_TEXT_CHARS = 64;
constexpr uint32_t MISSION_EMAIL_CHARS = MISSION_UI_TEXT_CHARS;
constexpr uint32_t MISSION_NAME_CHARS = 20;
constexpr uint32_t MISSION_ADDRESS_BYTES = 24;

// Map kinds.
constexpr uint32_t MISSION_MAP_OUTPOST = 0;
constexpr uint32_t MISSION_MAP_GAME = 1;
constexpr uint32_t MISSION_MAPS = 2; // none
constexpr uint32_t MISSION_MAP_NONE = MISSION_MAPS;

// Game events the mission client broadcasts to the frames.
constexpr uint32_t UI_MSG_MISSION_MAP_LOAD = 0x10000096;        // MissionCliMapLoadMsg
constexpr uint32_t UI_MSG_MISSION_DISTRICT = 0x100000C3;        // {district number}
constexpr uint32_t UI_MSG_MISSION_CONNECTION_LOST = 0x1000010E; // {reason}
constexpr uint32_t UI_MSG_MISSION_JOINING = 0x1000010F;         // {mission, same outpost, origin}
constexpr uint32_t UI_MSG_MISSION_CONNECT_RESULT = 0x10000110;  // {result, six words, word}

// Event 0x10000096: a map to load. A listener that loads it sets *map to non-null.
struct MissionCliMapLoadMsg {
    const char16_t* name; // the map file id as a file-id path
    uint32_t mapId;       // the mission id
    uint32_t musicFlag;   // the map kind
    float start[2];
    float facing; // radians
    uint32_t connectFlags;
    void** map; // out
};

// Join origins.
constexpr uint32_t MISSION_ORIGIN_RESUME = 0;
constexpr uint32_t MISSION_ORIGIN_SERVER = 1;

// clang-format off

// Start and stop, by the interface.
void            MissionCliStart();                         // follows the game connection's events
void            MissionCliStop();                          // resets what a connection left, drops the resume record

// The instance.
uint32_t        MissionCliGetMap();                        // MISSION_MAPS before a load
uint32_t        MissionCliGetMissionId();                  // MISSIONS before a load
uint32_t        MissionCliGetPlayerMissionId();            // of the last load that was not an observer's
uint32_t        MissionCliGetDistrictNumber();             // -1 before a load
uint32_t        MissionCliGetDistrictLanguage();           // LANGUAGES before a load
uint32_t        MissionCliGetPlayerId();
bool            MissionCliIsConnected();
bool            MissionCliIsPrivileged();
bool            MissionCliIsGameMaster();
bool            MissionCliIsObserver();                    // the map was loaded to watch
bool            MissionCliTestStateBit0();                 // the alternate content is on
bool            MissionCliIsTravelling();                  // a request or a join is pending
bool            MissionCliIsAltContentTerritory();         // the account's home territory is 5 or 6
uint64_t        MissionCliGetServerTime();                 // file time; the local clock before a load
uint32_t        MissionCliGetLoadValue();

// The character and the interface's text.
const uint8_t*  MissionCliGetCharacterKey();               // 16 bytes
void            MissionCliSetCharacterKey(const uint8_t key[16]);
const char16_t* MissionCliGetCharacterName();
void            MissionCliSetCharacterName(const char16_t* name); // cut to 19 characters
const char16_t* MissionCliGetUiText();
void            MissionCliSetUiText(const char16_t* text); // cut to 63 characters

// Travel.
void            MissionCliRequestDefault(uint32_t defaultFlag);
void            MissionCliRequestGame(uint32_t gameType, const uint8_t args[16]);
void            MissionCliRedirect(uint32_t gameType, uint32_t mission, int32_t language,
                                   uint32_t district, uint32_t value);
void            MissionCliRetryRequest();                  // the recorded request again; none: nothing
void            MissionCliJoin(uint32_t serverValue, uint32_t mission, uint32_t resumable,
                               const uint8_t address[24], uint32_t value, uint32_t defaultFlag,
                               uint32_t origin);
void            MissionCliCancelJoin();                    // and leaves the game server
void            MissionCliCancelRequests();
void            MissionCliGetJoinAddress(uint8_t address[24]);

// The resume record (archive file id 11).
bool            MissionCliResume();                        // false: no valid record
bool            MissionCliResumeMatchesKey(const uint8_t key[16]);
void            MissionCliGetResumeAddress(uint8_t address[24]); // zeros without a valid record
void            MissionCliDeleteResumeRecord();

// Kept for the interface until the game's configuration and content arrive.
uint32_t        MissionCliGetConfigInt(const char* name, uint32_t defaultValue); // the default until set
void            MissionCliSetAudioLanguage(uint32_t language); // 0-10
void            MissionCliSetTextLanguage(uint32_t language);  // 0-10
uint32_t        MissionCliGetAudioLanguage();
uint32_t        MissionCliGetTextLanguage();
uint32_t        MissionCliGetGameType(uint32_t mission, uint32_t flag); // GAME_TYPES when none
void            MissionCliResetContentMasks();
// Chapters the account may use; no content mask message is taken yet, so none.
uint32_t        MissionCliGetContentMaskA();
uint32_t        MissionCliGetContentMaskB();
uint32_t        MissionCliGetMissionType();                // column 3 of the mission's row; 0 without one
// The new character's name and appearance word to the creation server. Its message is not
// in the protocol yet: nothing is sent (false).
bool            MissionCliSendCreateCharacter(const char16_t* name, uint32_t appearance);

// Tournaments the game server shows. Its messages are not read yet, so none is known (null).
struct MissionCliTournament {
    uint32_t id;
    uint32_t state;
};
const MissionCliTournament* MissionCliGetTournament(uint32_t id);
// The n-th party of a team (the team records come with the mission channel's messages, which
// are not read yet: 0, no party).
uint32_t        MissionCliGetTeamParty(uint32_t teamToken, uint32_t n);

// The channel-0 tables of the mission client.
void            MissionCliRegisterChannel();               // a registrar for NetCliSetGameRegistrars
const struct MsgSendEntry* MissionCliSendDescs(unsigned* count);
const struct MsgSendEntry* MissionCliRecvDescs(unsigned* count);

// The names other modules call these by.
inline void     MissionCliBeginGame() { MissionCliStart(); }
inline void     MissionCliEndGame() { MissionCliStop(); }
inline void     MissionCliConnect(uint32_t defaultFlag) { MissionCliRequestDefault(defaultFlag); }
inline void     MissionCliRetry() { MissionCliRetryRequest(); }
inline void     MissionCliCancelConnect() { MissionCliCancelJoin(); }
inline void     MissionCliCancelPending() { MissionCliCancelRequests(); }
inline bool     MissionCliIsBusy() { return MissionCliIsTravelling(); }
inline bool     MissionCliReconnect() { return MissionCliResume(); }
inline bool     MissionCliReconnectMatches(const uint8_t key[16]) { return MissionCliResumeMatchesKey(key); }
inline void     MissionCliDeleteReconnectFile() { MissionCliDeleteResumeRecord(); }
inline void     MissionCliSetEmail(const char16_t* email) { MissionCliSetUiText(email); }
inline const char16_t* MissionCliGetEmail() { return MissionCliGetUiText(); }
void            MissionCliGetAccountKey(uint8_t key[16]);  // a copy of the character key
void            MissionCliGetReconnectAddress(ExeAddr* out); // the resume address; zero without one
bool            MissionCliGetGameServerAddr(ExeAddr* out); // the last join's; false before any

// clang-format on

// Character records as the character screens exchange them with the servers: packed in
// the current version, read from versions 3 to 6.
void MissionCliPackCharRecord(const CharRecord& record, TArray<uint8_t>* bytes); // appends
int MissionCliUnpackCharRecord(unsigned count, const uint8_t* bytes, CharRecord* record,
                               bool* converted); // 1 read, 0 refused
