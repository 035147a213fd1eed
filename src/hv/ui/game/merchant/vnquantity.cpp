// The quantity entry: a label, an edit box for digits and a two-arrow spinner around one value
// between a step and a maximum. Only the player's changes are told to the parent; a value set
// by the owner (maximum, value) is not.
#include <cstdio>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/merchant/vnapi.h"

namespace {

constexpr uint32_t TEXT_QUANTITY = 1044;
// The largest 32-bit value, 4294967295, has ten digits, so every value fits. Buffers add one for
// the terminator.
constexpr uint32_t EDIT_CHARS = 10;
constexpr uint32_t LABEL_STYLES = CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t EDIT_STYLES = 0x800000;
constexpr uint32_t SPINNER_STYLES = 0x8000;

class CVnQuantity : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void SetMaximum(uint32_t maximum);
    void SetValue(uint32_t value);

    // Must not be 0, because VnQuantityClamp takes a remainder by it; creation and the set-step
    // message both turn 0 into 1. These three defaults stand when the entry is created without a
    // parameter.
    uint32_t m_step = 1;
    uint32_t m_maximum = 1;
    uint32_t m_value = 1;

private:
    void WriteText() const;
    void Change(uint32_t value); // the player's choice: told to the parent
    void OnSpinner(uint32_t notifyId);
    void OnEdit(uint32_t notifyId);
};

// The children come first because WriteText looks the edit up by its child code; the parameter is
// then applied, so the first text written is already the clamped value.
void CVnQuantity::OnCreate(const FrameCreateMsg* msg) {
    const uintptr_t label[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_QUANTITY))};
    FrameCreate(m_frameId, LABEL_STYLES, VN_QUANTITY_LABEL, CtlTextProc,
                reinterpret_cast<uintptr_t>(label), u"TxtLabel");
    if (const uint32_t edit =
            FrameCreate(m_frameId, EDIT_STYLES, VN_QUANTITY_EDIT, UiCtlEditProc, 0, u"Edit"))
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX, reinterpret_cast<const void*>(EDIT_CHARS),
                     nullptr);
    if (const uint32_t spinner = FrameCreate(m_frameId, SPINNER_STYLES, VN_QUANTITY_SPINNER,
                                             UiCtlScrollProc, 0, u"Spinner")) {
        // The quantity is kept in m_value, not in the spinner's position; OnSpinner uses just the
        // direction of a step.
        const CtlScrollRange range = {0, 1};
        FrameSendMsg(spinner, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
    }
    if (const auto* param = reinterpret_cast<const VnQuantityCreateParam*>(msg->createParam)) {
        m_step = param->step ? param->step : 1;
        m_maximum = param->maximum;
        m_value = VnQuantityClamp(param->value, m_step, m_maximum);
    }
    WriteText();
    FrameApplyForm(m_frameId, u"VnQuantity");
}

// Decimal digits and a minus-free number are plain ASCII, so each char can be widened by a cast.
// The zeroed wide buffer supplies the terminator, and a missing edit is skipped.
void CVnQuantity::WriteText() const {
    char text[EDIT_CHARS + 1];
    const int written = std::snprintf(text, sizeof(text), "%u", m_value);
    ASSERTMSG(written >= 0 && unsigned(written) <= EDIT_CHARS, "charsWritten != (unsigned)-1");
    char16_t wide[EDIT_CHARS + 1] = {};
    for (int i = 0; i < written; ++i)
        wide[i] = char16_t(text[i]);
    if (const uint32_t edit = FrameGetChild(m_frameId, VN_QUANTITY_EDIT))
        CtlEditSetText(edit, wide);
}

// Clamps the current value again: 10 under a new maximum of 3 becomes 3. Raising the maximum later
// does not bring the 10 back.
void CVnQuantity::SetMaximum(uint32_t maximum) {
    m_maximum = maximum;
    SetValue(m_value);
}

// When the clamped value equals the current one, the text is not rewritten either, so something
// half typed in the edit stays.
void CVnQuantity::SetValue(uint32_t value) {
    const uint32_t clamped = VnQuantityClamp(value, m_step, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    WriteText();
}

// Leaves the text alone, since the spinner wants it rewritten and typing does not. The value is
// stored before the notification, so a parent that asks for it while handling the notice gets the
// new one.
void CVnQuantity::Change(uint32_t value) {
    const uint32_t clamped = VnQuantityClamp(value, m_step, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    FrameNotify(m_frameId, VN_QUANTITY_NOTIFY_CHANGED, m_value, 0);
}

// Forward lowers and back raises. With step 5 and maximum 12, raising 10 asks for 15 and gets 12;
// lowering 12 asks for 7 and gets 5. Both sums are tested for wrapping before they are made.
void CVnQuantity::OnSpinner(uint32_t notifyId) {
    uint32_t value = m_value;
    if (notifyId == CTL_SCROLL_NOTIFY_STEP_FORWARD)
        value = m_value < m_step ? m_step : m_value - m_step; // a wrap below 0 gives the step
    else if (notifyId == CTL_SCROLL_NOTIFY_STEP_BACK)
        value = m_value > UINT32_MAX - m_step ? m_maximum : m_value + m_step;
    else
        return;
    // Change does not report whether it changed anything, so the old value is kept for comparison.
    const uint32_t before = m_value;
    Change(value);
    if (m_value != before)
        WriteText();
}

// Leading decimal digits; none gives 0, too many the largest value.
uint32_t ParseDigits(const char16_t* text) {
    // The sum is 64 bits wide and tested after every digit, so one more digit cannot overflow it.
    // Reading stops at the first other character: "12a3" gives 12.
    uint64_t value = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        value = value * 10 + uint64_t(*text - u'0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return uint32_t(value);
}

void CVnQuantity::OnEdit(uint32_t notifyId) {
    const uint32_t edit = FrameGetChild(m_frameId, VN_QUANTITY_EDIT);
    switch (notifyId) {
    case CTL_EDIT_NOTIFY_CHANGED: {
        char16_t text[EDIT_CHARS + 1] = {};
        CtlEditGetText(edit, EDIT_CHARS + 1, text);
        Change(ParseDigits(text)); // the edit keeps what was typed until the focus leaves
        return;
    }
    case CTL_EDIT_NOTIFY_UNFOCUS:
        WriteText();
        return;
    // These keys give up the focus and write no text themselves; the rewrite belongs to the
    // unfocus notice.
    case CTL_EDIT_NOTIFY_ENTER:
    case CTL_EDIT_NOTIFY_ESCAPE:
    case CTL_EDIT_NOTIFY_TAB:
        FrameSetFocus(0);
        return;
    default:
        return;
    }
}

void CVnQuantity::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode == VN_QUANTITY_SPINNER)
        OnSpinner(msg->notifyId);
    else if (msg->childCode == VN_QUANTITY_EDIT)
        OnEdit(msg->notifyId);
}

} // namespace

// The order of the tests matters. The maximum comes first and is returned unrounded: 13 with step
// 5 and maximum 12 gives 12. Then 3 is raised to 5, and 11 is rounded down to 10. A value equal to
// the maximum is rounded too, so 12 gives 10. The step must not be 0.
uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t maximum) {
    if (value > maximum)
        return maximum;
    if (value < step)
        return step;
    return value - value % step;
}

uint32_t VnQuantityProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Relies on the entry's own message ids filling this range. The default case below treats what
    // is left as a set-value message, so an id added inside the range needs its own case.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= VN_QUANTITY_MSG_SET) {
        ASSERTMSG(hdr->param && *hdr->param, "*hdr.param");
        auto* entry = static_cast<CVnQuantity*>(UiCtlInstanceGet(hdr));
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case VN_QUANTITY_MSG_GET:
            if (out)
                *static_cast<uint32_t*>(out) = entry->m_value;
            return entry->m_value;
        case VN_QUANTITY_MSG_SET_STEP:
            // The current value is not clamped here: 3 stays 3 under a new step of 2 until the
            // next clamp.
            entry->m_step = value ? value : 1; // a step of 0 would divide by zero
            return 0;
        case VN_QUANTITY_MSG_SET_MAX:
            entry->SetMaximum(value);
            return 0;
        default:
            entry->SetValue(value);
            return 0;
        }
    }
    return UiCtlInstanceProc<CVnQuantity>(hdr, arg, out);
}

// The answer comes back through the pointer, and the result is 0 if nothing is written there.
uint32_t VnQuantityGetValue(uint32_t frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, VN_QUANTITY_MSG_GET, nullptr, &value);
    return value;
}

void VnQuantitySetValue(uint32_t frameId, uint32_t value) {
    FrameSendMsg(frameId, VN_QUANTITY_MSG_SET, reinterpret_cast<const void*>(uintptr_t(value)),
                 nullptr);
}
