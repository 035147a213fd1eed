// The crash report dialog and its texts. One send attempt per dialog: the send button
// turns into a countdown that cancels, a 50 ms timer watches the mail thread, and a message
// box tells how it went.
#include "base/os/win32/exe/errdump/eddialog.h"

#include "base/os/win32/exe/errdump/edmail.h"
#include "base/os/win32/exe/errdump/edreport.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlgbox.h"
#include "base/rtl/array.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/str.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osclock.h"

#include <atomic>

namespace {

const char* const DEFAULT_CAPTIONS[ERR_REPORT_CAPTION_COUNT] = {
    "&Send report to Tolvanor",
    "Don't send",
    ("A serious error has occurred that prevents the program from continuing to run; however, "
     "your help can help prevent this error from occurring in the future by reporting the error "
     "to Tolvanor. Please press the send button to report this error."),
    ("Your assistance in tracking this error is greatly appreciated, and your email address will "
     "not be used for any purpose other than in relation to this error report."),
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Tolvanor. Your help is appreciated!",
    "An error prevented your email from being sent to Tolvanor!",
    "Cancel send:%u",
    "Sho&w details >>",
};

// Copies set at start-up; null where the default stands.
char* s_captions[ERR_REPORT_CAPTION_COUNT];

// The report servers, tried one per attempt; the one entry is the configured server.
constexpr unsigned SERVER_COUNT = 1;

constexpr int DIALOG_WIDTH = 420; // dialog units
constexpr int DIALOG_HEIGHT = 122;
constexpr int REPORT_FONT_HEIGHT = 12;

struct ControlLayout {
    unsigned id;
    uint32_t kind;
    int x, y, width, height; // dialog units
    uint32_t style;
    int text; // dialog text index, -1 for none
};

constexpr ControlLayout CONTROLS[] = {
    {ERR_DLG_INFO, OS_DLG_STATIC, 10, 3, 399, 24, 0, ERR_TEXT_INFO},
    {ERR_DLG_THANKS, OS_DLG_STATIC, 10, 30, 399, 16, 0, ERR_TEXT_THANKS},
    {ERR_DLG_DETAILS, OS_DLG_BUTTON, 10, 49, 66, 14, 0, ERR_TEXT_DETAILS},
    {ERR_DLG_SEND, OS_DLG_BUTTON, 212, 49, 120, 14, OS_DLG_DEFAULT, ERR_TEXT_SEND},
    {ERR_DLG_DONT_SEND, OS_DLG_BUTTON, 339, 49, 70, 14, 0, ERR_TEXT_DONT_SEND},
    {ERR_DLG_REPLY, OS_DLG_CHECKBOX, 212, 64, 185, 10, 0, ERR_TEXT_REPLY},
    {ERR_DLG_NOTES_LABEL, OS_DLG_STATIC, 10, 73, 399, 8, 0, ERR_TEXT_NOTES_LABEL},
    {ERR_DLG_NOTES, OS_DLG_EDIT, 10, 84, 399, 33, OS_DLG_MULTILINE | OS_DLG_WANTRETURN, -1},
    // Below the dialog's first height, hidden until the details are asked for.
    {ERR_DLG_REPORT, OS_DLG_EDIT, 10, 121, 399, 126,
     OS_DLG_MULTILINE | OS_DLG_READONLY | OS_DLG_HIDDEN, -1},
};

// Text 8 with its "%u" filled in. The text comes from the language files, so it is never
// handed to a formatter: any other '%' stays as it stands.
void FormatCountdown(char* dst, unsigned bytes, const char* text, unsigned seconds) {
    char number[16];
    StrPrintfA(number, sizeof(number), "%u", seconds);
    unsigned out = 0;
    bool filled = false;
    for (const char* at = text; *at && out + 1 < bytes; ++at) {
        if (!filled && at[0] == '%' && at[1] == 'u') {
            for (const char* digit = number; *digit && out + 1 < bytes; ++digit)
                dst[out++] = *digit;
            filled = true;
            ++at;
            continue;
        }
        if (at[0] == '%' && at[1] == '%')
            ++at;
        dst[out++] = *at;
    }
    dst[out] = 0;
}

// The report as the box shows it: one '\n' per line.
void SetReportText(COsDlgForm* form, const char* report) {
    TArray<char> text;
    const unsigned len = StrLenA(report);
    text.SetCount(len + 1);
    unsigned out = 0;
    for (unsigned i = 0; i < len; ++i) {
        if (report[i] != '\r')
            text[out++] = report[i];
    }
    text[out] = 0;
    form->FormSetText(ERR_DLG_REPORT, text.Ptr());
}

} // namespace

void ErrSetLogCaption(unsigned index, const char* text) {
    if (index >= ERR_REPORT_CAPTION_COUNT || !text)
        return;
    char* copy = StrDupA(text);
    MemFree(s_captions[index]);
    s_captions[index] = copy;
}

const char* ErrGetLogCaption(unsigned index) {
    if (index >= ERR_REPORT_CAPTION_COUNT)
        return nullptr;
    return s_captions[index] ? s_captions[index] : DEFAULT_CAPTIONS[index];
}

CErrReportDialog::~CErrReportDialog() {
    DialogEndSend();
}

bool CErrReportDialog::DialogCreate(const char* programFile, const char* kind,
                                    const char* sourcePath, int line, unsigned capacity,
                                    const char* report) {
    m_state = {0, nullptr, 0, -1, kind, sourcePath, line, capacity, report, programFile};
    const OsRect size = FormUnits(0, 0, DIALOG_WIDTH, DIALOG_HEIGHT);
    if (!FormCreate(programFile, unsigned(size.right), unsigned(size.bottom), true))
        return false;
    for (const ControlLayout& c : CONTROLS) {
        const char* text = c.text >= 0 ? ErrGetLogCaption(unsigned(c.text)) : "";
        FormAdd(c.id, c.kind, FormUnits(c.x, c.y, c.width, c.height), c.style, text);
    }
    FormSetFont(ERR_DLG_REPORT, OsDialogAddFixedFont(REPORT_FONT_HEIGHT));
    SetReportText(this, report);
    FormSetLimit(ERR_DLG_NOTES, ERR_DLG_NOTES_CHARS);
    // The player's address goes with the report only when the player ticks the box.
    FormSetCheck(ERR_DLG_REPLY, false);
    FormSetFocus(ERR_DLG_NOTES);
    // Without a configured server nothing can be sent; the dialog still shows the report.
    char server[ERR_MAIL_HOST_BYTES + 16];
    if (!ErrMailGetServer(server, sizeof(server))) {
        FormEnable(ERR_DLG_SEND, false);
        FormEnable(ERR_DLG_REPLY, false);
    }
    return true;
}

void CErrReportDialog::DialogEndSend() {
    ErrMailEnd(m_state.mail);
    m_state.mail = nullptr;
}

void CErrReportDialog::OnCommand(unsigned id, unsigned code) {
    if (code != OS_DLG_CLICKED)
        return;
    switch (id) {
    case ERR_DLG_SEND:
        // While a send runs the button reads "Cancel send" and closes the dialog.
        if (m_sending)
            Close(ERR_DLG_NOT_SENT);
        else
            StartSend();
        break;
    case ERR_DLG_DONT_SEND:
        Close(ERR_DLG_NOT_SENT);
        break;
    case ERR_DLG_DETAILS:
        ShowDetails();
        break;
    default:
        break;
    }
}

bool CErrReportDialog::StartSend() {
    if (m_state.attempts >= SERVER_COUNT)
        return false;
    char server[ERR_MAIL_HOST_BYTES + 16];
    if (!ErrMailGetServer(server, sizeof(server)))
        return false;
    DialogEndSend();
    if (++m_state.attempts == 1)
        OsDialogSetTimer(ERR_DLG_TIMER_MS);
    m_sending = true;
    FormShow(ERR_DLG_REPLY, false);
    FormShow(ERR_DLG_DONT_SEND, false);
    const bool includeReply = FormGetCheck(ERR_DLG_REPLY);
    FormEnable(ERR_DLG_REPLY, false);
    char16_t wide[ERR_DLG_NOTES_CHARS];
    StrFromUtf8(wide, FormGetText(ERR_DLG_NOTES), ERR_DLG_NOTES_CHARS);
    char notes[ERR_DLG_NOTES_BYTES];
    StrToUtf8(notes, wide, sizeof(notes));
    FormEnable(ERR_DLG_NOTES, false);
    m_state.mail =
        ErrMailReport(m_state.programFile, server, m_state.kind, m_state.sourcePath, m_state.line,
                      notes, m_state.capacity, m_state.report, false, includeReply);
    m_state.deadline = OsClockTickMs() + ERR_MAIL_TIMEOUT_MS;
    ShowCountdown();
    return true;
}

void CErrReportDialog::ShowCountdown() {
    const int32_t left = int32_t(m_state.deadline - OsClockTickMs());
    const int seconds = left > 0 ? int(left / 1000) : 0;
    if (seconds == m_state.lastSeconds)
        return;
    m_state.lastSeconds = seconds;
    char text[256];
    FormatCountdown(text, sizeof(text), ErrGetLogCaption(ERR_TEXT_COUNTDOWN), unsigned(seconds));
    FormSetText(ERR_DLG_SEND, text);
}

void CErrReportDialog::OnTimer() {
    if (!m_sending)
        return;
    ShowCountdown();
    const bool timeLeft = int32_t(m_state.deadline - OsClockTickMs()) > 0;
    if (m_state.mail && !ErrMailWait(m_state.mail, 0) && timeLeft)
        return;
    unsigned code = 1;
    if (m_state.mail && !ErrMailExitCode(m_state.mail, &code))
        code = 1; // still running past its deadline
    if (code != 0 && StartSend())
        return;
    m_sending = false;
    OsDialogKillTimer();
    FormShow(ERR_DLG_SEND, false);
    const unsigned text = code == 0 ? ERR_TEXT_SENT : ERR_TEXT_NOT_SENT;
    OsMessageBoxA(OsDialogGetWindow(), ErrGetLogCaption(text), m_state.programFile,
                  OS_MB_OK | OS_MB_TASKMODAL);
    // After a failure the dialog stays for the user to close.
    if (code == 0)
        Close(ERR_DLG_SENT);
}

void CErrReportDialog::ShowDetails() {
    if (m_details)
        return;
    m_details = true;
    // Grow by what the report box adds below the notes box, half upwards, half downwards.
    OsRect notes;
    OsRect report;
    FormGetRect(ERR_DLG_NOTES, &notes);
    FormGetRect(ERR_DLG_REPORT, &report);
    const int grow = report.bottom - notes.bottom;
    const uint32_t window = OsDialogGetWindow();
    OsRect frame;
    const bool placed = GdiWndGetWindowRect(window, &frame);
    OsDialogSetClientSize(OsDialogGetWidth(), OsDialogGetHeight() + unsigned(grow));
    if (placed)
        GdiWndMove(window, frame.left, frame.top - grow / 2);
    FormShow(ERR_DLG_DETAILS, false);
    FormShow(ERR_DLG_REPORT, true);
}

void CErrReportDialog::Close(int result) {
    m_sending = false;
    OsDialogKillTimer();
    DialogEndSend();
    FormEnd(result);
}

int ErrShowReportDialog(const char* programFile, const char* kind, const char* sourcePath, int line,
                        unsigned capacity, const char* reportText) {
    // A fault inside the dialog itself reports without it, instead of without end.
    static std::atomic<bool> s_showing{false};
    if (s_showing.exchange(true))
        return ERR_DLG_NOT_SHOWN;
    // The game may have hidden the pointer; there is no device window of the game to own
    // or move aside in this build, so the dialog stands alone.
    OsWinShowCursor(true);
    int result = ERR_DLG_NOT_SHOWN;
    {
        CErrReportDialog dialog;
        if (dialog.DialogCreate(programFile, kind, sourcePath, line, capacity, reportText))
            result = dialog.FormRunModal() == ERR_DLG_SENT ? ERR_DLG_SENT : ERR_DLG_NOT_SENT;
        dialog.DialogEndSend();
        dialog.OsDialogDestroy();
    }
    s_showing = false;
    return result;
}
