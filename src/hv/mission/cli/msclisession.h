// The mission client's game session as the interface drives it: the account's e-mail and
// character, connects and travels, the reconnect file and the current map. The client is not
// built: the identity is kept, no connect or travel ever starts (each is refused in the log),
// no reconnect file exists and no map has been loaded.
#pragma once

#include <cstdint>

struct ExeAddr;

constexpr uint32_t MISSIONS = 877;       // mission ids 0-876; 877 is none
constexpr uint32_t MISSION_MAP_NONE = 2; // map kinds: 0 outpost, 1 game, 2 none
constexpr uint32_t MISSION_EMAIL_CHARS = 64;
constexpr uint32_t MISSION_NAME_CHARS = 20;

// clang-format off
void            MissionCliBeginGame();                     // the game handler of event 35
void            MissionCliEndGame();
void            MissionCliSetEmail(const char16_t* email); // cut to 63 characters
const char16_t* MissionCliGetEmail();                      // empty until set
void            MissionCliSetCharacterName(const char16_t* name);
const char16_t* MissionCliGetCharacterName();
void            MissionCliSetCharacterKey(const uint8_t key[16]);
void            MissionCliGetAccountKey(uint8_t key[16]);  // zero until an account logged in
void            MissionCliConnect(uint32_t pvpKind);       // the character-creation connection
void            MissionCliRetry();
void            MissionCliCancelConnect();
void            MissionCliCancelPending();
bool            MissionCliIsBusy();                        // a connect or travel is pending
bool            MissionCliIsConnected();
bool            MissionCliIsObserver();                    // the map was loaded to watch
bool            MissionCliReconnect();                     // false: no valid reconnect file
bool            MissionCliReconnectMatches(const uint8_t key[16]);
void            MissionCliDeleteReconnectFile();
// Tests: a valid reconnect file for {key, server} until deleted (null key: none), since the
// client that writes one is not built; reconnecting with it is still refused.
void            MissionCliSetReconnectStandIn(const uint8_t key[16], const ExeAddr* server);
void            MissionCliResetContentMasks();
uint32_t        MissionCliGetMap();                        // MISSION_MAP_NONE before a load
uint32_t        MissionCliGetMissionType();
uint32_t        MissionCliGetPlayerMissionId();            // MISSIONS before a load
// clang-format on
