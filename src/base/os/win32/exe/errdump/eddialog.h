// The crash report dialog: what happened, a box for the user's notes, the full report on
// request, and a send button that mails the report from a thread of its own while a
// countdown runs on the button. It is a plain form, so it works when the rest of the
// interface is broken; closing it in any way ends a mail still under way.
#pragma once

#include <cstdint>

#include "base/os/win32/osdlgctl.h"

struct ErrMail;

// Control ids.
constexpr unsigned ERR_DLG_SEND = 1;
constexpr unsigned ERR_DLG_DONT_SEND = 2;
constexpr unsigned ERR_DLG_INFO = 1000;
constexpr unsigned ERR_DLG_THANKS = 1001;
constexpr unsigned ERR_DLG_NOTES_LABEL = 1002;
constexpr unsigned ERR_DLG_REPORT = 1003;
constexpr unsigned ERR_DLG_NOTES = 1004;
constexpr unsigned ERR_DLG_REPLY = 1005;
constexpr unsigned ERR_DLG_DETAILS = 1006;

// Dialog texts (ErrSetLogCaption).
constexpr unsigned ERR_TEXT_SEND = 0;
constexpr unsigned ERR_TEXT_DONT_SEND = 1;
constexpr unsigned ERR_TEXT_INFO = 2;
constexpr unsigned ERR_TEXT_THANKS = 3;
constexpr unsigned ERR_TEXT_NOTES_LABEL = 4;
constexpr unsigned ERR_TEXT_REPLY = 5;
constexpr unsigned ERR_TEXT_SENT = 6;
constexpr unsigned ERR_TEXT_NOT_SENT = 7;
constexpr unsigned ERR_TEXT_COUNTDOWN = 8;
constexpr unsigned ERR_TEXT_DETAILS = 9;

// Results.
constexpr int ERR_DLG_NOT_SHOWN = 0;
constexpr int ERR_DLG_SENT = 1;
constexpr int ERR_DLG_NOT_SENT = 2;

constexpr uint32_t ERR_DLG_TIMER_MS = 50;
constexpr unsigned ERR_DLG_NOTES_CHARS = 512;
constexpr unsigned ERR_DLG_NOTES_BYTES = 1536;

struct ErrDialogState {
    unsigned attempts;
    ErrMail* mail;     // the mail thread, null when none
    uint32_t deadline; // tick count in ms
    int lastSeconds;   // shown in the countdown; -1 before the first
    const char* kind;  // "Assertion" or "Exception"
    const char* sourcePath;
    int line;
    unsigned capacity;
    const char* report;
    const char* programFile; // the title of the dialog and of its message boxes
};

class CErrReportDialog : public COsDlgForm {
public:
    CErrReportDialog() = default;
    ~CErrReportDialog() override;

    // clang-format off
    bool DialogCreate(const char* programFile, const char* kind, const char* sourcePath, int line,
                      unsigned capacity, const char* report); // false without a window
    bool DialogIsSending() const { return m_sending; }
    bool DialogDetailsShown() const { return m_details; }
    void DialogEndSend();   // ends a running mail at once
    // clang-format on

protected:
    void OnCommand(unsigned id, unsigned code) override;
    void OnTimer() override;
    int HeadlessChoice() override { return ERR_DLG_DONT_SEND; }
    int CloseResult() override { return ERR_DLG_NOT_SENT; }

private:
    bool StartSend();
    void ShowCountdown();
    void ShowDetails();
    void Close(int result);

    ErrDialogState m_state = {};
    bool m_sending = false; // an attempt runs and the timer watches it
    bool m_details = false;
};
