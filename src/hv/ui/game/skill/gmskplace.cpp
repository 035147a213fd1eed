/*
 * Runs the dialog that asks which skill-bar slot a skill should go into and sends the answer. A
 * press on a slot reaches OnChild and then Choose, which marks the slot, moves the marker beside
 * it and enables Equip. Equip sends the chosen slot and destroys the dialog, while Cancel and
 * other closes pass through the close query, which sends GM_SKILL_PLACE_NONE instead. The slots
 * are skill images with a tooltip and hover growth added, refilled from the controlled agent's
 * hotkeys whenever those change.
 */
#include "hv/ui/game/skill/gmskplace.h"

#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlskcard.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/skill/gmtipskill.h"

namespace {

// The texts of each variant: a skill not owned yet (mode 0), or one the character has.
struct Variant {
    // Text ids; a later of 0 means the variant has no such text and its frame is not created.
    uint32_t learned, noRoom, later, equip, cancel;
    // The form that lays out this variant's children.
    const char16_t* form;
};
constexpr Variant NOT_OWNED = {56176, 56177, 0, 56175, 24, u"GmSkillPlace-NotOwned"};
constexpr Variant OWNED = {871, 872, 873, 874, 875, u"GmSkillPlace"};

constexpr uint32_t SK_PLACE_TEXT_TITLE = 870;
constexpr uint32_t STYLE_EQUIP = 0x24000;
constexpr uint32_t STYLE_CANCEL = 0x20000;
constexpr uint32_t BORDER_CARD = 2;
constexpr uint32_t MARKER_GAP = 2;

uint32_t CreateText(uint32_t parent, uint32_t code, const char16_t* name, uint32_t text) {
    const uint32_t frame = FrameCreate(parent, 0, code, CtlTextMlProc, 0, name);
    CtlTextMlSetText(frame, TextEncode(text));
    return frame;
}

// The encoded label travels as the create parameter, so no separate message sets it, unlike in
// CreateText.
uint32_t CreateButton(uint32_t parent, uint32_t style, uint32_t code, const char16_t* name,
                      uint32_t text) {
    return FrameCreate(parent, style, code, UiCtlButtonProc,
                       reinterpret_cast<uintptr_t>(TextEncode(text)), name);
}

class GmSkillPlace : public CtlInstance {
public:
    // Static, as it needs no dialog state: it only names the dialog procedure that handles what
    // this class does not.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = CtlDefDlgProc; }
    // Builds all children, then applies the form, then fills the slots. The create record is
    // required and is only read here; the skill is copied out of it.
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const GmSkillPlaceCreate*>(createParam);
        ASSERTMSG(create, "createParam");
        m_skill = create->skill;
        const Variant& v = create->mode ? OWNED : NOT_OWNED;
        FrameSetTextStyle(
            CreateText(m_frameId, GM_SKILL_PLACE_TITLE, u"TxtTitle", SK_PLACE_TEXT_TITLE),
            TITLE_TEXT_STYLE);
        CreateText(m_frameId, GM_SKILL_PLACE_LEARNED, u"TxtLearned", v.learned);
        const uint32_t agent = CharCliAgentGetControlled();
        const uint32_t card =
            FrameCreate(m_frameId, 0, GM_SKILL_PLACE_CARD, GmCtlSkillCardProc, 0, u"SkillInfo");
        FrameAddClass(card, UiCtlFrameArtProc, BORDER_CARD);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, Value(agent), nullptr);
        FrameSendMsg(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, Value(m_skill), nullptr);
        CreateText(m_frameId, GM_SKILL_PLACE_NO_ROOM, u"TxtNoRoom", v.noRoom);
        if (v.later)
            CreateText(m_frameId, GM_SKILL_PLACE_LATER, u"TxtLater", v.later);
        const uint32_t equip =
            CreateButton(m_frameId, STYLE_EQUIP, GM_SKILL_PLACE_BTN_EQUIP, u"BtnEquip", v.equip);
        // Stays disabled until Choose has a slot, matching m_slot, which starts as
        // GM_SKILL_PLACE_NONE.
        FrameEnable(equip, 0);
        CreateButton(m_frameId, STYLE_CANCEL, GM_SKILL_PLACE_BTN_CANCEL, u"BtnCancel", v.cancel);
        const uint32_t border = FrameCreate(m_frameId, 0, GM_SKILL_PLACE_ICON_BORDER,
                                            UiCtlFrameArtProc, 0, u"IconBorder");
        FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
        // A second picture of the skill, hidden until a slot is chosen and then placed next to
        // that slot.
        const uint32_t marker =
            FrameCreate(m_frameId, 0, GM_SKILL_PLACE_MARKER, GmCtlSkillImageProc, 0, nullptr);
        FrameSendMsg(marker, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(m_skill), nullptr);
        FrameShow(marker, 0);
        for (uint32_t i = 0; i < GM_SKILL_PLACE_SLOTS; ++i) {
            // Names count from 1 and codes from 0: SkillIcon1 has the code
            // GM_SKILL_PLACE_SLOT_FIRST.
            const std::u16string name = u"SkillIcon" + Number(i + 1);
            FrameCreate(m_frameId, 0, GM_SKILL_PLACE_SLOT_FIRST + i, GmSkillPlaceSlotProc, 0,
                        name.c_str());
        }
        // Applied once the named children exist, so that the form can lay them out.
        FrameApplyForm(m_frameId, v.form);
        RefreshSlots();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_HOTKEYS);
    }
    // True ends the handling of a message; false lets the base dialog go on with it. The close
    // query returns false so that the answer is sent and the closing still proceeds.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return true;
        case FRAME_MSG_CLOSE_QUERY:
            CharCliSendSkillPlace(GM_SKILL_PLACE_NONE); // closed without Equip: declined
            return false;
        case UI_MSG_CHAR_HOTKEYS:
            // The record starts with the agent whose hotkeys changed; changes of other agents do
            // not concern these slots.
            if (arg && *static_cast<const uint32_t*>(arg) == CharCliAgentGetControlled())
                RefreshSlots();
            return true;
        default:
            return false;
        }
    }

private:
    static std::u16string Number(uint32_t n) {
        std::u16string text;
        // Decimal digits are plain ASCII, so widening each char gives the same character: 12
        // becomes u"12".
        for (const char c : std::to_string(n))
            text.push_back(char16_t(c));
        return text;
    }
    void RefreshSlots() {
        const uint32_t agent = CharCliAgentGetControlled();
        for (uint32_t i = 0; i < GM_SKILL_PLACE_SLOTS; ++i) {
            // Reset for each slot, so without a controlled agent every slot is sent skill 0, which
            // also clears its tooltip. The copy value is fetched only because the call returns it.
            uint32_t skill = 0, copy = 0;
            if (agent)
                CharCliHotKeyGet(agent, i, &skill, &copy);
            FrameSendMsg(Child(GM_SKILL_PLACE_SLOT_FIRST + i), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         Value(skill), nullptr);
        }
    }
    void Choose(uint32_t slot) {
        // Besides saving work, this protects the mark: for the same slot the code below would set
        // it and then clear it again as the old slot's.
        if (slot == m_slot)
            return;
        const uint32_t chosen = Child(GM_SKILL_PLACE_SLOT_FIRST + slot);
        FrameSendMsg(chosen, GM_CTL_SKILL_IMAGE_MSG_SET_MARK, Value(1), nullptr);
        const uint32_t marker = Child(GM_SKILL_PLACE_MARKER);
        ASSERTMSG(marker, "unequipId");
        FramePoint pos = {}, size = {};
        FrameGetRect(chosen, &pos, &size, nullptr, nullptr);
        // The marker takes the slot's size and x, with y reduced by the height plus the gap: a
        // slot at y 100 with height 40 puts it at 58.
        FrameSetRect(marker, {pos.x, pos.y - (size.y + MARKER_GAP)}, size);
        FrameShow(marker, 1);
        // m_slot still holds the previous choice here, so it must not be updated before the old
        // mark is cleared. On the first choice there is none to clear.
        if (m_slot != GM_SKILL_PLACE_NONE)
            FrameSendMsg(Child(GM_SKILL_PLACE_SLOT_FIRST + m_slot), GM_CTL_SKILL_IMAGE_MSG_SET_MARK,
                         Value(0), nullptr);
        FrameEnable(Child(GM_SKILL_PLACE_BTN_EQUIP), 1);
        m_slot = slot;
    }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.notifyId == GM_SKILL_PLACE_SLOT_NOTIFY_PRESSED &&
            note.childCode >= GM_SKILL_PLACE_SLOT_FIRST &&
            note.childCode < GM_SKILL_PLACE_SLOT_FIRST + GM_SKILL_PLACE_SLOTS) {
            Choose(note.childCode - GM_SKILL_PLACE_SLOT_FIRST);
            return;
        }
        if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (note.childCode == GM_SKILL_PLACE_BTN_EQUIP && m_slot != GM_SKILL_PLACE_NONE) {
            CharCliSendSkillPlace(m_slot);
            // Destroyed, not closed: FrameClose would raise the close query and send a refusal
            // after the slot. Nothing touches the dialog's members after this call.
            FrameDestroy(m_frameId);
        } else if (note.childCode == GM_SKILL_PLACE_BTN_CANCEL) {
            // The refusal is not sent here but by the close query, the same way as when the dialog
            // is closed by other means.
            FrameClose(m_frameId);
        }
    }

    uint32_t m_skill = 0;
    // The chosen slot counted from 0, or GM_SKILL_PLACE_NONE before the first choice.
    uint32_t m_slot = GM_SKILL_PLACE_NONE;
};

} // namespace

uint32_t GmSkillPlaceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmSkillPlace>(hdr, arg, out);
}

// A skill-bar slot: a skill image with the skill's tooltip that grows while hovered.
uint32_t GmSkillPlaceSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = GmCtlSkillImageProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        FrameSetTooltipPlacement(hdr->frameId, 12, 3, {-4, -4});
        break;
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL:
        // The skill id is the pointer value itself. The message is only watched here: after the
        // tooltip is set or cleared, it goes on to the image control, which shows the skill.
        if (const auto skill = uint32_t(reinterpret_cast<uintptr_t>(arg))) {
            const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_AGENT,
                                           CharCliAgentGetControlled(), 0};
            FrameSetTooltip(hdr->frameId, 0, GmTipSkillProc, &tip, sizeof tip);
        } else {
            FrameClearTooltip(hdr->frameId);
        }
        break;
    case FRAME_MSG_PAINT: {
        const bool hovered = FrameIsUnderMouse(hdr->frameId) != 0;
        // The grown picture reaches over its neighbours, so the hovered slot gets a greater depth
        // than their 0.
        FrameSetDepth(hdr->frameId, hovered ? 1 : 0);
        // Works on a copy, leaving the sender's message unchanged. Frame and client rectangles
        // grow by the same rule, each in proportion to its own size.
        FramePaintMsg paint = *static_cast<const FramePaintMsg*>(arg);
        paint.frame = GmSkillPlaceSlotPaintRect(paint.frame, hovered);
        paint.client = GmSkillPlaceSlotPaintRect(paint.client, hovered);
        return FrameDefProc(hdr, &paint, out);
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

FrameRectF GmSkillPlaceSlotPaintRect(const FrameRectF& rect, bool hovered) {
    ASSERTMSG(rect.x2 >= rect.x1 && rect.y2 >= rect.y1, "MathRectIsValid(rect)");
    if (!hovered)
        return rect;
    // The growth is added on every side, so a width gains twice the factor: with a factor of 0.25,
    // 0 to 40 would become -10 to 50. The centre stays put, and an empty rectangle stays empty.
    const float dx = (rect.x2 - rect.x1) * GM_SKILL_PLACE_HOVER_GROWTH;
    const float dy = (rect.y2 - rect.y1) * GM_SKILL_PLACE_HOVER_GROWTH;
    return {rect.x1 - dx, rect.y1 - dy, rect.x2 + dx, rect.y2 + dy};
}
