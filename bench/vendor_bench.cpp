// The merchant window. The element cache against a std::multimap per element kept in the same
// order (quantity, then arrival): 100,000 mixed adds, updates, removals and full walks over 41
// elements with at most 54 stacks. The buy page with 200 offered items (creation, first layout
// and one paint into the recording back end) against 200 static texts in a selectable frame
// list of the same page. The player inventory panel with 54 items taking 1,000 item-changed
// events, tracked as events per second.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "benchdecode.h"
#include "benchpair.h"
#include "benchrecord.h"
#include "benchvendor.h"

#include "base/rtl/prop.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// Compares merchant window code with simpler equivalents and tracks the rate of inventory events.
// BuildMaterials fills the item client with stacks that the element cache, its multimap anchor and
// the inventory panel work from. MixedRun drives both caches through callables with one repeatable
// sequence of operations, and the buy page is set against a plain list that is created, laid out,
// rendered and destroyed in the same way. The item client is shared state, so the benchmarks reset
// it before describing their own items.
constexpr uint32_t PLAYER = 7;
constexpr uint32_t STACKS = 54;
constexpr uint32_t OPS = 100000;
// Ids start above zero because a cache walk takes an id of 0 as its end.
constexpr uint32_t FIRST_ID = 1000;

uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    // Drops the low 8 bits, which repeat with short periods in a generator of this kind, and
    // leaves a 24-bit result.
    return *seed >> 8;
}

// A player inventory of 54 material stacks (three bags of 18), each of an element 0-40.
void BuildMaterials() {
    ItemCliReset();
    ItemCliInventory* inv = ItemCliCreateInventory(PLAYER, false);
    ItemCliBag* bags[3];
    for (uint32_t b = 0; b < 3; ++b) {
        bags[b] = ItemCliNewBag(40 + b, ITEM_BAG_TYPE_BASIC, b, 18);
        ItemCliInvAddBag(inv, bags[b]);
    }
    // Stack i goes to bag i / 18, slot i % 18: stack 20 lands in bag 1, slot 2.
    for (uint32_t i = 0; i < STACKS; ++i) {
        const uint32_t id = FIRST_ID + i;
        ItemCliDescribeBasic(id, 4096, 11, 0, 0, 0, 0, 0, 1);
        ItemCliItem* item = ItemCliFindItem(id);
        item->detail = ITEM_DETAIL_HIGH;
        item->quantity = uint16_t(1 + i % 25);
        // The element sits from bit 8 and the modifier kind from bit 20. Multiplying by 7 spreads
        // the stacks over the elements: with 41 of them, stacks 0 to 40 all differ, and stack 41
        // shares element 0 with stack 0.
        item->codes = {(uint32_t(ITEM_MOD_ELEMENT) << 20) | ((i * 7 % ITEM_ELEMENTS) << 8),
                       ITEM_CODE_TERMINATOR};
        ItemCliInvPlaceItem(inv, item, bags[i / 18], i % 18);
    }
}

// The anchor: per element, stacks by quantity with ties in arrival order.
struct MapCache {
    // Keyed by quantity, with the item id as value. A multimap inserts an equal key after those
    // already there, which gives the arrival order among ties.
    std::multimap<uint32_t, uint32_t> elements[ITEM_ELEMENTS];
    uint32_t totals[ITEM_ELEMENTS] = {};
    // As the cache does: the element is the item client's.
    static uint32_t ElementOf(uint32_t item) { return ItemCliGetItemElement(item); }
    // Searches by id, not by quantity, because the item's quantity may have changed since it was
    // added. Returns false when the stack is not held.
    bool Remove(uint32_t item) {
        auto& stacks = elements[ElementOf(item)];
        for (auto it = stacks.begin(); it != stacks.end(); ++it)
            if (it->second == item) {
                // Subtracts the quantity stored at the add, not the current one: a stack added
                // with 5 and since changed to 80 takes 5 off the total. This must precede the
                // erase, which invalidates the iterator.
                totals[ElementOf(item)] -= it->first;
                stacks.erase(it);
                return true;
            }
        return false;
    }
    void Add(uint32_t item, uint32_t quantity) {
        elements[ElementOf(item)].emplace(quantity, item);
        totals[ElementOf(item)] += quantity;
    }
};

// One mixed run: the same operations in the same order, on either cache.
template <class Remove, class Add, class Update, class Walk>
void MixedRun(Remove remove, Add add, Update update, Walk walk) {
    // The fixed seed gives both caches the same sequence in every iteration.
    uint32_t seed = 99;
    for (uint32_t op = 0; op < OPS; ++op) {
        const uint32_t r = Next(&seed);
        const uint32_t item = FIRST_ID + r % STACKS;
        // Bits 20 and 21 choose the operation, so the four kinds come up about equally often.
        switch (r >> 20 & 3) {
        case 0:
            // The stack may already be gone, so remove has to accept an item that is not held.
            remove(item);
            break;
        case 1:
            add(item);
            break;
        case 2:
            // The new quantity, 1 to 250, is written to the item client before the update, since
            // the caches read it from there.
            ItemCliFindItem(item)->quantity = uint16_t(1 + (r >> 8) % 250);
            update(item);
            break;
        default:
            walk(r % ITEM_ELEMENTS);
        }
    }
}

void BM_ElementCache(benchmark::State& state) {
    PropContextSet(PropContextCreate(PROP_CONTEXT_INTERACTIVE));
    BuildMaterials();
    CBenchPair pair(BENCH_THREAD_CPU);
    uint64_t checksum = 0;
    for (auto _ : state) {
        pair.Run(
            [&] {
                VnElementCacheCreate();
                // Creating and destroying the cache is timed along with the operations, as it is
                // for the anchor.
                MixedRun(VnElementCacheRemoveItem, VnElementCacheAddItem, VnElementCacheUpdateItem,
                         [&](uint32_t element) {
                             int32_t cursor = 0;
                             // The cursor starts at 0 for each walk and carries the position
                             // between calls; the sum gives the walk a result that must be kept.
                             while (const uint32_t stack = VnElementCacheNextItem(element, &cursor))
                                 checksum += stack;
                         });
                VnElementCacheDestroy();
            },
            [&] {
                auto cache = std::make_unique<MapCache>();
                // Starts the anchor with all 54 stacks held.
                for (uint32_t i = 0; i < STACKS; ++i)
                    cache->Add(FIRST_ID + i, ItemCliGetQuantity(FIRST_ID + i));
                MixedRun([&](uint32_t item) { cache->Remove(item); },
                         [&](uint32_t item) { // an add of a held stack updates it
                             // Removing first keeps one entry per stack and moves it behind others
                             // of equal quantity.
                             cache->Remove(item);
                             cache->Add(item, ItemCliGetQuantity(item));
                         },
                         [&](uint32_t item) {
                             // An update of a stack that is not held must not add it.
                             if (cache->Remove(item))
                                 cache->Add(item, ItemCliGetQuantity(item));
                         },
                         [&](uint32_t element) {
                             for (const auto& stack : cache->elements[element])
                                 checksum += stack.second;
                         });
            });
    }
    benchmark::DoNotOptimize(checksum);
    pair.Report(state, 0, "std::multimap per element");
}
BENCHMARK(BM_ElementCache)->Unit(benchmark::kMillisecond);

uint32_t StaticListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return FrameDefProc(hdr, arg, out);
}

// A static text that takes the list's select and unselect (70, 71) as an entry does.
uint32_t StaticItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Answers with the text control as the base procedure, which is how the entry gets its text
    // behaviour.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextProc;
        return 0;
    }
    // Handled here so that these two messages do not reach FrameDefProc.
    if (hdr->msgId == FRAME_MSG_EX || hdr->msgId == FRAME_MSG_EX + 1)
        return 0;
    return FrameDefProc(hdr, arg, out);
}

void BM_BuyPage(benchmark::State& state) {
    VnBenchScene scene;
    ItemCliReset();
    ItemCliCreateInventory(PLAYER, false)->gold = 100000;
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 200; ++id) {
        ItemCliDescribeBasic(id, 4096, 27, 0, 0, 0, 0, 0, id);
        ItemCliFindItem(id)->detail = ITEM_DETAIL_HIGH;
        ItemCliFindItem(id)->codes = {ITEM_CODE_TERMINATOR};
        ids.push_back(id);
    }
    VnTabDesc desc = {};
    desc.kind = CHAR_TRANSACTION_BUY;
    desc.scale = 1.5f;
    desc.count = uint32_t(ids.size());
    // The description points into ids, so the vector must not grow or go away while a page uses
    // it.
    desc.words = ids.data();
    const std::u16string text = TextEncode(964);
    CBenchPair pair;
    for (auto _ : state) {
        pair.Run(
            [&] {
                const uint32_t page =
                    FrameCreate(0, 0, 1, VnBuyProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
                // Both pages get the same 600 by 500 rectangle, so they lay out in equal room.
                FrameSetRect(page, {0, 0}, {600, 500});
                VnBenchScene::Render();
                FrameDestroy(page);
            },
            [&] {
                const uint32_t page = FrameCreate(0, 0, 1, StaticListProc, 0, nullptr);
                FrameSetRect(page, {0, 0}, {600, 500});
                const CtlViewPageDesc listPage = {0x18000, CtlFrameListSelectProc, 0};
                const uint32_t view = FrameCreate(page, 0x20000, 2, UiCtlViewProc,
                                                  reinterpret_cast<uintptr_t>(&listPage), nullptr);
                FrameSetRect(view, {0, 0}, {600, 500});
                // All 200 entries share this record, which lives until the page has been
                // destroyed.
                const uintptr_t record[1] = {reinterpret_cast<uintptr_t>(text.c_str())};
                for (uint32_t id : ids)
                    CtlFrameListAddItem(view, 0, id, StaticItemProc,
                                        reinterpret_cast<uintptr_t>(record));
                // Rendering comes before the destruction, so layout and painting fall within the
                // measured time.
                VnBenchScene::Render();
                FrameDestroy(page);
            });
    }
    pair.Report(state, 0, "200 static texts in a selectable frame list");
}
BENCHMARK(BM_BuyPage)->Unit(benchmark::kMillisecond);

void BM_InventoryEvents(benchmark::State& state) {
    VnBenchScene scene;
    BuildMaterials();
    const VnInventoryCreateParam param = {0, nullptr, 0, VnItemProc};
    const uint32_t panel =
        FrameCreate(0, 0, 3, VnPlayerInventoryProc, reinterpret_cast<uintptr_t>(&param), nullptr);
    FrameSetRect(panel, {0, 0}, {400, 600});
    // The first layout and paint happen before the loop, which then times the event handling
    // without a render.
    VnBenchScene::Render();
    uint32_t seed = 7;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 1000; ++i) {
            // Picks one of the ids 1000 to 1053, the stacks that BuildMaterials placed.
            const uint32_t record[1] = {FIRST_ID + Next(&seed) % STACKS};
            FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, record, nullptr);
        }
    }
    // kIsRate divides the count by the elapsed time: one iteration of 2 ms gives 1000 / 0.002, or
    // 500,000 events per second.
    state.counters["events_per_second"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
    FrameDestroy(panel);
}
BENCHMARK(BM_InventoryEvents)->Unit(benchmark::kMillisecond);

} // namespace
