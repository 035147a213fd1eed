// The reconnect dialog, counted down with the shared countdown.
#include "hv/ui/uireconnect.h"

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/uiconst.h"

namespace {

constexpr uint32_t ART_ICONS = 144535;
constexpr uint32_t IMAGE_ICON = 1;
constexpr uint32_t STYLE_MESSAGE = 0x20000;
constexpr uint32_t STYLE_TIMER = CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t STYLE_BTN_YES = 0x224000;
constexpr uint32_t STYLE_BTN_NO = 0x222000;

// One image list serves every dialog of the class. It is null outside the span between
// OnClassStart and OnClassShutdown.
HFrameImageList& Icons() {
    static HFrameImageList s_imageList = nullptr;
    return s_imageList;
}

// Each dialog keeps only its own countdown; the icon list is shared through Icons(). Buttons and
// ticks arrive through OnMessage, and the answer leaves as a notification to the parent.
class ReconnectDlg : public CtlInstance {
public:
    // The game dialog frame is named as the base: adding it as a class while this class is
    // being created would move the class slot under the running create.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = UiCtlDlgProc;
        *msg->baseFlags = 0;
    }
    static void OnClassStart() {
        // A list still held here would lose its only stored handle to the assignment below.
        ASSERTMSG(!Icons(), "!s_imageList");
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_ICONS, path);
        Icons() = FrameImageListCreate(7, 7, 18, {64, 64}, {256, 64}, path, 3);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(Icons());
        // Clearing the handle lets a later class start pass its assertion instead of finding a
        // closed list.
        Icons() = nullptr;
    }

    // Builds the children from the create parameter, which must not be null. The icon uses the
    // shared list, so OnClassStart has to run first. The form is applied last, once all children
    // exist.
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        const UiReconnectParams* params = reinterpret_cast<const UiReconnectParams*>(createParam);
        FrameCreate(m_frameId, STYLE_BTN_YES, UI_RECONNECT_BTN_YES, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_YES)), u"BtnYes");
        FrameCreate(m_frameId, STYLE_BTN_NO, UI_RECONNECT_BTN_NO, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_NO)), u"BtnNo");
        // The view gets a page description that points to this array, which in turn points to the
        // text. Both are locals of OnCreate, so neither pointer may be used after it returns.
        const char16_t* message[1] = {TextEncode(params->textId)};
        CtlViewPageDesc page = {0, CtlTextMlProc, reinterpret_cast<uintptr_t>(message)};
        FrameCreate(m_frameId, STYLE_MESSAGE, UI_RECONNECT_TXT_MESSAGE, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), u"TxtMessage");
        CtlImageListImage icon = {Icons(), IMAGE_ICON};
        FrameCreate(m_frameId, 0, UI_RECONNECT_IMG_ICON, CtlImageListProc,
                    reinterpret_cast<uintptr_t>(&icon), u"ImgIcon");
        // Only this branch makes the timer text and registers for ticks. Without it "BtnYes" stays
        // enabled and Tick is not asked for.
        if (params->afterLeaving) {
            UiCountdownSet(&m_countdown, UI_RECONNECT_COUNTDOWN);
            FrameEnable(FrameGetChild(m_frameId, UI_RECONNECT_BTN_YES), 0);
            const char16_t* timer[1] = {UiCountdownFormat(m_countdown)};
            FrameCreate(m_frameId, STYLE_TIMER, UI_RECONNECT_TXT_TIMER, CtlTextProc,
                        reinterpret_cast<uintptr_t>(timer), u"TxtTimer");
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        }
        FrameApplyForm(m_frameId, u"DlgReconnect");
    }
    // A column with the icon and message side by side, then the timer, then the two buttons in a
    // centred row at the bottom. The timer is listed even when the dialog was made without one or
    // has already destroyed it.
    void BuildLayout(Ui::CLayout* layout) override {
        using L = Ui::CLayout;
        layout->BeginColumn(L::PLACE_FILL, L::PLACE_FILL, false);
        layout->BeginRow(L::PLACE_FILL, L::PLACE_TOP, true);
        layout->AddFrame(UI_RECONNECT_IMG_ICON, L::PLACE_LEFT, L::PLACE_TOP, true);
        layout->AddSpace(8, L::PLACE_LEFT, L::PLACE_TOP);
        layout->AddFrame(UI_RECONNECT_TXT_MESSAGE, L::PLACE_FILL, L::PLACE_TOP, true);
        layout->End();
        layout->AddFrame(UI_RECONNECT_TXT_TIMER, L::PLACE_CENTER, L::PLACE_TOP, true);
        layout->AddSpace(8, L::PLACE_LEFT, L::PLACE_TOP);
        layout->BeginRow(L::PLACE_CENTER, L::PLACE_BOTTOM, true);
        layout->AddFrame(UI_RECONNECT_BTN_YES, L::PLACE_LEFT, L::PLACE_BOTTOM, true);
        layout->AddSpace(8, L::PLACE_LEFT, L::PLACE_BOTTOM);
        layout->AddFrame(UI_RECONNECT_BTN_NO, L::PLACE_LEFT, L::PLACE_BOTTOM, true);
        layout->End();
        layout->End();
    }
    // Returns false for handled messages too and leaves the result parameter untouched.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
            break;
        case FRAME_MSG_TICK:
            Tick(static_cast<const FrameTickMsg*>(arg)->raw);
            break;
        }
        return false;
    }

private:
    // Turns button clicks into notifications for the parent and does nothing else: the dialog
    // neither closes itself nor disables its buttons, so closing it is left to the receiver.
    void OnChild(const FrameNotifyMsg* msg) {
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (msg->childCode == UI_RECONNECT_BTN_YES)
            FrameNotify(m_frameId, UI_RECONNECT_NOTIFY_ACCEPT, 0, 0);
        else if (msg->childCode == UI_RECONNECT_BTN_NO)
            FrameNotify(m_frameId, UI_RECONNECT_NOTIFY_DECLINE, 0, 0);
    }
    // The countdown runs upwards from -3 to 0. Half a second gives -2.5 and the text still shows
    // three seconds; another half gives -2 and the text is replaced. After three seconds in total
    // the value reaches 0 and the wait ends.
    void Tick(float seconds) {
        const int changed = UiCountdownAdd(&m_countdown, seconds);
        // The end is checked before the text update, because the timer text is destroyed here.
        // Unregistering the tick keeps this branch from running again on later frames.
        if (UiCountdownGet(m_countdown) >= 0) {
            if (uint32_t timer = FrameGetChild(m_frameId, UI_RECONNECT_TXT_TIMER))
                FrameDestroy(timer);
            FrameEnable(FrameGetChild(m_frameId, UI_RECONNECT_BTN_YES), 1);
            FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
            return;
        }
        if (changed)
            CtlTextSetText(FrameGetChild(m_frameId, UI_RECONNECT_TXT_TIMER),
                           UiCountdownFormat(m_countdown));
    }

    // Seconds as a negative number while time remains; it stays 0 in a dialog made without the
    // countdown.
    float m_countdown = 0;
};

} // namespace

uint32_t UiReconnectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ReconnectDlg>(hdr, arg, out);
}
