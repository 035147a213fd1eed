// The network client: the login-server connection with its transactions, the account it
// logs in to, and the game-server connection. Everything here runs on the game thread and
// learns outcomes only from network events (engine event 35 re-broadcast by the frames):
// the first u32 of a transaction's event is its result code.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct ExeAddr;
struct MsgConn;

constexpr unsigned NET_CHARACTER_SUMMARY_MAX = 64;
constexpr unsigned NET_CHARACTER_INFO_BYTES = 132;
constexpr unsigned NET_MESSAGE_INFO_BYTES = 624;
constexpr unsigned NET_LOGIN_RECORD_BYTES = 304;
constexpr unsigned NET_AUTH_DATA_MAX = 2048;
constexpr int32_t NET_TERRITORY_CURRENT = -3;

// Network event types posted to the interface.
enum : uint32_t {
    NETCLI_EVENT_SERVER_HELLO = 10,
    NETCLI_EVENT_CREATE_ACCOUNT = 13,
    NETCLI_EVENT_LOGIN = 14,
    NETCLI_EVENT_EMAIL_STATUS = 15,
    NETCLI_EVENT_CHANGE_EMAIL = 16,
    NETCLI_EVENT_MAIL_VALIDATION = 17,
    NETCLI_EVENT_PASSWORD_RESET = 18,
    NETCLI_EVENT_CHANGE_PASSWORD = 19,
    NETCLI_EVENT_PRODUCTS = 20, // the account's products changed; nothing posts it yet
    NETCLI_EVENT_ACCOUNT_DATA = 21,
    NETCLI_EVENT_PLAY_TIME = 25,
    NETCLI_EVENT_CONTENT = 26,
    NETCLI_EVENT_MISSION_QUERY = 27,
    NETCLI_EVENT_ENTER_GAME = 29,
    NETCLI_EVENT_JOIN = 30,
    NETCLI_EVENT_GAME_LOST = 31,
    NETCLI_EVENT_DELETE_CHAR = 33,
    NETCLI_EVENT_PLAY_CHAR = 35,
    NETCLI_EVENT_CREATE_CHAR = 36,
    NETCLI_EVENT_RENAME_CHAR = 37,
    NETCLI_EVENT_FRIEND = 38,
    NETCLI_EVENT_FRIEND_NAME = 39,
    NETCLI_EVENT_FRIEND_LOCATION = 40,
    NETCLI_EVENT_NOTICE_41 = 41,
    NETCLI_EVENT_FRIEND_STATUS = 44,
    NETCLI_EVENT_NOTICE_45 = 45,
    NETCLI_EVENT_NOTICE_46 = 46,
    NETCLI_EVENT_MAIL = 48,
    NETCLI_EVENT_MAIL_COUNT = 50,
    NETCLI_EVENT_CHAT_FILTER = 51,
    NETCLI_EVENT_STORE = 55,
    NETCLI_EVENT_CATALOGUE = 56,
    NETCLI_EVENT_CARD_ORDER = 59,
    NETCLI_EVENT_QUOTE = 60,
    NETCLI_EVENT_STORE_SIMPLE = 62,
    NETCLI_EVENT_PING = 162,
    NETCLI_EVENT_PHONE_CONFIRM = 190,
    NETCLI_EVENT_SHORT_CODE = 191,
    NETCLI_EVENT_ACCOUNT_VALUE = 193,
    NETCLI_EVENT_PHONE_ORDER = 201,
    NETCLI_EVENT_PAID_RENAME_CHAR = 203,
    NETCLI_EVENT_SECONDARY_AUTH = 205,
};

// Login results besides the transaction codes.
enum : uint32_t {
    NET_LOGIN_PORTAL_42 = 242,
    NET_LOGIN_PORTAL_UNHANDLED = 243,
    NET_LOGIN_NO_ACCOUNT = 244,
    NET_LOGIN_TOO_MANY_ACCOUNTS = 245,
    NET_LOGIN_NO_PORTAL = 248,
    NET_LOGIN_NO_ACCOUNT_ERROR = 249,
};

// The store card form: the strings after the encrypted block, in request order.
struct NetCardOrder {
    const char16_t* cardNumber; // 32; only its last two characters travel in the clear
    const char16_t* code;       // 6; only inside the encrypted block
    const char16_t* texts[12];  // 64, 64, 28, 4, 4, 12, 8 (expiry), 32, 28, 64, 64, 10
};
constexpr unsigned NET_CARD_EXPIRY_TEXT = 6; // index of the expiry among texts

// Net event 13's record: the result, the parameter word, the server's reason text and the
// server address (all zero for none).
constexpr unsigned NET_CREATE_ACCOUNT_PARAM = 4;
constexpr unsigned NET_CREATE_ACCOUNT_REASON = 8;
constexpr unsigned NET_CREATE_ACCOUNT_REASON_CHARS = 256;
constexpr unsigned NET_CREATE_ACCOUNT_ADDRESS = 520;
constexpr unsigned NET_CREATE_ACCOUNT_BYTES = 544;

struct NetGameAccounts {
    const char16_t* const* names; // null when none
    uint32_t count;
};

// clang-format off

// An engine event 35 as its handlers read it: the kind, the parameter and the network
// client's record; false for an event shorter than it claims.
struct EventDispatchRecord;
struct NetCliPosted {
    uint32_t kind;
    uint32_t parameter;
    const uint8_t* data;
    uint32_t bytes;
};
bool     NetCliReadPosted(const EventDispatchRecord* record, const void* payload, NetCliPosted* out);

// Start and stop.
void     NetCliSetLoginServer(const char16_t* text); // "a.b.c.d[:port]"; anything else is ignored
bool     NetCliStart(uint32_t port);                 // false: the login library needs rights
void     NetCliStop();
uint32_t NetCliGetLoginPort();                       // the port start-up passes to NetCliStart: "ClientPort"
// Every frame, with the period the mission client names (the interface reads it there).
void     NetCliSetQueuePeriod(uint32_t ms);          // and flushes when a flush is due

// Transactions (netclitrans.h has the queue itself).
// Login connection.
int      NetCliLoginConnStatus(uint32_t* connId);    // 0, NET_PENDING, 26 or 58
int      NetCliCheckLoginConn();
bool     NetCliIsLoginConnReady();
bool     NetCliIsLoggedIn();
int      NetCliGetServerStatus(uint32_t* value);
void     NetCliSetLanguage(uint32_t language);       // 0-10
uint32_t NetCliGetLanguage();
void     NetCliSetFriendStatus(uint32_t status);
void     NetCliSendRecentChatLine(const char16_t* line);
void     NetCliSendByte(uint32_t value);
void     NetCliLogoutMessage(uint32_t value);
int32_t  NetCliGetChatFilterState();                 // -1 until a transfer completed
void     NetCliGetMachineId(uint8_t id[16]);
// A game-server address as the 24 bytes that travel in records and messages.
void     NetCliAddrToBytes(const ExeAddr* address, uint8_t bytes[24]);
void     NetCliAddrFromBytes(const uint8_t bytes[24], ExeAddr* address);

// Account.
void     NetCliLogin(const char16_t* email, const char16_t* password, const char16_t* characterName);
void     NetCliSelectGameAccount(const char16_t* name);
uint32_t NetCliLoginSecondaryAuth(uint32_t a, uint32_t b);
void     NetCliGetGameAccountList(uint8_t out[8]);
// The game accounts the last login offered when there were several (result 245); the names
// stay valid until the next login.
void     NetCliGetGameAccounts(NetGameAccounts* out);
// Keeps copies of the names the portal offered (the portal bridge; tests call it directly).
void     NetCliKeepGameAccounts(const char16_t* const* names, uint32_t count);
void     NetCliLogout();
void     NetCliGetAccountName(char16_t* buffer, unsigned chars);
uint32_t NetCliGetAccountFlags();
uint32_t NetCliGetAccountCounter();
void     NetCliIncAccountCounter();
int32_t  NetCliGetTerritory();
void     NetCliSetTerritory(int32_t territory);      // NET_TERRITORY_CURRENT is ignored
int32_t  NetCliGetAccountTerritory();
uint64_t NetCliGetAccountContent(bool adjusted);
uint64_t NetCliGetAccountContentEx(bool adjusted);
uint32_t NetCliGetProductCount(uint32_t product);
bool     NetCliGetCharacter(unsigned index, uint8_t out[NET_CHARACTER_INFO_BYTES]);
void     NetCliFindCharacter(const char16_t* name, uint8_t out[NET_CHARACTER_INFO_BYTES]);
bool     NetCliFindCharacterInfo(const uint8_t key[16], uint8_t out[NET_CHARACTER_INFO_BYTES]); // false: zeroed
bool     NetCliFindMessage(const uint8_t key[16], uint8_t out[NET_MESSAGE_INFO_BYTES]);
void     NetCliGetCurrentCharacter(char16_t name[20]); // empty when none
void     NetCliGetAccountData(TArray<uint8_t>* data); // the server's block; fatal while pending
uint32_t NetCliGetAccountDataError();                // NET_PENDING until the block arrived
bool     NetCliSetAccountData(uint32_t bytes, const void* data); // false: no block yet

// Account, character, friend and store operations: each completes with its event.
// A new account: cancels every queued transaction first; the password travels only as the
// credential digest of the e-mail and the password.
void     NetCliCreateAccount(const char16_t* email, const char16_t* password);
void     NetCliChangeEmail(const char16_t* newEmail, const char16_t* password);
void     NetCliMailValidationRequest();
void     NetCliRequestPasswordReset(const char16_t* email);
void     NetCliChangePassword(const char16_t* oldPassword, const char16_t* newPassword);
void     NetCliDeleteCharacter(const char16_t* name);
void     NetCliQueryMission(uint32_t a, uint32_t b, uint32_t c);
// The interface's name for the mission query: district counts of {game type, mission, word}.
inline void NetCliQueryDistrictCounts(uint32_t gameType, uint32_t mission, uint32_t word) {
    NetCliQueryMission(gameType, mission, word);
}
void     NetCliEnterGame(int32_t type, uint32_t a, uint32_t b, int32_t territory,
                         const char16_t* characterName, const uint8_t characterKey[16],
                         const uint8_t key[16], uint32_t value);
void     NetCliEnterGameDefault();
void     NetCliPlayCharacter(const char16_t* name);
void     NetCliCreateCharacter(const char16_t* name, const uint8_t key[16], uint32_t summaryBytes,
                               const void* summary);
void     NetCliRenameCharacter(const char16_t* oldName, const char16_t* newName);
void     NetCliPaidRenameCharacter(const char16_t* oldName, const char16_t* newName);
void     NetCliChangeFriend(const char16_t* characterName, const char16_t* friendName, uint32_t list);
void     NetCliChangeFriendByKey(const uint8_t key[16], const char16_t* name, uint32_t list);
void     NetCliSetFriendName(const uint8_t key[16], const char16_t* name);
void     NetCliStoreRequest(uint32_t value);
void     NetCliGetStoreCatalogue();
void     NetCliGetStoreCatalogueAlt();
void     NetCliStoreOrder(const uint32_t values[5], const char16_t* const texts[16]);
void     NetCliStoreMailCode(const char16_t* email, const char16_t* code);
void     NetCliStoreCardOrder(uint32_t count, const uint32_t listA[], const uint32_t listB[],
                              const uint32_t values[5], const NetCardOrder& card);
void     NetCliStorePhoneOrder(uint32_t a, uint32_t b, uint32_t c, const char16_t* phone);
void     NetCliStorePhoneConfirm(uint32_t a, uint32_t b);
void     NetCliStoreQuote(uint32_t count, const uint32_t listA[], const uint32_t listB[]);
void     NetCliStoreSimpleRequest();
void     NetCliQueryAccountValue();
// The account's remaining play time: event 25 {result, minutes, entry count (at most 16),
// 16 entries of {hours, count}}.
void     NetCliRequestPlayTime();
void     NetCliSendShortCode(const char16_t* code);

// Game server.
void     NetCliJoinGame(uint32_t a, uint32_t b, const uint8_t address[24], uint32_t c, uint32_t d,
                        uint32_t e);
MsgConn* NetCliGetGameConnection();                 // null between games
// Tests: the connection NetCliGetGameConnection returns instead of the game's; null ends it.
void     NetCliSetGameConnectionForTest(MsgConn* conn);
uint32_t NetCliGameStatus();
bool     NetCliIsJoining();
void     NetCliLeaveGame();
void     NetCliGetPing(uint32_t* last, uint32_t* average);
void     NetCliSetServerPerf(float value, uint32_t count);
void     NetCliGetServerPerf(float* value, uint32_t* count);
// The login reply's account kind: its account flags, which also choose the content
// adjustment (0 before a login).
uint32_t NetCliGetAccountKind();

// The names the interface calls these by.
inline constexpr auto& NetCliGetServerTerritory = NetCliGetServerStatus;
inline constexpr auto& NetCliSetFlushInterval = NetCliSetQueuePeriod;
inline constexpr auto& NetCliGetServerStats = NetCliGetServerPerf;

// clang-format on
