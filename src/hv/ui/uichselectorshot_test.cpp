// The character selector drawn in process on the headless 3-D device over the demo archive: a
// free slot's card is the one the player clicks to create a character, and its picture says so.
#include <gtest/gtest.h>

#include <vector>

#include "contentgen.h"
#include "contenticons.h"
#include "engine/frame/frameapi.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/uicapturetest.h"
#include "hv/ui/uipicturetest.h"
#include "platform/gdi/gdibitmap.h"

namespace uichselectorshot_test {

namespace {

using namespace uicapturetest;

constexpr uint32_t SELECTOR = 1;
constexpr uint32_t FREE_SLOTS = 3;
constexpr uint32_t INK = 0xFFFFFFFF;
constexpr int CARD_WIDTH_MIN = 40; // narrower runs are edges, not cards
constexpr unsigned FADE_FRAMES = 90;

class UiCharSelectorShot : public uipicturetest::PictureTest {};

struct CardRow {
    int x0, x1;
    unsigned ground = 0, ink = 0; // pixels of the card's colour and of the word's
};

// The cards across a row of the picture: runs of pixels unlike the row's left end.
std::vector<CardRow> CardsAcross(const GdiBitmap& bitmap, const PixelRect& area, int y,
                                 uint32_t cardColor) {
    const uint32_t background = ColorOf(GdiGetPixel(bitmap, area.x0, y));
    std::vector<CardRow> cards;
    for (int x = area.x0; x < area.x1;) {
        if (SameColor(GdiGetPixel(bitmap, x, y), background, false)) {
            ++x;
            continue;
        }
        CardRow card = {x, x};
        for (; x < area.x1 && !SameColor(GdiGetPixel(bitmap, x, y), background, false); ++x) {
            const GdiColor pixel = GdiGetPixel(bitmap, x, y);
            card.ground += SameColor(pixel, cardColor, false);
            card.ink += SameColor(pixel, INK, false);
        }
        card.x1 = x;
        if (card.x1 - card.x0 >= CARD_WIDTH_MIN)
            cards.push_back(card);
    }
    return cards;
}

TEST_F(UiCharSelectorShot, AFreeSlotsCardSaysItCreatesACharacter) {
    const ContentArt* empty = ContentArtFind(CONTENT_EMPTY_CARD_ART);
    ASSERT_TRUE(empty);
    Start();
    Next([] {
        const uint32_t selector =
            FrameCreate(Root(), 0, SELECTOR, UiCharSelectorProc, 0, u"Selector");
        ASSERT_NE(selector, 0u);
        FrameSetRect(selector, {0, 0},
                     {float(uipicturetest::SCREEN_WIDTH), float(uipicturetest::SCREEN_HEIGHT)});
        const UiCharSelectorAdd freeSlot = {};
        for (uint32_t slot = 0; slot < FREE_SLOTS; ++slot)
            FrameSendMsg(selector, UI_CHARSELECTOR_MSG_ADD, &freeSlot, nullptr);
    });
    // The cards swing up one after another over half a second, each on a spring.
    for (unsigned i = 0; i < FADE_FRAMES; ++i)
        Frame();
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* selector = FindListed(frames, {SELECTOR});
    ASSERT_TRUE(selector) << "the selector is not shown:\n" << uipicturetest::S().list;
    const PixelRect area = ToPixels(*selector, frames.front(), bitmap);
    // The cards stand on the selector's middle row, the word across the cards' middle.
    const std::vector<CardRow> cards =
        CardsAcross(bitmap, area, (area.y0 + area.y1) / 2, empty->color);
    ASSERT_EQ(cards.size(), FREE_SLOTS) << "one card per free slot";
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_GT(cards[i].ground, 0u) << "card " << i << " does not show the free slot's picture";
        EXPECT_GT(cards[i].ink, 0u) << "card " << i << " shows no word across its middle";
    }
    GdiBitmapFree(&bitmap);
}

} // namespace

} // namespace uichselectorshot_test
