// The unlock hero page: the heroes a trader offers, their prices in reward points, the selected
// one in detail, and the request that unlocks it for the account. The unlocked set only grows.
#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constworld.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// Child codes, used to create the frames, to find them again and to tell their notifications
// apart.
enum : uint32_t {
    UH_HELP = 0,
    UH_BALANCE = 1,
    UH_SELECTION = 2,
    UH_LIST = 3,
    UH_BTN_UNLOCK = 4,
    UH_BTN_EXIT = 5,
    UH_DIALOG = 6,
};
enum : uint32_t {
    UNLOCK_HERO_TEXT_EXIT = 967,
    UNLOCK_HERO_TEXT_BALANCE = 1070,
    TEXT_UNLOCK = 35046,
    TEXT_PRICE = 54516, // {price}
    UNLOCK_HERO_TEXT_HELP = 54517,
    TEXT_UNLOCKED = 54559, // {coded hero name}
};
// The hero id is combined into the low bits, so a request for hero 5 sends 0x0E000005.
constexpr uint32_t UNLOCK_DIALOG = 0x0E000000;
// Offers arrive as one flat array of words; this is the distance from one hero's record to the
// next.
constexpr uint32_t HERO_RECORD_WORDS = 30;
constexpr uint32_t BALANCE_COLOR = 0xFFFFEAB8;
constexpr float UNLOCK_HERO_BUTTON_WIDTH = 100;

// The page allows one unlock request at a time. Selection, points, pending request and unlocked
// set together decide what is shown, so whoever changes one of them calls UpdateSelection or
// UpdateButton afterwards.
class CVnUnlockHeroPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // The hero whose unlock was requested and not yet answered, 0 when none is. Vendor answers
    // arriving while it is 0 are ignored.
    uint32_t m_pendingHero = 0;
    uint32_t m_selection = 0;
    // Grows as needed, so an id beyond its end simply counts as not unlocked.
    std::vector<bool> m_unlocked; // by hero id

protected:
    void UpdateButton() override;

private:
    bool Unlocked(uint32_t hero) const { return hero < m_unlocked.size() && m_unlocked[hero]; }
    void SetUnlocked(uint32_t hero);
    VnHeroDef Selected() const;
    void UpdateSelection() const;
    void ShowBalance() const;
    void OnOffers(const CharCliHeroUnlocksEvent* offers);
    void Unlock();
};

void CVnUnlockHeroPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_UNLOCK_HERO,
              "CHAR_TRANSACTION_UNLOCK_HERO == createParam.service");
    m_service = CHAR_TRANSACTION_UNLOCK_HERO;
    m_dialogCode = UH_DIALOG;
    m_button = UH_BTN_UNLOCK;
    if (const uint32_t help =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, UH_HELP, CtlTextMlProc, 0, nullptr))
        CtlTextMlSetText(help, TextEncode(UNLOCK_HERO_TEXT_HELP));
    if (const uint32_t balance =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, UH_BALANCE, CtlTextProc, 0, nullptr))
        CtlTextSetColor(balance, &BALANCE_COLOR);
    if (const uint32_t selection = FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, UH_SELECTION,
                                               CtlTextProc, 0, nullptr))
        FrameSetDepth(selection, 1);
    FrameCreate(m_frameId, 0x20100, UH_BTN_UNLOCK, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_UNLOCK)), nullptr);
    FrameCreate(m_frameId, 0x20100, UH_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(UNLOCK_HERO_TEXT_EXIT)), nullptr);
    FrameCreate(m_frameId, 0, UH_LIST, VnUnlockHeroListProc, 0, nullptr);
    // These three fill in the empty state before any offers exist: the balance is shown, the
    // selection text is hidden and the unlock button is disabled.
    ShowBalance();
    UpdateSelection();
    UpdateButton();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    RegisterAnswers();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_HERO_UNLOCKS);
}

// For hero 5 and an empty set, the vector grows to 6 entries, the new ones false, before the bit
// is set. It does not shrink.
void CVnUnlockHeroPage::SetUnlocked(uint32_t hero) {
    if (m_unlocked.size() <= hero)
        m_unlocked.resize(hero + 1);
    m_unlocked[hero] = true;
}

// Asks the list for the selected hero's record. Without a list or a selection the result is all
// zero, so its price of 0 must not be taken for a free hero; callers test m_selection as well.
VnHeroDef CVnUnlockHeroPage::Selected() const {
    VnHeroDef def = {};
    if (const uint32_t list = Child(UH_LIST); list && m_selection)
        FrameSendMsg(list, VN_HERO_LIST_MSG_GET_DEF,
                     reinterpret_cast<const void*>(uintptr_t(m_selection)), &def);
    return def;
}

void CVnUnlockHeroPage::ShowBalance() const {
    if (const uint32_t balance = Child(UH_BALANCE))
        CtlTextSetText(balance, TextEncodeParams(UNLOCK_HERO_TEXT_BALANCE, TEXT_PARAM_NUM1,
                                                 CharCliGetStat(STAT_REWARD_POINTS), 0u));
}

// Shows the name of an unlocked hero and the price of any other, coloured by whether the points
// suffice. The name lookup relies on OnOffers, which keeps ids outside the hero table from being
// listed and so from being selected.
void CVnUnlockHeroPage::UpdateSelection() const {
    const uint32_t text = Child(UH_SELECTION);
    if (!text)
        return;
    FrameShow(text, m_selection != 0);
    if (!m_selection)
        return;
    const VnHeroDef def = Selected();
    uint32_t color = COLOR_PLAIN;
    if (Unlocked(m_selection)) {
        const std::u16string name = TextEncode(ConstHeroGetClientData(m_selection)->name);
        CtlTextSetText(text, TextEncodeParams(TEXT_UNLOCKED, TEXT_PARAM_CODED1, name.c_str(), 0u));
        color = COLOR_UNLOCKED;
    } else {
        CtlTextSetText(text, TextEncodeParams(TEXT_PRICE, TEXT_PARAM_NUM1, def.price, 0u));
        color = CharCliGetStat(STAT_REWARD_POINTS) >= def.price ? COLOR_PLAIN : COLOR_DEAR;
    }
    CtlTextSetColor(text, &color);
}

// A hero can be bought when one is selected, no request is open, it is still locked and the points
// reach the price. Points equal to the price are enough: 500 for 500 enables the button.
void CVnUnlockHeroPage::UpdateButton() {
    const VnHeroDef def = Selected();
    Enable(UH_BTN_UNLOCK, m_selection && !m_pendingHero && !Unlocked(m_selection) &&
                              CharCliGetStat(STAT_REWARD_POINTS) >= def.price);
}

void CVnUnlockHeroPage::OnOffers(const CharCliHeroUnlocksEvent* offers) {
    const uint32_t list = Child(UH_LIST);
    // Missing offers, entries or list end the loop before its first pass.
    for (uint32_t i = 0; offers && offers->entries && list && i < offers->count; ++i) {
        // Record i begins at word 30 * i, so the third one begins at word 60.
        const uint32_t* record = offers->entries + size_t(i) * HERO_RECORD_WORDS;
        const uint32_t hero = record[0];
        // Id 0 stands for no selection on this page, and ids from CONST_HEROES up have no entry in
        // the hero table. Such a record is logged and skipped, and the rest still get listed.
        if (hero == 0 || hero >= CONST_HEROES) {
            LogMsgA(2, "Unlock hero page: hero %u is past the hero table; not offered", hero);
            continue;
        }
        // The hero id doubles as the item's code in the list, so a second record with the same id
        // would collide with the first.
        if (CtlFrameListGetItemFrameId(list, hero)) {
            LogMsgA(2, "Unlock hero page: hero %u offered twice; listed once", hero);
            continue;
        }
        if (record[8] & VN_HERO_UNLOCKED)
            SetUnlocked(hero);
        FrameSendMsg(list, VN_HERO_LIST_MSG_ADD, record, nullptr);
    }
}

// Both conditions are met by the enabled button. Setting the pending hero before UpdateButton is
// what disables it until the trader answers.
void CVnUnlockHeroPage::Unlock() {
    ASSERTMSG(!m_pendingHero, "!m_pendingHero");
    ASSERTMSG(m_selection, "m_selection");
    m_pendingHero = m_selection;
    CharCliSendDialog(UNLOCK_DIALOG | m_pendingHero);
    UpdateButton();
}

bool CVnUnlockHeroPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case UI_MSG_CHAR_HERO_UNLOCKS:
        OnOffers(static_cast<const CharCliHeroUnlocksEvent*>(arg));
        return true;
    // The argument of this message is the number of the changed stat itself, not a pointer, so
    // words must not be read here. New points affect the balance, the price colour and the button.
    case UI_MSG_CHAR_STAT:
        if (reinterpret_cast<uintptr_t>(arg) == STAT_REWARD_POINTS) {
            ShowBalance();
            UpdateSelection();
            UpdateButton();
        }
        return true;
    // A refusal clears the pending hero, which makes the button available again for another try if
    // the points still suffice.
    case UI_MSG_CHAR_VENDOR_RESULT:
        if (!words || words[0] != m_service || !m_pendingHero)
            return true;
        m_pendingHero = 0;
        UpdateButton();
        ShowError(VnTransactionErrorText(m_service, words[1]));
        return true;
    // Success. The set and the list are both updated from the pending hero, so it is cleared after
    // them. The balance is left alone; it follows when the stat message arrives.
    case UI_MSG_CHAR_VENDOR_CLOSE:
        if (!words || words[0] != m_service || !m_pendingHero)
            return true;
        SetUnlocked(m_pendingHero);
        if (const uint32_t list = Child(UH_LIST))
            FrameSendMsg(list, VN_HERO_LIST_MSG_UNLOCKED,
                         reinterpret_cast<const void*>(uintptr_t(m_pendingHero)), nullptr);
        m_pendingHero = 0;
        UpdateSelection();
        UpdateButton();
        return true;
    default:
        return false;
    }
}

void CVnUnlockHeroPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case UH_LIST:
        if (msg->notifyId == VN_HERO_LIST_NOTIFY_SELECTION) {
            // The list passes the hero id as the value, with 0 meaning that nothing is selected.
            m_selection = uint32_t(msg->param1);
            UpdateButton();
            UpdateSelection();
        } else if (msg->notifyId == VN_HERO_LIST_NOTIFY_ACTIVATE) {
            // Activating a hero in the list clicks the button instead of calling Unlock, so both
            // ways pass through the same enabled check.
            if (const uint32_t unlock = Child(UH_BTN_UNLOCK); unlock && FrameIsEnabled(unlock))
                FrameSendMsg(unlock, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        }
        return;
    case UH_BTN_UNLOCK:
        // The enabled check protects the assertions in Unlock: a click arriving while a request is
        // pending or nothing is selected stops here.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
            Unlock();
        return;
    case UH_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    default:
        return;
    }
}

// Heights count upward from the bottom edge. Help and balance are stacked down from the top,
// buttons and selection text up from the bottom, and the list gets what remains between.
void CVnUnlockHeroPage::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float font = FrameGetFontHeight(m_frameId);
    float top = msg->clientHeight;
    for (uint32_t code : {UH_HELP, UH_BALANCE}) {
        const uint32_t child = Child(code);
        if (!child)
            continue;
        const FramePoint size = FrameMeasure(child, {width, top});
        // In a client 600 high, a help text of 80 with a font height of 16 starts at 520, and the
        // next text has to end at 600 - 96 = 504.
        FrameSetRect(child, {0, std::max(0.0f, top - size.y)}, {width, size.y});
        top -= size.y + font;
    }
    // Buttons are placed from the right edge inward, exit first. At a width of 800 and 100 for
    // each, exit starts at 700 and unlock at 600.
    float right = width;
    float bottom = 0;
    for (uint32_t code : {UH_BTN_EXIT, UH_BTN_UNLOCK}) {
        const uint32_t button = Child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        const float w = std::max(UNLOCK_HERO_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
        // The taller button sets the height of the row, so the selection text clears both.
        bottom = std::max(bottom, size.y);
    }
    bottom += font / 2;
    if (const uint32_t selection = Child(UH_SELECTION)) {
        const FramePoint size = FrameMeasure(selection, {width, top});
        FrameSetRect(selection, {0, bottom}, {width, size.y});
        bottom += size.y + font;
    }
    // In a window too low for everything, top falls below bottom; the list then gets height 0
    // instead of a negative one.
    if (const uint32_t list = Child(UH_LIST))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, top - bottom)});
}

} // namespace

uint32_t VnUnlockHeroProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnUnlockHeroPage>(hdr, arg, out);
}
