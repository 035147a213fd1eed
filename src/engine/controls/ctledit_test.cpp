/*
 * Drives edit frames with simulated keys, characters and focus changes, then checks their text,
 * their notifications to the parent, the clipboard and the recorded draw lines. MakeEdit gives its
 * new edit the focus, so Type and Key reach the edit made last until a test moves the focus.
 * NotesOf hands over the notifications gathered since its last call, so its results depend on the
 * order of the calls. The last test needs no frame and works on the text buffer directly.
 */
#include <cmath>

#include "base/os/win32/osclip.h"
#include "engine/controls/ctleditbuf.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctledit_test {

namespace {

using namespace ctltest;

std::u16string Clipboard() {
    TArray<char16_t> text;
    return OsClipboardGetText(256, &text);
}

class CtlEdit : public ControlTest {
protected:
    // Each call makes a new parent and overwrites m_parent, so an earlier parent can't be reached
    // through the fixture any more. The focus set at the end already sends a FOCUS notification,
    // which a test has to read or throw away before it counts its own.
    uint32_t MakeEdit(uint32_t styles, float width = 200) {
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlEditProc, 0, nullptr);
        FrameSetRect(id, {0, 0}, {width, 24});
        Step();
        FrameSetFocus(id);
        return id;
    }
    // Characters arrive while a key is held, as the keyboard delivers them.
    void Type(const std::u16string& text) {
        for (char16_t c : text) {
            IFrameKeyDown({116, 0, 0});
            uint32_t record[3] = {c, 0, 0};
            IFrameKeyChar(record);
            IFrameKeyUp({116, 0, 0});
        }
    }
    std::u16string Text(uint32_t id) {
        char16_t buffer[256];
        CtlEditGetText(id, 256, buffer);
        return buffer;
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlEdit, StylesFilterTypedCharacters) {
    struct Case {
        uint32_t styles;
        const char16_t* typed;
        const char16_t* text;
    };
    // The first literal is split because a hex escape takes in every hex digit that follows:
    // written in one piece, \x01b would be the single character 0x1B. In the row with both case
    // styles each typed letter has the opposite case of the expected one, so a filter that left
    // any letter alone would fail.
    const Case cases[] = {
        {0,
         u"a\x01"
         u"b",
         u"a b"},                                                         // control characters
        {CTL_EDIT_STYLE_NUMERIC, u"a1b2", u"12"},                         //
        {CTL_EDIT_STYLE_ALPHA, u"a1b2", u"ab"},                           //
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC, u"a1-b", u"a1b"}, //
        {CTL_EDIT_STYLE_NO_WHITESPACE, u"a b\tc", u"abc"},                //
        {CTL_EDIT_STYLE_LOWERCASE, u"AbC", u"abc"},                       //
        {CTL_EDIT_STYLE_UPPERCASE, u"AbC", u"ABC"},                       //
        {CTL_EDIT_STYLE_LOWERCASE | CTL_EDIT_STYLE_UPPERCASE, u"hELLO wORLD", u"Hello World"},
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u" ab  cd",
         u"ab cd"}, // no leading or double
        {CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD, u"ab\tcd",
         u"ab cd"}, // a tab becomes a space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.typed));
        uint32_t id = MakeEdit(c.styles);
        Type(c.typed);
        EXPECT_EQ(Text(id), c.text);
        FrameDestroy(m_parent);
    }
    uint32_t words = MakeEdit(CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_MULTIWORD);
    Type(u"ab ");
    EXPECT_EQ(CtlEditGetTextLength(words), 2u) << "a trailing space is not counted";
    // MULTIWORD without ALPHA must stop at an assertion. A death test runs its statement in a
    // child process, so the frames of this process are not touched.
    EXPECT_DEATH(MakeEdit(CTL_EDIT_STYLE_MULTIWORD), "MULTIWORD");
}

TEST_F(CtlEdit, MaximumLengthCountsTheTerminator) {
    uint32_t id = MakeEdit(0);
    CtlEditSetMaxChars(id, 5);
    Type(u"abcde");
    EXPECT_EQ(Text(id), u"abcd");
    // The text is at its limit, four characters and the terminator. X gets in only because the
    // selected b and c count as room: a, X and d remain, one character below the limit.
    CtlEditSetSelection(id, 1, 3);
    Type(u"X");
    EXPECT_EQ(Text(id), u"aXd") << "a selection makes room";
    CtlEditSetText(id, u"123456789");
    EXPECT_EQ(Text(id), u"1234") << "a set text is cut too";
}

TEST_F(CtlEdit, SetTextFiltersWithoutNotifying) {
    uint32_t id = MakeEdit(CTL_EDIT_STYLE_NUMERIC);
    // Throws away the FOCUS notification left by MakeEdit, so that the list checked after
    // CtlEditSetText is empty only if the call itself notified nobody.
    NotesOf(id);
    CtlEditSetText(id, u"1a2");
    EXPECT_EQ(Text(id), u"12");
    EXPECT_TRUE(NotesOf(id).empty());
    Type(u"3");
    EXPECT_EQ(NotesOf(id), std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED});
}

TEST_F(CtlEdit, CursorAndWordMovement) {
    uint32_t id = MakeEdit(0);
    CtlEditSetText(id, u"hello world");
    struct Case {
        uint32_t key;
        uint32_t mods;
        const char16_t* afterTyping;
    };
    const Case cases[] = {
        {CTL_KEY_RIGHT, CTL_MOD_CTRL, u"hello |world"}, // from inside the first word
        {CTL_KEY_LEFT, CTL_MOD_CTRL, u"|hello world"},  // back to its start
        {CTL_KEY_END, 0, u"hello world|"},
        {CTL_KEY_HOME, 0, u"|hello world"},
    };
    // The cursor is not read directly: a bar is typed where it stands and shows up in the text.
    // This changes the text, so each round sets it again. Ctrl+Left starts at 6, just before
    // "world", and the other keys start at 2, inside "hello".
    for (const Case& c : cases) {
        CtlEditSetText(id, u"hello world");
        CtlEditSetSelection(id, c.key == CTL_KEY_LEFT ? 6 : 2, c.key == CTL_KEY_LEFT ? 6 : 2);
        Key(c.key, c.mods);
        Type(u"|");
        EXPECT_EQ(Text(id), c.afterTyping) << c.key;
    }
    CtlEditSetText(id, u"abc");
    Key(65, CTL_MOD_CTRL);
    Type(u"x");
    EXPECT_EQ(Text(id), u"x") << "Ctrl+A selects all";
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(Text(id), u"");
    CtlEditSetText(id, u"abc");
    Key(CTL_KEY_HOME);
    Key(CTL_KEY_RIGHT, CTL_MOD_SHIFT);
    Key(CTL_KEY_DELETE);
    EXPECT_EQ(Text(id), u"bc") << "Shift extends the selection, Delete removes it";
}

TEST_F(CtlEdit, ClipboardCopyCutAndPaste) {
    uint32_t id = MakeEdit(0);
    CtlEditSetText(id, u"copy me");
    // The cursor stands behind the other end here, at 4 with the selection at 0, so a selection
    // made in this direction has to copy the same four characters.
    CtlEditSetSelection(id, 4, 0);
    Key(67, CTL_MOD_CTRL);
    EXPECT_EQ(Clipboard(), u"copy");
    Key(88, CTL_MOD_CTRL);
    EXPECT_EQ(Text(id), u" me") << "cut";
    OsClipboardSetText(u"0123456789");
    // A maximum of 7 leaves six characters beside the terminator. " me" uses three of them, so
    // three of the ten pasted digits fit.
    CtlEditSetMaxChars(id, 7);
    Key(CTL_KEY_END);
    Key(86, CTL_MOD_CTRL);
    EXPECT_EQ(Text(id), u" me012") << "only the room is pasted";

    // The new edit takes the focus. The clipboard still holds the digits set above, and finding
    // them unchanged afterwards proves that neither Ctrl+C nor Ctrl+X wrote to it. Ctrl+A comes
    // first, so there is a selection that could have been copied.
    uint32_t password = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
    CtlEditSetText(password, u"secret");
    Key(65, CTL_MOD_CTRL);
    Key(67, CTL_MOD_CTRL);
    Key(88, CTL_MOD_CTRL);
    EXPECT_EQ(Clipboard(), u"0123456789") << "a password is never copied";
    EXPECT_EQ(Text(password), u"secret") << "nor cut";
    // Only what the next Step draws is searched. The quotes are part of the searched string, so it
    // matches exactly six stars, one for each letter of "secret".
    T().draws.clear();
    Step();
    bool stars = false;
    for (const std::string& line : T().draws)
        stars |= line.find("'******'") != std::string::npos;
    EXPECT_TRUE(stars) << "shown as stars";

    uint32_t hinted = MakeEdit(0);
    // The expected clipboard text differs from the string given here, so the copy has to take the
    // hint as it was answered, not as it was set.
    CtlEditSetHint(hinted, u"name");
    AnswerDecodes();
    Key(67, CTL_MOD_CTRL);
    EXPECT_EQ(Clipboard(), u"[name]") << "an empty edit copies its hint";
}

TEST_F(CtlEdit, KeysAndFocusNotifyTheParent) {
    uint32_t other = MakeAt(0, 500, 500, 10, 10);
    uint32_t id = MakeEdit(0);
    EXPECT_EQ(NotesOf(id), std::vector<uint32_t>{CTL_EDIT_NOTIFY_FOCUS});
    Key(CTL_KEY_ENTER);
    Key(CTL_KEY_PAD_ENTER);
    FrameKeyMsg escape = {CTL_KEY_ESCAPE, 0, 0};
    IFrameSend(id, FRAME_MSG_KEY_DOWN, &escape, nullptr);
    EXPECT_EQ(NotesOf(id), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ENTER,
                                                  CTL_EDIT_NOTIFY_ESCAPE}));
    CtlEditSetText(id, u"abc");
    FrameSetFocus(other);
    FrameSetFocus(id);
    Type(u"z");
    EXPECT_EQ(Text(id), u"z") << "gaining the focus selects all";
    FrameSetFocus(other);
    // The edit lost, gained and lost the focus since the last NotesOf, so only the newest
    // notification is compared.
    EXPECT_EQ(NotesOf(id).back(), CTL_EDIT_NOTIFY_UNFOCUS);
    CtlEditSetReadOnly(id, 1);
    // Regaining the focus selects the whole text, so without the read-only state q would replace
    // the z and Backspace would delete it.
    FrameSetFocus(id);
    Type(u"q");
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(Text(id), u"z") << "read-only";
    // The text is one character long, so a cursor at 5 lies outside it and must stop at the
    // assertion that names the cursor index.
    EXPECT_DEATH(CtlEditSetSelection(id, 5, 0), "selection.cursorIndex");
}

TEST_F(CtlEdit, LongTextScrollsInStepsOf80) {
    uint32_t id = MakeEdit(0, 100);
    CtlEditSetText(id, u"abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz");
    CtlEditSetSelection(id, 30, 30);
    T().draws.clear();
    Step();
    std::string origin;
    // The scroll position is read from the drawing: the loop keeps the number between " at " and
    // the next comma of the last text line. A line with " at -80," gives "-80".
    for (const std::string& line : T().draws) {
        if (line.rfind("text", 0) == 0)
            origin = line.substr(line.find(" at ") + 4,
                                 line.find(',', line.find(" at ")) - line.find(" at ") - 4);
    }
    ASSERT_FALSE(origin.empty());
    float x = std::stof(origin);
    EXPECT_LT(x, 0) << "the cursor is in view";
    // The sign is turned because x is negative when scrolled. Multiples of 80 of this size are
    // exact in a float, so the remainder can be compared with 0.
    EXPECT_EQ(std::fmod(-x, 80.0f), 0) << "scrolled in steps of 80: " << x;
    // 53 is the length of the text, 26 + 1 + 26, so the cursor goes to its very end and the origin
    // must move further left.
    CtlEditSetSelection(id, 53, 53);
    T().draws.clear();
    Step();
    for (const std::string& line : T().draws) {
        if (line.rfind("text", 0) == 0) {
            EXPECT_LT(std::stof(line.substr(line.find(" at ") + 4)), x) << "further along";
        }
    }
}

TEST(CtlEditText, GivenUpUnitsAreZeroed) {
    CEditText text;
    text.Assign(u"secret", 6);
    // Erase works inside the same block, so this pointer stays good across it and shows what is
    // left behind the new end. Of the six letters two stay, and units 2 to 7 must read 0, the
    // terminator among them.
    const char16_t* data = text.Chars();
    text.Erase(2, 4);
    EXPECT_EQ(std::u16string(data, 2), u"se");
    for (uint32_t i = 2; i < 8; ++i)
        EXPECT_EQ(data[i], 0) << "erased units are zeroed: " << i;
    text.Assign(u"password", 8);
    text.Wipe();
    for (uint32_t i = 0; i < text.Capacity(); ++i)
        ASSERT_EQ(text.Chars()[i], 0) << i;
    EXPECT_EQ(text.Length(), 0u);
    // 300 units don't fit the first block, so this Insert has to move the text to a larger one.
    std::u16string big(300, u'x');
    text.Insert(0, big.c_str(), 300);
    EXPECT_EQ(text.Length(), 300u);
    EXPECT_EQ(text.At(300), 0) << "terminated after growing";
}

} // namespace

} // namespace ctledit_test
