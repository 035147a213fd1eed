// The multi-line edit: a class the edit stacks on itself when it has the multi-line style.
// Typing, deleting, the clipboard and the filter stay the edit's; this class wraps the text
// into lines, shows a window of them with a scroll bar (child 0) and moves the cursor between
// lines. What a paint finds (the lines shown and the ranges one line or page away) is what
// the keys, the wheel and the scroll bar move to.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

constexpr uint32_t CODE_SCROLL = 0;
constexpr uint32_t STYLE_HIDE_SCROLL = 0x40000;
constexpr uint32_t MOUSE_WHEEL = 32;
constexpr uint32_t LAYERS_TEXT = 0x1C0;
constexpr uint32_t LAYER_MARKS_BIT = 0x10;
constexpr uint32_t LAYER_INDICATOR_BIT = 0x200;
// What the edit below would draw for one line; this class draws it per line.
constexpr uint32_t LAYERS_OWN = LAYERS_TEXT | LAYER_MARKS_BIT | LAYER_INDICATOR_BIT;
// The bottom of the layout rectangle, so far down that the height doesn't limit how many lines are
// laid out.
constexpr float FAR_BELOW = -1e9f;

// Character positions in the displayed text, from min up to but not including max. The default is
// the empty range at 0.
struct Range {
    uint32_t min = 0;
    uint32_t max = 0;
    bool operator!=(const Range& other) const { return min != other.min || max != other.max; }
};

// A line as positions in the displayed text. Drawn counts the units that appear, while consumed
// also takes in those swallowed by the break, so the next line starts at start + consumed. If "ab
// cd" breaks at its space and the space is swallowed, the first line draws 2 units and consumes 3.
struct Line {
    uint32_t start;
    uint32_t drawn;
    uint32_t consumed;
};

enum Nav { NAV_LINE_BACK, NAV_LINE_FORWARD, NAV_PAGE_BACK, NAV_PAGE_FORWARD, NAV_AROUND, NAVS };

// Paint fills in the lines and ranges, and keys, wheel, mouse and scroll bar use them until the
// next paint. The window is kept as a range of characters, not as line numbers, because a new
// width or an edit can break the text differently.
struct MultiLine {
    uint32_t frameId = 0;
    Range displayed;
    Range nav[NAVS];
    int32_t cursorLine = 0;
    // The first line asked for by the scroll bar, or -1 for none. The next paint that has to
    // scroll uses it once.
    int32_t requestedFirst = -1;
    // The distance from the text's left edge that Up and Down aim for. It survives a pass through
    // a shorter line, so the cursor returns to its old column.
    float rememberedX = 0;
    // Asks the next paint to store the cursor's x, as the line the cursor falls on is known only
    // after the layout.
    bool takeX = false;
    FrameRectF textRect = {0, 0, 0, 0};
    // What the last paint laid out, for the mouse and the line keys.
    std::vector<Line> lines;
    uint32_t firstShown = 0;
    uint32_t shownCount = 0;
    float lineHeight = 0;
    float pitch = 0; // from one line's top to the next's
};

// A copy taken at the time of the call. It must be fetched again after the edit below has handled
// anything that changes text or cursor.
ICtlEditState State(uint32_t frameId) {
    ICtlEditState state = {0, 0, {}, false, false, 0, {}};
    FrameSendMsg(frameId, ICTL_EDIT_MSG_GET_STATE, nullptr, &state);
    return state;
}

void Select(uint32_t frameId, uint32_t cursor, uint32_t selection) {
    CtlEditSetSelection(frameId, cursor, selection);
}

float Width(uint32_t frameId, const char16_t* text, uint32_t count) {
    if (!count)
        return 0;
    FrameRectF all = {0, 0, 100000, 100000};
    return FrameMeasureText(frameId, text, int32_t(count), &all, FRAME_TEXT_SINGLE_LINE,
                            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
        .x;
}

// How many lines from first fit in height, walking by step (1 down, -1 up).
uint32_t Fitting(const MultiLine& m, int64_t first, int step, float height) {
    uint32_t count = 0;
    float used = 0;
    // The index is signed and wide, so walking up can step to -1 and end the loop there.
    for (int64_t i = first; i >= 0 && i < int64_t(m.lines.size()); i += step) {
        // The first line needs its own height and each further one a full pitch. With a line
        // height of 10, a pitch of 12 and a height of 34 the sums are 10, 22 and 34, so three
        // lines fit. A height below one line gives 0, which callers raise to 1 where they need a
        // line.
        const float need = count ? used + m.pitch : m.lineHeight;
        if (need > height)
            break;
        used = need;
        ++count;
    }
    return count;
}

Range Chars(const MultiLine& m, uint32_t first, uint32_t count) {
    if (!count || first >= m.lines.size())
        return {};
    // A window reaching past the last line is cut there, so the callers needn't check the end.
    const Line& last = m.lines[std::min<size_t>(first + count, m.lines.size()) - 1];
    return {m.lines[first].start, last.start + last.consumed};
}

int32_t LineOf(const MultiLine& m, uint32_t index) {
    for (size_t i = 0; i < m.lines.size(); ++i) {
        // Swallowed units belong to the line before them, and a position at the start of a line
        // belongs to that line. With lines covering 0 to 3 and 3 to 5, position 3 is in the
        // second; position 5, the end of the text, falls through to the last.
        if (index < m.lines[i].start + m.lines[i].consumed)
            return int32_t(i);
    }
    return m.lines.empty() ? 0 : int32_t(m.lines.size() - 1);
}

void LayOut(MultiLine& m, const std::u16string& display, float width) {
    m.lines.clear();
    if (display.empty())
        return;
    std::vector<FrameTextLine> pieces;
    FrameTextLayoutParams params = {FRAME_TEXT_WANT_LINES, nullptr, nullptr, &pieces, nullptr};
    FrameRectF room = {0, FAR_BELOW, width, 0};
    FrameMeasureText(m.frameId, display.c_str(), int32_t(display.size()), &room, 0,
                     FRAME_TEXT_STYLE_DEFAULT, 0, &params);
    // The pieces point into the string that was measured, so the distance from its first unit is
    // the line's start. The same string has to stay unchanged until this loop is done.
    for (const FrameTextLine& piece : pieces)
        m.lines.push_back({uint32_t(piece.text - display.c_str()), piece.drawn, piece.consumed});
}

void Navigation(MultiLine& m, float height, uint32_t cursor) {
    const uint32_t n = uint32_t(m.lines.size());
    const uint32_t first = m.firstShown;
    const uint32_t last = first + m.shownCount; // one past
    m.nav[NAV_LINE_BACK] = first > 0 ? Chars(m, first - 1, m.shownCount) : m.displayed;
    m.nav[NAV_LINE_FORWARD] = last < n ? Chars(m, first + 1, m.shownCount) : m.displayed;
    const uint32_t above = first ? Fitting(m, int64_t(first) - 1, -1, height) : 0;
    m.nav[NAV_PAGE_BACK] = above ? Chars(m, first - above, above) : m.displayed;
    m.nav[NAV_PAGE_FORWARD] = last < n ? Chars(m, last, Fitting(m, last, 1, height)) : m.displayed;
    // Around the cursor: its line and what fits below, moved up when the end is reached.
    const uint32_t line = uint32_t(LineOf(m, cursor));
    uint32_t count = std::max(1u, Fitting(m, line, 1, height));
    uint32_t start = line;
    while (start > 0 && Fitting(m, start - 1, 1, height) > count)
        --start, ++count;
    m.nav[NAV_AROUND] = Chars(m, start, count);
}

void DrawLines(MultiLine& m, const ICtlEditState& state, float height, bool readOnly) {
    const uint32_t frameId = m.frameId;
    const Range& d = m.displayed;
    if (d.max > d.min)
        FrameSendTextMsg(frameId, CTL_EDIT_MSG_DRAW_TEXT, state.display.c_str() + d.min,
                         int32_t(d.max - d.min), &m.textRect, 0, 0, 0, nullptr, nullptr);
    // Drawing sends messages that can destroy the frame, and m goes with it. This is why the id is
    // held in a local and tested before m is used again.
    if (!FrameIsValid(frameId))
        return;
    // While the hint is shown the display isn't the user's text, so the cursor is drawn at its
    // start and nothing is selected.
    const uint32_t cursor = state.hintShown ? 0 : state.cursor;
    const uint32_t selection = state.hintShown ? 0 : state.selection;
    const uint32_t selMin = std::min(cursor, selection), selMax = std::max(cursor, selection);
    const float px = FrameGetPixelSize();
    for (uint32_t row = 0; row < m.shownCount; ++row) {
        const Line& line = m.lines[m.firstShown + row];
        const float top = height - float(row) * m.pitch;
        const float bottom = top - m.lineHeight;
        const char16_t* text = state.display.c_str() + line.start;
        if (selMax > selMin && selMin < line.start + line.consumed && selMax > line.start) {
            const uint32_t a = std::max(selMin, line.start) - line.start;
            const uint32_t b = std::min(selMax, line.start + line.drawn) - line.start;
            // A selection can begin among the swallowed units, behind the last drawn one. Then a
            // is larger than b, and taking the larger of the two keeps the rectangle from having a
            // negative width.
            FrameRectF sel = {m.textRect.x1 + Width(frameId, text, a), bottom,
                              m.textRect.x1 + Width(frameId, text, std::max(a, b)), top};
            FrameDrawElement(frameId, 13, 0, &sel, 8, nullptr);
        }
        if (int32_t(m.firstShown + row) == m.cursorLine && selMax == selMin) {
            // The inner minimum keeps the unsigned subtraction from wrapping when the cursor lies
            // before this line. The outer one puts a cursor among swallowed units at the end of
            // the drawn text.
            const uint32_t at = std::min(cursor - std::min(cursor, line.start), line.drawn);
            const float x = m.textRect.x1 + Width(frameId, text, at);
            if (m.takeX) {
                m.rememberedX = x - m.textRect.x1;
                m.takeX = false;
            }
            if (state.indicatorShown) {
                const FramePoint caret = {x, bottom};
                FrameSendMsg(frameId, ICTL_EDIT_MSG_SET_CARET, &caret, nullptr);
            }
            if (!readOnly) {
                // The caret is two pixels wide around x. At the left edge it is pushed right to
                // cover 0 to 2 pixels, so no half of it falls outside.
                FrameRectF caret = {std::max(x, px) - px, bottom, std::max(x, px) + px, top};
                FrameDrawElement(frameId, 1, 0, &caret, 7, nullptr);
            }
        }
        if (!FrameIsValid(frameId))
            return;
    }
}

// The character classes and clause ranges over each shown line, on layer 4.
void DrawMarks(const MultiLine& m, const ICtlEditState& state, float height) {
    const uint32_t frameId = m.frameId;
    for (uint32_t row = 0; row < m.shownCount; ++row) {
        const Line& line = m.lines[m.firstShown + row];
        const float top = height - float(row) * m.pitch;
        const char16_t* text = state.display.c_str() + line.start;
        for (const ICtlEditMark& mark : state.marks) {
            // Here a counts from the start of the line while b is still a position in the whole
            // text. A mark from 5 to 12 on a line that starts at 8 and draws 10 units gives a = 0
            // and b = 12, so the line's first four units are marked. A mark that misses the line
            // is skipped by the next test.
            const uint32_t a = std::max(mark.from, line.start) - line.start;
            const uint32_t b = std::min(mark.to, line.start + line.drawn);
            if (b <= line.start + a)
                continue;
            const FrameRectF rect = {m.textRect.x1 + Width(frameId, text, a), top - m.lineHeight,
                                     m.textRect.x1 + Width(frameId, text, b - line.start), top};
            FrameDrawElement(frameId, mark.element, 0, &rect, 4, nullptr);
            if (!FrameIsValid(frameId))
                return;
        }
    }
}

void DrawIndicator(const MultiLine& m, const ICtlEditState& state, float height) {
    // Beside the first line, in the margin kept free for it.
    const float side = std::fmax(16 * FrameGetPixelSize(), m.lineHeight);
    const FrameRectF square = {0, height - side, side, height};
    FrameDrawElement(m.frameId, 12, state.indicator, &square, 9, nullptr);
}

void Paint(MultiLine& m, const FramePaintMsg* paint) {
    const uint32_t frameId = m.frameId;
    const uint32_t bar = FrameGetChild(frameId, CODE_SCROLL);
    ASSERTMSG(bar, "scrollFrameId");
    const ICtlEditState state = State(frameId);
    const float w = paint->width, h = paint->height;
    m.lineHeight = FrameGetFontHeight(frameId);
    m.pitch = m.lineHeight + 2 * FrameGetPixelSize();
    // The margin for the indicator and the room for the scroll bar must be known before the
    // layout, since they decide where the lines break. Neither can push the right edge of the text
    // before its left one.
    const float x0 = std::fmin(w, state.indicatorShown ? 1.2f * m.lineHeight : 0);
    float x1 = w;
    if (FrameIsShown(bar))
        x1 = std::max(x0, w - FrameMeasure(bar, {w, h}).x - 0.25f * m.lineHeight);
    m.textRect = {x0, 0, x1, h};
    LayOut(m, state.display, x1 - x0);
    const uint32_t n = uint32_t(m.lines.size());
    const uint32_t cursor = state.hintShown ? 0 : state.cursor;
    if (Fitting(m, 0, 1, h) == n) {
        CtlScrollSetPageSize(bar, n);
        CtlScrollSetRange(bar, {0, n ? int32_t(n) - 1 : 0});
        m.firstShown = 0;
        m.shownCount = n;
    } else {
        // The first line of the lowest full window: with ten lines of which three fit it is 7.
        // Counting at least one line keeps it a valid index even when the frame is lower than a
        // line.
        const uint32_t lastPage = n - std::max(1u, Fitting(m, int64_t(n) - 1, -1, h));
        CtlScrollSetPageSize(bar, 1);
        CtlScrollSetRange(bar, {0, int32_t(lastPage)});
        // A position from the scroll bar goes first. Otherwise the line that now holds the first
        // displayed character is used, so the window stays at the same text after a change of
        // width.
        uint32_t first = m.requestedFirst >= 0 ? std::min(uint32_t(m.requestedFirst), n)
                                               : uint32_t(LineOf(m, m.displayed.min));
        m.requestedFirst = -1;
        m.firstShown = std::min(first, lastPage);
        CtlScrollSetPos(bar, int32_t(m.firstShown));
        m.shownCount = std::max(1u, Fitting(m, m.firstShown, 1, h));
    }
    if (!FrameIsValid(frameId))
        return;
    m.displayed = Chars(m, m.firstShown, m.shownCount);
    // Has to follow the new window and the new displayed range, as the ranges one line and one
    // page away are counted from them.
    Navigation(m, h, cursor);
    // The cursor may be outside the window, so its line is held within the shown ones. Counting at
    // least one line keeps the upper bound from falling below the lower, which std::clamp
    // requires.
    m.cursorLine = std::clamp(LineOf(m, cursor), int32_t(m.firstShown),
                              int32_t(m.firstShown + std::max(1u, m.shownCount) - 1));
    if (paint->layers & LAYERS_TEXT)
        DrawLines(m, state, h, CtlEditIsReadOnly(frameId) != 0);
    if (state.indicatorShown && (paint->layers & LAYER_INDICATOR_BIT) && FrameIsValid(frameId))
        DrawIndicator(m, state, h);
    if ((paint->layers & LAYER_MARKS_BIT) && FrameIsValid(frameId))
        DrawMarks(m, state, h);
}

void Show(MultiLine& m, const Range& range) {
    // Only the range is stored here. The next paint looks up the line of its first character and
    // renews the neighbouring ranges, so until then a repeated step asks for the same range and
    // ends here.
    if (!(range != m.displayed))
        return;
    m.displayed = range;
    FrameInvalidate(m.frameId);
    FrameNotifySizeChanged(m.frameId);
}

// The character of a line nearest to x (frame units from the text's left edge).
uint32_t NearestOnLine(const MultiLine& m, const std::u16string& display, int32_t index, float x) {
    if (index < 0 || size_t(index) >= m.lines.size())
        return 0;
    const Line& line = m.lines[size_t(index)];
    const char16_t* text = display.c_str() + line.start;
    float previous = 0;
    for (uint32_t i = 1; i <= line.drawn; ++i) {
        const float edge = Width(m.frameId, text, i);
        // Compares the distances to the edges on both sides. With edges at 10 and 20 and x at 14
        // the left one is nearer, 4 against 6, so the position after the first character is
        // returned. An equal distance goes to the right edge.
        if (edge >= x)
            return line.start + (x - previous < edge - x ? i - 1 : i);
        previous = edge;
    }
    return line.start + line.drawn;
}

void MoveTo(MultiLine& m, const ICtlEditState& state, uint32_t cursor, bool shift) {
    // With Shift the other end of the selection stays put; without it both ends meet at the
    // cursor.
    Select(m.frameId, cursor, shift ? state.selection : cursor);
}

// A range holds the characters from min up to max; the end of the text is in the last line.
bool Holds(const Range& r, uint32_t cursor, uint32_t length) {
    // A cursor exactly at max belongs to the following line and so to another window, unless the
    // text ends there and no line follows.
    return cursor >= r.min && (cursor < r.max || (cursor == r.max && r.max == length));
}

// After a cursor move: the window follows the cursor.
void Follow(MultiLine& m, uint32_t cursor, uint32_t length, bool takeX) {
    // Added to a wish that is still open, so a later move that doesn't ask can't cancel it. Up and
    // Down pass false, or a short line on the way would replace the remembered column.
    m.takeX |= takeX;
    if (Holds(m.displayed, cursor, length))
        return;
    // A window one line away is tried first, so a small move scrolls by a line. Only a cursor
    // outside both jumps to the window around it.
    if (Holds(m.nav[NAV_LINE_FORWARD], cursor, length))
        Show(m, m.nav[NAV_LINE_FORWARD]);
    else if (Holds(m.nav[NAV_LINE_BACK], cursor, length))
        Show(m, m.nav[NAV_LINE_BACK]);
    else
        Show(m, m.nav[NAV_AROUND]);
}

// True when the key is this class's and stops here.
bool Key(MultiLine& m, const FrameMsgHdr* hdr, const FrameKeyMsg* key) {
    const uint32_t frameId = m.frameId;
    const bool shift = key->mods & CTL_MOD_SHIFT;
    const bool ctrl = key->mods & CTL_MOD_CTRL;
    const ICtlEditState state = State(frameId);
    const int32_t line = LineOf(m, state.cursor);
    switch (key->key) {
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER: {
        const uint32_t record[3] = {u'\n', 0, 0};
        // The newline goes down as a typed character, so the edit below inserts it under its own
        // rules. The parent hears of Enter only after that, and each step checks that the frame is
        // still there.
        FrameMsgHdr typed = *hdr;
        typed.msgId = FRAME_MSG_CHAR;
        FrameDefProc(&typed, record, nullptr);
        if (FrameIsValid(frameId))
            FrameNotify(frameId, CTL_EDIT_NOTIFY_ENTER, 0, 0);
        if (FrameIsValid(frameId))
            FrameInvalidate(frameId);
        return true;
    }
    case CTL_KEY_END:
    case CTL_KEY_HOME: {
        // Home and End with Ctrl, or with no lines laid out, are left to the edit below.
        if (ctrl || m.lines.empty())
            return false;
        const Line& l = m.lines[size_t(line)];
        const bool end = key->key == CTL_KEY_END;
        MoveTo(m, state, end ? l.start + l.drawn : l.start, shift);
        // This path returns without asking the next paint for the cursor's x, so the column for Up
        // and Down is set here.
        m.rememberedX = end ? Width(frameId, state.display.c_str() + l.start, l.drawn) : 0;
        return true;
    }
    case CTL_KEY_PAGE_DOWN:
    case CTL_KEY_PAGE_UP: {
        const bool down = key->key == CTL_KEY_PAGE_DOWN;
        const uint32_t length = uint32_t(state.display.size());
        // The cursor is already at that end of the text, so the key is used up without moving
        // anything.
        if ((down && state.cursor >= length) || (!down && state.cursor == 0))
            return true;
        const Range& page = m.nav[down ? NAV_PAGE_FORWARD : NAV_PAGE_BACK];
        // Page Down puts the cursor at the end of the new window and Page Up at the start of it.
        // For a page from 40 to 70 in a text of 65 characters it would be held at 65.
        MoveTo(m, state, down ? std::max(page.min, std::min(length, page.max)) : page.min, shift);
        Show(m, page);
        return true;
    }
    case CTL_KEY_DOWN:
    case CTL_KEY_UP: {
        const bool down = key->key == CTL_KEY_DOWN;
        const int32_t target = line + (down ? 1 : -1);
        // There is no line above the first or below the last. The key still stops here, so the
        // edit below doesn't act on it.
        if (target < 0 || size_t(target) >= m.lines.size())
            return true;
        const uint32_t cursor = NearestOnLine(m, state.display, target, m.rememberedX);
        MoveTo(m, state, cursor, shift);
        Follow(m, cursor, uint32_t(state.display.size()), false);
        return true;
    }
    }
    return false;
}

void AfterCreate(MultiLine& m) {
    // The bar is created even when the style hides it, because Paint asserts that it exists and
    // sets its range in either case.
    const uint32_t bar = FrameCreate(m.frameId, 0, CODE_SCROLL, CtlScrollProc, 0, nullptr);
    if (FrameTestStyles(m.frameId, STYLE_HIDE_SCROLL))
        FrameShow(bar, 0);
    FrameSetMouseFlags(m.frameId, MOUSE_WHEEL, 0);
    FrameSetOffset(m.frameId, {0, 0});
}

void PlaceBar(const MultiLine& m, const FrameLayoutMsg* msg) {
    if (uint32_t bar = FrameGetChild(m.frameId, CODE_SCROLL)) {
        const float width = FrameMeasure(bar, {msg->clientWidth, msg->clientHeight}).x;
        FrameSetRect(bar, {msg->clientWidth - width, 0}, {width, msg->clientHeight});
    }
}

void BarRequest(MultiLine& m, const FrameNotifyMsg* msg) {
    switch (msg->notifyId) {
    case CTL_SCROLL_NOTIFY_STEP_FORWARD:
        Show(m, m.nav[NAV_LINE_FORWARD]);
        break;
    case CTL_SCROLL_NOTIFY_STEP_BACK:
        Show(m, m.nav[NAV_LINE_BACK]);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
        Show(m, m.nav[NAV_PAGE_FORWARD]);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK:
        Show(m, m.nav[NAV_PAGE_BACK]);
        break;
    case CTL_SCROLL_NOTIFY_SET_POS:
        // The bar sends a line number here, while the other requests use ranges prepared by the
        // last paint. It is kept for the next paint, which limits it to the last page.
        ASSERTMSG(int32_t(msg->param1) >= 0, "0<=(int)msg.notifyData");
        m.requestedFirst = int32_t(msg->param1);
        FrameInvalidate(m.frameId);
        break;
    }
}

uint32_t PointToIndex(const MultiLine& m, const FrameMouseMsg* mouse) {
    const ICtlEditState state = State(m.frameId);
    if (state.hintShown || m.lines.empty())
        return 0;
    const FramePoint at = {mouse->x, mouse->y}; // client units, as the edit reads them
    const float top = m.textRect.y2;
    uint32_t row = 0;
    // Rows run down from the top of the text. With the top at 34, a line height of 10 and a pitch
    // of 12 the first row ends at 24 and the second at 12, so a y of 15 is in the second. A point
    // above the text takes the first row, one below it the last.
    while (row + 1 < m.shownCount && top - float(row) * m.pitch - m.lineHeight > at.y)
        ++row;
    return NearestOnLine(m, state.display, int32_t(m.firstShown + row), at.x - m.textRect.x1);
}

// True when the message stops here.
bool Handle(MultiLine& m, const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    const uint32_t frameId = m.frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        // The edit below draws its face but none of its single line, its marks or indicator.
        FramePaintMsg lower = *static_cast<const FramePaintMsg*>(arg);
        // Only the copy loses these layers. Paint below gets the message as it came and draws them
        // line by line.
        lower.layers &= ~LAYERS_OWN;
        *result = FrameDefProc(hdr, &lower, out);
        if (FrameIsValid(frameId))
            Paint(m, static_cast<const FramePaintMsg*>(arg));
        return true;
    }
    case FRAME_MSG_KEY_DOWN: {
        if (Key(m, hdr, static_cast<const FrameKeyMsg*>(arg))) {
            if (FrameIsValid(frameId))
                FrameInvalidate(frameId);
            return true;
        }
        *result = FrameDefProc(hdr, arg, out);
        if (FrameIsValid(frameId)) {
            // The edit below may have changed text and cursor, so the state is read after it is
            // done. These keys move the cursor sideways or edit, hence the new column is taken.
            const ICtlEditState state = State(frameId);
            Follow(m, state.cursor, uint32_t(state.display.size()), true);
        }
        return true;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // For a wheel message the button field carries the signed turn; a negative one goes
        // towards the end of the text. The cursor stays where it is.
        const int32_t delta = int32_t(static_cast<const FrameMouseMsg*>(arg)->button);
        Show(m, m.nav[delta < 0 ? NAV_LINE_FORWARD : NAV_LINE_BACK]);
        return true;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
        const bool press = hdr->msgId == FRAME_MSG_MOUSE_DOWN;
        if (press)
            *result = FrameDefProc(hdr, arg, out); // focus and the edit's own bookkeeping
        // A press counts only for button 0 and a move only while the first button bit is set,
        // which makes it a drag.
        if (!FrameIsValid(frameId) || (press ? mouse->button != 0 : !(mouse->buttonState & 1)))
            return true;
        const uint32_t cursor = PointToIndex(m, mouse);
        const ICtlEditState state = State(frameId);
        // A drag or a press with Shift keeps the other end of the selection, so the text between
        // it and the pointer is selected.
        const bool keep = !press || (mouse->mods & CTL_MOD_SHIFT);
        Select(frameId, cursor, keep ? state.selection : cursor);
        m.takeX = true;
        return true;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->childCode == CODE_SCROLL)
            BarRequest(m, msg);
        return false;
    }
    case FRAME_MSG_LAYOUT:
        PlaceBar(m, static_cast<const FrameLayoutMsg*>(arg));
        return false;
    case CTL_EDIT_MSG_SET_TEXT:
        *result = FrameDefProc(hdr, arg, out);
        if (!FrameIsValid(frameId))
            return true;
        Select(frameId, 0, 0);
        // The old ranges are positions in the old text and would point to the wrong place, or past
        // the end, in the new one. Emptied, they make the next paint start at the first line.
        m.displayed = {};
        for (Range& r : m.nav)
            r = {};
        m.rememberedX = 0;
        m.requestedFirst = -1;
        return true;
    }
    return false;
}

} // namespace

uint32_t ICtlEditMultiLineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Stacked on the edit once the edit exists: its after-create work is done here.
        MultiLine* m = CtlSlotCreate<MultiLine>(hdr);
        m->frameId = hdr->frameId;
        AfterCreate(*m);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<MultiLine>(hdr);
        return 0;
    default:
        // Without a MultiLine attached to the frame the message passes on to the edit below
        // unchanged.
        if (MultiLine* m = CtlSlotGet<MultiLine>(hdr)) {
            uint32_t result = 0;
            if (Handle(*m, hdr, arg, out, &result))
                return result;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
