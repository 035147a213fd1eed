/*
 * Checks the bag select bar through its public functions, its messages and the notes it sends to
 * its parent. The fixture makes a bar under a test parent, imitates clicks and item events, and
 * reads back button states, flag preferences and notes. Bags and preferences must be set up before
 * Make, because the bar reads them while it is created. Switched folds the notes into a list of
 * signed numbers, so one comparison covers which sections were switched, which way and in what
 * order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnbagselect_test {

namespace {

// Slot 4 is expected to match slot 0, and 21 is the equipment. The disabled rows include checked
// and pressed ones, to show that disabled wins.
TEST(VnBagSelect, ButtonImagesByBagSlotAndState) {
    struct Case {
        uint32_t bagSlot;
        bool enabled, pressed, checked;
        uint32_t index;
    } cases[] = {
        {0, true, false, false, 0}, {0, true, false, true, 2},   {0, true, true, true, 3},
        {0, true, true, false, 1},  {0, false, false, true, 1},  {1, true, false, false, 4},
        {2, true, false, true, 10}, {3, true, true, true, 15},   {4, true, false, true, 2},
        {4, false, true, true, 1},  {21, true, false, true, 18}, {21, false, false, false, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnBagButtonImageIndex(c.bagSlot, c.enabled, c.pressed, c.checked), c.index)
            << "slot " << c.bagSlot << " enabled " << c.enabled << " pressed " << c.pressed
            << " checked " << c.checked;
}

class VnBagSelectTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        // Only makes the item known; a test still has to assign it to a bag's bagItem before that
        // slot counts as filled.
        AddItem(BAG_ITEM, {.type = 6, .name = u"pack"});
    }
    uint32_t Make(uint32_t styles = 0) {
        m_bar = FrameCreate(m_parent, styles, 0, VnBagSelectProc, 0, u"BagSelect");
        return m_bar;
    }
    uint32_t Button(uint32_t bagSlot) const { return FrameGetChild(m_bar, bagSlot); }
    bool Shown(uint32_t bagSlot) const { return VnBagSelectIsBagShown(m_bar, bagSlot) != 0; }
    // Sets the check state and then sends the notification itself, since the bar stores and passes
    // on a toggle only when notified.
    void Toggle(uint32_t bagSlot) const {
        const uint32_t button = Button(bagSlot);
        const bool on = !CtlBtnIsChecked(button);
        CtlBtnSetChecked(button, on);
        FrameNotify(button, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    }
    // The sections the bar turned on (+slot) and off (-slot-1).
    std::vector<int> Switched() {
        // The extra -1 keeps slot 0 readable in both directions: on is 0, off is -1. Each call
        // returns only the notes since the last one, on which the final check of the event test
        // relies.
        std::vector<int> switched;
        for (const vntest::Note& note : Notes())
            if (note.id == VN_BAGSELECT_NOTIFY_ON)
                switched.push_back(int(note.param));
            else if (note.id == VN_BAGSELECT_NOTIFY_OFF)
                switched.push_back(-int(note.param) - 1);
        return switched;
    }
    void BagEvent(uint32_t msgId, uint32_t inventory, uint32_t bagSlot, uint32_t bagItem = 0) {
        // Same order as the words read by OnBagEvent.
        const uint32_t record[3] = {inventory, bagSlot, bagItem};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    static constexpr uint32_t BAG_ITEM = 30;
    uint32_t m_bar = 0;
};

TEST_F(VnBagSelectTest, ButtonsStartFromTheBagsAndTheirPreferences) {
    Bag(0)->bagItem = ItemCliFindItem(BAG_ITEM);
    // A bag without a bag item, in contrast to slot 0.
    Bag(4);
    SetFlag(VnBagSlotGetPrefFlag(0), 1);
    SetFlag(VnBagSlotGetPrefFlag(4), 0);
    SetFlag(VnBagSlotGetPrefFlag(2), 1); // no bag there: not read
    ASSERT_TRUE(Make(VN_BAGSELECT_STYLE_EQUIPMENT_ON));
    EXPECT_TRUE(Shown(VN_INVENTORY_EQUIPMENT));
    EXPECT_TRUE(Shown(0));
    EXPECT_TRUE(FrameHasTooltip(Button(0)));
    EXPECT_FALSE(Shown(2));
    EXPECT_FALSE(FrameIsEnabled(Button(2)));
    EXPECT_FALSE(FrameHasTooltip(Button(2))) << "no bag, no tooltip";
    EXPECT_FALSE(Shown(4));
    EXPECT_FALSE(FrameIsEnabled(Button(4))) << "a bag without a bag item";
    FrameDestroy(m_bar);
    // The second bar gets no style, while bags and preferences are unchanged, so only the style
    // can account for the difference.
    ASSERT_TRUE(Make());
    EXPECT_FALSE(Shown(VN_INVENTORY_EQUIPMENT)) << "the style turns the equipment on";
}

TEST_F(VnBagSelectTest, TogglesAreStoredAndTold) {
    Bag(4)->bagItem = ItemCliFindItem(BAG_ITEM);
    // 79 is the flag of slot 4, written as a number so that the test doesn't depend on the
    // function it checks further down.
    SetFlag(79, 1);
    ASSERT_TRUE(Make(VN_BAGSELECT_STYLE_EQUIPMENT_ON));
    Toggle(4);
    EXPECT_EQ(PrefGetFlag(79), 0u);
    Toggle(VN_INVENTORY_EQUIPMENT);
    // Slot 4 off is -4 - 1 = -5, and the equipment, 21, off is -21 - 1 = -22.
    EXPECT_EQ(Switched(), (std::vector<int>{-5, -22}));
    FrameDestroy(m_bar);
    ASSERT_TRUE(Make());
    EXPECT_FALSE(Shown(4)) << "the next window starts as the player left this one";
    Toggle(4);
    EXPECT_EQ(PrefGetFlag(79), 1u);
    const uint32_t flags[] = {61, 62, 63, 64, 79};
    for (uint32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(VnBagSlotGetPrefFlag(slot), flags[slot]);
    // The equipment has no preference, so asking for one must stop at the assert.
    EXPECT_DEATH(VnBagSlotGetPrefFlag(VN_INVENTORY_EQUIPMENT), "flag != PREF_FLAGS");
}

TEST_F(VnBagSelectTest, PlacedAndRemovedBagsOfThePlayerSwitchTheirSections) {
    // Off beforehand, so that the button can only be on because of the event.
    SetFlag(VnBagSlotGetPrefFlag(1), 0);
    ASSERT_TRUE(Make());
    BagEvent(ITEM_EVENT_BAG_ADDED, vntest::PLAYER, 1, BAG_ITEM);
    EXPECT_TRUE(Shown(1)) << "on whatever the preference says";
    EXPECT_TRUE(FrameIsEnabled(Button(1)));
    EXPECT_EQ(PrefGetFlag(VnBagSlotGetPrefFlag(1)), 0u) << "the preference keeps its value";
    BagEvent(ITEM_EVENT_BAG_REMOVED, vntest::PLAYER, 1);
    EXPECT_FALSE(Shown(1));
    EXPECT_FALSE(FrameIsEnabled(Button(1)));
    // Repeats the removal on a button that is already off; the list below must not grow by a
    // second -2.
    BagEvent(ITEM_EVENT_BAG_REMOVED, vntest::PLAYER, 1);
    EXPECT_EQ(Switched(), (std::vector<int>{1, -2})) << "an off button tells nothing";
    // Another inventory's bags and slots past the carried ones are not the bar's.
    BagEvent(ITEM_EVENT_BAG_ADDED, vntest::PLAYER + 1, 2, BAG_ITEM);
    // 5 is the first slot past the carried bags.
    BagEvent(ITEM_EVENT_BAG_ADDED, vntest::PLAYER, 5, BAG_ITEM);
    BagEvent(ITEM_EVENT_BAG_ADDED, vntest::PLAYER, VN_INVENTORY_EQUIPMENT, BAG_ITEM);
    // The largest value would pass as -1 in a signed compare.
    BagEvent(ITEM_EVENT_BAG_REMOVED, vntest::PLAYER, 0xFFFFFFFF);
    EXPECT_FALSE(Shown(2));
    EXPECT_FALSE(Shown(VN_INVENTORY_EQUIPMENT));
    // The four foreign events sent no notes at all, which also covers slots that have no button to
    // look at.
    EXPECT_TRUE(Switched().empty());
}

} // namespace

} // namespace vnbagselect_test
