// The playing screen's status bars drawn in process as the program draws them: each bar's fill
// is measured in pixels against the stat it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "hv/agentview/avchardata.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avselect.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/hud/gmagentselection.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uicapturetest.h"

namespace gmstatuspicture_test {
namespace {

using namespace uicapturetest;

constexpr uint32_t PLAYER_AGENT = 10;
constexpr uint32_t CODE_ENERGY = 108, CODE_HEALTH = 109;
constexpr float PLAYER_HEALTH = 0.75f, PLAYER_ENERGY = 0.25f;
constexpr uint32_t TARGET_AGENT = 20, TARGET_PLAYER = 7, CODE_TARGET = 111;
constexpr float TARGET_HEALTH = 0.5f;

// The stats a character record holds: health (1) and energy (0) as fill and low maximum; a view
// shows its own record.
void Keep(uint32_t agent, float health, float energy) {
    IAgentView::CCharView* view = ManagerFindChar(agent);
    IAgentView::CCharData* data = view ? &view->m_dataVisible : AvCharGetData(agent);
    data->m_stats[1] = {0, 0, 1, health, 480};
    data->m_stats[0] = {0, 0, 1, energy, 30};
    data->m_level = 20;
}

double Distance(const GdiColor& a, const GdiColor& b) {
    const int dr = int(a.red) - int(b.red), dg = int(a.green) - int(b.green),
              db = int(a.blue) - int(b.blue);
    return dr * dr + dg * dg + db * db;
}

// The filled share of a bar: along rows near its top edge (away from the centred number), the
// columns from the left that look like the bar's left end rather than its right end; the median
// over the rows.
double FilledShare(const GdiBitmap& bitmap, const PixelRect& bar) {
    std::vector<double> shares;
    const int height = bar.y1 - bar.y0;
    for (int y = bar.y0 + height / 5; y <= bar.y0 + height / 3; ++y) {
        const GdiColor full = GdiGetPixel(bitmap, bar.x0 + 3, y);
        const GdiColor empty = GdiGetPixel(bitmap, bar.x1 - 4, y);
        if (Distance(full, empty) < 300)
            continue; // a row where fill and track look alike
        int edge = bar.x0;
        for (int x = bar.x0; x < bar.x1; ++x) {
            const GdiColor c = GdiGetPixel(bitmap, x, y);
            if (Distance(c, full) < Distance(c, empty))
                edge = x + 1;
        }
        shares.push_back(double(edge - bar.x0) / double(bar.x1 - bar.x0));
    }
    if (shares.empty())
        return -1;
    std::sort(shares.begin(), shares.end());
    return shares[shares.size() / 2];
}

class GmStatusPicture : public gmpicturetest::GmPictureTest {
protected:
    void SetUp() override {
        GmPictureTest::SetUp();
        Next([] {
            CharCliReset();
            MissionCliResetForTest();
            MissionCliGetContext()->map = MISSION_MAP_GAME;
            ManagerCreate();
            SelectInit();
        });
    }
    void TearDown() override {
        Next([] {
            AvRemoveCharView(TARGET_AGENT);
            AgentClearAll(1);
            SelectShutdown();
            ManagerDestroy();
            AvCharDataClearAll();
            CharCliReset();
            MissionCliResetForTest();
        });
        GmPictureTest::TearDown();
    }
};

// The player's health and energy bars at the places and sizes the playing screen gives them:
// each bar is filled as far as its stat, its frame drawn round the fill rather than over it
// (each fill piece is a texture of its own: its stretched empty side once wrapped round to the
// filled first column, and every bar drew full).
TEST_F(GmStatusPicture, TheBarsAreFilledAsFarAsTheirStats) {
    Next([] {
        Keep(PLAYER_AGENT, PLAYER_HEALTH, PLAYER_ENERGY);
        const struct {
            uint32_t code;
            const char16_t* name;
            uint32_t style;
            FramePoint at, size;
        } frames[] = {
            {CODE_ENERGY, u"StatEnergy", 0x92000, {412, 700}, {200, 20}},
            {CODE_HEALTH, u"StatHealth", 0xA2000, {412, 720}, {200, 20}},
        };
        for (const auto& f : frames) {
            const uint32_t frame =
                FrameCreate(Root(), f.style, f.code, GmAgentStatusProc, 0, f.name);
            ASSERT_TRUE(frame);
            FrameSetRect(frame, f.at, f.size);
            FrameSendMsg(frame, GM_AGENT_STATUS_MSG_SET_AGENT,
                         reinterpret_cast<const void*>(uintptr_t(PLAYER_AGENT)), nullptr);
        }
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    if (const char* dir = std::getenv("HV_TEST_TMP"))
        GdiBitmapWritePng(bitmap, (std::string(dir) + "/statusbars.png").c_str());
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen);
    const struct {
        const ListedFrame* bar;
        float share;
    } bars[] = {
        {FindListed(frames, {CODE_HEALTH, GM_AGENT_STATUS_HEALTH}), PLAYER_HEALTH},
        {FindListed(frames, {CODE_ENERGY, GM_AGENT_STATUS_ENERGY}), PLAYER_ENERGY},
    };
    for (const auto& b : bars) {
        SCOPED_TRACE(b.share);
        ASSERT_TRUE(b.bar) << "the bar is not shown";
        const PixelRect r = ToPixels(*b.bar, *screen, bitmap);
        ASSERT_GT(r.x1 - r.x0, 20) << "the bar has no width";
        EXPECT_NEAR(FilledShare(bitmap, r), b.share, 0.05)
            << "at " << r.x0 << "," << r.y0 << ".." << r.x1 << "," << r.y1;
    }
    GdiBitmapFree(&bitmap);
}

// The target frame as the playing screen places it, on a selected character at half health: its
// bar is filled half way.
TEST_F(GmStatusPicture, TheTargetsBarIsFilledAsFarAsItsHealth) {
    Next([] {
        ASSERT_TRUE(gmtestkit::MakeCharacterView(TARGET_AGENT, TARGET_PLAYER));
        Keep(TARGET_AGENT, TARGET_HEALTH, 1);
        const uint32_t target =
            FrameCreate(Root(), 0, CODE_TARGET, GmAgentSelectionProc, 0, u"Target");
        ASSERT_TRUE(target);
        FrameSetRect(target, {362, 20}, {300, 60});
        AvSetTarget(TARGET_AGENT);
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    if (const char* dir = std::getenv("HV_TEST_TMP"))
        GdiBitmapWritePng(bitmap, (std::string(dir) + "/targetbar.png").c_str());
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen);
    const ListedFrame* bar =
        FindListed(frames, {CODE_TARGET, GM_TARGET_STATUS, GM_AGENT_STATUS_HEALTH});
    ASSERT_TRUE(bar) << "the bar is not shown";
    const PixelRect r = ToPixels(*bar, *screen, bitmap);
    ASSERT_GT(r.x1 - r.x0, 20) << "the bar has no width";
    EXPECT_NEAR(FilledShare(bitmap, r), TARGET_HEALTH, 0.05)
        << "at " << r.x0 << "," << r.y0 << ".." << r.x1 << "," << r.y1;
    GdiBitmapFree(&bitmap);
}

} // namespace
} // namespace gmstatuspicture_test
