// The friends window: the player's name and online status above the friend client's records in
// five collapsible groups (friends online, offline, ignored, and the two local lists). Entries
// offer their group's actions; a group's edit line adds a typed name; a small dialog renames a
// friend. Without the login server's friend service the window shows the re-authentication panel.
// The rule a reader must know: an entry never changes group in place; a changed record is
// removed and filed again.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/friend/friendapi.h"

constexpr uint32_t FRIENDS_CLASSES = 5; // the display classes; also "not shown"
constexpr uint32_t FRIENDS_CLASS_ONLINE = 0;
constexpr uint32_t FRIENDS_CLASS_OFFLINE = 1;
constexpr uint32_t FRIENDS_CLASS_IGNORED = 2;
constexpr uint32_t FRIENDS_FLAG_ACTIONS = 0x3F;    // bits 0-5: the allowed actions
constexpr uint32_t FRIENDS_FLAG_ADD_FRIEND = 0x40; // an edit line adds friends
constexpr uint32_t FRIENDS_FLAG_ADD_IGNORED = 0x80;
constexpr uint32_t FRIENDS_MAX_FRIENDS = 100;
constexpr uint32_t FRIENDS_MAX_IGNORED = 20;
constexpr uint32_t FRIENDS_OPEN_ALL = 0x1F;

// Actions of an entry (the character-action button's).
constexpr uint32_t FRIENDS_ACTION_WHISPER = 0;
constexpr uint32_t FRIENDS_ACTION_MAKE_FRIEND = 1;
constexpr uint32_t FRIENDS_ACTION_REMOVE = 2;
constexpr uint32_t FRIENDS_ACTION_IGNORE = 3;
constexpr uint32_t FRIENDS_ACTION_UNIGNORE = 4;
constexpr uint32_t FRIENDS_ACTION_RENAME = 5;

// Children: the window's, the list page's view page items, a group's list items, an entry's and
// the rename dialog's.
constexpr uint32_t FRIENDS_LIST_PAGE = 0;
constexpr uint32_t FRIENDS_REAUTH = 1;
constexpr uint32_t FRIENDS_VIEW = 0;
constexpr uint32_t FRIENDS_ITEM_STATUS = 1;
constexpr uint32_t FRIENDS_ITEM_GROUP_FIRST = 2; // class c at c + 2
constexpr uint32_t FRIENDS_GROUP_LIST = 0;
constexpr uint32_t FRIENDS_GROUP_ADD_FRIEND = 1;
constexpr uint32_t FRIENDS_GROUP_ADD_IGNORED = 2;
constexpr uint32_t FRIENDS_GROUP_ENTRIES = 3;
constexpr uint32_t FRIENDS_GROUP_HEADER = 4;
constexpr uint32_t FRIENDS_GROUP_RENAME = 5;
constexpr uint32_t FRIENDS_STATUS_NAME = 0;
constexpr uint32_t FRIENDS_STATUS_LABEL = 1;
constexpr uint32_t FRIENDS_STATUS_LIST = 2;
constexpr uint32_t FRIENDS_ENTRY_ACTION = 0;
constexpr uint32_t FRIENDS_ENTRY_NAME = 1;
constexpr uint32_t FRIENDS_ENTRY_STATUS = 2;
constexpr uint32_t FRIENDS_RENAME_ACCEPT = 0;
constexpr uint32_t FRIENDS_RENAME_CANCEL = 1;
constexpr uint32_t FRIENDS_RENAME_CURRENT = 3;
constexpr uint32_t FRIENDS_RENAME_NEW = 5;
constexpr uint32_t FRIENDS_RENAME_WARNING = 6;

// Messages of a group.
constexpr uint32_t FRIENDS_GROUP_MSG_ADD = 70;        // arg: const FriendRecord*
constexpr uint32_t FRIENDS_GROUP_MSG_ENABLE_ADD = 71; // arg: flag
constexpr uint32_t FRIENDS_GROUP_MSG_REMOVE = 72;     // arg: the record's index
constexpr uint32_t FRIENDS_GROUP_MSG_ADD_DONE = 73;   // arg: flag; set: the lines are emptied
constexpr uint32_t FRIENDS_NOTIFY_ACTION = 6;         // an entry's; param1: the action
constexpr uint32_t FRIENDS_NOTIFY_ADD_NAME = 6;       // a group's; param1: the typed name

// clang-format off
uint32_t FriendsProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t FriendsListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t FriendsStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t FriendsGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: the class
uint32_t FriendsEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // create: a record
uint32_t FriendsRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: a record
uint32_t FriendsClassOf(uint32_t category, uint32_t status); // FRIENDS_CLASSES: not shown
uint32_t FriendsClassFlags(uint32_t displayClass);
uint32_t FriendsStatusIndex(uint32_t status);  // the own status's row in the list
uint32_t FriendsIndexStatus(uint32_t index);   // the status of a row
uint32_t FriendsStatusText(uint32_t status);   // a friend's status text; 0: none
uint32_t FriendsGetOpenMask();                 // the expanded groups, by class
void     FriendsSetOpenMask(uint32_t mask);
// clang-format on
