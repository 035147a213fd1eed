/*
 * Drives the player inventory panel through its real frames and checks what it tells its parent.
 * The fixture fills a small inventory and the filter's hidden set before each test, then Make
 * creates the panel. Tests change items, press bar buttons or raise entry clicks, and compare the
 * notes recorded since they were last read. Because reading the notes empties them, a test drops
 * those from creation before it checks a later step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnplayerinventory_test {

namespace {

constexpr uint32_t SWORD = 41;  // equip slot 0
constexpr uint32_t SHIELD = 42; // equip slot 1
constexpr uint32_t A = 51;      // bag 0
constexpr uint32_t B = 52;      // bag 0
constexpr uint32_t C = 53;      // bag 3
constexpr uint32_t D = 54;      // bag 4
constexpr uint32_t PACK = 60;   // the bag items of bags 0, 3 and 4
constexpr uint32_t PACK_3 = 63;
constexpr uint32_t PACK_4 = 64;
constexpr uint32_t EQUIPMENT = VN_INVENTORY_EQUIPMENT;

// Shared with HideFilter, which is a plain function and cannot reach the fixture. It outlives a
// single test, so SetUp clears it.
std::set<uint32_t>& HiddenItems() {
    static std::set<uint32_t> s_hidden;
    return s_hidden;
}

// Hides only when 7 arrives as user data, the value Make passes, so the hiding tests also prove
// that the panel hands it on.
bool HideFilter(uint32_t item, uint32_t userData) {
    return userData == 7 && HiddenItems().count(item);
}

class VnInventoryTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        HiddenItems().clear();
        // Select passes the address of a local with this notification, so the value has to be
        // picked up while the note is taken; tests read it from note.pointed.
        m_pointerNote = VN_INVENTORY_NOTIFY_SELECTION;
        for (uint32_t item : {SWORD, SHIELD, A, B, C, D})
            AddItem(item, {.value = 10});
        // Type 6 is what the panel treats as a bag item, and the names are what its headers show.
        AddItem(PACK, {.type = 6, .name = u"pack"});
        AddItem(PACK_3, {.type = 6, .name = u"sack"});
        AddItem(PACK_4, {.type = 6, .name = u"purse"});
        Equip(SWORD, 0);
        Equip(SHIELD, 1);
        Place(A, 0, 0);
        Place(B, 0, 1);
        Place(C, 3, 0);
        Place(D, 4, 0);
        // Bags 1 and 2 get no bag item, so their headers stay without a name.
        Bag(0)->bagItem = ItemCliFindItem(PACK);
        Bag(3)->bagItem = ItemCliFindItem(PACK_3);
        Bag(4)->bagItem = ItemCliFindItem(PACK_4);
        // Turns on the five bag sections; whether the equipment shows is left to the styles given
        // to Make.
        for (uint32_t bagSlot = 0; bagSlot < 5; ++bagSlot)
            SetFlag(VnBagSlotGetPrefFlag(bagSlot), 1);
        // Drops whatever the setup itself caused.
        Notes();
    }
    uint32_t Make(uint32_t barStyles = 0) {
        // A local is enough here, since the panel copies the fields while it is being created.
        const VnInventoryCreateParam param = {barStyles, HideFilter, 7, VnItemProc};
        m_panel = FrameCreate(m_parent, 0, 3, VnPlayerInventoryProc,
                              reinterpret_cast<uintptr_t>(&param), u"PlayerInventory");
        return m_panel;
    }
    uint32_t Sections() const { return FrameGetChild(m_panel, 2); }
    uint32_t Header(uint32_t bagSlot) const {
        return CtlFrameListGetItemFrameId(Sections(), bagSlot == EQUIPMENT ? 0 : bagSlot + 1);
    }
    std::u16string HeaderText(uint32_t bagSlot) const {
        std::u16string text;
        CtlTextGetCodedText(Header(bagSlot), &text);
        return text;
    }
    uint32_t Entry(uint32_t item) const {
        // Stays 0 if nothing is found. The item must not be 0, as the panel asserts on that.
        uint32_t frame = 0;
        FrameSendMsg(m_panel, VN_INVENTORY_MSG_GET_ITEM_FRAME,
                     reinterpret_cast<const void*>(uintptr_t(item)), &frame);
        return frame;
    }
    uint32_t IsShown(uint32_t item) const {
        uint32_t shown = 0;
        FrameSendMsg(m_panel, VN_INVENTORY_MSG_IS_ITEM_SHOWN,
                     reinterpret_cast<const void*>(uintptr_t(item)), &shown);
        return shown;
    }
    // The selections the panel told, in order (0: cleared).
    std::vector<uint32_t> Selections() {
        // Holds only the selections since the notes were last read, by this or by Notes().
        std::vector<uint32_t> told;
        for (const vntest::Note& note : Notes())
            if (note.id == VN_INVENTORY_NOTIFY_SELECTION)
                told.push_back(note.pointed);
        return told;
    }
    void Toggle(uint32_t bagSlot) const {
        const uint32_t button = FrameGetChild(FrameGetChild(m_panel, 0), bagSlot);
        const bool on = !CtlBtnIsChecked(button);
        // The button changes state before it notifies, because the panel asks the bar again while
        // it looks for a new selection.
        CtlBtnSetChecked(button, on);
        FrameNotify(button, on ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    }
    // The entry of an item raises a click, as the player's press does.
    void Click(uint32_t bagSlot, uint32_t item) const {
        const uint32_t list =
            CtlFrameListGetItemFrameId(Sections(), bagSlot == EQUIPMENT ? 7 : bagSlot + 8);
        // The notification climbs from the entry through its list and the section list to the
        // panel, which unwraps both levels.
        FrameNotify(CtlFrameListGetItemFrameId(list, item), VN_ITEM_NOTIFY_CLICK, 0, 0);
    }
    uint32_t m_panel = 0;
};

TEST_F(VnInventoryTest, CreationSelectsTheFirstEquippedItemBeforeTellingItWasAdded) {
    ASSERT_TRUE(Make(VN_BAGSELECT_STYLE_EQUIPMENT_ON));
    std::vector<std::pair<uint32_t, uint32_t>> told;
    for (const vntest::Note& note : Notes())
        told.push_back({note.id, note.id == VN_INVENTORY_NOTIFY_SELECTION ? note.pointed
                                                                          : uint32_t(note.param)});
    // SWORD comes first from equip slot 0 and is selected inside AddItem, ahead of its own ADDED.
    // The later items find a selection in place and are only announced.
    const std::vector<std::pair<uint32_t, uint32_t>> wanted = {
        {VN_INVENTORY_NOTIFY_SELECTION, SWORD}, {VN_INVENTORY_NOTIFY_ADDED, SWORD},
        {VN_INVENTORY_NOTIFY_ADDED, SHIELD},    {VN_INVENTORY_NOTIFY_ADDED, A},
        {VN_INVENTORY_NOTIFY_ADDED, B},         {VN_INVENTORY_NOTIFY_ADDED, C},
        {VN_INVENTORY_NOTIFY_ADDED, D},
    };
    EXPECT_EQ(told, wanted) << "the bag item itself is not listed";
    EXPECT_EQ(Selected(FrameGetChild(Entry(A), VN_ITEM_SELECTION)), -1) << "never selected";
    // Equipped items are not found by their bag slot; bag items are.
    EXPECT_EQ(Entry(SWORD), 0u);
    EXPECT_EQ(IsShown(SWORD), 0u);
    EXPECT_NE(Entry(A), 0u);
    EXPECT_EQ(IsShown(A), 1u);
}

TEST_F(VnInventoryTest, WithTheEquipmentOffTheFirstBagItemIsSelected) {
    ASSERT_TRUE(Make());
    // SWORD and SHIELD are added to a section that is off, so neither can be selected; A is the
    // first item in a shown one.
    EXPECT_EQ(Selections(), std::vector<uint32_t>{A});
    EXPECT_EQ(Selected(FrameGetChild(Entry(A), VN_ITEM_SELECTION)), 1);
}

TEST_F(VnInventoryTest, ARemovedSelectionMovesOnForwardThenBackwardThenClears) {
    ASSERT_TRUE(Make());
    Notes();
    // A was selected at creation. The search after 51 in bag 0 finds 52.
    Unplace(A);
    EXPECT_EQ(Selections(), std::vector<uint32_t>{B}) << "the next of the same bag";
    Click(4, D);
    // D is alone in the last section, so nothing follows it and nothing precedes it in bag 4. One
    // step back is bag 3, whose last entry is C.
    Unplace(D);
    EXPECT_EQ(Selections(), (std::vector<uint32_t>{D, C})) << "bag 4's last: bag 3's last";
    // Bag 4 is empty by now. Going back from index 4, bags 2 and 1 give nothing, and bag 0 still
    // has B.
    Unplace(C);
    EXPECT_EQ(Selections(), std::vector<uint32_t>{B}) << "backwards past empty bags";
    // SWORD and SHIELD are still listed, but their section is off, so the backward walk goes all
    // the way round without a find.
    Unplace(B);
    EXPECT_EQ(Selections(), std::vector<uint32_t>{0}) << "nothing left: cleared";
    // A new shown item is selected when nothing is.
    Place(C, 2, 0);
    EXPECT_EQ(Selections(), std::vector<uint32_t>{C});
}

TEST_F(VnInventoryTest, SwitchingSectionsMovesTheSelectionOutOfHiddenOnes) {
    ASSERT_TRUE(Make());
    Notes();
    // The selected A sits at index 1. Its section is skipped, bags 1 and 2 are empty, and C in bag
    // 3 is next.
    Toggle(0);
    EXPECT_EQ(Selections(), std::vector<uint32_t>{C}) << "bag 0 off: the first of bag 3";
    EXPECT_EQ(PrefGetFlag(61), 0u);
    // This moves the selection from C forward to D; the next toggle leaves no section on, which
    // clears it.
    Toggle(3);
    Toggle(4);
    EXPECT_EQ(Selections(), (std::vector<uint32_t>{D, 0})) << "every section off";
    // With nothing selected the search starts from the top, so A is found again.
    Toggle(0);
    EXPECT_EQ(Selections(), std::vector<uint32_t>{A}) << "a section on selects when none is";
}

TEST_F(VnInventoryTest, HeadersNameTheirSectionAndMarkOnesWhoseItemsAreAllHidden) {
    // C is the only item of bag 3, while the items of bag 0 stay visible.
    HiddenItems() = {C};
    ASSERT_TRUE(Make(VN_BAGSELECT_STYLE_EQUIPMENT_ON));
    EXPECT_EQ(HeaderText(EQUIPMENT), TextEncode(1042));
    const std::u16string pack = ItemCliGetItemName(PACK, 2, 0);
    EXPECT_EQ(HeaderText(0), pack);
    EXPECT_EQ(HeaderText(1), u"") << "no bag: no header";
    EXPECT_EQ(IsShown(C), 0u);
    // Bag 0's items all hidden: its name inside text 1041.
    HiddenItems() = {A, B};
    for (uint32_t item : {A, B}) {
        // The first word of this record is the item; the panel finds the section by itself.
        const uint32_t record[1] = {item};
        FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, record, nullptr);
    }
    EXPECT_EQ(IsShown(A), 0u) << "the filter is applied again on a change";
    // The removal builds the header again with only B left in bag 0, and B is hidden, so the name
    // is wrapped.
    Unplace(A);
    EXPECT_EQ(HeaderText(0), TextEncodeParams(1041, TEXT_PARAM_CODED1, pack.c_str(), 0u));
    HiddenItems() = {};
    const uint32_t record[1] = {C};
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, record, nullptr);
    EXPECT_EQ(IsShown(C), 1u);
}

TEST_F(VnInventoryTest, AnotherInventorysEventsLeaveThePanelAlone) {
    ASSERT_TRUE(Make());
    Notes();
    for (uint32_t msgId : {ITEM_EVENT_UNPLACED, ITEM_EVENT_PLACED}) {
        // The first word names another inventory, so neither event may touch A, although A is
        // listed.
        const uint32_t record[4] = {vntest::PLAYER + 1, A, 0, 0};
        FrameBroadcastMsg(msgId, record, nullptr);
    }
    const uint32_t equipped[4] = {vntest::PLAYER + 1, C, 0, 1};
    FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, equipped, nullptr);
    // This one is the player's own, but bag slot 9 has no section in the panel, so D must stay
    // listed.
    const uint32_t farSlot[4] = {vntest::PLAYER, D, 9, 0};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, farSlot, nullptr);
    // Adding an item would be announced and losing the selected A would move the selection, so no
    // notes means neither happened.
    EXPECT_TRUE(Notes().empty());
    EXPECT_NE(Entry(A), 0u);
    EXPECT_NE(Entry(D), 0u);
    // The player's own unequip takes the item out of the equipment list.
    Unplace(SWORD);
    // Put back into another equip slot, SWORD has to be announced exactly once.
    Equip(SWORD, 2);
    std::vector<uint32_t> added;
    for (const vntest::Note& note : Notes())
        if (note.id == VN_INVENTORY_NOTIFY_ADDED)
            added.push_back(uint32_t(note.param));
    EXPECT_EQ(std::count(added.begin(), added.end(), SWORD), 1);
}

TEST_F(VnInventoryTest, ThePanelNeedsItsParameters) {
    // Creation without parameters stops at the assertion in OnCreate.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 3, VnPlayerInventoryProc, 0, nullptr), "msg.createParam");
    ASSERT_TRUE(Make());
    // A null argument is item id 0 here. The item is checked before the output pointer, so
    // "itemId" is the text expected although both are null.
    EXPECT_DEATH(FrameSendMsg(m_panel, VN_INVENTORY_MSG_GET_ITEM_FRAME, nullptr, nullptr),
                 "itemId");
}

} // namespace

} // namespace vnplayerinventory_test
