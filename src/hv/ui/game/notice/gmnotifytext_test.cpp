/*
 * Drives notices through the real path: an event is broadcast, the game view puts a notice in its
 * queue, and the test decoder answers when told to. This lets the cases look at a notice before
 * its text is known, while it shows, while another holds the queue and after it has faded. The
 * last case covers the overlay flash, which the view makes for an unseen-damage message.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/frame/frint.h"
#include "hv/agentview/avapi.h"
#include "hv/ui/game/notice/gmnotifytext.h"
#include "hv/ui/game/notice/gmoverlay.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewevents.h"

namespace {

constexpr uint32_t NOTIFY_QUEUE = 96;

class GmNotifyTextTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, 0}));
        m_queue = Child(NOTIFY_QUEUE);
        ASSERT_TRUE(m_queue);
        // The view's arrival may queue a window of its own (a hint): the notices go first here.
        for (int i = 0; i < 8 && UiFrameQueueGetActive(); ++i)
            FrameDestroy(UiFrameQueueGetActive());
        ASSERT_FALSE(UiFrameQueueGetActive());
    }
    // A notice whose decoded text (the test decoder brackets the coded one) has chars characters.
    uint32_t Notify(size_t chars) {
        // Leaves room for the two brackets: 20 characters are 18 letters and the brackets.
        m_texts.push_back(std::u16string(chars >= 2 ? chars - 2 : 0, u'a'));
        const GmNotifyTextEvent event = {m_texts.back().c_str()};
        FrameBroadcastMsg(GM_EVENT_NOTIFY_TEXT, &event, nullptr);
        return Newest();
    }
    uint32_t Newest() const {
        const Frame* queue = FrameLookup(m_queue);
        // A new notice is the last of the queue's children.
        return queue->children.empty() ? 0 : queue->children.back()->id;
    }
    uint32_t m_queue = 0;
    std::vector<std::u16string> m_texts;
};

TEST_F(GmNotifyTextTest, ANoticeShowsForItsReadingTimeAndAtLeastFourSeconds) {
    // 100 characters read for 8.5 s and the start adds 1; 40 give 4 + 1; 20 stay under the minimum
    // and show for 4 s.
    const struct {
        size_t chars;
        float seconds;
    } CASES[] = {{20, 4.0f}, {100, 9.5f}, {40, 5.0f}};
    for (const auto& c : CASES) {
        const uint32_t notice = Notify(c.chars);
        ASSERT_TRUE(notice);
        EXPECT_EQ(GmNotifyTextGetShowSeconds(notice), 0.0f) << "waits for its text";
        EXPECT_EQ(FrameGetOpacity(notice), 0.0f);
        frtest::AnswerDecodes();
        EXPECT_NEAR(GmNotifyTextGetShowSeconds(notice), c.seconds, 1e-4) << c.chars << " chars";
        // Frees the queue, or the next notice would wait for its turn and still read 0 after
        // decoding.
        FrameDestroy(notice);
    }
}

TEST_F(GmNotifyTextTest, StartingAgainAddsASecondAndLeavingEndsIt) {
    const uint32_t notice = Notify(20);
    FrameSendMsg(notice, 70, nullptr, nullptr);
    EXPECT_EQ(GmNotifyTextGetShowSeconds(notice), 0.0f) << "not started: nothing to extend";
    frtest::AnswerDecodes();
    FrameSendMsg(notice, 70, nullptr, nullptr);
    EXPECT_NEAR(GmNotifyTextGetShowSeconds(notice), 5.0f, 1e-4);
    // Starts at 1, so the 0 checked below must come from the notice.
    uint32_t hide = 1;
    FrameSendMsg(notice, 71, nullptr, &hide);
    EXPECT_EQ(hide, 0u) << "it fades out itself";
    for (int i = 0; i < 200 && FrameIsValid(notice); ++i)
        Advance(50);
    EXPECT_FALSE(FrameIsValid(notice)) << "faded out and gone, well before 5 s";
}

TEST_F(GmNotifyTextTest, AfterItsTimeTheNoticeFadesAndLetsTheNextShow) {
    const uint32_t first = Notify(20);
    const uint32_t second = Notify(20);
    // Both texts are decoded here, but only the first notice is active; the second keeps its
    // reading time until the first reports itself done.
    frtest::AnswerDecodes();
    EXPECT_NEAR(GmNotifyTextGetShowSeconds(first), 4.0f, 1e-4);
    EXPECT_EQ(GmNotifyTextGetShowSeconds(second), 0.0f) << "its turn has not come";
    for (int i = 0; i < 200 && GmNotifyTextGetShowSeconds(second) == 0; ++i)
        Advance(100);
    EXPECT_NEAR(GmNotifyTextGetShowSeconds(second), 4.0f, 1e-4) << "shown once the first is done";
}

TEST_F(GmNotifyTextTest, ANoticeWithoutTextEndsAtOnce) {
    const GmNotifyTextEvent event = {u""};
    FrameBroadcastMsg(GM_EVENT_NOTIFY_TEXT, &event, nullptr);
    const uint32_t notice = Newest();
    ASSERT_TRUE(notice);
    // The timer of 0 s and the fade-out of 1 s both fit into these 60 steps.
    for (int i = 0; i < 60 && FrameIsValid(notice); ++i)
        Advance(50);
    EXPECT_FALSE(FrameIsValid(notice));
}

TEST_F(GmNotifyTextTest, TheOverlayFlashTakesNoMouse) {
    const uint32_t color = 0xFF2040FF;
    FrameBroadcastMsg(AV_MSG_UNSEEN_DAMAGE, &color, nullptr);
    const uint32_t overlay = Child(9);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(FrameLookup(overlay)->mouseFlags, 0u) << "clicks pass to the game view";
    // Read before any time passes, so this is the opacity the fade starts from.
    EXPECT_NEAR(FrameGetOpacity(overlay), 0.5f, 1e-4);
    for (int i = 0; i < 20 && FrameIsValid(overlay); ++i)
        Advance(50);
    EXPECT_FALSE(FrameIsValid(overlay)) << "faded out and gone";
}

} // namespace
