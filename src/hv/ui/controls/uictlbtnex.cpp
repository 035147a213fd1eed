// Controls around the game button: the expand arrow of collapsible sections, the small square
// button of the input-method pages, the hide-interface button with its countdown, and the
// hover group that brightens while the mouse is over it.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/event/eventapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uicountdown.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

// Builds four small controls, three of them on UiCtlBtnProc. The expand arrow and the square
// buttons keep no instance and pick their art from the frame's state at each draw. The
// hide-interface button is a state machine: checking it arms an input watch and a delay timer, the
// timer starts a count driven by ticks, and the end of the count hides the interface. Watched
// input brings the interface back and restarts the delay, while unchecking or destroying the
// button undoes everything. The hover group only reacts when the mouse crosses its outer border.
constexpr uint32_t ART_EXPAND = 193142;
constexpr uint32_t ART_SQUARE_PUSHED = 134698;
constexpr uint32_t ART_SQUARE_HOVER = 134696;
constexpr uint32_t ART_SQUARE_CHECK = 157942;
constexpr uint32_t TEXT_HIDE_UI = 50513;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
constexpr float COUNTDOWN_DELAY = 1.0f;
constexpr int32_t COUNTDOWN_SECONDS = -10;
constexpr float HOVER_DIM = 0.7f;
constexpr float HOVER_FADE = 0.2f;

HFrameImageList& ExpandList() {
    static HFrameImageList s_imageList = nullptr;
    return s_imageList;
}

// Pushing moves the content by 2 but keeps its room: an inset of 10 becomes {12, 8, 8, 12}, where
// entries 0 and 2 still add up to 20, as do 1 and 3.
void SquareInsets(uint32_t frameId, float inset, float* out) {
    UiCtlSetInsets(out, inset, inset, inset, inset);
    if (CtlBtnIsPushed(frameId)) {
        out[0] += 2, out[1] -= 2, out[2] -= 2, out[3] += 2;
    }
}

void SquareDraw(const FrameMsgHdr* hdr, const FrameDrawElementMsg* msg) {
    uint32_t frameId = hdr->frameId;
    if (msg->element == 1) {
        // The mark is drawn only when checked, from the 32 by 32 part of the 64 by 64 art that
        // starts at {32, 0}.
        if (CtlBtnIsChecked(frameId))
            FrameAddArt(frameId, &msg->rect, UiCtlArtPath(ART_SQUARE_CHECK).text, {64, 64}, {32, 0},
                        {32, 32}, 7, 0, 4, msg->model);
        return;
    }
    // Pushed wins over hover, and 0 means an idle button has no background at all.
    uint32_t art = CtlBtnIsPushed(frameId)      ? ART_SQUARE_PUSHED
                   : FrameIsUnderMouse(frameId) ? ART_SQUARE_HOVER
                                                : 0;
    if (art)
        UiCtlAddNineSlice(frameId, msg->rect, art, UI_ART_32, 0, msg->model);
}

uint32_t SquareCommon(const FrameMsgHdr* hdr, const void* arg, void* out, float inset) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        UiCtlSetBase(arg, UiCtlBtnProc);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        if (msg->element > 1)
            break;
        SquareDraw(hdr, msg);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        SquareInsets(hdr->frameId, inset, static_cast<float*>(out));
        return 0;
    case FRAME_MSG_HOVER:
        // The background depends on the mouse, so a hover change must trigger a redraw; the
        // message still goes on to the base.
        FrameInvalidate(hdr->frameId);
        break;
    case CTL_BTN_MSG_MARK_METRICS:
        *static_cast<CtlBtnMarkMetrics*>(out) = {32, 32, 8};
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t ImePageProc(const FrameMsgHdr* hdr, const void* arg, void* out, const char16_t* label) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The base handles creation first, so the button is set up before it is given its label.
        uint32_t result = FrameDefProc(hdr, arg, out);
        CtlBtnSetPlainText(hdr->frameId, label);
        return result;
    }
    return SquareCommon(hdr, arg, out, 4);
}

// Where the hide-interface button hears any input; tests replace it.
void DefaultWatch(bool on, EventHandler wake) {
    static const uint32_t s_events[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_KEY_DOWN};
    // The same handler must be passed for on and off, since it is what unregistering names.
    for (uint32_t id : s_events) {
        if (on)
            EventRegisterHandler(id, wake, 0);
        else
            EventUnregisterHandler(id, wake);
    }
}

// Swap the function only while no button is armed, because Disarm calls whichever one is set at
// that moment.
UiCtlHideUiWatchFunc& WatchFunc() {
    static UiCtlHideUiWatchFunc s_watch = DefaultWatch;
    return s_watch;
}

class UiCtlHideUi;
UiCtlHideUi*& Instance() {
    static UiCtlHideUi* s_instance = nullptr;
    return s_instance;
}

// Declared ahead because the class passes it to the watch, while its body needs the complete
// class.
void Wake(const EventDispatchRecord* record, const void* payload);

// At most one of these is registered at a time, and Instance() is how the plain input handler
// finds it. m_armed stays true from Arm to Disarm, across hiding and waking; m_counting is true
// only while ticks are being received.
class UiCtlHideUi : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The older button must go before this one registers: its OnDestroy asserts that it is
        // still the instance and then clears the pointer, which would wipe out the new entry.
        if (UiCtlHideUi* previous = Instance())
            FrameDestroy(previous->m_frameId);
        Instance() = this;
        ResetLabel();
    }
    void OnDestroy() {
        // Removes the input watch and shows the interface again, so that destroying the button
        // cannot leave the game hidden.
        Disarm();
        ASSERTMSG(Instance() == this, "s_instance == this");
        Instance() = nullptr;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_NOTIFY: {
            const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
            // Notifications about other frames are ignored by comparing the id with this button's
            // own.
            if (msg->frameId == m_frameId && msg->notifyId == CTL_BTN_NOTIFY_CHECKED)
                Arm();
            else if (msg->frameId == m_frameId && msg->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                Disarm();
            break;
        }
        case FRAME_MSG_TIMER:
            ASSERTMSG(static_cast<const FrameMsgTimer*>(arg)->code == TIMER_COUNTDOWN_DELAY,
                      "msg.code == TIMER_COUNTDOWN_DELAY");
            StartCountdown();
            return true;
        case FRAME_MSG_TICK:
            Advance(static_cast<const FrameTickMsg*>(arg)->raw);
            break;
        case UI_HIDEUI_MSG_ARM:
            // A non-zero argument arms and zero disarms, without changing the check mark itself.
            if (CtlArg(arg))
                Arm();
            else
                Disarm();
            return true;
        }
        return false;
    }
    // Runs on each watched input. The old timer is killed before a new one is set, so the delay is
    // measured from the latest input.
    void WakeUp() {
        StopCounting();
        ShowInterface(true);
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY);
    }

private:
    void Arm() {
        // Both the check notification and UI_HIDEUI_MSG_ARM can lead here, and a second call must
        // not register the handlers twice or restart the delay.
        if (m_armed)
            return;
        m_armed = true;
        WatchFunc()(true, Wake);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, COUNTDOWN_DELAY);
    }
    void Disarm() {
        // Only the watch depends on m_armed; the remaining steps run in any case and do no harm
        // when nothing was started.
        if (m_armed)
            WatchFunc()(false, Wake);
        m_armed = false;
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        StopCounting();
        ShowInterface(true);
    }
    void StartCountdown() {
        // The button may have been armed by message while unchecked, in which case the timer
        // starts no count.
        if (!CtlBtnIsChecked(m_frameId))
            return;
        // The count runs upwards from -10 and ends at 0, so with the delay of 1 the interface goes
        // after about 11 without input.
        UiCountdownSet(&m_countdown, COUNTDOWN_SECONDS);
        m_counting = true;
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        ShowCountdown();
    }
    void Advance(float elapsed) {
        if (!m_counting)
            return;
        if (!UiCountdownAdd(&m_countdown, elapsed))
            return;
        if (UiCountdownGet(m_countdown) >= 0) {
            // Ticks stop and the plain label returns, but the watch stays on, so the next input
            // reaches WakeUp and shows the interface.
            StopCounting();
            ShowInterface(false);
            return;
        }
        ShowCountdown();
    }
    void StopCounting() {
        if (m_counting)
            FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
        m_counting = false;
        ResetLabel();
    }
    void ShowInterface(bool shown) {
        // The engine is told only about real changes, so the frequent calls from WakeUp cost
        // nothing while the interface is visible.
        if (m_shown == shown)
            return;
        m_shown = shown;
        FrameShowInterface(shown);
        FrameShowCursor(shown);
    }
    void ResetLabel() { CtlBtnSetText(m_frameId, TextEncode(TEXT_HIDE_UI)); }
    void ShowCountdown() {
        const char16_t* count = UiCountdownFormat(m_countdown);
        // The formatted count is copied before the further text calls, so the label does not
        // depend on how long the returned pointer stays good.
        std::u16string countdown(count, count + CtlCodedLength(count) + 1);
        const char16_t* label =
            TextAppendParams(TextEncode(TEXT_HIDE_UI), TEXT_LITERAL, TEXT_PARAM_STR1, u" ", 0u);
        CtlBtnSetText(m_frameId, TextConcatCoded(label, countdown.c_str()));
    }

    bool m_armed = false;
    bool m_counting = false;
    bool m_shown = true;
    float m_countdown = 0;
};

void Wake(const EventDispatchRecord*, const void*) {
    if (UiCtlHideUi* instance = Instance())
        instance->WakeUp();
}

class UiCtlHoverGroup : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetOpacity(m_frameId, HOVER_DIM);
        FrameRegisterMsg(m_frameId, FRAME_MSG_HOVER_CHANGED);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_HOVER_CHANGED)
            return false;
        const uint32_t* frames = static_cast<const uint32_t*>(arg);
        // Entry 0 is the frame now under the mouse and entry 1 the one before, with 0 for none.
        // Moving from one child to another makes both true and starts no fade.
        bool now = frames[0] && Within(frames[0]);
        bool before = frames[1] && Within(frames[1]);
        if (now && !before)
            FrameFade(m_frameId, HOVER_DIM, 1, HOVER_FADE, 0);
        else if (!now && before)
            FrameFade(m_frameId, 1, HOVER_DIM, HOVER_FADE, 0);
        return false;
    }

private:
    bool Within(uint32_t frameId) const {
        // Validity is checked first, because the frame the mouse left may already be destroyed;
        // such an id counts as outside.
        return FrameIsValid(frameId) && (frameId == m_frameId || FrameContains(m_frameId, frameId));
    }
};

} // namespace

void UiCtlHideUiSetWatchFunc(UiCtlHideUiWatchFunc func) {
    // Null brings back the default watch.
    WatchFunc() = func ? func : DefaultWatch;
}

uint32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        *msg->baseProc = UiCtlBtnProc;
        // The styles are added to those already there, and the pointer may be null.
        if (msg->styles)
            *msg->styles |= CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_ON_PRESS;
        return 0;
    }
    case FRAME_MSG_CLASS_START:
        // Four images of 16 by 16 exactly fill the 32 by 32 art.
        UiCtlImageListOpen(&ExpandList(), "!s_imageList", 17, {16, 16}, {32, 32}, ART_EXPAND, 4);
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(ExpandList(), "s_imageList");
        UiCtlImageListClose(&ExpandList());
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        if (msg->element != 0)
            break;
        bool checked = CtlBtnIsChecked(hdr->frameId);
        bool hover = FrameIsUnderMouse(hdr->frameId);
        // Checked adds 2 and hover adds 1, so a checked arrow under the mouse is image 3.
        uint32_t image = checked ? (hover ? 3 : 2) : (hover ? 1 : 0);
        FrameAddImage(hdr->frameId, &msg->rect, ExpandList(), image, msg->layer, msg->model);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        UiCtlSetInsets(static_cast<float*>(out), 0, 0, 0, 0);
        return 0;
    case FRAME_MSG_HOVER:
        FrameInvalidate(hdr->frameId);
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiCtlSquareBtnProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return SquareCommon(hdr, arg, out, 10);
}

uint32_t UiCtlImePageNextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ImePageProc(hdr, arg, out, u">");
}

uint32_t UiCtlImePagePrevProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return ImePageProc(hdr, arg, out, u"<");
}

uint32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        *msg->baseProc = UiCtlBtnProc;
        // The check box style makes the button toggle, which is what sends the notifications that
        // arm and disarm it.
        if (msg->styles)
            *msg->styles |= CTL_BTN_STYLE_CHECKBOX;
        return 0;
    }
    return CtlInstanceProc<UiCtlHideUi>(hdr, arg, out);
}

uint32_t UiCtlHoverGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiCtlHoverGroup>(hdr, arg, out);
}
