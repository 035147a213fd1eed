// The character client: players, monster classes and agents as the game server describes
// them, kept per event context (slot PROP_SLOT_CHAR_CLIENT). So far it holds the players and
// their names, the controlled player's name override and the client's server values.
//
// The rule a reader must know: ids that index a table come from the server and travel as
// u16, so an id of 65536 or more is logged and its message ignored; a player id with class
// base bits is logged and ignored too (it would name a class, not a player).
#pragma once

#include <cstdint>

constexpr uint32_t CHAR_CLASS_BASE_MASK = 0xF0000000;
constexpr uint32_t CHAR_CLASS_MONSTER_BASE = 0x20000000;
constexpr uint32_t CHAR_CLASS_PLAYER_BASE = 0x30000000;
constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;
constexpr uint32_t CHAR_TABLE_IDS = 65536;       // ids travel as u16
constexpr uint32_t CHAR_TEXT_PLAYER_NAME = 2729; // one literal: the plain name
constexpr uint32_t UI_MSG_CHAR_SERVER_PAIR = 0x1000006C;

// Eight words shared by players and monster classes.
struct CharCliAppearance {
    uint32_t words[8];
};

// clang-format off
void     CharCliReset();                 // a lost game connection: forgets what it described

// Players (message 87, 88, 89 and the interface).
void     CharCliPlayerSetName(uint32_t player, const char16_t* plainName);
void     CharCliPlayerAdd(uint32_t player, uint32_t agent, const CharCliAppearance& appearance,
                          const char16_t* plainName);
void     CharCliPlayerRemove(uint32_t player); // names survive
uint32_t CharCliPlayerGetAgentId(uint32_t player);                 // 0: none
const CharCliAppearance* CharCliPlayerGetAppearance(uint32_t player); // null: an id past the bound
const char16_t* CharCliPlayerGetName(uint32_t player);     // coded; null beyond the table
const char16_t* CharCliPlayerGetPlainName(uint32_t player); // null beyond the table
uint32_t CharCliPlayerFindByPlainName(const char16_t* plainName); // 0: none
void     CharCliControlledSetName(const char16_t* codedName); // null or empty: none
const char16_t* CharCliGetControlledName();               // null: none
uint32_t CharCliAgentGetControlled();                      // the own player's agent; 0: none

// Server values.
void     CharCliSetClientFlags(uint32_t flags);
uint32_t CharCliGetClientFlags();
void     CharCliSetPlayerTeamToken(uint32_t token);
void     CharCliSetServerValue123(uint32_t value);
uint32_t CharCliGetServerValue123();
void     CharCliSetServerValue124(uint32_t value);
void     CharCliSetServerPair251(uint32_t first, uint32_t second); // and its game event
uint32_t CharCliGetServerPair251A();
uint32_t CharCliGetServerPair251B();

// Tests.
void     CharCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: the frames
// clang-format on
