/*
 * Drives a multiline edit control with key presses and wheel turns, then reads back its cursor
 * offset, scroll bar, text length and notifications. Each case builds its edit through MakeEdit,
 * whose height is given in lines, so the case decides whether the text fits or must scroll. Press
 * steps the frame system after each key, so the checks that follow it see the settled state.
 * Cursor offsets count characters from the start of the whole text, line feeds included.
 */
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctleditml_test {

namespace {

using namespace ctltest;

class CtlEditMl : public ControlTest {
protected:
    uint32_t MakeEdit(const char16_t* text, float lines) {
        m_parent = MakeParent();
        uint32_t edit = FrameCreate(m_parent, CTL_EDIT_STYLE_MULTILINE, 1, CtlEditProc, 0, nullptr);
        // The height is computed from the edit's own font, with a gap of 2 between lines: 3 lines
        // need 3 * h + 4 + 8.
        const float h = FrameGetFontHeight(edit);
        // Client height for that many lines inside the edit's insets of 4.
        FrameSetRect(edit, {100, 100}, {300, lines * h + (lines - 1) * 2 + 8});
        FrameSetFocus(edit); // selects everything there is: before the text
        CtlEditSetText(edit, text);
        Step();
        return edit;
    }
    static uint32_t Cursor(uint32_t edit) {
        ICtlEditState state = {};
        FrameSendMsg(edit, ICTL_EDIT_MSG_GET_STATE, nullptr, &state);
        return state.cursor;
    }
    static uint32_t Bar(uint32_t edit) { return FrameGetChild(edit, 0); }
    void Press(uint32_t key) {
        Key(key);
        Step();
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlEditMl, ShortTextFitsAndTheBarShowsEveryLine) {
    uint32_t edit = MakeEdit(u"one\ntwo\nthree", 6);
    ASSERT_TRUE(Bar(edit));
    EXPECT_EQ(CtlScrollGetPageSize(Bar(edit)), 3u);
    CtlScrollRange range = CtlScrollGetRange(Bar(edit));
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 2);
    EXPECT_EQ(Cursor(edit), 0u) << "a new text puts the cursor at its start";
    Press(CTL_KEY_PAGE_UP);
    EXPECT_EQ(Cursor(edit), 0u) << "Page Up at the start does nothing";
    // End goes to 3 and the two Downs keep column 3, reaching 7 and then 11, so a second End is
    // needed to reach 13.
    Press(CTL_KEY_END);
    Press(CTL_KEY_DOWN);
    Press(CTL_KEY_DOWN);
    Press(CTL_KEY_END);
    EXPECT_EQ(Cursor(edit), 13u) << "the end of the last line";
    Press(CTL_KEY_PAGE_DOWN);
    EXPECT_EQ(Cursor(edit), 13u) << "Page Down at the end does nothing";
    Press(CTL_KEY_HOME);
    EXPECT_EQ(Cursor(edit), 8u) << "the start of its line";
}

TEST_F(CtlEditMl, UpAndDownKeepTheRememberedColumn) {
    // The lines start at 0, 15 and 18, so column 14 is offset 14 on the first line and 18 + 14 =
    // 32 on the third.
    uint32_t edit = MakeEdit(u"long line here\nab\nlong line here", 6);
    Press(CTL_KEY_END);
    EXPECT_EQ(Cursor(edit), 14u);
    Press(CTL_KEY_DOWN);
    EXPECT_EQ(Cursor(edit), 17u) << "the end of the short line";
    Press(CTL_KEY_DOWN);
    EXPECT_EQ(Cursor(edit), 32u) << "back at the remembered column on the long line";
    Press(CTL_KEY_UP);
    Press(CTL_KEY_UP);
    EXPECT_EQ(Cursor(edit), 14u);
    Press(CTL_KEY_UP);
    EXPECT_EQ(Cursor(edit), 14u) << "nothing above the first line";
}

TEST_F(CtlEditMl, LongTextScrollsByWheelBarAndCursor) {
    uint32_t edit = MakeEdit(u"1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 3);
    EXPECT_EQ(CtlScrollGetPageSize(Bar(edit)), 1u);
    EXPECT_EQ(CtlScrollGetRange(Bar(edit)).max, 7) << "the last page starts at line 8 of 10";
    EXPECT_EQ(CtlScrollGetPos(Bar(edit)), 0);
    FrameRectF at = FrameGetScreenRect(edit);
    Wheel(-120, (at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2);
    Step();
    EXPECT_EQ(CtlScrollGetPos(Bar(edit)), 1) << "turned towards the user: one more line below";
    Wheel(120, (at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2);
    Step();
    EXPECT_EQ(CtlScrollGetPos(Bar(edit)), 0);
    for (int i = 0; i < 5; ++i)
        Press(CTL_KEY_DOWN);
    EXPECT_EQ(Cursor(edit), 10u) << "line 6";
    EXPECT_EQ(CtlScrollGetPos(Bar(edit)), 3) << "the window follows the cursor";
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(CtlEditGetTextLength(edit), 21u) << "Enter types a line feed";
    std::vector<uint32_t> notes = NotesOf(edit);
    EXPECT_NE(std::find(notes.begin(), notes.end(), CTL_EDIT_NOTIFY_ENTER), notes.end());
}

} // namespace

} // namespace ctleditml_test
