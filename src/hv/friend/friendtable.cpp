// The friend table: records by friend id, filed by friend name, character name and user key.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/comm/commapi.h"
#include "hv/friend/friendapi.h"
#include "hv/net/cli/netcli.h"

namespace {

constexpr uint32_t STATUS_NONE = FRIEND_STATUSES;
// Kind 38's last field, the friend name, starts at 64 and holds 20 two-byte characters, so it ends
// at 64 + 40 = 104. Kind 44 ends sooner, with its status word at 96 to 99.
constexpr uint32_t NOTIFY_BYTES = 104; // the largest record read, kind 38's

// The network client's notification records, after the kind word.
enum : unsigned {
    // Offsets count from the end of the kind word. A name field takes 40 bytes, so kind 38's
    // character name at 24 runs up to the friend name at 64.
    FRIEND_ERROR = 0, // kind 38
    FRIEND_CATEGORY = 4,
    FRIEND_KEY = 8,
    FRIEND_CHARACTER = 24,
    FRIEND_NAME = 64,
    RENAME_ERROR = 0, // kind 39
    RENAME_KEY = 4,
    RENAME_NAME = 20,
    LOCATION_NAME = 0, // kind 40
    LOCATION_VALUE = 40,
    STATUS_KEY = 0, // kind 44
    STATUS_NAME = 16,
    STATUS_CHARACTER = 56,
    STATUS_VALUE = 96,
};

// T[0], T[1] and T[255] are fixed by the hash's definition; the rest are our own
// well-mixed constants (a splitmix step of the index), since the hash only files records.
constexpr std::array<uint32_t, 256> MakeGuidTable() {
    std::array<uint32_t, 256> table = {};
    for (uint32_t i = 0; i < 256; ++i) {
        // The 64-bit products wrap modulo 2^64, which is well defined for unsigned values, and the
        // entry keeps the low 32 bits of the last step.
        uint64_t z = 0x9E3779B97F4A7C15ull * (i + 1);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        table[i] = uint32_t(z ^ (z >> 31));
    }
    // These three have to be stored after the loop, which fills all 256 entries and would
    // overwrite them.
    table[0] = 0x2EB3C21D;
    table[1] = 0xA6F1D482;
    table[255] = 0xFE23282B;
    return table;
}
constexpr std::array<uint32_t, 256> GUID_TABLE = MakeGuidTable();

using Key = std::array<uint8_t, FRIEND_KEY_BYTES>;

// Lets a user key index an unordered_map. Keys that collide are still told apart by the array's
// own comparison.
struct KeyHash {
    size_t operator()(const Key& key) const { return FriendGuidHash(key.data()); }
};

// A key of sixteen zero bytes stands for "no key known". Such records stay out of byKey, where
// they would otherwise displace one another.
bool IsZero(const uint8_t key[FRIEND_KEY_BYTES]) {
    for (unsigned i = 0; i < FRIEND_KEY_BYTES; ++i) {
        if (key[i])
            return false;
    }
    return true;
}

// Copies the bytes, so a map's key stays as filed when the record's own key is overwritten later.
Key ToKey(const uint8_t key[FRIEND_KEY_BYTES]) {
    Key out;
    std::memcpy(out.data(), key, FRIEND_KEY_BYTES);
    return out;
}

// A name field of the wire or the caller, at most 19 characters and its terminator.
void CopyName(char16_t dest[FRIEND_NAME_CHARS], const char16_t* source) {
    // A null source gives an empty name. The bound i + 1 < 20 stops at 19 characters, so a
    // 25-character name keeps its first 19 and dest[19] takes the terminator.
    unsigned i = 0;
    for (; source && i + 1 < FRIEND_NAME_CHARS && source[i]; ++i)
        dest[i] = source[i];
    dest[i] = 0;
}

// Stops at the terminator or after 19 characters, so an unterminated field is not read past its
// end and the result fits a record's name field uncut.
std::u16string ReadName(const uint8_t* field) {
    std::u16string name;
    for (unsigned i = 0; i + 1 < FRIEND_NAME_CHARS; ++i) {
        const char16_t c = char16_t(LoadU16(field + 2 * i));
        if (!c)
            break;
        name.push_back(c);
    }
    return name;
}

// The array owns the records and a record's id is its index there. The three maps hold plain
// pointers into it, so a record has to leave them before its slot is reset.
struct FriendTable {
    // The 1 is a size, since an int does not convert to a unique_ptr: the table starts with one
    // null slot for id 0.
    std::vector<std::unique_ptr<FriendRecord>> array{1}; // id 0 is never used
    // Ids of removed records, the last one freed being reused first. An id kept after its record
    // went may therefore name another friend later.
    std::vector<uint32_t> freeIds;
    uint32_t categoryCount[FRIEND_CATEGORIES] = {};
    std::unordered_map<std::u16string, FriendRecord*> byCharacter;
    std::unordered_map<std::u16string, FriendRecord*> byFriend;
    std::unordered_map<Key, FriendRecord*, KeyHash> byKey;
    uint32_t ownStatus = STATUS_NONE;
    // True while OnPosted is registered, so a second FriendStart does not register it twice.
    bool following = false;
};

// Made on first use, never by a static initialiser.
FriendTable& Table() {
    static FriendTable s_table;
    return s_table;
}

// Changes to the list are announced through this pointer, so a test can record them in place of
// the frames.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

void Broadcast(uint32_t msg, const void* record) {
    s_broadcast(msg, record, nullptr);
}

// Two records may share a character name or a key: only the record's own filing goes.
template <class Map, class K> void EraseIfOwn(Map& map, const K& key, const FriendRecord* record) {
    // The pointer comparison matters when a later record took over the same name or key: the entry
    // then belongs to that record and must stay.
    auto found = map.find(key);
    if (found != map.end() && found->second == record)
        map.erase(found);
}

// Has to run while the record still holds the names and key it was filed under, because those are
// what it looks up.
void Unfile(FriendRecord* record) {
    FriendTable& table = Table();
    EraseIfOwn(table.byCharacter, std::u16string(record->characterName), record);
    EraseIfOwn(table.byFriend, std::u16string(record->friendName), record);
    if (!IsZero(record->key))
        EraseIfOwn(table.byKey, ToKey(record->key), record);
}

// Plain assignment: where another record has the same character name or key, the one filed last is
// the one found.
void File(FriendRecord* record) {
    FriendTable& table = Table();
    table.byCharacter[record->characterName] = record;
    table.byFriend[record->friendName] = record;
    if (!IsZero(record->key))
        table.byKey[ToKey(record->key)] = record;
}

// Destroys the record, so the caller's pointer is dead afterwards. Callers that announce the
// removal keep the id, not the record.
void TableRemove(FriendRecord* record) {
    FriendTable& table = Table();
    const uint32_t id = record->friendId;
    Unfile(record);
    table.categoryCount[record->category]--;
    table.freeIds.push_back(id);
    table.array[id].reset();
}

// The match is exact, case included. The name must not be null, since a string is built from it
// for the lookup.
FriendRecord* FindFriend(const char16_t* friendName) {
    auto found = Table().byFriend.find(friendName);
    return found == Table().byFriend.end() ? nullptr : found->second;
}

// Friend names are unique in the table: a record already under this name is removed first, without
// an announcement. The category must be below FRIEND_CATEGORIES, as it indexes the counts.
FriendRecord* TableAdd(uint32_t category, uint32_t status, const uint8_t key[FRIEND_KEY_BYTES],
                       const char16_t* friendName, const char16_t* characterName) {
    FriendTable& table = Table();
    if (FriendRecord* existing = FindFriend(friendName))
        TableRemove(existing);
    // With 4 slots and id 2 free, the new record takes id 2. With no free id it takes 4 and the
    // array grows to 5.
    uint32_t id = uint32_t(table.array.size());
    if (!table.freeIds.empty()) {
        id = table.freeIds.back();
        table.freeIds.pop_back();
    } else {
        table.array.emplace_back();
    }
    auto record = std::make_unique<FriendRecord>();
    *record = FriendRecord{};
    record->category = category;
    record->status = status;
    std::memcpy(record->key, key, FRIEND_KEY_BYTES);
    CopyName(record->friendName, friendName);
    CopyName(record->characterName, characterName && characterName[0] ? characterName : friendName);
    record->friendId = id;
    table.categoryCount[category]++;
    // Filing before the move is fine: moving the unique_ptr hands over ownership, and the record
    // itself stays at the address the maps hold.
    File(record.get());
    table.array[id] = std::move(record);
    return table.array[id].get();
}

// Demands a live record. Id 0 and the id of a removed record pass the range check but fail the
// second assertion, because their slots are null.
FriendRecord* RecordOf(uint32_t friendId) {
    FriendTable& table = Table();
    ASSERTMSG(friendId < table.array.size(), "friendId < m_array.Count()");
    FriendRecord* record = table.array[friendId].get();
    ASSERTMSG(record, "data");
    return record;
}

// An empty name means the server sent none, so the known one is kept. The old entry is erased
// before the field is overwritten, as the field is what finds it.
void SetCharacterName(FriendRecord* record, const std::u16string& name) {
    if (name.empty() || name == record->characterName)
        return;
    EraseIfOwn(Table().byCharacter, std::u16string(record->characterName), record);
    CopyName(record->characterName, name.c_str());
    Table().byCharacter[record->characterName] = record;
}

void SetFriendName(FriendRecord* record, const std::u16string& name) {
    if (name == record->friendName)
        return;
    EraseIfOwn(Table().byFriend, std::u16string(record->friendName), record);
    CopyName(record->friendName, name.c_str());
    Table().byFriend[record->friendName] = record;
}

// A zero key leaves a known key in place, so a notice without one cannot make the friend
// unreachable by key.
void SetKey(FriendRecord* record, const uint8_t key[FRIEND_KEY_BYTES]) {
    if (IsZero(key) || std::memcmp(key, record->key, FRIEND_KEY_BYTES) == 0)
        return;
    if (!IsZero(record->key))
        EraseIfOwn(Table().byKey, ToKey(record->key), record);
    std::memcpy(record->key, key, FRIEND_KEY_BYTES);
    Table().byKey[ToKey(record->key)] = record;
}

// Both counts move together with the field, which keeps categoryCount equal to the number of
// records in each category. The new category must be below FRIEND_CATEGORIES.
void SetCategory(FriendRecord* record, uint32_t category) {
    Table().categoryCount[record->category]--;
    record->category = category;
    Table().categoryCount[category]++;
}

// Passes 0, 1 and 2 through and folds anything higher into 3, so the local category 4 is sent as
// 3.
uint32_t ServerCategory(uint32_t category) {
    return category <= FRIEND_CATEGORY_IGNORED ? category : 3;
}

// The category and status passed here are the former ones, while the record already holds the new.
// Callers that changed neither pass the current values.
void AnnounceChange(const FriendRecord* record, uint32_t category, uint32_t status) {
    const FriendChangeEvent event = {record, category, status};
    Broadcast(UI_MSG_FRIEND_CHANGE, &event);
}

void AnnounceRemove(uint32_t friendId) {
    Broadcast(UI_MSG_FRIEND_REMOVE, &friendId);
}

// Handles the answer to an add, a category change or a removal. The friend is looked up by name,
// not by key, because a friend added by name may have no key yet.
void OnRequestResult(const uint8_t* record) {
    const uint32_t error = LoadU32(record + FRIEND_ERROR);
    const uint32_t category = LoadU32(record + FRIEND_CATEGORY);
    const std::u16string character = ReadName(record + FRIEND_CHARACTER);
    const std::u16string name = ReadName(record + FRIEND_NAME);
    // A refused request leaves the table as it was. The chat line appears only if the error has a
    // text, but the failure is broadcast either way.
    if (error) {
        const uint32_t text = CommCliGetNoticeString(error);
        if (text)
            CommCliPostCodedText(FRIEND_NOTICE_COMM_TYPE,
                                 TextEncodeParams(text, TEXT_PARAM_STR1, name.c_str(), 0));
        Broadcast(UI_MSG_FRIEND_ADD_FAILED, nullptr);
        return;
    }
    if (FriendRecord* found = FindFriend(name.c_str())) {
        // Taken before the updates below, so that the announcement can tell listeners what the
        // record was.
        const uint32_t oldCategory = found->category;
        const uint32_t oldStatus = found->status;
        SetCharacterName(found, character);
        SetKey(found, record + FRIEND_KEY);
        // Category 0 means the friend is off the list. The id is copied first because TableRemove
        // destroys the record that holds it.
        if (category == 0) {
            const uint32_t id = found->friendId;
            TableRemove(found);
            AnnounceRemove(id);
            return;
        }
        if (category <= FRIEND_CATEGORY_IGNORED)
            SetCategory(found, category);
        AnnounceChange(found, oldCategory, oldStatus);
        return;
    }
    // A category outside 0-2 names none of the table's: ignored, the table stays consistent.
    if (category == 0 || category > FRIEND_CATEGORY_IGNORED)
        return;
    const FriendRecord* added =
        TableAdd(category, STATUS_NONE, record + FRIEND_KEY, name.c_str(), character.c_str());
    // Listeners receive the address of the record pointer, not the record itself, so they have to
    // dereference twice.
    Broadcast(UI_MSG_FRIEND_ADD, &added);
}

// The friend is found by key here, so a record without one keeps its name. The result is broadcast
// in any case, also for an error.
void OnRenameResult(const uint8_t* record) {
    const uint32_t error = LoadU32(record + RENAME_ERROR);
    const std::u16string name = ReadName(record + RENAME_NAME);
    if (!error) {
        auto found = Table().byKey.find(ToKey(record + RENAME_KEY));
        if (found != Table().byKey.end()) {
            FriendRecord* renamed = found->second;
            SetFriendName(renamed, name);
            AnnounceChange(renamed, renamed->category, renamed->status);
        }
    }
    // The event points into the local string, which ends with this call. A listener that wants the
    // name later has to copy it.
    const FriendRenameEvent event = {name.c_str(), error};
    Broadcast(UI_MSG_FRIEND_RENAME_RESULT, &event);
}

void OnLocation(const uint8_t* record) {
    FriendRecord* found = FindFriend(ReadName(record + LOCATION_NAME).c_str());
    if (!found)
        return;
    found->locationValue = LoadU32(record + LOCATION_VALUE);
    AnnounceChange(found, found->category, found->status);
}

void OnStatus(const uint8_t* record) {
    FriendRecord* found = FindFriend(ReadName(record + STATUS_NAME).c_str());
    if (!found)
        return;
    const uint32_t oldStatus = found->status;
    const uint32_t status = LoadU32(record + STATUS_VALUE);
    // A value of 4 or more is stored as STATUS_NONE, so a record's status stays within 0 to 4.
    found->status = status < FRIEND_STATUSES ? status : STATUS_NONE;
    SetCharacterName(found, ReadName(record + STATUS_CHARACTER));
    // This is how a friend added by name can gain its key, after which a rename answer can find
    // it.
    SetKey(found, record + STATUS_KEY);
    AnnounceChange(found, found->category, oldStatus);
}

// Adapts a posted network event to the layout FriendOnNotify reads: the kind in the first four
// bytes, the fields after it.
void OnPosted(const EventDispatchRecord* record, const void* payload) {
    NetCliPosted posted;
    if (!NetCliReadPosted(record, payload, &posted))
        return;
    // The kind, then the record zero-filled to the largest one read.
    uint8_t kindRecord[4 + NOTIFY_BYTES] = {};
    StoreU32(kindRecord, posted.kind);
    // A shorter payload leaves zeros behind it, which read as empty names and zero words. A longer
    // one is cut to what the buffer holds.
    const uint32_t copied = posted.bytes < NOTIFY_BYTES ? posted.bytes : NOTIFY_BYTES;
    std::memcpy(kindRecord + 4, posted.data, copied);
    FriendOnNotify(kindRecord, 4 + NOTIFY_BYTES);
}

} // namespace

// Each byte is mixed with a table entry picked by the top 8 bits of the running value, so the
// order of the bytes counts. Both indexes are at most 255 and stay within the table.
uint32_t FriendGuidHash(const uint8_t key[FRIEND_KEY_BYTES]) {
    uint32_t h = 0x325D1EAE;
    for (unsigned i = 0; i < FRIEND_KEY_BYTES; ++i)
        h = h + (GUID_TABLE[h >> 24] ^ GUID_TABLE[key[i]] ^ (h >> 6));
    return h;
}

void FriendOnNotify(const uint8_t* record, uint32_t bytes) {
    // Short records are padded by the caller; anything shorter than a kind is nothing.
    if (bytes < 4 + NOTIFY_BYTES)
        return;
    // The length check above demands 4 + 104 = 108 bytes, so the handlers read their fields
    // without further checks. Kinds not listed below are dropped.
    const uint8_t* fields = record + 4;
    switch (LoadU32(record)) {
    case NETCLI_EVENT_FRIEND:
        return OnRequestResult(fields);
    case NETCLI_EVENT_FRIEND_NAME:
        return OnRenameResult(fields);
    case NETCLI_EVENT_FRIEND_LOCATION:
        return OnLocation(fields);
    case NETCLI_EVENT_FRIEND_STATUS:
        return OnStatus(fields);
    default:
        return;
    }
}

// Removes silently, without a broadcast for the lost records. TableRemove resets slots but does
// not resize the array, so the loop's iterators stay valid.
void FriendClear() {
    FriendTable& table = Table();
    for (auto& record : table.array) {
        if (record)
            TableRemove(record.get());
    }
    // The array and the free ids must shrink together: a leftover free id 3 would index past an
    // array of one slot.
    table.array.resize(1);
    table.freeIds.clear();
    table.ownStatus = STATUS_NONE;
}

void FriendStart() {
    FriendClear();
    // Chat lines from ignored players are dropped by the character client.
    CharCliSetIgnoreCheck(FriendIsIgnored);
    // Without an active event context nothing is registered and following stays false, so a later
    // FriendStart can still do it.
    if (!Table().following && EventContextHasActive()) {
        EventRegisterHandler(EVENT_POSTED, OnPosted, 0);
        Table().following = true;
    }
}

// The server is told status 0 first; FriendClear at the end then leaves the own status at
// STATUS_NONE.
void FriendStop() {
    Table().ownStatus = 0;
    NetCliSetFriendStatus(0);
    if (Table().following && EventContextHasActive())
        EventUnregisterHandler(EVENT_POSTED, OnPosted);
    Table().following = false;
    CharCliSetIgnoreCheck(nullptr);
    FriendClear();
}

const FriendRecord* FriendAdd(const char16_t* characterName, const char16_t* friendName,
                              uint32_t category) {
    ASSERT(characterName && characterName[0]);
    ASSERT(friendName && friendName[0]);
    if (category == 3 || category == 4) {
        if (const FriendRecord* existing = FindFriend(friendName))
            return existing;
        const uint8_t zero[FRIEND_KEY_BYTES] = {};
        // A local record starts with status 1 and no key, so it can be found by either name but
        // not by key.
        const FriendRecord* added = TableAdd(category, 1, zero, friendName, characterName);
        Broadcast(UI_MSG_FRIEND_ADD, &added);
        return added;
    }
    // The table is not touched here. The record appears when the server's answer reaches
    // OnRequestResult, hence the null result.
    NetCliChangeFriend(characterName, friendName, ServerCategory(category));
    return nullptr;
}

void FriendRemove(uint32_t friendId) {
    FriendRecord* record = RecordOf(friendId);
    if (record->category == 3 || record->category == 4) {
        TableRemove(record);
        AnnounceRemove(friendId);
        return;
    }
    // The record stays in the list until the server answers with category 0.
    NetCliChangeFriendByKey(record->key, record->friendName, 0);
}

void FriendSetCategory(uint32_t friendId, uint32_t category) {
    FriendRecord* record = RecordOf(friendId);
    // Cleared at once, before the server has answered the request.
    if (category == FRIEND_CATEGORY_IGNORED)
        record->locationValue = 0;
    if (record->category == 3 || record->category == 4) {
        // The server does not know a local record by key, so it is asked by name. This has to come
        // before TableRemove, which destroys the names passed here.
        NetCliChangeFriend(record->characterName, record->friendName, ServerCategory(category));
        TableRemove(record);
        AnnounceRemove(friendId);
        return;
    }
    NetCliChangeFriendByKey(record->key, record->friendName, ServerCategory(category));
}

// Sends the request only; the new name is taken in OnRenameResult. For a local record the call
// does nothing.
void FriendRename(uint32_t friendId, const char16_t* friendName) {
    FriendRecord* record = RecordOf(friendId);
    if (record->category == FRIEND_CATEGORY_FRIEND || record->category == FRIEND_CATEGORY_IGNORED)
        NetCliSetFriendName(record->key, friendName);
}

void FriendSetMyStatus(uint32_t status) {
    ASSERTMSG(status < FRIEND_STATUSES, "status < FRIEND_STATUSES");
    // Stored without waiting for an answer, so FriendGetMyStatus reports the new value straight
    // away.
    Table().ownStatus = status;
    NetCliSetFriendStatus(status);
}

uint32_t FriendGetMyStatus() {
    return Table().ownStatus;
}

const FriendRecord* FriendGet(uint32_t friendId) {
    return RecordOf(friendId);
}

// Start with *friendId at 0 and call until null. With records at ids 1 and 3, the calls return
// them and leave 2 and then 4 in *friendId, the place to resume.
const FriendRecord* FriendCliNext(uint32_t* friendId) {
    ASSERT(friendId);
    FriendTable& table = Table();
    for (; *friendId < table.array.size(); ++*friendId) {
        if (const FriendRecord* record = table.array[*friendId].get()) {
            ++*friendId;
            return record;
        }
    }
    return nullptr;
}

const FriendRecord* FriendFindByFriendName(const char16_t* friendName) {
    return FindFriend(friendName);
}

const FriendRecord* FriendCliFindByName(const char16_t* characterName) {
    auto found = Table().byCharacter.find(characterName);
    return found == Table().byCharacter.end() ? nullptr : found->second;
}

// Records without a key are not filed by key, so an all-zero key finds nothing.
const FriendRecord* FriendFindByGuid(const uint8_t key[FRIEND_KEY_BYTES]) {
    auto found = Table().byKey.find(ToKey(key));
    return found == Table().byKey.end() ? nullptr : found->second;
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    ASSERT(category < FRIEND_CATEGORIES);
    return Table().categoryCount[category];
}

// Looks at the character name, not the friend name. FriendStart hands this function to the
// character client as its filter for chat.
bool FriendIsIgnored(const char16_t* characterName) {
    const FriendRecord* record = FriendCliFindByName(characterName);
    return record && record->category == FRIEND_CATEGORY_IGNORED;
}

void FriendSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}
