/*
 * Keeps a table of agents and what they play, driven by two messages: a report adds or updates a
 * row, a gone message removes one. Rows are children of the list page inside the scroll view and
 * are coded by agent id, so finding an agent's row is a child lookup and no separate index is
 * kept. Visibility follows the rows: adding one shows the monitor, while removing the last one or
 * closing the window hides it. Headers and row cells both take their place from
 * GmAnimMonitorColumn, which keeps them aligned at any width.
 */
#include "hv/ui/game/dialog/gmanim.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmevents.h"

namespace {

constexpr uint32_t HEADER_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_SINGLE_LINE;
constexpr uint32_t HEADER_COLOR = 0xFF80FFFF;
constexpr uint32_t ANIM_PANEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t VIEW_STYLE = 0x20300;
constexpr uint32_t ROW_STYLE = 0x300;
constexpr uint32_t ROW_COLOR = 0xFFFFFFFF;
constexpr uint32_t DIALOG_PARAM = 25;
constexpr uint32_t TEXT_TITLE = 8;
constexpr uint32_t ANIM_TEXT_LITERAL = 8;
constexpr uint32_t ANIM_NAME_OPTION = 8;
constexpr uint32_t PLACE_PANEL =
    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t PLACE_VIEW = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
constexpr const char16_t* HEADERS[GM_ANIM_COLUMNS] = {u"Agent", u"Name", u"Sequence", u"Animation"};
// Starts and widths are fractions of the available width and leave a gap of 0.015 between columns:
// column 1 ends at 0.1 + 0.335 = 0.435 and column 2 starts at 0.45. The last column has no entry
// in COLUMN_WIDTH because its width is computed.
constexpr float COLUMN_X[GM_ANIM_COLUMNS] = {0, 0.1f, 0.45f, 0.625f};
constexpr float COLUMN_WIDTH[GM_ANIM_COLUMNS - 1] = {0.085f, 0.335f, 0.16f};

// Rows hang under the view's page, not under the monitor, so code that looks for or changes rows
// goes through here. Gives 0 when the view is missing.
uint32_t AnimPage(uint32_t monitor) {
    const uint32_t view = FrameGetChild(monitor, GM_ANIM_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// Turns plain text into the coded form the text controls take; null becomes an empty text.
const char16_t* AnimLiteral(const char16_t* text) {
    return TextEncodeParams(ANIM_TEXT_LITERAL, TEXT_PARAM_STR1, text ? text : u"", 0);
}

// Builds the fixed children and leaves the monitor hidden, since it has no rows yet; Report shows
// it when it adds one.
void AnimCreate(uint32_t frame) {
    FrameSetTitle(frame, TextEncodeParams(TEXT_TITLE, TEXT_PARAM_STR1, u"Animation Monitor", 0));
    for (uint32_t column = 0; column < GM_ANIM_COLUMNS; ++column) {
        // The header's create parameter is the address of this one-element array, not the string
        // itself. The array lasts for one pass of the loop, so the control must read it while
        // being created.
        const uintptr_t text[1] = {reinterpret_cast<uintptr_t>(AnimLiteral(HEADERS[column]))};
        if (const uint32_t header =
                FrameCreate(frame, HEADER_STYLE, GM_ANIM_HEADER_FIRST + column, CtlTextProc,
                            reinterpret_cast<uintptr_t>(text), nullptr))
            CtlTextSetColor(header, &HEADER_COLOR);
    }
    FrameCreate(frame, ANIM_PANEL_STYLE, GM_ANIM_PANEL, UiCtlPanelProc, 0, nullptr);
    if (const uint32_t view =
            FrameCreate(frame, VIEW_STYLE, GM_ANIM_VIEW, UiCtlViewProc, 0, nullptr)) {
        FrameSetMouseFlags(view, 0, ~0u);
        // The list becomes the view's page, which AnimPage later hands out as the parent of the
        // rows.
        CtlViewSetPage(view, 0, CtlFrameListProc, 0);
    }
    FrameAddClass(frame, UiCtlDlgProc, DIALOG_PARAM);
    FrameRegisterMsg(frame, GM_EVENT_ANIM_REPORT);
    FrameRegisterMsg(frame, GM_ANIM_EVENT_GONE);
    FrameShow(frame, 0);
}

void Report(uint32_t frame, const GmAnimReport* report) {
    if (!report)
        return;
    // The agent id is the row's child code, so repeated reports for one agent find the same row
    // and never add a second.
    uint32_t row = GmAnimMonitorRow(frame, report->agent);
    if (!row) {
        const uint32_t page = AnimPage(frame);
        if (!page)
            return;
        // The new row takes its texts from the report passed as create parameter, so this path
        // sends it no message.
        row = CtlFrameListAddItem(page, ROW_STYLE, report->agent, GmAnimMonitorRowProc,
                                  reinterpret_cast<uintptr_t>(report));
        // Only a report that adds a row shows the monitor; an update leaves its visibility as it
        // is.
        FrameShow(frame, 1);
        return;
    }
    // The row handles the same message id in its own procedure and rewrites its cells.
    FrameSendMsg(row, GM_EVENT_ANIM_REPORT, report, nullptr);
}

// An agent without a row is ignored. After a removal, a page with no first child has no rows left,
// and the monitor is hidden.
void Gone(uint32_t frame, uint32_t agent) {
    const uint32_t page = AnimPage(frame);
    if (!page || !GmAnimMonitorRow(frame, agent))
        return;
    CtlFrameListRemoveItem(page, agent);
    if (!FrameGetRelation(page, FRAME_REL_FIRST_CHILD, 0))
        FrameShow(frame, 0);
}

void AnimLayout(uint32_t frame, const FrameLayoutMsg* msg) {
    const float w = msg->clientWidth, h = msg->clientHeight;
    const float font = FrameGetFontHeight(frame);
    // Coordinates grow upward, so h - font is the strip along the top edge. With a height of 300
    // and a font height of 12 the headers sit at 288.
    for (uint32_t column = 0; column < GM_ANIM_COLUMNS; ++column)
        if (const uint32_t header = FrameGetChild(frame, GM_ANIM_HEADER_FIRST + column))
            FrameSetRect(header, {GmAnimMonitorColumn(column, w).x, h - font}, {0, 0});
    FrameRectF m = {0, 0, w, h};
    // Cuts the header strip off the top before the panel and the view are placed, so neither
    // covers the headers. The panel then takes its own height and the view fills the rest.
    FrameMarginsInset(font, FRAME_MARGINS_UPPER, &m);
    FrameMarginsParams params = {};
    if (const uint32_t panel = FrameGetChild(frame, GM_ANIM_PANEL))
        FramePlaceInMargins(panel, PLACE_PANEL, &m, &params);
    // Cleared again so that nothing left from placing the panel reaches the view.
    params = {};
    if (const uint32_t view = FrameGetChild(frame, GM_ANIM_VIEW))
        FramePlaceInMargins(view, PLACE_VIEW, &m, &params);
}

// ---- A row.

struct AnimRow {
    float tallest = 0; // a row never shrinks
};

// Column 1 uses a different text control from the others, so it needs its own setter. Null strings
// in the report show as empty cells.
void RowTexts(uint32_t row, const GmAnimReport* report) {
    const char16_t* texts[GM_ANIM_COLUMNS] = {};
    // The encoded texts are copied into strings that live until the end of the function, so the
    // pointers in texts stay valid while all the cells are set.
    const std::u16string id = TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, report->agent, 0);
    const std::u16string sequence = AnimLiteral(report->sequence);
    const std::u16string animation = AnimLiteral(report->animation);
    texts[0] = id.c_str();
    // This name is already coded and goes to the cell as it is, unlike the sequence and animation,
    // which are plain text.
    texts[1] = report->codedName ? report->codedName : u"";
    texts[2] = sequence.c_str();
    texts[3] = animation.c_str();
    for (uint32_t column = 0; column < GM_ANIM_COLUMNS; ++column) {
        const uint32_t cell = FrameGetChild(row, column);
        if (!cell)
            continue;
        if (column == 1)
            CtlTextMlSetText(cell, texts[column]);
        else
            CtlTextSetText(cell, texts[column]);
    }
}

void RowCreate(const FrameMsgHdr* hdr, const GmAnimReport* report) {
    // The slot must exist and be empty: it takes ownership of the new AnimRow, which the destroy
    // message deletes.
    ASSERTMSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
    ASSERTMSG(report, "msg.createParam");
    *hdr->param = reinterpret_cast<uintptr_t>(new AnimRow);
    for (uint32_t column = 0; column < GM_ANIM_COLUMNS; ++column) {
        // A cell's child code is its column index; RowTexts, layout and measuring all find cells
        // by it.
        const uint32_t cell = FrameCreate(hdr->frameId, 0, column,
                                          column == 1 ? CtlTextMlProc : CtlTextProc, 0, nullptr);
        if (!cell)
            continue;
        FrameSetMouseFlags(cell, 0, ~0u);
        if (column == 1) {
            CtlTextMlSetTextColor(cell, ROW_COLOR);
            CtlTextMlSetOption(cell, ANIM_NAME_OPTION);
        } else {
            CtlTextSetColor(cell, &ROW_COLOR);
        }
    }
    // Must follow the loop, because texts are written only to cells that already exist.
    RowTexts(hdr->frameId, report);
}

} // namespace

uint32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        // Adds its bit with an or, so flags already set in the query are kept.
        if (query->baseFlags)
            *query->baseFlags |= CLASS_BASE_FLAG;
        return 0;
    }
    case FRAME_MSG_CLOSE_QUERY:
        // Closing hides the frame and reports the query as handled, so the frame and its rows
        // survive.
        FrameShow(frame, 0);
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        return 1;
    case FRAME_MSG_CREATE:
        AnimCreate(frame);
        // Creation goes on to the default procedure, while layout and the two events end here.
        break;
    case FRAME_MSG_LAYOUT:
        AnimLayout(frame, static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case GM_EVENT_ANIM_REPORT:
        Report(frame, static_cast<const GmAnimReport*>(arg));
        return 0;
    case GM_ANIM_EVENT_GONE:
        Gone(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Null before creation has filled the slot and after destruction has cleared it, so the
    // measure branch has to test it.
    auto* row = hdr->param ? reinterpret_cast<AnimRow*>(*hdr->param) : nullptr;
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        RowCreate(hdr, reinterpret_cast<const GmAnimReport*>(
                           static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_DESTROY:
        delete row;
        if (hdr->param)
            *hdr->param = 0;
        break;
    case GM_EVENT_ANIM_REPORT:
        if (arg)
            RowTexts(frame, static_cast<const GmAnimReport*>(arg));
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        for (uint32_t column = 0; column < GM_ANIM_COLUMNS; ++column)
            if (const uint32_t cell = FrameGetChild(frame, column)) {
                // Uses the same function as the headers, so a cell lines up with its header as
                // long as row and monitor have the same client width.
                const GmAnimColumn c = GmAnimMonitorColumn(column, msg->clientWidth);
                FrameSetRect(cell, {c.x, 0}, {c.width, msg->clientHeight});
            }
        return 0;
    }
    // Each cell is measured at its own column's width and the tallest gives the row's height. The
    // row keeps the largest height it has had: after 40, a content height of 5 still yields 40, so
    // the rows below do not jump as texts change.
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        float tallest = 0;
        for (uint32_t column = 0; column < GM_ANIM_COLUMNS; ++column)
            if (const uint32_t cell = FrameGetChild(frame, column)) {
                const float width = GmAnimMonitorColumn(column, msg->availWidth).width;
                ASSERTMSG(width >= 0, "maxAgentSize.x >= 0");
                tallest = std::max(tallest, FrameMeasure(cell, {width, msg->availHeight}).y);
            }
        if (row)
            row->tallest = std::max(row->tallest, tallest);
        *msg->desired = {msg->availWidth, row ? row->tallest : tallest};
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The column must be below GM_ANIM_COLUMNS, as it indexes the table unchecked. For a width of
// 1000, column 1 gives x 100 and width 335.
GmAnimColumn GmAnimMonitorColumn(uint32_t column, float width) {
    if (column + 1 < GM_ANIM_COLUMNS)
        return {COLUMN_X[column] * width, COLUMN_WIDTH[column] * width};
    // The last column gets what lies right of column 2's end at 0.45 + 0.16 = 0.61: for 1000 that
    // is 1000 - 610 = 390.
    return {COLUMN_X[column] * width, width - 0.61f * width};
}

// Gives 0 both when the page is missing and when the agent has no row.
uint32_t GmAnimMonitorRow(uint32_t monitor, uint32_t agent) {
    const uint32_t page = AnimPage(monitor);
    return page ? FrameGetChild(page, agent) : 0;
}
