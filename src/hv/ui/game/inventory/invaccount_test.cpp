// The account storage window and the material storage bag over the item client's state:
// unlocked panes and tab looks, the buttons' enabling, transfers with and without the amount
// dialog, a server without panes, and the material bag's rules.
#include "hv/ui/game/inventory/invaccount.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/const/constitem.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/inventory/invtest.h"

namespace invaccounttest {

TEST(InvAccountRules, UnlockedPanesAndTabLooks) {
    // The 6 is one pane that needs nothing, two for bits 1 and 2 of 0x6, and three bought. The
    // third call asks for too much on both sides and stops at 4 + 9 = 13.
    EXPECT_EQ(InvAccountUnlockedPanes(0x6, 3), 6u) << "two chapters and three bought panes";
    EXPECT_EQ(InvAccountUnlockedPanes(0x1, 0), 1u) << "bit 0 does not count";
    EXPECT_EQ(InvAccountUnlockedPanes(0xFFFF, 20), 13u) << "at most 4 free and 9 bought";
    // Tabs count from 0, so with 4 unlocked, tab 3 is the last open one and tab 4 the first locked
    // one. The extra flag changes the look of tab 4 but not of tab 5, which keeps the plain locked
    // look.
    struct Case {
        uint32_t tab, unlocked;
        bool extra;
        uint32_t text, icon;
    } cases[] = {
        {3, 4, false, 47763, 3},   {4, 4, false, 87534, 8},   {4, 4, true, 100279, 16},
        {5, 4, true, 87534, 8},    {3, 4, true, 47763, 3},    {14, 4, true, 18435, 17},
        {13, 4, true, 100285, 12}, {14, 4, false, 18435, 17},
    };
    for (const Case& c : cases) {
        const InvAccountTab look = InvAccountTabLook(c.tab, c.unlocked, c.extra);
        EXPECT_EQ(look.text, c.text) << c.tab << (c.extra ? " extra" : "");
        EXPECT_EQ(look.icon, c.icon) << c.tab << (c.extra ? " extra" : "");
    }
    const FramePoint size = InvElementBagMeasure(10);
    EXPECT_FLOAT_EQ(size.x, 208);
    EXPECT_FLOAT_EQ(size.y, 84);
    EXPECT_EQ(InvElementTextColor(0, false), 0xFFA0A0A0u);
    EXPECT_EQ(InvElementTextColor(3, false), 0xFFFFEAB8u);
    EXPECT_EQ(InvElementTextColor(0, true), 0xFFFFFFFFu);
}

// Statics, because the service lambdas below capture nothing. SetUp does not reset them, so a test
// that depends on a limit has to set it first.
uint32_t s_maxDeposit = 0;
uint32_t s_maxWithdraw = 0;

// Creates a bare logging frame under the caller's code and style. A test can then find the dialog
// by its child code, read the requested style and send the answer itself.
uint32_t AmountDialog(uint32_t parent, uint32_t code, uint32_t style, const char16_t*,
                      const char16_t*) {
    return FrameCreate(parent, style, code, frtest::LogProc, 0, nullptr);
}

// Starts from the services in force and replaces three, so the others behave as usual. It has
// static lifetime because InvServicesInstall is handed its address.
const InvServices TEST_SERVICES = [] {
    InvServices services = InvGetServices();
    services.maxDeposit = [] { return s_maxDeposit; };
    services.maxWithdraw = [] { return s_maxWithdraw; };
    services.goldAmountDialog = AmountDialog;
    return services;
}();

// Sets up an item world, a link that records sent messages, and the replaced services. The world
// is made after the base SetUp and dropped after the base TearDown, so item state still exists
// while the base class cleans up.
class InvAccount : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        InvServicesInstall(&TEST_SERVICES);
        m_link = ItemCliOpenTestLink();
        m_parent = MakeParent();
    }
    void TearDown() override {
        ItemCliCloseTestLink(m_link);
        InvServicesInstall(nullptr);
        UiControlTest::TearDown();
        m_world.reset();
    }
    uint32_t Open(uint32_t panes, bool material) {
        m_world->Inventory()->storageBags = panes;
        for (uint32_t pane = 0; pane < panes; ++pane)
            m_world->Bag(INV_ACCOUNT_PANE_BAG_FIRST + pane, 20, 0);
        m_world->Bag(INV_BAG_SLOT_MATERIAL, ITEM_ELEMENTS, 0);
        const InvAccountParams params = {0, material ? 1u : 0u, 0};
        m_window = FrameCreate(m_parent, 0x20, 36, InvAccountProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
        return m_window;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // Sends the click notification straight to the window, past the button's own state, so a press
    // gets through even while the button is disabled.
    void Press(uint32_t code) {
        const FrameNotifyMsg note = {Child(code), code, CTL_BTN_NOTIFY_CLICK, 0, 0};
        IFrameSend(m_window, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    // Writes the inventory before the broadcast: the record carries the owner and the carried gold
    // but not the stored gold, so that amount has to be in place when the event arrives.
    void SetGold(uint32_t carried, uint32_t stored) {
        m_world->Inventory()->gold = carried;
        m_world->Inventory()->storageGold = stored;
        const uint32_t record[2] = {invtest::OWNER, carried};
        FrameBroadcastMsg(ITEM_EVENT_GOLD, record, nullptr);
    }

    std::unique_ptr<invtest::World> m_world;
    TestMsgLink* m_link = nullptr;
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

// A button needs gold on its source side and room on the other. 100000 carried or 1000000 stored
// counts as full, so {100000, 50} can deposit but not withdraw, and {0, 0} can do neither.
TEST_F(InvAccount, ButtonsFollowWhatCanMove) {
    ASSERT_TRUE(Open(2, true));
    struct Case {
        uint32_t carried, stored;
        bool deposit, withdraw;
    } cases[] = {
        {100000, 50, true, false},  // the character is full
        {50, 1000000, false, true}, // the storage is full
        {0, 0, false, false},
        {10, 10, true, true},
    };
    for (const Case& c : cases) {
        SetGold(c.carried, c.stored);
        EXPECT_EQ(FrameIsEnabled(Child(INV_ACCOUNT_DEPOSIT)) != 0, c.deposit)
            << c.carried << "/" << c.stored;
        EXPECT_EQ(FrameIsEnabled(Child(INV_ACCOUNT_WITHDRAW)) != 0, c.withdraw)
            << c.carried << "/" << c.stored;
    }
}

TEST_F(InvAccount, TransfersGoStraightForOneAndThroughTheDialogOtherwise) {
    ASSERT_TRUE(Open(2, false));
    SetGold(500, 70);
    s_maxDeposit = 1;
    Press(INV_ACCOUNT_DEPOSIT);
    EXPECT_FALSE(Child(INV_ACCOUNT_DEPOSIT_DIALOG)) << "a maximum of 1 asks nothing";
    auto sent = invtest::Sent(m_link);
    ASSERT_EQ(sent.size(), 1u);
    // The message carries the two resulting totals, not the amount moved: 500 - 1 = 499 carried
    // and 70 + 1 = 71 stored.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{122, 499, 71}));
    s_maxWithdraw = 70;
    Press(INV_ACCOUNT_WITHDRAW);
    const uint32_t dialog = Child(INV_ACCOUNT_WITHDRAW_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameTestStyles(dialog, 0x2000)) << "the withdraw bounds";
    FrameNotify(dialog, 6, 30, 0);
    // A size of 1 here shows that Sent hands over what was sent since the previous call.
    sent = invtest::Sent(m_link);
    ASSERT_EQ(sent.size(), 1u);
    // 500 + 30 = 530 and 70 - 30 = 40. The earlier deposit is not in these totals: sending it did
    // not change the inventory's 500 and 70.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{122, 530, 40}));
    // A press with nothing to move does nothing (the character full: withdrawing cannot go).
    s_maxWithdraw = 0;
    s_maxDeposit = 0;
    Press(INV_ACCOUNT_WITHDRAW);
    Press(INV_ACCOUNT_DEPOSIT);
    EXPECT_TRUE(invtest::Sent(m_link).empty());
    // Character gold dragged in is taken only when a deposit can go.
    uint32_t accept = 0;
    FrameDragMsg query = {0, 0, 3, nullptr, reinterpret_cast<uintptr_t>(&accept), 0, 0};
    IFrameSend(m_window, FRAME_MSG_DRAG_QUERY, &query, nullptr);
    EXPECT_EQ(accept, 0u);
    // Nothing but the limit changes between the two queries, so the window has to ask the service
    // again each time. It accepts a drag by writing 5 through the pointer.
    s_maxDeposit = 9;
    IFrameSend(m_window, FRAME_MSG_DRAG_QUERY, &query, nullptr);
    EXPECT_EQ(accept, 5u);
}

TEST_F(InvAccount, AServerWithoutPanesGetsEveryPanePageDisabled) {
    ASSERT_TRUE(Open(0, true));
    const uint32_t pages = Child(INV_ACCOUNT_PAGES);
    ASSERT_TRUE(pages);
    for (int32_t page = 0; page < int32_t(INV_ACCOUNT_PANES); ++page)
        EXPECT_FALSE(CtlPageIsPageEnabled(pages, page)) << page;
    EXPECT_TRUE(CtlPageGetPageFrame(pages, int32_t(INV_ACCOUNT_MATERIAL_PAGE)));
}

TEST_F(InvAccount, PanesBeyondTheUnlockedAreDisabledAndTheMaterialTabWantsAnElement) {
    // Open makes six pane bags, but nothing in this test unlocks panes, so page 5 stays disabled:
    // having the bag is not enough.
    ASSERT_TRUE(Open(6, true));
    const uint32_t pages = Child(INV_ACCOUNT_PAGES);
    EXPECT_TRUE(CtlPageIsPageEnabled(pages, 0)) << "one pane is always unlocked";
    EXPECT_FALSE(CtlPageIsPageEnabled(pages, 5));
    EXPECT_FALSE(CtlPageIsPageEnabled(pages, 13)) << "a placeholder";
    m_world->Item(40, 23);
    uint32_t item = 40, accept = 0;
    FrameDragMsg query = {0, 0, INV_DRAG_ITEM, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
    // The page control keeps a page's tab under the complement of the page number, so ~0u further
    // down is the tab of the first pane.
    const uint32_t materialTab = FrameGetChild(pages, ~INV_ACCOUNT_MATERIAL_PAGE);
    ASSERT_TRUE(materialTab);
    IFrameSend(materialTab, FRAME_MSG_DRAG_QUERY, &query, nullptr);
    EXPECT_EQ(accept, 0u) << "an item of no element";
    IFrameSend(FrameGetChild(pages, ~0u), FRAME_MSG_DRAG_QUERY, &query, nullptr);
    EXPECT_EQ(accept, 5u);
    // The material bag: an item event for a slot it has not loaded reloads it.
    const uint32_t material = CtlPageGetPageFrame(pages, int32_t(INV_ACCOUNT_MATERIAL_PAGE));
    ASSERT_TRUE(material);
    const uint32_t far[4] = {invtest::OWNER, 40, INV_BAG_SLOT_MATERIAL, 400};
    FrameBroadcastMsg(ITEM_EVENT_PLACED, far, nullptr);
    EXPECT_TRUE(FrameIsValid(material));
}

// A material cell shows its element's icon and a tip, and its item leaves by a drag; the icon
// lists live while a cell does.
TEST_F(InvAccount, MaterialCellsShowTheirElementAndLetTheirItemBeDraggedOut) {
    EXPECT_EQ(InvElementIconList(0, true), 0u);
    EXPECT_EQ(InvElementIconList(4, false), 1u);
    EXPECT_EQ(InvElementIconList(0, false), 2u);
    InvElementSetTips(frtest::LogProc, frtest::LogProc);
    std::vector<uint32_t> shown; // elements with a cell
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e) {
        const ConstElementRow* row = ConstItemGetElement(e);
        // Picks elements whose kind has bit 0x4 clear and whose value is in range; the value
        // matters because it gives the cell's child code below.
        if (row && !(row->kind & 0x4) && row->value < ITEM_ELEMENTS)
            shown.push_back(e);
    }
    ASSERT_GE(shown.size(), 2u);
    const uint32_t held = shown[0], empty = shown[1];
    ASSERT_TRUE(Open(1, true));
    const uint32_t material =
        CtlPageGetPageFrame(Child(INV_ACCOUNT_PAGES), int32_t(INV_ACCOUNT_MATERIAL_PAGE));
    ASSERT_TRUE(material);
    EXPECT_TRUE(InvElementIconsOpen());
    m_world->Item(41, 23, 0, 7, {invtest::Code(ITEM_MOD_ELEMENT, held)});
    // The bag slot is the element's own number, while the cell's child code is the element row's
    // value plus 1. The two numberings may differ, hence the table lookups below.
    m_world->Place(41, INV_BAG_SLOT_MATERIAL, held);
    const uint32_t placed[4] = {invtest::OWNER, 41, INV_BAG_SLOT_MATERIAL, held};
    FrameBroadcastMsg(ITEM_EVENT_PLACED, placed, nullptr);
    const uint32_t heldCell = FrameGetChild(material, ConstItemGetElement(held)->value + 1);
    const uint32_t emptyCell = FrameGetChild(material, ConstItemGetElement(empty)->value + 1);
    ASSERT_TRUE(heldCell && emptyCell);
    CtlPageSetCurrent(Child(INV_ACCOUNT_PAGES), int32_t(INV_ACCOUNT_MATERIAL_PAGE));
    FrameSetRect(m_window, {0, 0}, {600, 500});
    Step();
    for (uint32_t cell : {heldCell, emptyCell}) {
        EXPECT_EQ(uictltest::Layer(cell, 8), "image") << "the element's icon beside the amount";
        EXPECT_TRUE(FrameHasTooltip(cell)) << "the item's tip, or the element's";
    }
    const auto mouse = [](uint32_t cell, uint32_t msg, float x) {
        const FrameMouseMsg m = {0, 0, x, 8, 1, 1, 0};
        IFrameSend(cell, msg, &m, nullptr);
    };
    mouse(emptyCell, FRAME_MSG_MOUSE_DOWN, 5);
    mouse(emptyCell, FRAME_MSG_MOUSE_MOVE, 15);
    EXPECT_FALSE(IFrameDragActive()) << "nothing to drag from an empty cell";
    mouse(emptyCell, FRAME_MSG_MOUSE_UP, 15);
    mouse(heldCell, FRAME_MSG_MOUSE_DOWN, 5);
    // The press was at x 5, so 6 is a move of 1 unit and starts nothing, while 15 is 10 units away
    // and starts the drag.
    mouse(heldCell, FRAME_MSG_MOUSE_MOVE, 6);
    EXPECT_FALSE(IFrameDragActive()) << "less than 3 units is still a click";
    mouse(heldCell, FRAME_MSG_MOUSE_MOVE, 15);
    EXPECT_TRUE(IFrameDragActive()) << "the held item leaves by a drag";
    FrameDragEnd();
    EXPECT_FALSE(IFrameDragActive());
    FrameDestroy(m_window);
    m_window = 0;
    EXPECT_FALSE(InvElementIconsOpen()) << "the lists go with the last cell";
    InvElementSetTips(nullptr, nullptr);
}

} // namespace invaccounttest
