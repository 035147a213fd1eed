/*
 * Opens each kind of error dialog under a test parent and plays the user by sending notifications
 * from the inner dialog, child 0. The checks cover the styles, the procedure behind the frame, the
 * answer the parent hears and whether the dialog is gone afterwards. Web pages are caught by a
 * broadcast hook that stores their addresses in a list shared by the tests, which is emptied
 * before each one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctltest.h"
#include "engine/dialog/dlgapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uierror.h"

namespace uierrordlg_test {

namespace {

std::vector<std::string>& Opened() {
    static std::vector<std::string> s_opened;
    return s_opened;
}

// Ignores all other broadcasts. The address is copied into the list, so the sender's string may go
// away.
void RecordUrl(uint32_t msgId, const void* argument, void*) {
    if (msgId == UI_MSG_OPEN_URL)
        Opened().push_back(static_cast<const char*>(argument));
}

// The re-authentication reads the stored character name: the preferences are up.
class UiErrorDialog : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // A fixed language keeps the page addresses independent of whatever was set before.
        UrlSetLanguage(0);
        Opened().clear();
        FrameSetBroadcastHook(RecordUrl);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // The hook is not tied to the fixture's frames, so it is taken out before they are torn
        // down.
        FrameSetBroadcastHook(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t m_parent = 0;
};

TEST_F(UiErrorDialog, KindsByCodeAndTheirAnswers) {
    struct Case {
        uint32_t code;
        uint32_t styles;
        uint32_t press;  // the inner dialog's notification
        uint32_t answer; // 0: none, the dialog stays
    };
    // Code 227 has the wide bit on top of the usual style: 160 + 8192 = 8352. Code 104 is the
    // question, where button 5 answers 7 and button 2 answers 6. The last row presses a button the
    // plain message dialog does not listen to, so nothing is answered.
    const Case cases[] = {
        {5, 160, DLG_MSG_NOTIFY_BTN5, 6},   {227, 8352, DLG_MSG_NOTIFY_BTN5, 6},
        {104, 160, DLG_MSG_NOTIFY_BTN5, 7}, {104, 160, DLG_MSG_NOTIFY_BTN2, 6},
        {5, 160, DLG_MSG_NOTIFY_BTN2, 0},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = UiErrorShowCodeDefault(m_parent, 3, c.code);
        ASSERT_TRUE(FrameIsValid(dialog)) << c.code;
        EXPECT_EQ(FrameTestStyles(dialog, 0xFFFFFFFF), c.styles) << c.code;
        const uint32_t inner = FrameGetChild(dialog, 0);
        ASSERT_TRUE(inner) << c.code;
        EXPECT_TRUE(FrameHasClass(inner, UiCtlDlgProc)) << c.code;
        FrameNotify(inner, c.press, 0, 0);
        // The notes are looked up by the dialog's id, which still works after the dialog has
        // destroyed itself.
        const std::vector<uint32_t> notes = NotesOf(dialog);
        if (c.answer) {
            EXPECT_EQ(notes, std::vector<uint32_t>{c.answer}) << c.code << "/" << c.press;
            EXPECT_FALSE(FrameIsValid(dialog)) << c.code << ": destroys itself";
        } else {
            EXPECT_TRUE(notes.empty()) << c.code;
            // Nothing was answered, so the dialog is still there and has to be removed before the
            // next row reuses its child code.
            FrameDestroy(dialog);
        }
    }
}

TEST_F(UiErrorDialog, CodesWithTheirParameterAndRecordsChooseTheirDialog) {
    struct Case {
        const char* what;
        uint32_t (*show)(uint32_t parent);
        uint32_t styles;
        FrameProc proc;
    };
    // The style shows the path taken: 0x80 comes from UiErrorShowCode and from the login dialog,
    // 160 or 8352 from UiErrorShowCodeText. The portal record ends up with code 1751111, which has
    // no dialog of its own, and so gets the ordinary one.
    const Case cases[] = {
        {"code 25 with its name", [](uint32_t p) { return UiErrorShowCode(p, 1, 25, u"Aria"); },
         0x80, UiErrorDlgProc},
        {"code 104 asks", [](uint32_t p) { return UiErrorShowCode(p, 1, 104, nullptr); }, 0x80,
         UiErrorQuestionProc},
        {"a login record of code 227 is wide",
         [](uint32_t p) {
             UiErrorRecord record = {};
             record.code = 227;
             return UiErrorShowRecord(p, 1, 14, record);
         },
         8352, UiErrorDlgProc},
        {"a portal record",
         [](uint32_t p) {
             UiErrorRecord record = {};
             record.code = 175;
             record.subCode = 1111;
             return UiErrorShowRecord(p, 1, 55, record);
         },
         160, UiErrorDlgProc},
        {"a record of code 14 asks to log in again",
         [](uint32_t p) {
             UiErrorRecord record = {};
             record.code = 14;
             return UiErrorShowRecord(p, 1, 13, record);
         },
         0x80, UiErrorAuthProc},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = c.show(m_parent);
        ASSERT_TRUE(FrameIsValid(dialog)) << c.what;
        EXPECT_EQ(FrameTestStyles(dialog, 0xFFFFFFFF), c.styles) << c.what;
        EXPECT_TRUE(FrameHasClass(dialog, c.proc)) << c.what;
        FrameDestroy(dialog);
    }
}

TEST_F(UiErrorDialog, TextStylesAndLinks) {
    const uint32_t narrow = UiErrorShowText(m_parent, 1, u"", true, false);
    // The mask covers the two width bits and 0x8000. Narrow keeps only the last, while wide below
    // has both 0x400000 and 0x80000.
    EXPECT_EQ(FrameTestStyles(FrameGetChild(narrow, 0), 0xFFFFFFFF) & 0x488000, 0x008000u);
    const uint32_t wide = UiErrorShowText(m_parent, 2, u"", false, true);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(wide, 0), 0x480000), 0x480000u);
    // Both links go to the same dialog, since following a link does not close it.
    FrameNotify(FrameGetChild(wide, 0), DLG_MSG_NOTIFY_LINK, 2, 0);
    FrameNotify(FrameGetChild(wide, 0), DLG_MSG_NOTIFY_LINK, 10, 0);
    // Stops the test on a wrong count, because the next line reads the first entry.
    ASSERT_EQ(Opened().size(), 1u) << "link 2 opens page 8; link 10 has no page";
    EXPECT_NE(Opened()[0].find("networknews"), std::string::npos) << Opened()[0];
}

TEST_F(UiErrorDialog, ReauthenticationAsksForTheLoginAgain) {
    // The re-authentication's own answers come up swapped: 6 for giving up, 7 for logged in.
    for (const auto& [answer, heard] : {std::pair<uint32_t, uint32_t>{7, 6}, {6, 7}}) {
        const uint32_t dialog = UiErrorShowCodeDefault(m_parent, 4, 14);
        ASSERT_TRUE(FrameIsValid(dialog));
        EXPECT_TRUE(FrameHasClass(dialog, UiErrorAuthProc));
        const uint32_t reauth = FrameGetChild(dialog, 0);
        ASSERT_TRUE(reauth);
        EXPECT_TRUE(FrameHasClass(reauth, UiReauthDlgProc));
        EXPECT_TRUE(FrameGetChild(reauth, 1)) << "the login control";
        Step();
        EXPECT_TRUE(FrameIsValid(dialog)) << "the dialog waits for the player";
        FrameNotify(reauth, answer, 0, 0);
        // Exactly one notification must arrive, so the inner dialog's own number must not reach
        // the parent as well.
        EXPECT_EQ(NotesOf(dialog), std::vector<uint32_t>{heard});
        EXPECT_FALSE(FrameIsValid(dialog));
    }
}

} // namespace

} // namespace uierrordlg_test
