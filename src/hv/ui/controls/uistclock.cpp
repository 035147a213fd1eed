// The clock text: local or server time as the ClockMode preference asks, redrawn every
// second and at once when the preference changes.
#include "base/os/win32/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

constexpr uint32_t TEXT_STYLES =
    CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t TEXT_STYLE_CLOCK = 11;
constexpr uint32_t TEXT_FLAGS = 24;
// Values of the ClockMode preference; with any other, such as 0, the clock is hidden.
constexpr uint32_t CLOCK_LOCAL = 1;
constexpr uint32_t CLOCK_SERVER = 2;
constexpr float CLOCK_PERIOD = 1.0f;

// The clock text, or null when the mode shows none.
const char16_t* ClockText(TextBuffer* buffer) {
    unsigned flags = OsGetTimeFormatFlags();
    switch (PrefGetValue(PREF_VALUE_CLOCK_MODE)) {
    case CLOCK_LOCAL:
        return ConstTimeEncodeClockToBuffer(buffer, TimeGetFileTime(), flags);
    case CLOCK_SERVER:
        return ConstTimeEncodeClockToBuffer(buffer, MissionCliGetServerTime(),
                                            flags | CONST_CLOCK_UTC);
    default:
        return nullptr;
    }
}

class UiStClock : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        uint32_t text = FrameCreate(m_frameId, TEXT_STYLES, 0, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(text, TEXT_STYLE_CLOCK);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(TEXT_FLAGS)), nullptr);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        // This brings the preference broadcast to the frame; UiStClockEntry is what reacts to it,
        // not OnMessage.
        FrameRegisterMsg(m_frameId, PREF_MSG_VALUE_SET);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        // The text child starts empty and gets its first time when this timer fires, a period
        // after creation.
        FrameSetTimer(m_frameId, 0, CLOCK_PERIOD);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (uint32_t text = FrameGetChild(m_frameId, 0)) {
            FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
            FramePlaceInMargins(
                text, FRAME_MARGINS_CENTRE | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                &margins, nullptr);
        }
        return true;
    }
    // Takes all the space offered, so the parent decides the size and a longer or shorter time
    // never changes the layout.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, msg->availHeight};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void*, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_TIMER)
            Update();
        return false;
    }

private:
    void Update() {
        // Set again before the early return, so a missing text child does not stop the clock. It
        // also puts back the full period after the zero delay that UiStClockEntry uses.
        FrameSetTimer(m_frameId, 0, CLOCK_PERIOD);
        uint32_t text = FrameGetChild(m_frameId, 0);
        if (!text)
            return;
        // Declared here and not inside ClockText, because the returned string may lie in it and
        // has to last until the text is set.
        TextBuffer buffer;
        const char16_t* clock = ClockText(&buffer);
        if (clock)
            CtlTextSetText(text, clock);
        // A hidden clock keeps its old text, but a mode that shows one has set the new text by
        // now, so the stale time does not appear.
        FrameShow(text, clock ? 1 : 0);
    }
};

} // namespace

uint32_t UiStClockProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiStClock>(hdr, arg, out);
}

// Stands in front of UiStClockProc to bring the next redraw forward. A change of the clock mode
// replaces the running timer with one of zero delay, whose message leads to Update. Changes of
// other preferences leave the timer alone, and each message is passed on in either case.
uint32_t UiStClockEntry(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == PREF_MSG_VALUE_SET &&
        static_cast<const PrefMsgChange*>(arg)->pref == PREF_VALUE_CLOCK_MODE) {
        FrameKillTimer(hdr->frameId, 0);
        FrameSetTimer(hdr->frameId, 0, 0);
    }
    return UiStClockProc(hdr, arg, out);
}
