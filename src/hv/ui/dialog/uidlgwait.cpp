// The network-wait and countdown dialogs. The wait dialog is created hidden and shows itself
// from its timer; the countdown keeps a copy of its question in its class slot and counts
// with its timer code, so a late tick skips numbers but never passes zero.
#include <cmath>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

// Hidden, because the dialog may never be needed: the timer shows it. The OK style supplies the
// single button, which NetWaitCreate relabels as Cancel.
constexpr uint32_t NET_WAIT_STYLES =
    DLG_MSG_STYLE_STAY_OPEN | DLG_MSG_STYLE_BTN_OK | FRAME_STYLE_HIDDEN;
constexpr uint32_t WAIT_COUNTDOWN_STYLES = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_THIRD;
constexpr float NET_WAIT_DELAY = 3.0f;

struct Countdown {
    TextBuffer text; // the question, kept for every tick's message
};

// The class slot must hold a Countdown by now, so this is valid only between CountdownCreate and
// CountdownDestroy.
Countdown* CountdownGet(const FrameMsgHdr* hdr) {
    Countdown* prop = hdr->param ? reinterpret_cast<Countdown*>(*hdr->param) : nullptr;
    ASSERTMSG(prop, "prop");
    return prop;
}

void NetWaitCreate(uint32_t frameId) {
    TextBuffer text;
    FrameSendMsg(frameId, DLG_MSG_SET_BTN2_TEXT, TextEncodeToBuffer(&text, UI_TEXT_CANCEL),
                 nullptr);
    DlgMsgSetText(frameId, TextEncodeToBuffer(&text, UI_TEXT_NET_WAIT));
    // Code 0 is the only one the timer case of DlgNetCancelProc accepts.
    FrameSetTimer(frameId, 0, NET_WAIT_DELAY);
    FrameAddClass(frameId, UiCtlDlgProc, 0);
}

// The question is copied because the creator's text need not outlive the create call, while ticks
// need it later. A null parameter stores TEXT_STRING_NONE, so a tick always has a coded text to
// insert.
void CountdownCreate(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param && !*hdr->param, "!prop");
    Countdown* prop = new (MemNew(sizeof(Countdown))) Countdown;
    *hdr->param = reinterpret_cast<uintptr_t>(prop);
    const char16_t* coded = reinterpret_cast<const char16_t*>(msg->createParam);
    if (coded)
        TextAppendCodedToBuffer(&prop->text, coded);
    else
        TextEncodeToBuffer(&prop->text, TEXT_STRING_NONE);
}

// False when the dialog is gone.
bool CountdownTick(const FrameMsgHdr* hdr, const FrameMsgTimer* timer) {
    uint32_t frameId = hdr->frameId;
    // The timer code is the whole state of the count: the seconds left when this timer was set.
    // With code 15 and 3.6 seconds elapsed, 4 have passed, 11 is shown and the next timer carries
    // 11.
    uint32_t left = timer->code;
    float rounded = std::round(timer->elapsed);
    // Comparing as floats before converting keeps a huge delay from overflowing the integer, and
    // the clamp keeps left - passed from wrapping below zero.
    uint32_t passed = rounded >= float(left) ? left : uint32_t(rounded);
    Countdown* prop = CountdownGet(hdr);
    TextBuffer text;
    DlgMsgSetText(frameId,
                  TextEncodeParamsToBuffer(&text, UI_TEXT_COUNTDOWN, TEXT_PARAM_CODED1,
                                           prop->text.Ptr(), TEXT_PARAM_NUM1, left - passed, 0u));
    if (passed < left) {
        FrameSetTimer(frameId, left - passed, 1.0f);
        return true;
    }
    // The receiver may destroy the dialog while handling this notice, hence the validity check
    // before destroying it here. Returning false keeps the caller from forwarding the tick to a
    // dialog that is gone.
    FrameNotify(frameId, DLG_MSG_NOTIFY_BTN4, 0, 0);
    if (FrameIsValid(frameId))
        FrameDestroy(frameId);
    return false;
}

// The memory came from MemNew with placement new, so the destructor is called by hand before
// MemDelete.
void CountdownDestroy(const FrameMsgHdr* hdr) {
    Countdown* prop = CountdownGet(hdr);
    prop->~Countdown();
    MemDelete(prop);
    *hdr->param = 0;
}

} // namespace

// Names its base class in the query and leaves other messages to FrameDefProc, unlike
// DlgTimeoutProc, which calls the message dialog directly.
uint32_t DlgNetCancelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->styles |= NET_WAIT_STYLES;
        *query->baseProc = UiCtlMsgDlgProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        NetWaitCreate(hdr->frameId);
        return 0;
    case FRAME_MSG_TIMER:
        ASSERTMSG(static_cast<const FrameMsgTimer*>(arg)->code == 0,
                  "((FrameMsgTimer const *)msg)->code == 0");
        FrameShow(hdr->frameId, 1);
        // Showing a frame can run other code that destroys it, so the focus is set only if it
        // still exists.
        if (FrameIsValid(hdr->frameId))
            FrameSetFocus(hdr->frameId);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t DlgTimeoutProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->styles |= WAIT_COUNTDOWN_STYLES;
        // The message dialog reads a record, not the bare question: it gets none.
        *query->baseCreateParam = 0;
        return UiCtlMsgDlgProc(hdr, arg, out);
    }
    case FRAME_MSG_CREATE:
        CountdownCreate(hdr, static_cast<const FrameCreateMsg*>(arg));
        return UiCtlMsgDlgProc(hdr, arg, out);
    case FRAME_MSG_TIMER:
        if (!CountdownTick(hdr, static_cast<const FrameMsgTimer*>(arg)))
            return 0;
        break;
    case FRAME_MSG_DESTROY: {
        // The base handles the message first, while the question still exists; its result is kept
        // because the cleanup follows.
        uint32_t result = UiCtlMsgDlgProc(hdr, arg, out);
        CountdownDestroy(hdr);
        return result;
    }
    }
    return UiCtlMsgDlgProc(hdr, arg, out);
}

// The zero delay makes the first tick due at once with almost nothing elapsed, so it shows the
// full number. A start at 0 seconds answers on that first tick.
void DlgTimeoutStart(uint32_t dialogId, uint32_t seconds) {
    FrameSetTimer(dialogId, seconds, 0);
}
