/*
 * Puts real rows under a test parent, sends them mouse input and messages, and checks the
 * notifications, draw lines and measured sizes that result. The tests act as the owner: a row asks
 * to be selected, and the test sends the select message itself. Row creation drops the draw lines
 * of the first paint, so later checks see what a change painted. The text comparison is tested on
 * its own first, and at the end through the sorting of a list.
 */
#include <algorithm>

#include "engine/controls/ctlint.h"
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctltextsel_test {

namespace {

using namespace ctltest;

class CtlTextSel : public ControlTest {
protected:
    // Rows share one parent, made on first use, and start with the same rectangle; a second row in
    // a test has to be moved before the mouse can reach it alone. Plain text is shown at once,
    // without waiting for a decoding.
    uint32_t MakeRow(uint32_t styles, const char16_t* plain = u"row") {
        if (!m_parent)
            m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlTextSelectableProc, 0, nullptr);
        FrameSetRect(id, {0, 0}, {200, 20});
        FrameSendMsg(id, CTL_TEXTSEL_MSG_SET_PLAIN, plain, nullptr);
        Step();
        T().draws.clear();
        return id;
    }
    std::vector<std::string> Draws(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& line : T().draws) {
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        }
        // Drops the whole list, not just the lines returned: asking for text loses the fills of
        // the same paint, so another kind needs a fresh paint.
        T().draws.clear();
        return out;
    }
    uint32_t m_parent = 0;
};

// In "x5y" against "x05y" both numbers are 5, so different texts can compare as equal.
TEST(CtlTextSelCompare, NumbersCompareByValueButLettersDecideFirst) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int32_t result;
    } cases[] = {
        {u"item2", u"item10", -1},
        {u"item10", u"item2", 1},
        {u"a10b", u"a9c", -1}, // b before c decides before 10 against 9
        {u"a9c", u"a10b", 1},
        {u"a10", u"a9", 1},
        {u"same", u"same", 0},
        {u"ab", u"abc", -1},
        {u"010", u"9", -1},  // octal 8
        {u"0x10", u"15", 1}, // hexadecimal 16
        {u"x5y", u"x05y", 0},
        {u"99999999999999999999999999", u"1", 1}, // saturates, never wraps
        {u"", u"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CtlTextSelectableCompareText(c.a, c.b), c.result)
            << Narrow(c.a) << " against " << Narrow(c.b);
}

TEST_F(CtlTextSel, AsksItsOwnerToSelectAndReportsActivation) {
    uint32_t row = MakeRow(0);
    // Without the release style both notifications come from the press; the release adds none.
    Click(10, 10);
    EXPECT_EQ(NotesOf(row),
              (std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_SELECT, CTL_TEXTSEL_NOTIFY_ACTIVATED}));
    EXPECT_EQ(CtlTextSelectableIsSelected(row), 0u) << "it never selects itself";
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    EXPECT_EQ(CtlTextSelectableIsSelected(row), 1u);
    Click(10, 10);
    EXPECT_EQ(NotesOf(row), std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_ACTIVATED});
    EXPECT_DEATH(FrameSendMsg(row, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr), "!m_selected");

    // Disabling leaves the row selected, as no deselect message follows. That is why making it
    // unselectable further down asks a second time.
    FrameEnable(row, 0);
    EXPECT_EQ(NotesOf(row), std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_DESELECT})
        << "disabled while selected";
    FrameEnable(row, 1);
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_SELECTABLE, CtlValueArg(0), nullptr);
    EXPECT_EQ(NotesOf(row), std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_DESELECT});
    FrameSendMsg(row, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr);
    Click(10, 10);
    EXPECT_TRUE(NotesOf(row).empty()) << "an unselectable row asks nothing";
    EXPECT_DEATH(FrameSendMsg(row, CTL_TEXTSEL_MSG_DESELECT, nullptr, nullptr), "m_selected");

    uint32_t onRelease = MakeRow(CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE);
    // Moved clear of the first row, so the press at y 110 lands on this one.
    FrameSetRect(onRelease, {0, 100}, {200, 20});
    Step();
    Press(10, 110);
    EXPECT_EQ(NotesOf(onRelease), std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_SELECT});
    Release(10, 110);
    EXPECT_EQ(NotesOf(onRelease), std::vector<uint32_t>{CTL_TEXTSEL_NOTIFY_ACTIVATED});
}

TEST_F(CtlTextSel, DrawsNumberTextAndBackground) {
    uint32_t row = MakeRow(0, u"name");
    CtlTextSelectableSetNumber(row, 42, 30);
    Step();
    std::vector<std::string> texts = Draws("text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("'42' h"), std::string::npos);
    EXPECT_NE(texts[0].find(" at 0,"), std::string::npos);
    EXPECT_NE(texts[1].find("'name' h"), std::string::npos);
    EXPECT_NE(texts[1].find(" at 30,"), std::string::npos) << "after the number column";
    FramePoint size = FrameMeasure(row, {500, 100});
    FrameRectF room = {0, 0, 500, 100};
    // FrameMeasure includes the insets while FrameMeasureText does not, hence the 2 on top of the
    // column's 30 and the text.
    EXPECT_FLOAT_EQ(size.x, 30 + FrameMeasureText(row, u"name", -1, &room, 0, -1, 0, nullptr).x + 2)
        << "number column, text and the insets of one unit on either side";

    // Selecting repaints the row, which brings the fill that the earlier request for text lines
    // had no use for.
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SELECT, nullptr, nullptr);
    Step();
    std::vector<std::string> quads = Draws("quad");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NE(quads[0].find("0,0,198,18 FF808080"), std::string::npos)
        << "the selected row's client area, inside its insets: " << quads[0];

    FrameEnable(row, 0);
    Step();
    for (const std::string& line : Draws("text"))
        EXPECT_NE(line.find("FF808080"), std::string::npos) << "disabled text: " << line;

    // The row still holds this plain text, so the message returns before anything is invalidated
    // and the step paints no text.
    FrameSendMsg(row, CTL_TEXTSEL_MSG_SET_PLAIN, u"name", nullptr);
    Step();
    EXPECT_TRUE(Draws("text").empty()) << "the same text again changes nothing";
    std::u16string text;
    CtlTextSelectableGetText(row, &text);
    EXPECT_EQ(text, u"name");
}

TEST_F(CtlTextSel, ListsSortRowsByTheirText) {
    m_parent = MakeParent();
    uint32_t list = FrameCreate(m_parent, 0, 1, CtlFrameListProc, 0, nullptr);
    CtlFrameListSetSortFunc(list, CtlTextSelectableCompare);
    // The index serves as child code, so item10 is 0, item2 is 1 and item1 is 2. Sorting by value
    // gives item1, item2, item10, which reads back as 2, 1, 0; a plain character comparison would
    // put item10 before item2.
    const char16_t* names[] = {u"item10", u"item2", u"item1"};
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t item = CtlFrameListAddItem(list, 0, i, CtlTextSelectableProc, 0);
        FrameSendMsg(item, CTL_TEXTSEL_MSG_SET_PLAIN, names[i], nullptr);
    }
    CtlFrameListSort(list);
    std::vector<uint32_t> codes;
    for (uint32_t c = FrameGetRelation(list, 1, 0); c; c = FrameGetRelation(list, 5, c))
        codes.push_back(FrameGetChildCode(c));
    EXPECT_EQ(codes, (std::vector<uint32_t>{2, 1, 0}));
}

} // namespace

} // namespace ctltextsel_test
