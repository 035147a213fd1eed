// The game view makes the score banner from the first score texts and feeds it the later ones.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

using gmtestkit::GmViewTest;

// A frame id of 0 gives an empty string and sends no message, so a side that is not there fails
// its text comparison.
std::u16string Coded(uint32_t frame) {
    std::u16string text;
    if (frame)
        FrameSendMsg(frame, CTLTEXT_MSG_GET_CODED, nullptr, &text);
    return text;
}

// The first post must create the banner, and its id is kept so that the second post can be checked
// against it. Only side A's text changes between the posts, which shows that side B keeps its own.
TEST_F(GmViewTest, ScoreTextsMakeTheBannerOnceAndUpdateIt) {
    ASSERT_TRUE(Enter({}));
    EXPECT_FALSE(Child(GM_CONTROL_SCORE_SUMMARY));
    CharCliPostScoreText(1, 2, 0, u"Red 1", u"Blue 0");
    const uint32_t banner = Child(GM_CONTROL_SCORE_SUMMARY);
    ASSERT_TRUE(banner);
    EXPECT_TRUE(FrameTestStyles(banner, FRAME_STYLE_PARENT_LAYOUT));
    CharCliPostScoreText(1, 2, 0, u"Red 2", u"Blue 0");
    EXPECT_EQ(Child(GM_CONTROL_SCORE_SUMMARY), banner) << "a second banner was made";
    EXPECT_EQ(Coded(FrameGetChild(banner, SCORE_SUMMARY_SIDE_A)), u"Red 2");
    EXPECT_EQ(Coded(FrameGetChild(banner, SCORE_SUMMARY_SIDE_B)), u"Blue 0");
}

} // namespace
