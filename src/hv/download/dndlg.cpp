/*
 * Gives the download windows their common layout parts, access to controls by key, and a message
 * pump that can tell when nobody is there to answer. A window is initialised, filled with
 * controls, pumped until DnDlgPump returns false, and then destroyed. The test hook and the
 * unanswered flag belong to the process, not to one window.
 */
#include "hv/download/dndlg.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oslocale.h"
#include "hv/const/consttxt.h"
#include "hv/dnctl/dnctl.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputqueue.h"
#include "platform/os/ossignal.h"

#include <atomic>
#include <cstdio>

namespace {

constexpr unsigned CODE_PAGE_TRADITIONAL_CHINESE = 3;
// Left, top, right and bottom: an area of 460 by 136 in which the product image is centred.
constexpr OsRect PRODUCT_AREA = {28, 50, 488, 186};
struct Hook {
    DnDlgHook hook = nullptr;
    void* param = nullptr;
};

Hook& TheHook() {
    static Hook s_hook;
    return s_hook;
}

// Set once and not cleared here. Relaxed order is enough, as no other data is published through
// the flag.
std::atomic<bool> s_unanswered{false};

// Without a display nobody sees the window: what it shows and asks goes to stderr instead.
void ReportUnanswered(const DnDlg& window) {
    s_unanswered.store(true, std::memory_order_relaxed);
    std::fprintf(stderr, "Without a display nobody can answer this window:\n");
    for (const AlertCtl* control : window.AlertWndControls()) {
        if (!control->m_text.empty())
            std::fprintf(stderr, "  %s\n", control->m_text.c_str());
    }
}

} // namespace

const DnImage& DnCtlProductImage() {
    if (OsGetAnsiCodePageIndex() == CODE_PAGE_TRADITIONAL_CHINESE)
        return DnArtGet(DN_ART_PRODUCT_ALT);
    return DnArtGet(DN_ART_PRODUCT);
}

void DnDlgSetHook(DnDlgHook hook, void* param) {
    TheHook() = {hook, param};
}

void DnDlg::DnDlgInit(const char* title, unsigned width, unsigned height, uint32_t flag) {
    AlertWndInit(title, width, height, flag);
}

void DnDlg::DnDlgDestroy() {
    AlertWndDestroy();
}

void DnDlg::DnDlgClearControls() {
    AlertWndClearControls();
}

AlertCtl* DnDlg::DnDlgFind(uint32_t key) const {
    // Key 0 marks controls nobody looks up, such as the background, and several can share it. For
    // other keys the first match wins.
    if (!key)
        return nullptr;
    for (AlertCtl* control : AlertWndControls()) {
        if (control->m_id == key)
            return control;
    }
    return nullptr;
}

void DnDlg::DnDlgSetControlData(uint32_t key, uint32_t value) {
    AlertCtl* control = DnDlgFind(key);
    ASSERTMSG(control, "control");
    DnCtlSetValue(control, value);
}

void DnDlg::DnDlgSetControlText(uint32_t key, const char* text) {
    AlertCtl* control = DnDlgFind(key);
    ASSERTMSG(control, "control");
    control->m_text = text ? text : "";
    AlertWndSetDirty();
}

void DnDlg::DnDlgAddBackground() {
    const DnImage& product = DnCtlProductImage();
    const OsRect productRect = DnCtlCenter(PRODUCT_AREA, int(product.width), int(product.height),
                                           int(OsDialogGetWidth()), int(OsDialogGetHeight()));
    // Pattern first, since it covers the whole window and the image belongs over it.
    AlertWndAddControls({
        DnCtlPatternCreate(0, {0, 0, int(OsDialogGetWidth()), int(OsDialogGetHeight())},
                           DN_DIALOG_PATTERN, unsigned(std::size(DN_DIALOG_PATTERN))),
        DnCtlImageCreate(0, productRect, product),
    });
}

void DnDlg::DnDlgAddErrorPanel(const char* message, int textRight, uint32_t okKey,
                               uint32_t okFlags) {
    // The text area runs down to 290, past the button's top at 258, so a textRight above 388
    // reaches into the button's rectangle.
    AlertWndAddControls({
        AlertPanelCreate(0, {32, 158, 480, 294}, 0xF0804040),
        DnCtlFrameCreate(0, {32, 158, 480, 294}, DN_DLG_BLACK),
        AlertTextCreate(0, {36, 162, textRight, 290}, DN_DLG_WHITE, DN_DLG_TEXT_BOLD_WRAP, message),
        AlertButtonCreate(okKey, {388, 258, 468, 282}, DN_DLG_BUTTON_FACE, DN_DLG_BLACK, okFlags,
                          ConstTxtEmbGet(DN_TEXT_OK)),
    });
}

bool DnDlg::DnDlgPump(bool wait, bool needsAnswer) {
    if (TheHook().hook)
        TheHook().hook(this, TheHook().param);
    // Read after the hook, which may have closed the window.
    const uint32_t window = OsDialogGetWindow();
    // The application quits: the window's loop ends, and the program then ends in order.
    if (!window || OsSignalQuitRequested())
        return false;
    if ((wait || needsAnswer) && GdiWndIsHeadless()) {
        // Polls first, so that input already on its way counts as queued. A running timer also
        // keeps the window open, since it can still change something.
        GdiWndPoll();
        if (!OsWinQueuedMessages() && !GdiWndHasTimers(window)) {
            ReportUnanswered(*this);
            OsDialogCloseWindow();
            return false;
        }
    }
    // A quit signal wakes a waiting pump; it ends the loop as the check above does.
    if (!OsPlainWindowPump(wait))
        return false;
    // Handling a message may have closed the window, so the handle is read again.
    return OsDialogGetWindow() != 0;
}

// A device change stops here and does not reach the kit; one with value 0 is dropped.
void DnDlg::OnInput(const OsInputRecord& record) {
    if (record.type == OS_INPUT_DEVICE_CHANGE) {
        if (record.value)
            DnDlgDeviceArrived();
        return;
    }
    AlertWnd::OnInput(record);
}

bool DnDlgAnyUnanswered() {
    return s_unanswered.load(std::memory_order_relaxed);
}
