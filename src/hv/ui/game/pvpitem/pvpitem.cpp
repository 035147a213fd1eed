// The PvP item module's rules: which item types belong to which page, which upgrade types fit
// an item type, whether the account owns an unlock, and the game interface's services.
#include <algorithm>
#include <iterator>

#include "base/os/win32/exe/errdump/errapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"

namespace {

// count tells how many leading types hold; the rest of the array is zero filler that Has must not
// search.
struct PageRow {
    uint32_t slot;
    uint32_t types[5];
    uint32_t count;
};

// Indexed by page type. Pages 0 and 1 share slot 0, so a slot alone does not name its page; pages
// 3 to 7 hold one item type apiece, and PvpItemSlotItemType repeats those pairs from slot to type,
// so the two must change together.
constexpr PageRow PAGES[PVP_PAGE_TYPES] = {{0, {5, 15, 26, 32, 35}, 5},
                                           {0, {2, 22, 27, 28, 36}, 5},
                                           {1, {12, 24, 39}, 3},
                                           {4, {16}, 1},
                                           {2, {7}, 1},
                                           {6, {13}, 1},
                                           {3, {19}, 1},
                                           {5, {4}, 1}};

struct FitRow {
    uint32_t listTypes[7];
    uint32_t listCount;
    uint32_t upgrades[3];
    uint32_t upgradeCount;
};

// No list type stands in two rows, so the first row found decides. The {0} of the second row is a
// real upgrade type 0, counted by its upgradeCount of 1.
constexpr FitRow FITS[] = {{{2, 5, 15, 27, 32, 35, 36}, 7, {37, 38, 40}, 3},
                           {{4, 7, 13, 16, 19}, 5, {0}, 1},
                           {{12, 24, 39}, 3, {39, 40}, 2},
                           {{22, 26}, 2, {37, 40, 41}, 3}};

uint32_t AbsentRoster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The agent roster");
}

uint32_t AbsentAgentInventory(uint32_t agent) {
    return agent && agent == CharCliAgentGetControlled() ? ItemCliGetPlayerInventoryId() : 0;
}

const PvpServices ABSENT_SERVICES = {AbsentRoster, AbsentAgentInventory,
                                     [](uint32_t, uint32_t) { return PVP_TEXT_NONE; }};

// The pointer is kept, not the record, so installed services must outlive their use.
const PvpServices*& Installed() {
    static const PvpServices* s_services = nullptr;
    return s_services;
}

template <size_t N> bool Has(const uint32_t (&values)[N], uint32_t count, uint32_t value) {
    return std::find(values, values + std::min<size_t>(count, N), value) != values + count;
}

} // namespace

void PvpServicesInstall(const PvpServices* services) {
    Installed() = services;
}

const PvpServices& PvpGetServices() {
    return Installed() ? *Installed() : ABSENT_SERVICES;
}

uint32_t PvpItemPageTypeSlot(uint32_t pageType) {
    ASSERTMSG(pageType < PVP_PAGE_TYPES, "0");
    return PAGES[pageType].slot;
}

bool PvpItemTypeBelongsToPage(uint32_t itemType, uint32_t pageType) {
    return pageType < PVP_PAGE_TYPES && Has(PAGES[pageType].types, PAGES[pageType].count, itemType);
}

// Type 5 stands in the first row, so upgrade type 37 fits and 41 does not; type 10 stands in no
// row and takes only upgrades of its own type. While no item type is known, anything fits.
bool PvpItemUpgradeFits(uint32_t listItemType, uint32_t upgradeItemType) {
    if (listItemType == PVP_ITEM_TYPE_NONE || upgradeItemType == listItemType)
        return true;
    for (const FitRow& row : FITS)
        if (Has(row.listTypes, row.listCount, listItemType))
            return Has(row.upgrades, row.upgradeCount, upgradeItemType);
    return false;
}

bool PvpItemIsUnlockLocked(uint32_t unlock) {
    ASSERTMSG(unlock < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    AccountCliBits bits = {};
    AccountCliGetUnlockBits(&bits);
    // Unlock 33 is bit 1 of word 1. An account without bits, or with too few words to reach the
    // unlock, counts as not owning it.
    const uint32_t word = unlock / 32;
    if (!bits.words || word >= bits.wordCount)
        return true;
    return !((bits.words[word] >> (unlock % 32)) & 1);
}

// Slots 0 and 1 take several item types, so an empty one implies none and falls to the default.
uint32_t PvpItemSlotItemType(uint32_t slot) {
    switch (slot) {
    case 2:
        return 7;
    case 3:
        return 19;
    case 4:
        return 16;
    case 5:
        return 4;
    case 6:
        return 13;
    default:
        return PVP_ITEM_TYPE_NONE;
    }
}
