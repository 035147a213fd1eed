/*
 * Drives the cinematic window with the client's events and checks which children exist, how opaque
 * they are and where they sit. The fixture enters a game map, its static senders each pack one
 * event, and Part looks a child up by code at the moment of asking. An event can destroy and
 * remake children, so a handle taken before it may be stale afterwards; some tests keep one just
 * to prove that. Times given to Advance and to subtitles are milliseconds, while the fade events
 * carry seconds.
 */
#include "hv/ui/game/notice/gmcinematiceffects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmcinematiceffects_test {

namespace {

class CinematicTest : public gmtestkit::GmViewTest {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so every test below
    // can count on being inside the map.
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
        Advance();
        TakeAbsentCalls();
    }
    uint32_t Window() { return Child(GM_CONTROL_CINEMATIC_EFFECTS); }
    uint32_t Part(uint32_t code) { return FrameGetChild(Window(), code); }
    // The resume flag travels in the pointer argument itself, not behind it: 0 arrives as a null
    // pointer and 1 as address 1, so a receiver must not dereference it.
    static void Begin(uint32_t resume) {
        FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN, reinterpret_cast<const void*>(uintptr_t(resume)),
                          nullptr);
    }
    static void End() { FrameBroadcastMsg(UI_MSG_CINEMATIC_END, nullptr, nullptr); }
    static void Subtitle(const char16_t* text, uint32_t ms) {
        const CineCliTextEvent event = {text, ms};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_TEXT, &event, nullptr);
    }
    static void Fade(float seconds, uint32_t colour) {
        const CineCliFadeEvent event = {seconds, colour, 7};
        FrameBroadcastMsg(UI_MSG_CINEMATIC_FADE_COLOR, &event, nullptr);
    }
    // Subtracts the parent's x1 and y1 from both corners, which leaves the size as it was: a child
    // from 110 to 150 in a parent starting at 100 becomes 10 to 50.
    static FrameRectF In(uint32_t frame, uint32_t parent) {
        const FrameRectF r = FrameGetScreenRect(frame), p = FrameGetScreenRect(parent);
        return {r.x1 - p.x1, r.y1 - p.y1, r.x2 - p.x1, r.y2 - p.y1};
    }
};

TEST(CinematicBars, LetterboxHeightFollowsTheScreen) {
    struct Case {
        FramePoint screen;
        float bar;
    } cases[] = {
        {{1920, 1080}, 67.5f},
        {{1024, 768}, 107.243243f},
        {{1000, 1000}, 229.72973f},
        {{3000, 800}, 50.0f}, // at least an eighth of the height together
    };
    // Two rules meet in these numbers. 1024 / 1.85 leaves a picture 553.51 high, so each bar is
    // (768 - 553.51) / 2 = 107.24. For 1920x1080 the same sum gives just 21.08, below half of an
    // eighth of the height, so 1080 / 16 = 67.5 wins, as 800 / 16 = 50 does in the last case.
    for (const Case& c : cases)
        EXPECT_NEAR(GmCinematicBarHeight(c.screen), c.bar, 0.001)
            << c.screen.x << "x" << c.screen.y;
}

// A cinematic's start brings the bars, the skip button in the lower bar's right corner, the skip
// count in the upper bar, the black screen and the start label; its end takes them away.
TEST_F(CinematicTest, StartAndEnd) {
    ASSERT_TRUE(Window());
    Begin(0);
    Advance();
    for (uint32_t code : {CHILD_BUTTON_SKIP, CHILD_IMAGE_BAR_BOTTOM, CHILD_IMAGE_BAR_TOP,
                          CHILD_IMAGE_FADE, CHILD_TEXT_SKIP_COUNT})
        EXPECT_TRUE(Part(code)) << code;
    EXPECT_EQ(FrameGetOpacity(Part(CHILD_IMAGE_FADE)), 1.0f) << "black at once";
    EXPECT_TRUE(Part(CHILD_LABEL)) << "the start label";
    const FrameRectF window = FrameGetScreenRect(Window());
    // The expected height comes from the window's real size, so the checks do not depend on the
    // screen the test kit sets up.
    const float bar = GmCinematicBarHeight({window.x2 - window.x1, window.y2 - window.y1});
    const FrameRectF lower = In(Part(CHILD_IMAGE_BAR_BOTTOM), Window()),
                     upper = In(Part(CHILD_IMAGE_BAR_TOP), Window()),
                     skip = In(Part(CHILD_BUTTON_SKIP), Window());
    // y grows upwards: the lower bar begins at 0 and the upper bar ends at the window's full
    // height.
    EXPECT_FLOAT_EQ(lower.y1, 0);
    EXPECT_FLOAT_EQ(lower.y2, bar);
    EXPECT_FLOAT_EQ(upper.y2, window.y2 - window.y1);
    EXPECT_FLOAT_EQ(skip.x2, window.x2 - window.x1);
    EXPECT_FLOAT_EQ(skip.y1, 0);

    const CineCliValueEvent count = {2, 5};
    FrameBroadcastMsg(UI_MSG_CINEMATIC_VALUE, &count, nullptr);
    std::u16string shown;
    CtlTextGetCodedText(Part(CHILD_TEXT_SKIP_COUNT), &shown);
    // The comparison is between coded strings, before any decoding, so it proves the text id and
    // the order of the numbers: 2 goes in the first parameter and 5 in the second.
    EXPECT_EQ(shown, TextEncodeParams(GM_CINEMATIC_TEXT_SKIP_COUNT, TEXT_PARAM_NUM1, 2u,
                                      TEXT_PARAM_NUM1 + 1, 5u, 0));
    EXPECT_TRUE(FrameIsShown(Part(CHILD_TEXT_SKIP_COUNT)));

    // The label goes with the end of a cinematic that did not resume.
    const uint32_t fade = Part(CHILD_IMAGE_FADE);
    // The fade image is missing from the list of children gone at once, since it outlives End
    // while it fades; its handle was taken beforehand to follow that same frame.
    End();
    for (uint32_t code : {CHILD_BUTTON_SKIP, CHILD_IMAGE_BAR_BOTTOM, CHILD_IMAGE_BAR_TOP,
                          CHILD_TEXT_SKIP_COUNT, CHILD_LABEL})
        EXPECT_FALSE(Part(code)) << code;
    Advance(600);
    Advance();
    EXPECT_FALSE(FrameIsValid(fade)) << "the black fades away";
}

TEST_F(CinematicTest, AResumedCinematicKeepsItsPictureAndLabel) {
    Begin(1);
    EXPECT_FALSE(Part(CHILD_IMAGE_FADE)) << "no black screen";
    EXPECT_FALSE(Part(CHILD_LABEL)) << "no start label";
    // A resumed start makes no label, so the test plants one under the same code. End would remove
    // it after Begin(0), and must leave it after Begin(1).
    FrameCreate(Window(), 0, CHILD_LABEL, CtlTextProc, 0, nullptr);
    End();
    EXPECT_TRUE(Part(CHILD_LABEL));
}

// The server may start twice, end without a start or count without a cinematic (sent to the
// window alone: the view keeps its own count of hidden interfaces).
TEST_F(CinematicTest, EventsOutOfOrderAreTakenCalmly) {
    auto send = [this](uint32_t event, const void* arg) {
        FrameSendMsg(Window(), event, arg, nullptr);
    };
    const CineCliValueEvent count = {1, 1};
    send(UI_MSG_CINEMATIC_VALUE, &count);
    send(UI_MSG_CINEMATIC_END, nullptr);
    send(UI_MSG_CINEMATIC_BEGIN, nullptr);
    const uint32_t skip = Part(CHILD_BUTTON_SKIP);
    // A second start while the first still runs, now with the resume flag set. The button must
    // exist and have another frame id, which shows that the old one was replaced and not reused.
    send(UI_MSG_CINEMATIC_BEGIN, reinterpret_cast<const void*>(1));
    EXPECT_TRUE(Part(CHILD_BUTTON_SKIP));
    EXPECT_NE(Part(CHILD_BUTTON_SKIP), skip) << "made afresh";
    send(UI_MSG_CINEMATIC_END, nullptr);
    send(UI_MSG_CINEMATIC_END, nullptr);
    EXPECT_FALSE(Part(CHILD_BUTTON_SKIP));
}

TEST_F(CinematicTest, SubtitlesReplaceEachOtherAndLeaveOnTime) {
    Begin(1);
    Subtitle(u"\x0108\x0101", 2000);
    const uint32_t first = Part(CHILD_TEXT_SUBTITLE);
    ASSERT_TRUE(first);
    // The second subtitle comes at 1500 ms and is due to leave at 2500. The check at 2200 lies
    // past the first one's end at 2000, so it fails if the old timer survives the replacement; the
    // check at 2600 lies past the new end.
    Advance(1500);
    Subtitle(u"\x0108\x0102", 1000);
    const uint32_t second = Part(CHILD_TEXT_SUBTITLE);
    EXPECT_NE(second, first);
    EXPECT_FALSE(FrameIsValid(first));
    Advance(700);
    EXPECT_TRUE(Part(CHILD_TEXT_SUBTITLE)) << "the new subtitle's own time";
    Advance(400);
    EXPECT_FALSE(Part(CHILD_TEXT_SUBTITLE));
}

TEST_F(CinematicTest, SkipIsPressedOnce) {
    Begin(1);
    const uint32_t skip = Part(CHILD_BUTTON_SKIP);
    ASSERT_TRUE(skip);
    EXPECT_TRUE(FrameIsEnabled(skip));
    FrameNotify(skip, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(skip));
    // A new start brings a new, enabled button, so it has to be looked up again: the handle in
    // skip belongs to the earlier one.
    Begin(1);
    EXPECT_TRUE(FrameIsEnabled(Part(CHILD_BUTTON_SKIP)));
    FrameBroadcastMsg(UI_MSG_CINEMATIC_BEGIN_FLAG, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(Part(CHILD_BUTTON_SKIP))) << "the server's word disables it";
}

TEST_F(CinematicTest, ColourFadesRiseOrCoverAtOnce) {
    // No Begin comes first: a colour fade works without a running cinematic.
    Fade(1.0f, 0xFFFF0000);
    const uint32_t fade = Part(CHILD_IMAGE_FADE);
    ASSERT_TRUE(fade);
    Advance(500);
    EXPECT_GT(FrameGetOpacity(fade), 0.0f);
    EXPECT_LT(FrameGetOpacity(fade), 1.0f);
    Advance(600);
    EXPECT_EQ(FrameGetOpacity(fade), 1.0f);
    // A negative duration from the server covers at once.
    FrameDestroy(fade);
    // The earlier image was destroyed first, so the full opacity seen below can come from nothing
    // but this event.
    Fade(-3.0f, 0xFF000000);
    ASSERT_TRUE(Part(CHILD_IMAGE_FADE));
    Advance();
    EXPECT_EQ(FrameGetOpacity(Part(CHILD_IMAGE_FADE)), 1.0f);
    const float seconds = 0.2f;
    // The clear event's argument points to its duration in seconds; 300 ms is enough to pass 0.2
    // s.
    FrameBroadcastMsg(UI_MSG_CINEMATIC_FADE_CLEAR, &seconds, nullptr);
    Advance(300);
    Advance();
    EXPECT_FALSE(Part(CHILD_IMAGE_FADE));
}

TEST_F(CinematicTest, BarsFollowTheirEvent) {
    // The event's argument points to one word, zero for off. Both bars must come and go together,
    // hence the && for presence and the || for absence.
    const uint32_t on[1] = {1}, off[1] = {0};
    FrameBroadcastMsg(GM_MSG_CINEMATIC_BARS, on, nullptr);
    EXPECT_TRUE(Part(CHILD_IMAGE_BAR_BOTTOM) && Part(CHILD_IMAGE_BAR_TOP));
    FrameBroadcastMsg(GM_MSG_CINEMATIC_BARS, off, nullptr);
    EXPECT_FALSE(Part(CHILD_IMAGE_BAR_BOTTOM) || Part(CHILD_IMAGE_BAR_TOP));
}

} // namespace

} // namespace gmcinematiceffects_test
