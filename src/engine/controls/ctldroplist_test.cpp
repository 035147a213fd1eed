/*
 * Drives the drop list control through its calls, through keys and through the mouse, then checks
 * selection, texts, notifications and drawn quads. Item strings go in coded and stay pending in
 * the shared test state until AnswerPlain hands each one back as its own decoded text, so a test
 * chooses when its items become readable. Step advances the frames, and NotesOf gives the
 * notifications of one list. Order matters throughout: a list is made, its decodes are answered,
 * and a step comes before anything that relies on layout or drawing.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctldroplist_test {

namespace {

using namespace ctltest;

constexpr uint32_t NONE = CTL_DROPLIST_INDEX_NULL;
constexpr uint32_t KEY_A = 65;
constexpr uint32_t KEY_B = 66;

// Every pending decode answered with the coded text as it stands.
void AnswerPlain() {
    // Both lists are copied and emptied before the first callback runs, so a callback that asks
    // for another decode adds to the fresh lists instead of the ones being walked.
    auto decodes = T().decodes;
    auto coded = T().coded;
    T().decodes.clear();
    T().coded.clear();
    for (size_t i = 0; i < decodes.size(); ++i)
        decodes[i].first(decodes[i].second, coded[i].c_str());
}

// Any positive answer means a goes after b. Equal texts give 0, and the item values are ignored.
int ByText(const char16_t* a, uint32_t, const char16_t* b, uint32_t) {
    return std::u16string(a) > std::u16string(b) ? 1 : 0;
}

class CtlDropList : public ControlTest {
protected:
    // Items given at creation (coded strings ended by an empty one), placed at x, y.
    uint32_t MakeDrop(const char16_t* strings, uint32_t styles = 0, float y = 300) {
        // A new parent for each list. A test that makes a second list overwrites m_parent and m_y.
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlDropListProc,
                                  reinterpret_cast<uintptr_t>(strings), nullptr);
        // With the default y the control covers 100 to 300 across and 300 to 320 up, so the mouse
        // tests press at (150, 310).
        FrameSetRect(id, {100, y}, {200, 20});
        m_y = y;
        return id;
    }
    std::u16string TextOf(uint32_t drop, uint32_t index) {
        // The question mark tells a buffer that was never written from an item whose text is
        // empty.
        char16_t buffer[16] = {u'?'};
        CtlDropListGetItemText(drop, index, 16, buffer);
        return buffer;
    }
    std::vector<uint32_t> Ids(uint32_t drop) { return NotesOf(drop); }
    uint32_t m_parent = 0;
    float m_y = 300;
};

TEST_F(CtlDropList, ItemsShowOnceDecodedAndKeepTheirValues) {
    // The literal's own terminator follows the last \0 and forms the empty string that ends the
    // list.
    uint32_t drop = MakeDrop(u"one\0two\0");
    EXPECT_EQ(CtlDropListGetCount(drop), 2u);
    EXPECT_EQ(CtlDropListGetSelection(drop), 0u) << "created with items: the first is selected";
    EXPECT_EQ(TextOf(drop, 0), u"") << "empty until decoded";
    // Measured before the decode, as the baseline for the width check after AnswerPlain.
    const float undecoded = FrameMeasure(drop, {500, 500}).x;
    T().draws.clear();
    Step();
    for (const std::string& line : T().draws)
        EXPECT_NE(line.rfind("text", 0), 0u) << "an undecoded selection is not painted: " << line;
    AnswerPlain();
    EXPECT_EQ(TextOf(drop, 1), u"two");
    EXPECT_GT(FrameMeasure(drop, {500, 500}).x, undecoded) << "undecoded items took no width";
    CtlDropListAddItem(drop, u"three", 7);
    CtlDropListSetItemValue(drop, NONE, 9);
    EXPECT_EQ(CtlDropListGetItemValue(drop, 2), 9u) << "-1 addresses the last item";
    CtlDropListSetSelection(drop, NONE);
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u) << "-1 selects the last item";
    EXPECT_TRUE(Ids(drop).empty()) << "setting the selection raises nothing";
    // With three items, index 3 is the first one out of range.
    EXPECT_DEATH(CtlDropListGetItemText(drop, 3, 16, nullptr), "index < m_count");
    CtlDropListClear(drop);
    EXPECT_EQ(CtlDropListGetCount(drop), 0u);
    CtlDropListSetSelection(drop, NONE);
    EXPECT_EQ(CtlDropListGetSelection(drop), NONE) << "-1 on an empty list selects none";
}

TEST_F(CtlDropList, KeysOpenMoveAndClose) {
    uint32_t drop = MakeDrop(u"a\0b\0c\0");
    AnswerPlain();
    FrameSetFocus(drop);
    struct Case {
        uint32_t key;
        bool open;
        uint32_t selection;
        std::vector<uint32_t> notes;
    };
    // The rows run on one list, so each starts from the open state and selection the row before
    // left behind.
    const Case cases[] = {
        {CTL_KEY_UP, false, 0, {}},                               // closed: not consumed
        {CTL_KEY_DOWN, true, 0, {CTL_DROPLIST_NOTIFY_OPENED}},    // opens, keeps the selection
        {CTL_KEY_DOWN, true, 1, {CTL_DROPLIST_NOTIFY_CHANGED}},   // then moves
        {CTL_KEY_RIGHT, true, 2, {CTL_DROPLIST_NOTIFY_CHANGED}},  //
        {CTL_KEY_DOWN, true, 2, {}},                              // not past the last
        {CTL_KEY_LEFT, true, 1, {CTL_DROPLIST_NOTIFY_CHANGED}},   //
        {CTL_KEY_ENTER, false, 1, {CTL_DROPLIST_NOTIFY_CLOSED}},  //
        {CTL_KEY_RIGHT, true, 1, {CTL_DROPLIST_NOTIFY_OPENED}},   //
        {CTL_KEY_ESCAPE, false, 1, {CTL_DROPLIST_NOTIFY_CLOSED}}, // the ephemeral list closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(c.key);
        EXPECT_EQ(CtlDropListIsOpen(drop), c.open);
        EXPECT_EQ(CtlDropListGetSelection(drop), c.selection);
        EXPECT_EQ(Ids(drop), c.notes);
    }
    uint32_t empty = MakeDrop(u"");
    EXPECT_EQ(CtlDropListGetSelection(empty), NONE);
    FrameSetFocus(empty);
    CtlDropListOpen(empty);
    Key(CTL_KEY_UP);
    EXPECT_EQ(CtlDropListGetSelection(empty), NONE) << "Up on an open empty list selects nothing";
}

TEST_F(CtlDropList, TypeAheadFindsThePrefixUntilAPause) {
    uint32_t drop = MakeDrop(u"cherry\0Abacus\0about\0bread\0", CTL_STYLE_TABSTOP);
    AnswerPlain();
    FrameSetFocus(drop);
    Key(CTL_KEY_DOWN);
    // Discards the note of opening, so the check at the end sees type-ahead changes alone.
    Ids(drop);
    Key(KEY_A);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u) << "the first item starting with a, any case";
    Key(KEY_B);
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u) << "ab still matches Abacus first";
    Key(KEY_B); // "abb" matches nothing: the selection stays
    EXPECT_EQ(CtlDropListGetSelection(drop), 1u);
    Step(1100);
    Key(KEY_B);
    EXPECT_EQ(CtlDropListGetSelection(drop), 3u) << "after a second's pause a new search starts";
    // Two changes for four keys: 0 to 1 on the first A, then 1 to 3 after the pause. Staying on
    // the same item or finding no match raises nothing.
    EXPECT_EQ(Ids(drop),
              (std::vector<uint32_t>{CTL_DROPLIST_NOTIFY_CHANGED, CTL_DROPLIST_NOTIFY_CHANGED}));

    uint32_t plain = MakeDrop(u"abc\0");
    AnswerPlain();
    FrameSetFocus(plain);
    CtlDropListOpen(plain);
    Key(KEY_A);
    EXPECT_TRUE(Ids(plain).empty()) << "without the tab-stop style there is no type-ahead";
}

TEST_F(CtlDropList, MouseOpensPicksAndClosesTheList) {
    uint32_t drop = MakeDrop(u"a\0b\0c\0");
    AnswerPlain();
    Step();
    Press(150, 310);
    EXPECT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(Ids(drop), std::vector<uint32_t>{CTL_DROPLIST_NOTIFY_OPENED});
    // Decodes still pending once the list is open are answered between two steps, so the second
    // step works with the texts in place.
    Step();
    AnswerPlain();
    Step();
    Release(150, 310);
    EXPECT_TRUE(CtlDropListIsOpen(drop)) << "a release over the control keeps the list open";
    uint32_t list = FrameGetChild(drop, CTL_DROPLIST_LIST);
    const FrameRectF rect = FrameGetScreenRect(list);
    const float font = FrameGetFontHeight(list);
    EXPECT_FLOAT_EQ(rect.y2, 300) << "the list hangs below the control";
    EXPECT_FLOAT_EQ(rect.y2 - rect.y1, 3 * font);
    // Rows are one font height each, counted down from the list's top at 300, so 2.5 rows down is
    // the middle of the third item.
    Click(150, 300 - 2.5f * font);
    EXPECT_FALSE(CtlDropListIsOpen(drop));
    EXPECT_EQ(CtlDropListGetSelection(drop), 2u);
    EXPECT_EQ(Ids(drop),
              (std::vector<uint32_t>{CTL_DROPLIST_NOTIFY_CHANGED, CTL_DROPLIST_NOTIFY_CLOSED}));

    // At y 10 the control covers 10 to 30, and two rows do not fit in the 10 units beneath it.
    uint32_t low = MakeDrop(u"a\0b\0", 0, 10);
    AnswerPlain();
    CtlDropListOpen(low);
    Step();
    AnswerPlain();
    Step();
    const FrameRectF above = FrameGetScreenRect(FrameGetChild(low, CTL_DROPLIST_LIST));
    EXPECT_FLOAT_EQ(above.y1, 30) << "with no room below the list opens above";
}

TEST_F(CtlDropList, SortingAndTheBoxColours) {
    uint32_t drop = MakeDrop(u"pear\0apple\0fig\0");
    // Set while all three items are still coded, so the order checked below has to come from
    // sorting as they decode.
    CtlDropListSetSortFunc(drop, ByText);
    AnswerPlain();
    const std::vector<std::u16string> sorted = {TextOf(drop, 0), TextOf(drop, 1), TextOf(drop, 2)};
    EXPECT_EQ(sorted, (std::vector<std::u16string>{u"apple", u"fig", u"pear"}));
    CtlDropListAddItem(drop, u"date", 0);
    EXPECT_EQ(TextOf(drop, 3), u"") << "an undecoded item waits at the end";
    AnswerPlain();
    EXPECT_EQ(TextOf(drop, 1), u"date");
    T().draws.clear();
    Step();
    std::vector<std::string> quads;
    for (const std::string& line : T().draws) {
        // Skips the five characters of "quad " and drops the field after them, which leaves the
        // rectangle, the colour and the sort value to compare.
        if (line.rfind("quad", 0) == 0)
            quads.push_back(line.substr(line.find(' ', 5) + 1));
    }
    const std::vector<std::string> closed = {"0,0,180,20 FF202020 sort 0",
                                             "180,0,200,20 FF404040 sort 0"};
    EXPECT_EQ(quads, closed) << "the text box and a square arrow as high as the control";
}

} // namespace

} // namespace ctldroplist_test
