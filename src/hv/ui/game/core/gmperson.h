// Person notices: for two seconds after the game view learns that a friend or a guild member
// came online or went offline, one record per person and kind holds the names reported for it,
// so the friend report and the guild report about one character meet in one notice. The rule a
// reader must know: names compare with only ASCII letters folded, and a report without a
// character name is dropped (logged).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PERSON_ONLINE = 0;
constexpr uint32_t PERSON_OFFLINE = 1;
constexpr uint32_t NOTIFICATION_TYPES = 2;
constexpr float PERSON_NOTICE_SECONDS = 2.0f;

struct PersonNotice {
    uint32_t type;
    float secondsUntilDispatch;
    std::u16string characterName;
    std::u16string friendName;
    std::u16string guildMemberName;
};

// clang-format off
void     PersonCreate();                          // with the game interface's context
void     PersonDestroy();
void     PersonClear();                           // drops every notice
bool     PersonExists();
void     PersonNoticeFriendOnline(const char16_t* friendName, const char16_t* characterName);
void     PersonNoticeFriendOffline(const char16_t* friendName, const char16_t* characterName);
void     PersonNoticeGuildMemberOnline(const char16_t* memberName, const char16_t* characterName);
void     PersonNoticeGuildMemberOffline(const char16_t* memberName, const char16_t* characterName);
void     PersonNoticeGuildMemberOnline(const char16_t* name);  // a member is his own character
void     PersonNoticeGuildMemberOffline(const char16_t* name);
void     PersonUpdate(float seconds);             // counts down; removes the due notices
std::vector<PersonNotice> PersonGetNotices();     // in order of creation
bool     PersonNameEquals(const char16_t* a, const char16_t* b); // ASCII letters folded only
// clang-format on
