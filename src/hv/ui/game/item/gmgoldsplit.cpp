/*
 * Creates the dialog's controls and passes their notifications on: the entry's changes switch OK
 * and relabel Max, and button clicks act on the entry or end the dialog. No amount is stored here;
 * it is asked of the entry by message each time it is needed. A notification can end in the
 * dialog's own destruction, even during creation, so code that goes on after such a call checks a
 * local copy of the frame id first.
 */
#include "hv/ui/game/item/gmgoldsplit.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/item/gmgoldedit.h"

namespace {

constexpr uint32_t GOLD_SPLIT_CLASS_FLAGS = 0x30;
constexpr uint32_t STYLE_BTN_MAX = 0x20000;
constexpr uint32_t STYLE_BTN_OK = 0x24000;
constexpr uint32_t STYLE_BTN_CANCEL = 0x22000;
constexpr uint32_t GOLD_SPLIT_TEXT_CANCEL = 24;

class GoldSplit : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = CtlDefDlgProc;
        *msg->baseFlags = GOLD_SPLIT_CLASS_FLAGS;
    }

    // The parameter block is read only while this runs and its address is not kept, so
    // GmGoldSplitOpen can pass one from its stack.
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        const auto* params = reinterpret_cast<const GmGoldSplitParams*>(createParam);
        // The text control is given the address of a one-element array of texts, while OK and
        // Cancel are given the text pointer itself.
        const char16_t* prompt[1] = {params->promptText};
        FrameCreate(m_frameId, 0, GM_GOLD_SPLIT_TXT_PROMPT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(prompt), u"TxtPrompt");
        FrameCreate(m_frameId, STYLE_BTN_MAX, GM_GOLD_SPLIT_BTN_MAX, UiCtlBtnProc, 0, u"BtnMax");
        const uint32_t ok = FrameCreate(m_frameId, STYLE_BTN_OK, GM_GOLD_SPLIT_BTN_OK, UiCtlBtnProc,
                                        reinterpret_cast<uintptr_t>(params->okText), u"BtnOk");
        // OK starts off and must be switched off before the entry is made; done later, this would
        // undo an enable raised by the entry during its creation.
        FrameEnable(ok, 0);
        FrameCreate(m_frameId, STYLE_BTN_CANCEL, GM_GOLD_SPLIT_BTN_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(GOLD_SPLIT_TEXT_CANCEL)), u"BtnCancel");
        // The entry computes its limit as it is made: its notifications find the buttons.
        const uint32_t id = m_frameId;
        const uint32_t edit = FrameCreate(m_frameId, EditStyle(), GM_GOLD_SPLIT_GOLD_EDIT,
                                          GmGoldEditProc, 0, u"GoldEdit");
        // If the limit is already below the minimum, OnEdit has destroyed the dialog inside the
        // call above. The check uses the local id because the members may be gone with the frame.
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(m_frameId, u"GmGoldSplit");
        FrameSetFocus(edit);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
        return false;
    }

private:
    // Passes on exactly one limit style. Deposit wins when both are set: 0x3000 gives 0x1000, and
    // neither gives 0x4000.
    uint32_t EditStyle() const {
        if (FrameTestStyles(m_frameId, GM_GOLD_EDIT_STYLE_DEPOSIT))
            return GM_GOLD_EDIT_STYLE_DEPOSIT;
        if (FrameTestStyles(m_frameId, GM_GOLD_EDIT_STYLE_WITHDRAW))
            return GM_GOLD_EDIT_STYLE_WITHDRAW;
        return GM_GOLD_EDIT_STYLE_CHARACTER;
    }

    void OnEdit(const FrameNotifyMsg& note) {
        switch (note.notifyId) {
        case GM_GOLD_EDIT_NOTIFY_VALUE:
            FrameEnable(Child(GM_GOLD_SPLIT_BTN_OK), note.param1 != 0);
            return;
        case GM_GOLD_EDIT_NOTIFY_MAXIMUM: {
            // The formatted limit is itself coded text, so it goes in as a coded parameter nested
            // in the button's text.
            const char16_t* limit = ItemCliFormatGold(uint32_t(note.param1), 1);
            FrameSendMsg(Child(GM_GOLD_SPLIT_BTN_MAX), CTL_BTN_MSG_SET_TEXT,
                         TextEncodeParams(GM_GOLD_SPLIT_TEXT_MAX, TEXT_PARAM_CODED1, limit, 0),
                         nullptr);
            return;
        }
        case GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM:
            // This can run while OnCreate is still waiting for the entry to be created; nothing
            // here may touch the object afterwards.
            FrameDestroy(m_frameId);
            return;
        default:
            return;
        }
    }

    void OnChild(const FrameNotifyMsg& note) {
        // The entry is sorted out by child code first, since its notify ids are numbered on their
        // own and must not meet the click test below.
        if (note.childCode == GM_GOLD_SPLIT_GOLD_EDIT) {
            OnEdit(note);
            return;
        }
        if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        const uint32_t edit = Child(GM_GOLD_SPLIT_GOLD_EDIT);
        switch (note.childCode) {
        case GM_GOLD_SPLIT_BTN_MAX: {
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM, nullptr, nullptr);
            uint32_t value = 0;
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_VALUE, nullptr, &value);
            // A limit of 0 leaves nothing to move: OK stays off.
            FrameEnable(Child(GM_GOLD_SPLIT_BTN_OK), value != 0);
            return;
        }
        case GM_GOLD_SPLIT_BTN_OK: {
            uint32_t value = 0;
            // The value is read before notifying, while the entry surely still exists.
            FrameSendMsg(edit, GM_GOLD_EDIT_MSG_VALUE, nullptr, &value);
            const uint32_t id = m_frameId;
            // The owner may close the dialog in its handler, so it is destroyed here only if the
            // id is still valid.
            FrameNotify(m_frameId, GM_GOLD_SPLIT_NOTIFY_AMOUNT, value, 0);
            if (FrameIsValid(id))
                FrameDestroy(id);
            return;
        }
        case GM_GOLD_SPLIT_BTN_CANCEL:
            FrameDestroy(m_frameId);
            return;
        default:
            return;
        }
    }
};

} // namespace

uint32_t GmGoldSplitProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GoldSplit>(hdr, arg, out);
}

uint32_t GmGoldSplitOpen(uint32_t parent, uint32_t code, uint32_t style, const char16_t* prompt,
                         const char16_t* ok) {
    const GmGoldSplitParams params = {prompt, ok};
    const uint32_t dialog = FrameCreate(parent, style, code, GmGoldSplitProc,
                                        reinterpret_cast<uintptr_t>(&params), nullptr);
    // A nonzero id is not enough: the entry may have closed the dialog during FrameCreate.
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    return dialog;
}
