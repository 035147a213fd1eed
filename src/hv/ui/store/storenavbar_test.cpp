/*
 * Drives the store's navigation bar and its cart panel through the shop cart, with an account that
 * may buy the entries used. The tests change the cart by direct calls, by typing into a line's
 * quantity edit or by raising button notifications, then read back the cart, the frames' enabled
 * state and the notes the parent collected. The panel's movement needs rendered steps, while glow
 * and enabled state are checked straight after the change.
 */
#include "hv/ui/store/storenavbar.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::StoreTest;

class StoreNavBar : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        storetest::SetAccount(1, 0); // chapter 1 owned: the extras below may be bought
        m_parent = MakeParent();
    }
    // Panel and Glowing look their frames up through m_bar, so a test calls this before using
    // them.
    uint32_t MakeBar() {
        m_bar = FrameCreate(m_parent, 0, 16, StoreNavBarProc, 0, nullptr);
        FrameSetRect(m_bar, {0, 700}, {600, 32});
        return m_bar;
    }
    uint32_t Panel() const { return FrameGetChild(m_bar, STORE_NAVBAR_PANEL); }
    // Walks the panel's frame list from its first item, asking for the item after the last code
    // found. The walk ends early once a search yields 0, so index 0 costs one search and index 1
    // two.
    uint32_t Line(uint32_t panel, uint32_t index) const {
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(StoreCartPanelList(panel), CTL_FRAMELIST_FIRST, 0, &item, &code);
        for (uint32_t i = 0; i < index && item; ++i)
            CtlFrameListFindItem(StoreCartPanelList(panel), CTL_FRAMELIST_AFTER, code, &item,
                                 &code);
        return item;
    }
    static uint32_t Edit(uint32_t line) {
        return FrameGetChild(FrameGetChild(line, STORE_LINE_QUANTITY), 0);
    }
    // The edit is emptied first, so the typed text replaces the shown quantity instead of being
    // added to it.
    static void Type(uint32_t edit, const char16_t* text) {
        CtlEditSetText(edit, u"");
        storetest::TypeInto(edit, text);
    }
    static std::u16string EditText(uint32_t edit) { return storetest::EditTextOf(edit); }
    void Render(int frames) {
        for (int i = 0; i < frames; ++i)
            Step(50);
    }
    // Step(0) runs before the rectangle is read; the value is the panel's y in its parent, -61
    // while closed.
    float PanelY() {
        FramePoint pos = {}, size = {}, parent = {};
        Step(0);
        FrameGetRect(Panel(), &pos, &size, &parent, nullptr);
        return pos.y;
    }
    // The glow has no state to query, so it is inferred: the cart button counts as glowing while
    // it is registered for render messages.
    bool Glowing() {
        return IFrameIsRegistered(FrameLookup(FrameGetChild(m_bar, STORE_NAVBAR_CART)),
                                  FRAME_MSG_RENDER_ALL);
    }

    uint32_t m_parent = 0;
    uint32_t m_bar = 0;
};

TEST_F(StoreNavBar, TheFirstLineOpensThePanelAndTheLastClosesIt) {
    MakeBar();
    Render(5);
    EXPECT_FLOAT_EQ(PanelY(), -61);
    EXPECT_FALSE(Glowing());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(m_bar, STORE_NAVBAR_CHECKOUT)));
    StoreShopCartAdd(37);
    EXPECT_TRUE(Glowing());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(m_bar, STORE_NAVBAR_CHECKOUT)));
    Render(60);
    // Opening moves the panel by 370, from -61 to -431; the 60 steps of 50 give it time to arrive
    // within the tolerance of 1.
    EXPECT_NEAR(PanelY(), -61 - 370, 1.0f);
    StoreShopCartRemove(37);
    EXPECT_FALSE(Glowing());
    Render(60);
    EXPECT_NEAR(PanelY(), -61, 1.0f);
}

TEST_F(StoreNavBar, TypedQuantitiesAreCappedAndZeroKeepsTheLine) {
    MakeBar();
    StoreShopCartAdd(37); // at most 4
    const uint32_t line = Line(Panel(), 0);
    ASSERT_NE(line, 0u);
    const uint32_t checkout = FrameGetChild(Panel(), STORE_PANEL_CHECKOUT);
    EXPECT_TRUE(FrameIsEnabled(checkout));
    Type(Edit(line), u"0");
    EXPECT_EQ(StoreShopCartGetQuantity(37), 0u);
    // Index 0 rather than -1 shows that the entry is still in the cart although its quantity is 0;
    // that zero alone makes the cart not ready.
    EXPECT_EQ(StoreShopCartFind(37), 0);
    EXPECT_EQ(StoreCartIsReady(), 0u);
    EXPECT_FALSE(FrameIsEnabled(checkout));
    Type(Edit(line), u"99");
    EXPECT_EQ(StoreShopCartGetQuantity(37), 4u);
    EXPECT_TRUE(FrameIsEnabled(checkout));
    // The edit is given the stored quantity to show; showing it sets nothing again.
    const std::u16string shown = TextEncodeParams(4, TEXT_PARAM_NUM1, 4u, 0u);
    EXPECT_EQ(frtest::T().coded.back(), shown);
    // Answers the pending text decodes, so the edit receives its "4"; the quantity must still be 4
    // afterwards.
    frtest::AnswerDecodes();
    EXPECT_EQ(StoreShopCartGetQuantity(37), 4u);
}

TEST_F(StoreNavBar, AngleBracketsNeverReachTheQuantity) {
    MakeBar();
    StoreShopCartAdd(37);
    const uint32_t edit = Edit(Line(Panel(), 0));
    Type(edit, u"<2>");
    EXPECT_EQ(EditText(edit), u"2");
}

// A removed line fades with its controls disabled: a late click or digit reaches no entry.
TEST_F(StoreNavBar, ALeavingLineTakesNoMoreInput) {
    MakeBar();
    StoreShopCartAdd(37);
    StoreShopCartAdd(38);
    const uint32_t line = Line(Panel(), 0);
    const uint32_t remove = FrameGetChild(line, STORE_LINE_REMOVE);
    // Notification 6 stands for a click on the remove button. The cart drops the entry at once,
    // while the line's frame outlives it.
    FrameNotify(remove, 6, 0, 0);
    EXPECT_EQ(StoreShopCartFind(37), -1);
    ASSERT_TRUE(FrameIsValid(line)); // still fading
    EXPECT_FALSE(FrameIsEnabled(remove));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(line, STORE_LINE_QUANTITY)));
    FrameNotify(remove, 6, 0, 0); // a late click: logged and ignored by the cart
    // Entry 38 has moved up to index 0, so finding it there shows that the second click did not
    // hit the entry that took the removed one's place.
    EXPECT_EQ(StoreShopCartFind(38), 0);
}

TEST_F(StoreNavBar, AReadOnlyPanelReportsEveryChangeWithoutButtons) {
    // Created directly under the parent instead of inside a bar, so its own notifications land in
    // m_notes with the panel as the child.
    const uint32_t panel =
        FrameCreate(m_parent, STORE_PANEL_READ_ONLY | 768, 3, StoreCartPanelProc, 0, nullptr);
    EXPECT_EQ(FrameGetChild(panel, STORE_PANEL_CHECKOUT), 0u);
    EXPECT_EQ(FrameGetChild(panel, STORE_PANEL_CLOSE), 0u);
    StoreShopCartAdd(37);
    StoreShopCartAdd(38);
    StoreShopCartRemove(37);
    std::vector<uintptr_t> reported;
    for (const auto& note : m_notes) {
        if (note.child == panel && note.id == STORE_PANEL_NOTIFY_HAS_LINES)
            reported.push_back(note.param1);
    }
    // One report per cart change: two additions and a removal. The last is still 1 because entry
    // 38 keeps a line in the panel.
    EXPECT_EQ(reported, (std::vector<uintptr_t>{1, 1, 1}));
    EXPECT_TRUE(FrameTestStyles(Line(panel, 0), STORE_PANEL_READ_ONLY));
}

TEST_F(StoreNavBar, ThePanelShowsTheCartItFindsAndTheButtonsRaiseCheckoutAndExit) {
    // The cart is filled before the bar exists, so the line can't come from a change seen later.
    StoreShopCartAdd(37);
    MakeBar();
    EXPECT_NE(Line(Panel(), 0), 0u);
    FrameNotify(FrameGetChild(Panel(), STORE_PANEL_CHECKOUT), 6, 0, 0);
    FrameSendMsg(m_bar, STORE_NAVBAR_MSG_PRESS_EXIT, nullptr, nullptr);
    std::vector<uint32_t> raised;
    for (const auto& note : m_notes) {
        // Keeps just what the bar itself raises: the click on the panel's checkout button must
        // come out as the bar's own notification, ahead of the exit.
        if (note.child == m_bar)
            raised.push_back(note.id);
    }
    EXPECT_EQ(raised,
              (std::vector<uint32_t>{STORE_NAVBAR_NOTIFY_CHECKOUT, STORE_NAVBAR_NOTIFY_EXIT}));
}

} // namespace
