// The reward-point display: the price of an unlock in reward points, or the free unlock of the
// account it would use instead, or with its balance style the player's own reward points.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uiaccountfeature.h"

namespace {

constexpr uint32_t REWARD_POINTS_TEXT_NONE = 100298;
constexpr uint32_t REWARD_POINTS_TEXT_EMPTY = 3;
constexpr uint32_t TEXT_BALANCE = 1070;
constexpr uint32_t COLOR_UNPAYABLE = 0xFFFC423B;
constexpr uint32_t COLOR_PAYABLE = 0xFFFFEAB8;

// Text ids for one cost kind; the braces show what each text is filled with.
struct CostTexts {
    uint32_t price; // {cost}
    uint32_t free;  // {1, the unlock's name}
};
// Indexed by cost kind. VN_REWARD_COST_NONE is one past the last row, so it has to be ruled out
// before the lookup.
constexpr CostTexts COST_TEXTS[VN_REWARD_COST_NONE] = {
    {1075, 1074}, {1075, 1074}, {1081, 1080}, {1081, 1080}};

class CVnRewardPoints : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    bool Balance() const {
        return FrameTestStyles(m_frameId, VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL) != 0;
    }
    bool UsesFreeUnlock() const;
    bool CanAfford() const;
    void Rewrite() const;
    void UpdateColor() const;

    uint32_t m_cost = 0; // the balance with the balance style
    uint32_t m_costKind = VN_REWARD_COST_NONE;
};

// The text child is made first because Rewrite and UpdateColor look it up and do nothing without
// it. The balance is read here since a statistic message comes just with a later change.
void CVnRewardPoints::OnCreate(const FrameCreateMsg*) {
    FrameCreate(m_frameId, FRAME_STYLE_FILL | FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE,
                CHILD_TEXT, CtlTextProc, 0, nullptr);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    if (Balance())
        m_cost = CharCliGetStat(STAT_REWARD_POINTS);
    Rewrite();
    UpdateColor();
}

// VnRewardUnlockType may name a type with none left, or ACCOUNT_UNLOCK_TYPES for no type at all,
// so both the range and the count are tested.
bool CVnRewardPoints::UsesFreeUnlock() const {
    const uint32_t type = VnRewardUnlockType(m_costKind);
    return type < ACCOUNT_UNLOCK_TYPES && UiAccountFeatureGetAvailable(type) > 0;
}

// A balance counts as payable when it is above 0. A price is payable with a free unlock at any
// number of points, otherwise with points at least equal to the cost: 10 pays for 10, 9 does not.
// Without a cost kind the answer is no.
bool CVnRewardPoints::CanAfford() const {
    if (Balance())
        return m_cost > 0;
    if (m_costKind >= VN_REWARD_COST_NONE)
        return false;
    return UsesFreeUnlock() || CharCliGetStat(STAT_REWARD_POINTS) >= m_cost;
}

void CVnRewardPoints::Rewrite() const {
    const uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT);
    if (!text)
        return;
    if (Balance()) {
        CtlTextSetText(text, TextEncodeParams(TEXT_BALANCE, TEXT_PARAM_NUM1, m_cost, 0u));
        return;
    }
    if (m_costKind == VN_REWARD_COST_NONE) {
        CtlTextSetText(text, TextEncode(REWARD_POINTS_TEXT_EMPTY));
        return;
    }
    ASSERTMSG(m_costKind < VN_REWARD_COST_NONE, "TEXTSTRS != costTextStr");
    const CostTexts& texts = COST_TEXTS[m_costKind];
    // A free unlock replaces the price even when the points would cover it. The number shown is
    // the 1 that would be used, not how many are left.
    if (UsesFreeUnlock()) {
        const uint32_t nameText = UiAccountFeatureGetNameText(VnRewardUnlockType(m_costKind));
        ASSERTMSG(nameText != REWARD_POINTS_TEXT_NONE, "TEXTSTRS != accountUnlockTextStr");
        // Held in a local string so the pointer passed below stays valid during the call.
        const std::u16string name = TextEncode(nameText);
        CtlTextSetText(text, TextEncodeParams(texts.free, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_CODED1,
                                              name.c_str(), 0u));
        return;
    }
    CtlTextSetText(text, TextEncodeParams(texts.price, TEXT_PARAM_NUM1, m_cost, 0u));
}

// Without the colour style the text keeps the colour it has.
void CVnRewardPoints::UpdateColor() const {
    if (!FrameTestStyles(m_frameId, VN_REWARD_POINTS_STYLE_COLOR))
        return;
    if (const uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT)) {
        const uint32_t color = CanAfford() ? COLOR_PAYABLE : COLOR_UNPAYABLE;
        CtlTextSetColor(text, &color);
    }
}

// Returns true for a message handled here and false for the others.
bool CVnRewardPoints::OnMessage(uint32_t msgId, const void* arg, void* out) {
    const auto value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msgId) {
    case UI_MSG_CHAR_STAT:
        if (value == STAT_REWARD_POINTS && Balance()) {
            m_cost = CharCliGetStat(STAT_REWARD_POINTS);
            Rewrite();
        }
        // A priced display needs this too: its text stays the same, but the points it is compared
        // with may have changed.
        UpdateColor();
        return true;
    case VN_REWARD_POINTS_MSG_CAN_AFFORD:
    case VN_REWARD_POINTS_MSG_SET_COST:
    case VN_REWARD_POINTS_MSG_SET_COST_KIND:
        // With the balance style m_cost holds the player's points, so a cost must not be written
        // over it.
        ASSERTMSG(!Balance(), "!FrameTestStyles(m_frameId, REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL)");
        break;
    default:
        return false;
    }
    if (msgId == VN_REWARD_POINTS_MSG_CAN_AFFORD) {
        ASSERTMSG(out, "canBeAfforded");
        *static_cast<bool*>(out) = CanAfford();
        return true;
    }
    // Cost and kind arrive in separate messages, in either order, and each change redraws. A kind
    // above VN_REWARD_COST_NONE trips the assertion in Rewrite.
    uint32_t& field = msgId == VN_REWARD_POINTS_MSG_SET_COST ? m_cost : m_costKind;
    if (field != value) {
        field = value;
        Rewrite();
        UpdateColor();
    }
    return true;
}

} // namespace

// Kinds 0 and 1 prefer types 0 and 2 and both fall back to type 1. The fallback is returned even
// when type 1 has none left, so callers must check the count themselves.
uint32_t VnRewardUnlockType(uint32_t costKind) {
    switch (costKind) {
    case 0:
        return UiAccountFeatureGetAvailable(0) ? 0 : 1;
    case 1:
        return UiAccountFeatureGetAvailable(2) ? 2 : 1;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return ACCOUNT_UNLOCK_TYPES;
    }
}

uint32_t VnRewardPointsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnRewardPoints>(hdr, arg, out);
}
