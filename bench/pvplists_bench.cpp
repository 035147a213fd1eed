// The PvP item dialog's lists for one page: the item list set up from the 339 item rows and
// the three upgrade lists from the 389 unlock rows (filtered for the page's slot, the agent's
// profession, the content, the kinds and the chosen item's type, then sorted: requirement met
// first, owned first by sort word), then drawn. Each iteration sets the four lists up for the
// other of two agents of the same profession, so every set-up rebuilds its entries; two steps
// are drawn, the second placing the texts the first decoded.
// Anchor: the same rows filtered into vectors and put in the same orders with std::sort, plus
// as many bare frames created (those of the iteration before destroyed) and drawn as often.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "benchframe.h"
#include "benchheadless.h"
#include "benchpair.h"
#include "engine/frame/frameapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENTS[2] = {30, 31}; // the controlled character and a hero
constexpr uint32_t PROFESSION = 10;
constexpr uint32_t ITEM_ROWS = 339;
constexpr uint32_t UNLOCK_ROWS = 389;
// The entries' texts are decoded in the first step and placed in the second: each side draws
// two steps, so neither pays the other's second step.
constexpr int SETTLE_STEPS = 2;
constexpr uint32_t UPGRADE_KINDS[3] = {PVP_KIND_UPGRADE_A, PVP_KIND_UPGRADE_B, PVP_KIND_UPGRADE_C};

uint32_t HostProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

bool InContent(uint32_t chapter) {
    return chapter < 32 && (MissionCliGetContentMaskB() >> chapter & 1);
}

bool ItemRowFits(uint32_t i, uint32_t pageType, uint32_t slot) {
    const ConstPvpItemRow* row = ConstItemPvpGetItem(i);
    return row->file && InContent(row->chapter) && (row->flags & PVP_KIND_ITEMS) &&
           (row->profession == PVP_PROFESSION_NONE || row->profession == PROFESSION) &&
           ItemCliGetTypeEquipSlot(row->type) == slot &&
           PvpItemTypeBelongsToPage(row->type, pageType);
}

bool UnlockRowFits(uint32_t i, uint32_t kind, uint32_t itemType) {
    const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(i);
    return row->file && InContent(row->chapter) && !(row->flags & CONST_PVP_UNLOCK_HIDDEN) &&
           (row->kind & kind) &&
           (row->profession == PVP_PROFESSION_NONE || row->profession == PROFESSION) &&
           PvpItemUpgradeFits(itemType, row->itemType);
}

bool RequirementMet(uint32_t agent, uint32_t pvpItem) {
    uint32_t attribute = 0, value = 0;
    if (!ItemCliGetPvpItemRequirement(pvpItem, &attribute, &value))
        return false;
    if (!CharCliAttribHasState(agent) || attribute >= CONST_ATTRIBUTES)
        return false;
    const CharCliAttribEntry* entry = CharCliAgentGetAttribute(agent, attribute);
    return entry && entry->value >= int32_t(value);
}

uint32_t UpgradeCount(uint32_t itemType) {
    uint32_t count = 0;
    for (uint32_t kind : UPGRADE_KINDS)
        for (uint32_t i = 1; i <= UNLOCK_ROWS; ++i)
            count += UnlockRowFits(i, kind, itemType);
    return count;
}

// The page of the weapon kinds (0-2) and the item type on it whose lists are the longest for
// the profession: the page's items and the upgrades of that type.
void ChoosePage(uint32_t* pageType, uint32_t* itemType, uint32_t* items) {
    uint32_t best = 0;
    for (uint32_t page = 0; page < 3; ++page) {
        const uint32_t slot = PvpItemPageTypeSlot(page);
        std::set<uint32_t> types;
        uint32_t count = 0;
        for (uint32_t i = 1; i <= ITEM_ROWS; ++i)
            if (ItemRowFits(i, page, slot))
                ++count, types.insert(ConstItemPvpGetItem(i)->type);
        for (uint32_t type : types) {
            const uint32_t total = count + UpgradeCount(type);
            if (total > best)
                best = total, *pageType = page, *itemType = type, *items = count;
        }
    }
}

void BM_PvpLists(benchmark::State& state) {
    BenchPropContext props(true);
    {
        CBenchHeadless headless;
        PrefStateReset();
        PrefGetState().initialized = 1;
        ItemCliReset();
        ItemCliCreateInventory(7, false);
        MissionCliGetContext()->playerId = PLAYER;
        MissionCliGetContext()->contentMasks[1] = 0x7FFFFFFF; // every chapter
        CharCliContext& chars = CharCliCtx();
        chars.players.resize(PLAYER + 1);
        chars.players[PLAYER].agent = AGENTS[0];
        chars.controlledPlayerId = PLAYER;
        for (uint32_t agent : AGENTS) {
            CharCliAttribStateAdd(agent, 0, 0);
            CharCliProfessionSet(agent, PROFESSION, 0, 0);
            for (uint32_t attribute = 0; attribute < CONST_ATTRIBUTES; attribute += 2)
                CharCliAttribSet(agent, attribute, 9, 9); // half the requirements met
        }
        // A third of the unlocks owned.
        for (uint32_t u = 1; u <= UNLOCK_ROWS; u += 3)
            AccountCliBitSet(&AccountCliGetContext()->pvp.owned, u, true);

        uint32_t pageType = 0, itemType = PVP_ITEM_TYPE_NONE, itemCount = 0;
        ChoosePage(&pageType, &itemType, &itemCount);
        const uint32_t slot = PvpItemPageTypeSlot(pageType);

        const uint32_t host = FrameCreate(0, 0, 1, HostProc, 0, nullptr);
        FrameSetRect(host, {0, 0}, {1024, 768});
        std::array<uint32_t, 4> lists = {};
        for (uint32_t n = 0; n < 4; ++n) {
            const PvpListCreate create = {AGENTS[0], n ? UPGRADE_KINDS[n - 1] : PVP_KIND_ITEMS,
                                          n ? 1u : 0u};
            lists[n] = FrameCreate(host, 0, 10 + n, PvpItemListProc,
                                   reinterpret_cast<uintptr_t>(&create), nullptr);
            FrameSetRect(lists[n], {20.0f + 250 * n, 20}, {240, 700});
        }
        const uint32_t bareParent = FrameCreate(host, 0x300, 2, HostProc, 0, nullptr);
        std::vector<uint32_t> bare;
        uint32_t turn = 0;
        size_t entries = 0;
        CBenchPair pair(BENCH_THREAD_CPU);
        for (auto _ : state) {
            const uint32_t agent = AGENTS[turn++ & 1];
            pair.Run(
                [&] {
                    for (uint32_t n = 0; n < 4; ++n) {
                        const PvpListSetup setup = {
                            agent, pageType, n ? itemType : PVP_ITEM_TYPE_NONE, PROFESSION, slot};
                        FrameSendMsg(lists[n], PVP_LIST_MSG_SETUP, &setup, nullptr);
                    }
                    BenchRenderSteps(SETTLE_STEPS);
                },
                [&] {
                    std::vector<uint32_t> items;
                    for (uint32_t i = 1; i <= ITEM_ROWS; ++i)
                        if (ItemRowFits(i, pageType, slot))
                            items.push_back(i);
                    std::sort(items.begin(), items.end(), [&](uint32_t a, uint32_t b) {
                        const bool ma = RequirementMet(agent, a), mb = RequirementMet(agent, b);
                        return ma != mb ? ma : a < b;
                    });
                    size_t count = items.size() + 1; // and the empty entry
                    for (uint32_t kind : UPGRADE_KINDS) {
                        std::vector<uint32_t> upgrades;
                        for (uint32_t i = 1; i <= UNLOCK_ROWS; ++i)
                            if (UnlockRowFits(i, kind, itemType))
                                upgrades.push_back(i);
                        std::sort(upgrades.begin(), upgrades.end(), [](uint32_t a, uint32_t b) {
                            const bool oa = !PvpItemIsUnlockLocked(a);
                            const bool ob = !PvpItemIsUnlockLocked(b);
                            return oa != ob ? oa
                                            : ConstItemPvpGetUnlock(a)->sort <
                                                  ConstItemPvpGetUnlock(b)->sort;
                        });
                        count += upgrades.empty() ? 0 : upgrades.size() + 1;
                    }
                    for (uint32_t frame : bare)
                        FrameDestroy(frame);
                    bare.resize(count);
                    for (uint32_t n = 0; n < count; ++n)
                        bare[n] = FrameCreate(bareParent, 0x300, n, HostProc, 0, nullptr);
                    BenchRenderSteps(SETTLE_STEPS);
                    entries = count;
                });
        }
        pair.Report(state, 0, "filter_sort_frames");
        state.counters["entries"] = double(entries);
        state.counters["page_items"] = double(itemCount);
        if (pair.ProjectSeconds() > 0)
            state.counters["hv_per_s"] = double(state.iterations()) / pair.ProjectSeconds();
        FrameDestroy(host);
        ItemCliReset();
    }
}
BENCHMARK(BM_PvpLists)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
