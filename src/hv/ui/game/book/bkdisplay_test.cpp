/*
 * Drives the book display by frame messages, much as a player would: it drags items onto the view,
 * clicks buttons, broadcasts item changes and steps time, then compares the state the view reports
 * and the requests it sent with fixed numbers. A test makes its items first, calls Open after
 * that, and steps many ticks where the spring has to come to rest. The book item's two codes carry
 * its kind and a mask of the pages it holds, so a test plays the server by rewriting them and
 * broadcasting ITEM_EVENT_ITEM_CHANGED.
 */
#include <gtest/gtest.h>

#include "hv/ui/game/book/bookdisplay.h"
#include "hv/ui/game/book/testkit/booktest.h"

namespace {

using namespace booktest;

constexpr uint32_t ONE_PAGE = 3;    // one page of item kind 477
constexpr uint32_t NINE_PAGES = 12; // kinds 27976, 27977, 27978 three pages each

class BookDisplayTest : public BookTest {
protected:
    BookDisplayState State() {
        BookDisplayState state;
        FrameSendMsg(View(), BOOK_DISPLAY_MSG_STATE, nullptr, &state);
        return state;
    }
    // Child 2 of the view holds the contents and child 3 the page, and the tests tell which one is
    // up by asking which holder is shown.
    uint32_t Holder(uint32_t code) { return FrameGetChild(View(), code); }
    // The list lies deep: the first child of holder 2 is the contents, its child 3 is a scrolling
    // view, and the page of that view is the list itself.
    uint32_t ListOf() {
        const uint32_t contents = FrameGetChild(Holder(2), 0);
        return CtlViewGetPage(FrameGetChild(contents, 3));
    }
    // Probes item codes 0 to 11 and keeps those that have a frame, so the result is in ascending
    // order.
    std::vector<uint32_t> Listed() {
        std::vector<uint32_t> pages;
        for (uint32_t p = 0; p < 12; ++p)
            if (CtlFrameListGetItemFrameId(ListOf(), p))
                pages.push_back(p);
        return pages;
    }
    uint32_t DropAnswer(uint32_t item) {
        // The answer starts at 99, which no test expects, so a query that never writes it can't
        // pass for the 0 of a refused drop.
        uint32_t answer = 99;
        FrameDragMsg drag = {0, 0, 5, &item, reinterpret_cast<uintptr_t>(&answer), 0, 0};
        IFrameSend(View(), FRAME_MSG_DRAG_QUERY, &drag, nullptr);
        return answer;
    }
    void Drop(uint32_t item) {
        FrameDragMsg drag = {0, 0, 5, &item, 0, 0, 0};
        IFrameSend(View(), FRAME_MSG_DROP, &drag, nullptr);
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i)
            Step(16);
    }
};

TEST_F(BookDisplayTest, ADroppedPageNarrowsTheContentsAndGoesIn) {
    MakeBook(ONE_PAGE, 0);
    MakePage(PAGE_ITEM, 477, 1);
    Open();
    ASSERT_TRUE(FrameHasClass(View(), BookDisplayProc));
    EXPECT_TRUE(FrameIsShown(Holder(2))) << "no page held: the contents";
    EXPECT_FALSE(FrameIsShown(Holder(3)));
    EXPECT_TRUE(Listed().empty()) << "nothing listed until a page is dropped";
    EXPECT_EQ(DropAnswer(PAGE_ITEM), 3u);
    EXPECT_EQ(DropAnswer(BOOK_ITEM), 0u);
    Drop(PAGE_ITEM);
    EXPECT_EQ(State().dragItem, int32_t(PAGE_ITEM));
    EXPECT_EQ(Listed(), std::vector<uint32_t>{1});
    const uint32_t entry = CtlFrameListGetItemFrameId(ListOf(), 1);
    const uint32_t status = FrameGetChild(entry, 0);
    EXPECT_TRUE(FrameIsEnabled(status)) << "the entry offers to put the page in";

    // Putting it in: the animation plays, the panel slides shut, the request goes out.
    Sent();
    FrameNotify(status, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{100, BOOK_ITEM, PAGE_ITEM, 0}}));
    BookDisplayState s = State();
    EXPECT_EQ(s.animations, 1u);
    EXPECT_EQ(s.spring.target, 0.0f);
    EXPECT_EQ(s.selPage, 1u);
    Ticks(300);
    EXPECT_LT(State().spring.pos, 0.1f) << "shut until the server puts the page in";
    EXPECT_EQ(State().switched, 0u);
    // The server's answer: the book holds page 1.
    ItemCliFindItem(BOOK_ITEM)->codes[1] = BookCode(ITEM_MOD_BOOK_VALUE, 1);
    const uint32_t changed[1] = {BOOK_ITEM};
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, changed, nullptr);
    Ticks(300);
    s = State();
    EXPECT_EQ(s.switched, 1u);
    EXPECT_GT(s.spring.pos, 0.9f) << "open again";
    EXPECT_TRUE(FrameIsShown(Holder(3))) << "showing the page";
    EXPECT_FALSE(FrameIsShown(Holder(2)));
    EXPECT_EQ(DropAnswer(PAGE_ITEM), 0u) << "a book holding a page takes no drop";

    // Taking it out returns to the contents.
    FrameNotify(FrameGetChild(FrameGetChild(Holder(3), 0), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // Only the take-out request is expected, so reading Sent() after the first click must have
    // emptied the record.
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BOOK_ITEM, 0, 0, 0xFF}}));
    EXPECT_EQ(State().selPage, 0u);
    EXPECT_EQ(State().animations, 2u);
}

TEST_F(BookDisplayTest, OpensOnTheLastPageHeld) {
    // Bit n - 1 stands for page n: 0b10010 has bits 1 and 4 set, hence pages 2 and 5.
    MakeBook(NINE_PAGES, 0b10010); // pages 2 and 5
    Open();
    EXPECT_EQ(State().selPage, 5u);
    EXPECT_TRUE(FrameIsShown(Holder(3)));
}

// An item change that makes the open nine-page book the one-page book: the page shown (9)
// gives way to the last page held, and taking it out names that page.
TEST_F(BookDisplayTest, BecomingAShorterBookShowsAPageItHas) {
    MakeBook(NINE_PAGES, 1u << 8);
    Open();
    ASSERT_EQ(State().selPage, 9u);
    ItemCliFindItem(BOOK_ITEM)->codes[0] = BookCode(ITEM_MOD_BOOK, ONE_PAGE);
    ItemCliFindItem(BOOK_ITEM)->codes[1] = BookCode(ITEM_MOD_BOOK_VALUE, 1);
    const uint32_t changed[1] = {BOOK_ITEM};
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, changed, nullptr);
    Ticks(300);
    EXPECT_EQ(State().selPage, 1u);
    // Drops whatever was sent so far, so that the next read holds the click's request alone.
    Sent();
    FrameNotify(FrameGetChild(FrameGetChild(Holder(3), 0), 0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{101, BOOK_ITEM, 0, 0, 0xFF}}))
        << "page 1 goes out";
}

TEST_F(BookDisplayTest, ThePanelFollowsItsSpring) {
    MakeBook(ONE_PAGE, 0);
    Open();
    Ticks(10);
    const BookDisplayState s = State();
    EXPECT_NEAR(s.holderWidth, 384.0f, 0.01f) << "fully open: three quarters of the width";
    // The expected place is 255.5: two offsets of 128 less half a pixel.
    EXPECT_NEAR(s.holderX, 128.0f + 128.0f - 0.5f, 0.01f);
}

} // namespace
