/*
 * Shows the character's level, a second stat and an experience bar, and builds the text of the
 * bar's tip. Bar and tip both take their numbers from ExperienceRange, which reads the experience
 * and its step anew at each call. A UI_MSG_CHAR_STAT message naming the experience stat makes the
 * frame send the bar a new maximum, value and text, and the tip provider answers true to the same
 * message.
 */
#include <algorithm>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/attributes/attribapi.h"

namespace {

constexpr uint32_t STATS_BAR_COLOR_ID = 4;
constexpr uint32_t MOUSE_BAR = 1 | 16; // first button, hover
constexpr uint32_t TEXT_EXPERIENCE = 776;
constexpr uint32_t TEXT_TIP = 774;
constexpr uint32_t TEXT_TIP_HIGH = 775; // from level 20
constexpr uint32_t TIP_HIGH_LEVEL = 19;
constexpr uint32_t STAT_SECOND = 13;

struct Range {
    uint32_t experience, start, term;
};

// The step the experience stands in. The server's experience past the last step's end is
// kept inside it rather than trusted to be in range.
Range ExperienceRange() {
    Range range = {CharCliGetStat(ATTRIB_STAT_EXPERIENCE), 0, 0};
    CharCliExperienceGetSkillRange(range.experience, &range.start, &range.term);
    // An inverted step lands here too, since no number is both at least start and at most a
    // smaller term. For example, experience 5200 in a step 3000-5000 is logged and becomes 5000,
    // which gives a full bar and a tip with 0 left.
    if (range.experience < range.start || range.experience > range.term) {
        LogMsgA(2, "Experience %u outside its step %u-%u.", range.experience, range.start,
                range.term);
        // std::clamp is undefined when its upper bound is below its lower one, hence the std::max.
        // The same bound goes into term below, so start <= experience <= term holds and the
        // callers' unsigned subtractions can't wrap.
        range.experience =
            std::clamp(range.experience, range.start, std::max(range.start, range.term));
        range.term = std::max(range.start, range.term);
    }
    return range;
}

class ExperienceTip : public UiTipProvider {
public:
    // The string is kept in a member because the caller gets a bare pointer into it, which holds
    // until the next Text call or the provider's end.
    const char16_t* Text() override {
        m_text = AttribExperienceTipText();
        return m_text.c_str();
    }
    // The argument is the stat's number itself carried in the pointer, so it is cast and must not
    // be dereferenced.
    bool Message(const FrameMsgHdr* hdr, const void* arg, void*) override {
        return hdr->msgId == UI_MSG_CHAR_STAT &&
               uint32_t(reinterpret_cast<uintptr_t>(arg)) == ATTRIB_STAT_EXPERIENCE;
    }
    void Subscriptions(std::vector<uint32_t>* ids) override { ids->push_back(UI_MSG_CHAR_STAT); }

private:
    std::u16string m_text;
};

UiTipProvider* StatsMakeTip(const UiTipProviderParams*) {
    return new ExperienceTip;
}

class Stats : public CtlInstance {
public:
    // The bar has to exist before Refresh, which finds it by child code and does nothing without
    // it.
    void OnCreate(uintptr_t) {
        const FrameProc stat = AttribGetServices().charStat;
        FrameCreate(m_frameId, 0, ATTRIB_XP_CHILD_LEVEL, stat, ATTRIB_STAT_LEVEL, nullptr);
        FrameCreate(m_frameId, 0, ATTRIB_XP_CHILD_STAT13, stat, STAT_SECOND, nullptr);
        const uint32_t bar =
            FrameCreate(m_frameId, 0, ATTRIB_XP_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr);
        FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID,
                     reinterpret_cast<const void*>(uintptr_t(STATS_BAR_COLOR_ID)), nullptr);
        FrameSetMouseFlags(bar, MOUSE_BAR, 0);
        const UiTipProviderParams tip = {StatsMakeTip, 0};
        FrameSetTooltip(bar, 0, UiTipProviderProc, &tip, sizeof tip);
        FrameSetTooltipPlacement(bar, 8, 1, {0, 0});
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    }
    // The bar spans the full width at y 0 and the two stats start at its height, one at each side.
    // With width 300 and a second stat 80 wide, that stat's left edge is at 220.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float width = msg->clientWidth;
        const float barHeight = Size(ATTRIB_XP_CHILD_BAR, width).y;
        FrameSetRect(Child(ATTRIB_XP_CHILD_BAR), {0, 0}, {width, barHeight});
        const FramePoint level = Size(ATTRIB_XP_CHILD_LEVEL, width);
        const FramePoint second = Size(ATTRIB_XP_CHILD_STAT13, width);
        FrameSetRect(Child(ATTRIB_XP_CHILD_LEVEL), {0, barHeight}, level);
        FrameSetRect(Child(ATTRIB_XP_CHILD_STAT13), {width - second.x, barHeight}, second);
        return true;
    }
    // The stats share one row, so the taller one counts: a bar of 20 and stats of 30 and 24 ask
    // for a height of 50.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const FramePoint bar = Size(ATTRIB_XP_CHILD_BAR, msg->availWidth);
        const float row = std::max(Size(ATTRIB_XP_CHILD_LEVEL, msg->availWidth).y,
                                   Size(ATTRIB_XP_CHILD_STAT13, msg->availWidth).y);
        *msg->desired = {bar.x, bar.y + row};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_CHAR_STAT &&
            uint32_t(reinterpret_cast<uintptr_t>(arg)) == ATTRIB_STAT_EXPERIENCE)
            Refresh();
        return false;
    }

private:
    FramePoint Size(uint32_t code, float width) const {
        const uint32_t child = Child(code);
        return child ? FrameMeasure(child, {width, 1000}) : FramePoint{0, 0};
    }
    // The bar works in distances from the step's start, while its text shows the total. Experience
    // 3500 in a step 3000-5000 sends maximum 2000, value 500 and the text number 3500.
    void Refresh() {
        const uint32_t bar = Child(ATTRIB_XP_CHILD_BAR);
        if (!bar)
            return;
        const Range range = ExperienceRange();
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX,
                     reinterpret_cast<const void*>(uintptr_t(range.term - range.start)), nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE,
                     reinterpret_cast<const void*>(uintptr_t(range.experience - range.start)),
                     nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT,
                     TextEncodeParams(TEXT_EXPERIENCE, TEXT_PARAM_NUM1, range.experience, 0),
                     nullptr);
    }
};

} // namespace

// The number in the text is what is still missing to the step's end: 3500 in a step 3000-5000
// gives 1500.
std::u16string AttribExperienceTipText() {
    const Range range = ExperienceRange();
    const uint32_t text =
        CharCliGetStat(ATTRIB_STAT_LEVEL) > TIP_HIGH_LEVEL ? TEXT_TIP_HIGH : TEXT_TIP;
    return TextEncodeParams(text, TEXT_PARAM_NUM1, range.term - range.experience, 0);
}

uint32_t AttribStatsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Stats>(hdr, arg, out);
}
