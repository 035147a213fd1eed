// The gold display drawn in process over the demo archive, laid out from the right as a merchant's
// inventory panel places it: the amount sits inside its own text frame, before the gold coin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "contenticons.h"
#include "hv/ui/game/item/gmgold.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uicapturetest.h"

namespace gmgoldpicture_test {

namespace {

using namespace uicapturetest;

constexpr uint32_t DISPLAY = 1;
constexpr int INK_TOLERANCE = 8; // the glyphs' colour steps

bool IsInk(const GdiColor& c, uint32_t argb) {
    return std::abs(int(c.red) - int((argb >> 16) & 0xFF)) <= INK_TOLERANCE &&
           std::abs(int(c.green) - int((argb >> 8) & 0xFF)) <= INK_TOLERANCE &&
           std::abs(int(c.blue) - int(argb & 0xFF)) <= INK_TOLERANCE;
}

class GmGoldPicture : public gmpicturetest::GmPictureTest {
protected:
    void TearDown() override {
        Next([] {
            if (const uint32_t display = FrameGetChild(Root(), DISPLAY))
                FrameDestroy(display);
        });
        GmPictureTest::TearDown();
    }
};

TEST_F(GmGoldPicture, TheAmountSitsInItsFrameBeforeTheGoldCoin) {
    Next([] {
        const uint32_t display =
            FrameCreate(Root(), GM_GOLD_STYLE_NO_DRAG, DISPLAY, GmGoldProc, 0, u"GoldInv");
        ASSERT_NE(display, 0u);
        FrameSetRect(display, {100, 300}, {160, 20});
        FrameSendMsg(display, GM_GOLD_MSG_AMOUNT, reinterpret_cast<void*>(uintptr_t(408)), nullptr);
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* display = FindListed(frames, {DISPLAY});
    const ListedFrame* amount = FindListed(frames, {DISPLAY, GM_GOLD_TEXT_GOLD});
    const ListedFrame* coin = FindListed(frames, {DISPLAY, GM_GOLD_COIN_GOLD});
    ASSERT_TRUE(screen && display && amount && coin)
        << "the display, its amount or its coin is not on the display list";
    const PixelRect area = ToPixels(*display, *screen, bitmap);
    const PixelRect text = ToPixels(*amount, *screen, bitmap);
    const PixelRect face = ToPixels(*coin, *screen, bitmap);
    EXPECT_LE(text.x1, face.x0) << "the amount is not before the coin";
    EXPECT_EQ(face.x1, area.x1) << "laid out from the right, the coin ends the display";
    // The amount's ink: inside its own frame, none of it beside or above it.
    unsigned inside = 0, outside = 0;
    const PixelRect bled = {text.x0 - CONTROL_BLEED, text.y0 - CONTROL_BLEED,
                            text.x1 + CONTROL_BLEED, text.y1 + CONTROL_BLEED};
    for (int y = 0; y < int(bitmap.height); ++y) {
        for (int x = 0; x < int(bitmap.width); ++x) {
            if (IsInk(GdiGetPixel(bitmap, x, y), GM_GOLD_COLOR_NORMAL))
                ++(bled.Holds(x, y) ? inside : outside);
        }
    }
    EXPECT_GT(inside, 0u) << "the amount is not drawn in its frame in the amount's colour";
    EXPECT_EQ(outside, 0u) << "the amount's ink lies outside its frame";
    // The gold coin's face shows in the middle of its frame.
    const GdiColor middle = GdiGetPixel(bitmap, (face.x0 + face.x1) / 2, (face.y0 + face.y1) / 2);
    EXPECT_TRUE(SameColor(middle, CONTENT_COIN_COLORS[1], false)) << "the gold coin is not drawn";
    GdiBitmapFree(&bitmap);
}

} // namespace

} // namespace gmgoldpicture_test
