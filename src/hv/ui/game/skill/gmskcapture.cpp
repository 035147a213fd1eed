/*
 * Turns a skill capture offer into a dialog and the player's answer into a single request, a
 * capture or a refusal. Creation fills the boss list and the skill list, remembering the listed
 * entries and how many are owned, then derives the state text and the Capture button from them.
 * After that the button is worked out again whenever the list reports a new selection or an
 * offered skill is gained. The dialog ends by a button, by a close, or by the server's done
 * message, which sends nothing back. The free functions at the end hold the chapter test, the
 * selection query and the button placement that the class calls too.
 */
#include "hv/ui/game/skill/gmskcapture.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constchar.h"
#include "hv/const/constcontent.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/core/gmconst.h"

namespace {

constexpr uint32_t SK_CAPTURE_STYLE_BUTTON = 0x220000;
constexpr uint32_t STYLE_BOSS = 0x80000;
constexpr uint32_t TEXT_CAPTURE = 863;
constexpr uint32_t SK_CAPTURE_TEXT_CANCEL = 864;
constexpr uint32_t SK_CAPTURE_TEXT_TITLE = 861;
constexpr uint32_t TEXT_CHOOSE = 865;
constexpr uint32_t TEXT_ALL_OWNED = 866;
constexpr uint32_t TEXT_NONE_OFFERED = 867;
constexpr uint32_t TEXT_LIST_TWO_PROFESSIONS = 868;
constexpr uint32_t TEXT_LIST_ONE_PROFESSION = 869;
constexpr uint32_t TEXT_CHAPTER_MISSING = 71304;
constexpr uint32_t APPEARANCE_PRIMARY = 5;
constexpr uint32_t APPEARANCE_SECONDARY = 6;
constexpr uint32_t NO_PROFESSION = 0;
constexpr float SK_CAPTURE_BUTTON_WIDTH = 120;
constexpr float BOSS_INSET = 20;

// OnCreate reads the lists event through this struct, so a change that moves the skills pointer or
// alters the size of either one stops the build. The order of the other fields is not checked and
// has to be kept equal by hand.
static_assert(sizeof(GmSkillCaptureCreate) == sizeof(CharCliIntListsEvent) &&
              offsetof(GmSkillCaptureCreate, skills) == offsetof(CharCliIntListsEvent, second));

// The chapter is the low byte of the row's word, so a word of 0x0102 gives chapter 2. The id is
// not range checked here; callers pass one below CONST_SKILLS.
uint32_t SkillChapter(uint32_t skill) {
    return ConstSkillGet(skill)->words[CONST_SKILL_WORD_CHAPTER] & 0xFF;
}

// The profession's name, or nothing for none or one past the table.
std::u16string ProfessionName(uint32_t profession) {
    // The range is checked before the name table is read. SetListTitle takes an empty result for
    // the secondary profession as the sign to use the one-profession title.
    if (profession == NO_PROFESSION || profession >= CHAR_PROFESSIONS)
        return {};
    return TextEncode(ConstCharGetProfessionName(profession));
}

// Children are not kept as members but found by their child code when needed, so the codes in the
// header must stay unique within the dialog.
class GmSkillCapture : public CtlInstance {
public:
    // The order matters: the state text needs the counts CreateSkills makes, and UpdateButton
    // needs both the Capture button and the skill list to exist. The offer and its arrays are read
    // only during this call; what is needed later is in m_listed.
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const GmSkillCaptureCreate*>(createParam);
        ASSERTMSG(create, "createParam");
        CreateButton(GM_SKILL_CAPTURE_BTN_CAPTURE, TEXT_CAPTURE);
        CreateButton(GM_SKILL_CAPTURE_BTN_CANCEL, SK_CAPTURE_TEXT_CANCEL);
        CreateBosses(*create);
        CreateSkills(*create);
        const uint32_t title =
            FrameCreate(m_frameId, 0, GM_SKILL_CAPTURE_TEXT_TITLE, CtlTextMlProc, 0, nullptr);
        CtlTextMlSetText(title, TextEncode(SK_CAPTURE_TEXT_TITLE));
        FrameSetTextStyle(title, TITLE_TEXT_STYLE);
        const uint32_t state =
            FrameCreate(m_frameId, 0, GM_SKILL_CAPTURE_TEXT_STATE, CtlTextMlProc, 0, nullptr);
        // The count is of skills listed, not of skills offered, so an offer holding nothing but
        // invalid ids reads as none offered.
        CtlTextMlSetText(state,
                         TextEncode(GmSkillCaptureStateText(uint32_t(m_listed.size()), m_owned)));
        // Sets the button's first state; with no selection it starts disabled.
        UpdateButton();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SKILL_COPY_ADD);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SKILL_CAPTURE_DONE);
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return true;
        case FRAME_MSG_CLOSE_QUERY:
            // Closed by the frame's own button or by the view: a refusal.
            CharCliSendSkillCaptureCancel();
            // The close itself is left to go ahead, so the frame is not destroyed here.
            return false;
        case UI_MSG_CHAR_SKILL_COPY_ADD:
            // The first word of the argument is the skill id; a message without an argument
            // changes nothing.
            if (arg)
                OnGained(*static_cast<const uint32_t*>(arg));
            return true;
        case UI_MSG_CHAR_SKILL_CAPTURE_DONE:
            // The server has already ended the offer, so the dialog goes away without sending a
            // refusal.
            FrameDestroy(m_frameId);
            return true;
        default:
            return false;
        }
    }

private:
    void CreateButton(uint32_t code, uint32_t text) {
        FrameCreate(m_frameId, SK_CAPTURE_STYLE_BUTTON, code, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(text)), nullptr);
    }
    void CreateBosses(const GmSkillCaptureCreate& create) {
        const uint32_t list =
            FrameCreate(m_frameId, 0, GM_SKILL_CAPTURE_BOSSES, CtlFrameListProc, 0, nullptr);
        // An offer without bosses still lets the player choose or refuse.
        if (!create.bossCount || !create.bosses) {
            LogMsgA(2, "Skill capture: an offer without bosses");
            return;
        }
        // The index becomes the item's code, so bosses 501 and 502 are items 0 and 1. The name and
        // the pointer array live for one pass only, so the item must take its text while it is
        // being added.
        for (uint32_t i = 0; i < create.bossCount; ++i) {
            const std::u16string name = CharCliAgentGetName(create.bosses[i]);
            const char16_t* text[1] = {name.c_str()};
            CtlFrameListAddItem(list, STYLE_BOSS, i, CtlTextMlProc,
                                reinterpret_cast<uintptr_t>(text));
        }
    }
    void CreateSkills(const GmSkillCaptureCreate& create) {
        const uint32_t list =
            FrameCreate(m_frameId, 0, GM_SKILL_CAPTURE_SKILLS, GmCtlSkillListProc, 0, nullptr);
        // The offer is fixed: the list follows no refresh trigger; its groups' state is kind 0.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_REFRESH_MASK, nullptr, nullptr);
        // The agent id travels in the pointer value itself; it is not an address to read from.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(CharCliAgentGetControlled())),
                     nullptr);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, nullptr, nullptr);
        SetListTitle(list);
        // A null skill array lists nothing, whatever the count says.
        for (uint32_t i = 0; create.skills && i < create.skillCount; ++i) {
            const uint32_t skill = create.skills[i];
            // An id of 0 or past the table is logged and skipped, so each entry in m_listed can be
            // looked up in the skill table. An offer of 11 and 0xFFFFFFFF lists just 11.
            if (!skill || skill >= CONST_SKILLS) {
                LogMsgA(2, "Skill capture: offered skill %u is not in the skill table", skill);
                continue;
            }
            const bool owned = CharCliSkillGetCopies(skill) != 0;
            const GmCtlSkillListEntry entry = {skill, owned ? GM_SKILL_ENTRY_OWNED
                                                            : GM_SKILL_ENTRY_NOT_OWNED};
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
            // The same entry goes to the list and to m_listed, because OnGained hands it back to
            // the list to have it removed.
            m_listed.push_back(entry);
            m_owned += owned;
        }
    }
    // Without an appearance record both names are empty and the one-profession title is used with
    // an empty name.
    void SetListTitle(uint32_t list) {
        const CharCliAppearance* appearance = CharCliPlayerGetAppearance(MissionCliGetPlayerId());
        const std::u16string primary =
            ProfessionName(appearance ? appearance->words[APPEARANCE_PRIMARY] : NO_PROFESSION);
        const std::u16string secondary =
            ProfessionName(appearance ? appearance->words[APPEARANCE_SECONDARY] : NO_PROFESSION);
        const char16_t* title =
            secondary.empty()
                ? TextEncodeParams(TEXT_LIST_ONE_PROFESSION, TEXT_PARAM_CODED1, primary.c_str(), 0u)
                : TextEncodeParams(TEXT_LIST_TWO_PROFESSIONS, TEXT_PARAM_CODED1, primary.c_str(),
                                   TEXT_PARAM_CODED1 + 1, secondary.c_str(), 0u);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_CAPTION, title, nullptr);
    }
    GmCtlSkillListEntry Selection() const {
        return GmSkillListGetSelection(Child(GM_SKILL_CAPTURE_SKILLS));
    }
    // There are three outcomes: nothing chosen or an owned skill disables the button without a
    // tip, a skill of a chapter not held disables it with a tip naming the skill and chapter, and
    // the rest enable it.
    void UpdateButton() {
        const auto [skill, flags] = Selection();
        const uint32_t button = Child(GM_SKILL_CAPTURE_BTN_CAPTURE);
        const bool chosen =
            skill && skill < CONST_SKILLS && !(flags & GM_CTL_SKILL_LIST_ENTRY_UNAVAILABLE);
        // Testing chosen first keeps 0 and ids past the table away from the chapter lookup, which
        // does no check of its own.
        const bool chapter = chosen && GmSkillChapterOwned(skill);
        FrameEnable(button, chosen && chapter);
        // Cleared on each pass, so the tip for an earlier selection does not stay on the button.
        FrameClearTooltip(button);
        if (chosen && !chapter) {
            const ConstSkillRow& row = *ConstSkillGet(skill);
            const std::u16string name = TextEncode(row.words[CONST_SKILL_WORD_NAME]);
            const uint32_t chapterIndex = SkillChapter(skill);
            // A chapter number past the chapter table leaves the name in the tip empty.
            const std::u16string chapterName = chapterIndex < CONST_MISSION_CHAPTERS
                                                   ? TextEncode(ConstChapterGetName(chapterIndex))
                                                   : u"";
            const char16_t* tip =
                TextEncodeParams(TEXT_CHAPTER_MISSING, TEXT_PARAM_CODED1, name.c_str(),
                                 TEXT_PARAM_CODED1 + 1, chapterName.c_str(), 0u);
            UiTipSetText(button, 0, tip);
        }
    }
    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode == GM_SKILL_CAPTURE_SKILLS &&
            note.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            UpdateButton();
            return;
        }
        if (note.notifyId != CTL_BTN_NOTIFY_CLICK)
            return;
        if (note.childCode == GM_SKILL_CAPTURE_BTN_CAPTURE) {
            // The skill is read from the list at the click, not remembered from the last selection
            // change. UpdateButton enables the button only for a nonzero skill, so 0 here breaks
            // that rule.
            const uint32_t skill = Selection().skill;
            ASSERTMSG(skill, "selection.skillId");
            CharCliSendSkillCapture(skill);
            // Destroyed, not closed: a close would pass through the close query and send a refusal
            // after the capture.
            FrameDestroy(m_frameId);
        } else if (note.childCode == GM_SKILL_CAPTURE_BTN_CANCEL) {
            CharCliSendSkillCaptureCancel();
            FrameDestroy(m_frameId);
        }
    }
    // A skill gained while the offer stands shows as owned.
    void OnGained(uint32_t skill) {
        // A gained skill that is not part of this offer leaves the list and the button as they
        // are.
        const auto listed = std::find_if(
            m_listed.begin(), m_listed.end(),
            [skill](const GmCtlSkillListEntry& entry) { return entry.skill == skill; });
        if (listed == m_listed.end())
            return;
        const uint32_t list = Child(GM_SKILL_CAPTURE_SKILLS);
        // The list is given the entry as it was added, and only then do the flags change and the
        // entry go back in. Changing the flags first would ask for the removal of an entry the
        // list does not hold in that form.
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE, &*listed, nullptr);
        listed->flags = GM_SKILL_ENTRY_OWNED;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, &*listed, nullptr);
        // Taking the entry out can move the list's selection, and a skill that stays selected is
        // now owned, so the button is worked out again.
        UpdateButton();
    }

    std::vector<GmCtlSkillListEntry> m_listed; // offered and listed, as the list holds them
    // Listed skills the character already owned when the offer opened.
    uint32_t m_owned = 0;
};

// The rectangle m is passed from call to call and each child is placed in what the earlier ones
// left, so the order of the calls is the layout. The buttons take their band first and the skill
// list comes last, with the full width and height that remain.
bool GmSkillCapture::OnLayout(const FrameLayoutMsg* msg) {
    // With no client area there is nothing to divide, and the children keep their places.
    if (msg->clientWidth == 0 || msg->clientHeight == 0)
        return true;
    const float g = FrameGetFontHeight(m_frameId);
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    GmSkillDialogPlaceButtons(Child(GM_SKILL_CAPTURE_BTN_CAPTURE),
                              Child(GM_SKILL_CAPTURE_BTN_CANCEL), SK_CAPTURE_BUTTON_WIDTH, &m);
    FrameMarginsParams params = {};
    FramePlaceInMargins(Child(GM_SKILL_CAPTURE_TEXT_STATE),
                        FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT, &m,
                        &params);
    FrameMarginsInset(g / 2, FRAME_MARGINS_LOWER, &m);
    FramePlaceInMargins(Child(GM_SKILL_CAPTURE_TEXT_TITLE),
                        FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT, &m,
                        &params);
    // The inset stays in m, so it applies to the skill list placed after the bosses as well.
    FrameMarginsInset(BOSS_INSET, FRAME_MARGINS_LEFT, &m);
    FramePlaceInMargins(Child(GM_SKILL_CAPTURE_BOSSES),
                        FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT, &m,
                        &params);
    FramePlaceInMargins(Child(GM_SKILL_CAPTURE_SKILLS),
                        FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &m, &params);
    return true;
}

} // namespace

uint32_t GmSkillCaptureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmSkillCapture>(hdr, arg, out);
}

// Zero offered is tested first, since 0 owned of 0 offered would otherwise read as all owned.
// Three offered with two owned gives 865, with three owned 866.
uint32_t GmSkillCaptureStateText(uint32_t offered, uint32_t owned) {
    if (!offered)
        return TEXT_NONE_OFFERED;
    return owned >= offered ? TEXT_ALL_OWNED : TEXT_CHOOSE;
}

// With a mask of 0x5 the chapters 0 and 2 are held and chapter 1 is not. The remainder keeps the
// shift below 32, so chapter 33 would read bit 1. The skill must be a valid table id.
bool GmSkillChapterOwned(uint32_t skill) {
    // The chapter numbers the mask's bit within its word.
    return (MissionCliGetContentMaskA() >> (SkillChapter(skill) % 32)) & 1;
}

GmCtlSkillListEntry GmSkillListGetSelection(uint32_t list) {
    // Starts as no selection, so a list that writes no answer reports {0, 0}.
    GmCtlSkillListEntry selection = {0, 0};
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

// Works in two passes, measuring both buttons and then placing them, and changes the caller's
// margins only at the end.
void GmSkillDialogPlaceButtons(uint32_t confirm, uint32_t cancel, float width,
                               FrameRectF* margins) {
    // The taller of the two buttons sets the band they share at the bottom.
    float band = 0;
    // Each button is measured in a fresh copy of the margins, so the first does not affect the
    // second. Heights of 20 and 26 give a band of 26.
    for (uint32_t button : {confirm, cancel}) {
        FrameRectF probe = *margins;
        FramePoint occupied = {};
        FrameMarginsParams params = {4, width, 0, 0, 0, 0, 0};
        FrameMeasureInMargins(button,
                              FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH,
                              &probe, &occupied, &params);
        band = std::max(band, occupied.y);
    }
    FrameRectF buttons = *margins;
    // Both buttons are placed from one shared rectangle, confirm first, so swapping the order
    // would change where they stand.
    for (uint32_t button : {confirm, cancel}) {
        FrameMarginsParams params = {4, width, 0, 0, 0, 0, 0};
        FramePlaceInMargins(
            button,
            button == confirm
                ? (FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH)
                : (FRAME_MARGINS_CENTRE | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH),
            &buttons, &params);
    }
    FramePoint reserved = {0, band};
    // Takes the band out of the caller's margins, so whatever is placed next stays clear of the
    // buttons.
    FrameMarginsReserve(band, FRAME_MARGINS_LOWER, margins, &reserved);
}
