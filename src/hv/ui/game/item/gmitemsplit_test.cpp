// The stack-split window on the frame test kit, over a recording item world: the number typed
// or stepped stays within the stack, OK answers the parent, and the window follows its stack.
#include "hv/ui/game/item/gmitemsplit.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/item/gmitemhelpers.h"

namespace gmitemsplittest {

constexpr uint32_t ITEM = 55;

// Kept outside the fixture because the quantity lambda captures nothing; a test changes it to act
// out a stack that shrank on the server.
uint32_t s_stack = 12;

// Puts a real split window under a test parent and swaps in an item world in which ITEM alone has
// a quantity. What the window tells its parent is read from m_notes.
class GmItemSplit : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        s_stack = 12;
        m_items = GmItemGetWorld();
        m_items.quantity = [](uint32_t item) { return item == ITEM ? s_stack : 0u; };
        // m_items is a fixture member so that the address given here stays valid until TearDown
        // passes null.
        GmItemSetWorldForTest(&m_items);
        m_parent = MakeParent();
    }
    void TearDown() override {
        GmItemSetWorldForTest(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t Open() {
        // The record is a local: OnCreate copies the item id and hands the texts to the children
        // while FrameCreate is still running.
        const GmItemSplitParams params = {ITEM, u"ok", u"prompt"};
        m_window = FrameCreate(m_parent, 0, 9, GmItemSplitProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
        return m_window;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // Sends the window the message a child's notification would cause, so a test needs no mouse or
    // keyboard.
    void Notify(uint32_t code, uint32_t notifyId) {
        const FrameNotifyMsg msg = {Child(code), code, notifyId, 0, 0};
        IFrameSend(m_window, FRAME_MSG_CHILD_NOTIFY, &msg, nullptr);
    }
    void Type(const char16_t* text) {
        CtlEditSetText(Child(GM_ITEM_SPLIT_EDIT_VALUE), text);
        Notify(GM_ITEM_SPLIT_EDIT_VALUE, CTL_EDIT_NOTIFY_CHANGED);
    }
    std::u16string Shown() const {
        char16_t text[16] = {};
        CtlEditGetText(Child(GM_ITEM_SPLIT_EDIT_VALUE), 16, text);
        return text;
    }
    bool OkEnabled() const { return FrameIsEnabled(Child(GM_ITEM_SPLIT_BTN_OK)) != 0; }

    GmItemWorld m_items = {};
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
};

TEST_F(GmItemSplit, OpensWithOneOfTheStack) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Shown(), u"1");
    EXPECT_TRUE(OkEnabled());
    for (uint32_t code = GM_ITEM_SPLIT_TXT_PROMPT; code <= GM_ITEM_SPLIT_BTN_CANCEL; ++code)
        EXPECT_NE(Child(code), 0u) << "child " << code;
}

// The rows share one window and build on each other: 13 is refused and shows the 12 of the row
// before, and 99999999 falls back to the 5 left by 5x. Changing the order changes the expected
// texts.
TEST_F(GmItemSplit, TypedNumbersAreDecimalAndStayWithinTheStack) {
    struct Case {
        const char16_t* typed;
        const char16_t* shown;
        bool ok;
    } cases[] = {
        {u"010", u"10", true}, // a leading zero is no octal prefix
        {u"09", u"9", true},       {u"12", u"12", true}, {u"13", u"12", true}, // above: kept
        {u"0", u"", false},        {u"", u"", false},    {u"5x", u"5", true},
        {u"99999999", u"5", true},
    };
    ASSERT_TRUE(Open());
    for (const Case& c : cases) {
        Type(c.typed);
        EXPECT_EQ(Shown(), c.shown)
            << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
        EXPECT_EQ(OkEnabled(), c.ok);
    }
}

// The window opens with 1 in a stack of 12, so a step down would give 0 and a step up from Max
// would give 13; both leave the number alone.
TEST_F(GmItemSplit, TheSpinnerStepsBetweenOneAndTheStack) {
    ASSERT_TRUE(Open());
    Notify(GM_ITEM_SPLIT_SPINNER, UI_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(Shown(), u"1") << "stepped below one";
    Notify(GM_ITEM_SPLIT_SPINNER, UI_SPINNER_NOTIFY_UP);
    EXPECT_EQ(Shown(), u"2");
    Notify(GM_ITEM_SPLIT_BTN_MAX, CTL_BTN_NOTIFY_CLICK);
    EXPECT_EQ(Shown(), u"12");
    Notify(GM_ITEM_SPLIT_SPINNER, UI_SPINNER_NOTIFY_UP);
    EXPECT_EQ(Shown(), u"12") << "stepped above the stack";
}

TEST_F(GmItemSplit, OkAnswersTheParentAndCancelDoesNot) {
    ASSERT_TRUE(Open());
    Type(u"7");
    const GmItemSplitTarget target = {3, 4};
    FrameSendMsg(m_window, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    GmItemSplitTarget read = {};
    FrameSendMsg(m_window, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &read);
    EXPECT_EQ(read.bagSlot, 3);
    EXPECT_EQ(read.slot, 4u);
    Notify(GM_ITEM_SPLIT_BTN_OK, CTL_BTN_NOTIFY_CLICK);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, GM_ITEM_SPLIT_NOTIFY_CHOSEN);
    EXPECT_EQ(m_notes[0].param1, ITEM);
    EXPECT_EQ(m_notes[0].param2, 7u);
    EXPECT_FALSE(FrameIsValid(m_window)) << "OK left the window open";

    // Clears the note from OK, so an empty list after Cancel means that Cancel sent nothing.
    m_notes.clear();
    ASSERT_TRUE(Open());
    Notify(GM_ITEM_SPLIT_BTN_CANCEL, CTL_BTN_NOTIFY_CLICK);
    EXPECT_TRUE(m_notes.empty());
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(GmItemSplit, TheWindowFollowsItsStack) {
    ASSERT_TRUE(Open());
    Type(u"10");
    s_stack = 5;
    // The stack is already 5 here, so a handler that ignored the id would lower the value too
    // early.
    const uint32_t other = ITEM + 1;
    FrameSendMsg(m_window, ITEM_EVENT_ITEM_CHANGED, &other, nullptr);
    EXPECT_EQ(Shown(), u"10") << "another item's change moved the value";
    FrameSendMsg(m_window, ITEM_EVENT_ITEM_CHANGED, &ITEM, nullptr);
    EXPECT_EQ(Shown(), u"5") << "the value stayed above the shrunk stack";
    // The item id has to be the second word, where the window looks for it.
    const uint32_t unplaced[4] = {1, ITEM, 2, 3};
    FrameSendMsg(m_window, ITEM_EVENT_UNPLACED, unplaced, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window)) << "the window outlived its item";

    // A stack that is gone by the time the window opens: nothing to split.
    s_stack = 1;
    // The return value is not tested because a stack of 1 makes OnCreate destroy the window during
    // creation.
    Open();
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST(GmItemSplitCount, ParsesDecimalDigits) {
    EXPECT_EQ(GmItemSplitParseCount(u"010"), 10u);
    EXPECT_EQ(GmItemSplitParseCount(u"0x1F"), 0u);
    EXPECT_EQ(GmItemSplitParseCount(u"4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(GmItemSplitParseCount(u"99999999999"), 0xFFFFFFFFu);
}

} // namespace gmitemsplittest
