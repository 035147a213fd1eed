/*
 * Runs the small window that asks how many items of a stack to take. Creation reads the stack size
 * and closes the window at once when it is below two. After that, typed text, spinner steps and
 * the Max button go through OnChild into SetValue, which holds the count in m_value and rewrites
 * the edit and the OK button from it. Item events keep m_maximum in step with the stack, or close
 * the window when the item is unplaced. OK sends the item and the count to the parent; the target
 * slot is merely stored and read back by message.
 */
#include "hv/ui/game/item/gmitemsplit.h"

#include <cstdio>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/item/gmitemhelpers.h"

namespace {

constexpr uint32_t ITEM_SPLIT_CLASS_FLAGS = 0x30;
constexpr uint32_t ITEM_SPLIT_STYLE_BTN_OK = 0x224000;
constexpr uint32_t ITEM_SPLIT_STYLE_BTN_MAX = 0x220000;
constexpr uint32_t ITEM_SPLIT_STYLE_BTN_CANCEL = 0x222000;
constexpr uint32_t TEXT_STYLE_EDIT = 7;
constexpr uint32_t ITEM_SPLIT_TEXT_CANCEL = 24;
constexpr uint32_t EDIT_CHARS = 8;
// Start value of m_maximum, meant to differ from a real stack size, so that the first ReadMaximum
// sees a change and labels the Max button, which is created without a text.
constexpr uint32_t NO_MAXIMUM = 0xFFFFFFFF;

uint32_t Quantity(uint32_t item) {
    return GmItemGetWorld().quantity(item);
}

class ItemSplit : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = CtlDefDlgProc;
        *msg->baseFlags = ITEM_SPLIT_CLASS_FLAGS;
    }

    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        const auto* params = reinterpret_cast<const GmItemSplitParams*>(createParam);
        ASSERTMSG(params->item, "param->itemId");
        m_item = params->item;
        CreateChildren(*params);
        FrameApplyForm(m_frameId, u"GmItemSplit");
        FrameRegisterMsg(m_frameId, ITEM_EVENT_ITEM_CHANGED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
        ReadMaximum();
        // The stack comes from the server and may have shrunk or gone since the drop.
        if (m_maximum < 2) {
            LogMsgA(2, "Split window for item %u with a stack of %u: closed", m_item, m_maximum);
            // Nothing may follow this but the return: SetValue and the focus call would look for
            // children of a destroyed window.
            FrameDestroy(m_frameId);
            return;
        }
        SetValue(1);
        FrameSetFocus(Child(GM_ITEM_SPLIT_EDIT_VALUE));
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case GM_ITEM_SPLIT_MSG_GET_TARGET:
            ASSERTMSG(out, "inventorySlot");
            *static_cast<GmItemSplitTarget*>(out) = m_target;
            *result = 0;
            return true;
        case GM_ITEM_SPLIT_MSG_SET_TARGET:
            if (arg)
                m_target = *static_cast<const GmItemSplitTarget*>(arg);
            *result = 0;
            return true;
        // The changed item's id is word 0 of this event but word 1 of ITEM_EVENT_UNPLACED, so the
        // two checks read different places.
        case ITEM_EVENT_ITEM_CHANGED:
            if (arg && *static_cast<const uint32_t*>(arg) == m_item)
                ReadMaximum();
            return false;
        case ITEM_EVENT_UNPLACED:
            if (arg && static_cast<const uint32_t*>(arg)[1] == m_item)
                FrameDestroy(m_frameId);
            return false;
        default:
            return false;
        }
    }

private:
    void CreateChildren(const GmItemSplitParams& params) {
        const char16_t* prompt[1] = {params.promptText};
        FrameCreate(m_frameId, 0, GM_ITEM_SPLIT_TXT_PROMPT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(prompt), u"TxtPrompt");
        const uint32_t edit = FrameCreate(m_frameId, STYLE_EDIT, GM_ITEM_SPLIT_EDIT_VALUE,
                                          UiCtlEditProc, 0, u"EditValue");
        FrameSetTextStyle(edit, TEXT_STYLE_EDIT);
        CtlEditSetMaxChars(edit, EDIT_CHARS);
        const uint32_t spinner = FrameCreate(m_frameId, STYLE_SPINNER, GM_ITEM_SPLIT_SPINNER,
                                             UiCtlSpinnerProc, 0, u"Spinner");
        // The count lives in m_value; the window reacts to the spinner's up and down notifications
        // and does not read a position from it.
        const UiSpinnerRange range = {0, 1};
        FrameSendMsg(spinner, UI_SPINNER_MSG_SET_RANGE, &range, nullptr);
        FrameCreate(m_frameId, ITEM_SPLIT_STYLE_BTN_OK, GM_ITEM_SPLIT_BTN_OK, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(params.okText), u"BtnOk");
        FrameCreate(m_frameId, ITEM_SPLIT_STYLE_BTN_MAX, GM_ITEM_SPLIT_BTN_MAX, UiCtlBtnProc, 0,
                    u"BtnMax");
        FrameCreate(m_frameId, ITEM_SPLIT_STYLE_BTN_CANCEL, GM_ITEM_SPLIT_BTN_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(ITEM_SPLIT_TEXT_CANCEL)), u"BtnCancel");
    }

    // A stack that changed while the window is open: the Max label follows, the value stays
    // within it.
    void ReadMaximum() {
        const uint32_t quantity = Quantity(m_item);
        if (quantity == m_maximum)
            return;
        // With m_value 10 and a stack that falls from 12 to 5, the label changes to 5 and
        // SetValue(5) lowers the count.
        m_maximum = quantity;
        CtlTextSetText(Child(GM_ITEM_SPLIT_BTN_MAX),
                       TextEncodeParams(GM_ITEM_SPLIT_TEXT_MAX, TEXT_PARAM_NUM1, m_maximum, 0));
        if (m_value > m_maximum)
            SetValue(m_maximum);
    }

    // Takes the value as given, without comparing it with m_maximum. Zero empties the edit and
    // disables OK; another value is written back in plain decimal, which is how a typed 010 turns
    // into 10.
    void SetValue(uint32_t value) {
        m_value = value;
        char16_t text[EDIT_CHARS] = {};
        if (value) {
            char digits[16]; // a 32-bit amount in full; the edit keeps what fits
            std::snprintf(digits, sizeof digits, "%u", value);
            for (uint32_t i = 0; i + 1 < EDIT_CHARS && digits[i]; ++i)
                text[i] = char16_t(digits[i]);
        }
        // Writing the edit raises its change notification: ignore our own.
        m_writing = true;
        CtlEditSetText(Child(GM_ITEM_SPLIT_EDIT_VALUE), text);
        m_writing = false;
        FrameEnable(Child(GM_ITEM_SPLIT_BTN_OK), value != 0);
    }

    // A number above the stack is refused by writing the old value back: with a stack of 12 and
    // m_value 5, typing 13 shows 5 again. Text without a leading digit parses as 0 and leaves the
    // edit empty.
    void OnEditChanged() {
        char16_t text[EDIT_CHARS + 1] = {};
        CtlEditGetText(Child(GM_ITEM_SPLIT_EDIT_VALUE), EDIT_CHARS + 1, text);
        const uint32_t typed = GmItemSplitParseCount(text);
        SetValue(typed > m_maximum ? m_value : typed);
    }

    void Step(int delta) {
        ASSERTMSG(delta == 1 || delta == -1, "MathAbs(delta) == 1");
        const int64_t next = int64_t(m_value) + delta;
        if (next != 0 && next <= int64_t(m_maximum))
            SetValue(uint32_t(next));
    }

    void OnChild(const FrameNotifyMsg& msg) {
        switch (msg.childCode) {
        case GM_ITEM_SPLIT_EDIT_VALUE:
            // Without the m_writing check, the text SetValue writes would come back here and start
            // SetValue again.
            if (msg.notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_writing)
                OnEditChanged();
            return;
        case GM_ITEM_SPLIT_SPINNER:
            if (msg.notifyId == UI_SPINNER_NOTIFY_DOWN || msg.notifyId == UI_SPINNER_NOTIFY_UP)
                Step(msg.notifyId == UI_SPINNER_NOTIFY_UP ? 1 : -1);
            return;
        default:
            break;
        }
        if (msg.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        switch (msg.childCode) {
        case GM_ITEM_SPLIT_BTN_OK:
            // Notifying comes before destroying, so the window still exists while the parent
            // handles the choice and can answer GM_ITEM_SPLIT_MSG_GET_TARGET.
            FrameNotify(m_frameId, GM_ITEM_SPLIT_NOTIFY_CHOSEN, m_item, m_value);
            FrameDestroy(m_frameId);
            return;
        case GM_ITEM_SPLIT_BTN_MAX:
            SetValue(m_maximum);
            FrameSetFocus(Child(GM_ITEM_SPLIT_EDIT_VALUE));
            return;
        case GM_ITEM_SPLIT_BTN_CANCEL:
            FrameDestroy(m_frameId);
            return;
        default:
            return;
        }
    }

    uint32_t m_item = 0;
    uint32_t m_value = 1;
    uint32_t m_maximum = NO_MAXIMUM;
    GmItemSplitTarget m_target = {};
    bool m_writing = false;
};

} // namespace

// Stops at the first character that is not a digit, so 5x gives 5, while 0x1F and an empty text
// give 0. A number too large gives 0xFFFFFFFF, which the edit handler treats as above the stack.
uint32_t GmItemSplitParseCount(const char16_t* text) {
    // Decimal, as the gold entry reads it: a leading 0 is no octal prefix.
    constexpr uint32_t LIMIT = 0xFFFFFFFFu / 10 - 1;
    uint32_t value = 0;
    for (const char16_t* c = text; *c >= u'0' && *c <= u'9'; ++c) {
        // Tested before the multiplication so that it cannot wrap: 429496728 may take one more
        // digit, at most 4294967289, while 429496729 followed by a digit already returns the
        // ceiling.
        if (value > LIMIT)
            return 0xFFFFFFFFu; // more than any stack
        value = value * 10 + uint32_t(*c - u'0');
    }
    return value;
}

uint32_t GmItemSplitProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<ItemSplit>(hdr, arg, out);
}
