// libFuzzer target for the dye window under the item client's data: the input makes items with
// any colour components, type byte, flags, colour word and stack, lays them in the player's bag,
// on the character or nowhere, forgets them again, and plays drags onto the slots and the
// preview, drags out of the slots, items leaving the bags, the window opened on any record,
// Apply while it is enabled, ticks and renders. Whatever the items hold, the window reaches no
// assertion and touches no memory it does not own (Apply's request goes nowhere: no game
// connection).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/doll/gmdye.h"
#include "hv/ui/game/inventory/invtest.h"

namespace {

constexpr uint32_t PLAYER = 3;
constexpr uint32_t AGENT = 50;
constexpr uint32_t ITEMS = 24; // item ids 1-24
constexpr uint32_t BAG_SLOT = 1;
constexpr uint32_t BAG_SIZE = 20;
constexpr uint32_t DYE_CODE = 7;

struct Run {
    std::unique_ptr<invtest::World> world;
    uint32_t parent = 0;
    uint32_t dye = 0;
};

uint32_t ItemId(FuzzReader& in) {
    return 1 + in.Byte() % (ITEMS + 1); // now and then one past the made ones
}

// An item of any data; a dye (type 10) or a piece of equipment more often than not.
void MakeItem(FuzzReader& in, Run& run) {
    const uint32_t id = ItemId(in);
    if (ItemCliFindItem(id))
        return;
    static constexpr uint32_t TYPES[] = {GM_DYE_ITEM_TYPE, 2, 4, 5, 7, 12, 13, 15, 16, 19, 45};
    const uint8_t pick = in.Byte();
    const uint32_t type = pick < 0xC0 ? TYPES[pick % std::size(TYPES)] : pick;
    const uint32_t flags = in.Byte() & 1 ? in.Word() : in.Byte() & 1 ? GM_DYE_FLAG_DYED : 0;
    const uint32_t quantity = in.Byte() % 5;
    std::vector<uint32_t> codes;
    if (in.Byte() & 1)
        codes.push_back((590u << 20) | (in.Word() & 0x3FFFF));
    ItemCliItem* item = run.world->Item(id, type, flags, quantity, codes);
    item->data.dyeColors = uint16_t(in.Word());
    switch (in.Byte() % 3) {
    case 0: {
        const uint32_t slot = in.Byte() % BAG_SIZE;
        if (!run.world->Inventory()->bags[BAG_SLOT]->slots[slot])
            run.world->Place(id, BAG_SLOT, slot);
        break;
    }
    case 1: {
        const uint32_t slot = in.Byte() % 9;
        if (!run.world->Inventory()->equip->slots[slot])
            run.world->Equip(id, slot);
        break;
    }
    default:
        break; // in no inventory
    }
}

void Drop(FuzzReader& in, uint32_t target) {
    if (!target)
        return;
    uint32_t item = ItemId(in);
    const uint32_t kind = in.Byte() & 1   ? GM_DYE_DRAG_ITEM
                          : in.Byte() & 1 ? GM_DYE_DRAG_SLOT
                                          : in.Byte();
    uint32_t accept = 0;
    FrameDragMsg query = {0, 0, kind, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
    IFrameSend(target, FRAME_MSG_DRAG_QUERY, &query, nullptr);
    if (FrameIsValid(target)) {
        FrameDragMsg drop = {0, 0, kind, &item, accept, 0, 0};
        IFrameSend(target, FRAME_MSG_DROP, &drop, nullptr);
    }
}

void Operate(FuzzReader& in, Run& run) {
    const uint32_t slot =
        run.dye ? FrameGetChild(run.dye, GM_DYE_SLOT_FIRST + in.Byte() % GM_DYE_SLOTS) : 0;
    switch (in.Byte() % 9) {
    case 0:
    case 1:
        MakeItem(in, run);
        break;
    case 2:
        Drop(in, slot);
        break;
    case 3:
        Drop(in, run.dye ? FrameGetChild(run.dye, GM_DYE_PREVIEW) : 0);
        break;
    case 4:
        if (slot) {
            FrameMouseMsg press = {0, 0, 4, 4, 1, 1, 0};
            IFrameSend(slot, FRAME_MSG_MOUSE_DOWN, &press, nullptr);
            if (FrameIsValid(slot))
                IFrameSend(slot, FRAME_MSG_DRAG_END, nullptr, nullptr);
            FrameDragEnd();
        }
        break;
    case 5: { // an item leaves the bags; sometimes the client forgets it too
        const uint32_t id = ItemId(in);
        const uint32_t record[4] = {invtest::OWNER, id, BAG_SLOT, 0};
        FrameBroadcastMsg(ITEM_EVENT_UNPLACED, record, nullptr);
        if (in.Byte() & 1 && ItemCliFindItem(id)) {
            ItemCliItem* item = ItemCliFindItem(id);
            if (item->holding)
                item->holding->slots[item->slot] = nullptr;
            ItemCliCtx().items[id].reset();
        }
        break;
    }
    case 6: {
        if (run.dye && FrameIsValid(run.dye))
            FrameDestroy(run.dye);
        const GmDyeCreate create = {ItemId(in), ItemId(in)};
        run.dye = FrameCreate(run.parent, 0, DYE_CODE, GmDyeProc,
                              in.Byte() & 1 ? reinterpret_cast<uintptr_t>(&create) : 0, u"Dye");
        if (run.dye)
            FrameSetRect(run.dye, {100, 100}, {400, 560});
        break;
    }
    case 7: {
        const uint32_t apply = run.dye ? FrameGetChild(run.dye, GM_DYE_APPLY) : 0;
        if (apply && FrameIsEnabled(apply)) {
            FrameNotify(apply, CTL_BTN_NOTIFY_CLICK, 0, 0);
            if (!FrameIsValid(run.dye))
                run.dye = 0;
        }
        break;
    }
    default:
        FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
        if (run.dye && FrameIsValid(run.dye))
            FuzzFrameScene::Render(run.dye, float(in.Byte()) / 128);
        break;
    }
    if (run.dye && !FrameIsValid(run.dye))
        run.dye = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene scene;
    if (!PrefIsInitialized())
        PrefInitialize(); // the item images read theirs, as in the program
    MissionCliGetContext()->playerId = PLAYER;
    MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
    CharCliPlayerAdd(PLAYER, AGENT, {}, u"Dyer");
    Run run;
    run.world = std::make_unique<invtest::World>();
    run.world->Bag(BAG_SLOT, BAG_SIZE, 0);
    run.parent = scene.Parent();
    const GmDyeCreate none = {0, 0};
    run.dye =
        FrameCreate(run.parent, 0, DYE_CODE, GmDyeProc, reinterpret_cast<uintptr_t>(&none), u"Dye");
    FrameSetRect(run.dye, {100, 100}, {400, 560});

    FuzzReader in = {data, size};
    FuzzFrameScene::Play(in, [&] { Operate(in, run); });
    if (run.dye && FrameIsValid(run.dye))
        FrameDestroy(run.dye);
    GrDeviceFlush(nullptr);
    run.world.reset();
    return 0;
}
