// The skill image drawn in process on the headless device: greyed or glowing while idle, a skill
// still shows its icon, never a black square.
#include <gtest/gtest.h>

#include "hv/const/constskill.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicapturetest.h"

namespace gmctlskimagepicturetest {
namespace {

using namespace uicapturetest;

constexpr uint32_t PLAIN = 1, GREYED = 2, GLOWING = 3; // the images' child codes
constexpr float SIDE = 64;

class GmCtlSkillImagePicture : public gmpicturetest::GmPictureTest {
protected:
    void TearDown() override {
        Next([] {
            for (const uint32_t code : {PLAIN, GREYED, GLOWING})
                if (const uint32_t image = FrameGetChild(Root(), code))
                    FrameDestroy(image);
        });
        GmPictureTest::TearDown();
    }
    static void MakeImage(uint32_t code, float x, uint32_t skill, uint32_t look, uint32_t flag) {
        const uint32_t image = FrameCreate(Root(), 0, code, GmCtlSkillImageProc, 0, nullptr);
        FrameSetRect(image, {x, 300}, {SIDE, SIDE});
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        if (look)
            FrameSendMsg(image, look, reinterpret_cast<void*>(uintptr_t(flag)), nullptr);
    }
};

int Brightness(const GdiBitmap& bitmap, int x, int y) {
    const GdiColor c = GdiGetPixel(bitmap, x, y);
    return int(c.red) + c.green + c.blue;
}

// The mean brightness of the middle half of the image.
int MiddleBrightness(const GdiBitmap& bitmap, const PixelRect& r) {
    const int w = r.x1 - r.x0, h = r.y1 - r.y0;
    int sum = 0, count = 0;
    for (int y = r.y0 + h / 4; y < r.y1 - h / 4; ++y)
        for (int x = r.x0 + w / 4; x < r.x1 - w / 4; ++x, ++count)
            sum += Brightness(bitmap, x, y);
    return count ? sum / count : 0;
}

TEST_F(GmCtlSkillImagePicture, AGreyedOrGlowingIconKeepsItsLight) {
    uint32_t skill = 1;
    while (skill < SKILLS && !UiSkillGetIconFileId(skill))
        ++skill;
    ASSERT_LT(skill, SKILLS) << "the demo table has no skill with an icon";
    Next([skill] {
        MakeImage(PLAIN, 100, skill, 0, 0);
        MakeImage(GREYED, 300, skill, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, 1);
        MakeImage(GLOWING, 500, skill, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_GLOW, 1);
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* plain = FindListed(frames, {PLAIN});
    ASSERT_TRUE(screen && plain) << "the plain image is not on the display list";
    const int lit = MiddleBrightness(bitmap, ToPixels(*plain, *screen, bitmap));
    ASSERT_GT(lit, 60) << "the icon itself is too dark to compare";
    // Greyed, the colour is a quarter of the icon plus part of its luminance; the glow doubles
    // the product of its art and the icon, which a half-grey art leaves as it is.
    for (const uint32_t code : {GREYED, GLOWING}) {
        const ListedFrame* image = FindListed(frames, {code});
        ASSERT_TRUE(image) << "image " << code << " is not on the display list";
        const int seen = MiddleBrightness(bitmap, ToPixels(*image, *screen, bitmap));
        EXPECT_GT(seen * 8, lit) << "image " << code << " is black (" << seen << " vs " << lit
                                 << ")";
    }
    GdiBitmapFree(&bitmap);
}

} // namespace
} // namespace gmctlskimagepicturetest
