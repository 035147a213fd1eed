// The score chart dialog: a drop list of the three team scores, the history graph and a scroll
// bar over the match time. The bar follows the newest data while the view is at its end and
// stays put once the player has scrolled back. Only the chosen kind outlives the dialog.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/score/scoreapi.h"

namespace {

constexpr uint32_t SCROLL_STYLE = CTL_SCROLL_STYLE_HORZ;
constexpr uint32_t FIRST_KIND = 2;

// value is the kind itself: the drop list carries it as the item's value and the graph gets it as
// the score column to draw.
struct Kind {
    uint32_t value;
    uint32_t textId;
};
// Added in this order; the drop list keeps its own sort order.
constexpr Kind KINDS[] = {{2, 53736}, {0, 53227}, {1, 53228}};

uint32_t& LastKind() {
    static uint32_t s_lastScoreType = FIRST_KIND;
    return s_lastScoreType;
}

class ScoreChart : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        (void)msg;
        const uint32_t kinds =
            FrameCreate(m_frameId, 0, SCORE_CHART_KINDS, UiCtlDropListProc, 0, u"ScoreDroplist");
        for (const Kind& kind : KINDS)
            CtlDropListAddItem(kinds, TextEncode(kind.textId), kind.value);
        // The list orders its rows itself, so the row to select is found by its value and not by
        // its place in KINDS.
        for (uint32_t row = 0; row < CtlDropListGetCount(kinds); ++row) {
            if (CtlDropListGetItemValue(kinds, row) == LastKind())
                CtlDropListSetSelection(kinds, row);
        }
        // The graph gets its kind at creation, so its first view does not depend on a change
        // notification from the drop list.
        FrameCreate(m_frameId, 0, SCORE_CHART_HISTORY, ScoreHistoryProc, LastKind(), u"History");
        const uint32_t bar = FrameCreate(m_frameId, SCROLL_STYLE, SCORE_CHART_SCROLL,
                                         UiCtlScrollProc, 0, u"Scrollbar");
        CtlScrollSetRange(bar, {0, 0});
        CtlScrollSetPos(bar, 0);
        FrameApplyForm(m_frameId, u"ScoreChart");
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case SCORE_CHART_KINDS:
            if (msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED)
                KindChosen(uint32_t(msg->param1));
            break;
        case SCORE_CHART_SCROLL:
            Scrolled(msg->notifyId, msg->param1);
            break;
        case SCORE_CHART_HISTORY:
            if (msg->notifyId == SCORE_HISTORY_NOTIFY_EXTENT)
                Extent(uint32_t(msg->param1));
            break;
        default:
            break;
        }
    }

    // Public because ScoreChartProc calls it. arg is passed on untouched: for some messages it
    // holds a number (see Value), for others a pointer. Without a graph the message is dropped.
    void Forward(uint32_t msgId, const void* arg) {
        if (const uint32_t graph = FrameGetChild(m_frameId, SCORE_CHART_HISTORY))
            FrameSendMsg(graph, msgId, arg, nullptr);
    }

private:
    uint32_t Bar() const { return FrameGetChild(m_frameId, SCORE_CHART_SCROLL); }

    // The notification names a row, which is turned into a kind here; a row outside the list
    // leaves both the stored kind and the graph alone.
    void KindChosen(uint32_t row) {
        const uint32_t kinds = FrameGetChild(m_frameId, SCORE_CHART_KINDS);
        if (!kinds || row >= CtlDropListGetCount(kinds))
            return;
        LastKind() = CtlDropListGetItemValue(kinds, row);
        // The kind selects one of the CHAR_SCORE_COLUMNS values of a score record, so it must stay
        // below that count.
        ASSERTMSG(LastKind() < CHAR_SCORE_COLUMNS, "s_lastScoreType < CHAR_SCORES_TEAM");
        Forward(SCORE_HISTORY_MSG_KIND, Value(LastKind()));
    }
    // The notification only says what was asked for. The new position is set here and then read
    // back, so the graph follows what the bar accepted, for example 0 after a page back from 0.
    void Scrolled(uint32_t notifyId, uintptr_t value) {
        const uint32_t bar = Bar();
        if (!bar)
            return;
        const int32_t pos = CtlScrollGetPos(bar);
        switch (notifyId) {
        case CTL_SCROLL_NOTIFY_STEP_FORWARD:
            CtlScrollSetPos(bar, pos + int32_t(SCORE_CHART_STEP));
            break;
        case CTL_SCROLL_NOTIFY_STEP_BACK:
            CtlScrollSetPos(bar, pos - int32_t(SCORE_CHART_STEP));
            break;
        case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
            CtlScrollSetPos(bar, pos + int32_t(SCORE_CHART_PAGE));
            break;
        case CTL_SCROLL_NOTIFY_PAGE_BACK:
            CtlScrollSetPos(bar, pos - int32_t(SCORE_CHART_PAGE));
            break;
        case CTL_SCROLL_NOTIFY_SET_POS:
            CtlScrollSetPos(bar, int32_t(value));
            break;
        // Other notifications move nothing, so the graph gets no scroll message for them.
        default:
            return;
        }
        const int32_t clamped = std::max(CtlScrollGetPos(bar), 0);
        Forward(SCORE_HISTORY_MSG_SCROLL, Value(uint32_t(clamped)));
    }
    // width is the part of the history, in pixels, that does not fit the frame. Position and range
    // are read before the range is changed, because the old end decides whether the view follows.
    void Extent(uint32_t width) {
        const uint32_t bar = Bar();
        if (!bar)
            return;
        const int32_t pos = CtlScrollGetPos(bar);
        const CtlScrollRange range = CtlScrollGetRange(bar);
        const int32_t max = int32_t(width + SCORE_CHART_STEP);
        if (max == range.max)
            return;
        CtlScrollSetRange(bar, {0, max});
        // At the end of the old range: keep the newest data in view.
        if (pos >= range.max - int32_t(SCORE_CHART_STEP) && int32_t(width) > pos) {
            // With a step of 32, let the extent grow from 0 to 2 while pos is 0 and the old max
            // 32: 0 >= 32 - 32 and 2 > 0 both hold, so end is 2 + 64 = 66. The lead of two steps
            // lets the view rest until the extent has passed the bar's position again, instead of
            // moving with every slice.
            const uint32_t end = width + 2 * SCORE_CHART_STEP;
            CtlScrollSetPos(bar, int32_t(end));
            Forward(SCORE_HISTORY_MSG_SCROLL, Value(end));
        }
    }
};

} // namespace

uint32_t ScoreChartProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == SCORE_CHART_MSG_ENABLE) {
        // A frame without an instance ignores the message, which still counts as handled.
        if (hdr->param && *hdr->param)
            static_cast<ScoreChart*>(UiCtlInstanceGet(hdr))->Forward(SCORE_HISTORY_MSG_ENABLE, arg);
        return 1;
    }
    return UiCtlInstanceProc<ScoreChart>(hdr, arg, out);
}

uint32_t ScoreChartGetLastKind() {
    return LastKind();
}

void ScoreChartResetForTest() {
    LastKind() = FIRST_KIND;
}
