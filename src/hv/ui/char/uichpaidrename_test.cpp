/*
 * Drives the real paid-rename dialog with scripted services in place of the login client, the
 * error dialog and the markup. The fixture opens the dialog under a parent whose hook records the
 * notifications, edits the fields, clicks the buttons and posts answers as the network would.
 * Results are read from three places: the recorded service calls, the bought and used counts in
 * Script, and the names and ids the parent received. The counts and the call list are static, so
 * SetUp resets them before the scripted services go in.
 */
#include "hv/ui/char/uichpaidrename.h"

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichrenametest.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace uichpaidrename_test {

namespace {

using namespace uictltest;
using namespace uichrenametest;

// The defaults leave 2 - 0 = 2 renames, so a test that sets no counts can rename.
struct Script {
    uint32_t bought = 2;
    uint32_t used = 0;
};

// Static because the service table holds plain function pointers, and lambdas that capture the
// fixture would not convert to them.
Script& W() {
    static Script s_script;
    return s_script;
}

// Filled by position in the order of the service struct. Counting a use raises the same number
// that the used entry reports, so the renames left really fall. The last entry wraps its text in
// "plain(...)", which makes a name that skipped the quoting show up in a comparison.
const UiCharPaidRenameServices SCRIPTED = {
    ScriptedRename,
    ScriptedCancel,
    ScriptedError,
    [] { return W().bought; },
    [] { return W().used; },
    [] { ++W().used; },
    [](const char16_t* text) { return u"plain(" + std::u16string(text) + u")"; },
};

// The names record of notification 6, as the parent reads it.
struct Done {
    // Own copies, because the tests read them after the dialog has closed.
    std::u16string oldName, newName;
};

class UiCharPaidRename : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        W() = Script();
        Calls().clear();
        m_done.clear();
        UiCharPaidRenameSetServicesForTest(&SCRIPTED);
        UiNameCreatorSetTerritoryForTest(0);
    }
    void TearDown() override {
        UiNameCreatorSetTerritoryForTest(-1);
        UiCharPaidRenameSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }
    void Open(const char16_t* name = u"Old Name") {
        m_parent = MakeParent();
        // Installed before the dialog is created, so that notifications raised during creation are
        // recorded too.
        T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
            // The cast above is made for every message, so the id must be tested first: the fields
            // of n have meaning for a child notification.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == UI_CHAR_DIALOG_NOTIFY_DONE) {
                // One block holds both names in fixed fields of UI_CHAR_NAME_CHARS each, the old
                // name first and the new one right behind it. The strings copy a whole field, and
                // c_str() then cuts it at the first null.
                const char16_t* names = reinterpret_cast<const char16_t*>(n->param1);
                m_done.push_back(
                    {std::u16string(names, UI_CHAR_NAME_CHARS).c_str(),
                     std::u16string(names + UI_CHAR_NAME_CHARS, UI_CHAR_NAME_CHARS).c_str()});
            }
            // Ids below FRAME_NOTIFY_EX are left out, so that back() gives the dialog's own last
            // notification.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId >= FRAME_NOTIFY_EX)
                m_ids.push_back(n->notifyId);
            return ~0u;
        };
        const UiCharDialogParams params = {name};
        m_id = FrameCreate(m_parent, 48, 4, UiCharPaidRenameProc,
                           reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameSetRect(m_id, {200, 100}, {450, 560});
        Step();
    }
    uint32_t Kid(uint32_t code) const { return FrameGetChild(m_id, code); }
    // Raises the change notification by hand after setting the text, since the dialog works out
    // its match mark and buttons again in answer to it.
    void Edit(uint32_t edit, const char16_t* text) {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    void Confirm(const char16_t* text) { Edit(Kid(UI_CHAR_PAID_EDIT_CONFIRM), text); }
    // Types into the edit inside the name creator, so the change has to travel through the creator
    // to reach the dialog.
    void NewName(const char16_t* text) {
        Edit(FrameGetChild(Kid(UI_CHAR_PAID_NAME), NAME_CREATOR_CHILD_EDIT), text);
    }
    bool RenameEnabled() const { return FrameIsEnabled(Kid(UI_CHAR_PAID_BTN_RENAME)); }
    std::u16string TextOf(uint32_t code) const {
        std::u16string text;
        CtlTextGetCodedText(Kid(code), &text);
        return text;
    }
    // Delivers an answer straight to the dialog. The kind can be changed to pose as the answer to
    // another request.
    void Post(const std::vector<uint8_t>& data, uint32_t kind = NETCLI_EVENT_PAID_RENAME_CHAR) {
        const FramePostedMsg msg = {kind, 0, uint32_t(data.size()), data.data()};
        IFrameSend(m_id, FRAME_MSG_POSTED, &msg, nullptr);
    }
    // Through both confirmations to the request.
    void Rename(const char16_t* name) {
        Confirm(u"Old Name");
        NewName(name);
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // the call still run.
        ASSERT_TRUE(RenameEnabled());
        CtlBtnClick(Kid(UI_CHAR_PAID_BTN_RENAME));
        ASSERT_TRUE(Kid(UI_CHAR_PAID_ASK)) << "the message box asks once more";
        FrameNotify(Kid(UI_CHAR_PAID_ASK), DLG_MSG_NOTIFY_BTN6, 0, 0);
    }

    uint32_t m_parent = 0;
    uint32_t m_id = 0;
    std::vector<Done> m_done;
    std::vector<uint32_t> m_ids;
};

TEST_F(UiCharPaidRename, RenamesLeftAreTheBoughtLessTheUsedAndNeverBelowZero) {
    // Each row is bought, used, expected. The last row and {0, 2, 0} use more than was bought,
    // where an unsigned difference would wrap to a huge number.
    const uint32_t cases[][3] = {{2, 0, 2}, {3, 1, 2}, {1, 1, 0}, {0, 2, 0}, {1, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UiCharPaidRenamesLeft(c[0], c[1]), c[2])
            << c[0] << " bought, " << c[1] << " used";
}

TEST_F(UiCharPaidRename, TheIntroQuotesTheNameAndCountsTheRenamesLeft) {
    // Set before Open, because the intro and the mark for renames left are built at creation. 3 -
    // 1 gives the 2 expected in the text.
    W().bought = 3;
    W().used = 1;
    Open(u"<a=1>Bad");
    std::u16string intro;
    CtlTextMlGetCodedText(Kid(UI_CHAR_PAID_TXT_INTRO), &intro);
    EXPECT_EQ(intro, std::u16string(TextEncodeParams(87530, TEXT_PARAM_STR1, u"plain(<a=1>Bad)",
                                                     TEXT_PARAM_NUM1, 2u, 0u)))
        << "the name reaches the marked-up text only through the markup's quoting";
    EXPECT_EQ(CtlImageListGetIndex(Kid(UI_CHAR_PAID_IMG_LEFT)), UI_CHAR_PAID_IMAGE_YES);
    EXPECT_EQ(TextOf(UI_CHAR_PAID_TXT_LEFT), std::u16string(TextEncode(87734)));
}

TEST_F(UiCharPaidRename, RenameNeedsTheConfirmedOldNameANewValidNameAndARenameLeft) {
    Open();
    EXPECT_EQ(TextOf(UI_CHAR_PAID_TXT_MATCH), std::u16string(TextEncode(87735)));
    // The new name goes in first, so that the missing confirmation is the one thing holding Rename
    // back; 2 renames are left throughout.
    NewName(u"Fresh Name");
    EXPECT_FALSE(RenameEnabled()) << "the old name is not confirmed";
    Confirm(u"Old Nam");
    EXPECT_EQ(CtlImageListGetIndex(Kid(UI_CHAR_PAID_IMG_MATCH)), UI_CHAR_PAID_IMAGE_NO);
    Confirm(u"  Old   Name ");
    EXPECT_EQ(CtlImageListGetIndex(Kid(UI_CHAR_PAID_IMG_MATCH)), UI_CHAR_PAID_IMAGE_YES)
        << "the typed name is compared after name cleaning";
    EXPECT_EQ(TextOf(UI_CHAR_PAID_TXT_MATCH), std::u16string(TextEncode(87736)));
    EXPECT_TRUE(RenameEnabled());
    NewName(u"Old Name");
    EXPECT_FALSE(RenameEnabled()) << "the same name again";
}

TEST_F(UiCharPaidRename, WithNoRenamesLeftRenameNeverEnables) {
    W().bought = 1;
    W().used = 1;
    Open();
    EXPECT_EQ(CtlImageListGetIndex(Kid(UI_CHAR_PAID_IMG_LEFT)), UI_CHAR_PAID_IMAGE_NO);
    EXPECT_EQ(TextOf(UI_CHAR_PAID_TXT_LEFT), std::u16string(TextEncode(87733)));
    // Both names are good here, which leaves the count of 0 as the reason for the disabled button.
    Confirm(u"Old Name");
    NewName(u"Fresh Name");
    EXPECT_FALSE(RenameEnabled());
}

TEST_F(UiCharPaidRename, ASecondYesSendsAndSuccessCountsOneRenameAndHandsBothNames) {
    Open();
    Confirm(u"Old Name");
    NewName(u"Fresh Name");
    CtlBtnClick(Kid(UI_CHAR_PAID_BTN_RENAME));
    ASSERT_TRUE(Kid(UI_CHAR_PAID_ASK));
    EXPECT_TRUE(Calls().empty()) << "nothing is sent before the message box's yes";
    FrameNotify(Kid(UI_CHAR_PAID_ASK), DLG_MSG_NOTIFY_BTN6, 0, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"rename Old Name -> Fresh Name"}));
    EXPECT_FALSE(FrameIsEnabled(m_id));
    EXPECT_TRUE(Kid(UI_CHAR_PAID_NET_WAIT));
    // Same result and same names as the answer below, with a different kind alone, so this shows
    // that the kind is checked. Answer takes the result, the new name and then the old one, the
    // reverse of the order in the rename call.
    Post(Answer(0, u"Fresh Name", u"Old Name"), NETCLI_EVENT_RENAME_CHAR);
    EXPECT_TRUE(FrameIsValid(m_id)) << "a free rename's answer is not this dialog's";
    Post(Answer(0, u"Fresh Name", u"Old Name"));
    EXPECT_EQ(W().used, 1u);
    ASSERT_EQ(m_done.size(), 1u);
    EXPECT_EQ(m_done[0].oldName, u"Old Name");
    EXPECT_EQ(m_done[0].newName, u"Fresh Name");
    EXPECT_FALSE(FrameIsValid(m_id));
}

TEST_F(UiCharPaidRename, TheWaitCancelsOtherNamesAreIgnoredAndErrorsLeaveItOpen) {
    Open();
    Rename(u"Fresh Name");
    // Cancelling passes the request on and no more. The dialog stays disabled until the cancelled
    // answer, result 1, is posted below.
    FrameNotify(Kid(UI_CHAR_PAID_NET_WAIT), DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    EXPECT_EQ(Calls().back(), "cancel 19");
    Post(Answer(0, u"Fresh Name", u"Someone Else"));
    EXPECT_FALSE(FrameIsEnabled(m_id)) << "an answer for other names changes nothing";
    Post(Answer(1, u"Fresh Name", u"Old Name"));
    EXPECT_TRUE(FrameIsEnabled(m_id)) << "a cancelled request leaves the dialog open";
    EXPECT_FALSE(Kid(UI_CHAR_PAID_NET_WAIT));
    // A second round through the same dialog shows that a cancelled request leaves nothing behind
    // that blocks the next one.
    Rename(u"Fresh Name");
    Post(Answer(17, u"Fresh Name", u"Old Name"));
    // The numbers are the error's child code 3, the event kind 203 and the result 17 from the
    // answer.
    EXPECT_EQ(Calls().back(), "error 3 203 17");
    EXPECT_TRUE(FrameIsEnabled(m_id));
    EXPECT_EQ(W().used, 0u);
    CtlBtnClick(Kid(UI_CHAR_PAID_BTN_CANCEL));
    EXPECT_EQ(m_ids.back(), UI_CHAR_DIALOG_NOTIFY_CANCEL);
    EXPECT_FALSE(FrameIsValid(m_id));
}

TEST_F(UiCharPaidRename, TheChildrenStackInsideTheDialog) {
    Open();
    Step();
    const FrameRectF dialog = FrameGetScreenRect(m_id);
    for (uint32_t code : {UI_CHAR_PAID_TXT_INTRO, UI_CHAR_PAID_EDIT_CONFIRM, UI_CHAR_PAID_NAME,
                          UI_CHAR_PAID_BTN_RENAME}) {
        const FrameRectF r = FrameGetScreenRect(Kid(code));
        EXPECT_GE(r.x1, dialog.x1 - 0.5f) << code;
        EXPECT_LE(r.x2, dialog.x2 + 0.5f) << code;
        EXPECT_GE(r.y1, dialog.y1 - 0.5f) << code;
    }
    const FrameRectF intro = FrameGetScreenRect(Kid(UI_CHAR_PAID_TXT_INTRO));
    const FrameRectF edit = FrameGetScreenRect(Kid(UI_CHAR_PAID_EDIT_CONFIRM));
    const FrameRectF name = FrameGetScreenRect(Kid(UI_CHAR_PAID_NAME));
    // Here y grows upwards: y2 is a frame's top edge and y1 its bottom, so "below" means that the
    // lower frame's y2 is at most the upper one's y1.
    EXPECT_LE(edit.y2, intro.y1) << "the confirmation below the intro";
    EXPECT_LE(name.y2, edit.y1) << "the new name below the confirmation";
    EXPECT_FLOAT_EQ(edit.x2 - edit.x1, 250.0f);
    const FrameRectF mark = FrameGetScreenRect(Kid(UI_CHAR_PAID_IMG_MATCH));
    const FrameRectF markText = FrameGetScreenRect(Kid(UI_CHAR_PAID_TXT_MATCH));
    // The 32 is the x part of BESIDE_OFFSET, the width of one mark.
    EXPECT_FLOAT_EQ(markText.x1, mark.x1 + 32) << "the mark's text sits right of the mark";
}

} // namespace

} // namespace uichpaidrename_test
