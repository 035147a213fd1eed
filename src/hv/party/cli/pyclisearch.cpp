// The party search: the parties advertising in the outpost, the requests between them and the
// own party, and the search window's requests.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/party/cli/pycliint.h"
#include "hv/party/cli/pycliproto.h"

namespace {

using netclidesc::Reader;

// The state lives in the party context. PartyCliReset drops the entries but keeps the own id and
// both request sets, which stay until PartyCliOnSearchOwn empties them.
PartyCliSearch& Search() {
    return PartyCliCtx().search;
}

// One bit per id, 32 to a word: id 300 is bit 12 of word 9. An id past the end counts as not in
// the set.
bool InSet(const PartyCliIdSet& set, uint32_t id) {
    return id / 32 < set.size() && (set[id / 32] >> (id % 32) & 1);
}

void SetBit(PartyCliIdSet* set, uint32_t id, bool on) {
    // Only switching a bit on grows the set: id 300 in an empty set makes it 10 words. Clearing an
    // id past the end has nothing to do.
    if (id / 32 >= set->size()) {
        if (!on)
            return;
        set->resize(id / 32 + 1);
    }
    const uint32_t bit = 1u << (id % 32);
    (*set)[id / 32] = on ? (*set)[id / 32] | bit : (*set)[id / 32] & ~bit;
}

// An id past the array and an empty slot both give nullptr. The array owns the entries through
// pointers, so growing it does not move them; one stays valid until it is removed or the entries
// are dropped.
PartyCliSearchEntry* Entry(uint32_t searchId) {
    auto& entries = Search().entries;
    return searchId < entries.size() ? entries[searchId].get() : nullptr;
}

// 479 and 480 name an entry within the array; an empty slot is skipped quietly.
PartyCliSearchEntry* UpdatedEntry(uint32_t searchId) {
    if (searchId >= Search().entries.size()) {
        LogMsgA(2, "Party search id %u is past the entries: ignored.", searchId);
        return nullptr;
    }
    return Entry(searchId);
}

void BroadcastUpdate(const PartyCliSearchEntry& entry, uint32_t mask) {
    const PartyCliSearchUpdate update = {&entry, mask};
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_UPDATE, &update);
}

// Copies at most chars - 1 units into a zeroed area, so a 0 always closes the text and "A" written
// over "Ann" leaves no tail. chars must be at least 1.
void StoreChars(char16_t* area, uint32_t chars, const std::u16string& text) {
    std::fill(area, area + chars, u'\0');
    text.copy(area, chars - 1);
}

// 474 and 475: a request between two advertised parties, one of them the own one.
int SearchRequest(const uint8_t* record, bool on) {
    Reader reader(record);
    const uint32_t a = reader.Word();
    const uint32_t b = reader.Word();
    PartyCliSearch& search = Search();
    // Both ids need an entry before a bit is set, so an unknown id cannot make the sets grow.
    if (!Entry(a) || !Entry(b))
        return 1;
    if (a == search.ownSearchId) {
        SetBit(&search.requestsOut, b, on);
        // The first word is the other party in either direction. With own id 5, a request from 5
        // to 300 gives {300, 300}, and one from 300 to 5 gives {300, 5}.
        const uint32_t event[2] = {b, b};
        PartyCliBroadcast(on ? UI_MSG_PARTY_SEARCH_REQUEST_OUT : UI_MSG_PARTY_SEARCH_REQUEST_CLEAR,
                          event);
    } else if (b == search.ownSearchId) {
        SetBit(&search.requestsIn, a, on);
        const uint32_t event[2] = {a, b};
        PartyCliBroadcast(on ? UI_MSG_PARTY_SEARCH_REQUEST_IN : UI_MSG_PARTY_SEARCH_REQUEST_CLEAR,
                          event);
    }
    return 1;
}

} // namespace

const PartyCliSearchEntry* PartyCliGetSearchEntry(uint32_t searchId) {
    return Entry(searchId);
}

// Start with *index at 0 and call until nullptr. With entries 5 and 300 the calls return 5 and
// leave 6, return 300 and leave 301, then return nullptr with the index at the array's size.
const PartyCliSearchEntry* PartyCliSearchNext(uint32_t* index) {
    ASSERT(index);
    const auto& entries = Search().entries;
    for (uint32_t i = *index; i < entries.size(); ++i) {
        if (entries[i]) {
            *index = i + 1;
            return entries[i].get();
        }
    }
    *index = uint32_t(entries.size());
    return nullptr;
}

uint32_t PartyCliGetOwnSearchId() {
    return Search().ownSearchId;
}

uint32_t PartyCliSearchIsRequestIn(uint32_t searchId) {
    return InSet(Search().requestsIn, searchId) ? 1 : 0;
}

uint32_t PartyCliSearchIsRequestOut(uint32_t searchId) {
    return InSet(Search().requestsOut, searchId) ? 1 : 0;
}

void PartyCliSearchAdvertise(uint32_t category, const char16_t* description, uint32_t searchId) {
    if (!(PartyCliCtx().stateFlags & PARTY_STATE_LEADER))
        return;
    uint8_t record[PARTY_MSG_SEARCH_ADVERTISE_BYTES] = {};
    StoreU32(record, PARTY_CLI_SEARCH_ADVERTISE);
    StoreU32(record + PARTY_SEARCH_CATEGORY, category);
    PartyCliStoreText(record + PARTY_SEARCH_DESCRIPTION, PARTY_SEARCH_DESCRIPTION_CHARS,
                      description);
    // An id without an entry goes out as 0; the advertisement itself is still sent.
    StoreU32(record + PARTY_SEARCH_ID, Entry(searchId) ? searchId : 0);
    PartyCliSend(sizeof(record), record);
}

// Returns 0 whether or not anything was sent, so the result does not tell a caller if the player
// leads.
uint32_t PartyCliSearchWithdraw() {
    if (PartyCliCtx().stateFlags & PARTY_STATE_LEADER)
        PartyCliSendEmpty(PARTY_CLI_SEARCH_WITHDRAW);
    return 0;
}

// Sends without touching requestsOut: the bit changes when the server's 474 or 475 arrives.
void PartyCliSearchRequest(uint32_t searchId) {
    if (Entry(searchId))
        PartyCliSendValue(PARTY_CLI_SEARCH_REQUEST, searchId);
}

void PartyCliSearchRequestCancel(uint32_t searchId) {
    if (Entry(searchId))
        PartyCliSendValue(PARTY_CLI_SEARCH_REQUEST_CANCEL, searchId);
}

void PartyCliSearchSetCategory(uint32_t category) {
    if (Search().ownSearchId)
        PartyCliSendValue(PARTY_CLI_SEARCH_CATEGORY, category);
}

int PartyCliOnSearchRequestSet(const uint8_t* record, void*) {
    return SearchRequest(record, true);
}

int PartyCliOnSearchRequestClear(const uint8_t* record, void*) {
    return SearchRequest(record, false);
}

int PartyCliOnSearchEntry(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t searchId = reader.Word();
    auto& entries = Search().entries;
    if (entries.size() <= searchId)
        entries.resize(searchId + 1);
    // Has to be read before the slot is filled, as it decides between the add and the update event
    // below.
    const bool created = !entries[searchId];
    if (created)
        entries[searchId] = std::make_unique<PartyCliSearchEntry>();
    PartyCliSearchEntry& entry = *entries[searchId];
    // Each read moves the reader on, so these assignments must keep the order of the record's
    // fields.
    entry.searchId = searchId;
    entry.districtNumber = reader.Word();
    entry.districtLanguage = reader.Word();
    entry.valueE = reader.Word();
    entry.valueF = reader.Word();
    entry.category = reader.Word();
    entry.valueB = reader.Word();
    StoreChars(entry.description, PARTY_SEARCH_DESCRIPTION_CHARS,
               reader.Text(PARTY_SEARCH_DESCRIPTION_CHARS));
    StoreChars(entry.name, PARTY_SEARCH_NAME_CHARS, reader.Text(PARTY_SEARCH_NAME_CHARS));
    entry.profession = reader.Word();
    entry.secondProfession = reader.Word();
    entry.level = reader.Word();
    entry.valueJ = reader.Word();
    if (created) {
        const PartyCliSearchEntry* added = &entry;
        PartyCliBroadcast(UI_MSG_PARTY_SEARCH_ADD, &added);
    } else {
        BroadcastUpdate(entry, PARTY_SEARCH_CHANGED_ALL);
    }
    return 1;
}

int PartyCliOnSearchOwn(const uint8_t* record, void*) {
    PartyCliSearch& search = Search();
    search.ownSearchId = Reader(record).Word();
    // The sets are relative to the own id, so they are emptied even if the same id comes again. No
    // clear event goes out for the dropped requests, only the own id event.
    search.requestsOut.clear();
    search.requestsIn.clear();
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_OWN, &search.ownSearchId);
    return 1;
}

int PartyCliOnSearchRemove(const uint8_t* record, void*) {
    const uint32_t searchId = Reader(record).Word();
    PartyCliSearch& search = Search();
    if (!Entry(searchId)) {
        LogMsgA(2, "Party search id %u has no entry to remove: ignored.", searchId);
        return 1;
    }
    // The clear event goes out while the entry still exists, and only once even if requests ran
    // both ways.
    if (InSet(search.requestsIn, searchId) || InSet(search.requestsOut, searchId)) {
        SetBit(&search.requestsIn, searchId, false);
        SetBit(&search.requestsOut, searchId, false);
        PartyCliBroadcast(UI_MSG_PARTY_SEARCH_REQUEST_CLEAR, &searchId);
    }
    // The slot stays and the array keeps its size, so a later update for this id is skipped
    // without a log line.
    search.entries[searchId].reset();
    PartyCliBroadcast(UI_MSG_PARTY_SEARCH_REMOVE, &searchId);
    return 1;
}

int PartyCliOnSearchValues(const uint8_t* record, void*) {
    Reader reader(record);
    PartyCliSearchEntry* entry = UpdatedEntry(reader.Word());
    if (!entry)
        return 1;
    entry->valueE = reader.Word();
    entry->valueF = reader.Word();
    BroadcastUpdate(*entry, PARTY_SEARCH_CHANGED_VALUES);
    return 1;
}

int PartyCliOnSearchCategory(const uint8_t* record, void*) {
    Reader reader(record);
    PartyCliSearchEntry* entry = UpdatedEntry(reader.Word());
    if (!entry)
        return 1;
    const uint32_t category = reader.Word();
    const uint32_t valueB = reader.Word();
    // The comparison has to come before the new values are stored. With category 4 and value B 6,
    // an update to 4 and 6 broadcasts nothing, 9 and 6 flags the category alone, and 1 and 2 then
    // flags both.
    uint32_t mask = 0;
    if (category != entry->category)
        mask |= PARTY_SEARCH_CHANGED_CATEGORY;
    if (valueB != entry->valueB)
        mask |= PARTY_SEARCH_CHANGED_VALUE_B;
    entry->category = category;
    entry->valueB = valueB;
    if (mask)
        BroadcastUpdate(*entry, mask);
    return 1;
}
