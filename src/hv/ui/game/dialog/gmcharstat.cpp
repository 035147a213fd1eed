/*
 * Shows one character statistic as a labelled number with a tooltip. CharStat wraps a single
 * statistic line: on creation it picks the label, attaches the tooltip, shows the value and then
 * listens for UI_MSG_CHAR_STAT. That message carries just the statistic's number, so the value is
 * read again from the character client each time. STAT_ROWS supplies the label and tip texts, and
 * a statistic without a row falls back to TEXT_UNKNOWN. The tooltip is an object of its own that
 * listens for the same message, because its numbers can change while it is open.
 */
#include "hv/ui/game/dialog/gmcharstat.h"

#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlplace.h"

namespace {

constexpr uint32_t STAT_NONE = CHAR_STATS;
constexpr uint32_t STAT_NINE = 9;
constexpr uint32_t STAT_PROGRESS = 13; // with its goal, statistic 14
constexpr uint32_t STAT_GOAL = 14;
constexpr uint32_t STYLE_STAT = FRAME_STYLE_FILL | FRAME_STYLE_PARENT_SIZE;
// Also the sign that a statistic has no row: OnCreate compares the label with it before logging.
constexpr uint32_t TEXT_UNKNOWN = 3;

struct StatRow {
    uint32_t stat, label, tip;
};
constexpr StatRow STAT_ROWS[] = {{STAT_NINE, 768, 769}, {STAT_PROGRESS, 772, 773}};

// Null for a statistic without a row; both callers have to handle that.
const StatRow* CharStatRow(uint32_t stat) {
    for (const StatRow& row : STAT_ROWS)
        if (row.stat == stat)
            return &row;
    return nullptr;
}

// The tooltip's text, rebuilt while shown when the statistics it names change.
class StatTip : public UiTipProvider {
public:
    explicit StatTip(uint32_t stat) : m_stat(stat) {}
    const char16_t* Text() override { return GmCharStatGetTipText(m_stat); }
    // The message's argument is the statistic's number itself, not a pointer to it. The goal
    // counts as well as the progress, since the progress tip prints a number derived from both.
    bool Message(const FrameMsgHdr* hdr, const void* arg, void*) override {
        const uint32_t changed = uint32_t(reinterpret_cast<uintptr_t>(arg));
        return hdr->msgId == UI_MSG_CHAR_STAT && m_stat == STAT_PROGRESS &&
               (changed == STAT_PROGRESS || changed == STAT_GOAL);
    }
    // Tips without numbers never change, so they do not subscribe.
    void Subscriptions(std::vector<uint32_t>* ids) override {
        if (m_stat == STAT_PROGRESS)
            ids->push_back(UI_MSG_CHAR_STAT);
    }

private:
    uint32_t m_stat;
};

// Makes a new provider for each call and keeps no hold on it; the caller takes it over.
UiTipProvider* CharStatMakeTip(const UiTipProviderParams* params) {
    return new StatTip(params->value);
}

class CharStat : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The create parameter is the statistic's number. It is checked before its first use as an
        // index into the client's statistics.
        ASSERTMSG(createParam < CHAR_STATS, "m_charStat < CHAR_STATS");
        m_stat = uint32_t(createParam);
        const uint32_t label = GmCharStatGetLabel(m_stat);
        if (label == TEXT_UNKNOWN)
            LogMsgA(2, "GmCharStat has no name for stat %u.", m_stat);
        const uint32_t control = FrameCreate(m_frameId, STYLE_STAT, 0, UiCtlStatProc, 0, nullptr);
        FrameSendMsg(control, UI_STAT_MSG_SET_NAME, TextEncode(label), nullptr);
        const UiTipProviderParams tip = {CharStatMakeTip, m_stat};
        FrameSetTooltip(control, 0, UiTipProviderProc, &tip, sizeof tip);
        // Needs the child made above, because ShowValue looks it up by code 0.
        ShowValue();
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_STAT);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired =
            FrameMeasure(FrameGetChild(m_frameId, 0), {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_CHAR_STAT && uint32_t(reinterpret_cast<uintptr_t>(arg)) == m_stat)
            ShowValue();
        return false;
    }

private:
    void ShowValue() {
        const int32_t value = int32_t(CharCliGetStat(m_stat));
        FrameSendMsg(FrameGetChild(m_frameId, 0), UI_STAT_MSG_SET_NUMBER, &value, nullptr);
    }

    // One past the last statistic, so it matches no change message before OnCreate sets it.
    uint32_t m_stat = STAT_NONE;
};

} // namespace

uint32_t GmCharStatGetLabel(uint32_t stat) {
    const StatRow* row = CharStatRow(stat);
    return row ? row->label : TEXT_UNKNOWN;
}

const char16_t* GmCharStatGetTipText(uint32_t stat) {
    const StatRow* row = CharStatRow(stat);
    if (!row)
        return TextEncode(TEXT_UNKNOWN);
    if (stat != STAT_PROGRESS)
        return TextEncode(row->tip);
    const uint32_t goal = CharCliGetStat(STAT_GOAL), progress = CharCliGetStat(STAT_PROGRESS);
    // The server's numbers may pass the goal: nothing is left then, not a wrapped count.
    const uint32_t left = goal > progress ? goal - progress : 0;
    // The first number is what is left and the second is the goal: 1200 of 2000 gives 800 and
    // 2000, while 2500 of 2000 gives 0 and 2000.
    return TextEncodeParams(row->tip, TEXT_PARAM_NUM1, left, TEXT_PARAM_NUM1 + 1, goal, 0);
}

uint32_t GmCharStatProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CharStat>(hdr, arg, out);
}
