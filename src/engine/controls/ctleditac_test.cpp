/*
 * Drives an autocomplete edit that holds three names through focus, keys and a mouse click, and
 * compares its text with the state of its candidate list. Items are addressed by code, which
 * follows the order of the names in the first block. Each test calls AnswerAsIs once the list is
 * open and before it checks which items are shown, since the items are matched when their text is
 * answered.
 */
#include "engine/controls/ctlint.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctleditac_test {

namespace {

using namespace ctltest;

const char16_t NAMES[] = u"Anna\0Anne\0Bob\0"; // codes 0, 1 and 2

class CtlEditAc : public ControlTest {
protected:
    uint32_t MakeEdit(uint32_t styles) {
        m_parent = MakeParent();
        uint32_t edit = FrameCreate(m_parent, styles, 1, CtlEditAutocompleteProc, 0, nullptr);
        FrameSetRect(edit, {100, 400}, {200, 24});
        // The division turns bytes into UTF-16 units, and the 1 takes off the terminator the
        // compiler adds. That leaves 14 units, the last of them the 0 behind Bob.
        CtlEditAutocompleteSetCandidates(edit, NAMES, sizeof(NAMES) / 2 - 1);
        Step();
        return edit;
    }
    static std::u16string Text(uint32_t edit) {
        char16_t text[64];
        CtlEditGetText(edit, 64, text);
        return text;
    }
    static uint32_t List(uint32_t edit) { return FrameGetChild(edit, 0); }
    // Gives one character for each of the codes 0 to 2: 1 for a shown item, 0 for a hidden one and
    // a dash for none. With "a" typed the result is "110", as Bob is hidden.
    static std::string Shown(uint32_t edit) {
        std::string shown;
        for (uint32_t code = 0; code < 3; ++code) {
            if (CtlFrameListGetItemFrameId(List(edit), code))
                shown += CtlFrameListIsItemShown(List(edit), code) ? '1' : '0';
            else
                shown += '-';
        }
        return shown;
    }
    // Characters arrive while a key is held, as the keyboard delivers them.
    void Type(const char16_t* text) {
        for (; *text; ++text) {
            IFrameKeyDown({116, 0, 0});
            Char(*text);
            IFrameKeyUp({116, 0, 0});
        }
    }
    uint32_t m_parent = 0;
};

TEST_F(CtlEditAc, TypingCompletesWithTheFirstMatch) {
    uint32_t edit = MakeEdit(CTL_EDITAC_STYLE_OPEN_ON_FOCUS);
    FrameSetFocus(edit);
    ASSERT_TRUE(List(edit)) << "opens with the focus";
    AnswerAsIs();
    EXPECT_EQ(Shown(edit), "111") << "an empty text matches every candidate";
    Type(u"a");
    EXPECT_EQ(Text(edit), u"Anna");
    EXPECT_EQ(Shown(edit), "110");
    Type(u"n"); // replaces the selected "nna"
    EXPECT_EQ(Text(edit), u"Anna");
    Key(CTL_KEY_BACKSPACE); // removes the selected "na" and completes nothing
    EXPECT_EQ(Text(edit), u"An");

    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Text(edit), u"Anna") << "Down without a selection takes the first shown";
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Text(edit), u"Anne");
    Key(CTL_KEY_DOWN);
    EXPECT_EQ(Text(edit), u"An") << "past the last: the typed text again";
    uint32_t code = 9;
    EXPECT_EQ(CtlFrameListGetSelection(List(edit), &code), 0u);
    // Bob is still hidden by the typed "An", so the last shown item is Anne.
    Key(CTL_KEY_UP);
    EXPECT_EQ(Text(edit), u"Anne") << "Up without a selection takes the last shown";

    FrameSetFocus(0);
    EXPECT_FALSE(List(edit)) << "losing the focus closes the list";
}

TEST_F(CtlEditAc, CandidateSetsReplaceOnlyWhatChanged) {
    uint32_t edit = MakeEdit(CTL_EDITAC_STYLE_OPEN_ON_FOCUS);
    FrameSetFocus(edit);
    AnswerAsIs();
    // The frame ids are kept to tell an item that stayed from an equal one that was made again.
    const uint32_t anna = CtlFrameListGetItemFrameId(List(edit), 0);
    const uint32_t bob = CtlFrameListGetItemFrameId(List(edit), 2);
    ASSERT_TRUE(anna && bob);
    const char16_t again[] = u"ANNA\0Anne\0\0Bob"; // another case, an empty string, no last 0
    CtlEditAutocompleteSetCandidates(edit, again, sizeof(again) / 2 - 1);
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(edit), 0), anna) << "the same set changes no item";
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(edit), 2), bob);
    // Neither the repeated names nor the empty string above used up a code, so Carl gets 3. Bob's
    // 2 stays free.
    const char16_t noBob[] = u"Anna\0Anne\0Carl";
    CtlEditAutocompleteSetCandidates(edit, noBob, sizeof(noBob) / 2 - 1);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(List(edit), 2)) << "Bob's item is gone";
    EXPECT_TRUE(CtlFrameListGetItemFrameId(List(edit), 3)) << "Carl's is new";
    EXPECT_EQ(CtlFrameListGetItemFrameId(List(edit), 0), anna);
}

TEST_F(CtlEditAc, ListOpensWithTypingAndHangsUnderTheEdit) {
    uint32_t edit = MakeEdit(0);
    FrameSetFocus(edit);
    EXPECT_FALSE(List(edit)) << "without the style only typing opens it";
    Type(u"b");
    ASSERT_TRUE(List(edit));
    AnswerAsIs();
    EXPECT_EQ(Shown(edit), "001");
    // The list gets its place during layout, so a step has to pass before its rectangle is read.
    Step();
    FrameRectF list = FrameGetScreenRect(List(edit));
    FrameRectF box = FrameGetScreenRect(edit);
    // y grows upward, so y2 is the top of the list and y1 the bottom of the edit.
    EXPECT_FLOAT_EQ(list.y2, box.y1) << "its top at the edit's bottom";
    EXPECT_FLOAT_EQ(list.x1, box.x1);
    EXPECT_FLOAT_EQ(list.x2, box.x2);

    uint32_t item = CtlFrameListGetItemFrameId(List(edit), 2);
    FrameRectF at = FrameGetScreenRect(item);
    Click((at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2);
    EXPECT_EQ(Text(edit), u"Bob") << "an activated candidate is taken";
    EXPECT_FALSE(List(edit)) << "and the list closes";
    // The taken text is selected, so the first Backspace already empties the edit. The other two
    // act on an empty text and must not open the list either.
    Key(CTL_KEY_BACKSPACE);
    Key(CTL_KEY_BACKSPACE);
    Key(CTL_KEY_BACKSPACE);
    EXPECT_EQ(Text(edit), u"");
    EXPECT_FALSE(List(edit)) << "an empty text keeps it closed";
}

} // namespace

} // namespace ctleditac_test
