/*
 * Drives the mission progress bars through a test view and checks the frames that result. A
 * fixture test first enters a mission with EnterOn, then writes a record into the mission client's
 * context and broadcasts the matching event; the bar is found again by the record's id. Because
 * record and announcement are separate steps, a test can also change one without the other. The
 * spring formula is checked on its own, without a view.
 */
#include "hv/ui/game/hud/gmmissionprogress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmmissionprogress_test {

namespace {

class MissionProgressTest : public gmtestkit::GmViewTest {
protected:
    // The mission id decides how fills move: the default 0 shows an announced value at once, while
    // GM_PROGRESS_SPRING_MISSION makes them spring towards it.
    void EnterOn(uint32_t mission = 0) {
        ASSERT_TRUE(Enter({false, MISSION_MAP_GAME, mission}));
        Advance();
    }
    uint32_t Container() { return Child(GM_CONTROL_MISSION_PROGRESS); }
    uint32_t Bar(uint32_t id) { return FrameGetChild(Container(), id); }
    uint32_t FillBar(uint32_t id) {
        return FrameGetChild(FrameGetChild(Bar(id), GM_PROGRESS_BAR_FILL), GM_PROGRESS_FILL_BAR);
    }
    // A record as the mission client keeps it, and its announcement.
    static MissionProgressBar& Record(uint32_t id) {
        // Records are indexed by id, so a gap stays a null pointer: asking for 5 in an empty list
        // makes six slots and fills just the last. Growing the list moves pointers, not records,
        // so earlier references stay valid.
        auto& records = MissionCliGetContext()->progress;
        if (records.size() <= id)
            records.resize(id + 1);
        if (!records[id])
            records[id] = std::make_unique<MissionProgressBar>();
        records[id]->id = id;
        // Text1 is written again on each call, while fill, rate and text2 keep what a test set
        // before.
        records[id]->text1 = u"\x0108\x0101";
        return *records[id];
    }
    static void Announce(uint32_t event, uint32_t id) {
        const uint32_t record[1] = {id};
        FrameBroadcastMsg(event, record, nullptr);
    }
    static void Add(uint32_t id, float fill = 0.5f) {
        Record(id).fill = fill;
        Announce(UI_MSG_MISSION_PROGRESS_ADDED, id);
    }
    // The removal is announced while the record still exists; after that the bar has to fade out
    // without it.
    static void Drop(uint32_t id) {
        Announce(UI_MSG_MISSION_PROGRESS_REMOVED, id);
        MissionCliGetContext()->progress[id].reset();
    }
    static uint32_t FillValue(uint32_t bar) {
        // Starting at 0 means that a frame which does not answer reads as an empty bar.
        uint32_t value = 0;
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    // The container placed at x, y with the size given, laid out.
    void PlaceContainer(FramePoint at, FramePoint size) {
        FrameSetRect(Container(), at, size);
        Advance();
        Advance();
    }
};

TEST_F(MissionProgressTest, BarsFadeInWithTheirRecordAndOutAfterIt) {
    EnterOn();
    ASSERT_TRUE(Container());
    Add(3);
    const uint32_t bar = Bar(3);
    ASSERT_TRUE(bar);
    EXPECT_EQ(FrameGetOpacity(bar), 0.0f);
    Advance(300);
    EXPECT_EQ(FrameGetOpacity(bar), 1.0f);
    Add(3);
    EXPECT_EQ(Bar(3), bar) << "a second announcement keeps the bar";
    // No bar has id 9, so this removal must leave bar 3 alone.
    Announce(UI_MSG_MISSION_PROGRESS_REMOVED, 9);
    Advance(300);
    Drop(3);
    // The fade-out takes 0.4 s: after 200 ms the bar must still exist, after 500 ms it must be
    // gone.
    Advance(200);
    EXPECT_TRUE(FrameIsValid(bar)) << "fading out";
    Advance(300);
    Advance();
    EXPECT_FALSE(FrameIsValid(bar));
}

TEST_F(MissionProgressTest, TheFillTakesTheValueAndTheLabelTheTexts) {
    EnterOn();
    struct Case {
        float fill;
        uint32_t shown;
    } cases[] = {{0.5f, 1024}, {1.0f, 2048}, {-0.3f, 0}, {0.25f, 512}};
    for (const Case& c : cases) {
        Record(1).fill = c.fill;
        Record(1).rate = -0.25f;
        // The first case creates the bar and the later ones change it, so both events must convert
        // the fill alike: 0.25 of 2048 is 512, and -0.3 is clamped to 0. No time passes before the
        // reading, so the rate has no effect yet.
        if (!Bar(1))
            Announce(UI_MSG_MISSION_PROGRESS_ADDED, 1);
        else
            Announce(UI_MSG_MISSION_PROGRESS_CHANGED, 1);
        EXPECT_EQ(FillValue(FillBar(1)), c.shown) << c.fill;
    }
    std::u16string label;
    CtlTextGetCodedText(FrameGetChild(Bar(1), GM_PROGRESS_BAR_LABEL), &label);
    EXPECT_EQ(label, u"\x0108\x0101");
    EXPECT_FALSE(FrameHasTooltip(Bar(1)));
    Record(1).text2 = u"\x0108\x0102";
    Announce(UI_MSG_MISSION_PROGRESS_CHANGED, 1);
    EXPECT_TRUE(FrameHasTooltip(Bar(1)));
    // Another record's change leaves this bar alone.
    Record(2).fill = 1;
    // Record 1 changes without its own announcement, so the bar must keep 512 and not move to
    // 1536.
    Record(1).fill = 0.75f;
    Announce(UI_MSG_MISSION_PROGRESS_CHANGED, 2);
    EXPECT_EQ(FillValue(FillBar(1)), 512u);
}

// Wider than tall in the upper left: horizontal bars from the top downwards, left-aligned, 3
// apart. Taller than wide in the lower right: vertical bars on the bottom edge from the right
// edge leftwards, 2 apart, without labels.
TEST_F(MissionProgressTest, BarsPressAgainstTheNearestEdges) {
    EnterOn();
    Add(0);
    Add(5);
    // Screen y grows upwards: a box at y 500 lies in the upper half, and y2 is a frame's upper
    // edge.
    PlaceContainer({10, 500}, {400, 200});
    FrameRectF box = FrameGetScreenRect(Container()), a = FrameGetScreenRect(Bar(0)),
               b = FrameGetScreenRect(Bar(5));
    EXPECT_FLOAT_EQ(a.x1, box.x1);
    EXPECT_FLOAT_EQ(a.y2, box.y2);
    EXPECT_FLOAT_EQ(b.y2, a.y1 - 3);
    EXPECT_GT(a.x2 - a.x1, a.y2 - a.y1) << "horizontal";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Bar(0), GM_PROGRESS_BAR_LABEL)));

    PlaceContainer({900, 10}, {100, 400});
    box = FrameGetScreenRect(Container()), a = FrameGetScreenRect(Bar(0)),
    b = FrameGetScreenRect(Bar(5));
    EXPECT_FLOAT_EQ(a.x2, box.x2);
    EXPECT_FLOAT_EQ(a.y1, box.y1);
    EXPECT_FLOAT_EQ(b.x2, a.x1 - 2);
    EXPECT_FLOAT_EQ(a.x2 - a.x1, 16) << "vertical";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Bar(0), GM_PROGRESS_BAR_LABEL)));

    PlaceContainer({10, 10}, {400, 200});
    a = FrameGetScreenRect(Bar(0)), b = FrameGetScreenRect(Bar(5));
    box = FrameGetScreenRect(Container());
    EXPECT_FLOAT_EQ(a.y1, box.y1) << "the lower half stacks from the bottom";
    EXPECT_FLOAT_EQ(b.y1, a.y2 + 3);
}

TEST(MissionProgressSpring, StepsSettleOnTheTargetWithoutOvershoot) {
    GmProgressSpring spring = {0, 1, 0};
    float last = 0;
    // 120 steps of 1/60 s make 2 s, four time constants, enough to come within 0.01 of the target.
    for (int step = 0; step < 120; ++step) {
        GmProgressSpringStep(&spring, GM_PROGRESS_SPRING_TIME, 1.0f / 60);
        EXPECT_GE(spring.shown, last) << "step " << step;
        EXPECT_LE(spring.shown, 1.0f) << "step " << step;
        last = spring.shown;
    }
    EXPECT_NEAR(spring.shown, 1.0f, 0.01f);
    // One step by the formula: w = 4, x = 0.4.
    GmProgressSpring one = {0, 1, 0};
    GmProgressSpringStep(&one, 0.5f, 0.1f);
    // Here k is about 0.6708 and g is -0.4, which gives a shown value near 0.0608 and a velocity
    // near 1.073.
    const float x = 0.4f, k = 1 / (1 + x + x * x * 0.5f + x * x * x * 0.16666667f);
    const float g = 0.1f * (0 + 4 * -1.0f);
    EXPECT_FLOAT_EQ(one.shown, 1 + k * (-1 + g));
    EXPECT_FLOAT_EQ(one.velocity, k * (0 - 4 * g));
}

// On the spring mission a bar follows its value step by step, and keeps what it shows when its
// record is gone during the fade-out.
TEST_F(MissionProgressTest, TheSpringMissionMovesTheFillEachTick) {
    EnterOn(GM_PROGRESS_SPRING_MISSION);
    Add(2, 1.0f);
    EXPECT_EQ(FillValue(FillBar(2)), 0u) << "it starts from nothing";
    Advance(100);
    const uint32_t early = FillValue(FillBar(2));
    EXPECT_GT(early, 0u);
    // Three more seconds in 50 ms steps let the spring settle close to the full 2048.
    for (int i = 0; i < 60; ++i)
        Advance(50);
    EXPECT_GT(FillValue(FillBar(2)), early);
    EXPECT_NEAR(double(FillValue(FillBar(2))), 2048.0, 30.0);
    const uint32_t kept = FillValue(FillBar(2));
    const uint32_t bar = Bar(2);
    Drop(2);
    Advance(100);
    ASSERT_TRUE(FrameIsValid(bar));
    EXPECT_EQ(FillValue(FillBar(2)), kept);
}

} // namespace

} // namespace gmmissionprogress_test
