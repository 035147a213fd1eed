// The learn skill page: the trainer's skills in the game's skill list, the known ones marked,
// the cost of one skill point and gold by the points already spent, and Accept. The request
// is a dialog answer that always names the normal skill; the learned skill is the answer.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// OnCreate makes the children under these codes, Child finds them again and OnChildNotify switches
// on them. LS_DIALOG is the exception: OnCreate only stores it in m_dialogCode.
enum : uint32_t {
    LS_BTN_ACCEPT = 0,
    LS_BTN_CANCEL = 1,
    LS_DIALOG = 2,
    LS_LIST = 3,
    LS_COST = 4,
};
enum : uint32_t {
    LEARN_SKILL_TEXT_EXIT = 967,
    LEARN_SKILL_TEXT_ACCEPT = 1039,
    LEARN_SKILL_TEXT_COST = 1047,
    TEXT_TITLE_TWO = 58900,
    TEXT_TITLE_ONE = 58901,
};
// Counts the unspent points; UpdateButton subtracts it from STAT_SKILL_POINTS_TOTAL to get the
// points already spent.
constexpr uint32_t LEARN_SKILL_STAT_SKILL_POINTS = 13;
constexpr uint32_t STAT_SKILL_POINTS_TOTAL = 14;
constexpr uint32_t LEARN_DIALOG = 0x0A000000;
// Both low bits are set, and UpdateButton tests bit 0 to refuse a known skill. SKILL_FLAGGED is a
// separate bit: a flagged known skill carries 3 | 4 = 7, while 4 alone does not block Accept.
constexpr uint32_t SKILL_KNOWN = 3;
constexpr uint32_t SKILL_FLAGGED = 4;
// A skill id, not list flags, although the number equals SKILL_KNOWN.
constexpr uint32_t SKILL_LEFT_ALONE = 3;
constexpr uint32_t MISSION_FLAG_PVP = 0x40000;
constexpr uint32_t MISSION_TYPE_PVP = 4;
constexpr uint32_t COST_COLOR = 0xFFF0F0F0;
constexpr uint32_t SOUND_LEARNED = 144759;

// The mission id is checked against the table size before the lookup, so an id outside the table
// gives false. Either the flag or the mission type is enough.
bool PvpDisplay() {
    const uint32_t mission = MissionCliGetMissionId();
    const ConstMissionClientData* row =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    return row && ((row->words[CONST_MISSION_WORD_FLAGS] & MISSION_FLAG_PVP) ||
                   row->words[CONST_MISSION_WORD_TYPE] == MISSION_TYPE_PVP);
}

// SKILLS, one past the last valid id, means the skill has no counterpart, so callers must compare
// with it before using the result as an id.
uint32_t Counterpart(const ConstSkillRow* row) {
    return row->words[CONST_SKILL_WORD_COUNTERPART];
}

bool IsPvpVersion(const ConstSkillRow* row) {
    return row->words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAG_PVP_VERSION;
}

class CVnLearnSkillPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // The normal id of the skill asked for, 0 when no request is pending. While it is set,
    // UpdateButton keeps Accept disabled and Accept sends nothing.
    uint32_t m_transactionSkillId = 0;
    bool m_pvp = false;

protected:
    void UpdateButton() override;

private:
    uint32_t Listed(uint32_t skill) const; // the id the list shows the skill under
    void Accept();
    void OnLearned(uint32_t skill);
    void SetTitle();
};

// The id must be below SKILLS; callers check that first. A skill without a counterpart, or one
// that already is the PvP version, keeps its own id. Accept does the reverse mapping before it
// sends.
uint32_t CVnLearnSkillPage::Listed(uint32_t skill) const {
    const ConstSkillRow* row = ConstSkillGet(skill);
    if (m_pvp && Counterpart(row) != SKILLS && !IsPvpVersion(row))
        return Counterpart(row);
    return skill;
}

void CVnLearnSkillPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_LEARN_SKILL,
              "createParam.service == CHAR_TRANSACTION_LEARN_SKILL");
    m_service = CHAR_TRANSACTION_LEARN_SKILL;
    m_dialogCode = LS_DIALOG;
    m_button = LS_BTN_ACCEPT;
    m_sound = SOUND_LEARNED;
    // Must be set before the list is filled, because Listed reads it for each entry.
    m_pvp = PvpDisplay();
    FrameCreate(m_frameId, 0x220000, LS_BTN_ACCEPT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(LEARN_SKILL_TEXT_ACCEPT)), u"BtnAccept");
    FrameCreate(m_frameId, 0x220000, LS_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(LEARN_SKILL_TEXT_EXIT)), u"BtnCancel");
    // The list control comes from the installed game procs and may be absent. The page then works
    // without it: list is 0, nothing is filled in, and Accept stays disabled for want of a
    // selection.
    const uint32_t list =
        VnGetGameProcs().skillList
            ? FrameCreate(m_frameId, 0, LS_LIST, VnGetGameProcs().skillList, 0, u"ListStock")
            : 0;
    if (list) {
        FrameSendMsg(list, VN_SKILLLIST_MSG_SETUP_78, Value(uintptr_t(-3)), nullptr);
        FrameSendMsg(list, VN_SKILLLIST_MSG_AGENT, Value(CharCliAgentGetControlled()), nullptr);
        FrameSendMsg(list, VN_SKILLLIST_MSG_SETUP_79, Value(3), nullptr);
    }
    if (const uint32_t cost = FrameCreate(m_frameId, 0, LS_COST, CtlTextMlProc, 0, u"TxtCost"))
        CtlTextMlSetTextColor(cost, COST_COLOR);
    FrameApplyForm(m_frameId, u"VnLearnSkill");
    // Pairs {skill, flag}: the flag is the top bit of the word after the id.
    for (uint32_t i = 0; list && service->words && i < service->count; ++i) {
        const uint32_t skill = service->words[2 * i];
        // Checked before ConstSkillGet; a bad id drops only its own pair and the rest are still
        // listed.
        if (skill >= SKILLS) {
            LogMsgA(2, "Learn skill page: skill %u is past the skill table; not listed", skill);
            continue;
        }
        const ConstSkillRow* row = ConstSkillGet(skill);
        uint32_t flags = service->words[2 * i + 1] ? SKILL_FLAGGED : 0;
        // A skill with the repeats flag is not marked known here, even when copies are held.
        // Copies are looked up under the id the trainer sent, before Listed swaps it for the one
        // shown.
        if (!(row->words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_REPEATS) &&
            CharCliSkillGetCopies(skill) > 0)
            flags |= SKILL_KNOWN;
        const uint32_t entry[2] = {Listed(skill), flags};
        FrameSendMsg(list, VN_SKILLLIST_MSG_ADD, entry, nullptr);
    }
    UpdateButton();
    SetTitle();
    RegisterAnswers();
    // These four feed OnMessage: the first closes the page, the second marks a learned skill, and
    // the last two can change whether Accept is allowed.
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PROFESSION);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SKILL_COPY_ADD);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
}

void CVnLearnSkillPage::SetTitle() {
    const uint32_t list = Child(LS_LIST);
    const uint32_t agent = CharCliAgentGetControlled();
    const uint32_t primary = CharCliProfessionGetPrimary(agent);
    const uint32_t secondary = CharCliProfessionGetSecondary(agent);
    if (!list)
        return;
    // Without a valid primary profession the list simply gets no title.
    if (primary >= CHAR_PROFESSIONS) {
        LogMsgA(2, "Learn skill page: no profession for the title (%u)", primary);
        return;
    }
    const std::u16string first = TextEncode(ConstCharGetProfessionName(primary));
    // A secondary of 0 counts as none, so the title then names the primary alone.
    const bool two = secondary && secondary < CHAR_PROFESSIONS;
    const std::u16string second = two ? TextEncode(ConstCharGetProfessionName(secondary)) : u"";
    const char16_t* title =
        two ? TextEncodeParams(TEXT_TITLE_TWO, TEXT_PARAM_CODED1, first.c_str(),
                               TEXT_PARAM_CODED1 + 1, second.c_str(), 0u)
            : TextEncodeParams(TEXT_TITLE_ONE, TEXT_PARAM_CODED1, first.c_str(), 0u);
    FrameSendMsg(list, VN_SKILLLIST_MSG_TITLE, title, nullptr);
}

// Works everything out afresh from the list, the stats and the gold, so it can be called after any
// change. Without a list the selection stays {0, 0}, which disables Accept.
void CVnLearnSkillPage::UpdateButton() {
    uint32_t selection[2] = {0, 0};
    if (const uint32_t list = Child(LS_LIST))
        FrameSendMsg(list, VN_SKILLLIST_MSG_GET_SELECTION, nullptr, selection);
    const uint32_t points = CharCliGetStat(LEARN_SKILL_STAT_SKILL_POINTS);
    const uint32_t total = CharCliGetStat(STAT_SKILL_POINTS_TOTAL);
    // With 1 point unspent of 21 in total, the cost is that for 20 spent. The comparison keeps the
    // unsigned subtraction from wrapping when the total lags behind the unspent count.
    const uint32_t cost = CharCliSkillGetLearnCost(total > points ? total - points : 0);
    // Gold equal to the cost is enough, and at least one unspent point is needed.
    Enable(LS_BTN_ACCEPT, selection[0] && !m_transactionSkillId && !(selection[1] & 1) &&
                              ItemCliGetGold() >= cost && points);
    if (const uint32_t text = Child(LS_COST)) {
        TextBuffer buffer;
        VnFormatCostText(&buffer, cost, 1, true);
        const std::u16string inner(buffer.Ptr());
        CtlTextMlSetText(
            text, TextEncodeParams(LEARN_SKILL_TEXT_COST, TEXT_PARAM_CODED1, inner.c_str(), 0u));
    }
}

void CVnLearnSkillPage::Accept() {
    uint32_t selection[2] = {0, 0};
    if (const uint32_t list = Child(LS_LIST))
        FrameSendMsg(list, VN_SKILLLIST_MSG_GET_SELECTION, nullptr, selection);
    // Refuses a second request while one is pending, and keeps an id outside the table from the
    // lookup below.
    if (m_transactionSkillId || !selection[0] || selection[0] >= SKILLS)
        return;
    uint32_t skill = selection[0];
    const ConstSkillRow* row = ConstSkillGet(skill);
    // Turns a PvP version back into the normal skill, whatever m_pvp says.
    if (Counterpart(row) != SKILLS && IsPvpVersion(row))
        skill = Counterpart(row);
    // The skill id fills the low bits: skill 7 goes out as 0x0A000007.
    CharCliSendDialog(skill | LEARN_DIALOG);
    // Keeps the id as sent, not as shown, since OnLearned compares it with the id the answer
    // carries.
    m_transactionSkillId = skill;
    Enable(LS_BTN_ACCEPT, false);
}

// Runs for any skill the character gains, not just the one asked for here. Another skill is only
// re-marked in the list, and the pending request goes on waiting.
void CVnLearnSkillPage::OnLearned(uint32_t skill) {
    if (skill >= SKILLS) {
        LogMsgA(2, "Learn skill page: learned skill %u is past the skill table", skill);
        return;
    }
    const uint32_t list = Child(LS_LIST);
    if (skill != SKILL_LEFT_ALONE && list) {
        const uint32_t shown = Listed(skill);
        uint32_t has = 0;
        const uint32_t listed[2] = {shown, 0}; // the list finds a skill by its id
        FrameSendMsg(list, VN_SKILLLIST_MSG_HAS, listed, &has);
        if (has) {
            // Removing before adding keeps the skill listed once. The new entry carries only
            // SKILL_KNOWN, so an earlier SKILL_FLAGGED is lost.
            FrameSendMsg(list, VN_SKILLLIST_MSG_REMOVE, listed, nullptr);
            const uint32_t entry[2] = {shown, SKILL_KNOWN};
            FrameSendMsg(list, VN_SKILLLIST_MSG_ADD, entry, nullptr);
        }
    }
    if (skill == m_transactionSkillId) {
        // Cleared before UpdateButton, which would otherwise still see a pending request and keep
        // Accept disabled.
        m_transactionSkillId = 0;
        VnPlaySound(m_sound);
        UpdateButton();
    }
}

bool CVnLearnSkillPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case UI_MSG_CHAR_PROFESSION:
        // Changes to other agents' professions are ignored.
        if (words && words[0] == CharCliAgentGetControlled())
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return true;
    case UI_MSG_CHAR_SKILL_COPY_ADD:
        if (words)
            OnLearned(words[0]);
        return true;
    case UI_MSG_CHAR_STAT:
        // Here arg is the stat number itself, not a pointer, so words must not be read in this
        // case.
        if (reinterpret_cast<uintptr_t>(arg) == LEARN_SKILL_STAT_SKILL_POINTS)
            UpdateButton();
        return true;
    case ITEM_EVENT_GOLD:
        UpdateButton();
        return true;
    case UI_MSG_CHAR_VENDOR_RESULT:
        if (!words || words[0] != CHAR_TRANSACTION_LEARN_SKILL)
            return true;
        // The request has ended without a learned skill, so Accept is offered again if the other
        // conditions still hold. Results for other services were turned away above.
        if (m_transactionSkillId) {
            m_transactionSkillId = 0;
            UpdateButton();
        }
        ShowError(VnTransactionErrorText(CHAR_TRANSACTION_LEARN_SKILL, words[1]));
        return true;
    case UI_MSG_CHAR_VENDOR_CLOSE:
        return true; // the learned skill is the answer
    default:
        return false;
    }
}

void CVnLearnSkillPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case LS_BTN_ACCEPT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            Accept();
        return;
    case LS_BTN_CANCEL:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case LS_LIST:
        // The list reports only that its selection changed; UpdateButton asks it for the skill and
        // flags.
        if (msg->notifyId == VN_SKILLLIST_NOTIFY_SELECTION)
            UpdateButton();
        return;
    default:
        return;
    }
}

} // namespace

// The page's entry point outside this source. The frame's create parameter must point to a
// VnTabDesc of kind CHAR_TRANSACTION_LEARN_SKILL, which OnCreate asserts.
uint32_t VnLearnSkillProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnLearnSkillPage>(hdr, arg, out);
}
