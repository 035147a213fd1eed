/*
 * Drives the score box container with the messages the mission client sends and checks what it
 * then shows: places, sizes, children, clock and title flash. A test calls MakeList first, then
 * Send, which stores a counter in the client context, broadcasts the definition and steps the
 * frames, and reads the result back through Box. A further Send with the same id updates that box,
 * so many checks depend on what the Send before left behind. Positions count upward from the lower
 * left, so the top of a frame is pos.y plus size.y.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/compass/compassquesteffect.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/score/scoretest.h"

namespace {

using namespace uictltest;
using namespace scoretest;

// A definition as the mission client hands it on: value text and colour, title text and
// colour, icon, team colour.
struct Def {
    uint32_t flags = 0;
    // Milliseconds a clock counts down from; 0 makes it count up.
    uint32_t limit = 0;
    const char16_t* value = u"12";
    // nullptr means no title, which leaves room for a clock.
    const char16_t* title = u"Flags";
    // 0 is a real icon, so a box sent with the defaults has one.
    uint32_t icon = 0;
    uint32_t team = 1;
};

class ScoreBoxTest : public ScoreTest {
protected:
    // The container as the mission status window would hold it, placed at x, y.
    uint32_t MakeList(float x, float y, float w, float h) {
        m_list = FrameCreate(0, 768, 0, ScoreBoxListProc, 0, nullptr);
        FrameSetRect(m_list, {x, y}, {w, h});
        Step();
        Step();
        return m_list;
    }
    void Send(uint32_t id, const Def& def) {
        MissionScoreCounter counter = {};
        counter.flags = def.flags;
        counter.limit = def.limit;
        // The counter goes into the client context before the broadcast, starting at the current
        // time, so a clock that reads it while the message is handled finds this definition and
        // not the one before.
        MissionCliGetContext()->scores.Set(id, counter, TimeGetMs());
        const MissionCliScoreRecord record = {def.flags, def.limit,
                                              def.value, 0xFF00FF00,
                                              def.title, {0xFFFFFFFF, def.icon, def.team}};
        // record and msg are locals, so the pointers in the message hold only until Send returns.
        const MissionCliScoreMsg msg = {id, &record};
        FrameBroadcastMsg(UI_MSG_MISSION_SCORE, &msg, nullptr);
        Step();
        Step();
    }
    void Remove(uint32_t id) {
        FrameBroadcastMsg(UI_MSG_MISSION_SCORE_REMOVED, &id, nullptr);
        Step();
    }
    // A box is the container's child whose code is the score id; the result is 0 when there is
    // none.
    uint32_t Box(uint32_t id) { return FrameGetChild(m_list, id); }

    uint32_t m_list = 0;
};

// The first two cases differ only in y and the last two only in x, so LOWER and RIGHT must come
// from the position and TALL from the shape. Cells are 150 by 100 with gaps of 8, hence the steps
// of 158 and 108 and the width 3 * 150 + 2 * 8 = 466. Boxes 4 and 5 lie halfway between the first
// three, for example at (0 + 158) / 2 = 79.
TEST_F(ScoreBoxTest, ContainerArrangesItsBoxesTowardTheScreen) {
    // Each case: where the container sits, its placement, and per box 0-5 the cell's
    // lower-left corner.
    struct Case {
        const char* name;
        float x, y, w, h;
        uint32_t placement;
        FramePoint cells[6];
    } cases[] = {
        {"wide, upper half: rows grow downward from the top",
         279,
         500,
         466,
         208,
         0,
         {{158, 108}, {0, 108}, {316, 108}, {158, 0}, {79, 108}, {237, 108}}},
        {"wide, lower half: rows grow upward from the bottom",
         279,
         20,
         466,
         208,
         SCORE_BOX_LIST_LOWER,
         {{158, 0}, {0, 0}, {316, 0}, {158, 108}, {79, 0}, {237, 0}}},
        {"tall, right half: columns grow leftward from the right",
         700,
         400,
         308,
         316,
         SCORE_BOX_LIST_RIGHT | SCORE_BOX_LIST_TALL,
         {{158, 108}, {158, 0}, {158, 216}, {0, 108}, {158, 54}, {158, 162}}},
        {"tall, left half: columns grow rightward",
         10,
         400,
         308,
         316,
         SCORE_BOX_LIST_TALL,
         {{0, 108}, {0, 0}, {0, 216}, {158, 108}, {0, 54}, {0, 162}}},
    };
    for (const Case& c : cases) {
        MakeList(c.x, c.y, c.w, c.h);
        EXPECT_EQ(ScoreBoxListGetPlacement(m_list), c.placement) << c.name;
        for (uint32_t id = 0; id < 6; ++id)
            Send(id, {});
        for (uint32_t id = 0; id < 6; ++id) {
            ASSERT_TRUE(Box(id)) << c.name;
            const Placed r = RectOf(Box(id));
            EXPECT_FLOAT_EQ(r.pos.x, c.cells[id].x) << c.name << ", box " << id;
            EXPECT_FLOAT_EQ(r.size.x, 150) << c.name << ", box " << id;
            // Top-aligned in its 100-pixel cell.
            EXPECT_FLOAT_EQ(r.pos.y + r.size.y, c.cells[id].y + 100) << c.name << ", box " << id;
            EXPECT_GT(r.size.y, 0) << c.name << ", box " << id;
        }
        // Without this the next MakeList would overwrite the handle and the old container would go
        // on receiving the broadcasts.
        FrameDestroy(m_list);
    }
}

TEST_F(ScoreBoxTest, ContainerMeasuresByItsShape) {
    MakeList(0, 0, 466, 208);
    // The shape offered picks the arrangement, whose size is then fixed: 300 by 600 gives two
    // columns of three, 308 wide although only 300 was offered.
    const FramePoint tall = FrameMeasure(m_list, {300, 600});
    const FramePoint wide = FrameMeasure(m_list, {600, 300});
    EXPECT_FLOAT_EQ(tall.x, 308);
    EXPECT_FLOAT_EQ(tall.y, 316);
    EXPECT_FLOAT_EQ(wide.x, 466);
    EXPECT_FLOAT_EQ(wide.y, 208);
}

TEST_F(ScoreBoxTest, BoxesComeAndGoWithTheirEventsAndOnlySixHavePlaces) {
    MakeList(279, 500, 466, 208);
    Send(2, {});
    ASSERT_TRUE(Box(2));
    Send(2, {0, 0, u"13"});
    EXPECT_EQ(Coded(FrameGetChild(Box(2), SCORE_BOX_VALUE)), u"13")
        << "the box is updated in place";
    Send(6, {});
    EXPECT_FALSE(Box(6)) << "box 6 has no place in the arrangement";
    Remove(2);
    EXPECT_FALSE(Box(2));
    Remove(200); // unknown ids are nothing to remove
}

TEST_F(ScoreBoxTest, ValueLineSitsAboveTheTitleAndIconRow) {
    MakeList(279, 500, 466, 208);
    Send(0, {});
    const uint32_t box = Box(0);
    const Placed value = RectOf(FrameGetChild(box, SCORE_BOX_VALUE));
    const Placed title = RectOf(FrameGetChild(box, SCORE_BOX_TITLE));
    const Placed icon = RectOf(FrameGetChild(box, SCORE_BOX_ICON));
    const Placed whole = RectOf(box);
    EXPECT_FLOAT_EQ(value.pos.y + value.size.y, whole.size.y) << "value line at the top";
    EXPECT_FLOAT_EQ(value.size.x, 150);
    EXPECT_FLOAT_EQ(title.pos.y + title.size.y, value.pos.y - 4);
    EXPECT_FLOAT_EQ(icon.size.x, 52);
    EXPECT_FLOAT_EQ(icon.pos.x, title.pos.x + title.size.x) << "the icon follows the title";
    EXPECT_FLOAT_EQ(icon.pos.y + icon.size.y, value.pos.y - 4);
    // The height adds up from the top: value line, a gap of 4, then the taller of the title and
    // the 52-pixel icon.
    EXPECT_FLOAT_EQ(whole.size.y, value.size.y + 4 + std::max(title.size.y, 52.0f));
    // The pair is centred.
    EXPECT_NEAR(title.pos.x, (150 - title.size.x) / 2, 0.5f);
}

TEST_F(ScoreBoxTest, IconsOutsideTheStripsSetAndTheClockStandingInForATitle) {
    MakeList(279, 500, 466, 208);
    struct Case {
        uint32_t icon;
        bool shown;
    } cases[] = {{0, true},  {10, true},  {11, false}, {12, false}, {13, false},
                 {14, true}, {15, false}, {17, true},  {18, false}, {400, false}};
    // One box takes all the icons in turn, so the icon child must also go and come back: it is
    // there for 10, gone for 11 to 13 and there again for 14.
    for (const Case& c : cases) {
        Send(1, {0, 0, u"1", u"T", c.icon, 1});
        EXPECT_EQ(FrameGetChild(Box(1), SCORE_BOX_ICON) != 0, c.shown) << "icon " << c.icon;
    }
    // No title and no icon: the clock, centred at the top under the value.
    Send(1, {SCORE_BOX_FLAG_CLOCK, 0, u"1", nullptr, 18, 1});
    EXPECT_FALSE(FrameGetChild(Box(1), SCORE_BOX_TITLE));
    const uint32_t clock = FrameGetChild(Box(1), SCORE_BOX_CLOCK);
    ASSERT_TRUE(clock);
    const Placed r = RectOf(clock);
    EXPECT_NEAR(r.pos.x, (150 - r.size.x) / 2, 0.5f);
    // Team colour 0 is no team: the box shows its icon without a tint.
    Send(1, {0, 0, u"1", u"T", 3, 0});
    EXPECT_TRUE(FrameGetChild(Box(1), SCORE_BOX_ICON));
}

TEST_F(ScoreBoxTest, PanelFlagAddsAndRemovesTheTooltipPanel) {
    MakeList(279, 500, 466, 208);
    Send(0, {SCORE_BOX_FLAG_PANEL});
    EXPECT_TRUE(FrameHasClass(Box(0), UiCtlTipProc));
    // Sent twice before it is cleared, so the removal is tried on a box that was given the flag
    // more than once.
    Send(0, {SCORE_BOX_FLAG_PANEL});
    Send(0, {});
    EXPECT_FALSE(FrameHasClass(Box(0), UiCtlTipProc));
}

TEST_F(ScoreBoxTest, CountDownClockTicksEveryHalfSecondAndStopsAtZero) {
    MakeList(279, 500, 466, 208);
    Send(0, {SCORE_BOX_FLAG_CLOCK, 3000, u"1", nullptr});
    const uint32_t clock = FrameGetChild(Box(0), SCORE_BOX_CLOCK);
    ASSERT_TRUE(clock);
    EXPECT_EQ(Coded(clock), ConstTimeEncodeDuration(3));
    TimeSimAdvance(1200);
    Step(500);
    // At most 1800 of the 3000 ms are left, and the fraction of a second is dropped, so the clock
    // reads 1.
    EXPECT_EQ(Coded(clock), ConstTimeEncodeDuration(1));
    TimeSimAdvance(4000);
    Step(500);
    EXPECT_EQ(Coded(clock), ConstTimeEncodeDuration(0));
    TimeSimAdvance(4000);
    Step(500);
    EXPECT_EQ(Coded(clock), ConstTimeEncodeDuration(0)) << "the count-down went below zero";
    // Counting up.
    Send(0, {SCORE_BOX_FLAG_CLOCK, 0, u"1", nullptr});
    TimeSimAdvance(61000);
    Step(500);
    // The second Send restarted the counter: 9200 ms had already passed, so a clock still running
    // from the first would read at least 70.
    EXPECT_EQ(Coded(FrameGetChild(Box(0), SCORE_BOX_CLOCK)), ConstTimeEncodeDuration(61));
    Send(0, {0, 0, u"1", nullptr});
    EXPECT_FALSE(FrameGetChild(Box(0), SCORE_BOX_CLOCK));
}

TEST_F(ScoreBoxTest, OnlyANewOrChangedTitleFlashes) {
    MakeList(279, 500, 466, 208);
    Send(0, {0, 0, u"1", u"Flags"});
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u) << "a new box must not flash";
    Send(0, {0, 0, u"2", u"Flags"});
    EXPECT_EQ(CompassQuestEffectMadeCount(), 0u) << "the same title must not flash";
    Send(0, {0, 0, u"2", u"Relics"});
    ASSERT_EQ(CompassQuestEffectMadeCount(), 1u);
    const uint32_t title = FrameGetChild(Box(0), SCORE_BOX_TITLE);
    // The base size is twice the title's font height, cut to a whole number.
    EXPECT_EQ(CompassQuestEffectGetBaseSize(FrameGetChild(Box(0), SCORE_BOX_FLASH)),
              float(uint32_t(2 * FrameGetFontHeight(title))));
    const uint32_t flash = FrameGetChild(Box(0), SCORE_BOX_FLASH);
    ASSERT_TRUE(flash);
    const Placed a = RectOf(flash), b = RectOf(title);
    EXPECT_FLOAT_EQ(a.pos.x, b.pos.x) << "the flash covers the title";
    EXPECT_FLOAT_EQ(a.size.y, b.size.y);
    // A title shown again after none is news too.
    Send(0, {0, 0, u"2", nullptr});
    Send(0, {0, 0, u"2", u"Relics"});
    // Relics was also the last title before the empty one, so the box must not compare with a
    // title it no longer shows.
    EXPECT_EQ(CompassQuestEffectMadeCount(), 2u);
}

} // namespace
