// Two small controls: the plain control, which does nothing but keep a flag word and a value
// (a drop-menu button and a base class), and the spinner, an up and a down button over a
// range.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

// These are the child codes of the two buttons and also what tells their clicks apart, so
// creation, layout and notification must use the same pair.
constexpr uint32_t SPIN_DOWN = 0;
constexpr uint32_t SPIN_UP = 1;

class UiCtlPlain : public UiCtlInstance {
public:
    uint32_t m_flags = 0;
    // Kept as a bare number or pointer: the control hands it back as it got it, never follows it
    // and never frees it.
    uintptr_t m_value = 0;
};

class UiCtlSpinner : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, 0, SPIN_DOWN, UiCtlSquareBtnProc, 0, nullptr);
        FrameCreate(m_frameId, 0, SPIN_UP, UiCtlSquareBtnProc, 0, nullptr);
    }
    // Turns a button's click into the spinner's own notification. The spinner holds no current
    // value and does not consult its range, so stepping and limiting are up to whoever hears it.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (msg->childCode == SPIN_DOWN)
            FrameNotify(m_frameId, UI_SPINNER_NOTIFY_DOWN, 0, 0);
        else if (msg->childCode == SPIN_UP)
            FrameNotify(m_frameId, UI_SPINNER_NOTIFY_UP, 0, 0);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // The up arrow above the down arrow, each half the height.
        const float half = msg->clientHeight / 2;
        FrameSetRect(FrameGetChild(m_frameId, SPIN_UP), {0, half}, {msg->clientWidth, half});
        FrameSetRect(FrameGetChild(m_frameId, SPIN_DOWN), {0, 0}, {msg->clientWidth, half});
    }

    // Stored for callers to read back; 0 to 0 until it is set.
    UiSpinnerRange m_range = {0, 0};
};

} // namespace

// The plain control's own messages need an instance, so they are looked at only once the frame's
// slot holds one; before that, creation included, everything goes to the common instance
// procedure.
uint32_t UiCtlPlainProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->param && *hdr->param) {
        UiCtlPlain* plain = static_cast<UiCtlPlain*>(UiCtlInstanceGet(hdr));
        switch (hdr->msgId) {
        case UI_PLAIN_MSG_SET_FLAG:
            // The argument counts only as null or not null, and only bit 0 changes.
            if (arg)
                plain->m_flags |= 1;
            else
                plain->m_flags &= ~1u;
            return 0;
        case UI_PLAIN_MSG_SET_VALUE:
            plain->m_value = reinterpret_cast<uintptr_t>(arg);
            // A new value asks for a repaint; a changed flag does not.
            FrameInvalidate(hdr->frameId);
            return 0;
        case UI_PLAIN_MSG_GET:
            ASSERTMSG(out, "out");
            *static_cast<UiPlainState*>(out) = {plain->m_flags, plain->m_value};
            return 0;
        }
    }
    return UiCtlInstanceProc<UiCtlPlain>(hdr, arg, out);
}

// Like the plain control, answers its own messages only while an instance exists.
uint32_t UiCtlSpinnerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->param && *hdr->param) {
        UiCtlSpinner* spinner = static_cast<UiCtlSpinner*>(UiCtlInstanceGet(hdr));
        if (hdr->msgId == UI_SPINNER_MSG_SET_RANGE) {
            ASSERTMSG(arg, "range");
            // The range is copied, so the caller's structure may go away after the call.
            spinner->m_range = *static_cast<const UiSpinnerRange*>(arg);
            return 0;
        }
        if (hdr->msgId == UI_SPINNER_MSG_GET_RANGE) {
            ASSERTMSG(out, "range");
            *static_cast<UiSpinnerRange*>(out) = spinner->m_range;
            return 0;
        }
    }
    return UiCtlInstanceProc<UiCtlSpinner>(hdr, arg, out);
}
