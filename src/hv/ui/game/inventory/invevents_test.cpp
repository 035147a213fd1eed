// Random item-event sequences, as a server might send them in any order and with any values,
// through the bag frame, the material storage and the equipment panel: owners, bag slots, slot
// indexes, items and equip slots drawn from small ranges that reach past every bound. Nothing
// may crash, and a live bag frame keeps one slot control per slot it shows, contiguous.
#include <gtest/gtest.h>

#include <random>

#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invequipment.h"
#include "hv/ui/game/inventory/invtest.h"

namespace inveventstest {

// Any agent other than 0 resolves to the test's inventory, so whichever agent the panel is given
// below, it has equipment to show.
const InvServices TEST_SERVICES = [] {
    InvServices services = InvGetServices();
    services.agentInventory = [](uint32_t agent) { return agent ? invtest::OWNER : 0u; };
    return services;
}();

class InvEvents : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        InvServicesInstall(&TEST_SERVICES);
    }
    void TearDown() override {
        InvServicesInstall(nullptr);
        UiControlTest::TearDown();
        m_world.reset();
    }
    std::unique_ptr<invtest::World> m_world;
};

TEST_F(InvEvents, RandomSequencesNeverBreakTheWindows) {
    // A fixed seed, so a failing round comes back with the same events on the next run.
    std::mt19937 random(74);
    const auto next = [&](uint32_t n) { return uint32_t(random() % n); };
    m_world->Bag(1, 6, 0);
    m_world->Bag(INV_BAG_SLOT_MATERIAL, 12, 0);
    // Ten items exist, 100-109, while the rounds mostly draw from 100-111, so some events name an
    // item the client does not know.
    for (uint32_t id = 100; id < 110; ++id)
        m_world->Item(id, next(40), 0, 1 + next(3));
    const uint32_t parent = MakeParent();
    uint32_t bag = 0, material = 0, panel = 0;
    for (uint32_t round = 0; round < 2000; ++round) {
        // An event may have closed a window in an earlier round. It is opened again here so that
        // the later rounds still have something to hit.
        if (!bag || !FrameIsValid(bag))
            bag = FrameCreate(parent, 0, 1, InvBagProc, 1, nullptr);
        if (!material || !FrameIsValid(material))
            material = FrameCreate(parent, 0, 2, InvElementBagProc, INV_BAG_SLOT_MATERIAL, nullptr);
        if (!panel || !FrameIsValid(panel)) {
            panel = FrameCreate(parent, 0, 3, InvEquipmentProc, 0, nullptr);
            FrameSendMsg(panel, INV_EQUIPMENT_MSG_AGENT,
                         reinterpret_cast<const void*>(uintptr_t(1 + next(3))), nullptr);
        }
        // Three in four events belong to the test's inventory; the rest take an owner from 0-19.
        // The draws below are mixed the same way, so that most events get past the first checks
        // and some miss.
        const uint32_t owner = next(4) ? invtest::OWNER : next(20);
        const uint32_t item = next(5) ? 100 + next(12) : next(0x10000);
        const uint32_t bagSlot = next(4) ? (next(2) ? 1 : INV_BAG_SLOT_MATERIAL) : next(30);
        const uint32_t slot = next(3) ? next(14) : next(1000);
        // The equip events carry the equip slot in the third word, so for them the bag slot drawn
        // above serves as an equip slot, often one past the last.
        const uint32_t words[4] = {owner, item, bagSlot, slot};
        const uint32_t pair[3] = {owner, bagSlot, slot};
        switch (next(9)) {
        case 0:
            FrameBroadcastMsg(ITEM_EVENT_PLACED, words, nullptr);
            break;
        case 1:
            FrameBroadcastMsg(ITEM_EVENT_UNPLACED, words, nullptr);
            break;
        case 2:
            FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, words, nullptr);
            break;
        case 3:
            FrameBroadcastMsg(ITEM_EVENT_UNEQUIPPED, words, nullptr);
            break;
        case 4:
            FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, &item, nullptr);
            break;
        case 5: {
            // The client's bag changes size first, as the server's record would make it.
            ItemCliBag* changed = m_world->Inventory()->bags[1];
            // From 1 to 40 empty slots, so the bag shrinks as well as grows. The count goes to 0
            // with them because no item is left.
            changed->slots.assign(1 + next(40), nullptr);
            changed->count = 0;
            // Carries the real new size, unlike the other events: the check below compares the bag
            // frame with the client's bag.
            const uint32_t resized[3] = {invtest::OWNER, 1, uint32_t(changed->slots.size())};
            FrameBroadcastMsg(ITEM_EVENT_BAG_RESIZED, resized, nullptr);
            break;
        }
        case 6:
            FrameBroadcastMsg(ITEM_EVENT_BAG_COMPACTED, pair, nullptr);
            break;
        case 7:
            FrameBroadcastMsg(next(2) ? TRADE_EVENT_ITEM_ADDED : TRADE_EVENT_ITEM_REMOVED, &item,
                              nullptr);
            break;
        default:
            FrameBroadcastMsg(next(2) ? ITEM_EVENT_BAGS_SWAPPED : ITEM_EVENT_BAG_REMOVED, pair,
                              nullptr);
            break;
        }
        // A bag frame that this event closed has no slots to check and is replaced at the start of
        // the next round.
        if (FrameIsValid(bag)) {
            const uint32_t shown = ItemCliGetBagSlotCount(1);
            // Looks two codes past the end to catch controls left over after a shrink. With 6
            // slots, codes 0-5 after the first must exist and 6 and 7 must not.
            for (uint32_t i = 0; i < shown + 2; ++i)
                ASSERT_EQ(FrameGetChild(bag, INV_BAG_SLOT_CODE_FIRST + i) != 0, i < shown)
                    << "round " << round << " slot " << i;
        }
    }
}

} // namespace inveventstest
