// Helpers for the form and message box tests: a script of what a user does (keys, text,
// clicks on controls, the close button), queued on a headless form's window once it
// exists, either directly or from the headless hook of a modal run.
#pragma once

#include <vector>

#include "base/os/win32/osdlgctl.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputlayout.h"

struct DlgStep {
    enum Kind { KEY, ALT, SHIFT_TAB, TEXT, CLICK, DRAG, CLOSE, WHEEL };
    Kind kind;
    uint32_t vk = 0;            // KEY: virtual key; ALT: the letter's key
    const char* text = nullptr; // TEXT
    unsigned id = 0;            // CLICK, DRAG (from), WHEEL: a control
    unsigned toId = 0;          // DRAG: where the button comes up
    int notches = 0;            // WHEEL
};

inline DlgStep DlgKey(uint32_t vk) {
    return {DlgStep::KEY, vk};
}
inline DlgStep DlgAlt(char letter) {
    return {DlgStep::ALT, uint32_t(letter)};
}
inline DlgStep DlgShiftTab() {
    return {DlgStep::SHIFT_TAB};
}
inline DlgStep DlgText(const char* text) {
    return {DlgStep::TEXT, 0, text};
}
inline DlgStep DlgClick(unsigned id) {
    return {DlgStep::CLICK, 0, nullptr, id};
}
inline DlgStep DlgDrag(unsigned from, unsigned to) {
    return {DlgStep::DRAG, 0, nullptr, from, to};
}
inline DlgStep DlgClose() {
    return {DlgStep::CLOSE};
}
inline DlgStep DlgWheel(unsigned id, int notches) {
    return {DlgStep::WHEEL, 0, nullptr, id, 0, notches};
}

constexpr uint32_t DLG_VK_ESCAPE = 0x1B;
constexpr uint32_t DLG_VK_LEFT = 0x25;
constexpr uint32_t DLG_VK_UP = 0x26;
constexpr uint32_t DLG_VK_RIGHT = 0x27;
constexpr uint32_t DLG_VK_DOWN = 0x28;
constexpr uint32_t DLG_VK_HOME = 0x24;
constexpr uint32_t DLG_VK_END = 0x23;
constexpr uint32_t DLG_VK_DELETE = 0x2E;

inline void DlgCentre(const COsDlgForm& form, unsigned id, int* x, int* y) {
    OsRect rect = {0, 0, 0, 0};
    form.FormGetRect(id, &rect);
    *x = (rect.left + rect.right) / 2;
    *y = (rect.top + rect.bottom) / 2;
}

inline void DlgQueue(const COsDlgForm& form, const std::vector<DlgStep>& script) {
    uint32_t window = form.OsDialogGetWindow();
    for (const DlgStep& step : script) {
        int x;
        int y;
        switch (step.kind) {
        case DlgStep::KEY:
            GdiWndPostKeyPress(window, step.vk);
            break;
        case DlgStep::ALT:
            GdiWndPostKey(window, VK_MENU, false);
            GdiWndPostKeyPress(window, step.vk);
            GdiWndPostKey(window, VK_MENU, true);
            break;
        case DlgStep::SHIFT_TAB:
            GdiWndPostKey(window, VK_SHIFT, false);
            GdiWndPostKeyPress(window, VK_TAB);
            GdiWndPostKey(window, VK_SHIFT, true);
            break;
        case DlgStep::TEXT:
            GdiWndPostText(window, step.text);
            break;
        case DlgStep::CLICK:
            DlgCentre(form, step.id, &x, &y);
            GdiWndPostClick(window, x, y);
            break;
        case DlgStep::DRAG:
            DlgCentre(form, step.id, &x, &y);
            GdiWndPostMouse(window, WM_LBUTTONDOWN, x, y);
            DlgCentre(form, step.toId, &x, &y);
            GdiWndPostMouse(window, WM_MOUSEMOVE, x, y);
            GdiWndPostMouse(window, WM_LBUTTONUP, x, y);
            break;
        case DlgStep::CLOSE:
            GdiWndPostClose(window);
            break;
        case DlgStep::WHEEL:
            DlgCentre(form, step.id, &x, &y);
            GdiWndPostWheel(window, x, y, step.notches);
            break;
        }
    }
}

// The script the headless hook queues for the next modal run.
inline std::vector<DlgStep>& DlgScript() {
    static std::vector<DlgStep> s_script;
    return s_script;
}

inline void DlgQueueScript(COsDlgForm* form, void*) {
    DlgQueue(*form, DlgScript());
}

inline void DlgPumpAll() {
    while (OsWinQueuedMessages())
        OsDialogPump(false);
}
