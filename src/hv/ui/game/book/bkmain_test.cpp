/*
 * Tests the book window and the context behind it, from the item's codes to the requests that go
 * out to the item client. Some tests fill the context by hand and query it directly; the others
 * open a window, broadcast item and preference events to it, or notify it in the view's name. The
 * results are read from the view's class, the registered keys, the art that is built and the
 * recorded sounds and messages. The context belongs to the window, so a test either opens a window
 * or creates and destroys the context itself.
 */
#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/book/testkit/booktest.h"

namespace {

using namespace booktest;

TEST_F(BookTest, ContextComesFromTheBookRowAndTheItemsMask) {
    struct Case {
        uint32_t book, mask;
        bool opens;
        uint32_t type, pageCount, pageMask;
    };
    // The pageCount includes the contents, so row 0 with four pages gives 5, and its mask keeps
    // four bits: 0xFFFF becomes 0b1111.
    const Case cases[] = {
        {0, 0b0101, true, 0, 5, 0b0101},      // pages 1 and 3
        {2, 0b010, true, 2, 4, 0b010},        // the collection
        {1, 0, true, 3, 4, 0},                // the letter
        {0, 0xFFFF, true, 0, 5, 0b1111},      // mask bits past the pages are dropped
        {5, 0, false, 0, 0, 0},               // an unused row
        {ITEM_BOOKS, 0, false, 0, 0, 0},      // no book
        {ITEM_BOOKS + 40, 0, false, 0, 0, 0}, // a number past the table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        MakeBook(c.book, c.mask);
        // No window is open here, so the context is made by hand, and anew for each case so that
        // nothing carries over.
        BookContextCreate();
        EXPECT_EQ(BookContextFill(BOOK_ITEM), c.opens);
        const BookContext* context = BookGetContext();
        if (c.opens) {
            EXPECT_EQ(context->type, c.type);
            EXPECT_EQ(context->pageCount, c.pageCount);
            EXPECT_EQ(context->pageMask, c.pageMask);
        } else {
            // A failed fill leaves ITEM_BOOKS, the number just past the rows, to mark that no book
            // is loaded.
            EXPECT_EQ(context->book, ITEM_BOOKS);
        }
        BookContextDestroy();
    }
}

TEST_F(BookTest, PageInfoTitlesAndLookups) {
    MakeBook(0, 0b0101);
    MakePage(PAGE_ITEM, 27, 1); // page 2's item kind
    // PageTexts counts pages from 0, while the lookups below count from 1 with the contents at 0:
    // its page 1 is their page 2.
    PageTexts(0, 0, u"One", u"", u"Body one");
    PageTexts(0, 1, u"Two", u"Unknown page", u"Body two");
    PageTexts(0, 3, u"Four", u"", u"Body four");
    BookContextCreate();
    ASSERT_TRUE(BookContextFill(BOOK_ITEM));
    BookPageInfo info;
    BookGetPageInfo(1, &info);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(std::u16string(info.body), u"Body one");
    EXPECT_EQ(info.invItem, 0u);
    BookGetPageInfo(2, &info);
    EXPECT_FALSE(info.present);
    // Page 2 is not in the mask 0b0101, but an item of its kind 27 is carried, so the page is
    // absent and can still name the item that would fill it.
    EXPECT_EQ(info.invItem, PAGE_ITEM);
    EXPECT_EQ(info.def->itemKind, 27);
    BookGetPageInfo(PAGE_INDEX_TOC, &info);
    EXPECT_TRUE(info.present);
    // The contents are no page of the book's table, so they have no definition to point to.
    EXPECT_EQ(info.def, nullptr);
    // A missing page shows its alternative title when it has one, else its title.
    EXPECT_EQ(std::u16string(BookGetPageTitle(2)), u"Unknown page");
    EXPECT_EQ(std::u16string(BookGetPageTitle(1)), u"One");
    // Page 4 is absent as well, but its alternative title is empty, so the plain title is used.
    EXPECT_EQ(std::u16string(BookGetPageTitle(4)), u"Four");
    EXPECT_EQ(BookGetPageTitle(PAGE_INDEX_TOC)[0] != 0, true);
    // Pages an item fills; none for the book itself.
    EXPECT_EQ(BookGetItemPage(PAGE_ITEM), 2);
    // The two lookups report failure differently: no page is -1, since 0 is the contents, while no
    // item is 0.
    EXPECT_EQ(BookGetItemPage(BOOK_ITEM), -1);
    EXPECT_EQ(BookFindPageItem(2), PAGE_ITEM);
    EXPECT_EQ(BookFindPageItem(3), 0u);
    // With a pageCount of 5 the last index is 4. The death test runs in a child process, so the
    // context here is still there to destroy.
    EXPECT_DEATH(BookGetPageInfo(5, &info), "pageIndexConst");
    BookContextDestroy();
}

TEST_F(BookTest, OpeningTwiceClosesAndEventsFollowTheBookItem) {
    MakeBook(0, 0b0101);
    Open();
    ASSERT_TRUE(View());
    EXPECT_TRUE(FrameHasClass(View(), BookFlipProc));
    Open(); // the same item again: closed
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_EQ(BookGetContext(), nullptr) << "the context goes with the window";

    // An item change of the open book refreshes it in place.
    Open();
    const uint32_t view = View();
    // Code 1 holds the page mask. It is changed behind the window's back, so the new mask shows up
    // only if the event fills the context again.
    ItemCliFindItem(BOOK_ITEM)->codes[1] = BookCode(ITEM_MOD_BOOK_VALUE, 0b1111);
    const uint32_t changed[1] = {BOOK_ITEM};
    FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, changed, nullptr);
    EXPECT_EQ(View(), view);
    EXPECT_EQ(BookGetContext()->pageMask, 0b1111u);
    // Another item leaving the bags leaves the book open; the book leaving closes it.
    const uint32_t other[4] = {invtest::OWNER, 99, 0, 3};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, other, nullptr);
    EXPECT_TRUE(FrameIsValid(m_window));
    const uint32_t gone[4] = {invtest::OWNER, BOOK_ITEM, 0, 0};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, gone, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window));

    // The close-book event closes it, its sound played on the character.
    Open();
    // Emptied after opening, so that the count below holds only the closing sound.
    AvPlayAgentSoundCalls().clear();
    const uint32_t close[1] = {4321};
    FrameBroadcastMsg(ITEM_EVENT_VALUE_309, close, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window));
    EXPECT_EQ(AvPlayAgentSoundCalls().size(), 1u);
}

TEST_F(BookTest, ASoundThatIsNoFileIsNotPlayed) {
    MakeBook(0, 0);
    AvPlayAgentSoundCalls().clear();
    // This value is above the largest file id, so it is dropped before a path is made from it.
    Open(BOOK_ITEM, 0xFFFFFFFF);
    EXPECT_TRUE(View()) << "the book still opens";
    EXPECT_TRUE(AvPlayAgentSoundCalls().empty());
    const uint32_t close[1] = {0xFFFFFFF0};
    FrameBroadcastMsg(ITEM_EVENT_VALUE_309, close, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window)) << "and closes";
    EXPECT_TRUE(AvPlayAgentSoundCalls().empty());
    // A usable id does play, which shows that the empty lists above come from the range check.
    Open(BOOK_ITEM, 1234);
    EXPECT_EQ(AvPlayAgentSoundCalls().size(), 1u);
}

TEST_F(BookTest, ABookThatCannotBeShownOpensNothing) {
    MakeBook(33 + 7, 0);
    Open();
    // The fill fails before a view is created, so no view is the sign of a refused book.
    EXPECT_FALSE(View());
    MakeBook(16, 0, BOOK_ITEM + 1, 1); // an unused row
    Open(BOOK_ITEM + 1);
    EXPECT_FALSE(View());
}

TEST_F(BookTest, EachTypeGetsItsViewAndItsArt) {
    struct Case {
        uint32_t book;
        FrameProc proc;
        std::vector<uint32_t> arts;
    };
    // The books are opened one after another without closing, so the exact lists also show that
    // art used only by the previous type is gone.
    const Case cases[] = {{0, BookFlipProc, {3, 4, 5, 6, 8, 9, 10}},
                          {2, BookCollectionProc, {}},
                          {1, BookLetterProc, {7}}};
    uint32_t id = BOOK_ITEM;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        // Each case needs its own item, since opening the same one twice would close the window.
        ++id;
        MakeBook(c.book, 0, id, id - BOOK_ITEM);
        Open(id);
        ASSERT_TRUE(View());
        EXPECT_TRUE(FrameHasClass(View(), c.proc));
        std::vector<uint32_t> built;
        for (uint32_t art = 0; art < BOOK_ART_FILES; ++art)
            if (BookArtIsBuilt(art))
                built.push_back(art);
        EXPECT_EQ(built, c.arts);
    }
    FrameDestroy(m_window);
    EXPECT_FALSE(BookArtIsBuilt(7)) << "closing releases the art";
}

TEST_F(BookTest, CloseKeyFollowsPreference69) {
    MakeBook(0, 0);
    Open();
    // Counts the keys registered on the window, where the close key is the only one.
    const auto hotKeys = [&] { return FrameLookup(m_window)->keyRegister.size(); };
    EXPECT_EQ(hotKeys(), 1u);
    // The preference is stored before the event is sent, because the window looks the value up and
    // does not take it from the event.
    SetFlag(BOOK_PREF_FLAG_NO_CLOSE_KEY, 1);
    const uint32_t flag[2] = {BOOK_PREF_FLAG_NO_CLOSE_KEY, 1};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, flag, nullptr);
    EXPECT_EQ(hotKeys(), 0u) << "with the preference set key 9 is not the book's";
    SetFlag(BOOK_PREF_FLAG_NO_CLOSE_KEY, 0);
    const uint32_t cleared[2] = {BOOK_PREF_FLAG_NO_CLOSE_KEY, 0};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, cleared, nullptr);
    EXPECT_EQ(hotKeys(), 1u) << "clearing the preference restores it at once";
    FrameKeyMsg key = {BOOK_CLOSE_KEY, 0, 0};
    IFrameSend(m_window, FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_FALSE(FrameIsValid(m_window)) << "key 9 closes the book";
}

TEST_F(BookTest, PageRequestsReachTheItemClient) {
    MakeBook(0, 0b0101);
    MakePage(PAGE_ITEM, 27, 1);
    Open();
    // Reading the sent messages empties the list, so this drops what opening may have sent.
    Sent();
    const uint32_t view = View();
    FrameNotify(view, BOOK_NOTIFY_INSERT, 2, 0);
    FrameNotify(view, BOOK_NOTIFY_INSERT, 4, 0); // not carried: nothing goes out
    FrameNotify(view, BOOK_NOTIFY_REMOVE, 3, 0);
    FrameNotify(view, BOOK_NOTIFY_COMMAND, 0, 0);
    // The page goes out one lower than the view's index: inserting 2 sends 1 and removing 3 sends
    // 2. The second insert leaves no entry, as no item for page 4 is carried.
    const std::vector<std::vector<uint32_t>> expected = {
        {100, BOOK_ITEM, PAGE_ITEM, 1}, {101, BOOK_ITEM, 2, 0, 0xFF}, {99, BOOK_ITEM}};
    EXPECT_EQ(Sent(), expected);
    EXPECT_DEATH(FrameNotify(view, BOOK_NOTIFY_REMOVE, 0, 0), "pageIndex != PAGE_INDEX_TOC");
    // Index 5 equals the pageCount and is the first one out of range.
    EXPECT_DEATH(FrameNotify(view, BOOK_NOTIFY_INSERT, 5, 0), "pageIndex < context");
}

} // namespace
