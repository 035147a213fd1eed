// The skill image's recharge clock drawn in process on the headless device: a clock half run
// leaves the swept half of the icon as it was and darkens the half still to run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "hv/const/constskill.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicapturetest.h"

namespace gmctlskclockpicturetest {
namespace {

using namespace uicapturetest;

constexpr uint32_t PLAIN = 1, CLOCKED = 2; // the two images' child codes
constexpr float SIDE = 64;

class GmCtlSkillClockPicture : public gmpicturetest::GmPictureTest {
protected:
    void TearDown() override {
        Next([] {
            for (const uint32_t code : {PLAIN, CLOCKED})
                if (const uint32_t image = FrameGetChild(Root(), code))
                    FrameDestroy(image);
        });
        GmPictureTest::TearDown();
    }
    // A skill image of the skill at x, with its recharge clock set to the pair when given.
    static uint32_t MakeImage(uint32_t code, float x, uint32_t skill, const float* recharge) {
        const uint32_t image = FrameCreate(Root(), 0, code, GmCtlSkillImageProc, 0, nullptr);
        FrameSetRect(image, {x, 300}, {SIDE, SIDE});
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                     reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        if (recharge)
            FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, recharge, nullptr);
        return image;
    }
};

int Brightness(const GdiBitmap& bitmap, float x, float y) {
    const GdiColor c = GdiGetPixel(bitmap, int(x), int(y));
    return int(c.red) + c.green + c.blue;
}

TEST_F(GmCtlSkillClockPicture, AHalfRunClockDarkensOnlyTheHalfStillToRun) {
    uint32_t skill = 1;
    while (skill < SKILLS && !UiSkillGetIconFileId(skill))
        ++skill;
    ASSERT_LT(skill, SKILLS) << "the demo table has no skill with an icon";
    // 300 of 600 seconds left, long enough that the sweep stays at half while the test runs.
    static const float HALF[2] = {300, 600};
    Next([skill] {
        MakeImage(PLAIN, 100, skill, nullptr);
        MakeImage(CLOCKED, 300, skill, HALF);
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    const ListedFrame* plain = FindListed(frames, {PLAIN});
    const ListedFrame* clocked = FindListed(frames, {CLOCKED});
    ASSERT_TRUE(screen && plain && clocked) << "the images are not on the display list";
    const PixelRect p = ToPixels(*plain, *screen, bitmap), c = ToPixels(*clocked, *screen, bitmap);
    ASSERT_EQ(p.x1 - p.x0, c.x1 - c.x0);
    // The sweep runs clockwise from the top middle: at half run the right half is swept.
    const float radius = float(c.x1 - c.x0) / 4;
    const float pcx = float(p.x0 + p.x1) / 2, ccx = float(c.x0 + c.x1) / 2;
    const float cy = float(c.y0 + c.y1) / 2;
    constexpr float DEGREE = 3.14159265f / 180;
    for (const float degrees : {20.0f, 45.0f, 70.0f, 110.0f, 160.0f}) {
        const float dx = radius * std::sin(degrees * DEGREE);
        const float dy = -radius * std::cos(degrees * DEGREE); // rows grow downward
        const int icon = Brightness(bitmap, pcx + dx, cy + dy);
        const int iconMirror = Brightness(bitmap, pcx - dx, cy + dy);
        const int swept = Brightness(bitmap, ccx + dx, cy + dy);
        const int left = Brightness(bitmap, ccx - dx, cy + dy);
        ASSERT_GT(icon, 60) << "the icon is too dark to show a darkening at " << degrees;
        EXPECT_LE(std::abs(swept - icon), 6) << "the swept side changed at " << degrees;
        EXPECT_LT(left * 4, iconMirror * 3)
            << "the side still to run is not darkened at " << 360 - degrees << " degrees (" << left
            << " vs the icon's " << iconMirror << ")";
    }
    GdiBitmapFree(&bitmap);
}

} // namespace
} // namespace gmctlskclockpicturetest
