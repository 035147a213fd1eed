/*
 * Keeps a list of recent online and offline reports behind one static pointer, which PersonCreate
 * fills and PersonDestroy empties. A report passes the check in Usable, then finds or adds its
 * record and writes one name field of it. PersonUpdate takes the elapsed time off each record and
 * erases those that reach zero. Reports, updates, clearing and reading assert that the list
 * exists, so PersonCreate has to run first.
 */
#include "hv/ui/game/core/gmperson.h"

#include <list>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"

namespace {

using Notices = std::list<PersonNotice>;

// Returns a reference to the pointer so that PersonCreate and PersonDestroy can assign through it;
// null means there is no context.
Notices*& PERSON_S() {
    static Notices* s_context = nullptr;
    return s_context;
}

Notices& PersonGet() {
    ASSERTMSG(PERSON_S(), "Person::s_context");
    return *PERSON_S();
}

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Matches on kind and folded character name. The returned pointer stays good while others are
// added, because list nodes do not move, but not past the erasure of its own record.
PersonNotice* FindOrCreate(uint32_t type, const char16_t* characterName) {
    Notices& notices = PersonGet();
    for (PersonNotice& notice : notices) {
        ASSERTMSG(notice.type < NOTIFICATION_TYPES, "type < NOTIFICATION_TYPES");
        ASSERTMSG(!notice.characterName.empty(), "characterName");
        if (notice.type == type && PersonNameEquals(notice.characterName.c_str(), characterName))
            return &notice;
    }
    // The first report fixes the spelling kept and starts the countdown; a later match changes
    // neither.
    notices.push_back({type, PERSON_NOTICE_SECONDS, characterName, {}, {}});
    return &notices.back();
}

// The names come from the friend and guild services: an empty character name has no notice.
bool Usable(const char16_t* name, const char16_t* characterName) {
    // A null name is a caller's error and asserts, while an empty character name is only logged.
    // An empty friend or member name passes.
    ASSERTMSG(name && characterName, "name && characterName");
    if (*characterName)
        return true;
    LogMsgA(2, "Person notices: a report without a character name is dropped");
    return false;
}

// A repeated report overwrites the friend name and leaves guildMemberName as it was.
void NoteFriend(uint32_t type, const char16_t* friendName, const char16_t* characterName) {
    if (Usable(friendName, characterName))
        FindOrCreate(type, characterName)->friendName = friendName;
}

void NoteMember(uint32_t type, const char16_t* memberName, const char16_t* characterName) {
    if (Usable(memberName, characterName))
        FindOrCreate(type, characterName)->guildMemberName = memberName;
}

} // namespace

void PersonCreate() {
    ASSERTMSG(!PERSON_S(), "!Person::s_context");
    PERSON_S() = new Notices;
}

void PersonDestroy() {
    ASSERTMSG(PERSON_S(), "Person::s_context");
    delete PERSON_S();
    PERSON_S() = nullptr;
}

void PersonClear() {
    PersonGet().clear();
}

bool PersonExists() {
    return PERSON_S() != nullptr;
}

void PersonNoticeFriendOnline(const char16_t* friendName, const char16_t* characterName) {
    NoteFriend(PERSON_ONLINE, friendName, characterName);
}

void PersonNoticeFriendOffline(const char16_t* friendName, const char16_t* characterName) {
    NoteFriend(PERSON_OFFLINE, friendName, characterName);
}

void PersonNoticeGuildMemberOnline(const char16_t* memberName, const char16_t* characterName) {
    NoteMember(PERSON_ONLINE, memberName, characterName);
}

void PersonNoticeGuildMemberOffline(const char16_t* memberName, const char16_t* characterName) {
    NoteMember(PERSON_OFFLINE, memberName, characterName);
}

void PersonNoticeGuildMemberOnline(const char16_t* name) {
    PersonNoticeGuildMemberOnline(name, name);
}

void PersonNoticeGuildMemberOffline(const char16_t* name) {
    PersonNoticeGuildMemberOffline(name, name);
}

void PersonUpdate(float seconds) {
    Notices& notices = PersonGet();
    for (auto it = notices.begin(); it != notices.end();) {
        it->secondsUntilDispatch -= seconds;
        if (it->secondsUntilDispatch > 0) {
            ++it;
            continue;
        }
        ASSERTMSG(it->type < NOTIFICATION_TYPES, "type < NOTIFICATION_TYPES");
        ASSERTMSG(!it->characterName.empty(), "characterName");
        // erase returns the next element, so the loop must not advance the iterator itself here.
        it = notices.erase(it); // due: removed without a message
    }
}

// The records are copied, so the result outlives later updates and clears.
std::vector<PersonNotice> PersonGetNotices() {
    const Notices& notices = PersonGet();
    return {notices.begin(), notices.end()};
}

// Stops at the first difference or at the end of the shorter name. For "Ann" and "Anna" the last
// comparison is the terminator against 'a', so a mere prefix does not match.
bool PersonNameEquals(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b)
        if (Fold(*a) != Fold(*b))
            return false;
    return *a == *b;
}
