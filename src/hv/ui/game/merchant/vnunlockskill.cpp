// The unlock skill page: a profession's skills in the game's skill list, those the account has
// unlocked marked, the price of the chosen one in reward points or a free unlock, and the
// request. The server answers a profession's request with the two lists.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constchar.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// The codes from 4 on are this page's own children. The ten profession buttons take 8 to 17, the
// range OnChildNotify tests, so another child needs a code outside it.
enum : uint32_t {
    US_SUMMARY = VN_UNLOCK_SUMMARY,
    US_BTN_UNLOCK = VN_UNLOCK_BTN_UNLOCK,
    US_BTN_EXIT = VN_UNLOCK_BTN_EXIT,
    US_DIALOG = VN_UNLOCK_DIALOG,
    US_LIST = 4,
    US_BALANCE = 5,
    US_PRICE = 6,
    US_HELP = 7,
    US_FIRST_PROFESSION = 8,
    US_PROFESSION_BUTTONS = 10,
};
enum : uint32_t {
    UNLOCK_SKILL_TEXT_UNLOCK = 1078,
    UNLOCK_SKILL_TEXT_HELP = 1079,
    TEXT_TITLE = 58902, // {coded profession name}
};
// Indexed by child code minus US_FIRST_PROFESSION. The last two are out of numeric order: code 16
// stands for profession 10 and code 17 for profession 9.
constexpr uint32_t PROFESSION_OF_BUTTON[US_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};
constexpr uint32_t FIRST_BUTTON = US_FIRST_PROFESSION + US_PROFESSION_BUTTONS - 1; // created first
constexpr uint32_t UNLOCK_SKILL_UNLOCK_DIALOG = 0x10000000;
// Tested in the second word of a selection. FLAGS_UNLOCKED has this bit set (5 & 1 is 1), so an
// entry added with those flags counts as unlocked.
constexpr uint32_t SKILL_UNLOCKED = 1;
constexpr uint32_t FLAGS_UNLOCKED = 5;
constexpr uint32_t SKILL_FLAG_ELITE_PRICE = 4;
constexpr uint32_t PRICE = 1000;
constexpr uint32_t PRICE_ELITE = 3000;
constexpr uint32_t COST_KIND = 2;
constexpr uint32_t COST_KIND_ELITE = 3;
constexpr uint32_t APPEARANCE_PROFESSION = 5;
constexpr uint32_t LIST_MODE = 4;
constexpr float SUMMARY_ROOM = 250;

// A value of SKILLS means there is no counterpart; both callers test for it before using the
// result as an id.
uint32_t Linked(const ConstSkillRow* row) {
    return row->words[CONST_SKILL_WORD_COUNTERPART];
}

bool PvpVersion(const ConstSkillRow* row) {
    return row->words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAG_PVP_VERSION;
}

// The id a skill is listed under: the linked one for a skill that is not the PvP version.
uint32_t UnlockSkillListed(uint32_t skill) {
    // There is no range check here, so callers must have compared the id with SKILLS first.
    const ConstSkillRow* row = ConstSkillGet(skill);
    // If 100 and 200 are counterparts and 200 is the PvP version, both give 200. Without a
    // counterpart the id stays as it is.
    return Linked(row) != SKILLS && !PvpVersion(row) ? Linked(row) : skill;
}

// The page has no fields of its own: the list child holds the selection, the price child judges
// the cost, and Issued tells whether a request is pending. Checking a profession button sends a
// request, the answer reaches OnLists, and a selection notice goes through SetSelection to
// UpdateButton.
class CVnUnlockSkillPage : public CVnUnlockPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

protected:
    void UpdateButton() override;

private:
    void Selection(uint32_t out[2]) const;
    void SetSelection(const uint32_t selection[2]);
    void SetProfessionTitle(uint32_t profession);
    void OnLists(const CharCliIntListsEvent* lists);
    void Unlock() override;
};

void CVnUnlockSkillPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_UNLOCK_SKILL,
              "CHAR_TRANSACTION_UNLOCK_SKILL == createParam.service");
    CreateButtons(CHAR_TRANSACTION_UNLOCK_SKILL, UNLOCK_SKILL_TEXT_UNLOCK);
    if (VnGetGameProcs().skillList)
        if (const uint32_t list = FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, US_LIST,
                                              VnGetGameProcs().skillList, 0, nullptr)) {
            FrameSendMsg(list, VN_SKILLLIST_MSG_AGENT, Value(CharCliAgentGetControlled()), nullptr);
            FrameSendMsg(list, VN_SKILLLIST_MSG_SETUP_79, Value(LIST_MODE), nullptr);
        }
    CreatePoints(US_BALANCE, US_PRICE, US_HELP, UNLOCK_SKILL_TEXT_HELP);
    // Counts down from 9 to 0; the test comes before the decrement, so the unsigned index never
    // wraps inside the body. Code 17 is therefore made first, and it alone gets the style 0xC0100.
    for (uint32_t i = US_PROFESSION_BUTTONS; i-- > 0;) {
        const uint32_t code = US_FIRST_PROFESSION + i;
        if (const uint32_t button = FrameCreate(m_frameId, code == FIRST_BUTTON ? 0xC0100 : 0x40100,
                                                code, VnProfessionButtonProc, 0, nullptr))
            FrameSendMsg(button, VN_PROFESSION_MSG_SET, Value(PROFESSION_OF_BUTTON[i]), nullptr);
    }
    const CharCliAppearance* look = CharCliPlayerGetAppearance(MissionCliGetPlayerId());
    // CHAR_PROFESSIONS stands for an unknown profession: it equals no value in
    // PROFESSION_OF_BUTTON, so no button is checked and SetProfessionTitle sets no title.
    const uint32_t own = look ? look->words[APPEARANCE_PROFESSION] : CHAR_PROFESSIONS;
    for (uint32_t i = 0; i < US_PROFESSION_BUTTONS; ++i)
        if (PROFESSION_OF_BUTTON[i] == own)
            if (const uint32_t button = Child(US_FIRST_PROFESSION + i))
                CtlBtnSetChecked(button, 1);
    UpdateButton();
    SetProfessionTitle(own);
    FrameRegisterMsg(m_frameId, UI_MSG_ACCOUNT_FEATURE);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    RegisterAnswers();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_SKILL_LISTS);
    FrameRegisterMsg(m_frameId, UI_MSG_SKILL_UNLOCKED);
}

void CVnUnlockSkillPage::SetProfessionTitle(uint32_t profession) {
    if (profession >= CHAR_PROFESSIONS) {
        // The profession comes from the server's appearance record.
        LogMsgA(2, "Unlock skill page: profession %u has no name; no title", profession);
        return;
    }
    const std::u16string name = TextEncode(ConstCharGetProfessionName(profession));
    if (const uint32_t list = Child(US_LIST))
        FrameSendMsg(list, VN_SKILLLIST_MSG_TITLE,
                     TextEncodeParams(TEXT_TITLE, TEXT_PARAM_CODED1, name.c_str(), 0u), nullptr);
}

void CVnUnlockSkillPage::Selection(uint32_t out[2]) const {
    // Zeroed first, so a missing list reads as no selection: skill id 0 with no flags.
    out[0] = out[1] = 0;
    if (const uint32_t list = Child(US_LIST))
        FrameSendMsg(list, VN_SKILLLIST_MSG_GET_SELECTION, nullptr, out);
}

void CVnUnlockSkillPage::SetSelection(const uint32_t selection[2]) {
    const uint32_t summary = Child(US_SUMMARY);
    const uint32_t price = Child(US_PRICE);
    // The range test also guards the ConstSkillGet below, which runs only for a priced skill. An
    // unlocked skill, id 0 or an id past the table gives VN_REWARD_COST_NONE and a hidden price.
    const bool priced = selection[0] && selection[0] < SKILLS && !(selection[1] & SKILL_UNLOCKED);
    uint32_t kind = VN_REWARD_COST_NONE;
    if (priced)
        kind = ConstSkillGet(selection[0])->words[CONST_SKILL_WORD_FLAGS] & SKILL_FLAG_ELITE_PRICE
                   ? COST_KIND_ELITE
                   : COST_KIND;
    if (summary)
        FrameSendMsg(summary, VN_FEATURES_SUMMARY_MSG_SET_COST_KIND, Value(kind), nullptr);
    // A skill with flag 4 set gets kind 3 and 3000 points, another gets kind 2 and 1000. With
    // nothing priced the old cost is left in place, since the child is hidden then.
    if (price) {
        FrameSendMsg(price, VN_REWARD_POINTS_MSG_SET_COST_KIND, Value(kind), nullptr);
        if (priced)
            FrameSendMsg(price, VN_REWARD_POINTS_MSG_SET_COST,
                         Value(kind == COST_KIND_ELITE ? PRICE_ELITE : PRICE), nullptr);
        FrameShow(price, priced);
    }
    // Has to come last: UpdateButton asks the price child whether the cost is affordable, and that
    // depends on the kind and cost just sent.
    UpdateButton();
}

void CVnUnlockSkillPage::UpdateButton() {
    uint32_t selection[2];
    Selection(selection);
    // Stays false when there is no price child, which keeps the unlock button disabled.
    bool payable = false;
    if (const uint32_t price = Child(US_PRICE))
        FrameSendMsg(price, VN_REWARD_POINTS_MSG_CAN_AFFORD, nullptr, &payable);
    Enable(US_BTN_UNLOCK, !Issued() && selection[0] && !(selection[1] & SKILL_UNLOCKED) && payable);
}

void CVnUnlockSkillPage::Unlock() {
    uint32_t selection[2];
    Selection(selection);
    ASSERTMSG(!Issued(), "!m_transactionPending");
    ASSERTMSG(selection[0], "selection.skillId");
    if (selection[0] >= SKILLS)
        return;
    const ConstSkillRow* row = ConstSkillGet(selection[0]);
    // The reverse of UnlockSkillListed: the list shows the PvP version, the request names its
    // counterpart. With 200 listed for the pair 100 and 200, the request carries 100.
    const uint32_t request = Linked(row) != SKILLS && PvpVersion(row) ? Linked(row) : selection[0];
    CharCliSendDialog(UNLOCK_SKILL_UNLOCK_DIALOG + (request & 0xFFFF));
    // Issue comes first, as UpdateButton reads Issued to disable the button while the answer is
    // outstanding.
    Issue();
    UpdateButton();
}

void CVnUnlockSkillPage::OnLists(const CharCliIntListsEvent* lists) {
    const uint32_t list = Child(US_LIST);
    // Answers for other services can arrive with this message, so the kind is checked and the list
    // kept as it is.
    if (!list || !lists || lists->value != CHAR_TRANSACTION_UNLOCK_SKILL)
        return;
    FrameSendMsg(list, VN_SKILLLIST_MSG_CLEAR, nullptr, nullptr);
    const auto add = [list](uint32_t count, const uint32_t* skills, uint32_t flags) {
        for (uint32_t i = 0; skills && i < count; ++i) {
            // Skipping just this id keeps the rest of the answer. The test has to stand before
            // UnlockSkillListed, which looks the id up unchecked.
            if (skills[i] >= SKILLS) {
                LogMsgA(2, "Unlock skill page: skill %u is past the skill table; not listed",
                        skills[i]);
                continue;
            }
            const uint32_t entry[2] = {UnlockSkillListed(skills[i]), flags};
            FrameSendMsg(list, VN_SKILLLIST_MSG_ADD, entry, nullptr);
        }
    };
    add(lists->firstCount, lists->first, FLAGS_UNLOCKED);
    add(lists->secondCount, lists->second, 0);
}

bool CVnUnlockSkillPage::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case UI_MSG_CHAR_SKILL_LISTS:
        OnLists(static_cast<const CharCliIntListsEvent*>(arg));
        return true;
    case UI_MSG_SKILL_UNLOCKED: {
        const uint32_t skill = VnFirstWord(arg);
        const uint32_t list = Child(US_LIST);
        if (!list || skill >= SKILLS)
            return true;
        const uint32_t shown = UnlockSkillListed(skill);
        uint32_t has = 0;
        const uint32_t listed[2] = {shown, 0}; // the list finds a skill by its id
        FrameSendMsg(list, VN_SKILLLIST_MSG_HAS, listed, &has);
        // The flags are changed by removing the entry and adding it anew. A skill that is not in
        // the list, such as one of another profession, is not added.
        if (has) {
            FrameSendMsg(list, VN_SKILLLIST_MSG_REMOVE, listed, nullptr);
            const uint32_t entry[2] = {shown, FLAGS_UNLOCKED};
            FrameSendMsg(list, VN_SKILLLIST_MSG_ADD, entry, nullptr);
        }
        return true;
    }
    case UI_MSG_CHAR_STAT:
        // The argument is the stat's number itself, cast to a pointer, and must not be
        // dereferenced.
        if (reinterpret_cast<uintptr_t>(arg) == STAT_REWARD_POINTS)
            UpdateButton();
        return true;
    // A free unlock can make the chosen skill payable without any change in points, so the button
    // is worked out again.
    case UI_MSG_ACCOUNT_FEATURE:
        FrameInvalidateLayout(m_frameId);
        UpdateButton();
        return true;
    default:
        return CVnPage::OnMessage(msgId, arg, out);
    }
}

void CVnUnlockSkillPage::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->childCode >= US_FIRST_PROFESSION &&
        msg->childCode < US_FIRST_PROFESSION + US_PROFESSION_BUTTONS) {
        if (msg->notifyId != CTL_BTN_NOTIFY_CHECKED)
            return;
        uint32_t profession = CHAR_PROFESSIONS;
        FrameSendMsg(msg->frameId, VN_PROFESSION_MSG_GET, nullptr, &profession);
        // The old profession's skills go at once, and the price with them, before the answer to
        // the new request reaches OnLists.
        if (const uint32_t list = Child(US_LIST))
            FrameSendMsg(list, VN_SKILLLIST_MSG_CLEAR, nullptr, nullptr);
        const uint32_t none[2] = {0, 0};
        SetSelection(none);
        // The profession goes into bits 16 to 23, below the 0x10 in the top byte: profession 10
        // gives 0x100A0000, profession 3 gives 0x10030000.
        CharCliSendDialog(((profession & 0xFF) | 0x1000) << 16);
        SetProfessionTitle(profession);
        return;
    }
    switch (msg->childCode) {
    case US_LIST:
        if (msg->notifyId == VN_SKILLLIST_NOTIFY_SELECTION) {
            uint32_t selection[2];
            Selection(selection);
            SetSelection(selection);
        }
        return;
    default:
        OnButtonNotify(msg);
        return;
    }
}

void CVnUnlockSkillPage::OnLayout(const FrameLayoutMsg* msg) {
    VnUnlockPageLayout(m_frameId, msg,
                       {.help = US_HELP,
                        .balance = US_BALANCE,
                        .firstButton = US_FIRST_PROFESSION,
                        .buttonCount = US_PROFESSION_BUTTONS,
                        .rowGap = 12,
                        .price = US_PRICE,
                        .list = US_LIST,
                        .room = SUMMARY_ROOM});
}

} // namespace

// The create parameter has to point to a VnTabDesc of the unlock skill kind, or OnCreate asserts.
uint32_t VnUnlockSkillProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockSkillPage>(hdr, arg, out);
}
