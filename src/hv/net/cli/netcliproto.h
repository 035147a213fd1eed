// The message tables of the login-server protocol (channel 3) and of the game connection's
// own channel-0 messages. They are defined once, here: the client registers them and the
// test servers under tools/ speak them with the directions swapped.
#pragma once

#include <cstdint>

#include "net/msg/msgapi.h"

constexpr uint32_t NETCLI_LOGIN_CHANNEL = 3;
constexpr uint32_t NETCLI_GAME_CHANNEL = 0;

// Login-server messages the client sends.
enum : uint32_t {
    LOGIN_CLI_KEEPALIVE = 0,
    LOGIN_CLI_NAMES = 1,
    LOGIN_CLI_BUILD = 2,
    LOGIN_CLI_CHANGE_EMAIL = 5,
    LOGIN_CLI_DELETE_CHAR = 7,
    LOGIN_CLI_CREATE_CHAR = 9,
    LOGIN_CLI_PLAY_CHAR = 10,
    LOGIN_CLI_MISSION_QUERY = 11,
    LOGIN_CLI_FRIEND_BY_KEY = 12,
    LOGIN_CLI_LOGOUT = 13,
    LOGIN_CLI_FRIEND_STATUS = 14,
    LOGIN_CLI_SYSTEM_INFO = 15,
    LOGIN_CLI_CHAT_LINE = 17,
    LOGIN_CLI_LANGUAGE = 22,
    LOGIN_CLI_MAIL_VALIDATION = 23,
    LOGIN_CLI_PASSWORD_RESET = 24,
    LOGIN_CLI_CHANGE_PASSWORD = 25,
    LOGIN_CLI_FRIEND_BY_NAME = 26,
    LOGIN_CLI_FRIEND_NAME = 27,
    LOGIN_CLI_STORE_VALUE = 29,
    LOGIN_CLI_STORE_ORDER = 31,
    LOGIN_CLI_ACCOUNT_DATA_CHUNK = 32,
    LOGIN_CLI_ACCOUNT_DATA_START = 33,
    LOGIN_CLI_CHAT_FILTER_CRC = 35,
    LOGIN_CLI_STORE_MAIL_CODE = 36,
    LOGIN_CLI_ENTER_GAME_KEY = 37,
    LOGIN_CLI_BYTE = 38,
    LOGIN_CLI_CATALOGUE = 39,
    LOGIN_CLI_ENTER_GAME = 41,
    LOGIN_CLI_RENAME_CHAR = 42,
    LOGIN_CLI_STORE_QUOTE = 43,
    LOGIN_CLI_STORE_SIMPLE = 45,
    LOGIN_CLI_CATALOGUE_ALT = 48,
    LOGIN_CLI_SHORT_CODE = 50,
    LOGIN_CLI_PHONE_ORDER = 51,
    LOGIN_CLI_PHONE_CONFIRM = 52,
    LOGIN_CLI_ACCOUNT_VALUE = 53,
    LOGIN_CLI_CARD_ORDER = 54,
    LOGIN_CLI_PAID_RENAME_CHAR = 55,
    LOGIN_CLI_LOGIN = 56,
    LOGIN_CLI_PLAY_TIME = 57,      // ours: the login protocol has no play-time request
    LOGIN_CLI_CREATE_ACCOUNT = 58, // ours: {transaction, e-mail, credential digest}
};

// Login-server messages the client receives.
enum : uint32_t {
    LOGIN_SRV_KEEPALIVE = 0,
    LOGIN_SRV_HELLO = 1,
    LOGIN_SRV_UNUSED = 2,
    LOGIN_SRV_RESULT = 3,
    LOGIN_SRV_STRING = 4,
    LOGIN_SRV_CHARACTER = 7,
    LOGIN_SRV_GAME_SERVER = 8,
    LOGIN_SRV_ENTER_DETAILS = 9,
    LOGIN_SRV_FRIEND = 10,
    LOGIN_SRV_FRIEND_STATUS = 11, // a friend's status, key and character name
    LOGIN_SRV_NOTICE_45 = 12,
    LOGIN_SRV_NOTICE_46 = 13,
    LOGIN_SRV_MAIL = 16,
    LOGIN_SRV_LOGIN_DATA = 17,
    LOGIN_SRV_MAIL_NOTIFY = 18,
    LOGIN_SRV_MAIL_STATUS = 19,
    LOGIN_SRV_EMAIL_STATUS = 20,
    LOGIN_SRV_ACCOUNT_DATA = 22,
    LOGIN_SRV_CHAT_FILTER = 23,
    LOGIN_SRV_CONTENT = 24,
    LOGIN_SRV_MISSION_VALUES = 26,
    LOGIN_SRV_LAST_LOGIN = 27,
    LOGIN_SRV_STORE_VALUE = 28,
    LOGIN_SRV_CATALOGUE_END = 29,
    LOGIN_SRV_STORE_TOTALS = 30,
    LOGIN_SRV_CART_LINES = 31,
    LOGIN_SRV_FRIEND_LOCATION = 32, // where a friend is
    LOGIN_SRV_NOTICE_41 = 33,
    LOGIN_SRV_EXTRA_LOGIN = 34,
    LOGIN_SRV_CATALOGUE_ENTRY = 35,
    LOGIN_SRV_PHONE_DETAILS = 36,
    LOGIN_SRV_ACCOUNT_VALUE = 38,
    LOGIN_SRV_PLAY_TIME = 39, // ours: {minutes, entry count, 16 entries of {hours, count}}
};

// Game-connection messages on channel 0.
enum : uint32_t {
    GAME_CLI_LEAVE = 8,
    GAME_CLI_FRAME_TIME = 9,
    GAME_SRV_RESULT = 10,
    GAME_SRV_STATUS = 11,
    GAME_SRV_FRAME_QUERY = 12,
    GAME_SRV_PING = 13,
    GAME_SRV_NOTICE = 14,
};

constexpr unsigned NETCLI_LOGIN_SEND_COUNT = 51;
constexpr unsigned NETCLI_LOGIN_RECV_COUNT = 33;
constexpr unsigned NETCLI_GAME_SEND_COUNT = 2;
constexpr unsigned NETCLI_GAME_RECV_COUNT = 5;

// Descriptors as send entries: what the client sends, and what it receives (for a server).
const MsgSendEntry* NetCliLoginSendDescs(); // NETCLI_LOGIN_SEND_COUNT entries
const MsgSendEntry* NetCliLoginRecvDescs(); // NETCLI_LOGIN_RECV_COUNT entries
const MsgSendEntry* NetCliGameSendDescs();  // NETCLI_GAME_SEND_COUNT entries
const MsgSendEntry* NetCliGameRecvDescs();  // NETCLI_GAME_RECV_COUNT entries

// The game-state modules' own channel-0 tables. Each module's registrar pairs its receive
// arrays with handlers and registers them with MsgChannelRegister(0, 0, ...), which merges;
// start-up hands the list in before NetCliStart, which runs it right after the connection's
// own tables, and NetCliStop drops them all with the channel.
using NetCliRegistrar = void (*)();
void NetCliSetGameRegistrars(const NetCliRegistrar list[],
                             unsigned count); // list outlives the client
