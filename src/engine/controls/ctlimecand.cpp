// The input method's candidate window: one page of candidates as numbered rows, with page
// buttons and a page text in a row or a scroll bar in a column. It only shows what the input
// method reports; user actions go back to the input method, whose next record updates the
// window. Records come from outside the program, so their counts are bounded by the rows
// the window has and their strings are read only within the record's bytes.
#include <algorithm>
#include <cmath>

#include "base/os/win32/osinput.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/gr/grapi.h"

namespace {

// CtlImeCandProc creates a fixed set of child frames once, and each show message then only shows,
// hides, enables and refills them. ShowList does this in steps (rows, fixed children, selection)
// and keeps in Cand what later messages need: the page start for user actions, the selected row
// for the next change, the direction for layout and measure. Nearly every call to a child can run
// other code that ends the window, so the steps test the frame between them. Clicks change nothing
// in Cand; they become device window operations or page keys.
constexpr uint32_t CHILD_NEXT = 0;
constexpr uint32_t CHILD_PREV = 1;
constexpr uint32_t CHILD_CANDIDATE_FIRST = 2;
// One past the last row: rows have the codes 2 to 11, a row's index is its code less 2, and ROWS
// is 10.
constexpr uint32_t CHILD_CANDIDATE_TERM = 12;
constexpr uint32_t CHILD_SCROLL = 13;
constexpr uint32_t CHILD_PAGE_TEXT = 14;
constexpr uint32_t ROWS = CHILD_CANDIDATE_TERM - CHILD_CANDIDATE_FIRST;

constexpr uint32_t BUTTON_STYLES = CTL_BTN_STYLE_NO_MARK;
constexpr uint32_t ROW_STYLES = 0x4300;
constexpr uint32_t PAGE_TEXT_STYLES = 0x90000;
// The longest text, two ten-digit numbers and the slash, takes 21 characters.
constexpr uint32_t PAGE_TEXT_CHARS = 31; // "%u/%u" with at most 30 characters

// Operations of the device window on candidate list 0.
constexpr uint32_t IMECAND_CLOSE_CANDIDATES = 2;
constexpr uint32_t IME_SELECT_CANDIDATE = 3;
constexpr uint32_t IME_SELECT_PAGE_START = 4;

// State of the last record shown. pageStart counts candidates from the start of the whole list,
// while selectedRow counts rows within the page, with -1 for none.
struct Cand {
    uint32_t frameId = 0;
    uint32_t pageStart = 0;
    int32_t selectedRow = -1;
    bool vertical = false;
};

// Starts from defaults and sends them to the window's own frame, where a handler can change them.
// Nothing is kept: create, show, layout and measure each ask again. The procedures matter only in
// Create, which makes no child for a null one.
CtlImeCandConfig Config(uint32_t frameId) {
    CtlImeCandConfig config = {CtlImeCandPageNextProc,
                               CtlImeCandPagePrevProc,
                               CtlImeCandItemProc,
                               CtlScrollProc,
                               CtlTextProc,
                               2,
                               0,
                               6,
                               16,
                               60,
                               24};
    FrameSendMsg(frameId, CTL_IMECAND_MSG_CONFIG, nullptr, &config);
    return config;
}

Cand& Get(const FrameMsgHdr* hdr) {
    Cand* c = CtlSlotGet<Cand>(hdr);
    ASSERTMSG(c, "ptr");
    return *c;
}

// A child that is missing and one that is hidden both give 0, so callers skip them with one test.
uint32_t Shown(uint32_t frameId, uint32_t code) {
    const uint32_t child = FrameGetChild(frameId, code);
    return child && FrameIsShown(child) ? child : 0;
}

// The shown fixed children in the order they are placed from the right edge, each with the
// gap left of it; their number.
struct Fixed {
    uint32_t child;
    float gap;
};

// Fills out from the front without holes and returns the number used; the array needs room for all
// four. Layout and Measure both go through here, so they agree on which children take up width.
uint32_t ShownFixed(uint32_t frameId, const CtlImeCandConfig& config, Fixed out[4]) {
    const Fixed all[4] = {{CHILD_PAGE_TEXT, config.pageTextGap},
                          {CHILD_NEXT, 0},
                          {CHILD_PREV, config.buttonGap},
                          {CHILD_SCROLL, config.scrollGap}};
    uint32_t n = 0;
    for (const Fixed& f : all) {
        if (const uint32_t child = Shown(frameId, f.child))
            out[n++] = {child, f.gap};
    }
    return n;
}

void Create(Cand& c) {
    // Copied because creating a child can end the window and c with it; nothing below reads c
    // again, and the frame is tested before each further child.
    const uint32_t frameId = c.frameId;
    const CtlImeCandConfig config = Config(frameId);
    struct Child {
        uint32_t code;
        FrameProc proc;
        uint32_t styles;
    };
    const Child fixed[] = {{CHILD_NEXT, config.nextPageProc, BUTTON_STYLES},
                           {CHILD_PREV, config.prevPageProc, BUTTON_STYLES}};
    for (const Child& child : fixed) {
        if (child.proc && FrameIsValid(frameId))
            FrameCreate(frameId, child.styles, child.code, child.proc, 0, nullptr);
    }
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        if (config.itemProc && FrameIsValid(frameId))
            FrameCreate(frameId, ROW_STYLES, code, config.itemProc, 0, nullptr);
    }
    if (config.scrollProc && FrameIsValid(frameId))
        FrameCreate(frameId, 0, CHILD_SCROLL, config.scrollProc, 0, nullptr);
    if (config.pageTextProc && FrameIsValid(frameId))
        FrameCreate(frameId, PAGE_TEXT_STYLES, CHILD_PAGE_TEXT, config.pageTextProc, 0, nullptr);
}

// The next string of the page, or null when the record's bytes hold no more.
const char16_t* NextString(const CtlImeCandList& r, uint32_t* at, std::u16string* text) {
    // Whole 16-bit units only; a null text counts as none.
    const uint32_t units = r.text ? r.bytes / 2 : 0;
    if (*at >= units)
        return nullptr;
    text->clear();
    while (*at < units && r.text[*at])
        *text += r.text[(*at)++];
    // This can leave the position one past the end when the last string has no ending 0; the >=
    // test above then stops the next call. The returned pointer is into *text and holds only until
    // that call.
    ++*at; // its ending 0
    return text->c_str();
}

// Shows the first pageSize rows and hides the rest. With a page size of 9 and 4 strings, rows 0 to
// 3 are filled, rows 4 to 8 stay visible but disabled and without text, and row 9 is hidden, so a
// short last page keeps its number of rows.
void FillRows(const CtlImeCandList& r, uint32_t frameId, uint32_t pageSize, uint32_t curPageSize,
              float numberWidth, bool selectable) {
    uint32_t at = 0;
    std::u16string text;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t row = FrameGetChild(frameId, code);
        if (!row)
            continue;
        const uint32_t index = code - CHILD_CANDIDATE_FIRST;
        FrameShow(row, index < pageSize);
        if (index >= pageSize || !FrameIsValid(row))
            continue;
        FrameEnable(row, index < curPageSize);
        FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_SELECTABLE, CtlValueArg(selectable), nullptr);
        // Input methods number the tenth row 0, as its key.
        const uint32_t n = r.style + index;
        const CtlTextSelNumber number = {n == 10 ? 0 : int32_t(n), numberWidth};
        FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_NUMBER, &number, nullptr);
        const char16_t* string = index < curPageSize ? NextString(r, &at, &text) : nullptr;
        FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_PLAIN, string, nullptr);
        if (!FrameIsValid(frameId))
            return;
    }
}

// Takes 64 bits so that an empty list's last index, -1, becomes 0 and a count too large for a
// position is cut to INT32_MAX instead of turning negative.
int32_t ToPos(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, 0, INT32_MAX));
}

void ShowFixed(const CtlImeCandList& r, uint32_t frameId, uint32_t pageSize, uint32_t curPageSize,
               bool selectable) {
    const bool vertical = r.show != 0;
    // Paging controls need a selection: buttons in a row, the bar in a column. Without one neither
    // is shown, and a row keeps just its page text.
    const bool buttons = selectable && !vertical;
    const bool bar = selectable && vertical;
    const uint32_t next = FrameGetChild(frameId, CHILD_NEXT);
    const uint32_t prev = FrameGetChild(frameId, CHILD_PREV);
    const uint32_t scroll = FrameGetChild(frameId, CHILD_SCROLL);
    const uint32_t pageText = FrameGetChild(frameId, CHILD_PAGE_TEXT);
    for (uint32_t child : {next, prev})
        if (child)
            FrameShow(child, buttons);
    if (scroll)
        FrameShow(scroll, bar);
    if (pageText)
        FrameShow(pageText, !vertical);
    if (buttons) {
        // Added in 64 bits so that a large start cannot wrap. A start of 18 with 9 strings out of
        // 27 gives 27 < 27, and the button is disabled on the last page.
        if (next)
            FrameEnable(next, uint64_t(r.pageStart) + curPageSize < r.count);
        if (prev)
            FrameEnable(prev, r.pageStart > 0);
    }
    if (bar && scroll) {
        CtlScrollSetRange(scroll, {0, ToPos(int64_t(r.count) - 1)});
        CtlScrollSetPageSize(scroll, pageSize);
        CtlScrollSetPos(scroll, ToPos(r.pageStart));
    }
    if (vertical || !pageText || !FrameIsValid(pageText))
        return;
    char16_t page[PAGE_TEXT_CHARS] = {};
    // With a selection the text counts candidates, without one it counts pages. Selection 4 of 27
    // reads "5/27"; a start of 9 with 9 to a page reads "2/3", as (27 + 8) / 9 rounds up to 3.
    if (selectable) {
        StrPrintf(page, PAGE_TEXT_CHARS, u"%u/%u", r.selection + 1, r.count);
    } else if (pageSize) {
        // Without a page size there is no page count: the text stays empty.
        const uint64_t pages = (uint64_t(r.count) + pageSize - 1) / pageSize;
        StrPrintf(page, PAGE_TEXT_CHARS, u"%u/%u", r.pageStart / pageSize + 1, uint32_t(pages));
    }
    CtlTextSetDecodedText(pageText, page);
}

void Select(Cand& c, const CtlImeCandList& r, uint32_t curPageSize) {
    // Read as signed, so that all bits set means no selection, and compared in 64 bits. Selection
    // 12 on a page starting at 9 is row 3; a selection outside the page's strings gives -1.
    const int64_t selection = int32_t(r.selection);
    const int64_t offset = selection - int64_t(r.pageStart);
    const int32_t row =
        selection >= 0 && offset >= 0 && offset < curPageSize ? int32_t(offset) : -1;
    if (row == c.selectedRow)
        return;
    const int32_t old = c.selectedRow;
    // Stored before the messages go out, so a show that arrives during them compares against the
    // new row.
    c.selectedRow = row;
    if (old >= 0)
        if (uint32_t frame = FrameGetChild(c.frameId, CHILD_CANDIDATE_FIRST + uint32_t(old)))
            FrameSendMsg(frame, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr);
    if (row >= 0 && FrameIsValid(c.frameId))
        if (uint32_t frame = FrameGetChild(c.frameId, CHILD_CANDIDATE_FIRST + uint32_t(row)))
            FrameSendMsg(frame, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
}

void ShowList(Cand& c, const CtlImeCandList& r) {
    const uint32_t frameId = c.frameId;
    // The input method's counts are bounded by the rows there are.
    const uint32_t pageSize = std::min(r.pageSize, ROWS);
    // Bounded by the page size already cut to the rows: 12 strings on a page of 9 count as 9.
    const uint32_t curPageSize = std::min(r.strings, pageSize);
    const CtlImeCandConfig config = Config(frameId);
    const bool vertical = r.show != 0;
    const float numberWidth = vertical ? config.vertNumberWidth : config.horzNumberWidth;
    const bool selectable = int32_t(r.selection) != -1;
    FillRows(r, frameId, pageSize, curPageSize, numberWidth, selectable);
    // c lives in the frame's slot and goes with it, so after each step that sends messages the
    // frame is tested before c is used again.
    if (!FrameIsValid(frameId))
        return;
    ShowFixed(r, frameId, pageSize, curPageSize, selectable);
    if (!FrameIsValid(frameId))
        return;
    Select(c, r, curPageSize);
    if (!FrameIsValid(frameId))
        return;
    if (vertical != c.vertical)
        FrameInvalidateLayout(frameId);
    c.pageStart = r.pageStart;
    c.vertical = vertical;
}

void BarRequest(const Cand& c, const FrameNotifyMsg* msg) {
    const int64_t p = c.pageStart;
    // One less than the page, so a page step keeps one candidate in view: from 18 with a page of 9
    // it goes to 26 or back to 10. Steps start from the last reported page start, not from the
    // bar's position.
    const int64_t page = int64_t(CtlScrollGetPageSize(msg->frameId)) - 1;
    int64_t pos = 0;
    switch (msg->notifyId) {
    case CTL_SCROLL_NOTIFY_STEP_FORWARD:
        pos = p + 1;
        break;
    case CTL_SCROLL_NOTIFY_STEP_BACK:
        pos = p - 1;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
        pos = p + page;
        break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK:
        pos = p - page;
        break;
    case CTL_SCROLL_NOTIFY_SET_POS:
        pos = int32_t(msg->param1);
        break;
    default:
        return;
    }
    CtlScrollSetPos(msg->frameId, int32_t(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX)));
    if (!FrameIsValid(msg->frameId))
        return;
    // Read back after setting, so the input method is sent the position the bar really holds.
    // c.pageStart stays as it is until the next record.
    const int32_t shown = CtlScrollGetPos(msg->frameId);
    GrDeviceWindowOp(nullptr, IME_SELECT_PAGE_START, 0, uint32_t(shown));
}

void UserAction(const Cand& c, const FrameNotifyMsg* msg) {
    const uint32_t code = msg->childCode;
    if (code >= CHILD_CANDIDATE_FIRST && code < CHILD_CANDIDATE_TERM) {
        if (msg->notifyId != CTL_TEXTSEL_NOTIFY_ACTIVATED)
            return;
        // The operation takes an index in the whole list: with a page start of 18, code 5 is row 3
        // and candidate 21. Selecting comes before closing the list.
        GrDeviceWindowOp(nullptr, IME_SELECT_CANDIDATE, 0,
                         c.pageStart + (code - CHILD_CANDIDATE_FIRST));
        GrDeviceWindowOp(nullptr, IMECAND_CLOSE_CANDIDATES, 0, 0);
    } else if (code == CHILD_NEXT && msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
        OsInputSendPageDown(); // the input method turns the page and sends a new list
    } else if (code == CHILD_PREV && msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
        OsInputSendPageUp();
    } else if (code == CHILD_SCROLL) {
        BarRequest(c, msg);
    }
}

// Places the fixed children from the right edge first, since the rows share only the width left
// over. In a window 300 wide, a child 40 wide with a gap of 6 sits at 260 and leaves 254.
void Layout(const Cand& c, const FrameLayoutMsg* msg) {
    const uint32_t frameId = c.frameId;
    const CtlImeCandConfig config = Config(frameId);
    const float h = msg->clientHeight;
    float right = msg->clientWidth;
    Fixed fixed[4];
    for (uint32_t i = 0, n = ShownFixed(frameId, config, fixed); i < n; ++i) {
        const uint32_t child = fixed[i].child;
        const float width = FrameMeasure(child, {right, h}).x;
        FrameSetRect(child, {right - width, 0}, {width, h});
        right = std::fmax(0.0f, right - width - fixed[i].gap);
    }
    float free = h; // vertical: the height still free, from the top
    float x = 0;    // horizontal: the next row's left edge
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t row = Shown(frameId, code);
        if (!row)
            continue;
        if (c.vertical) {
            const float height = FrameMeasure(row, {right, free}).y;
            // y grows upward, so the first row hangs from the top: with 100 free, a row 20 high is
            // set at 80 and leaves 80 for the next.
            FrameSetRect(row, {0, free - height}, {right, height});
            free = std::fmax(0.0f, free - height);
        } else {
            const float width = FrameMeasure(row, {right - x, h}).x;
            FrameSetRect(row, {x, 0}, {width, h});
            // Held at the left edge of the fixed children, so the width offered to the next row
            // cannot go below 0.
            x = std::fmin(right, x + width);
        }
    }
}

// Rows 30 and 50 wide and 12 high give 50 by 24 in a column, if vertMinWidth is no more than 50,
// and 80 by 12 in a row. Blank rows count as long as they are shown. The fixed children add width
// only; the height comes from the rows alone.
FramePoint Measure(const Cand& c, const FrameMeasureMsg* msg) {
    const uint32_t frameId = c.frameId;
    const CtlImeCandConfig config = Config(frameId);
    FramePoint size = {c.vertical ? config.vertMinWidth : 0, 0};
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t row = Shown(frameId, code);
        if (!row)
            continue;
        // No height limit: the frame system's measure reads 0 as unlimited.
        const FramePoint rowSize = FrameMeasure(row, {msg->availWidth, 0});
        if (c.vertical) {
            size.x = std::fmax(size.x, rowSize.x);
            size.y += rowSize.y;
        } else {
            size.x += rowSize.x;
            size.y = std::fmax(size.y, rowSize.y);
        }
    }
    Fixed fixed[4];
    for (uint32_t i = 0, n = ShownFixed(frameId, config, fixed); i < n; ++i) {
        // The gap is added before the child is measured, so the width offered to it already leaves
        // the gap out.
        size.x += fixed[i].gap;
        size.x += FrameMeasure(fixed[i].child, {msg->availWidth - size.x, msg->availHeight}).x;
    }
    return size;
}

void Paint(uint32_t frameId, const FramePaintMsg* paint) {
    if (paint->layers & 1)
        CtlAddColorRect(frameId, {0, 0, paint->width, paint->height}, ICTL_IME_BACKGROUND, 0,
                        nullptr);
}

// The page buttons: plain buttons labelled once the button itself exists.
uint32_t PageButton(const FrameMsgHdr* hdr, const void* arg, void* out, const char16_t* label) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return FrameDefProc(hdr, arg, out);
    }
    // The base procedure goes first, because the label can only be set on a button that has
    // handled its own create message. Its result is kept and returned whatever the label call
    // does.
    const uint32_t result = FrameDefProc(hdr, arg, out);
    if (hdr->msgId == FRAME_MSG_CREATE && FrameIsValid(hdr->frameId))
        CtlBtnSetPlainText(hdr->frameId, label);
    return result;
}

} // namespace

uint32_t CtlImeCandProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
        Cand* c = CtlSlotCreate<Cand>(hdr);
        // Must be set before Create, which takes the parent of all children from it.
        c->frameId = frameId;
        Create(*c);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Cand>(hdr);
        break;
    case FRAME_MSG_PAINT:
        // Painting needs nothing from Cand; the call only asserts that it exists.
        Get(hdr);
        Paint(frameId, static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_CHILD_NOTIFY:
        UserAction(Get(hdr), static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Layout(Get(hdr), static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(Get(hdr), msg);
        break;
    }
    case CTL_IME_MSG_SHOW:
        ShowList(Get(hdr), *static_cast<const CtlImeCandList*>(arg));
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlImeCandPageNextProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return PageButton(hdr, arg, out, u">");
}

uint32_t CtlImeCandPagePrevProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return PageButton(hdr, arg, out, u"<");
}

// A selectable row whose number column is laid out with flag 1 added.
uint32_t CtlImeCandItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlTextSelectableProc;
        return FrameDefProc(hdr, arg, out);
    case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
        // Changed in a copy, as the sender's message is const; the base procedure gets the copy
        // with its other fields untouched.
        FrameTextMsg number = *static_cast<const FrameTextMsg*>(arg);
        number.layoutFlags |= FRAME_TEXT_CENTER;
        return FrameDefProc(hdr, &number, out);
    }
    }
    return FrameDefProc(hdr, arg, out);
}
