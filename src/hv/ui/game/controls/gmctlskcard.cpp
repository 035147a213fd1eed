/*
 * Shows one skill through child controls. The icon, description, name and tag are made once at
 * creation, while the stat figures are destroyed and made anew with each skill. The set messages
 * store the skill, agent and flags, and Refresh derives the texts, the tag and the form from those
 * three; attribute, title and preference broadcasts that concern the shown skill run Refresh
 * again. A press asks the parent for leave before a drag starts, and the end of the drag or of the
 * card removes the drag image.
 */
#include "hv/ui/game/controls/gmctlskcard.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constskill.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlconst.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/game/controls/gmctlskstat.h"

namespace {

constexpr uint32_t TEXT_TAG_903 = 903, TEXT_TAG_904 = 904;
constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t NAME_STYLE = 0x80000, NAME_TEXT_STYLE = 8;
constexpr uint32_t TAG_STYLE = 0x88000, TAG_TEXT_STYLE = 2;
const char16_t* const FORM_NO_TAG = u"GmCtlSkList-Description-NoTag";
const char16_t* const FORM_TAG = u"GmCtlSkList-Description-Tag";

class SkillCard : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t icon =
            FrameCreate(m_frameId, 0, GM_CTL_SKILL_CARD_ICON, GmCtlSkillImageProc, 0, u"ImgIcon");
        // The icon gives up its mouse input, so a press on it reaches the card, which starts the
        // drag.
        FrameSetMouseFlags(icon, 0, ~0u);
        // This lives only until OnCreate returns, so the view has to take what it needs from it
        // while it is being created.
        const CtlViewPageDesc page = {0, CtlTextMlProc, 0};
        FrameCreate(m_frameId, VIEW_STYLE, GM_CTL_SKILL_CARD_DESCRIPTION, UiCtlScrollViewProc,
                    reinterpret_cast<uintptr_t>(&page), u"TxtDesc");
        const uint32_t name =
            FrameCreate(m_frameId, NAME_STYLE, GM_CTL_SKILL_CARD_NAME, CtlTextProc, 0, u"TxtName");
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        const uint32_t tag =
            FrameCreate(m_frameId, TAG_STYLE, GM_CTL_SKILL_CARD_TAG, CtlTextProc, 0, u"TxtTag");
        FrameSetTextStyle(tag, TAG_TEXT_STYLE);
        // The hidden tag and the form without a tag match flags of 0. Refresh does not run here,
        // so the texts stay unset until a message calls for them.
        FrameShow(tag, 0);
        FrameApplyForm(m_frameId, FORM_NO_TAG);
        for (uint32_t msg : {UI_MSG_CHAR_ATTRIB, UI_MSG_CHAR_TITLE, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, msg);
    }
    // A card destroyed in the middle of a drag still takes its drag image down.
    void OnDestroy() { CloseDrag(); }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_CARD_MSG_SET_AGENT:
            if (m_agent != uint32_t(value)) {
                m_agent = uint32_t(value);
                Refresh();
            }
            return true;
        case GM_CTL_SKILL_CARD_MSG_SET_FLAGS: {
            // Holds just the bits that differ: going from 1 to 5 gives 4, so the texts and tag are
            // refreshed and the icon is left alone.
            const uint32_t changed = m_flags ^ uint32_t(value);
            m_flags = uint32_t(value);
            if (changed & GM_CTL_SKILL_CARD_UNAVAILABLE)
                Icon(GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                     m_flags & GM_CTL_SKILL_CARD_UNAVAILABLE);
            if (changed & (GM_CTL_SKILL_CARD_TAG_903 | GM_CTL_SKILL_CARD_TAG_904))
                Refresh();
            return true;
        }
        case GM_CTL_SKILL_CARD_MSG_SET_SKILL:
            SetSkill(uint32_t(value));
            return true;
        case UI_MSG_CHAR_ATTRIB: {
            const auto* event = static_cast<const CharCliAttribEvent*>(arg);
            // m_skill is tested first because Byte looks up the skill's row, and 0 means that no
            // skill is shown.
            if (m_skill && event && event->entry && event->agent == m_agent &&
                event->entry->attribute == Byte(CONST_SKILL_BYTE_ATTRIBUTE))
                Refresh();
            return false;
        }
        case UI_MSG_CHAR_TITLE:
            // Here the message value is the title number itself, not a pointer to an event.
            if (m_skill && uint32_t(value) == Byte(CONST_SKILL_BYTE_TITLE))
                Refresh();
            return false;
        case PREF_MSG_FLAG_CHANGED:
            // The first word that arg points to names the preference that changed.
            if (arg && static_cast<const uint32_t*>(arg)[0] == PREF_FLAG_CONCISE_SKILL_TEXT)
                Refresh();
            return false;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
            if (mouse && mouse->button == 0 && m_skill)
                StartDrag(mouse->button);
            return false;
        }
        case FRAME_MSG_DRAG_END:
            CloseDrag();
            return false;
        default:
            return false;
        }
    }

private:
    // Callers check that m_skill is not 0 before they call this; the row is dereferenced without a
    // test.
    uint32_t Byte(unsigned b) const { return ConstSkillByte(*ConstSkillGet(m_skill), b); }
    void Icon(uint32_t msg, uintptr_t value) {
        FrameSendMsg(FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_ICON), msg, Value(value), nullptr);
    }
    void Stat(uint32_t code, const char16_t* name, uint32_t kind) {
        const GmCtlSkillStatCreate create = {m_skill, kind};
        FrameCreate(m_frameId, 0, code, GmCtlSkillStatProc, reinterpret_cast<uintptr_t>(&create),
                    name);
    }
    void SetSkill(uint32_t skill) {
        ASSERTMSG(skill < SKILLS, "skillId < SKILLS");
        // Setting the same skill again does nothing, so a change in its availability or its row
        // shows only after another skill, or 0, has been set in between.
        if (skill == m_skill)
            return;
        m_skill = skill;
        Icon(GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
        // Cleared as well as set: a card moving to an available skill loses the old mark.
        Icon(GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE,
             skill && !GmCtlSkillServicesGet().isAvailable(skill) ? 1 : 0);
        // The new skill may use other slots than the old one, so all four are emptied. A slot has
        // a child only if its skill had that figure, hence the lookup.
        for (uint32_t code : {GM_CTL_SKILL_CARD_STAT_EXTRA, GM_CTL_SKILL_CARD_STAT_RECHARGE,
                              GM_CTL_SKILL_CARD_STAT_CAST, GM_CTL_SKILL_CARD_STAT_COST})
            if (uint32_t stat = FrameGetChild(m_frameId, code))
                FrameDestroy(stat);
        // Made before Refresh, so the new figures exist when it applies the form.
        if (skill)
            MakeStats();
        Refresh();
        // A new skill is read from the top. Refresh itself leaves the scroll position alone, so an
        // agent or preference change does not ask for a jump.
        if (uint32_t view = FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_DESCRIPTION))
            CtlViewSetVScrollPos(view, 0);
    }
    void MakeStats() {
        const GmCtlSkillStatColumns columns = GmCtlSkillStatGetColumns(m_skill);
        const struct {
            uint32_t code;
            const char16_t* name;
            uint32_t kind;
        } stats[] = {{GM_CTL_SKILL_CARD_STAT_COST, u"SkillStat2", columns.cost},
                     {GM_CTL_SKILL_CARD_STAT_CAST, u"SkillStat3", columns.cast},
                     {GM_CTL_SKILL_CARD_STAT_RECHARGE, u"SkillStat4", columns.recharge},
                     {GM_CTL_SKILL_CARD_STAT_EXTRA, u"SkillStat1", columns.extra}};
        // A column without a figure gets no child at all, rather than an empty one.
        for (const auto& stat : stats)
            if (stat.kind != GM_CTL_SKILL_STAT_NONE)
                Stat(stat.code, stat.name, stat.kind);
    }
    void Refresh() {
        const GmCtlSkillServices& game = GmCtlSkillServicesGet();
        const char16_t* description = nullptr;
        // With an agent the text is for that agent's rank in the skill; without one it covers the
        // range. No skill, or a null text from the game, falls back to the empty text.
        if (m_skill)
            description = m_agent
                              ? game.describeLevel(m_skill, game.attributeRank(m_skill, m_agent))
                              : game.describeRange(m_skill);
        if (uint32_t view = FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_DESCRIPTION))
            if (uint32_t page = CtlViewGetPage(view))
                CtlTextMlSetText(page, description ? description : TextEncode(TEXT_EMPTY));
        CtlTextSetText(FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_NAME),
                       TextEncode(m_skill ? ConstSkillGet(m_skill)->words[CONST_SKILL_WORD_NAME]
                                          : TEXT_EMPTY));
        const uint32_t tag = FrameGetChild(m_frameId, GM_CTL_SKILL_CARD_TAG);
        // If both tag bits are set, 903 wins: flags of 6 show 903 and flags of 4 show 904.
        const uint32_t tagText = (m_flags & GM_CTL_SKILL_CARD_TAG_903)   ? TEXT_TAG_903
                                 : (m_flags & GM_CTL_SKILL_CARD_TAG_904) ? TEXT_TAG_904
                                                                         : 0;
        // Without a tag the old text stays in the control, which is hidden just below.
        if (tagText)
            CtlTextSetText(tag, TextEncode(tagText));
        FrameShow(tag, tagText ? 1 : 0);
        FrameApplyForm(m_frameId, tagText ? FORM_TAG : FORM_NO_TAG);
    }
    void StartDrag(uint32_t button) {
        // Copied to a local, so the validity check after the notification does not read a member
        // of a card that may be gone.
        const uint32_t frame = m_frameId;
        // Starts as a refusal: a parent that writes nothing allows no drag.
        uint32_t allowed = 0;
        FrameNotify(frame, GM_CTL_SKILL_CARD_NOTIFY_CAN_DRAG, 0,
                    reinterpret_cast<uintptr_t>(&allowed));
        // The parent may have destroyed the card while it decided.
        if (!allowed || !FrameIsValid(frame))
            return;
        // The parent may overwrite this size in place; otherwise 56 x 56 stands, and the offset
        // passed below is 28, 28.
        FramePoint size = {GM_CTL_SKILL_CARD_DRAG_SIZE, GM_CTL_SKILL_CARD_DRAG_SIZE};
        FrameNotify(frame, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE, 0,
                    reinterpret_cast<uintptr_t>(&size));
        const uint32_t drag =
            FrameCreateDragFrame(0, GmCtlSkillImageProc, 0, size, {size.x / 2, size.y / 2});
        if (drag)
            FrameSendMsg(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(m_skill), nullptr);
        // Set before the drag starts, so an end message that arrives during FrameDragStart still
        // finds the flag and removes the image.
        m_dragging = true;
        const uint32_t data[3] = {m_skill, m_agent, GM_CTL_SKILL_DRAG_NOT_FROM_BAR};
        FrameDragStart(frame, button, 0, MOUSE_OP_DRAG_SKILL, data, sizeof data);
    }
    void CloseDrag() {
        if (!m_dragging)
            return;
        // Cleared before the destroy call. Both the end of the drag and OnDestroy come here, and
        // whichever comes second returns early.
        m_dragging = false;
        FrameDestroyDragFrame();
    }

    uint32_t m_skill = 0;
    uint32_t m_flags = 0;
    uint32_t m_agent = 0;
    bool m_dragging = false;
};

} // namespace

uint32_t GmCtlSkillCardProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillCard>(hdr, arg, out);
}
