/*
 * Drives the rename dialog through its real controls while scripted services stand in for the
 * login client and the error dialog. The fixture makes the dialog under a parent frame, types into
 * the name creator's edit, clicks buttons and sends answer records as posted messages. What the
 * dialog asks of the services lands in the shared log from Calls(), which SetUp empties, so each
 * test can compare exact text. TearDown puts the system's services back, because the services slot
 * outlives the fixture.
 */
#include "hv/ui/char/uichrename.h"

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichrenametest.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace uichrename_test {

namespace {

using namespace uictltest;
using namespace uichrenametest;

// The dialog code keeps only a pointer to this table, so it has to have static lifetime.
const UiCharRenameServices SCRIPTED = {ScriptedRename, ScriptedCancel, ScriptedError};

class UiCharRename : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        Calls().clear();
        // The services are replaced before the dialog exists, so no call of it can reach the
        // network client.
        UiCharRenameSetServicesForTest(&SCRIPTED);
        UiNameCreatorSetTerritoryForTest(0);
        m_parent = MakeParent();
        // A local record is enough, as the dialog copies the name while it is being created.
        const UiCharDialogParams params = {u"Old Name"};
        m_id = FrameCreate(m_parent, 48, 4, UiCharRenameProc, reinterpret_cast<uintptr_t>(&params),
                           nullptr);
        FrameSetRect(m_id, {200, 200}, {450, 400});
        Step();
    }
    void TearDown() override {
        UiNameCreatorSetTerritoryForTest(-1);
        UiCharRenameSetServicesForTest(nullptr);
        UiControlTest::TearDown();
    }
    void Type(const char16_t* text) {
        const uint32_t edit =
            FrameGetChild(FrameGetChild(m_id, UI_CHAR_RENAME_NAME), NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, text);
        // The change is notified by hand after the text is set, so that it travels through the
        // name creator to the dialog's UpdateButtons.
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    bool RenameEnabled() const {
        return FrameIsEnabled(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_RENAME));
    }
    // Sends the message straight to the dialog instead of queueing it, so its effects can be
    // checked on the next line. The byte count is the vector's real size, which lets a test send a
    // record that is too short.
    void Post(const std::vector<uint8_t>& data) {
        const FramePostedMsg msg = {NETCLI_EVENT_RENAME_CHAR, 0, uint32_t(data.size()),
                                    data.data()};
        IFrameSend(m_id, FRAME_MSG_POSTED, &msg, nullptr);
    }
    void Rename(const char16_t* name) {
        Type(name);
        ASSERT_TRUE(RenameEnabled());
        CtlBtnClick(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_RENAME));
    }
    uint32_t m_parent = 0;
    uint32_t m_id = 0;
};

TEST_F(UiCharRename, ANewValidNameDifferentFromTheOldOneEnablesRename) {
    EXPECT_FALSE(RenameEnabled()) << "no name typed";
    Type(u"Old Name");
    EXPECT_FALSE(RenameEnabled()) << "the old name again";
    Type(u"Fresh Name");
    EXPECT_TRUE(RenameEnabled());
    CtlBtnClick(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_RENAME));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"rename Old Name -> Fresh Name"}));
    EXPECT_FALSE(FrameIsEnabled(m_id)) << "disabled while the request runs";
    EXPECT_TRUE(FrameGetChild(m_id, UI_CHAR_RENAME_NET_WAIT));
    // The screen reads both names from one record of two 20-unit fields; the dialog used to
    // hand it the old name alone, and the screen read the new one past its end.
    std::u16string names;
    // The hook copies the record inside the notification because it lies on the closing dialog's
    // stack and is gone afterwards.
    T().hooks[m_parent] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == UI_CHAR_DIALOG_NOTIFY_DONE)
            names.assign(reinterpret_cast<const char16_t*>(n->param1), UI_CHAR_RENAME_NOTE_UNITS);
        return ~0u;
    };
    Post(Answer(0, u"Fresh Name", u"Old Name"));
    // All 40 units are compared: 8 of the old name, 12 zeros, 10 of the new name and 10 zeros.
    // This also proves that unused units are cleared.
    std::u16string expected(UI_CHAR_RENAME_NOTE_UNITS, u'\0');
    expected.replace(0, 8, u"Old Name");
    expected.replace(UI_CHAR_NAME_CHARS, 10, u"Fresh Name");
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(FrameIsValid(m_id)) << "a successful rename closes the dialog";
}

// The wait's button used to do nothing, leaving the dialog disabled when no answer came.
TEST_F(UiCharRename, TheWaitsButtonCancelsAndTheCancelledAnswerReopensTheDialog) {
    Rename(u"Fresh Name");
    FrameNotify(FrameGetChild(m_id, UI_CHAR_RENAME_NET_WAIT), DLG_NET_WAIT_NOTIFY_CANCEL, 0, 0);
    // The number is the transaction kind given to the cancel service. The dialog only asks here;
    // it stays disabled until the answer below arrives.
    EXPECT_EQ(Calls().back(), "cancel 19");
    // Result 1 is the cancelled one: the wait goes and the dialog is enabled, but no error is
    // shown.
    Post(Answer(1, u"Fresh Name", u"Old Name"));
    EXPECT_TRUE(FrameIsValid(m_id)) << "a cancelled request leaves the dialog open";
    EXPECT_TRUE(FrameIsEnabled(m_id));
    EXPECT_FALSE(FrameGetChild(m_id, UI_CHAR_RENAME_NET_WAIT));
}

TEST_F(UiCharRename, AnswersForOtherNamesAreIgnoredAndErrorsShowTheDialog) {
    Rename(u"Fresh Name");
    // Each of the two answers has just one wrong name, so the test fails if either half of the
    // comparison is dropped. Both carry result 0, which would close the dialog if it were
    // accepted.
    Post(Answer(0, u"Fresh Name", u"Someone Else"));
    Post(Answer(0, u"Other Name", u"Old Name"));
    EXPECT_TRUE(FrameIsValid(m_id));
    EXPECT_FALSE(FrameIsEnabled(m_id)) << "still waiting for its own answer";
    Post({1, 2, 3}); // too short to be an answer
    Post(Answer(17, u"Fresh Name", u"Old Name"));
    // The log shows the error dialog's child code 3, the rename event's kind 37 and the result 17
    // passed through unchanged.
    EXPECT_EQ(Calls().back(), "error 3 37 17");
    EXPECT_TRUE(FrameIsEnabled(m_id)) << "open for another try";
}

TEST_F(UiCharRename, CancelRaisesSeven) {
    CtlBtnClick(FrameGetChild(m_id, UI_CHAR_RENAME_BTN_CANCEL));
    EXPECT_EQ(NotesOf(m_id), (std::vector<uint32_t>{UI_CHAR_DIALOG_NOTIFY_CANCEL}));
    EXPECT_FALSE(FrameIsValid(m_id));
}

} // namespace

} // namespace uichrename_test
