// The account features summary: one line naming the free unlocks the account still has, the
// kind the page's current price would use marked in the quest colour.
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uiaccountfeature.h"

namespace {

constexpr uint32_t TEXT_EMPTY = 3;
// A feature's name text with this id is replaced by the empty text when its entry is built.
constexpr uint32_t FEATURES_SUMMARY_TEXT_NONE = 100298;
constexpr uint32_t TEXT_ENTRY = 1065; // {count, name}
constexpr uint32_t TEXT_LINE = 1066;  // {the list}
constexpr uint32_t TEXT_TWO = 1067;   // {first, second}
constexpr uint32_t TEXT_JOIN = 1068;  // {entry, the rest}
constexpr uint32_t TEXT_FINAL = 1069; // {second to last, last}

// Joins two strings that are already coded as the first and second coded parameter of a text; the
// closing 0 ends the parameter list.
std::u16string Two(uint32_t textId, const std::u16string& a, const std::u16string& b) {
    return TextEncodeParams(textId, TEXT_PARAM_CODED1, a.c_str(), TEXT_PARAM_CODED1 + 1, b.c_str(),
                            0u);
}

// Turns raw characters into coded text, which lets markup be concatenated with coded entries.
std::u16string Literal(const char16_t* text) {
    return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0u);
}

// Holds one multi-line text child and the cost kind to mark. Creation, a feature change and a new
// cost kind all lead to Rewrite, which builds the whole line anew, so no part of it is cached.
class CVnAccountFeaturesSummary : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    void Rewrite() const;

    uint32_t m_costKind = VN_REWARD_COST_NONE;
};

void CVnAccountFeaturesSummary::OnCreate(const FrameCreateMsg*) {
    ASSERTMSG(FrameTestStyles(m_frameId, VN_ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS),
              "FrameTestStyles(m_frameId, ACCOUNT_FEATURES_SUMMARY_STYLE_INCLUDE_UNLOCKS)");
    if (const uint32_t text =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, CHILD_TEXT,
                        CtlTextMlProc, 0, nullptr)) {
        const FramePlacement fill = {FRAME_PLACE_LEFT | FRAME_PLACE_LOWER | FRAME_PLACE_RIGHT |
                                         FRAME_PLACE_UPPER,
                                     0, 0, 0, 0};
        FrameSetPlacement(text, &fill);
    }
    // Without this registration the counts would stay as they were at creation.
    FrameRegisterMsg(m_frameId, UI_MSG_ACCOUNT_FEATURE);
    Rewrite();
}

void CVnAccountFeaturesSummary::OnMeasure(const FrameMeasureMsg* msg) {
    // Without the text child the desired size is left as the caller set it.
    if (const uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT))
        *msg->desired = FrameMeasure(text, {msg->availWidth, msg->availHeight});
}

void CVnAccountFeaturesSummary::Rewrite() const {
    const uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT);
    if (!text)
        return;
    CtlTextMlSetText(text, VnAccountFeaturesSummaryText(m_costKind).c_str());
}

bool CVnAccountFeaturesSummary::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case UI_MSG_ACCOUNT_FEATURE:
        Rewrite();
        return true;
    case VN_FEATURES_SUMMARY_MSG_DEPLETED: {
        ASSERTMSG(out, "featuresAreDepleted");
        // Starts true and turns false at the first type with something left, so counts of 0, 2, 0
        // answer false and all zeros answer true.
        bool depleted = true;
        for (uint32_t type = 0; type < ACCOUNT_UNLOCK_TYPES; ++type)
            depleted = depleted && !UiAccountFeatureGetAvailable(type);
        *static_cast<bool*>(out) = depleted;
        return true;
    }
    case VN_FEATURES_SUMMARY_MSG_SET_COST_KIND: {
        // The cost kind is the pointer value itself, not an address to read.
        const auto kind = uint32_t(reinterpret_cast<uintptr_t>(arg));
        if (kind != m_costKind) {
            m_costKind = kind;
            Rewrite();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Builds the line without any frame: the available types become entries, the one paid for by
// costKind is coloured, and the entries are nested into one coded list. When costKind maps to none
// of the types visited, nothing is coloured.
std::u16string VnAccountFeaturesSummaryText(uint32_t costKind) {
    const uint32_t current = VnRewardUnlockType(costKind);
    std::vector<std::u16string> entries;
    // Counts down from the highest type to 0; testing before the decrement keeps the unsigned
    // index from wrapping inside the body.
    for (uint32_t type = ACCOUNT_UNLOCK_TYPES; type-- > 0;) {
        const uint32_t count = UiAccountFeatureGetAvailable(type);
        if (!count)
            continue;
        const uint32_t nameText = UiAccountFeatureGetNameText(type);
        const std::u16string name =
            TextEncode(nameText == FEATURES_SUMMARY_TEXT_NONE ? TEXT_EMPTY : nameText);
        std::u16string entry = TextEncodeParams(TEXT_ENTRY, TEXT_PARAM_NUM1, count,
                                                TEXT_PARAM_CODED1, name.c_str(), 0u);
        // The colour tags go around the finished entry, so the count is coloured along with the
        // name.
        if (type == current) {
            const std::u16string open = Literal(u"<c=@Quest>");
            const std::u16string opened = TextConcatCoded(open.c_str(), entry.c_str());
            const std::u16string close = Literal(u"</c>");
            entry = TextConcatCoded(opened.c_str(), close.c_str());
        }
        entries.push_back(std::move(entry));
    }
    std::u16string list;
    if (entries.empty())
        list = TextEncode(TEXT_EMPTY);
    else if (entries.size() == 1)
        list = entries[0];
    else if (entries.size() == 2)
        list = Two(TEXT_TWO, entries[0], entries[1]);
    else {
        const size_t last = entries.size() - 1;
        // Built from the end, since each join takes one entry and the rest already joined. With
        // four entries, last is 3: TEXT_FINAL takes entries 2 and 3, then TEXT_JOIN puts entry 1
        // and after it entry 0 in front.
        list = Two(TEXT_FINAL, entries[last - 1], entries[last]);
        for (size_t i = last - 1; i-- > 0;)
            list = Two(TEXT_JOIN, entries[i], list);
    }
    // The empty list is wrapped as well, so the line's own text stays when nothing is available.
    return TextEncodeParams(TEXT_LINE, TEXT_PARAM_CODED1, list.c_str(), 0u);
}

uint32_t VnAccountFeaturesSummaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnAccountFeaturesSummary>(hdr, arg, out);
}
