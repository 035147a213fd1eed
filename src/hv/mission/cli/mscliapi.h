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
#include <string>
#include <vector>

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

// Game events of the mission channel's messages.
constexpr uint32_t UI_MSG_MISSION_CONTENT_MASKS = 0x10000006;      // none
constexpr uint32_t UI_MSG_MISSION_NOTICE = 0x10000029;             // MissionCliNoticeMsg
constexpr uint32_t UI_MSG_MISSION_FEATS = 0x10000084;              // {category, group}
constexpr uint32_t UI_MSG_MISSION_PLAYER_FLAGS = 0x1000008A;       // none
constexpr uint32_t UI_MSG_MISSION_CLOCK_REMOVED = 0x10000091;      // none
constexpr uint32_t UI_MSG_MISSION_CLOCK = 0x10000092;              // MissionCliClockMsg
constexpr uint32_t UI_MSG_MISSION_MESSAGE_411 = 0x100000A8;        // {text}
constexpr uint32_t UI_MSG_MISSION_PROGRESS_ADDED = 0x100000AC;     // {id}
constexpr uint32_t UI_MSG_MISSION_PROGRESS_REMOVED = 0x100000AD;   // {id}
constexpr uint32_t UI_MSG_MISSION_PROGRESS_CHANGED = 0x100000AE;   // {id}
constexpr uint32_t UI_MSG_MISSION_SCORE = 0x100000AF;              // MissionCliScoreMsg
constexpr uint32_t UI_MSG_MISSION_SCORE_REMOVED = 0x100000B0;      // {id}
constexpr uint32_t UI_MSG_MISSION_OBSERVE_LIST = 0x1000010D;       // none
// The skill icons' files: the shell hands them to the skill icon cache (UI_MSG_SKILL_ICONS).
constexpr uint32_t UI_MSG_MISSION_SKILL_FILES = 0x10000111; // MissionCliSkillFilesMsg
// Ids the game's interface does not name; chosen here, above every id the interface names.
constexpr uint32_t UI_MSG_MISSION_TEXT = 0x100001C0;               // {text}
constexpr uint32_t UI_MSG_MISSION_CHAR_CREATED = 0x100001C1;       // MissionCliCharCreatedMsg
constexpr uint32_t UI_MSG_MISSION_ACK_393 = 0x100001C2;            // none
constexpr uint32_t UI_MSG_MISSION_CHAR_CREATE_RESULT = 0x100001C3; // {value}
constexpr uint32_t UI_MSG_MISSION_VALUE_395 = 0x100001C4;          // {value}
constexpr uint32_t UI_MSG_MISSION_FLAG_403 = 0x100001C5;           // {0, 1 for byte 2}
constexpr uint32_t UI_MSG_MISSION_VALUES_432 = 0x100001C6;         // {u16, u8, u32}

struct MissionCliSkillFilesMsg {
    uint32_t count;
    const uint32_t* ids;
};

struct MissionCliNoticeMsg {
    const char16_t* text;   // coded
    const char16_t* second; // coded or null
    uint32_t value;
    float seconds; // -1: the default
    uint32_t color; // ARGB
};

struct MissionCliClockMsg {
    uint32_t flag0;
    uint32_t flag1;
    const char16_t* text; // coded
};

struct MissionCliScoreRecord {
    uint32_t flags;
    uint32_t limit;
    const char16_t* text1; // null when absent
    uint32_t value;
    const char16_t* text2;
    uint32_t values[3];
};
struct MissionCliScoreMsg {
    uint32_t id;
    const MissionCliScoreRecord* record;
};

struct MissionCliCharCreatedMsg {
    const uint8_t* key; // 16 bytes
    const char16_t* name;
    uint32_t value;
    uint32_t bytes;
    const uint8_t* data;
};

// A game that can be observed, as message 412 describes it.
constexpr unsigned MISSION_OBSERVE_TEAMS = 2;
struct MissionCliObserveTeam {
    uint32_t words[10]; // second byte, bit 0 and bit 1 of the first byte, bytes 3-7, the u16, the last byte
    const char16_t* name;
};
struct MissionObserveGame {
    uint32_t gameKey;
    uint32_t values[5]; // two u16, three u8
    uint32_t teamCount;
    MissionCliObserveTeam teams[MISSION_OBSERVE_TEAMS];
    std::u16string names; // both team names, each terminated
};

constexpr unsigned MISSION_FEAT_NAMES = 8;

struct MissionCliProgress {
    uint32_t id;
    const char16_t* text1; // null when empty
    const char16_t* text2;
    int32_t value;
    float rate; // fill per second
    float fill; // 0..1
    uint32_t word1;
    uint32_t word2;
};
// One result of a feat's board: feat (category), has-members flag (value8), medal type (group),
// rank (index, 0-based in its list), score (value), coded name (text) and up to eight member
// names in plain text.
struct MissionFeatEntry {
    uint32_t category;
    uint32_t value8;
    uint32_t group;
    uint32_t index;
    uint32_t value;
    std::u16string buffer; // the text, then each name, each terminated
    unsigned nameCount;
    const char16_t* text;
    const char16_t* names[MISSION_FEAT_NAMES];
};

// clang-format off

// The server's named values and the languages the player reads and hears.
uint32_t        MissionCliGetConfigInt(const char* name, uint32_t defaultValue); // the default until set
bool            MissionCliGetConfigFloat(const char* name, float* value); // false: not set
const char16_t* MissionCliGetConfigText(const char* name);  // null: not set
void            MissionCliSetLanguage(uint32_t language);   // 0-10; sends 146 while connected
void            MissionCliSetSecondLanguage(uint32_t language); // 0-10; sends 147 while connected
uint32_t        MissionCliGetGameType(uint32_t flag, uint32_t missionType); // GAME_TYPES when none
uint32_t        MissionCliGetGameTypeOf(uint32_t mission, uint32_t flag);   // by the mission's row
uint32_t        MissionCliGetMissionType();                // column 3 of the mission's row; 0 without one
uint32_t        MissionCliGetMissionFlags();               // column 4 of the mission's row; 0 without one
bool            MissionCliIsChapterFive();                 // column 0 of the mission's row is 5
// The rule of free chat scripts: region kind 4, territory -2, or on a game map flag 0x40000 or
// region kind 6.
bool            MissionCliTestMapRule(uint32_t map);
inline bool     MissionCliAllowsAnyScript() { return MissionCliTestMapRule(MissionCliGetMap()); }
uint32_t        MissionCliGetVictoryNumber();
void            MissionCliSendCreateCharacter(const char16_t* name, const uint8_t choice[8]);

// Content masks: bit r for each content row the account may use, bit 0 when any.
uint32_t        MissionCliGetContentMaskA();               // group 0 | group 2
uint32_t        MissionCliGetContentMaskBase();            // group 0
uint32_t        MissionCliGetContentMaskB();               // group 1
void            MissionCliResetContentMasks();             // recomputed from the account on next use

// Score counters.
uint32_t        MissionCliGetScoreTimer(uint32_t id);      // ms; 0 unknown or without timer

// Teams of the current game map (outside one, every token is unknown).
bool            MissionCliValidateTeam(uint32_t teamToken);
uint32_t        MissionCliGetTeamParty(uint32_t teamToken, uint32_t n); // party id; 0 when fewer
uint32_t        MissionCliGetTeamPartyCount();
void            MissionCliListTeamTokens(std::vector<uint32_t>* tokens); // appends, arrival order
const char16_t* MissionCliGetPartyName(uint32_t partyId);  // coded, scratch
uint32_t        MissionCliGetPartyInfoValue(uint32_t partyId);
uint32_t        MissionCliGetPartyInfoFlags(uint32_t partyId);
const uint32_t* MissionCliGetPartyGuildCape(uint32_t partyId); // seven words, or null
uint32_t        MissionCliGetPartyTeamValue(uint32_t partyId); // team colour id; 0 unknown
uint32_t        MissionCliGetPartyColor2(uint32_t partyId);    // 7 unknown
uint32_t        MissionCliGetPartyNumber(uint32_t partyId);    // the party records hold none yet: 0

// Clock, feats, progress bars, observable games.
int             MissionCliGetClockTime(uint32_t* ms);      // 0 without a clock
const MissionFeatEntry* MissionCliGetFeat(uint32_t category, uint32_t group, uint32_t index);
void            MissionCliRequestFeats(uint32_t category, uint32_t group);
void            MissionCliProgressTick(float seconds);     // every frame
int             MissionCliGetProgress(uint32_t id, MissionCliProgress* out); // 0: no bar (out zeroed)
unsigned        MissionCliGetObserveCount();
const MissionObserveGame* MissionCliGetObserveGame(unsigned position);
const MissionObserveGame* MissionCliFindObserveGame(uint32_t gameKey);
void            MissionCliObserve(uint32_t gameKey);       // a key of the table
void            MissionCliRequestObserveList();

// Tournaments the game server lists. Fields are kept by their number in message 368 (1-23;
// field 5, the seconds already run, makes the base time instead).
constexpr unsigned MISSION_TOURN_FIELDS = 24;
constexpr unsigned TOURN_FIELD_ID = 1;
constexpr unsigned TOURN_FIELD_MAP_KIND = 2;     // 1: battle outposts of type 4; 0: of type 15
constexpr unsigned TOURN_FIELD_NAME = 3;         // string id
constexpr unsigned TOURN_FIELD_START = 8;        // seconds after the base time
constexpr unsigned TOURN_FIELD_STATE = 9;        // 0 before it runs (the party's battle list)
constexpr unsigned TOURN_FIELD_DESCRIPTION = 10; // the description's kind
constexpr unsigned TOURN_FIELD_NUMBER_A = 11;    // numeric parameters of the notice
constexpr unsigned TOURN_FIELD_NUMBER_B = 13;
constexpr unsigned TOURN_FIELD_ROUNDS = 14;      // the description's two counts
constexpr unsigned TOURN_FIELD_ROUND = 15;
constexpr unsigned TOURN_FIELD_NOTICE = 23;      // notice kind 1-3
struct MissionCliTournament {
    uint32_t id;
    uint32_t state;
    uint32_t fields[MISSION_TOURN_FIELDS];
    uint32_t baseTime; // seconds since the epoch when field 5 read 0
};
constexpr unsigned MISSION_TOURN_MATCH_VALUES = 18;
struct MissionCliTournamentMatch {
    uint32_t values[MISSION_TOURN_MATCH_VALUES]; // the scalars in stored order
    std::u16string name;                         // at most 31 characters
    std::u16string tag;                          // at most 4
    uint32_t number;                             // in its round, from 1
};
struct MissionCliTournNoticeMsg {
    const char16_t* text; // coded; null when the notice clears
    uint32_t kind;
    uint32_t tournamentId;
    uint32_t secondsLeft;
};
constexpr uint32_t UI_MSG_MISSION_TOURN_NOTICE = 0x1000013B; // MissionCliTournNoticeMsg
constexpr uint32_t UI_MSG_MISSION_TOURNAMENTS = 0x1000015B;  // none
constexpr uint32_t UI_MSG_MISSION_TOURN_ROUND = 0x1000015C;  // {tournament id, round}
const MissionCliTournament* MissionCliGetTournament(uint32_t id);           // null when not listed
const MissionCliTournament* MissionCliNextTournament(uint32_t* cursor);     // null at the end
uint32_t        MissionCliGetTournamentCount();
// Recomputes the tournament notice; the party client calls it when its entering state changes.
void            MissionCliUpdateTournamentNotice();
uint32_t        MissionCliGetTournamentPartyValue(uint32_t tournamentId); // 0: no entry
const MissionCliTournamentMatch* MissionCliGetTournamentMatch(uint32_t tournamentId, uint32_t round,
                                                              uint32_t index);
uint32_t        MissionCliGetRoundMatchCount(uint32_t tournamentId, uint32_t round);
uint32_t        MissionCliRequestRound(uint32_t tournamentId, uint32_t round); // 0 sent, else ms since the last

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
inline uint32_t MissionCliGetContentMaskFirst() { return MissionCliGetContentMaskBase(); }
inline int      MissionCliGetGameTime(uint32_t* ms) { return MissionCliGetClockTime(ms); }
inline uint32_t MissionCliGetTeamCount() { return MissionCliGetTeamPartyCount(); }
inline uint32_t MissionCliGetPartyTerritory(uint32_t partyId) { return MissionCliGetPartyColor2(partyId); }
inline uint32_t MissionCliScoreBoxGetTime(uint32_t id) { return MissionCliGetScoreTimer(id); }
inline void     MissionCliFeatRequest(uint32_t category, uint32_t group) { MissionCliRequestFeats(category, group); }
inline const MissionFeatEntry* MissionCliFeatGetEntry(uint32_t category, uint32_t group, uint32_t index) { return MissionCliGetFeat(category, group, index); }
inline const MissionObserveGame* MissionCliObserveFind(uint32_t key) { return MissionCliFindObserveGame(key); }
inline const MissionObserveGame* MissionCliObserveGetByIndex(unsigned i) { return MissionCliGetObserveGame(i); }
inline unsigned MissionCliObserveGetCount() { return MissionCliGetObserveCount(); }
inline void     MissionCliObserveGame(uint32_t key) { MissionCliObserve(key); }
inline void     MissionCliObserveRequestList() { MissionCliRequestObserveList(); }
inline void     MissionCliGetTeams(std::vector<uint32_t>* tokens) { MissionCliListTeamTokens(tokens); }
inline void     MissionCliGetTeamTokens(std::vector<uint32_t>* tokens) { MissionCliListTeamTokens(tokens); }
inline const MissionCliTournament* MissionCliTournGet(uint32_t id) { return MissionCliGetTournament(id); }
inline const MissionCliTournament* MissionCliTournEnum(uint32_t* cursor) { return MissionCliNextTournament(cursor); }
inline uint32_t MissionCliTournCount() { return MissionCliGetTournamentCount(); }
inline uint32_t MissionCliTournGetOwnInstance(uint32_t id) { return MissionCliGetTournamentPartyValue(id); }
inline const MissionCliTournamentMatch* MissionCliTournGetParty(uint32_t id, uint32_t round, uint32_t index) { return MissionCliGetTournamentMatch(id, round, index); }
inline uint32_t MissionCliTournGetPartyCount(uint32_t id, uint32_t round) { return MissionCliGetRoundMatchCount(id, round); }
inline uint32_t MissionCliTournRequestParties(uint32_t id, uint32_t round) { return MissionCliRequestRound(id, round); }
inline uint32_t MissionCliGetScoreValue(const char* name, uint32_t defaultValue) { return MissionCliGetConfigInt(name, defaultValue); }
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
