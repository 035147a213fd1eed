/*
 * Tests what the pages of each kind of book show and what their buttons ask for. The first tests
 * cover the art tables and single buttons; the others open a book in one of three states per page,
 * held, missing, or missing with its page item carried, and look at the child frames by their
 * codes. In the flip view a page must have come to rest before its halves are looked up. Clicks
 * and drops are sent to the frames directly, and the resulting requests are read from the list of
 * sent messages.
 */
#include <gtest/gtest.h>

#include <array>

#include "engine/controls/ctlapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/game/book/bookflip.h"
#include "hv/ui/game/book/testkit/booktest.h"

namespace {

using namespace booktest;

// The answer packs two values: the state in the low byte and the image set above it, so shifting
// right by 8 gives the set.
uint32_t StatusOf(uint32_t button) {
    uint32_t packed = 0;
    FrameSendMsg(button, BOOK_STATUS_MSG_GET, nullptr, &packed);
    return packed;
}

TEST(BookArt, ButtonImagesAndPaper) {
    struct Status {
        uint32_t state, set, image;
    };
    // The image is set * 3 + state: set 4 with state 1 gives 13. Set 5 starts at 15.
    const Status statuses[] = {{0, 3, 9}, {1, 4, 13}, {2, 4, 14}, {0, 2, 6}, {0, 5, 15}};
    for (const Status& s : statuses)
        EXPECT_EQ(BookStatusButtonImage(s.state, s.set), s.image);
    // The second argument adds 2 to the arrow's image: 1 becomes 3, and 0 becomes 2.
    EXPECT_EQ(BookScrollArrowImage(1, false), 1u);
    EXPECT_EQ(BookScrollArrowImage(1, true), 3u);
    EXPECT_EQ(BookScrollArrowImage(2, false), 0u);
    EXPECT_EQ(BookScrollArrowImage(2, true), 2u);
    struct Paper {
        uint32_t type, side, blank, art;
    };
    // For type 0 a blank page changes the paper only on side 0, from 3 to 4; side 1 stays at 6.
    const Paper papers[] = {{0, 0, 0, 3}, {0, 0, 1, 4}, {0, 1, 0, 6}, {0, 1, 1, 6}, {1, 0, 1, 0}};
    for (const Paper& p : papers)
        EXPECT_EQ(BookPaperArt(p.type, p.side, p.blank), p.art);
    EXPECT_EQ(BookArtGetSize(7).x, 512.0f);
    EXPECT_EQ(BookArtGetFile(10), 332770u);
    // The art files are numbered 0 to 10, so 11 is the first index refused.
    EXPECT_DEATH(BookArtGetSize(11), "file < ART_FILES");
    BookArtRelease();
    // After the release no material is left, and asking for one stops on an assertion instead of
    // returning null.
    EXPECT_DEATH(BookArtGetMaterial(3), "m_materials\\[file\\]");
}

TEST_F(BookTest, ButtonsFollowTheirState) {
    const uint32_t close = FrameCreate(m_parent, 0x800000, 1, BookCloseButtonProc, 0, nullptr);
    EXPECT_EQ(BookCloseButtonImage(close), 0u);
    FrameEnable(close, 0);
    EXPECT_EQ(BookCloseButtonImage(close), 2u) << "disabled";
    // A status button left at set 5 draws nothing but still clicks.
    const uint32_t status = FrameCreate(m_parent, 0, 2, BookStatusButtonProc, 0, nullptr);
    EXPECT_EQ(StatusOf(status), BOOK_STATUS_AUTO | BOOK_STATUS_SET_NONE << 8);
    CtlBtnClick(status);
    // The last image that can be drawn is 14, set 4 with state 2. Anything above draws nothing.
    EXPECT_GT(BookStatusButtonImage(BOOK_STATUS_AUTO, BOOK_STATUS_SET_NONE), 14u);
    FrameDestroy(close);
    FrameDestroy(status);
}

class BookSpreadTest : public BookTest {
protected:
    // The page a half of the resting spread holds: 0 picture or contents left, 1 text or right.
    uint32_t Half(uint32_t side) {
        BookFlipState s;
        FrameSendMsg(View(), BOOK_FLIP_MSG_STATE, nullptr, &s);
        // The sheets swap roles with each turn, so the front one is looked up anew on every call,
        // and a handle kept from before a turn may belong to the other sheet.
        const uint32_t sheet = FrameGetChild(View(), s.front[0] ? 0 : 1);
        // On page 0 the halves are the contents, children 4 and 5; on other pages they are
        // children 0 and 1. The page itself is child 0 of its holder.
        const uint32_t holder = FrameGetChild(sheet, s.pageFront == 0 ? 4 + side : side);
        return holder ? FrameGetChild(holder, 0) : 0;
    }
    void Show(uint32_t page) {
        FrameSendMsg(View(), BOOK_FLIP_MSG_GO, reinterpret_cast<const void*>(uintptr_t(page)),
                     nullptr);
        // Runs a fixed 400 ticks, 6.4 seconds, without asking whether the book rests.
        for (int i = 0; i < 400; ++i)
            Step(16);
    }
    // False for a child that does not exist as well as for a hidden one.
    static bool Shown(uint32_t parent, uint32_t code) {
        const uint32_t child = FrameGetChild(parent, code);
        return child && FrameIsShown(child);
    }
};

TEST_F(BookSpreadTest, PicturePageButtons) {
    MissionCliGetContext()->map = 0; // an outpost
    MakeBook(0, 0b0001);             // page 1 held; every page of row 0 is removable
    Open();
    Show(1);
    uint32_t picture = Half(0);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(Shown(picture, 0)) << "page 1 may be taken out";
    EXPECT_FALSE(Shown(picture, 1)) << "row 0 has no book command";
    EXPECT_TRUE(Shown(picture, 3)) << "the page's art";
    Show(2);
    picture = Half(0);
    EXPECT_FALSE(Shown(picture, 0)) << "a page not held cannot be taken out";
    // The take-out button asks to remove the page; the command goes out as 99.
    Sent();
    Show(1);
    FrameNotify(FrameGetChild(Half(0), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // Page 1 goes out as 0, counted without the contents.
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BOOK_ITEM, 0, 0, 0xFF}}));

    // Row 20 shows the command, enabled only in an outpost.
    MakeBook(20, 0b1, BOOK_ITEM + 1, 2);
    Open(BOOK_ITEM + 1);
    Show(1);
    picture = Half(0);
    EXPECT_TRUE(Shown(picture, 1));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(picture, 1)));
    FrameNotify(FrameGetChild(picture, 1), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{99, BOOK_ITEM + 1}}));
    // The map is changed without an event, so the button is looked at after a turn to another
    // page.
    MissionCliGetContext()->map = 7;
    Show(2);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Half(0), 1)));
}

TEST_F(BookSpreadTest, TextPageHeldMissingAndCarried) {
    MakeBook(0, 0b0001);
    MakePage(PAGE_ITEM, 27, 1); // page 2 carried; page 3 neither held nor carried
    PageTexts(0, 0, u"One", u"", u"Body one");
    Open();
    Show(1);
    // Children of the text half: 3 is the body, 5 the title, 0 the put-in button, and 2 and 6 the
    // picture and caption of a missing page.
    uint32_t text = Half(1);
    EXPECT_TRUE(Shown(text, 3)) << "the body";
    EXPECT_TRUE(Shown(text, 5)) << "the title";
    EXPECT_FALSE(Shown(text, 6));
    Show(2);
    text = Half(1);
    EXPECT_FALSE(Shown(text, 3));
    EXPECT_TRUE(Shown(text, 6)) << "the missing-page caption";
    EXPECT_TRUE(Shown(text, 2)) << "the missing-page picture";
    EXPECT_TRUE(Shown(text, 0)) << "the put-in button: the page item is carried";
    // Set 4 marks a page that can be put in, the same set that its entry in the contents has.
    EXPECT_EQ(StatusOf(FrameGetChild(text, 0)) >> 8, 4u);
    Sent();
    FrameNotify(FrameGetChild(text, 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, BOOK_ITEM, PAGE_ITEM, 1}}));
    Show(3);
    text = Half(1);
    EXPECT_TRUE(Shown(text, 6));
    EXPECT_FALSE(Shown(text, 0)) << "nothing to put in";
}

// A hidden child of a spread page holds the place it takes when shown, so that a turning sheet
// moves it without measuring it: the take-out button of a page not held, the missing-page
// placeholder of a held page.
TEST_F(BookSpreadTest, HiddenChildrenHoldThePlaceTheyTakeWhenShown) {
    // x, y, width, height within the page.
    using Place = std::array<float, 4>;
    // Reads the frame's rectangle whether or not the frame is shown.
    auto placeOf = [](uint32_t page, uint32_t code) {
        FramePoint pos, size, parent;
        FrameGetRect(FrameGetChild(page, code), &pos, &size, &parent, nullptr);
        return Place{pos.x, pos.y, size.x, size.y};
    };
    MakeBook(0, 0b0001);        // page 1 held and removable
    MakePage(PAGE_ITEM, 27, 1); // page 2 carried
    PageTexts(0, 0, u"One", u"", u"Body one");
    Open();
    // Put-in button, picture, its caption, the caption; the captions' texts may be empty here.
    const uint32_t missingGroup[] = {0, 2, 4, 6};
    // Only the button and the picture must have an area; a caption with an empty text may measure
    // to nothing.
    const bool sized[] = {true, true, false, false};
    Show(1);
    // Page 1 shows the take-out button and hides the missing-page group, and page 2 does the
    // opposite. Each child is thus measured once in each state, and the asserts make sure of it.
    ASSERT_TRUE(Shown(Half(0), 0) && !Shown(Half(1), 6));
    const Place takeOutShown = placeOf(Half(0), 0);
    Place missingHidden[4];
    for (int i = 0; i < 4; ++i)
        missingHidden[i] = placeOf(Half(1), missingGroup[i]);
    Show(2);
    ASSERT_TRUE(!Shown(Half(0), 0) && Shown(Half(1), 6) && Shown(Half(1), 0));
    const Place takeOutHidden = placeOf(Half(0), 0);
    // The area is checked first, since two empty rectangles would also compare equal.
    EXPECT_GT(takeOutHidden[2] * takeOutHidden[3], 0) << "the hidden take-out button";
    EXPECT_EQ(takeOutHidden, takeOutShown);
    for (int i = 0; i < 4; ++i) {
        const Place shown = placeOf(Half(1), missingGroup[i]);
        if (sized[i]) {
            EXPECT_GT(missingHidden[i][2] * missingHidden[i][3], 0) << "child " << missingGroup[i];
        }
        EXPECT_EQ(missingHidden[i], shown) << "child " << missingGroup[i];
    }
}

TEST_F(BookSpreadTest, ContentsHalvesListTheirRanges) {
    struct Case {
        uint32_t book;
        std::vector<uint32_t> left, right; // the pages listed; an empty right half is the cover
    };
    // The four pages of row 0 fit on the left half. The eighteen of row 8 are split, nine to a
    // half.
    const Case cases[] = {{0, {1, 2, 3, 4}, {}},
                          {8, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}};
    uint32_t id = BOOK_ITEM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        ++id;
        MakeBook(c.book, 0b1, id, id - BOOK_ITEM);
        Open(id);
        for (uint32_t side = 0; side < 2; ++side) {
            const uint32_t half = Half(side);
            ASSERT_TRUE(half);
            // The list is the page inside a scroll view, which is child 2 of the half.
            const uint32_t list = CtlViewGetPage(FrameGetChild(half, 2));
            std::vector<uint32_t> listed;
            // Runs past both ends of the ranges, so a stray entry for the contents at 0 or for a
            // page 19 would be noticed.
            for (uint32_t p = 0; p < 20; ++p)
                if (CtlFrameListGetItemFrameId(list, p))
                    listed.push_back(p);
            EXPECT_EQ(listed, side ? c.right : c.left);
            EXPECT_EQ(Shown(half, 2), !listed.empty()) << "the cover hides the list";
        }
    }
}

TEST_F(BookSpreadTest, ContentsEntriesStatusAndTitleLinks) {
    MakeBook(0, 0b0001);
    MakePage(PAGE_ITEM, 27, 1);
    PageTexts(0, 2, u"Three", u"", u"");
    Open();
    const uint32_t list = CtlViewGetPage(FrameGetChild(Half(0), 2));
    struct Case {
        uint32_t page, set;
        bool enabled;
    };
    // Page 1 is held, page 2 is carried and page 3 is neither. Only the carried one can be
    // clicked, as there is something to put in.
    const Case cases[] = {{1, 3, false}, {2, 4, true}, {3, BOOK_STATUS_SET_NONE, false}};
    for (const Case& c : cases) {
        const uint32_t status = FrameGetChild(CtlFrameListGetItemFrameId(list, c.page), 0);
        EXPECT_EQ(StatusOf(status) >> 8, c.set) << c.page;
        EXPECT_EQ(FrameIsEnabled(status) != 0, c.enabled) << c.page;
    }
    // A title link turns to its page, even a missing one.
    const uint32_t entry = CtlFrameListGetItemFrameId(list, 3);
    FrameNotify(FrameGetChild(entry, 1), CTL_BTN_NOTIFY_CLICK, 0, 0);
    for (int i = 0; i < 400; ++i)
        Step(16);
    BookFlipState s;
    FrameSendMsg(View(), BOOK_FLIP_MSG_STATE, nullptr, &s);
    EXPECT_EQ(s.pageFront, 3);
}

class BookCollectionTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        // Of the three carried items only the first fills a gap in the book. The other two are the
        // cases to refuse: a page already held and a page of some other book.
        MakeBook(4, 0b0000101);           // seven pages, 1 and 3 held, all removable
        MakePage(PAGE_ITEM, 910, 1);      // page 2's kind
        MakePage(PAGE_ITEM + 1, 5585, 2); // page 1's kind, already held
        MakePage(PAGE_ITEM + 2, 4444, 3); // no page of this book
        Open();
    }
    // The slots are the items of a list, itself child 0 of the grid frame, and are keyed by page
    // number from 1.
    uint32_t Slot(uint32_t page) {
        const uint32_t grid = FrameGetChild(View(), 1);
        return CtlFrameListGetItemFrameId(FrameGetChild(grid, 0), page);
    }
    uint32_t Query(uint32_t item) {
        // The view writes its answer through the pointer in the message. The starting 99 is
        // neither answer, so a query left unanswered would show.
        uint32_t answer = 99;
        FrameDragMsg drag = {0, 0, 5, &item, reinterpret_cast<uintptr_t>(&answer), 0, 0};
        IFrameSend(View(), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        return answer;
    }
};

TEST_F(BookCollectionTest, GridRowsOfThreeFromTheTop) {
    // One tick lets the grid be laid out before the slots are measured.
    Step();
    FramePoint pos[8] = {}, size = {}, parent = {};
    for (uint32_t p = 1; p <= 7; ++p) {
        ASSERT_TRUE(Slot(p)) << p;
        FrameGetRect(Slot(p), &pos[p], &size, &parent, nullptr);
    }
    EXPECT_EQ(size.x, 64.0f);
    // Pages 1 to 3 share the top row, 4 to 6 the next, and 7 starts a third. With y growing
    // upward, a lower row has a smaller y.
    EXPECT_EQ(pos[1].y, pos[3].y);
    EXPECT_GT(pos[1].y, pos[4].y) << "later rows lie below";
    EXPECT_EQ(pos[4].x, pos[1].x);
    EXPECT_EQ(pos[7].x, pos[1].x) << "page 7 alone at the bottom left";
    EXPECT_LT(pos[7].y, pos[4].y);
    EXPECT_EQ(pos[2].x - pos[1].x, 64.0f);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(Slot(2), 3)), 0.5f) << "a missing page is faded";
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(Slot(1), 3)), 1.0f);
}

TEST_F(BookCollectionTest, DropsOfMissingPagesOnly) {
    // 3 accepts the drop and 0 refuses it.
    EXPECT_EQ(Query(PAGE_ITEM), 3u);
    EXPECT_EQ(Query(PAGE_ITEM + 1), 0u) << "the book holds that page";
    EXPECT_EQ(Query(PAGE_ITEM + 2), 0u) << "not a page of this book";
    Sent();
    uint32_t item = PAGE_ITEM;
    FrameDragMsg drag = {0, 0, 5, &item, 0, 0, 0};
    IFrameSend(View(), FRAME_MSG_DROP, &drag, nullptr);
    // A drop sends the same request as the put-in button: page 2 goes out as 1.
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, BOOK_ITEM, PAGE_ITEM, 1}}));
}

TEST_F(BookCollectionTest, ClosingTheDialogClosesTheBook) {
    uint32_t veto = 0;
    // The query goes to the view, but the whole book window must go, not just the view.
    IFrameSend(View(), FRAME_MSG_CLOSE_QUERY, nullptr, &veto);
    EXPECT_FALSE(FrameIsValid(m_window));
}

TEST_F(BookTest, ALetterShowsPageOne) {
    // The mask is 0, so no page is marked as held, and the letter shows its text all the same.
    MakeBook(1, 0);
    PageTexts(1, 0, u"Dear", u"", u"Letter body");
    Open();
    const uint32_t page = FrameGetChild(View(), 1);
    const uint32_t view = FrameGetChild(page, 1);
    EXPECT_TRUE(FrameIsShown(view));
    std::u16string coded;
    // The text control is the page inside the scroll view, so it is fetched from there before its
    // text is read.
    CtlTextMlGetCodedText(CtlViewGetPage(view), &coded);
    EXPECT_EQ(coded, u"Letter body");
    FrameNotify(FrameGetChild(View(), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(m_window)) << "its close button closes the book";
}

} // namespace
