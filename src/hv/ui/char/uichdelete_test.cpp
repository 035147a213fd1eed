/*
 * Checks the name confirmation twice: as a bare comparison, and through a live delete dialog under
 * a parent frame. The dialog tests type a text, click a button and then read the notifications the
 * base fixture has recorded. Both buttons end the dialog, so after a click its id is good only for
 * a validity check or for looking up its notes.
 */
#include "hv/ui/char/uichdelete.h"

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uichdelete_test {

namespace {

using namespace uictltest;

// Cleaning trims the ends, folds runs of spaces, takes a tab as a space and evens out the case. It
// does not put in a missing space, so "AnnaBell" stays a different name.
TEST(UiCharDelete, TheTypedNameConfirmsOnlyAfterNameCleaning) {
    const struct {
        const char16_t* typed;
        bool confirms;
    } cases[] = {
        {u"Anna Bell", true}, {u"  anna   BELL ", true}, // cleaned like a name
        {u"Anna Bel", false}, {u"Anna Bella", false},    {u"", false},
        {u"AnnaBell", false}, {u"Anna\tBell", true},
    };
    for (const auto& c : cases) {
        const std::u16string typed = c.typed;
        EXPECT_EQ(UiCharDeleteConfirms(c.typed, u"Anna Bell"), c.confirms)
            << std::string(typed.begin(), typed.end());
    }
}

class UiCharDeleteDlg : public UiControlTest {
protected:
    uint32_t Make() {
        m_parent = MakeParent();
        // A local is enough here: the dialog copies the name while FrameCreate runs.
        const UiCharDialogParams params = {u"Anna Bell"};
        const uint32_t id = FrameCreate(m_parent, 48, 4, UiCharDeleteProc,
                                        reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameSetRect(id, {300, 300}, {360, 200});
        Step();
        return id;
    }
    // Sends the change notice by hand after setting the text, since that notice is what makes the
    // dialog compare the names and lock or unlock the button.
    void Type(uint32_t id, const char16_t* text) {
        const uint32_t edit = FrameGetChild(id, UI_CHAR_DELETE_EDIT_NAME);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    static bool DeleteEnabled(uint32_t id) {
        return FrameIsEnabled(FrameGetChild(id, UI_CHAR_DELETE_BTN_DELETE));
    }
    uint32_t m_parent = 0;
};

TEST_F(UiCharDeleteDlg, TypingTheNameUnlocksDeleteWhichHandsTheNameOn) {
    const uint32_t id = Make();
    EXPECT_FALSE(DeleteEnabled(id)) << "locked until the name is typed";
    Type(id, u"anna bel");
    EXPECT_FALSE(DeleteEnabled(id));
    Type(id, u"anna bell");
    EXPECT_TRUE(DeleteEnabled(id));
    Type(id, u"anna bell x");
    EXPECT_FALSE(DeleteEnabled(id)) << "locks again when the text no longer matches";
    Type(id, u"Anna Bell");
    CtlBtnClick(FrameGetChild(id, UI_CHAR_DELETE_BTN_DELETE));
    // Stops the test when the count is off, so that the next line does not read from an empty
    // list.
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].id, UI_CHAR_DIALOG_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsValid(id)) << "the dialog closes itself";
}

TEST_F(UiCharDeleteDlg, CancelClosesWithNotificationSeven) {
    const uint32_t id = Make();
    CtlBtnClick(FrameGetChild(id, UI_CHAR_DELETE_BTN_CANCEL));
    EXPECT_EQ(NotesOf(id), (std::vector<uint32_t>{UI_CHAR_DIALOG_NOTIFY_CANCEL}));
    EXPECT_FALSE(FrameIsValid(id));
}

} // namespace

} // namespace uichdelete_test
