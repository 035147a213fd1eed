// The overlay frames over a skill image: each child made by its message with its own procedure,
// depth and no mouse; what the adrenaline fill, key label, duration bar, recharge clock,
// requirement markers, loading placeholder and capture burst draw and how they end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/frame/frint.h"
#include "engine/gr/img/imgapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskcapture.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlskimageeffect.h"
#include "hv/ui/game/controls/gmctlskimagelook.h"
#include "hv/ui/uiapi.h"

namespace gmctlskoverlaytest {

using namespace uictltest;

const void* Value(uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}

// Tests overlays in two ways: through a real skill image, which makes and removes them by message,
// or alone under the same parent, where a test can send the overlay's own messages.
class GmCtlSkillOverlay : public UiControlTest {
protected:
    void SetUp() override {
        ImgStartup(); // the clock's colour texture, as the program starts it
        UiControlTest::SetUp();
        m_parent = MakeParent();
    }
    // The position and size enter into expected values: the duration test computes its bar's
    // screen position from the 100 and the 64.
    uint32_t MakeImage(uint32_t styles = 0) {
        const uint32_t image = FrameCreate(m_parent, styles, 1, GmCtlSkillImageProc, 0, nullptr);
        FrameSetRect(image, {100, 100}, {64, 64});
        return image;
    }
    uint32_t MakeOverlay(FrameProc proc, uintptr_t param = 0) {
        const uint32_t frame = FrameCreate(m_parent, 0, 2, proc, param, nullptr);
        FrameSetRect(frame, {0, 0}, {64, 64});
        return frame;
    }
    // Turns the rectangles of one layer into text, so that a single comparison checks their
    // number, order and position and a failure prints them all.
    static std::vector<std::string> Rects(uint32_t frame, uint32_t layer) {
        std::vector<std::string> rects;
        for (const Piece& piece : LayerPieces(frame, layer))
            rects.push_back(Rect(piece.rect));
        return rects;
    }
    // Ticks of ms until seconds passed.
    void Run(float seconds, uint32_t ms = 50) {
        // Runs whole ticks only, so the time is rounded up: 0.01 seconds still takes one tick of
        // 50 ms. Tests of an end time therefore leave some slack on both sides.
        for (float t = 0; t < seconds; t += float(ms) / 1000)
            Step(ms);
    }
    uint32_t m_parent = 0;
};

// All cases run on one image, so the overlays pile up and each must be found under its own child
// code. Three of them share GmCtlSkillImageOverlayProc and differ here only in code and depth.
TEST_F(GmCtlSkillOverlay, EachMessageMakesItsOverlayWithItsProcedureAndDepth) {
    const uint32_t image = MakeImage();
    const uint32_t adrenaline[2] = {1, 5};
    // Time left and total. Neither is 0, so both the duration and the recharge message make their
    // overlay.
    const float pair[2] = {3, 6};
    const uint32_t key = 49;
    struct Case {
        uint32_t msg;
        const void* arg;
        uint32_t child;
        FrameProc proc;
        int32_t depth;
    } cases[] = {
        {GM_CTL_SKILL_IMAGE_MSG_SET_HOT_KEY_FLAG, Value(1), 0, GmCtlSkillImageOverlayProc, 8},
        {GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, adrenaline, 1, GmCtlSkillAdrenalineProc, 3},
        {GM_CTL_SKILL_IMAGE_MSG_FLASH, nullptr, 2, GmCtlSkillCaptureProc, 14},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, pair, 3, GmCtlSkillDurationProc, 2},
        {GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, Value(1), 4, GmCtlSkillImageOverlayProc, 11},
        {GM_CTL_SKILL_IMAGE_MSG_SET_KEY, Value(key), 6, GmCtlSkillKeyLabelProc, 10},
        {GM_CTL_SKILL_IMAGE_MSG_SET_PENDING, Value(1), 9, GmCtlSkillPendingProc, 6},
        {GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, pair, 12, GmCtlSkillRechargeProc, 4},
        {GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, Value(1), 14, GmCtlSkillImageOverlayProc, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        FrameSendMsg(image, c.msg, c.arg, nullptr);
        const uint32_t child = FrameGetChild(image, c.child);
        // Asserted, since the lines below dereference the looked-up frame.
        ASSERT_TRUE(child);
        EXPECT_TRUE(FrameHasClass(child, c.proc));
        EXPECT_EQ(FrameLookup(child)->depth, c.depth);
        EXPECT_EQ(FrameLookup(child)->mouseFlags, 0u);
    }
}

// The overlay is made alone and gets its share directly. A share of 0.5 in a frame 64 high puts
// the border between the two pieces at 32.
TEST_F(GmCtlSkillOverlay, TheAdrenalineFillRisesFromTheLowerEdgeAndHidesAtItsDecay) {
    const uint32_t fill = MakeOverlay(GmCtlSkillAdrenalineProc);
    const float half = 0.5f;
    FrameSendMsg(fill, GM_CTL_SKILL_OVERLAY_MSG_SET, &half, nullptr);
    Step();
    EXPECT_EQ(Rects(fill, 0), (std::vector<std::string>{"0,32,64,64", "0,0,64,32"}));
    // Decayed: only the stretched first row, over the whole fill.
    const float soon = 0.01f;
    // The second message sets the time until the decay. 0.01 has run out by the end of the two
    // steps.
    FrameSendMsg(fill, GM_CTL_SKILL_OVERLAY_MSG_SET_2, &soon, nullptr);
    Step();
    Step();
    EXPECT_EQ(Rects(fill, 0), (std::vector<std::string>{"0,0,64,64"}));
    // A new decay time shows it again.
    const float later = 25;
    // 25 is far longer than the one step that follows, so both pieces must be back.
    FrameSendMsg(fill, GM_CTL_SKILL_OVERLAY_MSG_SET_2, &later, nullptr);
    Step();
    EXPECT_EQ(Rects(fill, 0).size(), 2u);
}

// One label goes through all the keys, so each case also tests the change from the one before:
// going from 49 to 0 has to drop the piece already drawn. The label keeps its 24 x 24 size even
// with nothing to draw.
TEST_F(GmCtlSkillOverlay, AKeyLabelDrawsOnlyKeysWithAnImageButStays) {
    const uint32_t image = MakeImage();
    struct Case {
        uint32_t key;
        size_t pieces;
    } cases[] = {{49, 1}, {0, 0}, {110, 0}, {95, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, Value(c.key), nullptr);
        Step();
        const uint32_t label = FrameGetChild(image, 6);
        ASSERT_TRUE(label);
        EXPECT_EQ(LayerPieces(label, 0).size(), c.pieces);
        const FramePoint size = FrameMeasure(label, {64, 64});
        EXPECT_FLOAT_EQ(size.x, 24);
        EXPECT_FLOAT_EQ(size.y, 24);
    }
    // This value means no key and removes the child, unlike keys 0 and 110, whose empty label
    // stays.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, Value(GM_CTL_SKILL_KEYS), nullptr);
    EXPECT_FALSE(FrameGetChild(image, 6)) << "no key keeps a label";
}

// The bar shows remaining / total scaled to 10000, so 30 of 60 gives 5000. An infinite time shows
// a full bar whatever the total, and a total of 0 gives 0 instead of a division by zero.
TEST_F(GmCtlSkillOverlay, TheDurationBarShowsTheShareLeftAndRunsDown) {
    const uint32_t image = MakeImage();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float remaining, total;
        uint32_t value;
    } cases[] = {{30, 60, 5000}, {inf, 10, 10000}, {0.5f, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        const float pair[2] = {c.remaining, c.total};
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, pair, nullptr);
        const uint32_t bar = FrameGetChild(FrameGetChild(image, 3), GM_CTL_SKILL_DURATION_BAR);
        ASSERT_TRUE(bar);
        uint32_t value = 0, maximum = 0;
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_VALUE, nullptr, &value);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_MAX, nullptr, &maximum);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(maximum, GM_CTL_SKILL_DURATION_MAX);
    }
    // The bar's rectangle is read only after a step.
    Step();
    const FrameRectF bar = FrameGetScreenRect(FrameGetChild(FrameGetChild(image, 3), 0));
    // The bar takes 0.85 of the image's width, 54.4 of 64. Half of the rest, 4.8, lies on each
    // side, so it starts at 104.8.
    EXPECT_NEAR(bar.x1, 100 + 0.075f * 64, 0.01f) << "the bar is centred";
    EXPECT_NEAR(bar.x2 - bar.x1, 0.85f * 64, 0.01f);
    // No time left removes the overlay. The earlier case with a total of 0 kept it, so the
    // remaining time decides, not the share shown.
    const float none[2] = {0, 60};
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, none, nullptr);
    EXPECT_FALSE(FrameGetChild(image, 3));
}

// With 0.5 seconds left, the clock must outlast the first 0.3 and be gone after another 0.5. It is
// looked up by child code each time, because the old frame id is no use once the clock has ended
// itself.
TEST_F(GmCtlSkillOverlay, TheRechargeClockDrawsAndEndsItselfWhenItRanOut) {
    const uint32_t image = MakeImage();
    const float pair[2] = {0.5f, 2}; // 1.5 of 2 seconds gone
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, pair, nullptr);
    Step();
    const uint32_t clock = FrameGetChild(image, 12);
    ASSERT_TRUE(clock);
    EXPECT_EQ(LayerPieces(clock, 0).size(), 1u) << "the pie is drawn";
    Run(0.3f);
    EXPECT_TRUE(FrameGetChild(image, 12)) << "ended early";
    Run(0.5f);
    EXPECT_FALSE(FrameGetChild(image, 12)) << "the image keeps a clock that ran out";
}

// Checks the failed state, the change report and the drawn pieces of one set of markers. The
// markers are drawn on layer 5 and the failed cover on layer 0.
TEST_F(GmCtlSkillOverlay, RequirementMarkersReportChangesAndTheWeaponHidesTheCombo) {
    const uint32_t markers = MakeOverlay(GmCtlSkillRequirementsProc);
    // The 9 is neither answer the message can give here, so the test notices if nothing is
    // written.
    uint32_t failed = 0, changed = 9;
    FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET, nullptr, &failed);
    EXPECT_EQ(failed, 1u) << "markers start failed";
    const GmCtlSkillRequirementsMsg both = {1, 2, 3, 0};
    FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET_2, &both, &changed);
    EXPECT_EQ(changed, 1u);
    // Sending equal values must answer 0, which shows that the old values are compared and not
    // just replaced.
    FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET_2, &both, &changed);
    EXPECT_EQ(changed, 0u) << "the same markers changed";
    FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET, nullptr, &failed);
    EXPECT_EQ(failed, 0u);
    Step();
    // The provided marker in the upper right, the weapon along the left; no combo marker (the
    // rectangles snap up to whole pixels).
    EXPECT_EQ(Rects(markers, 5), (std::vector<std::string>{"28,28,64,64", "0,-9,24,64"}));
    EXPECT_TRUE(LayerPieces(markers, 0).empty()) << "drawn failed";
    // The last field is the failed state. It is 1 here, so layer 0 must now hold a piece over the
    // whole frame, and layer 5 has the combo marker alone.
    const GmCtlSkillRequirementsMsg combo = {6, 2, 9, 1};
    FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET_2, &combo, &changed);
    Step();
    EXPECT_EQ(Rects(markers, 5), (std::vector<std::string>{"0,28,37,64"}));
    EXPECT_EQ(Rects(markers, 0), (std::vector<std::string>{"0,0,64,64"}));
    const GmCtlSkillRequirementsMsg bad = {6, 6, 10, 0};
    // The death test runs its statement in a child process, so the markers in this process are
    // left as they were.
    EXPECT_DEATH(FrameSendMsg(markers, GM_CTL_SKILL_OVERLAY_MSG_SET_2, &bad, &changed),
                 "WEAPON_TYPES");
}

TEST_F(GmCtlSkillOverlay, AMissingIconIsCoveredUntilTheSkillChanges) {
    uint32_t skill = 0;
    // Stops at the first skill that has an icon file; without one there would be nothing to wait
    // for and no placeholder to test.
    for (uint32_t s = 1; s < SKILLS && !skill; ++s)
        if (UiSkillGetIconFileId(s))
            skill = s;
    ASSERT_TRUE(skill);
    const uint32_t image = MakeImage();
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(skill), nullptr);
    Step();
    const uint32_t loading = FrameGetChild(image, 7);
    ASSERT_TRUE(loading) << "the test archive holds no icons: the placeholder covers it";
    EXPECT_TRUE(FrameHasClass(loading, GmCtlSkillLoadingProc));
    EXPECT_EQ(FrameLookup(loading)->depth, 0);
    // Lets time pass without an icon arriving, to prove that the placeholder does not fade by time
    // alone.
    Run(2.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(loading), 1.0f) << "faded before the icon arrived";
    // Skill 0 clears the image, and the placeholder has to go with it.
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Value(0), nullptr);
    EXPECT_FALSE(FrameGetChild(image, 7));
    // The create parameter is the file to wait for, so 0 is refused by an assertion.
    EXPECT_DEATH(MakeOverlay(GmCtlSkillLoadingProc, 0), "m_pendingFileId");
}

TEST_F(GmCtlSkillOverlay, TheDragImageIsACopyOfTheIconModel) {
    const uint32_t image = MakeImage();
    // Filled with values that differ from the expected answer, so fields the message leaves alone
    // would fail the checks below.
    GmCtlSkillImageModel record = {nullptr, 5, 5, 0, 0};
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, &record);
    EXPECT_FLOAT_EQ(record.x, 0);
    EXPECT_FLOAT_EQ(record.scaleX, 1);
    EXPECT_FLOAT_EQ(record.scaleY, 1);
    // The caller owns the model handle it receives and must close it. It may be null, as no skill
    // was set on this image.
    if (record.model)
        HandleClose(record.model);
    EXPECT_DEATH(FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_GET_MODEL, nullptr, nullptr),
                 "iconModel");
}

TEST(GmCtlSkillCapture, TheBurstFadesInHoldsAndFadesOutAsItTurns) {
    const float pi = 3.14159265f;
    struct Case {
        float t;
        uint32_t alpha;
        float scale0, scale2, angle0, angle1, angle2;
    } cases[] = {
        {0, 0, 1, 1.5f, 0, 0, 0},
        {0.05f, 127, 0.9875f, 1.4625f, 0.05f * pi, -0.03f * pi, 0.025f * pi},
        {0.5f, 255, 0.875f, 1.125f, 0.5f * pi, -0.3f * pi, 0.25f * pi},
        {0.95f, 127, 0.7625f, 0.7875f, 0.95f * pi, -0.57f * pi, 0.475f * pi},
        {1, 0, 0.75f, 0.75f, pi, -0.6f * pi, 0.5f * pi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const GmCtlSkillCaptureLook look = GmCtlSkillCaptureAt(c.t);
        // Compared as doubles with a tolerance of 1, because half of 255 is 127.5 and either
        // rounding is accepted.
        EXPECT_NEAR(double(look.alpha), double(c.alpha), 1);
        EXPECT_NEAR(look.scale[0], c.scale0, 1e-5f);
        EXPECT_NEAR(look.scale[1], c.scale0, 1e-5f);
        EXPECT_NEAR(look.scale[2], c.scale2, 1e-5f);
        EXPECT_NEAR(look.angle[0], c.angle0, 1e-5f);
        EXPECT_NEAR(look.angle[1], c.angle1, 1e-5f);
        EXPECT_NEAR(look.angle[2], c.angle2, 1e-5f);
    }
}

// Looks half a second before and after the three seconds, which leaves room for the rounding in
// Run.
TEST_F(GmCtlSkillOverlay, TheCaptureBurstEndsAfterThreeSeconds) {
    const uint32_t image = MakeImage();
    FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_FLASH, nullptr, nullptr);
    const uint32_t burst = FrameGetChild(image, 2);
    ASSERT_TRUE(burst);
    Run(2.5f);
    EXPECT_TRUE(FrameGetChild(image, 2)) << "ended early";
    Run(1.0f);
    EXPECT_FALSE(FrameGetChild(image, 2));
}

} // namespace gmctlskoverlaytest
