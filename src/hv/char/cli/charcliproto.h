// The character channel's messages on channel 0: ids, limits and the record offsets of what
// the client sends, named once beside the descriptors in charcliproto.cpp, and the senders.
//
// The rule a reader must know: a sender packs one record (the id, then every scalar in a
// 32-bit slot, an array as its count and its whole capacity, a string as its fixed area) and
// checks nothing of the game state; the character client's requests decide what may go out.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "hv/net/cli/netcliproto.h"

// Sent, in the send table's order: 12-95 without 43, then 190, 96, 191.
enum : uint32_t {
    CHAR_CLI_ATTRIB_DECREASE = 12,
    CHAR_CLI_ATTRIB_INCREASE = 13,
    CHAR_CLI_ATTRIB_SET_ALL = 14,
    CHAR_CLI_QUEST_ACTION15 = 15,
    CHAR_CLI_QUEST_ACTION16 = 16,
    CHAR_CLI_QUEST_DESELECT = 17,
    CHAR_CLI_QUEST_SELECT = 18,
    CHAR_CLI_AI_MODE = 19,
    CHAR_CLI_COMMAND_TARGET = 20,
    CHAR_CLI_COMMAND_AGENT = 21,
    CHAR_CLI_MSG22 = 22, // no sender
    CHAR_CLI_AGENT_HOTKEY = 23,
    CHAR_CLI_AGENT_POINT = 24,
    CHAR_CLI_PARTY_POINT = 25,
    CHAR_CLI_SKILL_USE = 26,
    CHAR_CLI_SKILL_CANCEL = 27,
    CHAR_CLI_HERO_ADD = 28,
    CHAR_CLI_HERO_KICK = 29,
    CHAR_CLI_MSG30 = 30,
    CHAR_CLI_MSG31 = 31,
    CHAR_CLI_MSG32 = 32,
    CHAR_CLI_TARGET_ACTION = 33,
    CHAR_CLI_MSG34 = 34,
    CHAR_CLI_MSG35 = 35,
    CHAR_CLI_INTERACT = 36,
    CHAR_CLI_HOTKEY_USE_SPECIAL = 37, // skills of type 14
    CHAR_CLI_MSG38 = 38,
    CHAR_CLI_MSG39 = 39,
    CHAR_CLI_MSG40 = 40, // no sender
    CHAR_CLI_MINIMAP_DRAW = 41,
    CHAR_CLI_MSG42 = 42,
    CHAR_CLI_DROP_BUNDLE = 44,
    CHAR_CLI_MSG45 = 45,
    CHAR_CLI_MSG46 = 46,
    CHAR_CLI_MSG47 = 47,
    CHAR_CLI_WEAPON_SET = 48,
    CHAR_CLI_STOP_ACT49 = 49,
    CHAR_CLI_GUILD_SERVICE = 50,
    CHAR_CLI_GUILD_FACTION = 51,
    CHAR_CLI_GUILD_REGISTER = 52,
    CHAR_CLI_MSG53 = 53, // no sender
    CHAR_CLI_GUILD_TABARD = 54,
    CHAR_CLI_STOP_ACT55 = 55,
    CHAR_CLI_MSG56 = 56, // no sender
    CHAR_CLI_DIALOG = 57,
    CHAR_CLI_SKILL_PLACE = 58,
    CHAR_CLI_WALK_DIRECTION = 59,
    CHAR_CLI_WALK_TO_POINT = 60,
    CHAR_CLI_STOP_ACT61 = 61,
    CHAR_CLI_ROTATE = 62,
    CHAR_CLI_MSG63 = 63,
    CHAR_CLI_MSG64 = 64,
    CHAR_CLI_MSG65 = 65,
    CHAR_CLI_MSG66 = 66,
    CHAR_CLI_PREFERENCE_BLOCK = 67,
    CHAR_CLI_HOTKEY_USE = 68,
    CHAR_CLI_REPORT_POSITION = 69,
    CHAR_CLI_MAP_POINT = 70,
    CHAR_CLI_STOP_ACT71 = 71,
    CHAR_CLI_TRANSACTION = 72,
    CHAR_CLI_TRADER_QUOTE = 73,
    CHAR_CLI_TRADER_TRANSACTION = 74,
    CHAR_CLI_TRANSACTION_QUANTITIES = 75,
    CHAR_CLI_ACCT_NAME_SET = 76,
    CHAR_CLI_MSG77 = 77,
    CHAR_CLI_MSG78 = 78,
    CHAR_CLI_STOP_ACT79 = 79,
    CHAR_CLI_STOP_ACT80 = 80,
    CHAR_CLI_NPC_DIALOG81 = 81,
    CHAR_CLI_MSG82 = 82, // no sender
    CHAR_CLI_MSG83 = 83,
    CHAR_CLI_HERO_LOOK = 84,
    CHAR_CLI_MSG85 = 85,
    CHAR_CLI_TITLE_SELECT = 86,
    CHAR_CLI_TITLE_CLEAR = 87,
    CHAR_CLI_SKILL_CAPTURE_CANCEL = 88,
    CHAR_CLI_SKILL_CAPTURE = 89,
    CHAR_CLI_HOTKEY_SET = 90,
    CHAR_CLI_HOTKEY_SET_ALL = 91,
    CHAR_CLI_HOTKEY_SWAP = 92,
    CHAR_CLI_HOTKEY_MOVE = 93,
    CHAR_CLI_MSG94 = 94,
    CHAR_CLI_CREATE_PROFESSION = CHAR_CLI_MSG94, // the creation screen's {chapter, profession}
    CHAR_CLI_MSG95 = 95,                         // no sender
    CHAR_CLI_VOTE = 190,
    CHAR_CLI_MSG96 = 96, // no sender
    CHAR_CLI_MSG191 = 191,
};

constexpr unsigned CHAR_SEND_ROWS = 86;
constexpr unsigned CHAR_RECV_EARLY_ROWS = 120; // 48-170 without 78, 84, 126
constexpr unsigned CHAR_RECV_LATE_ROWS = 81;   // 171-252 without 183
constexpr unsigned CHAR_RECV_ROWS = CHAR_RECV_EARLY_ROWS + CHAR_RECV_LATE_ROWS;
constexpr uint32_t CHAR_ATTRIB_SEND_MAX = 16; // attributes of one 14
constexpr uint32_t CHAR_SKILL_HOTKEYS = 8;
// A skill copy is named skill << 16 + copy, so no skill can hold more copies than 16 bits
// number; a server's count past it is dropped.
constexpr uint32_t CHAR_SKILL_COPIES_MAX = 0x10000;
constexpr uint32_t CHAR_MAX_TRANSACT_ITEM_COUNT = 16;
constexpr uint32_t CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16;
constexpr uint32_t CHAR_PREFERENCE_BLOCK_MAX = 256; // bytes of 67
constexpr uint32_t CHAR_GUILD_SERVICE_ITEMS = 4;
constexpr uint32_t CHAR_AI_MODES = 3;
constexpr uint32_t HEROES = 38;
constexpr uint32_t HERO_UNUSED = 0;
constexpr uint32_t CHAR_VOTES = 6;
constexpr uint32_t CHAR_GUILD_NAME_CHARS = 32; // string areas, the terminator included
constexpr uint32_t CHAR_GUILD_TAG_CHARS = 6;
constexpr uint32_t CHAR_ACCT_NAME_SET_CHARS = 122;
constexpr uint32_t CHAR_VOTE_NAME_CHARS = 32;

// Record sizes of what is sent (the packed form: every scalar in a 32-bit slot, an array as
// its count and its whole capacity).
constexpr unsigned CHAR_MSG_ATTRIB_BYTES = 16; // 12, 13: agent, sequence, attribute
constexpr unsigned CHAR_MSG_ATTRIB_ALL_BYTES = 144;
constexpr unsigned CHAR_ATTRIB_ALL_IDS = 8;     // count, 16 ids
constexpr unsigned CHAR_ATTRIB_ALL_LEVELS = 76; // count, 16 levels
constexpr unsigned CHAR_MSG_SKILL_USE_BYTES = 20;
constexpr unsigned CHAR_MSG_SKILL_CANCEL_BYTES = 16;
constexpr unsigned CHAR_MSG_ROTATE_BYTES = 12; // angle, rate as float bits
constexpr unsigned CHAR_MSG_HOTKEY_SET_BYTES = 20;
constexpr unsigned CHAR_MSG_HOTKEY_SET_ALL_BYTES = 44;
constexpr unsigned CHAR_MSG_HOTKEY_SWAP_BYTES = 24;
constexpr unsigned CHAR_MSG_HOTKEY_MOVE_BYTES = 20;
constexpr unsigned CHAR_MSG_CREATE_PROFESSION_BYTES = 12; // chapter, profession
constexpr unsigned CHAR_MSG_MINIMAP_DRAW_BYTES = 76;      // value, count, 16 knots
constexpr unsigned CHAR_MSG_GUILD_SERVICE_BYTES = 32;     // service, value, count, 4 items
constexpr unsigned CHAR_MSG_GUILD_REGISTER_BYTES = 84;    // value, 32 and 6 units
constexpr unsigned CHAR_MSG_GUILD_TABARD_BYTES = 36;      // value, seven words
constexpr unsigned CHAR_MSG_PREFERENCE_BLOCK_BYTES = 264; // count, 256 bytes
constexpr unsigned CHAR_MSG_TRANSACTION_BYTES = 152;
constexpr unsigned CHAR_MSG_TRADER_TRANSACTION_BYTES = 156;
constexpr unsigned CHAR_MSG_TRANSACTION_QUANTITIES_BYTES = 192;
constexpr unsigned CHAR_MSG_ACCT_NAME_SET_BYTES = 252; // kind, 122 units
constexpr unsigned CHAR_MSG_VOTE_BYTES = 72;           // 32 units, vote

// A point as the walking and map requests send it.
struct CharCliWirePoint {
    float x, y;
    uint32_t plane;
};

// Items of one side of a vendor transaction; quantities null when not supplied.
struct CharCliTransactSide {
    uint32_t count; // at most CHAR_MAX_TRANSACT_ITEM_COUNT
    const uint32_t* items;
    const uint32_t* quantities;
};

// clang-format off
void     CharCliRegisterChannel();                       // the character rows on channel 0
const MsgSendEntry* CharCliSendDescs(unsigned* count);
const MsgSendEntry* CharCliRecvDescs(unsigned* count);

// Senders: nothing goes out without a game connection. The comment names the message.
void     CharCliSendRecord(unsigned bytes, const void* record); // a packed record
void     CharCliSendWords(std::initializer_list<uint32_t> words); // id, then 32-bit slots only
void     CharCliSendQuestAction(uint32_t msg, uint32_t quest);    // 15, 16
void     CharCliSendQuestDeselect();                              // 17
void     CharCliSendQuestSelect(uint32_t quest, bool hasMarker);  // 18: 0 with a marker
void     CharCliSendAiModeMsg(uint32_t agent, uint32_t mode);     // 19, mode < 3
void     CharCliSendCommandTargetMsg(uint32_t agent, uint32_t target); // 20
void     CharCliSendCommandAgentMsg(uint32_t agent);             // 21
void     CharCliSendAgentHotKeyMsg(uint32_t agent, uint32_t hotKey); // 23, hot key < 8
void     CharCliSendAgentPointMsg(uint32_t agent, const CharCliWirePoint& point); // 24
void     CharCliSendPartyPointMsg(const CharCliWirePoint& point);  // 25
void     CharCliSendHeroAddMsg(uint32_t hero);                   // 28: 0 < hero < HEROES
void     CharCliSendHeroKickMsg(uint32_t hero);                  // 29: 0 < hero <= HEROES
void     CharCliSendHeroLookMsg(uint32_t hero, uint32_t look);   // 84
void     CharCliSendByte(uint32_t msg, uint32_t value);          // 30, 48, 65, 73
void     CharCliSendValue(uint32_t msg, uint32_t value);         // one u32: 39, 45, 46, 57, 58, 64, 66, 81, 83, 86, 89
void     CharCliSendAgentValue(uint32_t msg, uint32_t agent, uint32_t value); // 31, 32, 34, 36, 47, 55, 61, 63, 79, 80
void     CharCliSendAgent(uint32_t msg, uint32_t agent);         // 49, 71
void     CharCliSendEmpty(uint32_t msg);                         // 38, 44, 87, 88
void     CharCliSendTargetActionMsg(uint32_t kind, uint32_t agent); // 33
void     CharCliSendMsg35Record(uint32_t agent, uint32_t a, uint32_t b); // 35
// 37 for skills of type 14, else 68: {skill, copy, target, flag}.
void     CharCliSendHotKeyUseMsg(bool special, uint32_t skill, uint32_t copy, uint32_t target,
                                 uint32_t flag);
// 41: knots {x, y} packed as (y << 16) | (x & 0xFFFF); at most 16.
void     CharCliSendMinimapDrawMsg(uint32_t value, uint32_t knotCount, const int32_t (*knots)[2]);
void     CharCliSendMsg42Record(uint32_t value, uint32_t value2); // 42
void     CharCliSendGuildServiceMsg(uint32_t service, uint32_t value, uint32_t count,
                                    const uint32_t* items); // 50, at most 4 items kept
void     CharCliSendGuildFactionMsg(uint32_t a, uint32_t b, uint32_t c); // 51
void     CharCliSendGuildRegisterMsg(uint32_t value, const char16_t* name, const char16_t* tag); // 52
void     CharCliSendGuildTabardMsg(uint32_t value, const uint32_t tabard[7]); // 54
// 59: a (sideways) and b (forward) choose the direction code.
void     CharCliSendWalkDirectionMsg(const CharCliWirePoint& position, float directionX,
                                     float directionY, float a, float b);
uint32_t CharCliWalkDirectionCode(float a, float b);     // 1-8
void     CharCliSendPointMsg(uint32_t msg, const CharCliWirePoint& point); // 60, 69, 70
void     CharCliSendRotate(float angle, float rate);     // 62
void     CharCliSendPreferenceBlockMsg(uint32_t bytes, const void* data); // 67, at most 256
// 72 without quantity lists, else 75 (a missing list goes as all 1s).
void     CharCliSendTransactionMsg(uint32_t kind, uint32_t value, const CharCliTransactSide& given,
                                   uint32_t value2, const CharCliTransactSide& received);
void     CharCliSendTraderTransactionMsg(uint32_t kind, bool flag, uint32_t value,
                                         const CharCliTransactSide& given, uint32_t value2,
                                         const CharCliTransactSide& received); // 74
void     CharCliSendAcctNameSetMsg(uint32_t kind, const char16_t* text); // 76
void     CharCliSendMsg77Record(uint32_t a, uint32_t b, uint32_t c);     // 77
void     CharCliSendMsg78Record(uint32_t agent, uint32_t a, uint32_t b, uint32_t c); // 78
void     CharCliSendMsg85Record(uint32_t a, uint32_t b);                 // 85
// 94: {u8, u8}; the creation screen's chapter (0 for a PvP character) and profession.
void     CharCliSendCreateProfession(uint32_t chapter, uint32_t profession);
void     CharCliSendVoteMsg(const char16_t* name, uint32_t vote); // 190, vote < 6
void     CharCliSendMsg191Record(uint32_t a, uint32_t b);        // 191
// clang-format on
