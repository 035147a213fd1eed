// The tournament detail pane: title, description, schedule, type, extra and ticket lines of
// one tournament, top to bottom. It is the top of the party view as well as the bottom of the
// tournament list.
#include <algorithm>
#include <string>

#include "base/os/win32/ostime.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/const/consttime.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atnconst.h"
#include "hv/ui/game/autotourn/atnrecord.h"

namespace {

// Turns one tournament record into up to six stacked text lines. Setting the pane stores an id
// only; a refresh then fetches the record, encodes the texts, shows or hides the lines and asks
// for a new layout if something changed. Measuring and layout both go through Walk, so the
// reported height and the assigned positions agree on which lines count and on their insets and
// gap. The name line and the monthly text lookup are free functions, so the tournament list can
// title its entries the same way.
constexpr float LINE_INSET = 2; // above and below each line
constexpr uint32_t TEXT_NAME_LINE = 61756;
constexpr uint32_t TEXT_EXTRA = 63452;
constexpr uint32_t TEXT_TICKET = 69946;
constexpr uint32_t TEXT_TYPE0_PARTS[3] = {76871, 76873, 76875};
constexpr uint32_t TEXT_MONTHLY_MIDDLE = 88057;
// Indexed by the tournament's type.
constexpr uint32_t TEXT_TYPE_LINE[2] = {59856, 61748};
constexpr uint32_t TEXT_SCHEDULE_WRAP = 62465;
constexpr uint32_t TEXT_SCHEDULE_RANGE = 59861;
constexpr uint32_t TEXT_SCHEDULE_ONE = 59862;
constexpr uint32_t TEXT_SCHEDULE_ROUNDS = 73510;
constexpr uint32_t TEXT_SCHEDULE_ROUNDS_ALT = 73511;
constexpr uint32_t TEXT_SCHEDULE_NONE = 59879;
constexpr unsigned CLOCK_FLAGS = 2;

// Texts A-E of a type 1 tournament's description, by the month of its second time.
constexpr uint32_t MONTHLY[13][5] = {
    {10666, 10666, 10666, 10666, 10666}, {41160, 39732, 10696, 10690, 10666},
    {39738, 22084, 22072, 22078, 10696}, {10660, 10666, 41564, 39732, 10690},
    {10702, 41564, 22078, 22084, 39738}, {39738, 22078, 22072, 10690, 10666},
    {22066, 22084, 10690, 22078, 39732}, {10660, 22078, 39732, 41564, 39738},
    {10702, 10690, 22072, 10666, 41160}, {41564, 10696, 41160, 22066, 39732},
    {22072, 39732, 22084, 10702, 41564}, {41160, 22078, 10678, 22072, 22084},
    {10660, 10696, 10690, 10666, 39732},
};

// Lines top to bottom; the gap of one font height follows the description.
constexpr uint32_t ORDER[] = {ATN_DETAIL_TITLE, ATN_DETAIL_DESCRIPTION, ATN_DETAIL_SCHEDULE,
                              ATN_DETAIL_TYPE,  ATN_DETAIL_EXTRA,       ATN_DETAIL_TICKET};

uint64_t FileTime(uint32_t seconds) {
    return TimeSecondsToFileTime(seconds);
}

// Each line is a child frame whose child code is its ATN_DETAIL code. That code also indexes
// m_texts, so the codes must stay below the number of entries in ORDER.
class Detail : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        for (uint32_t code : ORDER) {
            // The title is a single-line text control and the others are multi-line ones. SetLine
            // has to make the same distinction, because the two kinds take their text in different
            // ways.
            const FrameProc proc = code == ATN_DETAIL_TITLE ? CtlTextProc : CtlTextMlProc;
            const uint32_t line = FrameCreate(m_frameId, 0, code, proc, 0, nullptr);
            if (code == ATN_DETAIL_TITLE)
                FrameSetTextStyle(line, TEXT_STYLE_TITLE);
        }
    }
    // The height is the sum of the shown lines and the width that of the widest one. Hidden lines
    // add nothing, so a refresh that hides a line also shrinks the pane.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        float height = 0, width = 0;
        Walk(msg->availWidth, [&](uint32_t, float, float h, FramePoint size) {
            height += h;
            width = std::max(width, size.x);
        });
        *msg->desired = {width, height};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Positions count upwards from the bottom edge, so the walk starts at the client height
        // and goes down. With a height of 100 and a text 20 high, the first line takes 24: its
        // rectangle starts at 100 - 24 + 2 = 78, is 20 high, and the next line starts from 76.
        float top = msg->clientHeight;
        Walk(msg->clientWidth, [&](uint32_t line, float gapAfter, float h, FramePoint) {
            // The gap is taken off again here, so it stays empty below the description instead of
            // stretching its rectangle.
            const float lineHeight = h - gapAfter;
            FrameSetAnchoredRect(line, {0, top - lineHeight + LINE_INSET},
                                 {msg->clientWidth, lineHeight - 2 * LINE_INSET}, 6);
            top -= h;
        });
    }

    // Only the id changes here; the lines keep their old texts until the next Refresh, so a caller
    // sends both messages in this order.
    void Set(uint32_t tournId) { m_tournId = tournId; }
    void Refresh() {
        // With no id set, or a record that is gone, the pane keeps showing what it last had.
        AtnTournament t;
        if (!m_tournId || !AtnTournamentGet(m_tournId, &t))
            return;
        // Cleared at the start of each refresh; SetLine and ShowLine raise it, and it is read once
        // at the end.
        m_changed = false;
        // A value of 0 leaves the old text in place, which does no harm because the line is hidden
        // right after.
        if (t.extraValue)
            SetLine(ATN_DETAIL_EXTRA,
                    TextEncodeParams(TEXT_EXTRA, TEXT_PARAM_NUM1, t.extraValue, 0));
        ShowLine(ATN_DETAIL_EXTRA, t.extraValue != 0);
        // The range check comes before the lookup. An unknown ticket type yields text id 0, which
        // empties the line and hides it.
        const uint32_t ticketText =
            t.ticketType < ATN_TICKET_TYPES ? ConstTournamentGetTicketTextId(t.ticketType) : 0;
        SetLine(ATN_DETAIL_TICKET,
                ticketText ? TextEncodeParams(TEXT_TICKET, TEXT_PARAM_NUM1, t.ticketCount,
                                              TEXT_PARAM_CODED1, TextEncode(ticketText), 0)
                           : u"");
        ShowLine(ATN_DETAIL_TICKET, ticketText != 0);
        if (t.descriptionText != ATN_TEXT_NONE)
            SetLine(ATN_DETAIL_DESCRIPTION, Description(t).c_str());
        ShowLine(ATN_DETAIL_DESCRIPTION, t.descriptionText != ATN_TEXT_NONE);
        SetLine(ATN_DETAIL_TITLE, AtnTournamentNameLine(m_tournId));
        // The type selects one of the two line texts, so the record must hold 0 or 1 here.
        SetLine(ATN_DETAIL_TYPE,
                TextEncodeParams(TEXT_TYPE_LINE[t.type], TEXT_PARAM_NUM1, t.typeValue1,
                                 TEXT_PARAM_NUM1 + 1, t.typeValue2, 0));
        // Kept in a string because the wrapping call below reads it through a pointer.
        const std::u16string schedule = Schedule(t);
        if (!schedule.empty())
            SetLine(ATN_DETAIL_SCHEDULE,
                    TextEncodeParams(TEXT_SCHEDULE_WRAP, TEXT_PARAM_CODED1, schedule.c_str(), 0));
        ShowLine(ATN_DETAIL_SCHEDULE, !schedule.empty());
        // Every poll refreshes the pane: the same lines again leave the window's layout alone.
        if (m_changed)
            FrameInvalidateLayout(m_frameId);
    }

private:
    uint32_t Line(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // A line given the text it shows already keeps it; the title is a one-line text.
    void SetLine(uint32_t code, const char16_t* coded) {
        // The comparison is against the last text sent, not against the control, so the texts must
        // be changed through this method alone or the cache goes stale.
        std::u16string& shown = m_texts[code];
        const uint32_t line = Line(code);
        if (!line || shown == coded)
            return;
        shown = coded;
        m_changed = true;
        if (code == ATN_DETAIL_TITLE)
            CtlTextSetText(line, coded);
        else
            FrameSendMsg(line, CTL_TEXTML_MSG_SET_TEXT, coded, nullptr);
    }
    void ShowLine(uint32_t code, bool shown) {
        const uint32_t line = Line(code);
        // The frame's answer is reduced to a bool before the comparison, since a nonzero value
        // other than 1 would otherwise never equal true.
        if (!line || (FrameIsShown(line) != 0) == shown)
            return;
        FrameShow(line, shown);
        m_changed = true;
    }
    // Fills the description's three slots. Type 0 takes three fixed parts; another type takes its
    // parts from the month table, by the local month of the second time.
    static std::u16string Description(const AtnTournament& t) {
        if (t.type == 0)
            return TextEncodeParams(t.descriptionText, TEXT_PARAM_CODED1,
                                    TextEncode(TEXT_TYPE0_PARTS[0]), TEXT_PARAM_CODED1 + 1,
                                    TextEncode(TEXT_TYPE0_PARTS[1]), TEXT_PARAM_CODED1 + 2,
                                    TextEncode(TEXT_TYPE0_PARTS[2]), 0);
        OsTimeDesc local = {};
        OsTimeToLocalDesc(FileTime(t.secondTime), &local);
        // A month outside 1 to 12 becomes 0, the table row that repeats one text in each column.
        const uint32_t month = local.month >= 1 && local.month <= 12 ? uint32_t(local.month) : 0;
        // Columns 1 to 3 are joined into one middle text, which then sits between columns 0 and 4.
        // January gives 41160, then 39732, 10696 and 10690 as the middle, then 10666.
        const std::u16string middle = TextEncodeParams(
            TEXT_MONTHLY_MIDDLE, TEXT_PARAM_CODED1, TextEncode(AtnMonthlyText(month, 1)),
            TEXT_PARAM_CODED1 + 1, TextEncode(AtnMonthlyText(month, 2)), TEXT_PARAM_CODED1 + 2,
            TextEncode(AtnMonthlyText(month, 3)), 0);
        return TextEncodeParams(t.descriptionText, TEXT_PARAM_CODED1,
                                TextEncode(AtnMonthlyText(month, 0)), TEXT_PARAM_CODED1 + 1,
                                middle.c_str(), TEXT_PARAM_CODED1 + 2,
                                TextEncode(AtnMonthlyText(month, 4)), 0);
    }
    // The schedule line's inner text by period; empty for a period past the table.
    static std::u16string Schedule(const AtnTournament& t) {
        // Period 0 shows a range from the start time to the second time, period 1 a single moment
        // from the third time, periods 2 to 4 the rounds, and period 5 a fixed text.
        switch (t.period) {
        case 0: {
            const std::u16string start = ConstTimeEncodeClock(FileTime(t.startTime), CLOCK_FLAGS);
            const std::u16string date = ConstTimeEncodeDateNumeric(FileTime(t.startTime), true);
            const std::u16string end = ConstTimeEncodeClock(FileTime(t.secondTime), CLOCK_FLAGS);
            return TextEncodeParams(TEXT_SCHEDULE_RANGE, TEXT_PARAM_CODED1, start.c_str(),
                                    TEXT_PARAM_CODED1 + 1, date.c_str(), TEXT_PARAM_CODED1 + 2,
                                    end.c_str(), 0);
        }
        case 1: {
            const std::u16string clock = ConstTimeEncodeClock(FileTime(t.thirdTime), CLOCK_FLAGS);
            const std::u16string date = ConstTimeEncodeDateNumeric(FileTime(t.thirdTime), true);
            return TextEncodeParams(TEXT_SCHEDULE_ONE, TEXT_PARAM_CODED1, clock.c_str(),
                                    TEXT_PARAM_CODED1 + 1, date.c_str(), 0);
        }
        case 2:
        case 3:
        case 4: {
            const std::u16string rounds =
                ConstTournamentEncodeDescription(t.descriptionKind, t.roundCount, t.currentRound);
            // Periods 2 and 3 share one wording; only period 4 uses the alternative around the
            // same rounds text.
            return TextEncodeParams(t.period == 4 ? TEXT_SCHEDULE_ROUNDS_ALT : TEXT_SCHEDULE_ROUNDS,
                                    TEXT_PARAM_CODED1, rounds.c_str(), 0);
        }
        case 5:
            return TextEncode(TEXT_SCHEDULE_NONE);
        default:
            // The empty result makes Refresh hide the schedule line.
            return {};
        }
    }
    // Each shown line with the height it takes, its insets (and the gap) included.
    template <typename Visit> void Walk(float width, Visit visit) {
        const float gap = FrameGetFontHeight(m_frameId);
        for (uint32_t code : ORDER) {
            const uint32_t line = Line(code);
            // Skipping hidden lines here is what closes the space they would take, in measuring
            // and layout alike.
            if (!line || !FrameIsShown(line))
                continue;
            // The height limit is far beyond a real line, so only the width restricts the text and
            // multi-line text can wrap freely.
            const FramePoint size = FrameMeasure(line, {width, 100000});
            const float after = code == ATN_DETAIL_DESCRIPTION ? gap : 0;
            // A text 20 high is reported as 24. For the description with a font height of 12 it is
            // 36, and the 12 is passed separately so that layout can subtract it.
            visit(line, after, size.y + 2 * LINE_INSET + after, size);
        }
    }

    // Zero means no tournament, and Refresh then does nothing.
    uint32_t m_tournId = 0;
    std::u16string m_texts[std::size(ORDER)]; // by line code
    bool m_changed = false;
};

} // namespace

// Both arguments are clamped to the table rather than rejected: month 3, column 2 gives 41564,
// while month 13, column 7 falls back to row 0, column 0, which is 10666.
uint32_t AtnMonthlyText(uint32_t month, unsigned column) {
    return MONTHLY[month <= 12 ? month : 0][column < 5 ? column : 0];
}

// An unknown tournament gives an empty text, so callers can hand the result to a text control
// without a check of their own.
const char16_t* AtnTournamentNameLine(uint32_t tournId) {
    AtnTournament t;
    if (!AtnTournamentGet(tournId, &t))
        return u"";
    const std::u16string date = ConstTimeEncodeDateNumeric(FileTime(t.startTime), false);
    return TextEncodeParams(TEXT_NAME_LINE, TEXT_PARAM_CODED1, TextEncode(t.nameText),
                            TEXT_PARAM_CODED1 + 1, date.c_str(), 0);
}

uint32_t AtnTournamentDetailProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The instance slot is empty before the pane's object exists, so the pane's own messages must
    // tolerate a null here. They still return 1 in that case.
    Detail* detail =
        hdr->param && *hdr->param ? static_cast<Detail*>(UiCtlInstanceGet(hdr)) : nullptr;
    switch (hdr->msgId) {
    case ATN_DETAIL_MSG_REFRESH:
        if (detail)
            detail->Refresh();
        return 1;
    case ATN_DETAIL_MSG_SET:
        // The id travels in the pointer argument itself; nothing is dereferenced.
        if (detail)
            detail->Set(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 1;
    default:
        return UiCtlInstanceProc<Detail>(hdr, arg, out);
    }
}
