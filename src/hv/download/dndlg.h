// The download module's windows (patch screen, installer, repair progress, disc copy, error)
// on the alert kit: keyed controls whose data the module updates by key, the kit's keyboard,
// mouse and focus handling, plus a device-arrived operation for inserted discs. Activating a
// control runs DnDlgActivated with its key. Every layout starts with the background pattern
// and the product image.
#pragma once

#include <cstdint>

#include "hv/alert/alertapi.h"
#include "hv/art/dnart.h"
#include "net/filecli/filecli.h"

// Text codes of the download windows.
constexpr unsigned DN_TEXT_OK = 13;
constexpr unsigned DN_TEXT_PRODUCT = 52;
// The windows' background: stripes two pixels wide.
constexpr uint32_t DN_DIALOG_PATTERN[] = {0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D};

constexpr unsigned DN_DLG_WIDTH = 512;
constexpr unsigned DN_DLG_HEIGHT = 360;
constexpr uint32_t DN_DLG_SLEEP_MS = 10; // between pumps that do not wait

// The windows' colours (0xAARRGGBB) and the text formats their layouts use.
constexpr uint32_t DN_DLG_BAR = 0xFF464646;
constexpr uint32_t DN_DLG_LIGHT = 0xFFE0E0E0;
constexpr uint32_t DN_DLG_WHITE = 0xFFFFFFFF;
constexpr uint32_t DN_DLG_BLACK = 0xFF000000;
constexpr uint32_t DN_DLG_BUTTON_FACE = 0xFFD4D0C8;
constexpr uint32_t DN_DLG_TEXT_BOLD_WRAP = ALERT_TEXT_WRAP | ALERT_TEXT_BOLD; // 48
constexpr uint32_t DN_DLG_TEXT_LARGE = ALERT_TEXT_SIZE_22;                    // 256

class DnDlg : public AlertWnd {
public:
    // clang-format off
    void      DnDlgInit(const char* title, unsigned width, unsigned height, uint32_t flag); // window and fonts
    void      DnDlgDestroy();                           // controls last to first, then the window
    void      DnDlgClearControls();                     // the same without the window
    AlertCtl* DnDlgFind(uint32_t key) const;            // null when no control has the key
    void      DnDlgSetControlData(uint32_t key, uint32_t value); // glow, bars; a missing key is fatal
    void      DnDlgSetControlText(uint32_t key, const char* text); // a missing key is fatal
    void      DnDlgAddBackground();                     // the pattern over the window, the product image
    // The dark red failure panel with a white message and an OK button (text 13).
    void      DnDlgAddErrorPanel(const char* message, int textRight, uint32_t okKey, uint32_t okFlags);
    // One step of the window's messages (the test hook runs first); false when the window
    // is gone. A headless window that waits, or that needs an answer, closes when nothing is
    // queued and no timer runs: nobody can answer it.
    bool      DnDlgPump(bool wait, bool needsAnswer = false);
    // clang-format on

    virtual void DnDlgDeviceArrived() {}
    virtual void DnDlgActivated(uint32_t key) { (void)key; }
    // The patch screen's operations: false when the window is to close.
    virtual bool DnDlgUpdateState(unsigned state, const FileCliProgress& progress) {
        (void)state;
        (void)progress;
        return DnDlgPump(false);
    }
    virtual bool DnDlgReady() { return false; }

protected:
    void OnInput(const OsInputRecord& record) override;
    void AlertWndCommand(uint32_t id) final { DnDlgActivated(id); }
};

// clang-format off
const DnImage& DnCtlProductImage(); // the traditional Chinese one for that code page
// Tests: runs before every pump of a download window, to look at it and queue input.
using DnDlgHook = void (*)(DnDlg* window, void* param);
void DnDlgSetHook(DnDlgHook hook, void* param); // null: none
bool DnDlgAnyUnanswered(); // a window closed headless with nobody to answer it (its texts went to stderr)
// clang-format on
