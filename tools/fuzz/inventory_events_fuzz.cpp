// libFuzzer target for the inventory windows under the item client's events: a bag frame, the
// material storage bag, the equipment panel and an equipment doll live over a small inventory
// while the input plays a run of operations, each a selector byte and its bytes: items placed,
// taken out, equipped and unequipped (any owner, bag slot, slot index, item and equip slot),
// items changed, bags resized, compacted, swapped and removed, items moved in the client's own
// state, agents chosen for the panel and the doll, ticks and renders. Whatever the records hold,
// no window reaches an assertion or touches memory it does not own, and the bag frame keeps one
// slot control for each slot of its bag, contiguous.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/frame/frameapi.h"
#include "frame_fuzz.h"
#include "fuzz_util.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invequipment.h"
#include "hv/ui/game/inventory/invtest.h"

namespace {

constexpr uint32_t FIRST_ITEM = 100;
constexpr uint32_t ITEMS = 12;
constexpr uint32_t BAG_SLOT = 1;

const InvServices FUZZ_SERVICES = [] {
    InvServices services = InvGetServices();
    services.agentInventory = [](uint32_t agent) { return agent ? invtest::OWNER : 0u; };
    return services;
}();

// Mostly values the windows hold, now and then any.
uint32_t Owner(FuzzReader& in) {
    return in.Byte() < 0xC0 ? invtest::OWNER : in.Word() % 40;
}
uint32_t Item(FuzzReader& in) {
    return in.Byte() < 0xD0 ? FIRST_ITEM + in.Byte() % (ITEMS + 2) : in.Word();
}
uint32_t BagSlot(FuzzReader& in) {
    const uint8_t b = in.Byte();
    return b < 0x60 ? BAG_SLOT : b < 0xC0 ? INV_BAG_SLOT_MATERIAL : in.Word() % 40;
}
uint32_t Slot(FuzzReader& in) {
    return in.Byte() < 0xE0 ? in.Byte() % 44u : in.Word();
}

class Scene {
public:
    Scene() : m_world(std::make_unique<invtest::World>()) {
        // The preferences the windows read, started as the program starts them.
        PrefStateReset();
        PrefGetState().initialized = 1;
        InvServicesInstall(&FUZZ_SERVICES);
        m_world->Bag(BAG_SLOT, 6, 0);
        m_world->Bag(INV_BAG_SLOT_MATERIAL, 12, 0);
    }
    ~Scene() {
        for (uint32_t frame : {m_bag, m_material, m_panel, m_doll})
            if (frame && FrameIsValid(frame))
                FrameDestroy(frame);
        InvServicesInstall(nullptr);
        PrefStateReset();
    }

    void Items(FuzzReader& in) {
        for (uint32_t id = FIRST_ITEM; id < FIRST_ITEM + ITEMS; ++id)
            m_world->Item(id, in.Byte() % 40u, in.Byte() & 1 ? 0 : in.Word(), 1 + in.Byte() % 250u);
    }

    // Windows the events closed come back, as the player would open them again.
    void Open(uint32_t parent) {
        if (!m_bag || !FrameIsValid(m_bag))
            m_bag = FrameCreate(parent, 0, 1, InvBagProc, BAG_SLOT, nullptr);
        if (!m_material || !FrameIsValid(m_material))
            m_material =
                FrameCreate(parent, 0, 2, InvElementBagProc, INV_BAG_SLOT_MATERIAL, nullptr);
        if (!m_panel || !FrameIsValid(m_panel))
            m_panel = FrameCreate(parent, 0, 3, InvEquipmentProc, 0, nullptr);
        if (!m_doll || !FrameIsValid(m_doll))
            m_doll = FrameCreate(parent, AGENT_DOLL_STYLE_TOOLTIP, 4, GmAgentDollProc, 0, nullptr);
    }

    void Operate(FuzzReader& in) {
        const uint32_t owner = Owner(in), item = Item(in), bagSlot = BagSlot(in), slot = Slot(in);
        const uint32_t words[4] = {owner, item, bagSlot, slot};
        const uint32_t triple[3] = {owner, bagSlot, slot};
        switch (in.Byte() % 13) {
        case 0:
            FrameBroadcastMsg(ITEM_EVENT_PLACED, words, nullptr);
            break;
        case 1:
            FrameBroadcastMsg(ITEM_EVENT_UNPLACED, words, nullptr);
            break;
        case 2: { // {inventory, item, equip slot, shown}
            const uint32_t equipped[4] = {owner, item, slot, in.Byte() & 1u};
            FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, equipped, nullptr);
            break;
        }
        case 3: {
            const uint32_t unequipped[3] = {owner, item, slot};
            FrameBroadcastMsg(ITEM_EVENT_UNEQUIPPED, unequipped, nullptr);
            break;
        }
        case 4:
            FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, &item, nullptr);
            break;
        case 5: { // the client's bag changes size first, as the server's record makes it
            ItemCliBag* bag = m_world->Inventory()->bags[BAG_SLOT];
            bag->slots.assign(1 + in.Byte() % 40u, nullptr);
            bag->count = 0;
            const uint32_t resized[3] = {invtest::OWNER, BAG_SLOT, uint32_t(bag->slots.size())};
            FrameBroadcastMsg(ITEM_EVENT_BAG_RESIZED, resized, nullptr);
            break;
        }
        case 6:
            FrameBroadcastMsg(ITEM_EVENT_BAG_COMPACTED, triple, nullptr);
            break;
        case 7:
            FrameBroadcastMsg(in.Byte() & 1 ? ITEM_EVENT_BAGS_SWAPPED : ITEM_EVENT_BAG_REMOVED,
                              triple, nullptr);
            break;
        case 8: { // the client's own state: an item put into an empty slot of a known bag
            ItemCliBag* bag = m_world->Inventory()->bags[bagSlot < 6 ? bagSlot : BAG_SLOT];
            const uint32_t id = FIRST_ITEM + item % ITEMS;
            ItemCliItem* held = ItemCliFindItem(id);
            if (bag && held && !held->holding && slot < bag->slots.size() && !bag->slots[slot])
                m_world->Place(id,
                               bag == m_world->Inventory()->bags[BAG_SLOT] ? BAG_SLOT
                                                                           : INV_BAG_SLOT_MATERIAL,
                               slot);
            break;
        }
        case 9:
            FrameSendMsg(m_panel, INV_EQUIPMENT_MSG_AGENT,
                         reinterpret_cast<const void*>(uintptr_t(in.Byte() % 4u)), nullptr);
            break;
        case 10:
            FrameSendMsg(m_doll, GM_AGENT_DOLL_MSG_AGENT,
                         reinterpret_cast<const void*>(uintptr_t(in.Byte() % 4u)), nullptr);
            break;
        case 11:
            FrameSendMsg(m_doll,
                         in.Byte() & 1 ? GM_AGENT_DOLL_MSG_HIGHLIGHT_1
                                       : GM_AGENT_DOLL_MSG_HIGHLIGHT_2,
                         reinterpret_cast<const void*>(uintptr_t(in.Byte() & 1u)), nullptr);
            break;
        default:
            FuzzFrameScene::Tick(uint32_t(in.Byte()) * 4);
            FuzzFrameScene::Render(m_bag, float(in.Byte()) / 128);
            break;
        }
    }

    // One slot control for each slot the bag shows, none past them.
    void Check() const {
        if (!FrameIsValid(m_bag))
            return;
        const uint32_t shown = ItemCliGetBagSlotCount(BAG_SLOT);
        for (uint32_t i = 0; i < shown + 2; ++i)
            if ((FrameGetChild(m_bag, INV_BAG_SLOT_CODE_FIRST + i) != 0) != (i < shown))
                std::abort();
    }

private:
    std::unique_ptr<invtest::World> m_world;
    uint32_t m_bag = 0, m_material = 0, m_panel = 0, m_doll = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFrameScene frames;
    FuzzReader in = {data, size};
    {
        Scene scene;
        scene.Items(in);
        FuzzFrameScene::Play(in, [&] {
            scene.Open(frames.Parent());
            scene.Operate(in);
            scene.Check();
        });
    }
    return 0;
}
