// The mission client. Only what other modules already call is here so far, and the client
// is not built yet: no server has sent a configuration value, so every name reads as its
// default.
#pragma once

#include <cstdint>

uint32_t MissionCliGetConfigInt(const char* name, uint32_t defaultValue); // the default until set

// Game-master mode and the languages the client asks the game server for. The client is not
// built: nobody is a game master, and the languages are only kept.
bool MissionCliIsGameMaster();
void MissionCliSetAudioLanguage(uint32_t language); // 0-10
void MissionCliSetTextLanguage(uint32_t language);  // 0-10
uint32_t MissionCliGetAudioLanguage();
uint32_t MissionCliGetTextLanguage();

// The game server the client is connected to and its clock. The client is not built: no
// server is known and no server time has arrived.
struct ExeAddr;
bool MissionCliGetGameServerAddr(ExeAddr* addr); // false: none known; addr untouched
uint64_t MissionCliGetServerTime();              // file time; 0 until a server sends it

// Missions. The mission table is not built: no mission has a game type.
constexpr uint32_t GAME_TYPES = 17;
uint32_t MissionCliGetGameType(uint32_t mission, uint32_t flag); // GAME_TYPES when none

// Districts. No district has been entered: its language is unknown (LANGUAGES), and no
// territory shows alternate content.
constexpr uint32_t MISSION_LANGUAGES = 11;
uint32_t MissionCliGetDistrictLanguage(); // MISSION_LANGUAGES when unknown
bool MissionCliIsAltContentTerritory();

// The reconnect file. Not built: there is no file, so its server address is all zero.
void MissionCliGetReconnectAddress(ExeAddr* out); // zero when the file is not valid

// Character records as the character screens exchange them with the servers: packed in
// the current version, read from versions 3 to 6.
#include "hv/mission/charrecord.h"
void MissionCliPackCharRecord(const CharRecord& record, TArray<uint8_t>* bytes); // appends
int MissionCliUnpackCharRecord(unsigned count, const uint8_t* bytes, CharRecord* record,
                               bool* converted); // 1 read, 0 refused
