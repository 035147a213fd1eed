// The multi-column list. Only the rows in the window are measured and drawn, and a cell's
// size is kept until its text, style or width changes, so a long list costs what it shows.
// Any notification may destroy the list: every path re-validates the frame after raising one.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frdraw.h"

namespace {

// Stands for no row or no column. As an input it also means the selected row in Remove, GetItem
// and the activate message, and any row or column in the drop-sizes message.
constexpr uint32_t LIST_NONE = CTL_LIST_INDEX_NULL;
constexpr uint32_t SCROLL = 0; // the scroll bar's child code
constexpr uint32_t TEXT_LAYOUT_SINGLE = 0x10;
constexpr uint32_t SELECTED_COLOR = 0xFFFFEAB8;
constexpr uint32_t DISABLED_COLOR = 0xFFA0A0A0;
// Height of a cell whose text has not arrived yet. It is above zero, so a row that waits for its
// text still takes room when rows are counted or placed.
constexpr float UNDECODED_HEIGHT = 3;

// One cell of a row. Its text exists twice: coded, as the owner gave it, and decoded, which
// arrives later under the number in request.
struct Cell {
    // The field mask of the latest write. Later code reads it to see whether the cell has text to
    // decode, a value or data to announce on removal, or its own draw parameters.
    uint32_t mask = 0;
    uint32_t flags = 0;
    uint32_t value = 0;
    uint32_t draw1 = 0;
    uint32_t draw2 = 0;
    std::u16string coded;
    std::u16string decoded;
    // Tells text that was decoded to an empty string from text that has not arrived; decoded is
    // empty in both cases.
    bool resolved = false;
    // The cell's key in List::pending while a decode is outstanding, otherwise 0.
    uint32_t request = 0;
    // Indices into the image list of the List. Each one takes a square as high as the font, to the
    // left of the text.
    std::vector<uint32_t> images;
    std::vector<uint8_t> data;
    FramePoint size = {0, 0};
    float measuredAt = -1; // the width the size was measured at; -1: not measured
};

using Row = std::vector<std::unique_ptr<Cell>>;

// Decode requests are numbered across every list of the thread.
uint32_t NextListRequest() {
    static uint32_t s_counter = 0;
    // The increment comes first, so numbering starts at 1 and 0 stays free to mean that no request
    // is outstanding.
    return ++s_counter;
}

// The vertical span of a placed row in the frame's own coordinates. Y grows upward, so y1 is the
// lower edge and y2 the upper one.
struct RowBox {
    uint32_t row;
    float y1;
    float y2;
};

// State of one list frame. With the header style the header is rows[0], and row indices such as
// selection and hoverRow count it, while top does not: with a header, row index 3 is data row 2.
struct List {
    uint32_t frameId = 0;
    std::vector<Row> rows;
    // Each column's share of clientWidth. Create gives the last column whatever the others leave,
    // so the shares add up to 1.
    std::vector<float> widths;
    // Raw pointers into cells the rows own. Each cell has its own heap allocation, so inserting or
    // moving rows leaves them valid, but Forget must run before a cell is freed.
    std::unordered_map<uint32_t, Cell*> pending; // by decode request
    // The frame size last seen by Layout or Paint. A different size there drops the stored cell
    // sizes.
    FramePoint dims = {0, 0};
    // The width the columns share: the frame's width less borders, column spacing and a shown
    // scroll bar.
    float clientWidth = 0;
    float clientHeight = 0;
    uint32_t top = 0; // data rows scrolled past
    // How many rows fit in the window when the list is scrolled to its end, at least 1. It sets
    // the scroll limit and the page size given to the bar.
    uint32_t page = 1;
    // Data rows placed by the last paint. Rows differ in height, so it can differ from page;
    // paging steps are based on it.
    uint32_t visible = 0;
    uint32_t selection = LIST_NONE;
    // The cell that last got an enter notification. Row and column are set and cleared together,
    // so a valid hoverRow comes with a valid hoverColumn.
    uint32_t hoverRow = LIST_NONE;
    uint32_t hoverColumn = LIST_NONE;
    // The list's own duplicate of the handle, closed by the destructor or when another image list
    // is set.
    HFrameImageList images = nullptr;
    // Width taken by the scroll bar and the gap beside it, or 0 while the bar is hidden.
    float scrollWidth = 0;

    ~List() {
        if (images)
            HandleClose(images);
    }
    bool Style(uint32_t bits) const { return FrameTestStyles(frameId, bits) != 0; }
    uint32_t Header() const { return Style(CTL_LIST_STYLE_HEADER) ? 1 : 0; }
    // With the header style, row 0 must already exist, or the unsigned subtraction would wrap.
    // Create adds the header before it calls UpdateScroll for this reason.
    uint32_t DataRows() const { return uint32_t(rows.size()) - Header(); }
    bool IsItem(uint32_t row) const { return row < rows.size(); }
    // The disabled flag of the first column speaks for the whole row. MakeRow sets it on the
    // header, which keeps the mouse and the arrow keys from selecting it.
    bool Selectable(uint32_t row) const {
        return IsItem(row) && !(rows[row][0]->flags & CtlListItem::FLAG_DISABLED);
    }
    // The sign of a forward step of the scroll bar. With the origin at the bottom, row 0 is
    // lowest, so moving the bar forward must lower top.
    float Direction() const { return Style(CTL_LIST_STYLE_ORIGIN_BOTTOM) ? -1.0f : 1.0f; }
};

// Asks the frame by message each time, so a class on the frame can supply borders and spacing. The
// struct starts zeroed: what the answer leaves unset counts as 0.
CtlListMetrics Metrics(uint32_t frameId) {
    CtlListMetrics metrics = {};
    FrameSendMsg(frameId, CTL_LIST_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

float FontHeight(const List& list) {
    return FrameGetFontHeight(list.frameId);
}

// Cell sizes

FramePoint MeasureCell(List& list, uint32_t row, uint32_t column, float width) {
    Cell& cell = *list.rows[row][column];
    // The stored size is good for one exact width. Measure and RowHeight can ask for different
    // widths, and the latest one replaces the other.
    if (cell.measuredAt == width)
        return cell.size;
    if (list.Style(CTL_LIST_STYLE_OWNER_CELLS)) {
        // The owner gets the column width with a height of 0 and writes the wanted size over it.
        // Left untouched, the cell has no height.
        CtlListMeasureNote note = {row, column, {width, 0}};
        FrameNotify(list.frameId, CTL_LIST_NOTIFY_MEASURE_CELL, reinterpret_cast<uintptr_t>(&note),
                    0);
        cell.size = note.size;
    } else if (!cell.resolved) {
        cell.size = {0, UNDECODED_HEIGHT};
    } else {
        const float font = FontHeight(list);
        // Room for the images comes off the text's width. With a font height of 16 and two images,
        // a 200 wide cell leaves 168 for text; the clamp below keeps a narrow column from giving a
        // negative width.
        const float indent = float(cell.images.size()) * font;
        const FrameRectF room = {0, 0, std::fmax(width - indent, 0.0f), 100000};
        const uint32_t flags =
            (cell.flags & CtlListItem::FLAG_SINGLE_LINE) ? TEXT_LAYOUT_SINGLE : 0;
        FramePoint text = FrameMeasureText(list.frameId, cell.decoded.c_str(), -1, &room, flags,
                                           FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        // At least one font height, so that a cell with empty text or with images alone keeps the
        // height of a line.
        cell.size = {text.x + indent, std::fmax(text.y, font)};
    }
    // Undecoded cells are marked as measured too. Decoded resets the mark when the text arrives,
    // otherwise the placeholder height would stay.
    cell.measuredAt = width;
    return cell.size;
}

// A share of 0.25 in a clientWidth of 400 gives 100.
float ColumnWidth(const List& list, uint32_t column) {
    return list.widths[column] * list.clientWidth;
}

// The tallest cell decides. Cells without a stored size for the current column width are measured
// here, which in an owner-cell list raises a notification for each.
float RowHeight(List& list, uint32_t row) {
    float height = 0;
    for (uint32_t c = 0; c < list.widths.size(); ++c)
        height = std::fmax(height, MeasureCell(list, row, c, ColumnWidth(list, c)).y);
    return height;
}

// Needed when the font or text style changes, because the column width is then the same and
// MeasureCell would go on returning the old size.
void DropSizes(List& list) {
    for (Row& row : list.rows) {
        for (auto& cell : row)
            cell->measuredAt = -1;
    }
}

// Scrolling

uint32_t ComputePage(List& list, const CtlListMetrics& m) {
    // The small surplus keeps a row that fills the window exactly from being lost to float
    // rounding.
    float room = list.clientHeight + 0.00001f;
    if (list.Header())
        room -= RowHeight(list, 0) + m.rowSpacing;
    uint32_t fit = 0;
    // Counts upward from the last row, because page must tell how many rows the end of the list
    // can show. With room for 100 and rows of 30, the rest goes 70, 40, 10, -20, so three fit. The
    // loop tests before it decrements, so the first data row is included and the header is not.
    for (uint32_t row = uint32_t(list.rows.size()); row-- > list.Header();) {
        room -= RowHeight(list, row) + m.rowSpacing;
        if (room < 0)
            break;
        ++fit;
    }
    // A last row taller than the window still counts as one. MaxTop then lets the list scroll far
    // enough to bring that row to the start.
    return fit ? fit : 1;
}

uint32_t MaxTop(const List& list) {
    // Signed 64-bit arithmetic, since a list shorter than a page gives a negative result, which
    // becomes 0. With a header, ten data rows and a page of 4, 11 - 4 - 1 = 6, and data rows 6 to
    // 9 fill the window.
    const int64_t last = int64_t(list.rows.size()) - list.page - list.Header();
    return last > 0 ? uint32_t(last) : 0;
}

void SendScroll(List& list) {
    const uint32_t scroll = FrameGetChild(list.frameId, SCROLL);
    if (!scroll)
        return;
    // The range ends at the last data row's index, not at the count; an empty list gets the range
    // 0 to 0.
    const uint32_t rows = list.DataRows();
    CtlScrollSetPageSize(scroll, list.page);
    CtlScrollSetRange(scroll, {0, rows ? int32_t(rows - 1) : 0});
    int64_t pos = list.top;
    // With the origin at the bottom the bar runs against top: ten rows, a page of 4 and top 0 put
    // it at 6, its far end. The header style is barred from this mode, so rows.size() is the
    // number of data rows here.
    if (list.Style(CTL_LIST_STYLE_ORIGIN_BOTTOM)) {
        pos = int64_t(list.rows.size()) - list.page - list.top;
        pos = pos > 0 ? pos : 0;
    }
    CtlScrollSetPos(scroll, int32_t(pos));
}

// Takes a signed 64-bit value so that callers can add or subtract steps without checking the ends.
// An unchanged top returns early, with no redraw and no message to the bar.
void SetTop(List& list, int64_t top) {
    const uint32_t clamped = top < 0 ? 0 : top > MaxTop(list) ? MaxTop(list) : uint32_t(top);
    if (clamped == list.top)
        return;
    list.top = clamped;
    FrameInvalidate(list.frameId);
    SendScroll(list);
}

void UpdateScroll(List& list) {
    // The page comes first because MaxTop depends on it. If rows went away or the window grew, top
    // may then lie past the end and is pulled back before the bar is told.
    list.page = ComputePage(list, Metrics(list.frameId));
    if (list.top > MaxTop(list))
        list.top = MaxTop(list);
    SendScroll(list);
}

// The common end of a change in rows or text style: the frame hears that its wanted size may
// differ, is redrawn, and has its page and scroll bar brought up to date.
void Changed(List& list) {
    FrameNotifySizeChanged(list.frameId);
    FrameInvalidate(list.frameId);
    UpdateScroll(list);
}

// Geometry: rows from the top down (from the bottom up under ORIGIN_BOTTOM), the header first.

std::vector<RowBox> VisibleRows(List& list, const CtlListMetrics& m) {
    std::vector<RowBox> boxes;
    const bool up = list.Style(CTL_LIST_STYLE_ORIGIN_BOTTOM);
    float used = 0;
    // Places one row after those already placed, or returns false if it does not fit whole, so no
    // row is cut off. The quarter unit of slack absorbs rounding in the summed heights.
    auto place = [&](uint32_t row) {
        const float height = RowHeight(list, row);
        if (used + height + m.rowSpacing > list.clientHeight + 0.25f)
            return false;
        // With a frame 200 high, a top border of 5, rows of 20 and spacing of 2, the first row
        // spans 175 to 195 and the next starts down from 173. From the bottom, with a border of 5,
        // the first spans 5 to 25.
        const float edge = up ? m.bottomBorder + used : list.dims.y - m.topBorder - used;
        boxes.push_back(up ? RowBox{row, edge, edge + height} : RowBox{row, edge - height, edge});
        used += height + m.rowSpacing;
        return true;
    };
    // The header is placed whatever top is, so it stays while the data rows scroll, and its height
    // comes off the room left for them.
    if (list.Header() && !list.rows.empty())
        place(0);
    // Stops at the first row that does not fit. Rows further on are not measured, so the cost
    // follows the window and not the length of the list.
    for (uint32_t row = list.Header() + list.top; row < list.rows.size(); ++row) {
        if (!place(row))
            break;
    }
    return boxes;
}

// A scroll bar on the left pushes the cells to the right by its width; on the right it has already
// been taken from clientWidth.
float CellsLeft(const List& list, const CtlListMetrics& m) {
    return m.leftBorder + (list.Style(CTL_LIST_STYLE_SCROLL_LEFT) ? list.scrollWidth : 0);
}

// Adds up the columns before this one. With a left edge of 10, shares of 0.25 and 0.75 of 400 and
// a spacing of 4, column 1 runs from 114 to 414.
FrameRectF CellRect(const List& list, const CtlListMetrics& m, const RowBox& box, uint32_t column) {
    float x = CellsLeft(list, m);
    for (uint32_t c = 0; c < column; ++c)
        x += ColumnWidth(list, c) + m.columnSpacing;
    return {x, box.y1, x + ColumnWidth(list, column), box.y2};
}

// Works out the same boxes that Paint uses, so a hit matches what is drawn. On a miss row and
// column become LIST_NONE and rect is left alone; rect may be null, the other two may not.
bool HitTest(List& list, FramePoint p, uint32_t* row, uint32_t* column, FrameRectF* rect) {
    const CtlListMetrics m = Metrics(list.frameId);
    for (const RowBox& box : VisibleRows(list, m)) {
        for (uint32_t c = 0; c < list.widths.size(); ++c) {
            FrameRectF r = CellRect(list, m, box, c);
            // The upper bounds are exclusive, so a point on an edge shared by two cells belongs to
            // one of them. A point in the spacing between cells hits nothing.
            if (p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2) {
                *row = box.row;
                *column = c;
                if (rect)
                    *rect = r;
                return true;
            }
        }
    }
    *row = *column = LIST_NONE;
    return false;
}

// Notifications give points in the parent's coordinates, while mouse messages and cell rectangles
// use the list's own.
FramePoint ToParent(const List& list, FramePoint p) {
    return FrameMapPoint(list.frameId, p, FrameGetParent(list.frameId));
}

// Selection

uint32_t TopForLast(List& list, uint32_t row) {
    const CtlListMetrics m = Metrics(list.frameId);
    float room = list.clientHeight + 0.00001f;
    if (list.Header())
        room -= RowHeight(list, 0) + m.rowSpacing;
    // Walks upward from the row and keeps the earliest one that still fits together with it. With
    // room for 100 and rows of 30, row 9 gives 7 as the first. A row taller than the room gives
    // itself.
    uint32_t first = row;
    for (uint32_t r = row + 1; r-- > list.Header();) {
        room -= RowHeight(list, r) + m.rowSpacing;
        if (room < 0)
            break;
        first = r;
    }
    // From a row index to a count of data rows, which is what SetTop expects.
    return first - list.Header();
}

// False when a notification destroyed the list.
bool SetSelection(List& list, uint32_t selection, bool notify) {
    // Returns true because the list still exists; the selection is left alone and no notification
    // goes out.
    if (list.Style(CTL_LIST_STYLE_NO_SELECT))
        return true;
    ASSERTMSG(selection == LIST_NONE || list.IsItem(selection),
              "index == (unsigned)-1 || IsItem(index)");
    // An unchanged selection skips the scrolling and redraw, but the notification below is still
    // raised if asked for.
    if (selection != list.selection) {
        // Asking for a disabled row clears the selection; the old one is not kept.
        if (selection != LIST_NONE && !list.Selectable(selection))
            selection = LIST_NONE;
        list.selection = selection;
        // Brings the row into view. With top 5 and a page of 4, data row 3 becomes the top, while
        // data row 9 is scrolled up just far enough to be the last one shown. The header test
        // keeps the subtraction from wrapping.
        if (selection != LIST_NONE && selection >= list.Header()) {
            const uint32_t data = selection - list.Header();
            if (data < list.top)
                SetTop(list, data);
            else if (data >= list.top + list.page)
                SetTop(list, TopForLast(list, selection));
        }
        FrameInvalidate(list.frameId);
    }
    if (!notify)
        return true;
    // The id is copied first, because the list may be gone when FrameNotify returns.
    const uint32_t frameId = list.frameId;
    FrameNotify(frameId, CTL_LIST_NOTIFY_SELECTION, list.selection, 0);
    return FrameIsValid(frameId);
}

// Rows

void RequestDecode(List& list, Cell& cell) {
    // Retires the earlier request, so that its late answer finds no entry in pending and cannot
    // overwrite the new text.
    if (cell.request)
        list.pending.erase(cell.request);
    cell.request = NextListRequest();
    cell.resolved = false;
    cell.decoded.clear();
    cell.measuredAt = -1;
    // Registered before the decoder is called: an answer that came during that call must already
    // find its cell.
    list.pending[cell.request] = &cell;
    FrameDecodeText(list.frameId, cell.coded.c_str(), cell.request);
}

// Stores the fields the item's mask names. When inserting, images and data take the item's size;
// on an update they are copied over the existing elements, so the caller must have checked that
// they fit, as SetItem does.
void WriteCell(List& list, Cell& cell, const CtlListItem& item, bool inserting) {
    const uint32_t mask = item.fieldMask;
    if (mask & CtlListItem::FIELD_TEXT) {
        ASSERTMSG(item.text, "item.text");
        cell.coded = item.text;
        // New text without flags drops the disabled and single-line flags of the old text and
        // leaves other bits as they are. When flags are given, they replace the whole set further
        // down.
        if (!(mask & CtlListItem::FIELD_FLAGS))
            cell.flags &= ~(CtlListItem::FLAG_DISABLED | CtlListItem::FLAG_SINGLE_LINE);
        RequestDecode(list, cell);
    }
    if (mask & CtlListItem::FIELD_FLAGS)
        cell.flags = item.flags;
    if (mask & CtlListItem::FIELD_IMAGES) {
        ASSERTMSG(item.images, "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.images");
        // An update overwrites the front and keeps the count: two images written to a cell with
        // three replace the first two, and the third stays.
        if (inserting)
            cell.images.assign(item.images, item.images + item.imageCount);
        else
            std::copy(item.images, item.images + item.imageCount, cell.images.begin());
    }
    if (mask & CtlListItem::FIELD_DATA) {
        // A null pointer is accepted when the byte count is 0, which stores empty data.
        ASSERTMSG(item.data || !item.dataBytes,
                  "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.data");
        const uint8_t* bytes = static_cast<const uint8_t*>(item.data);
        if (inserting)
            cell.data.assign(bytes, bytes + item.dataBytes);
        else if (item.dataBytes)
            std::memcpy(cell.data.data(), bytes, item.dataBytes);
    }
    if (mask & CtlListItem::FIELD_VALUE)
        cell.value = item.value;
    if (mask & CtlListItem::FIELD_DRAW) {
        cell.draw1 = item.draw1;
        cell.draw2 = item.draw2;
    }
    cell.mask = mask;
    // Flags and images affect the size as well as text does, so any write makes the cell measure
    // again.
    cell.measuredAt = -1;
}

// Builds one cell per column, so items must hold as many entries as the list has columns. The
// cells may already be in pending when the row is returned; moving the row does not change their
// addresses.
Row MakeRow(List& list, const CtlListItem* items, bool header) {
    Row row;
    for (uint32_t c = 0; c < list.widths.size(); ++c) {
        row.push_back(std::make_unique<Cell>());
        // A copy, since the header case changes the mask and flags and the caller's array must
        // stay as it was.
        CtlListItem item = items[c];
        if (header) {
            // The flags field has to be in the mask, or WriteCell would not store the disabled
            // flag set below.
            item.fieldMask |= CtlListItem::FIELD_INDEX | CtlListItem::FIELD_FLAGS;
            item.flags |= CtlListItem::FLAG_DISABLED;
        }
        WriteCell(list, *row.back(), item, true);
    }
    return row;
}

// Must run before the row is erased. Otherwise pending would keep pointers to freed cells, and a
// later answer would be written through them.
void Forget(List& list, Row& row) {
    for (auto& cell : row) {
        if (cell->request)
            list.pending.erase(cell->request);
    }
}

void Insert(List& list, const CtlListItem* items) {
    ASSERTMSG(items, "items");
    uint32_t at = uint32_t(list.rows.size());
    // The first column's item decides the position. Without an index, or with one past the end,
    // the row is appended.
    if ((items[0].fieldMask & CtlListItem::FIELD_INDEX) && items[0].index < list.rows.size())
        at = items[0].index;
    ASSERTMSG(!(list.Header() && at == CTL_LIST_INDEX_HEADER) || list.rows.empty(),
              "!(header && insert == CTL_LIST_INDEX_HEADER) || !m_rowArray.Count()");
    list.rows.insert(list.rows.begin() + at, Row());
    list.rows[at] = MakeRow(list, items, false);
    // Keeps the same row selected: with row 4 selected, an insert at 4 moves the selection to 5.
    if (list.selection != LIST_NONE && list.selection >= at)
        ++list.selection;
    Changed(list);
}

// Tells whether the row carries a value or data from its owner. Rows without either go away
// without a removing notification.
bool HoldsValue(const Row& row) {
    for (const auto& cell : row) {
        if (cell->mask & (CtlListItem::FIELD_VALUE | CtlListItem::FIELD_DATA))
            return true;
    }
    return false;
}

// False when a notification destroyed the list.
bool Remove(List& list, uint32_t row) {
    // LIST_NONE removes the selected row; with no selection either, the check below fails.
    if (row == LIST_NONE)
        row = list.selection;
    ASSERTMSG(list.IsItem(row), "index < m_rowArray.Count()");
    ASSERTMSG(!list.Header() || row != CTL_LIST_INDEX_HEADER,
              "!FrameTestStyles(m_frame, CTL_LIST_STYLE_HEADER) || index != CTL_LIST_INDEX_HEADER");
    const uint32_t frameId = list.frameId;
    if (HoldsValue(list.rows[row])) {
        // Raised while the row is still in place, so the handler can read it. The handler may also
        // remove rows or destroy the list, so both are checked again before the index is used.
        FrameNotify(frameId, CTL_LIST_NOTIFY_REMOVING, row, 0);
        if (!FrameIsValid(frameId) || !list.IsItem(row))
            return FrameIsValid(frameId);
    }
    Forget(list, list.rows[row]);
    list.rows.erase(list.rows.begin() + row);
    // The indices after the row have shifted. The next mouse move finds its cell afresh and sends
    // an enter notification, without a leave for the old one.
    list.hoverRow = list.hoverColumn = LIST_NONE;
    bool notify = false;
    // A selection further down keeps its row by moving up one index; this raises no notification,
    // as the selected row is the same.
    if (list.selection != LIST_NONE && list.selection > row) {
        --list.selection;
    } else if (list.selection == row) {
        // The selected row itself went. The row that took its index is tried first, then the
        // nearest selectable one above, then the nearest below. With row 2 gone and the new row 2
        // disabled, rows 1 and 0 come before row 3.
        uint32_t next = LIST_NONE;
        if (list.Selectable(row))
            next = row;
        for (uint32_t r = row; next == LIST_NONE && r-- > 0;)
            next = list.Selectable(r) ? r : LIST_NONE;
        for (uint32_t r = row + 1; next == LIST_NONE && r < list.rows.size(); ++r)
            next = list.Selectable(r) ? r : LIST_NONE;
        // Cleared first so that SetSelection sees a change even when the new selection has the
        // same index, and scrolls to it.
        list.selection = LIST_NONE;
        SetSelection(list, next, false);
        notify = true;
    }
    // Done before the notification, since the list may not outlive it.
    Changed(list);
    if (notify) {
        FrameNotify(frameId, CTL_LIST_NOTIFY_SELECTION, list.selection, 0);
        return FrameIsValid(frameId);
    }
    return true;
}

// Removes rows from the end and keeps the header. Returns false if a removing notification
// destroyed the list. The selection is cleared without a selection notification.
bool Clear(List& list) {
    const uint32_t frameId = list.frameId;
    while (list.rows.size() > list.Header()) {
        // Read anew on each pass, because a handler may have added or removed rows.
        const uint32_t row = uint32_t(list.rows.size()) - 1;
        if (HoldsValue(list.rows[row])) {
            FrameNotify(frameId, CTL_LIST_NOTIFY_REMOVING, row, 0);
            if (!FrameIsValid(frameId))
                return false;
            // The handler removed this row itself, so the loop goes on from the new end.
            if (row >= list.rows.size())
                continue;
        }
        Forget(list, list.rows[row]);
        list.rows.erase(list.rows.begin() + row);
    }
    list.selection = LIST_NONE;
    list.top = 0;
    list.hoverRow = list.hoverColumn = LIST_NONE;
    FrameInvalidateLayout(frameId);
    Changed(list);
    return true;
}

// Here dstIndex is the row's index after the move: in A B C D, moving 0 to 2 gives B C A D. It is
// checked against the size before the erase, so at most it equals the size after it and inserts at
// the end.
void Move(List& list, const CtlListMoveMsg& msg) {
    ASSERTMSG(list.IsItem(msg.srcIndex), "IsItem(msg.srcIndex)");
    ASSERTMSG(list.IsItem(msg.dstIndex), "IsItem(msg.dstIndex)");
    if (list.Header()) {
        ASSERTMSG(msg.srcIndex != CTL_LIST_INDEX_HEADER, "msg.srcIndex != CTL_LIST_INDEX_HEADER");
        ASSERTMSG(msg.dstIndex != CTL_LIST_INDEX_HEADER, "msg.dstIndex != CTL_LIST_INDEX_HEADER");
    }
    // Only the cell pointers move, so entries in pending and the stored sizes stay good.
    Row moved = std::move(list.rows[msg.srcIndex]);
    list.rows.erase(list.rows.begin() + msg.srcIndex);
    list.rows.insert(list.rows.begin() + msg.dstIndex, std::move(moved));
    // The selection follows its row. In the example C is selected at 2; the move from 0 to 2
    // passes it, so it becomes 1. Moving row 3 to 1 with row 1 selected pushes the selection to 2.
    uint32_t& sel = list.selection;
    if (sel == msg.srcIndex)
        sel = msg.dstIndex;
    else if (sel != LIST_NONE && msg.srcIndex < sel && msg.dstIndex >= sel)
        --sel;
    else if (sel != LIST_NONE && msg.srcIndex > sel && msg.dstIndex <= sel)
        ++sel;
    list.hoverRow = list.hoverColumn = LIST_NONE;
    FrameInvalidate(list.frameId);
}

// Reading and finding cells

const Cell* Addressed(const List& list, const CtlListItem& item, uint32_t row) {
    if (!list.IsItem(row))
        return nullptr;
    // In a single-column list the item's column is ignored, so callers need not set it.
    const uint32_t column = list.widths.size() > 1 ? item.column : 0;
    ASSERTMSG(column < list.widths.size(), "column < m_widths.Count()");
    return list.rows[row][column].get();
}

// Fills the fields named by the mask. An index of LIST_NONE reads the selected row, and the index
// is then left as passed; it is set to LIST_NONE if there is no such row.
void GetItem(const List& list, CtlListItem* item) {
    const uint32_t row = item->index == LIST_NONE ? list.selection : item->index;
    const Cell* cell = Addressed(list, *item, row);
    if (!cell) {
        item->index = LIST_NONE;
        return;
    }
    const uint32_t mask = item->fieldMask;
    if ((mask & CtlListItem::FIELD_TEXT) && item->textBuffer && item->textCapacity) {
        // Text still being decoded reads as an empty string. Longer text is cut to leave room for
        // the terminator: with a capacity of 8, at most 7 units are copied.
        const std::u16string& text = cell->resolved ? cell->decoded : std::u16string();
        const size_t n = std::min<size_t>(text.size(), item->textCapacity - 1);
        std::copy(text.begin(), text.begin() + long(n), item->textBuffer);
        item->textBuffer[n] = 0;
    }
    if (mask & CtlListItem::FIELD_FLAGS)
        item->flags = cell->flags;
    if (mask & CtlListItem::FIELD_IMAGES) {
        // The caller passes its capacity and gets back the number of entries available within it.
        // The data field below works the same way with bytes.
        item->imageCount = std::min<uint32_t>(item->imageCount, uint32_t(cell->images.size()));
        if (item->images)
            std::copy(cell->images.begin(), cell->images.begin() + item->imageCount, item->images);
    }
    if (mask & CtlListItem::FIELD_DATA) {
        item->dataBytes = std::min<uint32_t>(item->dataBytes, uint32_t(cell->data.size()));
        if (item->data && item->dataBytes)
            std::memcpy(item->data, cell->data.data(), item->dataBytes);
    }
    if (mask & CtlListItem::FIELD_VALUE)
        item->value = cell->value;
    if (mask & CtlListItem::FIELD_DRAW) {
        item->draw1 = cell->draw1;
        item->draw2 = cell->draw2;
    }
}

// Every field in the mask must agree, so an empty mask matches any cell. Text is compared in
// decoded form, and a cell still waiting for its text does not match.
bool Matches(const Cell& cell, const CtlListItem& item) {
    const uint32_t mask = item.fieldMask;
    if ((mask & CtlListItem::FIELD_TEXT) &&
        (!cell.resolved || !item.text || cell.decoded != item.text))
        return false;
    if ((mask & CtlListItem::FIELD_IMAGES) &&
        (item.imageCount != cell.images.size() ||
         (item.imageCount && !std::equal(cell.images.begin(), cell.images.end(), item.images))))
        return false;
    if ((mask & CtlListItem::FIELD_DATA) &&
        (item.dataBytes != cell.data.size() ||
         (item.dataBytes && std::memcmp(cell.data.data(), item.data, item.dataBytes) != 0)))
        return false;
    if ((mask & CtlListItem::FIELD_FLAGS) && item.flags != cell.flags)
        return false;
    if ((mask & CtlListItem::FIELD_VALUE) && item.value != cell.value)
        return false;
    return !(mask & CtlListItem::FIELD_DRAW) ||
           (item.draw1 == cell.draw1 && item.draw2 == cell.draw2);
}

// Looks in the item's column from the first data row down and stops at the first match. The answer
// is written to index, and LIST_NONE there means no match.
void Find(const List& list, CtlListItem* item) {
    item->index = LIST_NONE;
    for (uint32_t row = list.Header(); row < list.rows.size(); ++row) {
        if (Matches(*Addressed(list, *item, row), *item)) {
            item->index = row;
            return;
        }
    }
}

void SetItem(List& list, const CtlListItem& item) {
    if (!item.fieldMask)
        return;
    ASSERTMSG(item.index < list.rows.size(), "msg.index < m_rowArray.Count()");
    // Addressed works on a const list; the list is mutable here, so removing const from its cell
    // is allowed.
    Cell& cell = *const_cast<Cell*>(Addressed(list, item, item.index));
    // An update copies into the existing arrays and cannot make them longer, so larger counts are
    // refused here.
    ASSERTMSG(!(item.fieldMask & CtlListItem::FIELD_IMAGES) ||
                  item.imageCount <= cell.images.size(),
              "!(msg.fieldMask & CtlListItem::FIELD_IMAGES) || msg.imageCount <= ptr->imageCount");
    ASSERTMSG(!(item.fieldMask & CtlListItem::FIELD_DATA) || item.dataBytes <= cell.data.size(),
              "!(msg.fieldMask & CtlListItem::FIELD_DATA) || msg.dataBytes <= ptr->dataBytes");
    WriteCell(list, cell, item, false);
    if (item.fieldMask & CtlListItem::FIELD_TEXT)
        FrameNotifySizeChanged(list.frameId);
    FrameInvalidate(list.frameId);
}

// Painting

void PaintCell(List& list, const CtlListMetrics& m, const RowBox& box, uint32_t column) {
    Cell& cell = *list.rows[box.row][column];
    const FrameRectF rect = CellRect(list, m, box, column);
    if (list.Style(CTL_LIST_STYLE_OWNER_CELLS)) {
        // The owner adds models to this array. Those handed to the frame and those that were not
        // are released below alike, so the owner gives up the references it puts in.
        FrameModelList models;
        CtlListBuildNote note = {
            box.row, column, rect, {rect.x2 - rect.x1, rect.y2 - rect.y1}, &models};
        FrameNotify(list.frameId, CTL_LIST_NOTIFY_BUILD_CELL, reinterpret_cast<uintptr_t>(&note),
                    0);
        if (FrameIsValid(list.frameId) && !models.empty())
            FrameAddModels(list.frameId, uint32_t(models.size()), models.data(), 6);
        for (HandleRec* model : models)
            FrameDrawGetOps()->release(model);
        return;
    }
    const float font = FontHeight(list);
    // The squares sit against the cell's upper edge, one font height wide each, matching the
    // indent in MeasureCell. They are drawn even while the text is still being decoded.
    for (size_t i = 0; i < cell.images.size() && list.images; ++i) {
        const float x = rect.x1 + float(i) * font;
        const FrameRectF square = {x, rect.y2 - font, x + font, rect.y2};
        FrameAddImage(list.frameId, &square, list.images, cell.images[i], 6, nullptr);
    }
    if (!cell.resolved || cell.decoded.empty())
        return;
    // The text is indented by the number of images even if no image list is set, which keeps it in
    // line with the measured size.
    const FrameRectF textRect = {rect.x1 + float(cell.images.size()) * font, rect.y1, rect.x2,
                                 rect.y2};
    const uint32_t layout = (cell.flags & CtlListItem::FLAG_SINGLE_LINE) ? TEXT_LAYOUT_SINGLE : 0;
    // A cell with its own draw parameters goes straight to the text call; the selected and
    // disabled styles below do not apply to it.
    if (cell.mask & CtlListItem::FIELD_DRAW) {
        const FrameTextMsg msg = {cell.decoded.c_str(), -1,         textRect, layout,
                                  cell.draw1,           cell.draw2, nullptr,  nullptr};
        FrameAddTextMsg(list.frameId, &msg);
        return;
    }
    // Sent to the list's own frame, so a class on it can draw the text its own way; HandleOwnMsg
    // has the default drawing. Selected wins over disabled, and the disabled flag is read from the
    // first column for the whole row.
    uint32_t msgId = CTL_LIST_MSG_DRAW_TEXT;
    if (box.row == list.selection)
        msgId = CTL_LIST_MSG_DRAW_SELECTED;
    else if (list.rows[box.row][0]->flags & CtlListItem::FLAG_DISABLED)
        msgId = CTL_LIST_MSG_DRAW_DISABLED;
    FrameSendTextMsg(list.frameId, msgId, cell.decoded.c_str(), -1, &textRect, layout, 0, 0,
                     nullptr, nullptr);
}

void Paint(List& list, const FramePaintMsg& paint) {
    // The boxes below are computed from dims, so a size that differs from the last layout must be
    // taken over before they are.
    if (paint.width != list.dims.x || paint.height != list.dims.y) {
        list.dims = {paint.width, paint.height};
        DropSizes(list);
    }
    const CtlListMetrics m = Metrics(list.frameId);
    const uint32_t frameId = list.frameId;
    const std::vector<RowBox> boxes = VisibleRows(list, m);
    // Counted before cells are drawn and without the header, since ScrollNote uses it as the
    // number of data rows in a page.
    list.visible = 0;
    for (const RowBox& box : boxes)
        list.visible += box.row >= list.Header() ? 1 : 0;
    for (const RowBox& box : boxes) {
        // The highlight is added before the row's cells and spans the list's content width.
        if (box.row == list.selection) {
            const FrameRectF rect = {CellsLeft(list, m), box.y1,
                                     CellsLeft(list, m) + list.clientWidth, box.y2};
            FrameDrawElement(frameId, 1, 0, &rect, 4, nullptr);
        }
        for (uint32_t c = 0; c < list.widths.size(); ++c) {
            PaintCell(list, m, box, c);
            // Drawing a cell can run the owner's code, which may destroy the list, so the frame is
            // checked after each one.
            if (!FrameIsValid(frameId))
                return;
        }
    }
}

// Layout and measuring

void Layout(List& list, const FrameLayoutMsg& msg) {
    // Compared before dims is overwritten below, or the change would go unnoticed.
    if (msg.clientWidth != list.dims.x || msg.clientHeight != list.dims.y)
        DropSizes(list);
    list.dims = {msg.clientWidth, msg.clientHeight};
    const CtlListMetrics m = Metrics(list.frameId);
    const float columns = float(list.widths.size());
    // A frame 420 wide with borders of 5 on each side and two columns at a spacing of 5 leaves 400
    // for the columns.
    list.clientWidth = msg.clientWidth - (m.leftBorder + m.rightBorder + m.columnSpacing * columns);
    list.clientHeight = msg.clientHeight - (m.topBorder + m.bottomBorder);
    // The layout is first worked out as if there were no bar. UpdateScroll then gives the bar its
    // page and range, which must be current before it is asked whether it is needed.
    list.scrollWidth = 0;
    UpdateScroll(list);
    const uint32_t scroll = FrameGetChild(list.frameId, SCROLL);
    if (!scroll)
        return;
    const bool shown = list.Style(CTL_LIST_STYLE_SCROLL_ALWAYS) || CtlScrollIsNeeded(scroll);
    FrameShow(scroll, shown);
    if (shown && FrameIsValid(scroll)) {
        // A quarter of the font height separates bar and cells: a bar of 12 with a font of 16
        // takes 16.
        list.scrollWidth =
            FrameMeasure(scroll, {msg.clientWidth, list.clientHeight}).x + FontHeight(list) / 4;
        list.clientWidth -= list.scrollWidth;
        // The columns just became narrower, which can make text taller and fewer rows fit, so
        // sizes and page are worked out a second time.
        DropSizes(list);
        UpdateScroll(list);
    }
}

// The wanted size: the widest row's measured cells and as many rows as the offered height holds.
// It goes through every row, seen or not, and stores sizes for the width offered here.
FramePoint Measure(List& list, const FrameMeasureMsg& msg) {
    const CtlListMetrics m = Metrics(list.frameId);
    const float columns = float(list.widths.size());
    const float room =
        msg.availWidth - m.leftBorder - m.rightBorder - m.columnSpacing * (columns - 1);
    float width = 0;
    float height = 0;
    bool fits = true;
    for (uint32_t row = 0; row < list.rows.size(); ++row) {
        float rowWidth = 0;
        float rowHeight = 0;
        for (uint32_t c = 0; c < list.widths.size(); ++c) {
            FramePoint size = MeasureCell(list, row, c, list.widths[c] * room);
            rowWidth += size.x;
            rowHeight = std::fmax(rowHeight, size.y);
        }
        width = std::fmax(width, rowWidth);
        // Once a row does not fit, later ones add no height, even short ones. With 100 on offer,
        // no spacing and rows of 40, 40, 30 and 10, the height is 80. The width still takes in all
        // rows.
        if (fits && height + rowHeight + m.rowSpacing <= msg.availHeight)
            height += rowHeight + m.rowSpacing;
        else
            fits = false;
    }
    return {width + m.leftBorder + m.rightBorder + m.columnSpacing * (columns - 1),
            height + m.topBorder + m.bottomBorder};
}

// Input

void Hover(List& list, FramePoint p, bool inside) {
    uint32_t row = LIST_NONE;
    uint32_t column = LIST_NONE;
    FrameRectF rect = {};
    if (inside)
        HitTest(list, p, &row, &column, &rect);
    // Moving within one cell, or outside the cells, raises nothing.
    if (row == list.hoverRow && column == list.hoverColumn)
        return;
    const uint32_t frameId = list.frameId;
    // The leave notification for the old cell goes out before the enter for the new one. The row
    // is checked because hoverRow may be older than the present rows.
    if (list.hoverRow != LIST_NONE && list.IsItem(list.hoverRow)) {
        const Cell& old = *list.rows[list.hoverRow][list.hoverColumn];
        CtlListHoverNote note = {
            list.hoverRow, list.hoverColumn, old.value, ToParent(list, p), {0, 0}};
        FrameNotify(frameId, CTL_LIST_NOTIFY_CELL_LEAVE, reinterpret_cast<uintptr_t>(&note), 0);
        if (!FrameIsValid(frameId))
            return;
    }
    // Stored before the enter notification, after which the list may no longer exist.
    list.hoverRow = row;
    list.hoverColumn = column;
    if (row == LIST_NONE)
        return;
    CtlListHoverNote note = {row,
                             column,
                             list.rows[row][column]->value,
                             ToParent(list, p),
                             {p.x - rect.x1, p.y - rect.y1}};
    FrameNotify(frameId, CTL_LIST_NOTIFY_CELL_ENTER, reinterpret_cast<uintptr_t>(&note), 0);
}

void Press(List& list, const FrameMouseMsg& msg) {
    uint32_t row = LIST_NONE;
    uint32_t column = LIST_NONE;
    FrameRectF rect = {};
    const FramePoint p = {msg.x, msg.y};
    // A press on the header, a disabled row or empty space changes nothing.
    if (!HitTest(list, p, &row, &column, &rect) || !list.Selectable(row))
        return;
    // The selection notification may have destroyed the list or removed rows, so both are checked
    // before the row is used again.
    if (!SetSelection(list, row, true) || !list.IsItem(row))
        return;
    // A double click is reported in place of a press, not in addition to one.
    if (msg.button == 0 && (msg.doubleClick & 1)) {
        CtlListCellPoint note = {row, column, ToParent(list, p)};
        FrameNotify(list.frameId, CTL_LIST_NOTIFY_DOUBLE_CLICK, reinterpret_cast<uintptr_t>(&note),
                    0);
    } else if (msg.buttonState == 1) {
        CtlListPressNote note = {row,
                                 column,
                                 list.rows[row][column]->value,
                                 ToParent(list, p),
                                 {p.x - rect.x1, p.y - rect.y1},
                                 {rect.x2 - rect.x1, rect.y2 - rect.y1},
                                 msg.buttonState,
                                 msg.mods};
        FrameNotify(list.frameId, CTL_LIST_NOTIFY_PRESS, reinterpret_cast<uintptr_t>(&note), 0);
    }
}

// Returns the current selection when there is nothing further that way. With no selection it
// starts at the first row going forward and at the last going back. Disabled rows are skipped:
// from row 2 with row 3 disabled, forward gives 4.
uint32_t NextSelectable(const List& list, bool forward) {
    const uint32_t count = uint32_t(list.rows.size());
    if (forward) {
        const uint32_t from = list.selection == LIST_NONE ? 0 : list.selection + 1;
        for (uint32_t r = from; r < count; ++r) {
            if (list.Selectable(r))
                return r;
        }
    } else {
        const uint32_t from = list.selection == LIST_NONE ? count : list.selection;
        for (uint32_t r = from; r-- > 0;) {
            if (list.Selectable(r))
                return r;
        }
    }
    return list.selection;
}

void Key(List& list, const FrameKeyMsg& key) {
    uint32_t selection = list.selection;
    if (key.key == CTL_KEY_DOWN || key.key == CTL_KEY_RIGHT)
        selection = NextSelectable(list, true);
    else if (key.key == CTL_KEY_UP || key.key == CTL_KEY_LEFT)
        selection = NextSelectable(list, false);
    // SetSelection notifies even for an unchanged row, so the owner also hears of an arrow key at
    // the end of the list and of other keys.
    SetSelection(list, selection, true);
}

void Drag(List& list, uint32_t msgId, const FrameDragMsg& drag) {
    // Indexed by the message id's distance from FRAME_MSG_DRAG_END, so the order of the entries
    // must follow the ids.
    static const uint32_t s_notes[5] = {CTL_LIST_NOTIFY_DRAG_END, 13, 14, 0, 15};
    uint32_t row = LIST_NONE;
    uint32_t column = LIST_NONE;
    FrameRectF rect = {};
    const FramePoint p = {drag.x, drag.y};
    // The result is not needed: on a miss the row is LIST_NONE, the value is sent as 0, and the
    // zeroed rect makes the cell offset equal to the point.
    HitTest(list, p, &row, &column, &rect);
    CtlListDragNote note = {row,
                            row != LIST_NONE ? list.rows[row][column]->value : 0,
                            ToParent(list, p),
                            msgId,
                            {p.x - rect.x1, p.y - rect.y1}};
    FrameNotify(list.frameId, s_notes[msgId - FRAME_MSG_DRAG_END],
                reinterpret_cast<uintptr_t>(&note), 0);
}

void ScrollNote(List& list, const FrameNotifyMsg& note) {
    if (note.childCode != SCROLL)
        return;
    const int64_t d = int64_t(list.Direction());
    // Signed, so that a step back from 0 goes negative and SetTop clamps it, where an unsigned
    // value would wrap.
    const int64_t top = list.top;
    // A window of one row still pages by one: paging by zero rows would never move.
    const int64_t pageStep = list.visible > 1 ? int64_t(list.visible) - 1 : 1;
    switch (note.notifyId) {
    case CTL_SCROLL_NOTIFY_STEP_FORWARD:
        SetTop(list, top + d);
        break;
    case CTL_SCROLL_NOTIFY_STEP_BACK:
        SetTop(list, top - d);
        break;
    // One row fewer than the window shows, which keeps a row in common between pages: with 5
    // visible, top moves by 4.
    case CTL_SCROLL_NOTIFY_PAGE_FORWARD:
        SetTop(list, top + d * pageStep);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_BACK:
        SetTop(list, top - d * pageStep);
        break;
    case CTL_SCROLL_NOTIFY_SET_POS: {
        const int64_t p = int32_t(note.param1);
        // Turns the bar's position back into top. With the origin at the bottom, ten rows and 4
        // visible, position 6 gives top 0.
        SetTop(list, d < 0 ? int64_t(list.rows.size()) - list.visible - p : p);
        break;
    }
    }
}

void Decoded(List& list, const CtlDecodedMsg& msg) {
    // A number that is not found belongs to a request replaced by newer text or to a removed cell,
    // and its answer is dropped.
    auto it = list.pending.find(msg.value);
    if (it == list.pending.end())
        return;
    Cell& cell = *it->second;
    list.pending.erase(it);
    ASSERTMSG(!cell.resolved, "item->offsetResolved == (unsigned)-1");
    // Null text counts as decoded and empty, so the cell does not go on waiting.
    cell.decoded = msg.text ? msg.text : u"";
    cell.resolved = true;
    cell.request = 0;
    cell.measuredAt = -1;
    // The cell had the placeholder height until now, so the list may want a different size.
    FrameNotifySizeChanged(list.frameId);
    FrameInvalidate(list.frameId);
}

// Runs when the font is set. RequestDecode replaces outstanding requests, so answers from the
// earlier round are ignored, and the cells show no text until the new ones arrive.
void DecodeAgain(List& list) {
    for (Row& row : list.rows) {
        for (auto& cell : row) {
            if (cell->mask & CtlListItem::FIELD_TEXT)
                RequestDecode(list, *cell);
        }
    }
}

void Create(const FrameMsgHdr* hdr, const CtlListCreate* create) {
    // A header cannot be combined with a bottom origin. SendScroll and ScrollNote count on this
    // when they use rows.size() as the number of data rows.
    ASSERTMSG(!(FrameTestStyles(hdr->frameId, CTL_LIST_STYLE_HEADER) &&
                FrameTestStyles(hdr->frameId, CTL_LIST_STYLE_ORIGIN_BOTTOM)),
              "!FrameTestStyles(m_frame, CTL_LIST_STYLE_ORIGIN_BOTTOM)");
    List* list = CtlSlotCreate<List>(hdr);
    list->frameId = hdr->frameId;
    if (create) {
        ASSERTMSG(create->columns, "create->columns");
        // The widths array needs one entry fewer than there are columns. With three columns and
        // widths 0.25 and 0.5, the last column gets 0.25.
        float remaining = 1;
        for (uint32_t c = 0; c + 1 < create->columns; ++c) {
            const float width = create->widths[c];
            ASSERTMSG(width > -FLT_EPSILON, "colWidth > -FLT_EPSILON");
            ASSERTMSG(width <= remaining, "colWidth <= remainingWidth");
            list->widths.push_back(width);
            remaining -= width;
        }
        list->widths.push_back(remaining);
    } else {
        // Without creation parameters the list has one column over the full width.
        list->widths.push_back(1);
    }
    const uint32_t frameId = hdr->frameId;
    FrameSetMouseFlags(frameId, 0x24, 0);
    FrameRegisterMsg(frameId, FRAME_MSG_FONT_SET);
    FrameCreate(frameId, 0, SCROLL, CtlScrollProc, 0, nullptr);
    // Creating the scroll bar may have taken the frame or the list down, so both are checked
    // before the pointer is used again.
    if (!FrameIsValid(frameId) || !CtlSlotGet<List>(hdr))
        return;
    const bool left = FrameTestStyles(frameId, CTL_LIST_STYLE_SCROLL_LEFT) != 0;
    FrameAddAnchorRule(frameId, SCROLL,
                       FRAME_ANCHOR_PARENT | (left ? FRAME_ANCHOR_LEFT : FRAME_ANCHOR_RIGHT),
                       0xFFFFFFFF);
    // The header style needs its items at creation. The row must be in place before UpdateScroll,
    // which treats row 0 as the header.
    if (list->Header()) {
        ASSERTMSG(create, "create");
        ASSERTMSG(create->headerItems, "create->headerItems");
        list->rows.push_back(MakeRow(*list, create->headerItems, true));
    }
    UpdateScroll(*list);
}

// The frame system's messages. False when the message was answered and must not go further.
bool HandleFrameMsg(List& list, const FrameMsgHdr* hdr, const void* arg) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATED: {
        // Added here because the scroll bar, made in Create, exists by the time this message
        // arrives.
        const FrameProc scrollClass = Metrics(list.frameId).scrollClass;
        const uint32_t scroll = FrameGetChild(list.frameId, SCROLL);
        if (scrollClass && scroll)
            FrameAddClass(scroll, scrollClass, 0);
        break;
    }
    case FRAME_MSG_PAINT:
        Paint(list, *static_cast<const FramePaintMsg*>(arg));
        break;
    case FRAME_MSG_KEY_DOWN:
        Key(list, *static_cast<const FrameKeyMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        Press(list, *static_cast<const FrameMouseMsg*>(arg));
        break;
    case FRAME_MSG_HOVER:
        // A null argument is taken as the pointer having left: Hover then sends just the leave
        // notification.
        if (!arg)
            Hover(list, {0, 0}, false);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* msg = static_cast<const FrameMouseMsg*>(arg);
        // Moves with a button held do not change the hovered cell.
        if (!msg->buttonState)
            Hover(list, {msg->x, msg->y}, true);
        break;
    }
    case FRAME_MSG_DRAG_END:
    case FRAME_MSG_DRAG_FEEDBACK:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_QUERY:
        Drag(list, hdr->msgId, *static_cast<const FrameDragMsg*>(arg));
        break;
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg* msg = static_cast<const FrameMouseMsg*>(arg);
        // Acts on the selected row, not on the row under the pointer. Button 0 activates and
        // button 2 asks for the context; both go out as the list's own messages, so a class on the
        // frame can step in first.
        if (list.selection == LIST_NONE || (msg->button != 0 && msg->button != 2))
            break;
        CtlListRowPoint row = {list.selection, {msg->x, msg->y}};
        FrameSendMsg(list.frameId, msg->button == 0 ? CTL_LIST_MSG_ACTIVATE : CTL_LIST_MSG_CONTEXT,
                     &row, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // The button field carries the signed wheel delta here. Only its sign counts: each message
        // moves one row, and the direction turns round with the origin at the bottom.
        const int32_t delta = int32_t(static_cast<const FrameMouseMsg*>(arg)->button);
        const int64_t d = int64_t(list.Direction());
        SetTop(list, delta > 0 ? int64_t(list.top) - d : int64_t(list.top) + d);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        ScrollNote(list, *static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_LAYOUT:
        Layout(list, *static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(list, *msg);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        // The column widths are the same as before, so without this the sizes measured in the old
        // style would still be used.
        DropSizes(list);
        FrameInvalidateLayout(list.frameId);
        Changed(list);
        break;
    case FRAME_MSG_DECODED_TEXT:
        Decoded(list, *static_cast<const CtlDecodedMsg*>(arg));
        break;
    case FRAME_MSG_FONT_SET:
        DecodeAgain(list);
        break;
    }
    return true;
}

// The list's own messages. False when the message was answered and must not go further.
bool HandleOwnMsg(List& list, const FrameMsgHdr* hdr, const void* arg, void* out,
                  uint32_t* result) {
    switch (hdr->msgId) {
    case CTL_LIST_MSG_INSERT:
        Insert(list, static_cast<const CtlListItem*>(arg));
        break;
    case CTL_LIST_MSG_CLEAR:
        Clear(list);
        break;
    case CTL_LIST_MSG_REMOVE:
        Remove(list, uint32_t(CtlArg(arg)));
        break;
    case CTL_LIST_MSG_DROP_SIZES: {
        // LIST_NONE in row or column covers all of them: row 3 with column LIST_NONE drops the
        // sizes of the whole of row 3. The cells are measured again when next needed.
        const CtlListCellRef* ref = static_cast<const CtlListCellRef*>(arg);
        for (uint32_t r = 0; r < list.rows.size(); ++r) {
            for (uint32_t c = 0; c < list.widths.size(); ++c) {
                if ((ref->row == LIST_NONE || ref->row == r) &&
                    (ref->column == LIST_NONE || ref->column == c))
                    list.rows[r][c]->measuredAt = -1;
            }
        }
        FrameInvalidate(list.frameId);
        break;
    }
    case CTL_LIST_MSG_FIND:
        Find(list, CtlOut<CtlListItem>(out, "item"));
        break;
    case CTL_LIST_MSG_HIT_TEST: {
        const CtlListHitMsg* msg = static_cast<const CtlListHitMsg*>(arg);
        HitTest(list, msg->point, msg->row, msg->column, nullptr);
        break;
    }
    case CTL_LIST_MSG_GET_ITEM:
        GetItem(list, CtlOut<CtlListItem>(out, "item"));
        break;
    // The count includes the header. Returning false hands the result straight back, past
    // FrameDefProc.
    case CTL_LIST_MSG_GET_COUNT:
        *result = uint32_t(list.rows.size());
        return false;
    case CTL_LIST_MSG_GET_TOP:
        *result = list.top;
        return false;
    case CTL_LIST_MSG_GET_SELECTION:
        *result = list.selection;
        return false;
    case CTL_LIST_MSG_ACTIVATE:
    case CTL_LIST_MSG_CONTEXT: {
        const CtlListRowPoint* msg = static_cast<const CtlListRowPoint*>(arg);
        // LIST_NONE means the selected row; with no selection either, the message has no effect.
        const uint32_t row = msg->row == LIST_NONE ? list.selection : msg->row;
        if (!list.IsItem(row))
            break;
        CtlListRowPoint note = {row, ToParent(list, msg->point)};
        FrameNotify(list.frameId,
                    hdr->msgId == CTL_LIST_MSG_ACTIVATE ? CTL_LIST_NOTIFY_ACTIVATE
                                                        : CTL_LIST_NOTIFY_CONTEXT,
                    reinterpret_cast<uintptr_t>(&note), 0);
        break;
    }
    case CTL_LIST_MSG_MOVE:
        Move(list, *static_cast<const CtlListMoveMsg*>(arg));
        break;
    case CTL_LIST_MSG_SET_IMAGE_LIST: {
        HFrameImageList images = static_cast<HFrameImageList>(const_cast<void*>(arg));
        if (list.images)
            HandleClose(list.images);
        // The list keeps a duplicate, so the caller's handle remains the caller's to close. A null
        // handle leaves the list without images.
        list.images = images ? HandleDuplicate(images) : nullptr;
        FrameInvalidate(list.frameId);
        break;
    }
    case CTL_LIST_MSG_SET_ITEM:
        SetItem(list, *static_cast<const CtlListItem*>(arg));
        break;
    case CTL_LIST_MSG_SET_TOP: {
        const uint32_t row = uint32_t(CtlArg(arg));
        ASSERTMSG(row < list.rows.size(), "index < m_rowArray.Count()");
        SetTop(list, row);
        break;
    }
    case CTL_LIST_MSG_ADD_SCROLL_CLASS: {
        const uint32_t scroll = FrameGetChild(list.frameId, SCROLL);
        ASSERTMSG(scroll, "scroll");
        FrameAddClass(scroll, reinterpret_cast<FrameProc>(const_cast<void*>(arg)), 0);
        break;
    }
    case CTL_LIST_MSG_SET_SELECTION: {
        const uint32_t row = uint32_t(CtlArg(arg));
        ASSERTMSG(row == LIST_NONE || row < list.rows.size(),
                  "index == (unsigned)-1 || index < m_rowArray.Count()");
        // Setting the selection by message raises no notification, unlike a change made by mouse
        // or keyboard.
        SetSelection(list, row, false);
        break;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
        FrameAddTextMsg(list.frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    case CTL_LIST_MSG_DRAW_DISABLED:
    case CTL_LIST_MSG_DRAW_SELECTED: {
        // The selected and disabled forms put a fixed colour in place of the caller's, whereas the
        // plain form passes the message on as it is.
        const FrameTextMsg* msg = static_cast<const FrameTextMsg*>(arg);
        FrameAddText(list.frameId, msg->text, msg->count, &msg->rect, msg->layoutFlags,
                     FRAME_TEXT_STYLE_DEFAULT, msg->effects,
                     hdr->msgId == CTL_LIST_MSG_DRAW_SELECTED ? SELECTED_COLOR : DISABLED_COLOR,
                     nullptr, nullptr, 6);
        break;
    }
    }
    return true;
}

// False when the message was answered and must not go further.
bool Handle(List& list, const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    // Ids from FRAME_MSG_EX upward are the control's own; lower ones come from the frame system.
    if (hdr->msgId >= FRAME_MSG_EX)
        return HandleOwnMsg(list, hdr, arg, out, result);
    return HandleFrameMsg(list, hdr, arg);
}

} // namespace

// The frame procedure. The List lives in the frame's slot from create to destroy; a message
// without one, or one that Handle lets through, ends in FrameDefProc.
uint32_t CtlListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<const CtlListCreate*>(
                        static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_DESTROY:
        if (List* list = CtlSlotGet<List>(hdr)) {
            const uint32_t frameId = hdr->frameId;
            for (uint32_t row = 0; row < list->rows.size(); ++row) {
                // Rows that still carry a value or data are announced before the list goes. They
                // stay in place during the loop, so handlers can read them, and the slot is
                // checked after each in case the list went meanwhile.
                if (HoldsValue(list->rows[row]))
                    FrameNotify(frameId, CTL_LIST_NOTIFY_REMOVING, row, 0);
                if (!CtlSlotGet<List>(hdr))
                    break;
            }
        }
        CtlSlotDestroy<List>(hdr);
        return 0;
    default:
        if (List* list = CtlSlotGet<List>(hdr)) {
            uint32_t result = 0;
            if (!Handle(*list, hdr, arg, out, &result))
                return result;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Expects one item per column. The first item's index sets the position.
void CtlListInsertRow(uint32_t frameId, const CtlListItem* cells) {
    FrameSendMsg(frameId, CTL_LIST_MSG_INSERT, cells, nullptr);
}

void CtlListClear(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_LIST_MSG_CLEAR, nullptr, nullptr);
}

// LIST_NONE as the row removes the selected one.
void CtlListRemoveRow(uint32_t frameId, uint32_t row) {
    FrameSendMsg(frameId, CTL_LIST_MSG_REMOVE, CtlValueArg(row), nullptr);
}

// The item gives the column and the fields to compare, and its index receives the result,
// LIST_NONE if no row matches.
uint32_t CtlListFindRow(uint32_t frameId, CtlListItem* item) {
    FrameSendMsg(frameId, CTL_LIST_MSG_FIND, nullptr, item);
    return item->index;
}

// Returns LIST_NONE for a point outside the cells. The column may be null if it is not wanted.
uint32_t CtlListHitTest(uint32_t frameId, FramePoint point, uint32_t* column) {
    uint32_t row = LIST_NONE;
    uint32_t col = LIST_NONE;
    CtlListHitMsg msg = {point, &row, &col};
    FrameSendMsg(frameId, CTL_LIST_MSG_HIT_TEST, &msg, nullptr);
    if (column)
        *column = col;
    return row;
}

void CtlListGetItem(uint32_t frameId, CtlListItem* item) {
    FrameSendMsg(frameId, CTL_LIST_MSG_GET_ITEM, nullptr, item);
}

uint32_t CtlListGetCount(uint32_t frameId) {
    return FrameSendMsg(frameId, CTL_LIST_MSG_GET_COUNT, nullptr, nullptr);
}

// Counts scrolled data rows and leaves out the header, so it is not a row index when there is one.
// CtlListGetSelection does return a row index that counts the header.
uint32_t CtlListGetTop(uint32_t frameId) {
    return FrameSendMsg(frameId, CTL_LIST_MSG_GET_TOP, nullptr, nullptr);
}

uint32_t CtlListGetSelection(uint32_t frameId) {
    return FrameSendMsg(frameId, CTL_LIST_MSG_GET_SELECTION, nullptr, nullptr);
}

// The destination is the index the row has after the move. Neither index may be the header.
void CtlListMoveRow(uint32_t frameId, uint32_t srcIndex, uint32_t dstIndex) {
    CtlListMoveMsg msg = {srcIndex, dstIndex};
    FrameSendMsg(frameId, CTL_LIST_MSG_MOVE, &msg, nullptr);
}

void CtlListSetImageList(uint32_t frameId, HFrameImageList list) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SET_IMAGE_LIST, list, nullptr);
}

void CtlListSetItem(uint32_t frameId, const CtlListItem* item) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SET_ITEM, item, nullptr);
}

// The row is counted without the header and is clamped so that the window stays filled at the end
// of the list.
void CtlListSetTop(uint32_t frameId, uint32_t row) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SET_TOP, CtlValueArg(row), nullptr);
}

// LIST_NONE clears the selection, and so does a disabled row. A newly selected row is scrolled
// into view.
void CtlListSetSelection(uint32_t frameId, uint32_t row) {
    FrameSendMsg(frameId, CTL_LIST_MSG_SET_SELECTION, CtlValueArg(row), nullptr);
}
