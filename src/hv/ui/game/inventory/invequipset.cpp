/*
 * Runs a dialog of four check buttons that mirror four flag preferences. Creation builds the text
 * and the buttons and loads each button from its flag; after that every check or uncheck is
 * written to its flag at once, so there is nothing to confirm or undo. A button's child code is
 * its only tie to a preference, which lets loading and saving share one sum.
 */
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/inventory/invequipment.h"

namespace {

constexpr uint32_t EQUIP_SET_TITLE = 1161;
constexpr uint32_t TEXT = 1162;
constexpr uint32_t CHECK_LABEL = 1163;
constexpr uint32_t CHECK_STYLE = 0x8000;
constexpr uint32_t CHECKS = 4;

class InvEquipSet : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = CtlDefDlgProc; }

    void OnCreate(uintptr_t) {
        FrameSetTitle(m_frameId, TextEncode(EQUIP_SET_TITLE));
        const char16_t* text[1] = {TextEncode(TEXT)};
        FrameCreate(m_frameId, 0, INV_EQUIP_SET_TEXT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(text), u"Text");
        const char16_t* const names[CHECKS] = {u"CheckF1", u"CheckF2", u"CheckF3", u"CheckF4"};
        for (uint32_t i = 0; i < CHECKS; ++i) {
            const uint32_t code = INV_EQUIP_SET_CHECK_FIRST + i;
            // The label shows the number from 1, not the index.
            const char16_t* label = TextEncodeParams(CHECK_LABEL, TEXT_PARAM_NUM1, i + 1, 0);
            const uint32_t check = FrameCreate(m_frameId, CHECK_STYLE, code, UiCtlBtnProc,
                                               reinterpret_cast<uintptr_t>(label), names[i]);
            // Code 1 reads flag 13 and code 4 reads flag 16.
            CtlBtnSetChecked(check, PrefGetFlag(INV_EQUIP_SET_PREF_BASE + code));
        }
        FrameApplyForm(m_frameId, u"Inventory-EquipSet");
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // Keeps other children, such as the text with code 0, from being turned into a preference
        // number outside 13-16.
        if (note->childCode < INV_EQUIP_SET_CHECK_FIRST ||
            note->childCode >= INV_EQUIP_SET_CHECK_FIRST + CHECKS)
            return false;
        if (note->notifyId == CTL_BTN_NOTIFY_CHECKED || note->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetFlag(INV_EQUIP_SET_PREF_BASE + note->childCode,
                        note->notifyId == CTL_BTN_NOTIFY_CHECKED);
        // The notification counts as not handled even when a flag was saved.
        return false;
    }
};

} // namespace

uint32_t InvEquipSetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvEquipSet>(hdr, arg, out);
}
