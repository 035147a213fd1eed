// The diagnostic's dialog: a label and a status per test and one button, on the plain
// dialog kit. The worker thread never touches the dialog: it posts its messages into a
// locked mailbox that the dialog's timer empties on the dialog's own thread.
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/osdlgbox.h"
#include "base/os/win32/osdlgctl.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osshell.h"
#include "base/rtl/log.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "net/diaglib/diagint.h"
#include "platform/os/osthread.h"

namespace {

constexpr unsigned ID_BUTTON = 2;
constexpr unsigned ID_LABEL = 2000;
constexpr unsigned ID_STATUS = 3000;
constexpr unsigned MAILBOX_POLL_MS = 50;

struct DiagMessage {
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};

class CDiagDialog : public COsDlgForm {
public:
    explicit CDiagDialog(const char16_t* reportPath) {
        m_worker.cancelEvent = OsEventCreate(true, false);
        m_worker.testEvent = OsEventCreate(false, false);
        m_worker.post = Post;
        m_worker.postParam = this;
        m_worker.reportPath = reportPath;
    }
    ~CDiagDialog() override {
        m_worker.cancel = true;
        OsEventSet(m_worker.cancelEvent);
        if (m_thread)
            ExeThreadJoin(m_thread);
        OsEventClose(m_worker.cancelEvent);
        OsEventClose(m_worker.testEvent);
    }

    bool Create() {
        char title[64];
        StrToUtf8(title, ProductGetName(), sizeof(title));
        const OsRect size = FormUnits(0, 0, 190, 100);
        if (!FormCreate(title, unsigned(size.right), unsigned(size.bottom), true))
            return false;
        for (unsigned test = 0; test < DIAG_TESTS; ++test) {
            const int y = 10 + 10 * int(test);
            FormAdd(ID_LABEL + test, OS_DLG_STATIC, FormUnits(10, y, 130, 8), OS_DLG_NOPREFIX,
                    DiagTestLabel(test));
            FormAdd(ID_STATUS + test, OS_DLG_STATIC, FormUnits(140, y, 170, 8), OS_DLG_NOPREFIX,
                    "");
        }
        FormAdd(ID_BUTTON, OS_DLG_BUTTON, FormUnits(70, 80, 50, 12), OS_DLG_DEFAULT, "&Cancel");
        OsDialogSetTimer(MAILBOX_POLL_MS);
        m_thread = ExeThreadCreate(WorkerProc, &m_worker, u"Diag");
        return true;
    }

protected:
    void OnCommand(unsigned id, unsigned code) override {
        if (id != ID_BUTTON || code != OS_DLG_CLICKED)
            return;
        if (m_state == DIAG_STATE_RUNNING) {
            m_worker.cancel = true;
            OsEventSet(m_worker.cancelEvent);
            FormEnable(ID_BUTTON, false);
            FormSetText(ID_BUTTON, "Canceling");
            m_state = DIAG_STATE_CANCELING;
        } else if (m_state == DIAG_STATE_DONE) {
            FormEnd(1);
        }
    }
    void OnTimer() override {
        std::deque<DiagMessage> messages;
        {
            std::lock_guard<std::mutex> lock(m_mailboxLock);
            messages.swap(m_mailbox);
        }
        for (const DiagMessage& msg : messages)
            Handle(msg);
    }
    int HeadlessChoice() override { return int(ID_BUTTON); }
    int CloseResult() override { return 0; }

private:
    static void Post(void* param, uint32_t message, uint32_t wParam, uint32_t lParam) {
        CDiagDialog* dialog = static_cast<CDiagDialog*>(param);
        std::lock_guard<std::mutex> lock(dialog->m_mailboxLock);
        dialog->m_mailbox.push_back({message, wParam, lParam});
    }
    static unsigned WorkerProc(ExeThread* thread) {
        DiagWorkerRun(static_cast<DiagWorker*>(thread->param));
        return 0;
    }
    void Handle(const DiagMessage& msg) {
        switch (msg.message) {
        case DIAG_MSG_TEST:
            FormSetText(ID_STATUS + msg.wParam, msg.lParam ? "Complete" : "Testing...");
            break;
        case DIAG_MSG_STATE:
            m_state = msg.wParam;
            if (m_state == DIAG_STATE_DONE) {
                // Nothing more comes from the worker; a run without a user may now answer.
                OsDialogKillTimer();
                FormEnable(ID_BUTTON, true);
                FormSetText(ID_BUTTON, "&View results");
                FormSetFocus(ID_BUTTON);
            }
            break;
        case DIAG_MSG_STOPPED:
            OsDialogKillTimer();
            FormEnd(0);
            break;
        default:
            break;
        }
    }

    DiagWorker m_worker;
    OsThread* m_thread = nullptr;
    uint32_t m_state = DIAG_STATE_RUNNING;
    std::mutex m_mailboxLock;
    std::deque<DiagMessage> m_mailbox;
};

} // namespace

const char16_t* DiagGetLogName() {
    return u"NetworkDiag.log";
}

void DiagRun(const char16_t* reportPath) {
    ASSERTMSG(reportPath, "logPath");
    // The window that was active steps aside while the diagnostic runs.
    const uint32_t active = OsDialogGetActiveWindow();
    if (active)
        OsWindowMinimize(active);
    int result = 0;
    {
        CDiagDialog dialog(reportPath);
        if (dialog.Create()) {
            result = dialog.FormRunModal();
            dialog.OsDialogDestroy();
        } else {
            LogMsgA(1, "Network diagnostic: the dialog cannot be shown");
        }
    }
    if (active && result != 1)
        OsWindowRestore(active);
    if (result != 1)
        return;
    OsShellExecuteInfo request{OS_SEE_MASK_UNICODE, u"open", reportPath, nullptr, nullptr,
                               OS_SW_SHOWNORMAL,    0};
    if (OsShellExecuteEx(&request))
        return;
    // Nothing here opens the file (no xdg-open): the user is told where it is.
    char where[OS_HOST_PATH_BYTES];
    if (!OsPathToPosix(where, sizeof(where), reportPath))
        StrToUtf8(where, reportPath, sizeof(where));
    char text[OS_HOST_PATH_BYTES + 64];
    StrPrintfA(text, sizeof(text), "The network diagnostic report is in %s", where);
    LogMsgA(1, "%s", text);
    std::fprintf(stderr, "%s\n", text);
    OsMessageBoxA(active, text, "Network diagnostic", 0);
}
