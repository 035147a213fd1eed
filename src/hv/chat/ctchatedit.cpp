/*
 * Holds the state behind the chat edit line in one function-local static: sent lines with a
 * cursor, recent whisperers, two unfinished texts and a packed set of names. While the edit is
 * active, ChatEditRefresh rebuilds that set from whisperers, party, friends and guild, and
 * broadcasts it only when it differs from the stored one. Adding a whisperer or activating the
 * edit triggers a refresh. History and whisper-name getters return pointers into this state, so
 * they last only until the entry is changed or removed.
 */
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctint.h"
#include "hv/friend/friendapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"

#include <algorithm>
#include <deque>

namespace {

struct Fragment {
    std::u16string text;
    unsigned hadFocus = 0;
};

struct EditState {
    std::deque<std::u16string> history;      // oldest first
    // Stays within 0 and history.size(); every change to the history must put it back in range.
    size_t cursor = 0;                       // history.size(): the rest position
    std::deque<std::u16string> whisperNames; // most recent first
    Fragment message;
    Fragment whisper;
    std::u16string nameSet; // coded names, each with its terminator
    bool active = false;
    bool gameView = false;
};

EditState& E() {
    static EditState s_edit;
    return s_edit;
}

unsigned CopyOut(const std::u16string& from, char16_t* to, unsigned chars) {
    ASSERT(to && chars);
    StrCopy(to, from.c_str(), chars);
    return 0;
}

// Rejects null, empty names and the player's own name.
bool IsName(const char16_t* name, const char16_t* own) {
    return name && name[0] && StrCmp(name, own) != 0;
}

void AddName(std::u16string* set, const char16_t* name) {
    const char16_t* coded = TextEncodeParams(CHAT_TEXT_NAME, TEXT_PARAM_STR1, name, 0);
    // The extra character is the terminator, which separates the names in the packed set.
    set->append(coded, StrLen(coded) + 1);
}

void AddPartyNames(std::u16string* set) {
    const uint32_t party = PartyCliGetOwnPartyId();
    const uint32_t self = MissionCliGetPlayerId();
    const uint32_t count = PartyCliGetPlayerCount(party);
    for (uint32_t i = 0; i < count; ++i) {
        const PartyCliPlayer* player = PartyCliGetPlayer(party, i);
        // The player is left out by id here, not by name as in the other sources.
        if (!player || !(player->flags & 1) || player->playerId == self)
            continue;
        const char16_t* plain = CharCliPlayerGetPlainName(player->playerId);
        if (!plain)
            continue;
        char16_t name[CHAT_NAME_CHARS];
        ChatCopyNameBase(name, plain, CHAT_NAME_CHARS);
        AddName(set, name);
    }
}

// Recent whisperers come first, then party, friends and guild members. A name found in two sources
// is entered twice.
std::u16string BuildNameSet() {
    const char16_t* ownName = GuildCliGetCharacterName();
    // Without an own name the comparison runs against an empty string, which excludes nobody.
    const char16_t* own = ownName ? ownName : u"";
    std::u16string set;
    for (const std::u16string& name : E().whisperNames) {
        if (IsName(name.c_str(), own))
            AddName(&set, name.c_str());
    }
    AddPartyNames(&set);
    uint32_t friendId = 0;
    while (const FriendRecord* record = FriendCliNext(&friendId)) {
        if (IsName(record->characterName, own))
            AddName(&set, record->characterName);
        // This loop moves its position on by itself, while the guild loop below leaves that to
        // GuildCliNextMember.
        ++friendId;
    }
    uint32_t slot = 0;
    while (const GuildCliMember* member = GuildCliNextMember(&slot)) {
        if (IsName(member->memberName, own))
            AddName(&set, member->memberName);
    }
    return set;
}

} // namespace

// "Alice (2)" stops at the bracket, index 6, with kept at 5, giving "Alice". "Alice(2)" has no
// whitespace before the bracket and is copied whole.
void ChatCopyNameBase(char16_t* dest, const char16_t* source, unsigned destChars) {
    ASSERT(dest);
    ASSERT(source);
    ASSERT(destChars);
    // The name ends where a bracket opens a word after whitespace: "Alice (2)", "Bo [tag]".
    unsigned end = 0;
    unsigned kept = 0; // length without the whitespace before the bracket
    for (; source[end]; ++end) {
        const char16_t c = source[end];
        const bool afterSpace = end > 0 && (source[end - 1] == u' ' || source[end - 1] == u'\t');
        if ((c == u'(' || c == u'[') && afterSpace)
            break;
        if (c != u' ' && c != u'\t')
            kept = end + 1;
    }
    // No bracket was found, so the whole source counts, trailing whitespace included.
    if (!source[end])
        kept = end;
    // One place is reserved for the terminator; a longer name is cut.
    const unsigned chars = kept < destChars - 1 ? kept : destChars - 1;
    for (unsigned i = 0; i < chars; ++i)
        dest[i] = source[i];
    dest[chars] = 0;
}

// The name set and the active and gameView flags stay as they are, so a later refresh still
// compares with the old set.
void ChatEditClear() {
    EditState& e = E();
    e.history.clear();
    e.cursor = 0;
    e.whisperNames.clear();
    e.message = {};
    e.whisper = {};
}

// A recalled line sent unchanged is not stored again, but a line typed anew is, even if it equals
// the newest. The 51st entry pushes out the oldest, and the cursor returns to rest either way.
void ChatEditAddHistory(const char16_t* text) {
    ASSERT(text);
    EditState& e = E();
    const bool stepped = e.cursor < e.history.size();
    if (!(stepped && e.history[e.cursor] == text)) {
        e.history.emplace_back(text);
        if (e.history.size() > CHAT_HISTORY_LINES)
            e.history.pop_front();
    }
    e.cursor = e.history.size();
}

// At the oldest entry the cursor stays put, so a following ChatEditHistoryNext moves to the second
// oldest.
const char16_t* ChatEditHistoryPrev() {
    EditState& e = E();
    if (e.cursor == 0)
        return nullptr;
    return e.history[--e.cursor].c_str();
}

const char16_t* ChatEditHistoryNext() {
    EditState& e = E();
    if (e.cursor >= e.history.size())
        return nullptr;
    // Stepping past the newest entry lands on the rest position: with three entries, cursor 2
    // becomes 3 and the answer is null.
    if (++e.cursor == e.history.size())
        return nullptr;
    return e.history[e.cursor].c_str();
}

void ChatEditHistoryReset() {
    E().cursor = E().history.size();
}

void ChatEditAddWhisperName(const char16_t* name) {
    ASSERT(name);
    EditState& e = E();
    if (!e.active || !name[0])
        return;
    auto listed =
        std::find_if(e.whisperNames.begin(), e.whisperNames.end(), [name](const std::u16string& n) {
            return !StrCmp(n.c_str(), name, CHAT_NAME_CHARS);
        });
    // A known name is moved to the front, which frees its own place; only a new name in a full
    // list drops the least recent one.
    if (listed != e.whisperNames.end())
        e.whisperNames.erase(listed);
    else if (e.whisperNames.size() == CHAT_WHISPER_NAMES)
        e.whisperNames.pop_back();
    e.whisperNames.emplace_front(name);
    ChatEditRefresh();
}

const char16_t* ChatEditGetLastWhisperName() {
    return E().whisperNames.empty() ? nullptr : E().whisperNames.front().c_str();
}

unsigned ChatEditGetMessageFragment(char16_t* text, unsigned chars) {
    CopyOut(E().message.text, text, chars);
    return E().message.hadFocus;
}

void ChatEditSetMessageFragment(const char16_t* text, unsigned hadFocus) {
    ASSERT(text);
    E().message = {text, hadFocus};
}

unsigned ChatEditGetWhisperFragment(char16_t* text, unsigned chars) {
    CopyOut(E().whisper.text, text, chars);
    return E().whisper.hadFocus;
}

void ChatEditSetWhisperFragment(const char16_t* text, unsigned hadFocus) {
    ASSERT(text);
    E().whisper = {text, hadFocus};
}

// Returns the full length even when fewer characters were copied, so a call with null gives the
// size needed. Nothing is added after a cut copy, which may end inside a name.
unsigned ChatEditGetNameSet(char16_t* names, unsigned chars) {
    const std::u16string& set = E().nameSet;
    if (names && chars) {
        const size_t copied = std::min<size_t>(set.size(), chars);
        std::copy(set.begin(), set.begin() + copied, names);
    }
    return unsigned(set.size());
}

void ChatEditActivate() {
    // Set first, because ChatEditRefresh does nothing while inactive.
    E().active = true;
    ChatEditRefresh();
}

void ChatEditDeactivate() {
    E().active = false;
}

void ChatEditRefresh() {
    EditState& e = E();
    if (!e.active)
        return;
    std::u16string set = BuildNameSet();
    if (set == e.nameSet)
        return;
    // Stored before the broadcast, so a listener calling ChatEditGetNameSet gets the new set.
    e.nameSet = std::move(set);
    // c_str() adds one more terminator after the last name's own, so a listener can recognise the
    // end by an empty name.
    ChatBroadcast(UI_MSG_CHAT_NAMES, e.nameSet.c_str());
}

void ChatEditSetGameView(bool shown) {
    E().gameView = shown;
}

bool ChatEditIsGameView() {
    return E().gameView;
}

bool LanguageIsListed(uint32_t language) {
    return language != 7;
}
