/*
 * Shows a modal alert with a message and a web link, plus either an OK button or a yes/no
 * question. Both entry points build a CAlert on the stack, add its controls and call Run, which
 * pumps messages until a command, a close or a quit ends it. An optional hook, shared by all
 * alerts, runs once just before that loop.
 */
#include "hv/alert/alertapi.h"

#include "base/services/url.h"
#include "engine/gr/grapi.h"
#include "hv/const/consttxt.h"
#include "platform/gdi/gdiwnd.h"
#include "platform/os/osinputqueue.h"

#include <cstdint>

namespace {

constexpr unsigned WIDTH = 600;
constexpr unsigned HEIGHT = 200;
constexpr uint32_t FACE = 0xFFECE9D8;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t LINK = 0xFF003399;
constexpr uint32_t LINK_HOT = 0xFFFF3300;
constexpr uint32_t TEXT_FORMAT = ALERT_TEXT_WRAP;

constexpr uint32_t ID_LINK = 1;
constexpr uint32_t ID_YES = 2; // OK in the message alert
constexpr uint32_t ID_NO = 3;

constexpr unsigned TEXT_PRODUCT = 52;
constexpr unsigned TEXT_YES = 53;
constexpr unsigned TEXT_NO = 54;
constexpr unsigned TEXT_OK = 55;

struct RunHook {
    AlertRunHook hook = nullptr;
    void* param = nullptr;
};

RunHook& Hook() {
    static RunHook s_hook;
    return s_hook;
}

class CAlert : public AlertWnd {
public:
    explicit CAlert(unsigned pageId) : m_pageId(pageId) {}

    // The link returns early without setting m_done, so the alert stays open after the page is
    // requested. Either button records its answer first and then ends the loop by closing the
    // window.
    void AlertWndCommand(uint32_t id) override {
        if (id == ID_LINK) {
            if (GrDeviceExists())
                OsWindowMinimize(uint32_t(uintptr_t(GrDeviceGetWindow(nullptr))));
            UrlOpen(m_pageId);
            return;
        }
        m_answer = id == ID_YES ? 1 : 0;
        m_done = true;
        OsDialogCloseWindow();
    }

    int Run() {
        if (Hook().hook)
            Hook().hook(this, Hook().param);
        while (!m_done && OsDialogGetWindow()) {
            // Headless, once nothing is queued and no timer runs nobody can answer: the
            // alert ends as if closed.
            if (GdiWndIsHeadless()) {
                GdiWndPoll();
                if (!OsWinQueuedMessages() && !GdiWndHasTimers(OsDialogGetWindow()))
                    break;
            }
            // The application quits: the alert ends unanswered, and the program in order.
            if (!OsPlainWindowPump(true))
                break;
        }
        // Reached from each way out of the loop, including the breaks, so the window never
        // outlives Run.
        AlertWndDestroy();
        return m_answer;
    }

    std::string LinkText() const {
        char url[URL_ADDRESS_CHARS];
        UrlGet(m_pageId, URL_ADDRESS_CHARS, url);
        return url;
    }

private:
    unsigned m_pageId;
    // Stays 0 unless Yes or OK is chosen, so closing, quitting and the headless end all count as
    // no.
    int m_answer = 0;
};

} // namespace

// The param is kept as a bare pointer; the caller must keep it alive until the hook is replaced.
void AlertSetRunHook(AlertRunHook hook, void* param) {
    Hook() = {hook, param};
}

void AlertShow(const char* message, unsigned pageId) {
    CAlert alert(pageId);
    alert.AlertWndInit(ConstTxtEmbGet(TEXT_PRODUCT), WIDTH, HEIGHT, 1);
    // Held in a named string so that the pointer from c_str() stays valid while the controls are
    // built.
    std::string link = alert.LinkText();
    alert.AlertWndAddControls({
        AlertPanelCreate(0, {0, 0, int(WIDTH), int(HEIGHT)}, FACE),
        AlertTextCreate(0, {16, 16, 584, 128}, BLACK, TEXT_FORMAT, message),
        AlertButtonCreate(ID_YES, {262, 167, 338, 190}, FACE, BLACK, ALERT_CTL_DEFAULT,
                          ConstTxtEmbGet(TEXT_OK)),
        AlertLinkCreate(ID_LINK, {16, 128, 584, 144}, LINK, LINK_HOT, 0, link.c_str()),
    });
    alert.Run();
}

int AlertAsk(const char* message, const char* question, unsigned pageId) {
    CAlert alert(pageId);
    alert.AlertWndInit(ConstTxtEmbGet(TEXT_PRODUCT), WIDTH, HEIGHT, 1);
    std::string link = alert.LinkText();
    // The opaque panel goes first because later controls are painted over it. The order of the
    // others sets the Tab order: Yes, No, link.
    alert.AlertWndAddControls({
        AlertPanelCreate(0, {0, 0, int(WIDTH), int(HEIGHT)}, FACE),
        AlertTextCreate(0, {16, 16, 584, 96}, BLACK, TEXT_FORMAT, message),
        AlertTextCreate(0, {16, 128, 584, 144}, BLACK, TEXT_FORMAT, question),
        AlertButtonCreate(ID_YES, {220, 167, 296, 190}, FACE, BLACK, ALERT_CTL_DEFAULT,
                          ConstTxtEmbGet(TEXT_YES)),
        AlertButtonCreate(ID_NO, {304, 167, 380, 190}, FACE, BLACK, ALERT_CTL_SECOND,
                          ConstTxtEmbGet(TEXT_NO)),
        AlertLinkCreate(ID_LINK, {16, 96, 584, 128}, LINK, LINK_HOT, 0, link.c_str()),
    });
    return alert.Run();
}
