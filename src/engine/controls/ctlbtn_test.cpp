/*
 * Drives real button frames through simulated mouse and key input and checks the notifications,
 * key registrations, draw records and measured sizes that result. The fixture gives each test a
 * parent frame, under which MakeBtn creates the buttons. Tests call Step before input or before
 * looking at the draw records, and clear those records first so that only the new ones count.
 * NotesOf yields just the notifications since its last call, so each check covers the actions
 * since the one before. In its lists 6 is a click, 7 checked and 8 unchecked.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlbtn_test {

namespace {

using namespace ctltest;

class CtlBtn : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        m_parent = MakeParent();
    }
    // Each button is 40 wide and 20 high, so those placed 50 apart don't overlap and a click at
    // (10, 10) hits the one at x = 0. Siblings stand in order of creation, which the radio groups
    // depend on.
    uint32_t MakeBtn(uint32_t styles, float x = 0, const char16_t* coded = nullptr,
                     uint32_t code = 0) {
        uint32_t id = FrameCreate(m_parent, styles, code, CtlBtnProc,
                                  reinterpret_cast<uintptr_t>(coded), nullptr);
        FrameSetRect(id, {x, 0}, {40, 20});
        return id;
    }
    size_t Registrations(uint32_t id) { return FrameLookup(id)->keyRegister.size(); }
    // Takes what lies between the first and the last quote of each text record, so a label that
    // contains a quote itself stays whole.
    std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const std::string& line : T().draws) {
            if (line.rfind("text", 0) == 0)
                out.push_back(
                    line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1));
        }
        return out;
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlBtn, CheckBoxClickedTwice) {
    uint32_t box = MakeBtn(CTL_BTN_STYLE_CHECKBOX);
    Step();
    Click(10, 10);
    EXPECT_EQ(NotesOf(box), (std::vector<uint32_t>{7, 6}));
    EXPECT_TRUE(CtlBtnIsChecked(box));
    Click(10, 10);
    EXPECT_EQ(NotesOf(box), (std::vector<uint32_t>{8, 6}));
    CtlBtnSetChecked(box, 1);
    EXPECT_TRUE(NotesOf(box).empty()) << "setting the state never notifies";
    // Paints what the earlier changes left pending, so that a quad found later can only come from
    // the repeated call.
    Step();
    T().draws.clear();
    CtlBtnSetChecked(box, 1);
    Step();
    for (const std::string& line : T().draws)
        EXPECT_NE(line.rfind("quad", 0), 0u) << "the same state repaints nothing: " << line;
}

// The row forms three groups: r1 to r3, r4 with r5, and r6 alone behind the plain frame.
TEST_F(CtlBtn, RadioGroupsEndAtGroupStartsAndOtherFrames) {
    uint32_t r1 = MakeBtn(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP, 0);
    uint32_t r2 = MakeBtn(CTL_BTN_STYLE_RADIO, 50);
    uint32_t r3 = MakeBtn(CTL_BTN_STYLE_RADIO, 100);
    uint32_t r4 = MakeBtn(CTL_BTN_STYLE_RADIO | CTL_BTN_STYLE_GROUP, 150);
    uint32_t r5 = MakeBtn(CTL_BTN_STYLE_RADIO, 200);
    MakeAt(m_parent, 250, 0, 10, 10); // not a button
    uint32_t r6 = MakeBtn(CTL_BTN_STYLE_RADIO, 300);
    // Setting the state leaves the rest of the group alone, so r1 and r3 can both start out
    // checked.
    for (uint32_t id : {r1, r3, r4, r6})
        CtlBtnSetChecked(id, 1);
    CtlBtnClick(r2);
    EXPECT_EQ(NotesOf(r2), (std::vector<uint32_t>{7, 6}));
    EXPECT_FALSE(CtlBtnIsChecked(r1));
    EXPECT_FALSE(CtlBtnIsChecked(r3));
    EXPECT_TRUE(CtlBtnIsChecked(r4)) << "the next group start bounds the group";
    CtlBtnClick(r5);
    // r4 starts the group of r5 and is part of it, so the walk back clears it before stopping.
    EXPECT_FALSE(CtlBtnIsChecked(r4));
    EXPECT_TRUE(CtlBtnIsChecked(r2));
    EXPECT_TRUE(CtlBtnIsChecked(r6)) << "a frame that is not a button bounds the group";
    CtlBtnClick(r5);
    EXPECT_EQ(NotesOf(r5), (std::vector<uint32_t>{7, 6, 6})) << "a checked radio only clicks";
}

TEST_F(CtlBtn, PressDragAndReleaseDecideTheClick) {
    uint32_t btn = MakeBtn(0);
    Step();
    Press(10, 10);
    EXPECT_TRUE(CtlBtnIsPushed(btn));
    CtlBtnClick(btn);
    EXPECT_TRUE(NotesOf(btn).empty()) << "a click message while held does nothing";
    // The last argument is the button state; 1 means the left button is still held, without which
    // the move would be ignored.
    MoveTo(100, 100, 1);
    EXPECT_FALSE(CtlBtnIsPushed(btn));
    Release(100, 100);
    EXPECT_TRUE(NotesOf(btn).empty()) << "released outside: no click";
    Press(10, 10);
    MoveTo(100, 100, 1);
    MoveTo(12, 12, 1);
    Release(12, 12);
    EXPECT_EQ(NotesOf(btn), std::vector<uint32_t>{6}) << "dragged back in: clicks on release";

    uint32_t onPress = MakeBtn(CTL_BTN_STYLE_ON_PRESS, 100);
    Step();
    Press(110, 10);
    EXPECT_EQ(NotesOf(onPress), std::vector<uint32_t>{6});
    // The click came with the press, so the release must not add a second one.
    Release(110, 10);
    EXPECT_TRUE(NotesOf(onPress).empty());
}

TEST_F(CtlBtn, DisabledButtonsRaiseNothing) {
    uint32_t btn = MakeBtn(CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_CANCEL);
    Step();
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_PAD_ENTER);
    EXPECT_EQ(NotesOf(btn), (std::vector<uint32_t>{6, 6}))
        << "Enter and keypad Enter are its hot keys";
    EXPECT_EQ(Registrations(btn), 4u) << "Enter, keypad Enter, Space and Escape";
    FrameEnable(btn, 0);
    CtlBtnClick(btn);
    Key(CTL_KEY_ENTER);
    Click(10, 10);
    EXPECT_TRUE(NotesOf(btn).empty());
}

// With style 0 a button registers no keys of its own, so the count comes from the label alone: two
// registrations for a usable letter or digit, otherwise none.
TEST_F(CtlBtn, HotLettersComeFromTheShownLabel) {
    struct Case {
        const char16_t* label;
        size_t registrations;
    };
    const Case cases[] = {
        {u"Ba_sic", 2}, {u"End_", 0}, {u"a_.b", 0}, {u"_\u00C0", 0}, {u"_7", 2}, {u"none", 0},
    };
    for (const Case& c : cases) {
        uint32_t btn = MakeBtn(0);
        CtlBtnSetPlainText(btn, c.label);
        EXPECT_EQ(Registrations(btn), c.registrations) << Narrow(c.label);
        FrameDestroy(btn);
    }
    uint32_t btn = MakeBtn(0);
    CtlBtnSetPlainText(btn, u"Ba_sic");
    // The key code is that of the capital letter, although the label has a small s.
    Key(83); // S
    EXPECT_EQ(NotesOf(btn), std::vector<uint32_t>{6});
    CtlBtnSetPlainText(btn, u"other");
    Key(83);
    EXPECT_TRUE(NotesOf(btn).empty()) << "the old letter is unregistered";
}

TEST_F(CtlBtn, CodedLabelsDecodeAgainOnALanguageChange) {
    uint32_t btn = MakeBtn(0, 0, u"abc");
    Step();
    T().draws.clear();
    // Stands in for the decoder and answers each pending request with the coded text in brackets,
    // so the label drawn can be told from the coded text.
    AnswerDecodes();
    Step();
    EXPECT_EQ(Texts(), std::vector<std::string>{"[abc]"});
    IFrameBroadcast(FRAME_MSG_FONT_SET, nullptr, nullptr);
    // A single entry shows that the answered request is gone and that the broadcast raised just
    // one new one.
    ASSERT_EQ(T().coded.size(), 1u);
    EXPECT_EQ(Narrow(T().coded[0].c_str()), "abc") << "the coded text is kept and decoded again";
    AnswerDecodes();
    // Built again rather than taken back from the frame system's pool, so the build shows.
    IFrameTextPoolFlush();
    T().draws.clear();
    Step();
    EXPECT_EQ(Texts(), std::vector<std::string>{"[abc]"});
    float period = 0.5f;
    // The first call hides the label at once, so no time has to pass before the check.
    CtlBtnBlink(btn, &period);
    T().draws.clear();
    Step();
    EXPECT_TRUE(Texts().empty()) << "the blink phase hides the label";
}

TEST_F(CtlBtn, MeasuresTheLabelToAMinimumWidth) {
    // Bits 0x200000 select the multiple 4.5. The label is two letters long so that the minimum
    // decides the width. With a text height of 20 the button would measure 90 + 8 = 98 by 28, as
    // the insets add 4 on each side.
    uint32_t btn = MakeBtn(0x200000);
    CtlBtnSetPlainText(btn, u"Ab");
    FrameRectF all = {0, 0, 100000, 100000};
    FramePoint text =
        FrameMeasureText(btn, u"Ab", -1, &all, FRAME_TEXT_SINGLE_LINE, -1, 0, nullptr);
    ASSERT_GT(text.y, 0);
    FramePoint size = FrameMeasure(btn, {0, 0});
    EXPECT_FLOAT_EQ(size.x, text.y * 4.5f + 8) << "4.5 heights and the insets";
    EXPECT_FLOAT_EQ(size.y, text.y + 8);
}

} // namespace

} // namespace ctlbtn_test
