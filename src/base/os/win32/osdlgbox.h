// Message boxes: a text, an optional icon and a row of standard buttons, run modally; the
// answer is the id of the button pressed (OS_ID_OK ... OS_ID_NO of osdlgctl.h). Escape
// answers Cancel when there is a Cancel button, OK when OK is the only one, and does
// nothing otherwise; the close button exists only where Escape answers.
//
// Headless runs take the headless answer (osdlgctl.h) when it names one of the box's
// buttons, else the box's safe choice: what Escape gives, No for Yes/No, Abort for
// Abort/Retry/Ignore.
#pragma once

#include <cstdint>

#include "base/os/win32/osdlgctl.h"

// Buttons, in the low four bits of the type.
constexpr uint32_t OS_MB_OK = 0x0;
constexpr uint32_t OS_MB_OKCANCEL = 0x1;
constexpr uint32_t OS_MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t OS_MB_YESNOCANCEL = 0x3;
constexpr uint32_t OS_MB_YESNO = 0x4;
constexpr uint32_t OS_MB_RETRYCANCEL = 0x5;
constexpr uint32_t OS_MB_BUTTON_MASK = 0xF;
// Icons.
constexpr uint32_t OS_MB_ICONERROR = 0x10;
constexpr uint32_t OS_MB_ICONQUESTION = 0x20;
constexpr uint32_t OS_MB_ICONWARNING = 0x30;
constexpr uint32_t OS_MB_ICONINFORMATION = 0x40;
constexpr uint32_t OS_MB_ICON_MASK = 0xF0;
// The default button, the first unless one of these says otherwise.
constexpr uint32_t OS_MB_DEFBUTTON2 = 0x100;
constexpr uint32_t OS_MB_DEFBUTTON3 = 0x200;
// Modality over the owner or the whole task; the same here, where a box always waits.
constexpr uint32_t OS_MB_TASKMODAL = 0x2000;

constexpr unsigned OS_MB_MAX_TEXT_WIDTH = 420; // pixels before the text wraps
constexpr unsigned OS_MB_TEXT_ID = 0xFFFF;     // control id of the box's text

class COsMsgBox : public COsDlgForm {
public:
    // Makes the window, sized to the text; false when it cannot be shown.
    bool MsgBoxCreate(const char* text, const char* caption, uint32_t type);
    int MsgBoxEscapeAnswer() const { return m_escape; } // 0 when Escape does nothing

protected:
    void OnCommand(unsigned id, unsigned code) override;
    int HeadlessChoice() override;
    int CloseResult() override;
    void OnPaint(uint8_t* pixels, unsigned width) override;

private:
    bool Offers(unsigned id) const;

    unsigned m_buttons[3] = {0, 0, 0};
    unsigned m_buttonCount = 0;
    int m_escape = 0;
    int m_safe = OS_ID_OK;
    uint32_t m_icon = 0;
    unsigned m_iconFont = 0;
};

// Shows a message box and waits for its answer; 0 when it could not be shown. The owner
// (OsDialogGetActiveWindow() or 0) is the window the box belongs to; it is centred on the
// screen either way.
int OsMessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type);
