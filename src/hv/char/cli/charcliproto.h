// The character channel's messages on channel 0: ids, limits and the record offsets of what
// the client sends, named once beside the descriptors in charcliproto.cpp. The received
// rows come with the character channel's handlers.
#pragma once

#include <cstdint>

#include "hv/net/cli/netcliproto.h"

// Sent.
enum : uint32_t {
    CHAR_CLI_ATTRIB_DECREASE = 12,
    CHAR_CLI_ATTRIB_INCREASE = 13,
    CHAR_CLI_ATTRIB_SET_ALL = 14,
    CHAR_CLI_SKILL_USE = 26,
    CHAR_CLI_SKILL_CANCEL = 27,
    CHAR_CLI_ROTATE = 62,
    CHAR_CLI_HOTKEY_SET = 90,
    CHAR_CLI_HOTKEY_SET_ALL = 91,
    CHAR_CLI_HOTKEY_SWAP = 92,
    CHAR_CLI_HOTKEY_MOVE = 93,
    CHAR_CLI_CREATE_PROFESSION = 94,
};

constexpr uint32_t CHAR_ATTRIB_SEND_MAX = 16; // attributes of one 14
constexpr uint32_t CHAR_SKILL_HOTKEYS = 8;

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

// clang-format off
void     CharCliRegisterChannel();                       // the character rows on channel 0
const MsgSendEntry* CharCliSendDescs(unsigned* count);
const MsgSendEntry* CharCliRecvDescs(unsigned* count);

// Senders: nothing goes out without a game connection.
void     CharCliSendRotate(float angle, float rate);     // 62
// 94: the creation screen's chapter (0 for a PvP character) and profession.
void     CharCliSendCreateProfession(uint32_t chapter, uint32_t profession);
void     CharCliSendRecord(unsigned bytes, const void* record); // a packed record
// clang-format on
