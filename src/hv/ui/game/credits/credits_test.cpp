/*
 * Tests the credits at two levels: a single category built from a hand-made row, and the whole
 * window fed from the credits table. Category tests create the frame, answer its pending text
 * decodes by hand, then measure and lay it out before reading lines by child code. Window tests
 * send a chapter, step the frames and either advance the simulated clock for the roll or notify a
 * new choice for the browser.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constworld.h"
#include "hv/ui/game/credits/creditsapi.h"
#include "hv/ui/game/score/scoretest.h"

namespace {

using namespace scoretest;

constexpr uint32_t NONE = CREDITS_TEXT_NONE;
// The four ids must differ, since Answer tells the texts apart by their encoded id.
constexpr uint32_t HEADING = 58000;
constexpr uint32_t SUBHEADING = 58001;
constexpr uint32_t SINGLE = 58002;
constexpr uint32_t DOUBLE = 58003;

// Answers every pending decode of the texts given, by text id.
void Answer(const std::map<uint32_t, std::u16string>& texts) {
    std::map<std::u16string, std::u16string> byCoded;
    for (const auto& [id, text] : texts)
        byCoded[TextEncode(id)] = text;
    // Works on copies and empties the queues first, so a decode requested from within a callback
    // stays queued for the next Answer instead of disturbing this loop.
    auto decodes = frtest::T().decodes;
    auto coded = frtest::T().coded;
    frtest::T().decodes.clear();
    frtest::T().coded.clear();
    for (size_t i = 0; i < decodes.size(); ++i) {
        // The two queues run in parallel: coded[i] is the text that decodes[i] waits for. A
        // request with no matching text gets no callback and is gone from the queue.
        const auto found = byCoded.find(coded[i]);
        if (found != byCoded.end())
            decodes[i].first(decodes[i].second, found->second.c_str());
    }
}

class CreditsTest : public ScoreTest {
protected:
    void SetUp() override {
        ScoreTest::SetUp();
        m_parent = MakeParent();
    }
    uint32_t Category(const ConstKeyedTextRow& row,
                      const std::map<uint32_t, std::u16string>& texts) {
        // The frame receives a pointer to the row, so the row is kept in the fixture rather than
        // in a temporary.
        m_row = row;
        m_category = FrameCreate(m_parent, 0, 7, CreditsCategoryProc,
                                 reinterpret_cast<uintptr_t>(&m_row), nullptr);
        Answer(texts);
        // Measured only after the answers, because the name lines do not exist before them. The
        // width is fixed at 400, which puts the middle at 200 for the position checks.
        FrameSetRect(m_category, {0, 0}, {400, FrameMeasure(m_category, {400, 768}).y});
        Step();
        return m_category;
    }
    uint32_t Line(uint32_t code) { return FrameGetChild(m_category, code); }
    // Collects lines until the first missing code, so a gap in the codes would show up as missing
    // names.
    std::vector<std::u16string> Names(uint32_t first, uint32_t term) {
        std::vector<std::u16string> names;
        for (uint32_t code = first; code < term && Line(code); ++code)
            names.push_back(Coded(Line(code)));
        return names;
    }
    static std::vector<const ConstKeyedTextRow*> Rows(uint32_t chapter) {
        std::vector<const ConstKeyedTextRow*> rows;
        unsigned cursor = 0;
        // The cursor carries the position in the table between calls; a null row ends the chapter.
        while (const ConstKeyedTextRow* row = ConstCreditsNext(chapter, &cursor))
            rows.push_back(row);
        return rows;
    }

    uint32_t m_parent = 0;
    uint32_t m_category = 0;
    ConstKeyedTextRow m_row = {};
};

TEST_F(CreditsTest, CategoryWithOnlyAHeadingShowsJustTheHeading) {
    // The first number is the row's key, the four ids are heading, subheading, single column and
    // double column.
    Category({1, {HEADING, NONE, NONE, NONE}}, {});
    EXPECT_TRUE(Line(CREDITS_HEADING));
    EXPECT_FALSE(Line(CREDITS_SUBHEADING));
    EXPECT_FALSE(Line(CREDITS_SINGLE_FIRST));
    EXPECT_FALSE(Line(CREDITS_DOUBLE_FIRST));
    EXPECT_TRUE(frtest::T().decodes.empty()) << "no names to decode";
}

TEST_F(CreditsTest, NamesFillOneCentredColumnThenTwoMeetingInTheMiddle) {
    Category({1, {HEADING, SUBHEADING, SINGLE, DOUBLE}},
             {{SINGLE, u"Ann;Bob"}, {DOUBLE, u"Cy;Dee;Eve"}});
    EXPECT_EQ(Names(CREDITS_SINGLE_FIRST, CREDITS_SINGLE_TERM),
              (std::vector<std::u16string>{u"Ann", u"Bob"}));
    EXPECT_EQ(Names(CREDITS_DOUBLE_FIRST, CREDITS_DOUBLE_TERM),
              (std::vector<std::u16string>{u"Cy", u"Dee", u"Eve"}));
    // Codes 2 and 3 are the first two of the single range, CREDITS_SINGLE_FIRST and the one after
    // it.
    const Placed heading = RectOf(Line(CREDITS_HEADING)), ann = RectOf(Line(2)),
                 bob = RectOf(Line(3));
    // Positions grow upwards, so a greater y is higher on the screen.
    EXPECT_GT(heading.pos.y, ann.pos.y) << "the heading sits above the names";
    EXPECT_GT(ann.pos.y, bob.pos.y);
    EXPECT_NEAR(ann.pos.x + ann.size.x / 2, 200, 0.5f) << "single names are centred";
    const Placed cy = RectOf(Line(CREDITS_DOUBLE_FIRST)),
                 dee = RectOf(Line(CREDITS_DOUBLE_FIRST + 1)),
                 eve = RectOf(Line(CREDITS_DOUBLE_FIRST + 2));
    EXPECT_FLOAT_EQ(cy.pos.x + cy.size.x, 200) << "the left column ends at the middle";
    EXPECT_FLOAT_EQ(dee.pos.x, 200) << "the right column starts at the middle";
    EXPECT_FLOAT_EQ(cy.pos.y, dee.pos.y);
    // Eve is at offset 2 in the range, and even offsets go left, so she lands under Cy and not
    // under Dee.
    EXPECT_LT(eve.pos.y, cy.pos.y) << "the third name goes below the first, on the left";
    EXPECT_FLOAT_EQ(eve.pos.x + eve.size.x, 200);
    // Cy's y plus height is the top edge of that line and Bob's y is his lower edge; the 0.01
    // allows for rounding.
    EXPECT_LT(cy.pos.y + cy.size.y, bob.pos.y + 0.01f) << "both columns start below the single one";
}

TEST_F(CreditsTest, LoneTwoColumnNameIsCentred) {
    // With no single column, one name from the double text takes a code of the single range and
    // leaves the double range empty.
    Category({1, {HEADING, NONE, NONE, DOUBLE}}, {{DOUBLE, u"Dee"}});
    EXPECT_EQ(Names(CREDITS_SINGLE_FIRST, CREDITS_SINGLE_TERM),
              (std::vector<std::u16string>{u"Dee"}));
    EXPECT_FALSE(Line(CREDITS_DOUBLE_FIRST));
}

TEST_F(CreditsTest, FontScaleChangeRebuildsTheNamesAndDropsOldLines) {
    Category({1, {HEADING, NONE, SINGLE, DOUBLE}}, {{SINGLE, u"Ann;Bob;Cy"}, {DOUBLE, u"D;E"}});
    // Code 4 is Cy, the third single name; it must exist first for its later absence to prove
    // anything.
    ASSERT_TRUE(Line(4));
    FrameSetFontSet(0, 1);
    // The second answer has one single name instead of three, so code 2 is reused and codes 3 and
    // 4 must go.
    Answer({{SINGLE, u"Ann"}, {DOUBLE, u"D;E"}});
    EXPECT_EQ(Names(CREDITS_SINGLE_FIRST, CREDITS_SINGLE_TERM),
              (std::vector<std::u16string>{u"Ann"}));
    EXPECT_FALSE(Line(3));
    EXPECT_FALSE(Line(4));
    EXPECT_EQ(Names(CREDITS_DOUBLE_FIRST, CREDITS_DOUBLE_TERM),
              (std::vector<std::u16string>{u"D", u"E"}));
}

TEST_F(CreditsTest, RollRisesSixteenUnitsASecondAndGoesOnceItHasPassed) {
    struct Case {
        const char* name;
        uint32_t chapter;
    } cases[] = {{"a chapter without rows", 77}, {"chapter 1", 1}};
    for (const Case& c : cases) {
        // Style 128 fills the parent: the roll is as high as the screen.
        const uint32_t roll = FrameCreate(m_parent, 128, 2, GmCreditsProc, 0, nullptr);
        // The chapter number is cast into the pointer argument itself; nothing is stored at that
        // address.
        FrameSendMsg(roll, CREDITS_MSG_SHOW_CHAPTER,
                     reinterpret_cast<const void*>(uintptr_t(c.chapter)), nullptr);
        Step();
        const uint32_t list = GmCreditsGetList(roll);
        // For chapter 77 the list must exist and be empty; for a chapter with rows it must not be
        // an empty list.
        EXPECT_EQ(list != 0 && CtlFrameListIsEmpty(list) != 0, Rows(c.chapter).empty()) << c.name;
        const Placed placed = RectOf(list);
        const float h = placed.size.y;
        const float height = RectOf(roll).size.y;
        // The parent's lower edge is y 0, so at -h the list's top edge just touches it and nothing
        // shows yet.
        EXPECT_FLOAT_EQ(placed.pos.y, -h) << c.name << ": the list starts below the lower edge";
        // H + h units at 16 a second.
        const uint32_t lifeMs = uint32_t((height + h) * 1000 / CREDITS_ROLL_SPEED);
        TimeSimAdvance(1000);
        Step();
        EXPECT_NEAR(GmCreditsGetOffset(roll), 16, 0.01f) << c.name;
        // Stops 20 ms short of the end, and the next 100 ms carry it 80 ms beyond. With H + h at
        // 800 units, for example, the life is 50000 ms, checked at 49980 and 50080.
        TimeSimAdvance(lifeMs - 1000 - 20);
        Step();
        EXPECT_TRUE(FrameIsValid(roll)) << c.name << ": gone before it passed";
        TimeSimAdvance(100);
        Step();
        EXPECT_FALSE(FrameIsValid(roll)) << c.name << ": still there after it passed";
    }
}

// The first tick can come before the first layout (the roll made between frames): the roll's
// end is not known yet and must not end it.
TEST_F(CreditsTest, RollLivesThroughATickBeforeItsFirstLayout) {
    const uint32_t roll = FrameCreate(m_parent, 128, 2, GmCreditsProc, 0, nullptr);
    // No Step between creation and the clock's advance, so the roll has had no layout when its
    // time starts to run.
    FrameSendMsg(roll, CREDITS_MSG_SHOW_CHAPTER, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    TimeSimAdvance(1000);
    Step();
    ASSERT_TRUE(FrameIsValid(roll));
    EXPECT_NEAR(GmCreditsGetOffset(roll), 16, 0.01f) << "the time before counts";
}

TEST_F(CreditsTest, BrowserChoosesTheChapterToList) {
    // Style 0x1020 contains CREDITS_STYLE_BROWSER (0x1000), which selects the browser form of the
    // same window procedure.
    const uint32_t browser = FrameCreate(m_parent, 0x1020, 3, GmCreditsProc, 0, nullptr);
    FrameSetRect(browser, {0, 0}, {300, 362});
    FrameSendMsg(browser, CREDITS_MSG_SHOW_CHAPTER, reinterpret_cast<const void*>(uintptr_t(2)),
                 nullptr);
    Step();
    const uint32_t chapters = FrameGetChild(browser, CREDITS_CHAPTERS);
    ASSERT_TRUE(chapters);
    EXPECT_EQ(CtlDropListGetCount(chapters), 5u);
    // Selections count from zero and chapters from one, so chapter 2 is entry 1.
    EXPECT_EQ(CtlDropListGetSelection(chapters), 1u);
    auto listed = [&](uint32_t chapter) {
        const uint32_t list = GmCreditsGetList(browser);
        unsigned cursor = 0, count = 0;
        while (ConstCreditsNext(chapter, &cursor)) {
            // The cursor has already moved past the row returned, so cursor - 1 is that row's
            // index, which is also its item code in the list.
            EXPECT_TRUE(CtlFrameListGetItemFrameId(list, cursor - 1)) << "row " << cursor - 1;
            ++count;
        }
        return count;
    };
    EXPECT_GT(listed(2), 0u);
    // Entry 2 stands for chapter 3, whose rows must then fill the list.
    FrameNotify(chapters, CTL_DROPLIST_NOTIFY_CHANGED, 2, 0);
    EXPECT_EQ(CtlDropListGetSelection(chapters), 2u);
    EXPECT_GT(listed(3), 0u);
    const std::vector<const ConstKeyedTextRow*> two = Rows(2);
    unsigned cursor = 0;
    // Leaves the cursor just past chapter 2's first row, whose item is then looked up and must be
    // missing.
    ConstCreditsNext(2, &cursor);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(GmCreditsGetList(browser), cursor - 1))
        << "chapter 2's rows were replaced";
}

} // namespace
