// The aggregate and auxiliary windows over the item client's state: which bags the aggregate
// lists and in which look, and the auxiliary window's accept and closing.
#include "hv/ui/game/inventory/invaux.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invtest.h"

namespace invauxtest {

// Keeps the item world alive until the base TearDown has finished, so frames still open then have
// state to read.
class InvAux : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        m_parent = MakeParent();
    }
    void TearDown() override {
        UiControlTest::TearDown();
        m_world.reset();
    }
    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
};

TEST_F(InvAux, AggregateListsThePresentBagsInTheChosenLook) {
    for (uint32_t bagSlot : {0u, 1u, 3u, 4u})
        m_world->Bag(bagSlot, 5, 0);
    const uint32_t window = FrameCreate(m_parent, 0x20, 37, InvAggregateProc, 0, nullptr);
    const uint32_t list = CtlViewGetPage(FrameGetChild(window, INV_AGGREGATE_VIEW));
    // Packs the look into the code: bit 0x100 is set for a joined bag, so 0x103 is bag slot 3 in
    // the joined style.
    const auto listed = [&] {
        std::vector<uint32_t> codes;
        for (uint32_t bagSlot = 0; bagSlot < 5; ++bagSlot) {
            if (const uint32_t bag = CtlFrameListGetItemFrameId(list, bagSlot))
                codes.push_back(bagSlot | (FrameTestStyles(bag, INV_BAG_STYLE_JOINED) ? 0x100 : 0));
        }
        return codes;
    };
    EXPECT_EQ(listed(), (std::vector<uint32_t>{0, 1, 3})) << "bag slot 2 is empty; 4 is not listed";
    // The preference is set before the broadcast because the message only tells the window which
    // flag to look at; the window reads the value itself.
    SetFlag(INV_PREF_JOINED_BAGS, 1);
    const uint32_t change[2] = {INV_PREF_JOINED_BAGS, 1};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, change, nullptr);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{0x100, 0x101, 0x103})) << "the joined look at once";
    m_world->Bag(2, 5, 0);
    const uint32_t added[3] = {invtest::OWNER, 2, 0};
    FrameBroadcastMsg(ITEM_EVENT_BAG_ADDED, added, nullptr);
    EXPECT_EQ(listed().size(), 4u);
    // Set back to 0 because the preference is not part of the world that TearDown drops.
    SetFlag(INV_PREF_JOINED_BAGS, 0);
}

TEST_F(InvAux, AuxiliaryAcceptsWhileItemsWaitAndClosesWithTheLast) {
    m_world->Bag(ITEM_BAG_SLOT_AUX, 8, 0);
    m_world->Item(31, 23);
    m_world->Item(32, 23);
    m_world->Place(31, ITEM_BAG_SLOT_AUX, 0);
    // Slots 0 and 3 leave a hole between the two items. The window makes children for the empty
    // slots too, so item 32 is found at child 1 + 3 = 4.
    m_world->Place(32, ITEM_BAG_SLOT_AUX, 3);
    TestMsgLink* link = ItemCliOpenTestLink();
    const uint32_t window = FrameCreate(m_parent, 0, 38, InvAuxiliaryProc, 0, nullptr);
    EXPECT_EQ(FrameSendMsg(FrameGetChild(window, INV_AUX_SLOT_CODE_FIRST + 3),
                           GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr),
              32u);
    const FrameNotifyMsg accept = {FrameGetChild(window, INV_AUX_ACCEPT_ALL), INV_AUX_ACCEPT_ALL,
                                   CTL_BTN_NOTIFY_CLICK, 0, 0};
    IFrameSend(window, FRAME_MSG_CHILD_NOTIFY, &accept, nullptr);
    const auto sent = invtest::Sent(link);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{113, 1000 + ITEM_BAG_SLOT_AUX}));
    // The world itself keeps both items placed. The window counts down its own copy from the
    // events, so the broadcast alone takes it from two items to one.
    const uint32_t first[4] = {invtest::OWNER, 31, ITEM_BAG_SLOT_AUX, 0};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, first, nullptr);
    EXPECT_TRUE(FrameIsValid(window));
    // Item 32 is still waiting in the window, but word 2 names bag slot 0, and that alone makes
    // the window ignore the event.
    const uint32_t elsewhere[4] = {invtest::OWNER, 32, 0, 3};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, elsewhere, nullptr);
    EXPECT_TRUE(FrameIsValid(window)) << "an item of another bag";
    const uint32_t last[4] = {invtest::OWNER, 32, ITEM_BAG_SLOT_AUX, 3};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, last, nullptr);
    EXPECT_FALSE(FrameIsValid(window));
    // Nothing waiting: accepting sends nothing.
    m_world->Inventory()->bags[ITEM_BAG_SLOT_AUX]->slots.assign(8, nullptr);
    // The stored count has to be cleared along with the slots, since the window takes its number
    // of waiting items from it. The button press then reaches the window but sends nothing.
    m_world->Inventory()->bags[ITEM_BAG_SLOT_AUX]->count = 0;
    const uint32_t empty = FrameCreate(m_parent, 0, 38, InvAuxiliaryProc, 0, nullptr);
    const FrameNotifyMsg again = {FrameGetChild(empty, INV_AUX_ACCEPT_ALL), INV_AUX_ACCEPT_ALL,
                                  CTL_BTN_NOTIFY_CLICK, 0, 0};
    IFrameSend(empty, FRAME_MSG_CHILD_NOTIFY, &again, nullptr);
    EXPECT_TRUE(invtest::Sent(link).empty());
    ItemCliCloseTestLink(link);
}

} // namespace invauxtest
