// The re-authentication panel. Its button stays disabled while the dialog it opened is up.
#include "hv/ui/uireauth.h"

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/uierror.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x324000;
constexpr uint32_t TEXT_STYLE = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t TEXT_BUTTON = 485;
constexpr uint32_t TEXT_NOTICE = 484;

void ReauthCreate(uint32_t panel) {
    FrameCreate(panel, BUTTON_STYLE, UI_REAUTH_BUTTON, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_BUTTON)), nullptr);
    // The text control takes an array of string pointers where the button takes the string itself.
    // The array is a local, so it is valid only until this function returns.
    const char16_t* text[1] = {TextEncode(TEXT_NOTICE)};
    FrameCreate(panel, TEXT_STYLE, UI_REAUTH_TEXT, CtlTextProc, reinterpret_cast<uintptr_t>(text),
                nullptr);
}

// The button and the dialog share one filter: only a notification with the click id gets through,
// and the child code then decides whether to disable the button and open the dialog, or to enable
// it again.
void ChildNotify(uint32_t panel, const FrameNotifyMsg* n) {
    if (n->notifyId != CTL_BTN_NOTIFY_CLICK)
        return;
    const uint32_t button = FrameGetChild(panel, UI_REAUTH_BUTTON);
    if (n->childCode == UI_REAUTH_BUTTON) {
        FrameEnable(button, 0);
        UiErrorShowAuth(panel, UI_REAUTH_DIALOG);
    } else if (n->childCode == UI_REAUTH_DIALOG) {
        FrameEnable(button, 1);
    }
}

// Both children are placed by shares of the client size. In a 400 by 200 panel the text starts at
// (50, 90) and measures 300 by 100; a button measured 100 wide starts at (150, 50).
void Layout(uint32_t panel, const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth;
    const float h = msg->clientHeight;
    FrameSetRect(FrameGetChild(panel, UI_REAUTH_TEXT), {0.125f * w, 0.45f * h},
                 {0.75f * w, 0.5f * h});
    const uint32_t button = FrameGetChild(panel, UI_REAUTH_BUTTON);
    const FramePoint size = FrameMeasure(button, {w, h});
    FrameSetRect(button, {(w - size.x) / 2, 0.25f * h}, size);
}

} // namespace

uint32_t UiReauthProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ReauthCreate(hdr->frameId);
        return 0;
    // A child notification still goes on to FrameDefProc after its handling, unlike creation and
    // layout, which end here with 0.
    case FRAME_MSG_CHILD_NOTIFY:
        ChildNotify(hdr->frameId, static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Layout(hdr->frameId, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
