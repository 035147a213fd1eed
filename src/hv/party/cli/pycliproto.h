// The party channel's messages on channel 0: ids and the record offsets of what the client
// sends, named once beside the descriptors in pycliproto.cpp. The received rows come with
// the party channel's handlers.
#pragma once

#include <cstdint>

// Sent.
enum : uint32_t {
    PARTY_CLI_BATTLE_ENTER = 150,
    PARTY_CLI_BATTLE_LEAVE = 151,
    PARTY_CLI_REQUEST_CHOICES = 152,
    PARTY_CLI_ALT_MISSIONS = 153,
    PARTY_CLI_INVITE_ACCEPT = 154,
    PARTY_CLI_INVITE_CANCEL = 155,
    PARTY_CLI_INVITE_DECLINE = 156,
    PARTY_CLI_INVITE_AGENT = 157,
    PARTY_CLI_INVITE_PLAYER = 158,
    PARTY_CLI_INVITE_NAME = 159,
    PARTY_CLI_LEAVE = 160,
    PARTY_CLI_CANCEL_ENTER = 161,
    PARTY_CLI_BATTLE_SELECT = 162,
    PARTY_CLI_ENTER = 163,
    PARTY_CLI_ENTER_MISSION = 164,
    PARTY_CLI_REDIRECT_ACCEPT = 165,
    PARTY_CLI_KICK_HENCHMAN = 166,
    PARTY_CLI_KICK_PLAYER = 167,
    PARTY_CLI_SEARCH_ADVERTISE = 168,
    PARTY_CLI_SEARCH_WITHDRAW = 169,
    PARTY_CLI_SEARCH_REQUEST = 170,
    PARTY_CLI_SEARCH_REQUEST_CANCEL = 171,
    PARTY_CLI_SEARCH_CATEGORY = 172,
    PARTY_CLI_PLAYER_TOGGLE = 173,
    PARTY_CLI_DEST_GUID = 174,
    PARTY_CLI_DEST_MAP = 175,
    PARTY_CLI_DEST_DEFAULT = 176,
};

constexpr uint32_t PARTY_SEARCH_TEXT_CHARS = 32;
constexpr uint32_t PARTY_DEST_KEY_BYTES = 16;

// Record sizes and offsets of what is sent (the packed form: every scalar in a 32-bit slot, a
// string as its whole area, the terminator included).
constexpr unsigned PARTY_MSG_EMPTY_BYTES = 4;
constexpr unsigned PARTY_MSG_VALUE = 4; // the one scalar of 153-158, 163, 166, 167, 173, 176
constexpr unsigned PARTY_MSG_VALUE_BYTES = 8;
constexpr unsigned PARTY_INVITE_NAME = 4;
constexpr unsigned PARTY_MSG_INVITE_NAME_BYTES = 4 + 2 * 20;
constexpr unsigned PARTY_SELECT_INDEX = 4;
constexpr unsigned PARTY_SELECT_TEXT = 8;
constexpr unsigned PARTY_MSG_SELECT_BYTES = 8 + 2 * 64;
constexpr unsigned PARTY_ENTER_MISSION = 4;
constexpr unsigned PARTY_ENTER_VALUE = 8;
constexpr unsigned PARTY_ENTER_VALUE2 = 12;
constexpr unsigned PARTY_MSG_ENTER_MISSION_BYTES = 16;
constexpr unsigned PARTY_DEST_KEY = 4;
constexpr unsigned PARTY_DEST_KEY_VALUE = 20;
constexpr unsigned PARTY_MSG_DEST_GUID_BYTES = 24;
constexpr unsigned PARTY_DEST_MAP_FIELDS = 4; // five scalars
constexpr unsigned PARTY_MSG_DEST_MAP_BYTES = 24;
