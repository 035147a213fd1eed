// The character select screen's list: the account's characters in one of three orders with
// the free slots after them, and the slot order the account keeps between logins.
#include <algorithm>
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "hv/ui/char/uichapi.h"

namespace {

// Orders by the names inside the records. Free entries have no name, so callers keep them out of
// this comparison.
int CompareNames(const UiCharListEntry& a, const UiCharListEntry& b) {
    char16_t na[UI_CHAR_NAME_CHARS + 1], nb[UI_CHAR_NAME_CHARS + 1];
    UiCharRecordGetName(a.record, na);
    UiCharRecordGetName(b.record, nb);
    return StrCmp(na, nb);
}

// A character's place in the by-type order: 0 player-versus-player, 1 other known
// summaries, 2 summaries that do not decode or needed converting.
int TypeRank(const UiCharListEntry& entry) {
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    int update = 0;
    const uint32_t bytes = std::min<uint32_t>(LoadU32(entry.record + UI_CHAR_RECORD_SUMMARY_BYTES),
                                              UI_CHAR_SUMMARY_BYTES);
    if (!UiCharSummarySet(&summary, bytes, entry.record + UI_CHAR_RECORD_SUMMARY, &update) ||
        update)
        return 2;
    return summary.pvp ? 0 : 1;
}

} // namespace

// The limit is tested before the addition, because 0xFFFFFFFF + 2 would wrap to 1. A count of 253
// still gives 255 exactly; 254 is the first to be cut.
uint32_t UiCharSlotCount(uint32_t extraSlots) {
    // The server's count sizes the list and numbers the one-byte slot order: at most 255.
    if (extraSlots > UI_CHAR_SLOTS_MAX - 2) {
        LogMsgA(2, "Character slots: %u extra slots from the server, kept at %u.", extraSlots,
                UI_CHAR_SLOTS_MAX - 2);
        return UI_CHAR_SLOTS_MAX;
    }
    return 2 + extraSlots;
}

// Hidden records are dropped first, so they use up no slot. The slot count only pads the list:
// with more characters than slots all of them stay and no free entry is added.
void UiCharListBuild(const std::vector<const uint8_t*>& records, uint32_t slots,
                     std::vector<UiCharListEntry>* list) {
    list->clear();
    for (const uint8_t* record : records) {
        if (LoadU32(record + UI_CHAR_RECORD_HIDDEN))
            continue;
        UiCharListEntry entry = {};
        entry.index = UI_CHAR_NO_INDEX;
        entry.character = true;
        std::memcpy(entry.record, record, UI_CHAR_RECORD_BYTES);
        list->push_back(entry);
    }
    // Sorting comes before the padding, so the free entries stay at the end and their empty
    // records are never compared.
    std::stable_sort(list->begin(), list->end(),
                     [](const auto& a, const auto& b) { return CompareNames(a, b) < 0; });
    while (list->size() < slots) {
        UiCharListEntry empty = {};
        empty.index = UI_CHAR_NO_INDEX;
        list->push_back(empty);
    }
}

void UiCharListSortByType(std::vector<UiCharListEntry>* list) {
    std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) {
        if (a.character != b.character)
            return a.character;
        if (!a.character)
            return false;
        int ra = TypeRank(a), rb = TypeRank(b);
        if (ra != rb)
            return ra < rb;
        // Two characters of rank 2 count as equal, and the stable sort then leaves them in the
        // order they had. Ranks 0 and 1 are ordered by name.
        return ra < 2 && CompareNames(a, b) < 0;
    });
}

// Character k of the string is the 1-based position of list entry k. With four entries, the string
// 9, 1, 1 gives entry 1 position 0; 9 is out of range and the second 1 is taken. Entries 0, 2 and
// 3 then fill the open positions 1, 2 and 3, and the result is stale. An empty string is not
// stale. The entries must arrive without an index.
bool UiCharListAssignSlots(std::vector<UiCharListEntry>* list, const std::u16string& slotOrder) {
    const size_t count = list->size();
    std::vector<bool> taken(count, false);
    bool stale = false;
    for (size_t k = 0; k < slotOrder.size() && k < count; ++k) {
        // A zero byte wraps to the largest number here and fails the range test like any other bad
        // position.
        const uint32_t position = uint32_t(uint8_t(slotOrder[k])) - 1;
        if (position < count && !taken[position]) {
            (*list)[k].index = position;
            taken[position] = true;
        } else {
            stale = true;
        }
    }
    size_t next = 0;
    for (UiCharListEntry& entry : *list) {
        if (entry.index != UI_CHAR_NO_INDEX)
            continue;
        while (next < count && taken[next])
            ++next;
        // A position is still open at this point: there are as many positions as entries, and each
        // entry that already has an index took exactly one.
        entry.index = uint32_t(next);
        taken[next] = true;
    }
    return stale;
}

// Stops at the first free entry, so the characters must stand in front, as UiCharListBuild leaves
// them. The positions are written 1-based, matching what UiCharListAssignSlots reads.
void UiCharListWriteSlotOrder(const std::vector<UiCharListEntry>& list, std::u16string* slotOrder) {
    slotOrder->clear();
    for (const UiCharListEntry& entry : list) {
        if (!entry.character)
            break;
        ASSERTMSG(entry.index <= list.size(),
                  "characterList[slotIndex].index <= characterList.Count()");
        slotOrder->push_back(char16_t(1 + entry.index));
    }
}

void UiCharListSortBySlot(std::vector<UiCharListEntry>* list) {
    std::stable_sort(list->begin(), list->end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
}

// The string is written before the list is sorted by slot, because its characters belong to the
// entries in name order. If the stored order was usable, the string is left untouched.
bool UiCharListApplySlotOrder(std::vector<UiCharListEntry>* list, std::u16string* slotOrder) {
    const bool stale = UiCharListAssignSlots(list, *slotOrder);
    if (stale)
        UiCharListWriteSlotOrder(*list, slotOrder);
    UiCharListSortBySlot(list);
    return stale;
}
