/*
 * Sends hint events through the broadcast the game uses and follows the resulting window by its
 * hint id. Showing is seen in two ways: the window's opacity, and the skill hint broadcast that
 * GmHint sends each time it shows. Flashes picks those out of the recorded broadcasts, so an empty
 * result means the hint exists but is still waiting.
 */
#include "hv/ui/game/notice/gmhint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmhint_test {

namespace {

class HintTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
        // The tests' preferences start every window hidden by the player: hints are wanted here.
        GmViewGetState().hiddenBits[GM_CONTROL_HINT] &= ~(1u << GM_SHOW_CUSTOMIZE);
        DropNoticeBlurb();
    }
    uint32_t Window(uint32_t hintId) { return FrameGetChild(Child(GM_CONTROL_HINT), hintId); }
    // The argument order is not the one GmHint reads by name: picture is the event's a, and
    // subject is its b.
    void Hint(uint32_t id, const char16_t* text, uint32_t picture, uint32_t ms, uint32_t subject) {
        const CharCliHintEvent hint = {id, text, picture, ms, subject};
        FrameBroadcastMsg(UI_MSG_HINT, &hint, nullptr);
    }
    static std::vector<uintptr_t> Flashes() {
        std::vector<uintptr_t> flashes;
        for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
            if (b.id == GM_EVENT_SKILL_HINT)
                flashes.push_back(b.param);
        return flashes;
    }
    // Moves time in steps of 100 ms, so timers and fades run in between. The 0.001 absorbs
    // rounding in the summed floats: 1.2 takes twelve steps, and without it a sum just short of
    // 1.2 would add a thirteenth.
    void Seconds(float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.1f)
            Advance(100);
    }
};

// 2500 ms: shown at once, the skill bar told, 3.5 s after the fade-in began it fades out.
TEST_F(HintTest, AKnownDisplayTimeShowsAtOnceAndEnds) {
    const std::u16string text = TextEncode(1210);
    Hint(7, text.c_str(), 0, 2500, 9);
    const uint32_t window = Window(7);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameGetChild(window, GM_HINT_TEXT));
    EXPECT_FALSE(FrameGetChild(window, GM_HINT_SKILL)) << "hot key 3 holds no skill";
    EXPECT_EQ(Flashes(), (std::vector<uintptr_t>{9})) << "the subject code itself";
    // The checks fall at 1.2 s, past the one-second fade-in; at 3.7 s, 0.2 s into the fade-out;
    // and at 4.9 s, past its end at 4.5 s.
    Seconds(1.2f);
    EXPECT_EQ(FrameGetOpacity(window), 1.0f);
    Seconds(2.5f);
    EXPECT_LT(FrameGetOpacity(window), 1.0f) << "fading out after 3.5 s";
    Seconds(1.2f);
    Advance();
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(HintTest, WithoutADisplayTimeItWaitsForItsText) {
    const std::u16string text = TextEncode(63139);
    // A duration of 0 leaves m_seconds at 0, and subject 2 with picture 0 makes no square child,
    // so the text alone decides when the hint shows.
    Hint(8, text.c_str(), 0, 0, 2);
    ASSERT_TRUE(Window(8));
    EXPECT_TRUE(Flashes().empty()) << "not shown before its text is read";
    frtest::AnswerDecodes();
    EXPECT_EQ(Flashes(), (std::vector<uintptr_t>{2}));
}

// A subject outside the skill bar shows the picture beside the text.
TEST_F(HintTest, APictureSitsBesideTheText) {
    const std::u16string text = TextEncode(1210);
    // Subject 5 is the last one below the skill range, so the picture branch is taken.
    Hint(9, text.c_str(), 987654, 1000, 5);
    const uint32_t window = Window(9);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameGetChild(window, GM_HINT_PICTURE));
    EXPECT_TRUE(FrameGetChild(window, GM_HINT_TEXT));
    EXPECT_EQ(Flashes(), (std::vector<uintptr_t>{5}));
    // Rectangles mean something after a layout pass, so one step goes first.
    Advance();
    const FrameRectF picture = FrameGetScreenRect(FrameGetChild(window, GM_HINT_PICTURE)),
                     words = FrameGetScreenRect(FrameGetChild(window, GM_HINT_TEXT));
    EXPECT_FLOAT_EQ(picture.x2 - picture.x1, GM_HINT_PICTURE_SIDE);
    EXPECT_LT(picture.x2, words.x1 + 0.01f) << "the window starts in the left half: picture left";
}

// The picture id is the server's: one no path can name leaves the hint with its text and
// without a picture.
TEST_F(HintTest, APictureIdNoFileCanHoldShowsTheHintWithoutIt) {
    const std::u16string text = TextEncode(1210);
    // The largest possible id and the first one past the limit, to catch a wrong comparison at the
    // boundary.
    const uint32_t ids[] = {0xFFFFFFFF, FILE_ID_MAX + 1};
    for (uint32_t n = 0; n < 2; ++n) {
        // Each round uses its own hint id, so the second lookup cannot find the first window. The
        // children are made at creation, so the checks hold whether or not the queue has shown the
        // hint.
        Hint(20 + n, text.c_str(), ids[n], 1000, 5);
        const uint32_t window = Window(20 + n);
        ASSERT_TRUE(window) << ids[n];
        EXPECT_FALSE(FrameGetChild(window, GM_HINT_PICTURE)) << ids[n];
        EXPECT_TRUE(FrameGetChild(window, GM_HINT_TEXT)) << ids[n];
    }
}

} // namespace

} // namespace gmhint_test
