// The item file table, which asks the downloader once for each archive file items need and
// announces the items whose files arrived, and the six market lists the server fills
// through a staging list.
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "hv/download/downloadapi.h"
#include "hv/item/cli/itemcliint.h"

#include <algorithm>

namespace {

// Item files go without their dependencies, composite files with them; that one flag is the whole
// difference between the two requests.
constexpr uint32_t FILES_FLAGS = DOWNLOAD_FLAG_NO_DEPENDENCIES | DOWNLOAD_FLAG_HIGH_PRIORITY;
constexpr uint32_t COMPOSITE_FILES_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;

// Null until a lister is set; a file table reset leaves it as it is.
ItemCliCompositeFilesProc s_compositeFiles = nullptr;

const ItemCliDownloadOps REAL_DOWNLOADS = {DownloadRequestFiles, DownloadAddCallback,
                                           DownloadRemoveCallback};
const ItemCliDownloadOps* s_downloads = &REAL_DOWNLOADS;

// One call serves every waiting item. The list is moved out and the flag cleared before the first
// broadcast, so a listener that adds files meanwhile starts a new list and registers again, and
// the list being walked stays unchanged.
void OnFilesArrived() {
    ItemCliFileTable& table = ItemCliCtx().files;
    const std::vector<uint32_t> pending = std::move(table.pending);
    table.pending.clear();
    table.callbackRegistered = false;
    if (!table.eventsEnabled)
        return;
    for (uint32_t item : pending)
        ItemCliBroadcast(ITEM_EVENT_FILES_ARRIVED, {item});
}

} // namespace

void ItemCliSetDownloadsForTest(const ItemCliDownloadOps* ops) {
    s_downloads = ops ? ops : &REAL_DOWNLOADS;
}

void ItemCliEnableFileEvents() {
    ItemCliCtx().files.eventsEnabled = true;
}

// An item is queued only when it brings at least one unknown id, and then the whole array is
// requested. With 10 and 11 known, {11, 12} sends both ids, while {10, 11} sends nothing and its
// item is not announced.
void ItemCliFileTableAddFiles(uint32_t item, unsigned count, const uint32_t* fileIds) {
    ItemCliFileTable& table = ItemCliCtx().files;
    bool anyNew = false;
    // The insert stands left of the || so that it runs for every id; the other way round, the
    // first new id would keep the later ones from being recorded.
    for (unsigned i = 0; i < count; ++i)
        anyNew = table.known.insert(fileIds[i]).second || anyNew;
    if (!anyNew)
        return;
    s_downloads->requestFiles(count, fileIds, FILES_FLAGS);
    // Ids requested while events are off are known from here on, so adding them again after events
    // are turned on announces nothing.
    if (!table.eventsEnabled)
        return;
    // The item and the flag come first: with nothing downloading the callback runs inside
    // the registration and must find the item to announce.
    table.pending.push_back(item);
    if (!table.callbackRegistered) {
        table.callbackRegistered = true;
        s_downloads->addCallback(OnFilesArrived, true);
    }
}

void ItemCliSetCompositeFiles(ItemCliCompositeFilesProc proc) {
    s_compositeFiles = proc;
}

// Goes past the known ids and the waiting items: the same composite is requested again on each
// call, and no arrival is announced for it.
void ItemCliFileTableRequestCompositeFiles(uint32_t compositeId) {
    if (!s_compositeFiles) {
        LogMsgA(2, "Item files: no composite data to list the files of composite %u", compositeId);
        return;
    }
    TArray<uint32_t> files;
    s_compositeFiles(1, &compositeId, &files);
    if (files.Count())
        s_downloads->requestFiles(files.Count(), files.Ptr(), COMPOSITE_FILES_FLAGS);
}

void ItemCliFileTableReset() {
    ItemCliFileTable& table = ItemCliCtx().files;
    table.known.clear();
    table.eventsEnabled = false;
    // The flag is the only record of a registration, so it is read here before it is cleared.
    if (table.callbackRegistered)
        s_downloads->removeCallback(OnFilesArrived);
    table.callbackRegistered = false;
    table.pending.clear();
}

// Entries gather in the staging list until a commit names their list. The age is turned into a
// time of listing: at second 1000, an age of 60 is stored as 940.
void ItemCliMarketAppend(uint32_t item, uint32_t b, uint32_t c, uint32_t ageSeconds) {
    ItemCliCtx().market.staging.push_back({item, b, c, TimeGetSeconds() - ageSeconds});
}

// A refused list number leaves the staged entries where they are; an accepted one replaces the
// list's old entries and does not add to them.
bool ItemCliMarketCommit(uint32_t list, uint32_t value) {
    if (list >= ITEM_MARKET_LISTS) {
        LogMsgA(2, "Item client: market list %u refused.", list);
        return false;
    }
    ItemCliMarket& market = ItemCliCtx().market;
    if (!market.lists[list])
        market.lists[list] = std::make_unique<ItemCliMarketList>();
    market.lists[list]->entries = std::move(market.staging);
    // A moved-from vector is not promised to be empty, and the next list must start from nothing.
    market.staging.clear();
    market.lists[list]->value = value;
    ItemCliBroadcast(ITEM_EVENT_MARKET_LIST, {list});
    return true;
}

// In each list the first match is overwritten by the last entry, which saves shifting but changes
// the order: removing A from A, B, C leaves C, B.
void ItemCliMarketRemoveItem(uint32_t item) {
    ItemCliMarket& market = ItemCliCtx().market;
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!market.lists[list])
            continue;
        std::vector<ItemCliMarketEntry>& entries = market.lists[list]->entries;
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [item](const ItemCliMarketEntry& e) { return e.item == item; });
        if (found == entries.end())
            continue;
        *found = entries.back();
        entries.pop_back();
        ItemCliBroadcast(ITEM_EVENT_MARKET_LIST, {list});
    }
}

void ItemCliMarketClear() {
    ItemCliMarket& market = ItemCliCtx().market;
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (!market.lists[list])
            continue;
        // Released before the broadcast, so a listener that reads the list already finds it gone.
        market.lists[list].reset();
        ItemCliBroadcast(ITEM_EVENT_MARKET_LIST, {list});
    }
    market.staging.clear();
}

// The pointer leads into the list's own storage and holds only until that list is next committed,
// cleared or loses an item. Null covers an unknown, a never filled and an empty list alike, though
// an empty one still reports its value.
const ItemCliMarketEntry* ItemCliGetMarketList(uint32_t list, uint32_t* count, uint32_t* value) {
    const ItemCliMarketList* found =
        list < ITEM_MARKET_LISTS ? ItemCliCtx().market.lists[list].get() : nullptr;
    if (count)
        *count = found ? uint32_t(found->entries.size()) : 0;
    if (value)
        *value = found ? found->value : 0;
    return found && !found->entries.empty() ? found->entries.data() : nullptr;
}
