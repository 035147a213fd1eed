// The labelled edit: a marked-up label beside a game edit, one control to its parent. The
// edit's messages and notifications pass through; the label answers its size and colour.
#include "engine/controls/ctlinstance.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// Puts a label and an edit side by side and makes the pair act as one control. OnCreate makes the
// two children, OnMeasure and OnLayout ask each child for its own height, and OnMessage sorts
// traffic by message number: the edit's range goes down to the edit, the label messages are
// answered here, and the edit's notifications are raised again from this frame. No child ids are
// stored; they are looked up by child code on each use, so a missing child has to be allowed for.
constexpr uint32_t CHILD_EDIT = 0;
constexpr uint32_t LABEL_EDIT_CHILD_LABEL = 1;
// Upper end of the range that OnMessage hands to the edit unseen. A message meant for this control
// must lie outside FRAME_MSG_EX to 81, because that range is tested before the label messages.
constexpr uint32_t EDIT_MSG_LAST = 81;
constexpr uint32_t EDIT_NOTIFY_LAST = 11;
constexpr uint32_t CHILD_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t LABEL_EFFECTS = 16;

class UiCtlLabelEdit : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const UiCtlLabelEditParams* params =
            reinterpret_cast<const UiCtlLabelEditParams*>(createParam);
        // Null params are allowed: the edit then gets just the child styles and the label starts
        // without text.
        uint32_t editStyles = params ? params->editStyles : 0;
        const char16_t* label = params ? params->codedLabel : nullptr;
        FrameCreate(m_frameId, editStyles | CHILD_STYLES, CHILD_EDIT, UiCtlEditProc, 0, nullptr);
        // The create parameter is the address of the local pointer, not the text itself, so it is
        // good only until OnCreate returns.
        uint32_t text = FrameCreate(m_frameId, CHILD_STYLES, LABEL_EDIT_CHILD_LABEL, CtlTextMlProc,
                                    label ? reinterpret_cast<uintptr_t>(&label) : 0, nullptr);
        if (!text)
            return;
        FrameSendMsg(text, CTL_TEXTML_MSG_SET_EFFECTS, reinterpret_cast<const void*>(LABEL_EFFECTS),
                     nullptr);
        FrameSetMouseFlags(text, 0, 0xFFFFFFFF);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        uint32_t edit = FrameGetChild(m_frameId, CHILD_EDIT);
        uint32_t label = FrameGetChild(m_frameId, LABEL_EDIT_CHILD_LABEL);
        if (!edit || !label)
            return true;
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        float labelHeight = FrameMeasure(label, {0, 0}).y;
        float editHeight = FrameMeasure(edit, {0, 0}).y;
        // The y edges are saved because the next shift is for the label alone. With an edit 24
        // high and a label 14 high the label moves by 5, which centres it on the edit.
        FrameRectF saved = margins;
        margins.y1 += (editHeight - labelHeight) / 2;
        FramePlaceInMargins(label,
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                            &margins, nullptr);
        margins.y1 = saved.y1;
        margins.y2 = saved.y2;
        // x1 is not restored from saved: the edit starts from what the label's placement left,
        // plus a gap of half a font height.
        margins.x1 += FrameGetFontHeight(m_frameId) / 2;
        FramePlaceInMargins(edit, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &margins,
                            nullptr);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        // The control takes all the width on offer and the height of its taller child; a missing
        // child counts as 0.
        float height = 0;
        for (uint32_t code : {CHILD_EDIT, LABEL_EDIT_CHILD_LABEL}) {
            if (uint32_t child = FrameGetChild(m_frameId, code)) {
                float h = FrameMeasure(child, {0, 0}).y;
                height = h > height ? h : height;
            }
        }
        *msg->desired = {msg->availWidth, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        uint32_t msgId = hdr->msgId;
        if (msgId == FRAME_MSG_ENABLED) {
            if (uint32_t edit = FrameGetChild(m_frameId, CHILD_EDIT))
                FrameEnable(edit, uint32_t(reinterpret_cast<uintptr_t>(arg)));
            // Returning false leaves the message open for further handling after the edit has been
            // switched.
            return false;
        }
        if (msgId == FRAME_MSG_CHILD_NOTIFY)
            return Reraise(static_cast<const FrameNotifyMsg*>(arg));
        if (msgId >= FRAME_MSG_EX && msgId <= EDIT_MSG_LAST) {
            // Without an edit the message still counts as handled, with result 0.
            uint32_t edit = FrameGetChild(m_frameId, CHILD_EDIT);
            *result = edit ? FrameSendMsg(edit, msgId, arg, out) : 0;
            return true;
        }
        uint32_t label = FrameGetChild(m_frameId, LABEL_EDIT_CHILD_LABEL);
        if (msgId == UI_LABELEDIT_MSG_LABEL_SIZE) {
            *static_cast<FramePoint*>(out) = label ? FrameMeasure(label, {0, 0}) : FramePoint{0, 0};
            return true;
        }
        if (msgId == UI_LABELEDIT_MSG_LABEL_COLOR) {
            if (label)
                FrameSendMsg(label, CTL_TEXTML_MSG_SET_TEXT_COLOR, arg, nullptr);
            return true;
        }
        return false;
    }

private:
    bool Reraise(const FrameNotifyMsg* msg) {
        // The label's notifications, and the edit's outside FRAME_NOTIFY_EX to 11, are left
        // unhandled here.
        if (msg->childCode != CHILD_EDIT || msg->notifyId < FRAME_NOTIFY_EX ||
            msg->notifyId > EDIT_NOTIFY_LAST)
            return false;
        FrameNotify(m_frameId, msg->notifyId, msg->param1, msg->param2);
        return true;
    }
};

} // namespace

uint32_t UiCtlLabelEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiCtlLabelEdit>(hdr, arg, out);
}
