// The stylist's and the dyer's pictures drawn in process as the program draws them: the colour
// picker's grid (each cell its own colour, in rows from the top), the dye window's preview on its
// plain backdrop, and the hair style window's pickers (every icon on its backdrop, the selected
// one in its own colour). The demo figure fills the middle of a doll's view: the backdrop is
// looked for beside it, once the backdrop's colour has had time to settle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constdye.h"
#include "hv/const/constitem.h"
#include "hv/ui/game/controls/gmctlcolorpick.h"
#include "hv/ui/game/doll/gmdye.h"
#include "hv/ui/game/doll/gmhairstyle.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uicapturetest.h"

namespace gmstylepicture_test {
namespace {

using namespace uicapturetest;

constexpr uint32_t PICKER_CODE = 7;

// Within tolerance in each channel.
bool Close(const GdiColor& c, uint32_t rgb, int tolerance) {
    return std::abs(int(c.red) - int(uint8_t(rgb >> 16))) <= tolerance &&
           std::abs(int(c.green) - int(uint8_t(rgb >> 8))) <= tolerance &&
           std::abs(int(c.blue) - int(uint8_t(rgb))) <= tolerance;
}

// The share of the rectangle's pixels near the colour.
double ShareNear(const GdiBitmap& bitmap, const PixelRect& r, uint32_t rgb, int tolerance) {
    unsigned near = 0, all = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x, ++all)
            near += Close(GdiGetPixel(bitmap, x, y), rgb, tolerance);
    return all ? double(near) / all : 0;
}

// Frames enough for a backdrop's colour spring to come within a few levels of its target.
constexpr unsigned SPRING_FRAMES = 90;

class GmStylePicture : public gmpicturetest::GmPictureTest {
protected:
    void Settle() {
        for (unsigned i = 0; i < SPRING_FRAMES; ++i)
            Frame();
    }
};

// Eight dyes in two rows: each swatch is drawn in a colour of its own, apart from the screen's,
// the first four above the others.
TEST_F(GmStylePicture, TheColourPickersCellsEachShowTheirColour) {
    std::vector<uint32_t> dyes;
    for (uint32_t i = 0; i < 8; ++i)
        dyes.push_back(ConstDyeGet(i));
    Next([&] {
        const GmCtlColorPickCreate create = {dyes.data(), 0, 0, 8, 2, GM_CTL_COLOR_PICK_NONE};
        const uint32_t picker = FrameCreate(Root(), 0, PICKER_CODE, GmCtlColorPickProc,
                                            reinterpret_cast<uintptr_t>(&create), u"Colors");
        FrameSetRect(picker, {200, 300}, {4 * 48, 2 * 48});
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    if (const char* dir = std::getenv("HV_TEST_TMP"))
        GdiBitmapWritePng(bitmap, (std::string(dir) + "/style1.png").c_str());
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen);
    const GdiColor ground = GdiGetPixel(bitmap, 5, 5);
    std::vector<GdiColor> centres;
    std::vector<PixelRect> cells;
    for (uint32_t i = 0; i < 8; ++i) {
        const ListedFrame* swatch = FindListed(frames, {PICKER_CODE, i});
        ASSERT_TRUE(swatch) << "swatch " << i << " is not drawn";
        const PixelRect r = ToPixels(*swatch, *screen, bitmap);
        cells.push_back(r);
        centres.push_back(GdiGetPixel(bitmap, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2));
    }
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_FALSE(Close(centres[i], ColorOf(ground), 4)) << "swatch " << i << " shows nothing";
        for (uint32_t j = i + 1; j < 8; ++j)
            EXPECT_FALSE(Close(centres[i], ColorOf(centres[j]), 2))
                << "swatches " << i << " and " << j << " look alike";
    }
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_LT(cells[i].y1, cells[i + 4].y1) << "column " << i << ": the first row on top";
        EXPECT_EQ(cells[i].x0, cells[i + 4].x0) << "column " << i;
        if (i) {
            EXPECT_GT(cells[i].x0, cells[i - 1].x0) << "left to right";
        }
    }
    GdiBitmapFree(&bitmap);
}

// The dye window without an item: the preview stands on its plain grey backdrop.
TEST_F(GmStylePicture, TheDyePreviewStandsOnItsBackdrop) {
    const uint32_t dye = OpenDialog(u"Dye");
    ASSERT_TRUE(dye);
    Settle();
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    if (const char* dir = std::getenv("HV_TEST_TMP"))
        GdiBitmapWritePng(bitmap, (std::string(dir) + "/style2.png").c_str());
    const ListedFrame* preview = FindListed(frames, {FrameGetChildCode(dye), GM_DYE_PREVIEW});
    ASSERT_TRUE(preview) << "the preview is not drawn";
    const PixelRect r = ToPixels(*preview, *FindListed(frames, {}), bitmap);
    const int strip = (r.x1 - r.x0) / 16;
    ASSERT_GT(strip, 8);
    ASSERT_GT(r.y1 - r.y0, 16);
    const PixelRect sides[2] = {{r.x0 + 4, r.y0 + 4, r.x0 + strip, r.y1 - 4},
                                {r.x1 - strip, r.y0 + 4, r.x1 - 4, r.y1 - 4}};
    for (const PixelRect& side : sides)
        EXPECT_GT(ShareNear(bitmap, side, GM_DYE_BACKDROP_NONE & 0xFFFFFF, 12), 0.8)
            << "the backdrop beside the figure, from x " << side.x0;
    GdiBitmapFree(&bitmap);
}

// The hair style window: every shown icon of the style picker stands on the icon backdrop, the
// selected one (the current style) on the selected colour.
TEST_F(GmStylePicture, TheHairPickersIconsShowTheirBackdrops) {
    const uint32_t look = CharCliAppearancePack(CHAR_APPEARANCE_PROFESSION, 1) |
                          CharCliAppearancePack(CHAR_APPEARANCE_HAIR_STYLE, 1);
    Next([&] { GmHairSetAppearanceForTest(&look); });
    const uint32_t hair = OpenDialog(u"HairStyle");
    ASSERT_TRUE(hair);
    Settle();
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    if (const char* dir = std::getenv("HV_TEST_TMP"))
        GdiBitmapWritePng(bitmap, (std::string(dir) + "/style3.png").c_str());
    // The icons' screen rectangles and selection as the picker holds them.
    struct Icon {
        FrameRectF rect;
        bool selected;
    };
    std::vector<Icon> icons;
    FramePoint units = {};
    Next([&] {
        units = FrameGetScreenSize();
        const uint32_t picker = FrameGetChild(hair, GM_HAIR_PICK_STYLE);
        GmHairPickerState state = {};
        FrameSendMsg(picker, GM_HAIR_PICKER_MSG_STATE, nullptr, &state);
        const uint32_t view = FrameGetChild(picker, 0);
        const FrameRectF clip = FrameGetScreenRect(view);
        for (uint32_t i = 0; i < state.icons; ++i) {
            const uint32_t icon = CtlFrameListGetItemFrameId(CtlViewGetPage(view), i);
            const FrameRectF at = FrameGetScreenRect(icon);
            if (icon && FrameIsShown(icon) && at.x1 >= clip.x1 && at.x2 <= clip.x2 &&
                at.y1 >= clip.y1 && at.y2 <= clip.y2)
                icons.push_back({at, i == state.selected});
        }
    });
    ASSERT_FALSE(icons.empty()) << "no icon of the style picker is in view";
    unsigned selected = 0;
    for (const Icon& icon : icons) {
        // A band along the icon's left edge, beside the head, clear of the top and bottom art.
        const float sx = float(bitmap.width) / units.x, sy = float(bitmap.height) / units.y;
        const int x0 = int(icon.rect.x1 * sx);
        const int top = bitmap.height - int(icon.rect.y2 * sy) + 8;
        const int bottom = bitmap.height - int(icon.rect.y1 * sy) - 8;
        const PixelRect band = {x0, top, x0 + 3, bottom};
        const uint32_t backdrop = icon.selected ? GM_HAIR_ICON_COLOR_SELECTED : GM_HAIR_ICON_COLOR;
        selected += icon.selected;
        EXPECT_GT(ShareNear(bitmap, band, backdrop & 0xFFFFFF, 12), 0.5)
            << "icon at " << icon.rect.x1 << "," << icon.rect.y1
            << (icon.selected ? " (selected)" : "");
    }
    EXPECT_LE(selected, 1u);
    GdiBitmapFree(&bitmap);
    Next([] { GmHairSetAppearanceForTest(nullptr); });
}

} // namespace
} // namespace gmstylepicture_test
