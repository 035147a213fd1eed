// The skill progress control: its layout, the fill over the activation time, the interruption
// and success flashes and skins, the bar-only style and the upward flag.
#include "hv/ui/game/controls/gmctlskprogress.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/controls/uictlprogress.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskimage.h"

namespace gmctlskprogress_test {

namespace {

using uictltest::UiControlTest;

// Checks the layout function alone, with no frames. In the 40 x 100 case the icon side is 40, so
// the icon starts at 100 - 40 = 60 and the bar at 60 - 16 = 44; upward, the bar starts at 100.
TEST(GmCtlSkillProgressShape, TheBarGoesBesideOrAcrossTheIcon) {
    struct Case {
        float w, h, b;
        bool barOnly, upward;
        GmCtlSkillProgressPlace icon, bar;
    };
    // The bar-only rows reach both branches: 300 x 20 centres the bar at 10 - 8 = 2, while 100 x
    // 100 has a ratio of 1, below 1.2, and puts it at 100 - 16 = 84.
    const Case cases[] = {
        {300, 40, 16, false, false, {{0, 0}, {40, 40}}, {{40, 12}, {260, 16}}},
        {300, 40, 60, false, false, {{0, 0}, {40, 40}}, {{40, 0}, {260, 40}}}, // at most H
        {40, 100, 16, false, false, {{0, 60}, {40, 40}}, {{0, 44}, {40, 16}}}, // below the icon
        {40, 100, 16, false, true, {{0, 60}, {40, 40}}, {{0, 100}, {40, 16}}}, // above the top
        {300, 20, 16, true, false, {{0, 0}, {0, 0}}, {{0, 2}, {300, 16}}},
        {100, 100, 16, true, false, {{0, 0}, {0, 0}}, {{0, 84}, {100, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " bar-only " << c.barOnly << " upward " << c.upward);
        const GmCtlSkillProgressLayout l =
            GmCtlSkillProgressGetLayout(c.w, c.h, c.b, c.barOnly, c.upward);
        const float got[8] = {l.icon.pos.x, l.icon.pos.y, l.icon.size.x, l.icon.size.y,
                              l.bar.pos.x,  l.bar.pos.y,  l.bar.size.x,  l.bar.size.y};
        const float want[8] = {c.icon.pos.x, c.icon.pos.y, c.icon.size.x, c.icon.size.y,
                               c.bar.pos.x,  c.bar.pos.y,  c.bar.size.x,  c.bar.size.y};
        // Exact comparison is fine here because the expected places are whole numbers that float
        // holds exactly.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], want[i]) << "value " << i;
    }
}

// Must not be 0: a new control already holds skill 0 and would ignore the message that sets it.
constexpr uint32_t SKILL = 20;

// Gives each test a parent frame that records the notifications of the control under it, and a
// progress device that does nothing.
class GmCtlSkillProgress : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // Static because its address is handed over and has to stay valid until TearDown takes the
        // device away again.
        static const UiProgressDevice s_noDevice = {[](HandleRec*, const ConstColorAdjust&) {},
                                                    [](uint32_t, HandleRec* const*) {}, nullptr};
        UiProgressSetDeviceForTest(&s_noDevice);
        m_rows.Plain(SKILL);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg, void*) {
            // Only ids from FRAME_NOTIFY_EX up are kept, so basic frame notifications cannot
            // disturb the exact comparison of m_notes.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
                static_cast<const FrameNotifyMsg*>(arg)->notifyId >= FRAME_NOTIFY_EX)
                m_notes.push_back(static_cast<const FrameNotifyMsg*>(arg)->notifyId);
            return ~0u;
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the fixture goes away.
        frtest::T().hooks.clear();
        UiProgressSetDeviceForTest(nullptr);
        UiControlTest::TearDown();
    }
    // The default place has its centre at y 620, in the upper half of a 768 high screen, and its
    // 300 x 40 size puts the bar beside the icon.
    uint32_t Make(uint32_t styles, FramePoint pos = {100, 600}, FramePoint size = {300, 40}) {
        const uint32_t control =
            FrameCreate(m_parent, styles, 5, GmCtlSkillProgressProc, 0, nullptr);
        FrameSetRect(control, pos, size);
        FrameSendMsg(control, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL,
                     reinterpret_cast<const void*>(uintptr_t(SKILL)), nullptr);
        Step(250); // placed, and no smoothing carried into the test's steps
        return control;
    }
    static uint32_t Bar(uint32_t control) {
        return FrameGetChild(control, GM_CTL_SKILL_PROGRESS_BAR);
    }
    // Passes neither an argument nor an output, which suits the interrupt and success messages;
    // for the message that gets the skill it trips the assertion on out.
    static void Send(uint32_t control, uint32_t msg) {
        FrameSendMsg(control, msg, nullptr, nullptr);
    }

    constskilltest::SkillRows m_rows;
    uint32_t m_parent = 0;
    std::vector<uint32_t> m_notes;
};

// Follows one run from start to end: 0.75 s becomes a maximum of 750, and two steps of 250 ms
// bring the value to 500 with no notification yet.
TEST_F(GmCtlSkillProgress, TheBarFillsOverTheActivationAndTellsItsEnd) {
    const uint32_t control = Make(0);
    uint32_t skill = 0;
    FrameSendMsg(control, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
    EXPECT_EQ(skill, SKILL);
    EXPECT_EQ(GmCtlSkillImageGetState(FrameGetChild(control, GM_CTL_SKILL_PROGRESS_ICON)).skill,
              SKILL);
    const float seconds = 0.75f;
    FrameSendMsg(control, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    EXPECT_EQ(CtlProgressGetMax(Bar(control)), 750u);
    EXPECT_EQ(CtlProgressGetValue(Bar(control)), 0u);
    // Steps of a quarter second and more reach the bar unsmoothed.
    Step(250);
    Step(250);
    EXPECT_EQ(CtlProgressGetValue(Bar(control)), 500u);
    EXPECT_TRUE(m_notes.empty());
    // This step is 50 ms longer than the 250 still to go, so it also shows that the value stops at
    // the maximum and that the end is told exactly once.
    Step(300);
    EXPECT_EQ(CtlProgressGetValue(Bar(control)), 750u);
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{GM_CTL_SKILL_PROGRESS_NOTIFY_DONE}));
    // The placed children of a 300 x 40 control: the icon at the left, the bar over the rest.
    FramePoint pos = {}, size = {};
    FrameGetRect(FrameGetChild(control, GM_CTL_SKILL_PROGRESS_ICON), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 40);
    FrameGetRect(Bar(control), &pos, &size, nullptr, nullptr);
    // Positions are relative to the control: it stands at x 100 in its parent, yet the bar reports
    // 40, the width of the icon.
    EXPECT_EQ(pos.x, 40);
    EXPECT_EQ(size.x, 260);
    EXPECT_DEATH(Send(control, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL), "skillId");
}

// Sends both interruptions and then a success to one running control, since each must work on what
// the one before left behind.
TEST_F(GmCtlSkillProgress, InterruptionAndSuccessFlashAndChangeTheSkin) {
    const uint32_t control = Make(0);
    const float seconds = 2;
    FrameSendMsg(control, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
    Step(250);
    Send(control, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT);
    EXPECT_EQ(GmCtlSkillProgressGetState(control).skin, GM_CTL_SKILL_PROGRESS_SKIN_INTERRUPTED);
    EXPECT_TRUE(FrameGetChild(control, GM_CTL_SKILL_PROGRESS_FLASH_INTERRUPTED));
    // Read with no step after the message, so it shows that the plain interruption does not itself
    // change the value reached after 250 ms.
    EXPECT_EQ(CtlProgressGetValue(Bar(control)), 250u) << "an interruption leaves the bar";
    // The first interruption flash is still there, so this also runs the path that destroys the
    // old flash before making a new one.
    Send(control, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT_FULL);
    EXPECT_EQ(CtlProgressGetMax(Bar(control)), 1u);
    EXPECT_EQ(CtlProgressGetValue(Bar(control)), 1u) << "a full bar";
    Send(control, GM_CTL_SKILL_PROGRESS_MSG_SUCCEED);
    EXPECT_EQ(GmCtlSkillProgressGetState(control).skin, GM_CTL_SKILL_PROGRESS_SKIN_SUCCEEDED);
    EXPECT_TRUE(FrameGetChild(control, GM_CTL_SKILL_PROGRESS_FLASH_SUCCEEDED));
    EXPECT_TRUE(FrameGetChild(control, GM_CTL_SKILL_PROGRESS_FLASH_GLOW));
    // The flashes fade in, then out and away.
    const uint32_t glow = FrameGetChild(control, GM_CTL_SKILL_PROGRESS_FLASH_GLOW);
    // No time has passed since the flash was made, so the fade-in is still at its starting
    // opacity.
    EXPECT_EQ(FrameGetOpacity(glow), 0);
    // One second in all, within the glow's fade-in of 1.3 s, so the frame must still exist and be
    // partly visible.
    for (int i = 0; i < 4; ++i)
        Step(250);
    ASSERT_TRUE(FrameIsValid(glow));
    EXPECT_GT(FrameGetOpacity(glow), 0);
    // Four more seconds make 5.0, past the 1.3 + 2.5 = 3.8 s that the glow takes to fade in and
    // out.
    for (int i = 0; i < 16; ++i)
        Step(250);
    EXPECT_FALSE(FrameIsValid(glow)) << "a flash leaves once faded out";
}

// The skin and the bar's value must still change in this style; only the extra frames are left
// out.
TEST_F(GmCtlSkillProgress, ABarOnlyControlMakesNoIconAndNoFlashes) {
    const uint32_t control = Make(GM_CTL_SKILL_PROGRESS_STYLE_BAR_ONLY);
    EXPECT_FALSE(FrameGetChild(control, GM_CTL_SKILL_PROGRESS_ICON));
    Send(control, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT_FULL);
    EXPECT_EQ(GmCtlSkillProgressGetState(control).skin, GM_CTL_SKILL_PROGRESS_SKIN_INTERRUPTED);
    EXPECT_EQ(CtlProgressGetValue(Bar(control)), 1u);
    Send(control, GM_CTL_SKILL_PROGRESS_MSG_SUCCEED);
    EXPECT_EQ(GmCtlSkillProgressGetState(control).skin, GM_CTL_SKILL_PROGRESS_SKIN_SUCCEEDED);
    // Checked after both an interruption and a success, so each flash kind has had its chance to
    // appear.
    for (uint32_t code : {GM_CTL_SKILL_PROGRESS_FLASH_INTERRUPTED,
                          GM_CTL_SKILL_PROGRESS_FLASH_SUCCEEDED, GM_CTL_SKILL_PROGRESS_FLASH_GLOW})
        EXPECT_FALSE(FrameGetChild(control, code)) << code;
}

// Uses 40 x 100 controls because only a stacked layout moves the bar with the flag; side by side
// it stays in the same place.
TEST_F(GmCtlSkillProgress, TheLowerHalfOfTheScreenTurnsItUpward) {
    // Frame coordinates grow upwards: y 100 lies in the lower half.
    const uint32_t lower = Make(0, {100, 100}, {40, 100});
    const uint32_t upper = Make(0, {100, 600}, {40, 100});
    Step(250);
    // The centres are at y 150 and 650, on either side of the middle of a 768 high screen.
    EXPECT_TRUE(GmCtlSkillProgressGetState(lower).upward);
    EXPECT_FALSE(GmCtlSkillProgressGetState(upper).upward);
    FramePoint pos = {};
    FrameGetRect(Bar(lower), &pos, nullptr, nullptr, nullptr);
    // This 100 is the control's height, not its place on the screen: the bar starts at the
    // control's top edge.
    EXPECT_EQ(pos.y, 100) << "the bar above the control";
}

} // namespace

} // namespace gmctlskprogress_test
