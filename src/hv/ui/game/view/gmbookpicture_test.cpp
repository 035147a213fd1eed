// The book reader drawn in process as the program draws it: a two-page spread of a held page,
// its picture on the left and its title and text on the right; a turning sheet, whose halves
// show only the part of their page within the fold; and the display book, its 3-D model left of
// its contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/const/constitem.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/itemname.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookflip.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uicapturetest.h"

namespace gmbookpicture_test {
namespace {

using namespace uicapturetest;

constexpr uint32_t BOOK_CODE = 10; // the game view's child for the book reader
constexpr uint32_t BOOK_ITEM = 50;
constexpr uint32_t BOOK_ROW = 20;         // six pages with pictures from files
constexpr uint32_t PAGE_ONE_ART = 337395; // its picture, drawn in one colour
constexpr uint32_t PAGE_ONE_COLOR = 0xFF8A7050;
constexpr uint32_t PICTURE_CHILD = 3; // the picture page's art
constexpr uint32_t TEXT_LITERAL = 8;  // {literal}
constexpr uint32_t CLOSE_BUTTON = 2;  // the book's, jutting out past its right edge

class GmBookPicture : public gmpicturetest::GmPictureTest {
protected:
    void TearDown() override {
        Next([this] { m_world.reset(); });
        GmPictureTest::TearDown();
    }
    // The book item of row 20 with page 1 held, its texts as the server sends them, and the
    // reader made on the root as the game view makes it, turned to page 1. The front sheet.
    uint32_t OpenOnPageOne() {
        uint32_t sheet = 0;
        Next([this] {
            m_world = std::make_unique<invtest::World>();
            m_world->Bag(0, 20, 0)->type = ITEM_BAG_TYPE_BASIC;
            m_world->Item(BOOK_ITEM, 0, 0, 1,
                          {ITEM_MOD_BOOK << 20 | BOOK_ROW, ITEM_MOD_BOOK_VALUE << 20 | 0b0001});
            m_world->Place(BOOK_ITEM, 0, 0);
            auto& books = ItemCliCtx().books;
            books.resize(BOOK_ROW + 1);
            books[BOOK_ROW].assign(6, {u"", u"", u"", u""});
            // The server's texts come coded: literals here.
            const auto literal = [](const char16_t* text) -> std::u16string {
                return TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, text, 0u);
            };
            books[BOOK_ROW][0] = {literal(u"The Mill Road"), u"", literal(TEXT), u""};
            m_book = FrameCreate(Root(), 0x20, BOOK_CODE, BkMainProc, 0, u"Book");
            FrameApplyForm(Root(), u"GmView");
            const uint32_t record[2] = {BOOK_ITEM, 0};
            FrameSendMsg(m_book, BOOK_MSG_OPEN, record, nullptr);
        });
        Next([this] {
            FrameSendMsg(FrameGetChild(m_book, 0), BOOK_FLIP_MSG_GO,
                         reinterpret_cast<const void*>(uintptr_t(1)), nullptr);
        });
        for (int i = 0; i < 90; ++i) // the turn ends within a second
            Next([] {});
        Next([&] {
            BookFlipState state;
            FrameSendMsg(FrameGetChild(m_book, 0), BOOK_FLIP_MSG_STATE, nullptr, &state);
            if (state.pageFront == 1 && state.pageTarget == 1)
                sheet = state.front[0] ? 0 : 1;
            else
                sheet = ~0u;
        });
        return sheet;
    }

    // Pixels right of the book's window, its close button aside, unlike the screen left of it.
    unsigned RightOfTheBook() {
        GdiBitmap bitmap;
        std::vector<ListedFrame> frames;
        if (!Capture(&bitmap, &frames))
            return ~0u;
        const ListedFrame* screen = FindListed(frames, {});
        const ListedFrame* window = FindListed(frames, {BOOK_CODE});
        const ListedFrame* close = FindListed(frames, {BOOK_CODE, 0, CLOSE_BUTTON});
        unsigned stray = ~0u;
        if (screen && window && close) {
            const PixelRect book = ToPixels(*window, *screen, bitmap);
            const uint32_t ground = CommonColor(bitmap, {0, 0, book.x0 - 80, bitmap.height});
            const PixelRect right = {book.x1 + 1, 0, bitmap.width, bitmap.height};
            stray = StrayPixels(bitmap, right, {ToPixels(*close, *screen, bitmap)}, ground);
        }
        GdiBitmapFree(&bitmap);
        return stray;
    }
    // The pointer on the view: a press on the right page, moved a little to the left.
    void HoldFold(float from, float to) {
        Next([this, from, to] {
            const uint32_t view = FrameGetChild(m_book, 0);
            FrameMouseMsg down = {0, 0, from, 200, 0, 1, 0};
            IFrameSend(view, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
            FrameMouseMsg move = {0, 0, to, 200, 0, 1, 0};
            IFrameSend(view, FRAME_MSG_MOUSE_MOVE, &move, nullptr);
        });
    }

    static constexpr const char16_t* TEXT =
        u"The road bends north past the mill, where the river runs shallow and the ferryman "
        u"waits for no one. Beyond the ford the old watchtower keeps its lamp lit through the "
        u"winter nights, and travellers count the hours by its bell.";
    std::unique_ptr<invtest::World> m_world;
    uint32_t m_book = 0;
};

// Rows of the rectangle that hold ink, merged into runs: the text lines drawn in it.
unsigned InkLines(const GdiBitmap& bitmap, const PixelRect& r, uint32_t ground) {
    unsigned lines = 0;
    bool inLine = false;
    for (int y = r.y0; y < r.y1; ++y) {
        const bool ink = InkIn(bitmap, {r.x0, y, r.x1, y + 1}, ground);
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

TEST_F(GmBookPicture, ASpreadShowsThePagesPictureLeftAndItsTextRight) {
    const uint32_t sheet = OpenOnPageOne();
    ASSERT_NE(sheet, ~0u) << "the book did not come to rest on page 1";
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* window = FindListed(frames, {BOOK_CODE});
    const ListedFrame* left = FindListed(frames, {BOOK_CODE, 0, sheet, 0, 0});
    const ListedFrame* right = FindListed(frames, {BOOK_CODE, 0, sheet, 1, 0});
    const ListedFrame* art = FindListed(frames, {BOOK_CODE, 0, sheet, 0, 0, PICTURE_CHILD});
    ASSERT_TRUE(screen && window && left && right && art) << "the spread is not shown";
    // Side by side, each half of the book, inside the window.
    EXPECT_LE(left->x2, right->x1 + 0.5f);
    EXPECT_NEAR(left->x2 - left->x1, right->x2 - right->x1, 1.0f);
    EXPECT_GE(left->x1, window->x1 - 0.5f);
    EXPECT_LE(right->x2, window->x2 + 0.5f);
    // The picture page shows page 1's art.
    const PixelRect artArea = ToPixels(*art, *screen, bitmap);
    ASSERT_GT(artArea.x1 - artArea.x0, 20);
    ASSERT_GT(artArea.y1 - artArea.y0, 20);
    const PixelRect inner = {artArea.x0 + 4, artArea.y0 + 4, artArea.x1 - 4, artArea.y1 - 4};
    EXPECT_TRUE(SameColor(GdiGetPixel(bitmap, (inner.x0 + inner.x1) / 2, (inner.y0 + inner.y1) / 2),
                          PAGE_ONE_COLOR, false))
        << "art " << PAGE_ONE_ART << " is not in the middle of the picture";
    unsigned inArt = 0, all = 0;
    for (int y = inner.y0; y < inner.y1; ++y)
        for (int x = inner.x0; x < inner.x1; ++x, ++all)
            inArt += SameColor(GdiGetPixel(bitmap, x, y), PAGE_ONE_COLOR, false);
    EXPECT_GE(inArt * 10, all * 9) << "the art covers the picture";
    // The text page: the title and the text's lines on the paper, and no art of the picture.
    const PixelRect page = ToPixels(*right, *screen, bitmap);
    const PixelRect textArea = {page.x0 + 8, page.y0, page.x1 - 8, page.y1}; // not the edges
    const uint32_t paper = CommonColor(bitmap, textArea);
    EXPECT_NE(paper, PAGE_ONE_COLOR & 0xFFFFFF);
    EXPECT_GE(InkLines(bitmap, textArea, paper), 3u) << "the title and at least two lines";
    GdiBitmapFree(&bitmap);
}

// The fold clips each half to its width: the page of the half beside the fold never shows past
// it, neither while a sheet is held near the right edge nor after a turn has ended.
TEST_F(GmBookPicture, ATurningSheetStaysWithinTheBook) {
    ASSERT_NE(OpenOnPageOne(), ~0u) << "the book did not come to rest on page 1";
    EXPECT_EQ(RightOfTheBook(), 0u) << "after the turn";
    HoldFold(500, 490);
    BookFlipState state;
    Next([&] { FrameSendMsg(FrameGetChild(m_book, 0), BOOK_FLIP_MSG_STATE, nullptr, &state); });
    ASSERT_EQ(state.dir, 1u) << "the sheet is not lifted";
    ASSERT_GT(state.spring.target, 480.0f);
    EXPECT_EQ(RightOfTheBook(), 0u) << "a sheet held near the right edge";
}

// The display book holding no page: its model drawn in the left half of the view, its
// contents panel open right of it with the heading, the page token and the drop hint.
TEST_F(GmBookPicture, TheDisplayBookDrawsItsModelLeftOfItsContents) {
    constexpr uint32_t DISPLAY_ROW = 3, MODEL = 1, CONTENTS = 2;
    Next([this] {
        m_world = std::make_unique<invtest::World>();
        m_world->Bag(0, 20, 0)->type = ITEM_BAG_TYPE_BASIC;
        m_world->Item(BOOK_ITEM, 0, 0, 1,
                      {ITEM_MOD_BOOK << 20 | DISPLAY_ROW, ITEM_MOD_BOOK_VALUE << 20 | 0});
        m_world->Place(BOOK_ITEM, 0, 0);
        const ConstBookRow* row = ConstItemGetBook(DISPLAY_ROW);
        auto& books = ItemCliCtx().books;
        books.resize(DISPLAY_ROW + 1);
        books[DISPLAY_ROW].assign(
            size_t(row->pageTerm - row->pageStart) + 1,
            {TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, u"Ledger", 0u), u"", u"", u""});
        m_book = FrameCreate(Root(), 0x20, BOOK_CODE, BkMainProc, 0, u"Book");
        FrameApplyForm(Root(), u"GmView");
        const uint32_t record[2] = {BOOK_ITEM, 0};
        FrameSendMsg(m_book, BOOK_MSG_OPEN, record, nullptr);
    });
    for (int i = 0; i < 90; ++i) // the fade-in and the panel's spring
        Next([] {});
    GdiBitmap shown, hidden;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&shown, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* view = FindListed(frames, {BOOK_CODE, 0});
    const ListedFrame* model = FindListed(frames, {BOOK_CODE, 0, MODEL});
    const ListedFrame* contents = FindListed(frames, {BOOK_CODE, 0, CONTENTS});
    ASSERT_TRUE(screen && view && model && contents) << "the display book is not shown";
    EXPECT_NEAR(model->x1, view->x1, 1.0f);
    EXPECT_NEAR(model->x2 - model->x1, (view->x2 - view->x1) / 2, 1.0f) << "the left half";
    EXPECT_GE(contents->x1, model->x2 - 1.0f) << "the contents open right of the model";
    // Nothing dropped on it yet: the heading, the page token and the drop hint are drawn.
    const PixelRect panel = ToPixels(*contents, *screen, shown);
    const uint32_t paper =
        CommonColor(shown, {panel.x0, panel.y0, std::min(panel.x1, int(shown.width)), panel.y1});
    for (const auto& [code, what] : {std::pair{4u, "heading"}, {2u, "page token"}, {0u, "hint"}}) {
        const ListedFrame* part = FindListed(frames, {BOOK_CODE, 0, CONTENTS, 0, code});
        if (!part)
            ADD_FAILURE() << "the contents' " << what << " is not shown";
        else
            EXPECT_TRUE(InkIn(shown, ToPixels(*part, *screen, shown), paper))
                << "the contents' " << what << " draws nothing";
    }
    // The model draws: its area changes when it is hidden.
    const PixelRect area = ToPixels(*model, *screen, shown);
    Next([this] { FrameShow(FrameGetChild(FrameGetChild(m_book, 0), MODEL), 0); });
    ASSERT_TRUE(Capture(&hidden, &frames));
    unsigned changed = 0;
    for (int y = area.y0; y < area.y1; ++y)
        for (int x = area.x0; x < area.x1; ++x)
            changed += ColorOf(GdiGetPixel(shown, x, y)) != ColorOf(GdiGetPixel(hidden, x, y));
    EXPECT_GT(changed, 400u) << "the book's block is not drawn";
    GdiBitmapFree(&shown);
    GdiBitmapFree(&hidden);
}

} // namespace
} // namespace gmbookpicture_test
