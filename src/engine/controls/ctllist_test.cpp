/*
 * Drives a list control through its public calls and simulated input, then checks the rows, the
 * selection, the scroll position, the drawing and the notices its parent receives. The fixture
 * puts each list at one fixed place on the screen, and Notes reads and empties the shared notice
 * log, so an expectation covers what happened since the last read. Row text goes in coded and
 * reads back in brackets only after AnswerDecodes, which is why that call stands between an insert
 * and a text check. Painting and layout are checked after Step. Many tests are one running
 * sequence, where each check starts from the state the previous one left.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctllist_test {

namespace {

using namespace ctltest;

constexpr uint32_t NONE = CTL_LIST_INDEX_NULL;
constexpr float LEFT = 100;
constexpr float BOTTOM = 100;
constexpr float WIDTH = 300;

// FIELD_FLAGS joins the mask only for nonzero flags, so a plain row is inserted without mentioning
// flags at all. The item holds the caller's pointer, so the text must outlive its use.
CtlListItem TextItem(const char16_t* coded, uint32_t flags = 0) {
    CtlListItem item = {};
    item.fieldMask = CtlListItem::FIELD_TEXT | (flags ? CtlListItem::FIELD_FLAGS : 0);
    item.text = coded;
    item.flags = flags;
    return item;
}

class CtlList : public ControlTest {
protected:
    // Each call makes a new parent and overwrites m_parent and m_height, so the helpers that use
    // them describe the latest list only. The create block is passed by address.
    uint32_t MakeList(uint32_t styles = 0, float height = 200,
                      const CtlListCreate* create = nullptr) {
        m_parent = MakeParent();
        m_height = height;
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlListProc,
                                  reinterpret_cast<uintptr_t>(create), nullptr);
        FrameSetRect(id, {LEFT, BOTTOM}, {WIDTH, height});
        return id;
    }
    // Rows of one column, decoded and placed.
    uint32_t MakeFilled(std::vector<const char16_t*> texts, uint32_t styles = 0,
                        float height = 200) {
        uint32_t list = MakeList(styles, height);
        for (const char16_t* text : texts) {
            CtlListItem item = TextItem(text);
            CtlListInsertRow(list, &item);
        }
        // The decodes and the first step run before the log is emptied, so a test starts with
        // settled rows and sees only the notices it causes itself.
        AnswerDecodes();
        Step();
        m_notes.clear();
        return list;
    }
    // The screen point in the middle of a row that shows at position slot from the top.
    FramePoint RowPoint(uint32_t list, uint32_t slot) {
        const float h = FrameGetFontHeight(list);
        // Screen y grows upward and rows stack down from the top edge. With a height of 200 and
        // rows 20 high, slot 1 gives 100 + 200 - 20 * 1.5 = 270, the middle of the band from 260
        // to 280. This holds for rows one font height tall.
        return {LEFT + 20, BOTTOM + m_height - h * (float(slot) + 0.5f)};
    }
    // Returns the id and first parameter of one child's notices in order. The whole log is
    // emptied, including notices from other children, so a second call straight after finds
    // nothing.
    std::vector<std::pair<uint32_t, uintptr_t>> Notes(uint32_t child) {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : m_notes) {
            if (n.child == child)
                out.push_back({n.id, n.param1});
        }
        m_notes.clear();
        return out;
    }
    std::u16string TextOf(uint32_t list, uint32_t row) {
        // Starts as a question mark, so a read that writes nothing cannot pass for an empty text.
        char16_t buffer[32] = {u'?'};
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_TEXT;
        item.index = row;
        item.textCapacity = 32;
        item.textBuffer = buffer;
        CtlListGetItem(list, &item);
        // The control reports a missing row by setting the index to NONE, so the index is looked
        // at before the buffer.
        return item.index == NONE ? u"<none>" : std::u16string(buffer);
    }
    uint32_t m_parent = 0;
    float m_height = 200;
};

using NoteList = std::vector<std::pair<uint32_t, uintptr_t>>;

TEST_F(CtlList, CellsKeepTheirFieldsAndTextArrivesDecoded) {
    uint32_t list = MakeList();
    uint32_t images[3] = {4, 5, 6};
    uint8_t data[4] = {1, 2, 3, 4};
    CtlListItem item = TextItem(u"a");
    item.fieldMask |=
        CtlListItem::FIELD_VALUE | CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA;
    item.value = 77;
    item.imageCount = 3;
    item.images = images;
    item.dataBytes = 4;
    item.data = data;
    CtlListInsertRow(list, &item);
    EXPECT_EQ(TextOf(list, 0), u"") << "empty until decoded";
    AnswerDecodes();
    EXPECT_EQ(TextOf(list, 0), u"[a]");
    EXPECT_EQ(TextOf(list, 5), u"<none>") << "a row that does not exist reads as row -1";

    uint32_t imagesOut[8] = {};
    uint8_t dataOut[8] = {};
    CtlListItem read = {};
    read.fieldMask = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_IMAGES | CtlListItem::FIELD_DATA;
    read.index = 0;
    // The two counts err in opposite directions: room for 8 images where the cell holds 3, and
    // room for 2 data bytes where it holds 4. The untouched third byte of dataOut shows that the
    // copy stops at the reader's limit.
    read.imageCount = 8;
    read.images = imagesOut;
    read.dataBytes = 2;
    read.data = dataOut;
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.value, 77u);
    EXPECT_EQ(read.imageCount, 3u) << "counts are lowered to what the cell holds";
    EXPECT_EQ(imagesOut[2], 6u);
    EXPECT_EQ(read.dataBytes, 2u) << "and never raised past what the reader gave";
    EXPECT_EQ(dataOut[1], 2);
    EXPECT_EQ(dataOut[2], 0);

    CtlListItem set = {};
    set.fieldMask = CtlListItem::FIELD_TEXT;
    set.text = u"b";
    set.index = 0;
    CtlListSetItem(list, &set);
    AnswerDecodes();
    EXPECT_EQ(TextOf(list, 0), u"[b]");
    read.fieldMask = CtlListItem::FIELD_VALUE;
    // Preset to a wrong value, so the 77 below must have come from the list.
    read.value = 1;
    CtlListGetItem(list, &read);
    EXPECT_EQ(read.value, 77u) << "fields the new mask leaves out keep their stored value";
    // The item still carries its other fields from the first insert; only the position and the
    // text change. The row that reads [b] moves down to 1.
    item.fieldMask |= CtlListItem::FIELD_INDEX;
    item.index = 0;
    item.text = u"first";
    CtlListInsertRow(list, &item);
    AnswerDecodes();
    EXPECT_EQ(TextOf(list, 0), u"[first]") << "inserted before row 0";
    EXPECT_EQ(TextOf(list, 1), u"[b]");
    EXPECT_EQ(CtlListGetCount(list), 2u);
}

TEST_F(CtlList, DisabledRowsAreNeverSelectedAndKeysReportTheSelection) {
    uint32_t list = MakeList();
    // Flag 1 disables a row, so only rows 0 and 2 can be selected.
    for (uint32_t flags : {0u, 1u, 0u, 1u}) {
        CtlListItem item = TextItem(u"x", flags);
        CtlListInsertRow(list, &item);
    }
    AnswerDecodes();
    Step();
    CtlListSetSelection(list, 1);
    EXPECT_EQ(CtlListGetSelection(list), NONE) << "a disabled row selects none";
    EXPECT_TRUE(Notes(list).empty()) << "setting the selection raises nothing";
    struct Case {
        uint32_t key;
        uint32_t selection;
    };
    // The cases run in order, each from the selection before it. The first Down goes from none to
    // 0, the second skips disabled row 1 to reach 2, and Up skips it again on the way back to 0.
    const Case cases[] = {
        {CTL_KEY_DOWN, 0}, {CTL_KEY_DOWN, 2}, {CTL_KEY_RIGHT, 2}, // no selectable row after 2
        {CTL_KEY_UP, 0},   {CTL_KEY_LEFT, 0}, {CTL_KEY_SPACE, 0}, // other keys report too
    };
    FrameSetFocus(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(c.key);
        EXPECT_EQ(CtlListGetSelection(list), c.selection);
        // The exact comparison demands one notice per key, even where the selection did not
        // change.
        EXPECT_EQ(Notes(list), (NoteList{{CTL_LIST_NOTIFY_SELECTION, c.selection}}));
    }
    CtlListSetSelection(list, NONE);
    // Row 3 is the last row but is disabled, so the search goes on to row 2.
    Key(CTL_KEY_UP);
    EXPECT_EQ(CtlListGetSelection(list), 2u) << "from none, Up searches from the last row";

    uint32_t fixed = MakeFilled({u"a", u"b"}, CTL_LIST_STYLE_NO_SELECT);
    FrameSetFocus(fixed);
    Key(CTL_KEY_DOWN);
    Click(RowPoint(fixed, 1).x, RowPoint(fixed, 1).y);
    EXPECT_EQ(CtlListGetSelection(fixed), NONE) << "a list without selection never selects";
}

TEST_F(CtlList, RemovingAndInsertingRowsMovesTheSelection) {
    uint32_t list = MakeList();
    for (uint32_t value : {10u, 11u, 12u, 13u}) {
        // Gives four rows: 10, a disabled 11, one whose value is left out of the mask, and 13.
        // Only rows that hold a value raise a removal notice, so the third row tests the silent
        // case.
        CtlListItem item = TextItem(u"x", value == 11 ? 1 : 0);
        item.fieldMask |= value == 12 ? 0 : CtlListItem::FIELD_VALUE;
        item.value = value;
        CtlListInsertRow(list, &item);
    }
    AnswerDecodes();
    CtlListSetSelection(list, 3);
    // NONE as the row number removes the last row, here row 3. The removal notice comes before the
    // selection notice, and each carries a row number.
    CtlListRemoveRow(list, NONE);
    EXPECT_EQ(Notes(list),
              (NoteList{{CTL_LIST_NOTIFY_REMOVING, 3}, {CTL_LIST_NOTIFY_SELECTION, 2}}))
        << "the removed last row hands the selection to the new last selectable row";
    CtlListRemoveRow(list, 2);
    EXPECT_EQ(Notes(list), (NoteList{{CTL_LIST_NOTIFY_SELECTION, 0}}))
        << "no value, no removal notice; row 1 is disabled, so the nearest before it";
    CtlListItem item = TextItem(u"y");
    item.fieldMask |= CtlListItem::FIELD_INDEX;
    item.index = 0;
    CtlListInsertRow(list, &item);
    EXPECT_EQ(CtlListGetSelection(list), 1u) << "an insert at or before the selection moves it";
    // The removed row is y, which has no value, so neither a removal notice nor a selection notice
    // is due.
    CtlListRemoveRow(list, 0);
    EXPECT_EQ(CtlListGetSelection(list), 0u);
    EXPECT_TRUE(Notes(list).empty()) << "moving up behind a removal raises nothing";

    // Without FIELD_INDEX the stale index of 0 is ignored and both rows are appended.
    item.fieldMask &= ~CtlListItem::FIELD_INDEX;
    CtlListInsertRow(list, &item);
    CtlListInsertRow(list, &item);
    AnswerDecodes();
    // Rows: 10 (selected), 11 (disabled), y, y.
    CtlListMoveRow(list, 0, 3);
    EXPECT_EQ(CtlListGetSelection(list), 3u) << "the selection follows the moved row";
    // The rows are now 11, y, y, 10. Both ends of this move lie above the selection at 3, so it
    // stays, leaving y, 11, y, 10.
    CtlListMoveRow(list, 1, 0);
    EXPECT_EQ(CtlListGetSelection(list), 3u);
    // Moves the selected row itself, giving 10, y, 11, y with the selection at 0.
    CtlListMoveRow(list, 3, 0);
    EXPECT_EQ(CtlListGetSelection(list), 0u);
    // Row 11 goes from below the selection to above it, which pushes 10 from 0 to 1.
    CtlListMoveRow(list, 2, 0);
    EXPECT_EQ(CtlListGetSelection(list), 1u) << "a move across the selection shifts it";
    // Rows: 11, 10, y, y.
    FrameDestroy(list);
    // The log belongs to the fixture, so it can still be read after the list is gone. The two y
    // rows hold no value and are missing from it.
    EXPECT_EQ(Notes(list), (NoteList{{CTL_LIST_NOTIFY_REMOVING, 0}, {CTL_LIST_NOTIFY_REMOVING, 1}}))
        << "destruction tells about each row that held a value";
}

TEST_F(CtlList, FindSkipsTheHeaderAndUndecodedCells) {
    CtlListItem header[2] = {TextItem(u"name"), TextItem(u"v")};
    // Two columns take one fraction; the width arrays in these tests hold one entry fewer than
    // there are columns.
    const float widths[1] = {0.5f};
    CtlListCreate create = {2, widths, header};
    uint32_t list = MakeList(CTL_LIST_STYLE_HEADER, 200, &create);
    // The first body row repeats the header's text on purpose: finding row 1 and not row 0 proves
    // that the header was passed over.
    for (const char16_t* text : {u"name", u"b"}) {
        CtlListItem row[2] = {TextItem(text), TextItem(u"v")};
        row[1].column = 1;
        CtlListInsertRow(list, row);
    }
    CtlListItem find = {};
    find.fieldMask = CtlListItem::FIELD_TEXT;
    find.text = u"[name]";
    EXPECT_EQ(CtlListFindRow(list, &find), NONE) << "nothing decoded yet";
    AnswerDecodes();
    EXPECT_EQ(CtlListFindRow(list, &find), 1u) << "the header row is never found";
    find.text = u"[v]";
    find.column = 1;
    EXPECT_EQ(CtlListFindRow(list, &find), 1u);
    CtlListSetSelection(list, CTL_LIST_INDEX_HEADER);
    EXPECT_EQ(CtlListGetSelection(list), NONE) << "the header is never selected";
    // The header occupies row 0 and can be neither removed nor pushed down. A death test runs its
    // statement in a child process, so the list here stays intact for the next check.
    EXPECT_DEATH(CtlListRemoveRow(list, 0), "CTL_LIST_INDEX_HEADER");
    CtlListItem first[2] = {TextItem(u"a"), TextItem(u"b")};
    first[0].fieldMask |= CtlListItem::FIELD_INDEX;
    first[0].index = 0;
    EXPECT_DEATH(CtlListInsertRow(list, first), "insert == CTL_LIST_INDEX_HEADER");
}

TEST_F(CtlList, ColumnFractionsAreChecked) {
    // After 0.7 only 0.3 of the width remains, so 0.5 does not fit.
    const float tooWide[2] = {0.7f, 0.5f};
    CtlListCreate create = {3, tooWide, nullptr};
    EXPECT_DEATH(MakeList(0, 200, &create), "colWidth <= remainingWidth");
    const float negative[1] = {-0.5f};
    create = {2, negative, nullptr};
    EXPECT_DEATH(MakeList(0, 200, &create), "colWidth > -FLT_EPSILON");
    // A single column needs no widths, which leaves the missing header items as the reason for the
    // failure.
    create = {1, nullptr, nullptr};
    EXPECT_DEATH(MakeList(CTL_LIST_STYLE_HEADER, 200, &create), "create->headerItems");
}

TEST_F(CtlList, ScrollingByWheelStepsAndPages) {
    std::vector<const char16_t*> texts(30, u"row");
    // A placeholder height: the font height can be asked for only once the list exists, and the
    // list is then resized to exactly five rows.
    const float h0 = 10;
    uint32_t list = MakeFilled(texts, 0, h0);
    const float h = FrameGetFontHeight(list);
    FrameSetRect(list, {LEFT, BOTTOM}, {WIDTH, 5 * h});
    // FrameSetRect does not go through MakeList, so the fixture's height is updated by hand.
    m_height = 5 * h;
    Step();
    Step();
    uint32_t scroll = FrameGetChild(list, 0);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(CtlScrollGetPageSize(scroll), 5u) << "five rows fit";
    EXPECT_TRUE(FrameIsShown(scroll)) << "the bar shows while rows are hidden";
    // The range runs to the last row, 29, although the top row stops at 30 - 5 = 25.
    EXPECT_EQ(CtlScrollGetRange(scroll).max, 29);
    struct Case {
        uint32_t notify;
        uint32_t top;
    };
    // Starting from top 0: a step gives 1, a page adds 4 to give 5, a page back gives 1, a step
    // back gives 0, and another stays at 0. The requested position 99 is held to 25.
    const Case cases[] = {
        {CTL_SCROLL_NOTIFY_STEP_FORWARD, 1}, {CTL_SCROLL_NOTIFY_PAGE_FORWARD, 5},
        {CTL_SCROLL_NOTIFY_PAGE_BACK, 1},    {CTL_SCROLL_NOTIFY_STEP_BACK, 0},
        {CTL_SCROLL_NOTIFY_STEP_BACK, 0},    {CTL_SCROLL_NOTIFY_SET_POS, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notify);
        FrameNotify(scroll, c.notify, c.notify == CTL_SCROLL_NOTIFY_SET_POS ? 99 : 0, 0);
        EXPECT_EQ(CtlListGetTop(list), c.top) << "pages move by the visible rows less one";
        EXPECT_EQ(CtlScrollGetPos(scroll), int32_t(c.top));
        Step();
    }
    Wheel(1, LEFT + 10, BOTTOM + 10);
    EXPECT_EQ(CtlListGetTop(list), 24u) << "a positive wheel delta scrolls back";
    Wheel(-1, LEFT + 10, BOTTOM + 10);
    EXPECT_EQ(CtlListGetTop(list), 25u);
    CtlListSetSelection(list, 3);
    EXPECT_EQ(CtlListGetTop(list), 3u) << "a selection above the window becomes the top";
    // With row 3 on top, rows 3 to 7 show. Row 12 becomes the last of five, so the top is 12 - 4 =
    // 8.
    CtlListSetSelection(list, 12);
    EXPECT_EQ(CtlListGetTop(list), 8u) << "one below it becomes the last row shown";

    // This list gets the same rectangle as the first one, so the same wheel point now serves the
    // newer list.
    uint32_t bottom = MakeFilled(texts, CTL_LIST_STYLE_ORIGIN_BOTTOM, 5 * h);
    Step();
    Wheel(1, LEFT + 10, BOTTOM + 10);
    EXPECT_EQ(CtlListGetTop(bottom), 1u) << "stacked from the bottom, the wheel is reversed";
}

TEST_F(CtlList, PressSelectsAndReleaseActivates) {
    uint32_t list = MakeFilled({u"a", u"b", u"c"});
    FramePoint second = RowPoint(list, 1);
    Press(second.x, second.y);
    // Kept in a variable because reading the notices empties the log.
    const NoteList pressed = Notes(list);
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0], (std::pair<uint32_t, uintptr_t>{CTL_LIST_NOTIFY_SELECTION, 1}));
    EXPECT_EQ(pressed[1].first, CTL_LIST_NOTIFY_PRESS);
    EXPECT_EQ(CtlListGetSelection(list), 1u);
    Release(second.x, second.y);
    EXPECT_EQ(Notes(list).front().first, CTL_LIST_NOTIFY_ACTIVATE);
    // The message is built by hand to set the double-click mark, which Press has no argument for.
    // IFrameMouseDown takes the point as fractions of a 1024 by 768 screen, so x = 120 becomes
    // about 0.117.
    FrameMouseMsg twice = Mouse(0, second.x, second.y, 1);
    twice.doubleClick = 1;
    IFrameMouseDown(twice, second.x / 1024.0f, second.y / 768.0f);
    const NoteList doubled = Notes(list);
    ASSERT_EQ(doubled.size(), 2u);
    EXPECT_EQ(doubled[1].first, CTL_LIST_NOTIFY_DOUBLE_CLICK);
    Release(second.x, second.y);
    // Called only to drop the notices of the release, so that the press below the rows is judged
    // alone.
    Notes(list);
    FramePoint empty = RowPoint(list, 6);
    Press(empty.x, empty.y);
    EXPECT_TRUE(Notes(list).empty()) << "a press below the rows hits no cell";
    // The hit test takes a point relative to the list's lower left corner; one unit below the top
    // edge falls in row 0.
    EXPECT_EQ(CtlListHitTest(list, {20, m_height - 1}, nullptr), 0u);
}

TEST_F(CtlList, HoverEntersAndLeavesCells) {
    uint32_t list = MakeFilled({u"a", u"b"});
    FramePoint first = RowPoint(list, 0);
    FramePoint second = RowPoint(list, 1);
    MoveTo(first.x, first.y);
    // A move inside the same cell, which must not raise a second enter.
    MoveTo(first.x + 1, first.y);
    MoveTo(second.x, second.y);
    EXPECT_EQ(NotesOf(list),
              (std::vector<uint32_t>{CTL_LIST_NOTIFY_CELL_ENTER, CTL_LIST_NOTIFY_CELL_LEAVE,
                                     CTL_LIST_NOTIFY_CELL_ENTER}))
        << "one enter per cell";
}

TEST_F(CtlList, PaintDrawsTheShownRowsInTheirStyles) {
    uint32_t list = MakeList();
    FrameAddClass(list, ElementSpy, 0);
    Elements().clear();
    for (uint32_t flags : {0u, 0u, 1u}) {
        CtlListItem item = TextItem(flags ? u"off" : u"on", flags);
        CtlListInsertRow(list, &item);
    }
    AnswerDecodes();
    CtlListSetSelection(list, 1);
    // Emptied just before the step that paints, so that only this painting is examined.
    T().draws.clear();
    Step();
    std::vector<std::string> texts;
    for (const std::string& line : T().draws) {
        if (line.rfind("text", 0) == 0)
            texts.push_back(line.substr(line.find('\'')));
    }
    const FrameDrawElementMsg* highlight = nullptr;
    for (const FrameDrawElementMsg& e : Elements())
        highlight = e.element == 1 ? &e : highlight;
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("FFFFFFFF"), std::string::npos) << "a plain row: the style's colour";
    EXPECT_NE(texts[1].find("FFFFEAB8"), std::string::npos) << "the selected row";
    EXPECT_NE(texts[2].find("FFA0A0A0"), std::string::npos) << "a disabled row";
    ASSERT_TRUE(highlight) << "the selected row is covered by element 1";
    const float h = FrameGetFontHeight(list);
    EXPECT_EQ(highlight->layer, 4u);
    // Frame coordinates start at the bottom, so the row at position 1 spans from 200 - 2h up to
    // 200 - h.
    EXPECT_FLOAT_EQ(highlight->rect.y2, 200 - h) << "the second row from the top";
    EXPECT_FLOAT_EQ(highlight->rect.y1, 200 - 2 * h);
}

TEST_F(CtlList, OwnerCellsAreMeasuredAndBuiltByTheParent) {
    uint32_t list = MakeList(CTL_LIST_STYLE_OWNER_CELLS);
    std::vector<CtlListBuildNote> built;
    // The hook already in place is copied first and called at the end of the new one, so notices
    // are still recorded as before.
    Hook record = T().hooks[m_parent];
    T().hooks[m_parent] = [&, record](const FrameMsgHdr* hdr, const void* arg, void* out) {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_LIST_NOTIFY_MEASURE_CELL)
            reinterpret_cast<CtlListMeasureNote*>(n->param1)->size = {50, 30};
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_LIST_NOTIFY_BUILD_CELL) {
            // The first parameter is the address of a note owned by the list. The parent answers
            // by writing into it: a size when measuring, models when building.
            CtlListBuildNote* note = reinterpret_cast<CtlListBuildNote*>(n->param1);
            built.push_back(*note);
            note->models->push_back(FrameDrawGetOps()->colorQuad(note->rect, 0xFF00FF00, 0));
        }
        return record(hdr, arg, out);
    };
    for (uint32_t value : {1u, 2u}) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_VALUE;
        item.value = value;
        CtlListInsertRow(list, &item);
    }
    T().draws.clear();
    Step();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[1].row, 1u);
    // The measured height of 30 sets the rows, 200 to 170 and 170 to 140, while the measured width
    // of 50 does not narrow the cell from 300.
    EXPECT_EQ(Rect(built[0].rect), "0,170,300,200") << "rows as tall as the parent measured them";
    EXPECT_EQ(Rect(built[1].rect), "0,140,300,170");
    unsigned quads = 0;
    for (const std::string& line : T().draws)
        quads += line.find("FF00FF00") != std::string::npos;
    EXPECT_EQ(quads, 2u) << "the parent's models are shown";
    // Height 155 lies between 140 and 170, so hit testing uses the measured rows as well.
    EXPECT_EQ(CtlListHitTest(list, {10, 155}, nullptr), 1u);
}

} // namespace

} // namespace ctllist_test
