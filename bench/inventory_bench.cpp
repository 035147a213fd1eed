// The inventory's bag frames: the aggregate window with four 40-slot bags (160 item slots)
// laid out and drawn a step at a time, against the frame system placing and drawing 160 plain
// frames with a fifth moved each step (ratio = anchor time / ours; goal 0.5); and a burst of
// 1,000 item events into an open 40-slot bag against a plain loop storing the same ids into an
// array and repainting nothing (the price of a slot refresh, tracked). Drawn through the core
// onto the recording back end, which only counts its records.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/rtl/handle.h"
#include "benchpair.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/inventory/invaux.h"
#include "hv/ui/game/inventory/invbag.h"

namespace {

constexpr uint32_t OWNER = 7;
constexpr uint32_t BAGS = 4;
constexpr uint32_t SLOTS = 40;
constexpr uint32_t EVENTS = 1000;

// Four bags of 40 slots, half of them holding an item.
void MakeInventory() {
    ItemCliReset();
    ItemCliInventory* inventory = ItemCliCreateInventory(OWNER, false);
    ItemCliContext& context = ItemCliCtx();
    for (uint32_t bagSlot = 0; bagSlot < BAGS; ++bagSlot) {
        ItemCliBag* bag = ItemCliNewBag(1000 + bagSlot, 7, bagSlot, SLOTS);
        bag->inventory = inventory;
        inventory->bags[bagSlot] = bag;
        for (uint32_t slot = 0; slot < SLOTS; slot += 2) {
            auto item = std::make_unique<ItemCliItem>();
            item->id = 100 + bagSlot * SLOTS + slot;
            item->data.type = 23;
            item->quantity = 1;
            item->holding = bag;
            item->slot = uint8_t(slot);
            bag->slots[slot] = item.get();
            ++bag->count;
            if (context.items.size() <= item->id)
                context.items.resize(item->id + 1);
            context.items[item->id] = std::move(item);
        }
    }
}

uint32_t Plain(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = FrameRootProc;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

void RenderStep() {
    IFrameOnTick(16);
    uint64_t check = 0;
    IFrameOnUpdate(&check);
}

struct Headless {
    Headless() {
        PrefStateReset(); // the bags read their preferences, at their defaults
        PrefGetState().initialized = 1;
        ImgStartup();
        RecStart(RecProfile());
        RecSetCountOnly(true);
        device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        FrameDrawSetDevice(device);
        IFrameResetForTests();
        IFrameSystemStart(1024, 768);
    }
    ~Headless() {
        IFrameResetForTests();
        FrameDrawSetDevice(nullptr);
        HandleClose(device);
        RecStop();
        ItemCliReset();
    }
    HandleRec* device = nullptr;
};

void BM_AggregateLayoutAndDraw(benchmark::State& state) {
    Headless headless;
    MakeInventory();
    const uint32_t aggregate = FrameCreate(0, 0, 1, InvAggregateProc, 0, nullptr);
    FrameSetRect(aggregate, {0, 0}, {420, 760});
    const uint32_t anchorWindow = FrameCreate(0, 0, 2, Plain, 0, nullptr);
    FrameSetRect(anchorWindow, {500, 0}, {420, 760});
    std::vector<uint32_t> plain;
    for (uint32_t i = 0; i < BAGS * SLOTS; ++i) {
        const uint32_t frame = FrameCreate(anchorWindow, 0, i, Plain, 0, nullptr);
        FrameSetRect(frame, {float(i % 10) * 41, float(i / 10) * 50}, {39, 48});
        plain.push_back(frame);
    }
    RenderStep();
    CBenchPair pair;
    uint32_t step = 0;
    for (auto _ : state) {
        // Ours: the window moves and is laid out again, its slots placed and drawn.
        const auto ours = [&] {
            FrameSetRect(aggregate, {float(step % 3), 0}, {420, 760});
            FrameInvalidateLayout(aggregate);
            FrameInvalidate(aggregate);
            RenderStep();
        };
        // The anchor: a fifth of 160 plain frames move and all are drawn.
        const auto anchor = [&] {
            for (size_t i = step % 5; i < plain.size(); i += 5)
                FrameSetRect(plain[i], {float(step % 3) + float(i % 10) * 41, float(i / 10) * 50},
                             {39, 48});
            RenderStep();
        };
        pair.Run(ours, anchor);
        ++step;
    }
    pair.Report(state, 0, "160 plain frames");
    state.SetItemsProcessed(int64_t(state.iterations()) * BAGS * SLOTS);
}
BENCHMARK(BM_AggregateLayoutAndDraw);

void BM_BagEventBurst(benchmark::State& state) {
    Headless headless;
    MakeInventory();
    const uint32_t bag = FrameCreate(0, 0, 1, InvBagProc, 0, nullptr);
    FrameSetRect(bag, {0, 0}, {211, 420});
    RenderStep();
    std::vector<uint32_t> array(SLOTS, 0);
    CBenchPair pair;
    for (auto _ : state) {
        const auto ours = [&] {
            for (uint32_t i = 0; i < EVENTS; ++i) {
                const uint32_t record[4] = {OWNER, 100 + (i % SLOTS), 0, i % SLOTS};
                FrameBroadcastMsg((i & 1) ? ITEM_EVENT_UNPLACED : ITEM_EVENT_PLACED, record,
                                  nullptr);
            }
        };
        const auto anchor = [&] {
            for (uint32_t i = 0; i < EVENTS; ++i)
                array[i % SLOTS] = (i & 1) ? 0 : 100 + (i % SLOTS);
            benchmark::DoNotOptimize(array.data());
        };
        pair.Run(ours, anchor);
    }
    pair.Report(state, 0, "a plain array store");
    state.SetItemsProcessed(int64_t(state.iterations()) * EVENTS);
}
BENCHMARK(BM_BagEventBurst);

} // namespace
