#include "base/os/win32/exe/errdump/eddialog.h"

#include "base/os/win32/exe/errdump/edmail.h"
#include "base/os/win32/exe/errdump/edmailtest.h"
#include "base/os/win32/exe/errdump/edreport.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlgbox.h"
#include "base/os/win32/osdlgtest.h"
#include "base/os/win32/osinputint.h"
#include "base/rtl/str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char SOURCE[] = "p:\\code\\base\\rtl\\array.cpp";
const char REPORT[] = "*--> Crash <--*\r\nAssertion: x\r\n.dot line\r\n";

// The report as the crash writer hands it over: in a buffer of the full capacity.
const char* Report() {
    static char s_report[ERR_REPORT_TEXT_BYTES];
    StrCopyA(s_report, REPORT, sizeof(s_report));
    return s_report;
}

class ErrDialog : public ::testing::Test {
protected:
    void SetUp() override {
        GdiWndForceHeadless(true);
        GdiWndReset();
        OsWinReset();
        OsInputReset();
        OsDlgSetHeadlessAnswer(0);
        OsDlgSetHeadlessHook(nullptr, nullptr);
        unsetenv("HV_DIALOG_ANSWER");
        ErrMailResetSettings();
        for (unsigned i = 0; i < ERR_REPORT_CAPTION_COUNT; ++i)
            m_captions.push_back(ErrGetLogCaption(i));
    }
    void TearDown() override {
        OsDlgSetHeadlessHook(nullptr, nullptr);
        OsDlgSetHeadlessAnswer(0);
        ErrMailResetSettings();
        for (unsigned i = 0; i < ERR_REPORT_CAPTION_COUNT; ++i)
            ErrSetLogCaption(i, m_captions[i].c_str());
        GdiWndReset();
        OsWinReset();
        OsInputReset();
    }
    static void UseServer(const FakeSmtp& server) {
        ASSERT_TRUE(ErrSetMailSettings("127.0.0.1", server.Port(), "crash@tolvanor.test",
                                       "dev@tolvanor.test", nullptr));
    }
    static bool Create(CErrReportDialog* dialog) {
        return dialog->DialogCreate("Hv", "Assertion", SOURCE, 42, ERR_REPORT_TEXT_BYTES, Report());
    }

    std::vector<std::string> m_captions;
};

TEST_F(ErrDialog, StartsWithItsTextsNotesFocusedAndTheReportHidden) {
    ErrSetLogCaption(ERR_TEXT_DONT_SEND, "Nicht senden");
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "mail configured" : "mail off");
        FakeSmtp server;
        if (configured)
            UseServer(server);
        CErrReportDialog dialog;
        ASSERT_TRUE(Create(&dialog));
        char title[32];
        ASSERT_TRUE(GdiWndGetTitle(dialog.OsDialogGetWindow(), title, sizeof(title)));
        EXPECT_STREQ(title, "Hv");
        const std::pair<unsigned, unsigned> texts[] = {
            {ERR_DLG_SEND, ERR_TEXT_SEND},
            {ERR_DLG_DONT_SEND, ERR_TEXT_DONT_SEND},
            {ERR_DLG_INFO, ERR_TEXT_INFO},
            {ERR_DLG_THANKS, ERR_TEXT_THANKS},
            {ERR_DLG_NOTES_LABEL, ERR_TEXT_NOTES_LABEL},
            {ERR_DLG_REPLY, ERR_TEXT_REPLY},
            {ERR_DLG_DETAILS, ERR_TEXT_DETAILS},
        };
        for (const auto& [id, text] : texts)
            EXPECT_STREQ(dialog.FormGetText(id), ErrGetLogCaption(text)) << id;
        EXPECT_STREQ(dialog.FormGetText(ERR_DLG_DONT_SEND), "Nicht senden");
        EXPECT_STREQ(dialog.FormGetText(ERR_DLG_REPORT),
                     "*--> Crash <--*\nAssertion: x\n.dot line\n");
        EXPECT_FALSE(dialog.FormIsVisible(ERR_DLG_REPORT));
        EXPECT_FALSE(dialog.FormGetCheck(ERR_DLG_REPLY)) << "the reply address starts unticked";
        EXPECT_EQ(dialog.FormGetFocus(), ERR_DLG_NOTES);
        // Nothing can be sent without a configured server.
        EXPECT_EQ(dialog.FormIsEnabled(ERR_DLG_SEND), configured);
        EXPECT_EQ(dialog.FormIsEnabled(ERR_DLG_REPLY), configured);

        const std::string typed(600, 'n');
        DlgQueue(dialog, {DlgText(typed.c_str())});
        DlgPumpAll();
        EXPECT_EQ(std::string(dialog.FormGetText(ERR_DLG_NOTES)), std::string(512, 'n'));
    }
}

TEST_F(ErrDialog, DetailsGrowTheDialogBothWaysAndShowTheReport) {
    CErrReportDialog dialog;
    ASSERT_TRUE(Create(&dialog));
    const uint32_t window = dialog.OsDialogGetWindow();
    OsRect before;
    ASSERT_TRUE(GdiWndGetWindowRect(window, &before));
    const unsigned height = dialog.OsDialogGetHeight();
    OsRect notes;
    OsRect report;
    dialog.FormGetRect(ERR_DLG_NOTES, &notes);
    dialog.FormGetRect(ERR_DLG_REPORT, &report);
    ASSERT_GT(report.bottom, notes.bottom);
    const int grow = report.bottom - notes.bottom;

    DlgQueue(dialog, {DlgClick(ERR_DLG_DETAILS)});
    DlgPumpAll();
    EXPECT_TRUE(dialog.DialogDetailsShown());
    EXPECT_FALSE(dialog.FormIsVisible(ERR_DLG_DETAILS));
    EXPECT_TRUE(dialog.FormIsVisible(ERR_DLG_REPORT));
    EXPECT_GE(dialog.OsDialogGetHeight(), height + unsigned(grow));
    EXPECT_LT(dialog.OsDialogGetHeight(), height + unsigned(grow) + 4); // sides round up to 4
    OsRect after;
    ASSERT_TRUE(GdiWndGetWindowRect(window, &after));
    EXPECT_EQ(after.top, before.top - grow / 2) << "half the growth goes upwards";
    EXPECT_FALSE(dialog.FormIsEnded());
}

TEST_F(ErrDialog, SendingShowsACountdownThatCancelsTheSend) {
    // The countdown text comes from the language files: only its "%u" is filled in.
    ErrSetLogCaption(ERR_TEXT_COUNTDOWN, "%s%n stop:%u%%");
    FakeSmtp server;
    server.silent = true;
    server.Start();
    UseServer(server);
    CErrReportDialog dialog;
    ASSERT_TRUE(Create(&dialog));
    DlgQueue(dialog, {DlgText("notes"), DlgClick(ERR_DLG_REPLY), DlgClick(ERR_DLG_SEND)});
    DlgPumpAll();
    ASSERT_TRUE(dialog.DialogIsSending());
    const std::string button = dialog.FormGetText(ERR_DLG_SEND);
    EXPECT_TRUE(button == "%s%n stop:59%" || button == "%s%n stop:60%") << button;
    EXPECT_FALSE(dialog.FormIsVisible(ERR_DLG_REPLY));
    EXPECT_FALSE(dialog.FormIsVisible(ERR_DLG_DONT_SEND));
    EXPECT_FALSE(dialog.FormIsEnabled(ERR_DLG_NOTES));
    EXPECT_FALSE(dialog.FormIsEnabled(ERR_DLG_REPLY));
    EXPECT_TRUE(dialog.FormGetCheck(ERR_DLG_REPLY)) << "the player's tick stays while sending";

    server.WaitForClient();
    DlgQueue(dialog, {DlgClick(ERR_DLG_SEND)});
    DlgPumpAll();
    EXPECT_TRUE(dialog.FormIsEnded());
    EXPECT_EQ(dialog.FormGetResult(), ERR_DLG_NOT_SENT);
    EXPECT_FALSE(dialog.DialogIsSending());
    server.Join(); // returns only because the send was ended and its connection closed
}

// The first modal run is the crash dialog, which gets the script; later ones are its
// message boxes, whose texts are kept.
struct HookLog {
    std::vector<DlgStep> script;
    bool reenter = false;
    int calls = 0;
    int nested = -1;
    std::vector<std::string> boxes;
};

void Hook(COsDlgForm* form, void* param) {
    HookLog* log = static_cast<HookLog*>(param);
    if (log->calls++ > 0) {
        log->boxes.push_back(form->FormGetText(OS_MB_TEXT_ID));
        return;
    }
    DlgQueue(*form, log->script);
    if (log->reenter)
        log->nested =
            ErrShowReportDialog("Hv", "Assertion", SOURCE, 7, ERR_REPORT_TEXT_BYTES, Report());
}

TEST_F(ErrDialog, EachAnswerOfTheReportDialog) {
    enum Server { NORMAL, REFUSING, SILENT, OFF };
    struct Case {
        const char* name;
        std::vector<DlgStep> script;
        int headlessAnswer;
        Server server;
        int result;
        const char* box; // the message box shown, null for none
        bool delivered;
    };
    const Case cases[] = {
        {"don't send", {DlgClick(ERR_DLG_DONT_SEND)}, 0, NORMAL, ERR_DLG_NOT_SENT, nullptr, false},
        {"escape", {DlgKey(DLG_VK_ESCAPE)}, 0, NORMAL, ERR_DLG_NOT_SENT, nullptr, false},
        {"close button", {DlgClose()}, 0, NORMAL, ERR_DLG_NOT_SENT, nullptr, false},
        {"no answer given", {}, 0, NORMAL, ERR_DLG_NOT_SENT, nullptr, false},
        {"details, then nothing",
         {DlgClick(ERR_DLG_DETAILS)},
         0,
         NORMAL,
         ERR_DLG_NOT_SENT,
         nullptr,
         false},
        {"send",
         {DlgText("it broke"), DlgClick(ERR_DLG_SEND)},
         0,
         NORMAL,
         ERR_DLG_SENT,
         "Your error log has been sent to Tolvanor. Your help is appreciated!",
         true},
        {"send with the address ticked",
         {DlgText("it broke"), DlgClick(ERR_DLG_REPLY), DlgClick(ERR_DLG_SEND)},
         0,
         NORMAL,
         ERR_DLG_SENT,
         "Your error log has been sent to Tolvanor. Your help is appreciated!",
         true},
        {"send as the headless answer",
         {},
         ERR_DLG_SEND,
         NORMAL,
         ERR_DLG_SENT,
         "Your error log has been sent to Tolvanor. Your help is appreciated!",
         true},
        {"send refused",
         {DlgClick(ERR_DLG_SEND)},
         0,
         REFUSING,
         ERR_DLG_NOT_SENT,
         "An error prevented your email from being sent to Tolvanor!",
         false},
        {"cancel send",
         {DlgClick(ERR_DLG_SEND), DlgClick(ERR_DLG_SEND)},
         0,
         SILENT,
         ERR_DLG_NOT_SENT,
         nullptr,
         false},
        {"send with mail off", {}, ERR_DLG_SEND, OFF, ERR_DLG_NOT_SENT, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmtp server;
        server.silent = c.server == SILENT;
        if (c.server == REFUSING)
            server.replies.push_back({".", "554 rejected\r\n"});
        server.Start();
        ErrMailResetSettings();
        if (c.server != OFF)
            UseServer(server);
        ErrSetReplyAddress(u"player@home.test");
        HookLog log;
        log.script = c.script;
        OsDlgSetHeadlessHook(Hook, &log);
        OsDlgSetHeadlessAnswer(c.headlessAnswer);

        EXPECT_EQ(
            ErrShowReportDialog("Hv", "Assertion", SOURCE, 42, ERR_REPORT_TEXT_BYTES, Report()),
            c.result);
        if (c.box) {
            ASSERT_EQ(log.boxes.size(), 1u);
            EXPECT_EQ(log.boxes[0], c.box);
        } else {
            EXPECT_TRUE(log.boxes.empty());
        }
        if (c.delivered || c.server == REFUSING)
            server.Join();
        else
            server.Stop();
        EXPECT_EQ(server.messageEnded, c.delivered || c.server == REFUSING);
        if (c.server == OFF || (c.result == ERR_DLG_NOT_SENT && c.server == NORMAL)) {
            EXPECT_FALSE(server.connected) << "nothing is sent unless asked";
        }
        if (c.delivered) {
            EXPECT_NE(server.message.find("\r\n..dot line\r\n"), std::string::npos);
            // The address goes only when the player ticked it.
            const bool ticked = std::string(c.name).find("ticked") != std::string::npos;
            EXPECT_EQ(server.message.find("player@home.test") != std::string::npos, ticked);
            const bool notes = !c.script.empty();
            EXPECT_EQ(server.message.find("User notes:\r\nit broke\r\n") != std::string::npos,
                      notes);
        }
    }
}

TEST_F(ErrDialog, AFaultInsideTheDialogDoesNotOpenItAgain) {
    HookLog log;
    log.reenter = true;
    OsDlgSetHeadlessHook(Hook, &log);
    EXPECT_EQ(ErrShowReportDialog("Hv", "Assertion", SOURCE, 42, ERR_REPORT_TEXT_BYTES, Report()),
              ERR_DLG_NOT_SENT);
    EXPECT_EQ(log.nested, ERR_DLG_NOT_SHOWN);
    // Once closed, the next report shows it again.
    OsDlgSetHeadlessHook(nullptr, nullptr);
    EXPECT_EQ(ErrShowReportDialog("Hv", "Assertion", SOURCE, 42, ERR_REPORT_TEXT_BYTES, Report()),
              ERR_DLG_NOT_SENT);
}

} // namespace
