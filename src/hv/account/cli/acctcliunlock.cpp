// PvP unlocks: owned ones set one at a time, or a whole list received as pending entries and
// committed at once. Their values are slices of a pool that only grows until the next list.
#include <algorithm>

#include "base/rtl/log.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

constexpr uint32_t TEXT_MODE_NOTICE = 1;

// Binary search, so the entries must be sorted by index. Returns the end when there is no entry;
// with duplicates it finds the first.
std::vector<AccountCliPvpEntry>::iterator Find(std::vector<AccountCliPvpEntry>* entries,
                                               uint32_t index) {
    auto at = std::lower_bound(
        entries->begin(), entries->end(), index,
        [](const AccountCliPvpEntry& entry, uint32_t key) { return entry.index < key; });
    return at != entries->end() && at->index == index ? at : entries->end();
}

// 25 and 26 for an index past the unlock table are dropped.
bool IndexFits(uint32_t index, uint32_t message) {
    if (index < ITEM_PVP_UNLOCK_COUNT)
        return true;
    LogMsgA(2, "PvP unlock %u of message %u is past the table: ignored.", index, message);
    return false;
}

// Reads a count and then that many words: 3, 7, 8, 9 gives {7, 8, 9}. The reader is left just
// after them.
std::vector<uint32_t> ReadValues(Reader* reader) {
    std::vector<uint32_t> values(reader->Word());
    for (uint32_t& value : values)
        value = reader->Word();
    return values;
}

} // namespace

// An unlock that is not owned changes nothing and sends no event. Only the bit and the entry go;
// the values stay in the pool, unused, until a commit replaces it.
int AccountCliOnPvpUnlockRemoved(const uint8_t* record, void*) {
    const uint32_t index = Reader(record).Word();
    AccountCliPvpList& pvp = AccountCliCtx().pvp;
    if (!AccountCliBitTest(pvp.owned, index))
        return 1;
    AccountCliBitSet(&pvp.owned, index, false);
    // An owned unlock without its entry: the bit goes all the same.
    const auto at = Find(&pvp.entries, index);
    if (at != pvp.entries.end())
        pvp.entries.erase(at);
    else
        LogMsgA(2, "PvP unlock %u was owned without an entry.", index);
    // The argument points to this local array, so a listener that needs the index later must copy
    // it.
    const uint32_t words[1] = {index};
    AccountCliBroadcast(UI_MSG_PVP_UNLOCK_REMOVED, words);
    return 1;
}

// Sets or updates one owned unlock, with or without telling the interface.
int AccountCliOnPvpUnlock(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t index = reader.Word();
    const uint32_t quiet = reader.Word();
    const std::vector<uint32_t> values = ReadValues(&reader);
    if (!IndexFits(index, ACCOUNT_SRV_PVP_UNLOCK))
        return 1;
    AccountCliPvpList& pvp = AccountCliCtx().pvp;
    AccountCliBitSet(&pvp.owned, index, true);
    const uint32_t count = uint32_t(values.size());
    auto at = Find(&pvp.entries, index);
    // With the same number of values the slice is overwritten in place. Otherwise the values go to
    // the end of the pool and the old slice is abandoned: with 10 values in the pool, an entry
    // that grows from 2 to 3 gets first 10, and the pool then holds 13.
    if (at != pvp.entries.end() && at->count == count) {
        std::copy(values.begin(), values.end(), pvp.values.begin() + at->first);
    } else {
        if (at == pvp.entries.end()) {
            // Find gives the end for a missing entry, not its place, so the place is searched
            // again; inserting there keeps the list sorted for the next search.
            at = std::lower_bound(
                pvp.entries.begin(), pvp.entries.end(), index,
                [](const AccountCliPvpEntry& entry, uint32_t key) { return entry.index < key; });
            at = pvp.entries.insert(at, {index, 0, 0});
        }
        // Taken before the values are appended, while the size is still the index of the first
        // one.
        at->first = uint32_t(pvp.values.size());
        at->count = count;
        pvp.values.insert(pvp.values.end(), values.begin(), values.end());
    }
    // Quiet leaves out only the message; the unlock is already stored.
    if (quiet)
        return 1;
    AccountCliPvpUnlockedMsg msg = {index, nullptr, nullptr, ConstItemPvpGetUnlock(index)->file};
    // Comes after the update above, so the text is built from the new values and not the table's
    // defaults.
    AccountCliPvpUnlockGetText(index, TEXT_MODE_NOTICE, &msg.name, &msg.description);
    AccountCliBroadcast(UI_MSG_PVP_UNLOCKED, &msg);
    return 1;
}

// Collects into the second list and leaves the current one in use until the commit. Entries are
// appended as they come and are not sorted yet.
int AccountCliOnPvpPending(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t index = reader.Word();
    const std::vector<uint32_t> values = ReadValues(&reader);
    if (!IndexFits(index, ACCOUNT_SRV_PVP_PENDING))
        return 1;
    AccountCliPvpList& pending = AccountCliCtx().pending;
    AccountCliBitSet(&pending.owned, index, true);
    pending.entries.push_back({index, uint32_t(pending.values.size()), uint32_t(values.size())});
    pending.values.insert(pending.values.end(), values.begin(), values.end());
    return 1;
}

// Replaces the whole list, so an owned unlock that was not in the pending one is lost, and a
// commit with nothing pending leaves none.
int AccountCliOnPvpCommit(const uint8_t*, void*) {
    AccountCliContext& context = AccountCliCtx();
    context.pvp = std::move(context.pending);
    // A moved-from list has no dependable content, so the next one starts from a fresh object.
    context.pending = AccountCliPvpList();
    // Looked up by binary search: a list out of order would hide its entries.
    std::stable_sort(
        context.pvp.entries.begin(), context.pvp.entries.end(),
        [](const AccountCliPvpEntry& a, const AccountCliPvpEntry& b) { return a.index < b.index; });
    // Marks that a list has come at all, which tells an empty list from one not yet received.
    context.flags |= ACCOUNT_FLAG_PVP_RECEIVED;
    AccountCliBroadcast(UI_MSG_PVP_UNLOCKS_READY, nullptr);
    return 1;
}

// Hands out a view of the stored bits and not a copy; a later commit replaces the storage behind
// it.
void AccountCliGetPvpUnlocks(AccountCliBits* out) {
    *out = {AccountCliCtx().pvp.owned.data(), uint32_t(AccountCliCtx().pvp.owned.size())};
}

bool AccountCliPvpUnlocksReceived() {
    return AccountCliCtx().flags & ACCOUNT_FLAG_PVP_RECEIVED;
}

// The index must lie within the unlock table, as its row is used without a check. Both outputs are
// null until the formatter sets them.
void AccountCliPvpUnlockGetText(uint32_t index, uint32_t mode, const char16_t** name,
                                const char16_t** description) {
    *name = nullptr;
    *description = nullptr;
    const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(index);
    unsigned count = row->defaultCount;
    const uint32_t* values = row->defaults;
    AccountCliPvpList& pvp = AccountCliCtx().pvp;
    // An owned unlock whose entry has not come reads with the table's defaults.
    if (AccountCliBitTest(pvp.owned, index)) {
        const auto at = Find(&pvp.entries, index);
        if (at != pvp.entries.end()) {
            count = at->count;
            // Entries hold offsets and not pointers, because the pool may move as it grows. This
            // pointer is therefore made afresh for each call.
            values = pvp.values.data() + at->first;
        }
    }
    ItemCliFormatPvpUnlockName(index, mode, count, values, name, description);
}
