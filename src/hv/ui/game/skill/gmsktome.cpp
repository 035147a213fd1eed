/*
 * Runs the dialog in which a tome is spent on one skill. Creation copies the tome's record, builds
 * the two buttons, the skill list and the text, then fills the list from the account's unlocked
 * skills through GmSkillTomeTeaches. Skill events fill it again, and a selection change or a
 * refill decides whether Learn is enabled. Learn sends the tome and the selected skill, then
 * destroys the dialog; Cancel, the loss of the tome or a change to two other professions just
 * destroys it.
 */
#include "hv/ui/game/skill/gmsktome.h"

#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constskill.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/skill/gmskcapture.h"

namespace {

constexpr uint32_t STYLE_LEARN = 0x20100;
constexpr uint32_t SK_TOME_STYLE_TEXT = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t TEXT_LEARN = 58763;
constexpr uint32_t SK_TOME_TEXT_CANCEL = 24;
constexpr uint32_t TEXT_EXPLAIN = 58764;
constexpr uint32_t TEXT_TITLE_ELITE = 58898;
constexpr uint32_t SK_TOME_TEXT_TITLE = 58899;
// The list follows every refresh trigger but the rarity filter, and keeps its groups' state
// in memory kind 2.
constexpr uint32_t LIST_REFRESH_MASK = ~GM_CTL_SKILL_LIST_REFRESH_RARITY;
constexpr uintptr_t LIST_PREF_TYPE = 2;
constexpr float SK_TOME_BUTTON_WIDTH = 100;

// The events that change what the tome may teach.
constexpr uint32_t REFILL_EVENTS[] = {UI_MSG_CHAR_SKILL_COPY_ADD, UI_MSG_CHAR_SKILL_INVENTORY,
                                      UI_MSG_CHAR_SKILL_COPY_REMOVE, UI_MSG_SKILL_UNLOCKED,
                                      UI_MSG_SKILL_UNLOCKS};

class GmSkillTome : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const GmSkillTomeCreate*>(createParam);
        ASSERTMSG(create, "createParam");
        ASSERTMSG(create->item, "m_tomeItemId");
        ASSERTMSG(create->profession < CHAR_PROFESSIONS, "m_tomeProfession < CHAR_PROFESSIONS");
        m_tome = *create;
        CreateButton(GM_SKILL_TOME_BTN_LEARN, TEXT_LEARN);
        CreateButton(GM_SKILL_TOME_BTN_CANCEL, SK_TOME_TEXT_CANCEL);
        const uint32_t list =
            FrameCreate(m_frameId, 0, GM_SKILL_TOME_SKILLS, GmCtlSkillListProc, 0, nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_REFRESH_MASK, Value(LIST_REFRESH_MASK),
                     nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, Value(CharCliAgentGetControlled()),
                     nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, Value(LIST_PREF_TYPE), nullptr);
        // The name goes into a string of its own, as the next encode may reuse the buffer
        // TextEncode returns.
        const std::u16string profession = TextEncode(ConstCharGetProfessionName(m_tome.profession));
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION,
                     TextEncodeParams(m_tome.elite ? TEXT_TITLE_ELITE : SK_TOME_TEXT_TITLE,
                                      TEXT_PARAM_CODED1, profession.c_str(), 0u),
                     nullptr);
        const uint32_t text = FrameCreate(m_frameId, SK_TOME_STYLE_TEXT, GM_SKILL_TOME_TEXT,
                                          CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(text, TextEncode(TEXT_EXPLAIN));
        // Needs m_tome, the list and the Learn button in place: it filters by the first, fills the
        // second and ends by enabling or disabling the third.
        Fill();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
        for (uint32_t event : REFILL_EVENTS)
            FrameRegisterMsg(m_frameId, event);
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    // Paths that destroy the frame return at once without touching a member again; a new case
    // should keep that order.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return true;
        // The record holds the agent and its two professions. For a tome of profession 2, {own
        // agent, 5, 2} keeps the dialog and {own agent, 5, 6} closes it.
        case UI_MSG_CHAR_PROFESSION:
            // The character gave up the tome's profession: nothing here may be learnt.
            if (words && words[0] == CharCliAgentGetControlled() && words[1] != m_tome.profession &&
                words[2] != m_tome.profession)
                FrameDestroy(m_frameId);
            return true;
        case ITEM_EVENT_UNPLACED:
            if (words && words[1] == m_tome.item)
                FrameDestroy(m_frameId);
            return true;
        default:
            break;
        }
        // Walks the same table that OnCreate registers from, so an event added there is also
        // handled here.
        for (uint32_t event : REFILL_EVENTS) {
            if (event == hdr->msgId) {
                Fill();
                return true;
            }
        }
        return false;
    }

private:
    void CreateButton(uint32_t code, uint32_t text) {
        FrameCreate(m_frameId, STYLE_LEARN, code, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(text)), nullptr);
    }
    GmCtlSkillListEntry Selection() const {
        return GmSkillListGetSelection(Child(GM_SKILL_TOME_SKILLS));
    }
    // Learn needs a selected skill whose entry lacks the flag. An owned skill stays listed but
    // carries it, so selecting one turns the button off.
    void UpdateButton() {
        const auto [skill, flags] = Selection();
        FrameEnable(Child(GM_SKILL_TOME_BTN_LEARN),
                    skill && !(flags & GM_CTL_SKILL_LIST_ENTRY_TAG_903));
    }
    // Rebuilds the list from the unlock bits and puts the selection back. Bit b of word w stands
    // for skill w * 32 + b, so bit 8 of word 1 is skill 40.
    void Fill() {
        const uint32_t list = Child(GM_SKILL_TOME_SKILLS);
        // Read before the clear, which would lose the selection.
        const uint32_t kept = Selection().skill;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        AccountCliBits unlocked = {};
        AccountCliGetUnlockedSkills(&unlocked);
        ASSERTMSG(unlocked.words || !unlocked.wordCount, "unlockedSkills");
        for (uint32_t w = 0; w < unlocked.wordCount; ++w) {
            for (uint32_t bit = 0; bit < 32; ++bit) {
                if (!(unlocked.words[w] >> bit & 1))
                    continue;
                const uint32_t skill = w * 32 + bit;
                // The bits come in whole words and may reach past the skill table, so a surplus
                // bit is logged and skipped before any row is looked up.
                if (skill >= CONST_SKILLS) {
                    LogMsgA(2, "Skill tome: unlocked skill %u is not in the skill table", skill);
                    continue;
                }
                if (!GmSkillTomeTeaches(m_tome, skill))
                    continue;
                const GmCtlSkillListEntry entry = {skill, CharCliSkillGetCopies(skill)
                                                              ? GM_SKILL_ENTRY_OWNED
                                                              : GM_SKILL_ENTRY_NOT_OWNED};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
            }
        }
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, Value(kept), nullptr);
        // Ownership can change while the same skill stays selected, so the button is worked out
        // again here, without relying on a selection notice.
        UpdateButton();
    }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == GM_SKILL_TOME_SKILLS &&
            note.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            UpdateButton();
            return;
        }
        if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (note.childCode == GM_SKILL_TOME_BTN_LEARN) {
            // The selection and m_tome.item are used before the frame is destroyed. The button is
            // disabled without a selection, so a click with skill 0 would be a broken invariant.
            const uint32_t skill = Selection().skill;
            ASSERTMSG(skill, "selection.skillId");
            ItemCliUseTome(m_tome.item, skill);
            FrameDestroy(m_frameId);
        } else if (note.childCode == GM_SKILL_TOME_BTN_CANCEL) {
            FrameDestroy(m_frameId);
        }
    }

    GmSkillTomeCreate m_tome = {};
};

// Takes space from the edges inwards: first the buttons, then the text at the top, and the list
// fills what is left in m, less half a font height above and below. The order matters because each
// placement works on the margins the one before it left.
bool GmSkillTome::OnLayout(const FrameLayoutMsg* msg) {
    const float g = FrameGetFontHeight(m_frameId);
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    GmSkillDialogPlaceButtons(Child(GM_SKILL_TOME_BTN_LEARN), Child(GM_SKILL_TOME_BTN_CANCEL),
                              SK_TOME_BUTTON_WIDTH, &m);
    FrameMarginsParams params = {};
    FramePlaceInMargins(Child(GM_SKILL_TOME_TEXT),
                        FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                        &m, &params);
    FrameMarginsInset(g / 2, FRAME_MARGINS_LOWER | FRAME_MARGINS_UPPER, &m);
    FramePlaceInMargins(Child(GM_SKILL_TOME_SKILLS),
                        FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &m, &params);
    return true;
}

} // namespace

uint32_t GmSkillTomeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmSkillTome>(hdr, arg, out);
}

// Decides by the skill's row and the owned content alone; whether the skill is unlocked is Fill's
// part.
bool GmSkillTomeTeaches(const GmSkillTomeCreate& tome, uint32_t skill) {
    if (skill >= CONST_SKILLS)
        return false;
    const ConstSkillRow& row = *ConstSkillGet(skill);
    const bool elite = (row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_ELITE) != 0;
    // Elite must match both ways: an elite tome rejects plain skills and a plain tome rejects
    // elite ones. Any nonzero elite value in the tome counts as set.
    return ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == tome.profession &&
           elite == (tome.elite != 0) && GmSkillChapterOwned(skill);
}
