// The score windows against the loopback game server playing tools/gamepeer/scores.gps: the
// match's history (192) and its slices (193) drawn by the chart for three teams while it follows
// the end and while it is scrolled back, the banner made by the first score texts (191) and
// flashing only the side that changed, and the boxes (421-424) with their clocks on the
// simulated clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/gr/img/imgapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/consttime.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/score/scoretest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

using scoretest::Coded;

constexpr uint32_t SCENARIO_BANNER = 100; // the game view's child
constexpr float SCENARIO_GRAPH_WIDTH = 32;

// The game view's part in the banner: made by the first score texts, told of later ones.
uint32_t BannerHostProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != UI_MSG_CHAR_SCORE_TEXT)
        return FrameDefProc(hdr, arg, out);
    if (const uint32_t banner = FrameGetChild(hdr->frameId, SCENARIO_BANNER)) {
        FrameSendMsg(banner, SCORE_SUMMARY_MSG_UPDATE, arg, nullptr);
        return 1;
    }
    const uint32_t banner = FrameCreate(hdr->frameId, 0x100, SCENARIO_BANNER, ScoreSummaryProc,
                                        reinterpret_cast<uintptr_t>(arg), nullptr);
    FrameSetRect(banner, {0, 0}, {400, 60});
    return 1;
}

class ScoreScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        ImgStartup(); // the series' one-colour textures are converted as they are made
        ScoreChartResetForTest();
        CompassQuestEffectResetCountForTest();
        m_net.Up();
    }
    void TearDown() override {
        m_net.Down();
        ScoreChartResetForTest();
        UiControlTest::TearDown();
    }

    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    // The end of one of the host's stages: the server waits for this request before the next.
    bool Mark(uint32_t stage) {
        MissionCliRequestFeats(0, stage);
        return m_net.Run([&] { return m_net.Received(MISSION_CLI_FEAT_REQUEST) == stage; });
    }
    bool RunUntil(const std::function<bool()>& done) {
        return m_net.Run([&] {
            Step(0);
            return done();
        });
    }

    void OpenChart() {
        m_chart = FrameCreate(MakeParent(), 0, 59, ScoreChartProc, 0, nullptr);
        FrameSetRect(m_chart, {0, 0}, {600, 400});
        FrameSetRect(Graph(), {0, 40}, {SCENARIO_GRAPH_WIDTH, 256});
        FrameSetRect(Bar(), {0, 0}, {SCENARIO_GRAPH_WIDTH, 16});
        Step();
    }
    uint32_t Graph() const { return FrameGetChild(m_chart, SCORE_CHART_HISTORY); }
    uint32_t Kinds() const { return FrameGetChild(m_chart, SCORE_CHART_KINDS); }
    uint32_t Bar() const { return FrameGetChild(m_chart, SCORE_CHART_SCROLL); }
    ScoreHistoryState Graphed() const {
        ScoreHistoryState state = {};
        FrameSendMsg(Graph(), SCORE_HISTORY_MSG_STATE, nullptr, &state);
        return state;
    }
    void ChooseKind(uint32_t kind) {
        for (uint32_t row = 0; row < CtlDropListGetCount(Kinds()); ++row) {
            if (CtlDropListGetItemValue(Kinds(), row) == kind)
                FrameNotify(Kinds(), CTL_DROPLIST_NOTIFY_CHANGED, row, 0);
        }
    }
    int32_t Pos() const { return CtlScrollGetPos(Bar()); }
    int32_t Max() const { return CtlScrollGetRange(Bar()).max; }

    uint32_t Box(uint32_t id) const { return FrameGetChild(m_boxes, id); }
    std::u16string Clock(uint32_t id) const {
        return Coded(FrameGetChild(Box(id), SCORE_BOX_CLOCK));
    }
    // Time passes on the simulated clock and the boxes' half-second timers run.
    void Pass(uint32_t ms) {
        TimeSimAdvance(ms);
        Step(500);
    }

    msclitest::NetScene m_net;
    uint32_t m_chart = 0;
    uint32_t m_boxes = 0;
};

TEST_F(ScoreScenario, ScoresFromTheGameServer) {
    const uint32_t host = FrameCreate(MakeParent(), 0, 7, BannerHostProc, 0, nullptr);
    FrameSetRect(host, {100, 600}, {400, 60});
    FrameRegisterMsg(host, UI_MSG_CHAR_SCORE_TEXT);
    // The container as the mission status window holds it: wide, in the upper half.
    m_boxes = FrameCreate(0, 768, 0, ScoreBoxListProc, 0, nullptr);
    FrameSetRect(m_boxes, {279, 500}, {466, 208});
    Step();
    ASSERT_TRUE(Connect(GAMEPEER_SCORES_SCRIPT));

    // Stage 1: the match so far, the banner's three records, the boxes.
    ASSERT_TRUE(RunUntil([&] {
        return CharCliScoreGetTimeSliceCount() == 12 && Box(5) &&
               FrameGetChild(host, SCENARIO_BANNER) &&
               Coded(FrameGetChild(FrameGetChild(host, SCENARIO_BANNER), SCORE_SUMMARY_SIDE_B)) ==
                   u"Blue 6";
    }));
    const uint32_t banner = FrameGetChild(host, SCENARIO_BANNER);
    EXPECT_EQ(Coded(FrameGetChild(banner, SCORE_SUMMARY_SIDE_A)), u"Red 3");
    EXPECT_FALSE(FrameGetChild(banner, SCORE_SUMMARY_FLASH_A));
    EXPECT_TRUE(FrameGetChild(banner, SCORE_SUMMARY_FLASH_B)) << "the changed side flashes";
    EXPECT_EQ(CompassQuestEffectMadeCount(), 1u)
        << "neither the first record, the same texts nor the new boxes flash";

    for (uint32_t id = 0; id < 6; ++id)
        EXPECT_TRUE(Box(id)) << "box " << id;
    EXPECT_FALSE(Box(6)) << "box 6 has no place";
    EXPECT_EQ(Coded(FrameGetChild(Box(0), SCORE_BOX_VALUE)), u"3");
    EXPECT_EQ(Coded(FrameGetChild(Box(0), SCORE_BOX_TITLE)), u"Flags");
    EXPECT_FALSE(FrameGetChild(Box(0), SCORE_BOX_CLOCK));
    EXPECT_FALSE(FrameGetChild(Box(1), SCORE_BOX_TITLE)) << "an empty title is none";
    EXPECT_FALSE(FrameGetChild(Box(1), SCORE_BOX_ICON)) << "icon 18 is none";
    EXPECT_EQ(Clock(1), ConstTimeEncodeDuration(3)) << "counting down from the limit";
    EXPECT_EQ(Clock(2), ConstTimeEncodeDuration(0)) << "counting up from the receipt";
    EXPECT_TRUE(FrameGetChild(Box(4), SCORE_BOX_ICON)) << "no team colour: an untinted icon";
    EXPECT_TRUE(FrameHasClass(Box(3), UiCtlTipProc));
    EXPECT_FALSE(FrameHasClass(Box(0), UiCtlTipProc));
    EXPECT_EQ(Coded(FrameGetChild(Box(5), SCORE_BOX_TITLE)), u"Morale");
    EXPECT_TRUE(FrameGetChild(Box(5), SCORE_BOX_CLOCK));

    // The chart: one series per team, every kind shows them.
    OpenChart();
    ScoreHistoryState state = Graphed();
    EXPECT_EQ(state.teams, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(state.scoreType, 2u) << "the first opening shows kind 2";
    EXPECT_EQ(Max(), 32) << "12 slices fit the frame: extent 0";
    const std::vector<uint32_t> twelve = state.vertexCounts;
    ASSERT_EQ(twelve.size(), 3u);
    for (uint32_t kind : {0u, 1u}) {
        ChooseKind(kind);
        Step();
        state = Graphed();
        EXPECT_EQ(state.scoreType, kind);
        EXPECT_EQ(state.teams, (std::vector<uint32_t>{1, 2, 3})) << "kind " << kind;
        EXPECT_FALSE(state.dirty) << "kind " << kind << ": rebuilt on the render";
    }
    EXPECT_EQ(ScoreChartGetLastKind(), 1u);

    // Stage 2 at the end: 22 slices are 12 pixels past the frame, the view stays at the end.
    ASSERT_TRUE(Mark(1));
    ASSERT_TRUE(RunUntil([] { return CharCliScoreGetTimeSliceCount() == 22; }));
    Step();
    state = Graphed();
    EXPECT_EQ(Max(), 12 + 32);
    EXPECT_GE(Pos(), 12) << "the bar followed the newest data";
    EXPECT_GE(state.scroll, 12u);
    // Scrolled back to the start the view holds more of each series than the 12 slices had.
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 0, 0);
    Step();
    state = Graphed();
    EXPECT_EQ(state.scroll, 0u);
    ASSERT_EQ(state.vertexCounts.size(), twelve.size());
    for (size_t i = 0; i < twelve.size(); ++i)
        EXPECT_GT(state.vertexCounts[i], twelve[i]) << "series " << i << " grew";
    // Forward a step and back.
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_STEP_FORWARD, 0, 0);
    EXPECT_EQ(Pos(), 32);
    EXPECT_EQ(Graphed().scroll, 32u);
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    EXPECT_EQ(Pos(), 0);

    // Stage 3 scrolled back: the range grows, the view stays.
    ASSERT_TRUE(Mark(2));
    ASSERT_TRUE(RunUntil([&] {
        return CharCliScoreGetTimeSliceCount() == 32 && !Box(3) &&
               FrameGetChild(banner, SCORE_SUMMARY_SINGLE);
    }));
    Step();
    EXPECT_EQ(Max(), 32 + 32);
    EXPECT_EQ(Pos(), 0);
    EXPECT_EQ(Graphed().scroll, 0u);
    // Forward to the newest sample (x = 64): the view's right edge.
    FrameNotify(Bar(), CTL_SCROLL_NOTIFY_SET_POS, 32, 0);
    Step();
    state = Graphed();
    EXPECT_EQ(state.scroll, 32u);
    for (size_t i = 0; i < state.vertexCounts.size(); ++i)
        EXPECT_GT(state.vertexCounts[i], 0u) << "series " << i << " in view";

    EXPECT_EQ(Coded(FrameGetChild(banner, SCORE_SUMMARY_SINGLE)), u"Overtime");
    EXPECT_FALSE(FrameGetChild(banner, SCORE_SUMMARY_SIDE_A));
    EXPECT_EQ(Coded(FrameGetChild(Box(0), SCORE_BOX_TITLE)), u"Relics");
    EXPECT_EQ(CompassQuestEffectMadeCount(), 2u) << "the retitled box flashed";
    EXPECT_TRUE(FrameGetChild(Box(0), SCORE_BOX_FLASH));

    // The clocks on the simulated clock: box 1 counts down to 0 and stops, box 2 is paused.
    Pass(1200);
    EXPECT_EQ(Clock(1), ConstTimeEncodeDuration(1));
    EXPECT_EQ(Clock(2), ConstTimeEncodeDuration(10)) << "paused at 10 seconds";
    Pass(4000);
    EXPECT_EQ(Clock(1), ConstTimeEncodeDuration(0));
    EXPECT_EQ(Clock(2), ConstTimeEncodeDuration(10));
    Pass(4000);
    EXPECT_EQ(Clock(1), ConstTimeEncodeDuration(0)) << "the count-down went below zero";

    // Stage 4: box 2 resumed runs on from its 10 seconds.
    ASSERT_TRUE(Mark(3));
    ASSERT_TRUE(RunUntil([&] { return m_net.Game() && GamePeerScriptEnded(m_net.Game()); }));
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
    ASSERT_TRUE(RunUntil([&] {
        Pass(1000);
        return Clock(2) == ConstTimeEncodeDuration(11);
    })) << "resumed from 10 seconds";
    EXPECT_TRUE(FrameGetChild(Box(5), SCORE_BOX_CLOCK));
    FrameDestroy(m_boxes);
}

} // namespace
