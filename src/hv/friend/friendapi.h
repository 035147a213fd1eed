// The friend list: the player's list of other people (friends, ignored characters and two
// categories kept only on this computer). It lives on the login server: the client changes it
// with login-server transactions and learns of it from the login server's notifications
// (engine event 35). One process-wide table, made on first use; game thread only.
#pragma once

#include <cstdint>

constexpr uint32_t FRIEND_STATUSES = 4;   // 0-3; 4: none or unknown
constexpr uint32_t FRIEND_CATEGORIES = 5; // 0 none, 1 friend, 2 ignored, 3 and 4 local
constexpr uint32_t FRIEND_CATEGORY_FRIEND = 1;
constexpr uint32_t FRIEND_CATEGORY_IGNORED = 2;
constexpr uint32_t FRIEND_NAME_CHARS = 20;
constexpr uint32_t FRIEND_KEY_BYTES = 16;
constexpr uint32_t FRIEND_NOTICE_COMM_TYPE = 7; // chat channel of request errors

constexpr uint32_t UI_MSG_FRIEND_ADD = 0x10000085;           // {record}
constexpr uint32_t UI_MSG_FRIEND_ADD_FAILED = 0x10000086;    // no record
constexpr uint32_t UI_MSG_FRIEND_REMOVE = 0x10000087;        // {friend id}
constexpr uint32_t UI_MSG_FRIEND_RENAME_RESULT = 0x10000088; // FriendRenameEvent
constexpr uint32_t UI_MSG_FRIEND_CHANGE = 0x10000089;        // FriendChangeEvent

struct FriendRecord {
    uint32_t category;
    uint32_t status; // 0-3; 4 unknown
    uint8_t key[FRIEND_KEY_BYTES];
    char16_t friendName[FRIEND_NAME_CHARS];
    char16_t characterName[FRIEND_NAME_CHARS]; // the friend name when none is known
    uint32_t friendId;
    uint32_t locationValue;
};

struct FriendChangeEvent {
    const FriendRecord* record;
    uint32_t previousCategory;
    uint32_t previousStatus;
};

struct FriendRenameEvent {
    const char16_t* newName;
    uint32_t errorCode;
};

// clang-format off
void     FriendStart();                       // empties the table, follows the notifications
void     FriendStop();                        // status 0 to the server, stops following, empties
void     FriendClear();                       // every record gone; own status 4
// Categories 0-2 ask the server; 3 and 4 are made here (an existing name is returned).
const FriendRecord* FriendAdd(const char16_t* characterName, const char16_t* friendName,
                              uint32_t category);
void     FriendRemove(uint32_t friendId);
void     FriendSetCategory(uint32_t friendId, uint32_t category);
void     FriendRename(uint32_t friendId, const char16_t* friendName); // categories 1 and 2
void     FriendSetMyStatus(uint32_t status);  // < FRIEND_STATUSES
uint32_t FriendGetMyStatus();
const FriendRecord* FriendGet(uint32_t friendId);          // the record must exist
const FriendRecord* FriendCliNext(uint32_t* friendId);     // at or after the id; null: end
const FriendRecord* FriendFindByFriendName(const char16_t* friendName);
const FriendRecord* FriendCliFindByName(const char16_t* characterName);
const FriendRecord* FriendFindByGuid(const uint8_t key[FRIEND_KEY_BYTES]);
uint32_t FriendGetCategoryCount(uint32_t category);
bool     FriendIsIgnored(const char16_t* characterName);
// A login-server notification: its kind, then the network client's record.
void     FriendOnNotify(const uint8_t* record, uint32_t bytes);
uint32_t FriendGuidHash(const uint8_t key[FRIEND_KEY_BYTES]);

// Tests.
void     FriendSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: frames
// clang-format on

// Other callers' names.
inline void FriendListReset() {
    FriendClear();
}
inline const FriendRecord* FriendEnum(uint32_t* friendId) {
    return FriendCliNext(friendId);
}
inline const FriendRecord* FriendFindById(uint32_t friendId) {
    return FriendGet(friendId);
}
inline const FriendRecord* FriendGetByIndex(uint32_t friendId) {
    return FriendGet(friendId);
}
inline const FriendRecord* FriendFindByName(const char16_t* friendName) {
    return FriendFindByFriendName(friendName);
}
