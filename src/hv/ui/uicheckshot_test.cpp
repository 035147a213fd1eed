// The game button's check box drawn in process on the headless 3-D device over the demo
// archive: a ticked box must look unlike a clear one, or the player cannot tell what the box
// says ("Remember account" on the login screen).
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frameapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/uicapturetest.h"
#include "hv/ui/uipicturetest.h"
#include "platform/gdi/gdibitmap.h"

namespace uicheckshot_test {

namespace {

using namespace uicapturetest;

constexpr uint32_t TEXT_REMEMBER = 175;
constexpr uint32_t CLEAR_BOX = 1;
constexpr uint32_t TICKED_BOX = 2;

class UiCheckShot : public uipicturetest::PictureTest {};

// Pixels of the box's left square, where the mark sits, that differ between two boxes of the
// same size.
unsigned MarkDifference(const GdiBitmap& bitmap, const PixelRect& a, const PixelRect& b) {
    const int side = a.y1 - a.y0;
    unsigned differ = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const GdiColor pa = GdiGetPixel(bitmap, a.x0 + x, a.y0 + y);
            const GdiColor pb = GdiGetPixel(bitmap, b.x0 + x, b.y0 + y);
            differ += !Near(pa.red, pb.red) || !Near(pa.green, pb.green) || !Near(pa.blue, pb.blue);
        }
    }
    return differ;
}

TEST_F(UiCheckShot, ATickedBoxLooksUnlikeAClearOne) {
    Start();
    Next([] {
        for (uint32_t code : {CLEAR_BOX, TICKED_BOX}) {
            const uint32_t box =
                FrameCreate(Root(), CTL_BTN_STYLE_CHECKBOX, code, UiCtlBtnProc,
                            reinterpret_cast<uintptr_t>(TextEncode(TEXT_REMEMBER)), nullptr);
            ASSERT_NE(box, 0u);
            FrameSetRect(box, {100, 400 - 100 * float(code)}, {240, 24});
            CtlBtnSetChecked(box, code == TICKED_BOX ? 1 : 0);
        }
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* clear = FindListed(frames, {CLEAR_BOX});
    const ListedFrame* ticked = FindListed(frames, {TICKED_BOX});
    ASSERT_TRUE(clear && ticked) << "the boxes are not shown:\n" << uipicturetest::S().list;
    const PixelRect a = ToPixels(*clear, frames.front(), bitmap);
    const PixelRect b = ToPixels(*ticked, frames.front(), bitmap);
    ASSERT_EQ(a.y1 - a.y0, b.y1 - b.y0);
    EXPECT_GE(MarkDifference(bitmap, a, b), 10u)
        << "the ticked box draws the same mark as the clear one";
    GdiBitmapFree(&bitmap);
}

} // namespace

} // namespace uicheckshot_test
