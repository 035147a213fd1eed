#include "hv/ui/game/notice/gmblurb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/frame/frint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/game/hud/gmbundle.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiframequeue.h"

namespace gmblurb_test {

namespace {

constexpr uint32_t OWN_AGENT = 50;

class GmBlurbTest : public gmtestkit::GmViewTest {
protected:
    struct Queue {
        uint32_t mayShow = 1;
        std::vector<uint32_t> notes;
    };
    // Static because the hook is a lambda without captures and cannot reach the fixture. It
    // outlives a single test, so SetUp resets it.
    static Queue& Q() {
        static Queue s_queue;
        return s_queue;
    }
    void SetUp() override {
        GmViewTest::SetUp();
        Q() = Queue{};
        m_parent = MakeAt(0, 0, 0, 600, 300);
        frtest::T().hooks[m_parent] = [](const FrameMsgHdr* hdr, const void* arg,
                                         void*) -> uint32_t {
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            Q().notes.push_back(note->notifyId);
            // param1 carries the address of the blurb's local variable; the answer has to be
            // written before the hook returns.
            if (note->notifyId == UI_QUEUED_NOTIFY_IS_ACTIVE)
                *reinterpret_cast<uint32_t*>(note->param1) = Q().mayShow;
            return 0;
        };
    }
    void TearDown() override {
        // The client's list is not part of the fixture. Lines left in it would be picked up by the
        // next test's blurb when it is created.
        CharCliTextListClear();
        GmViewTest::TearDown();
    }
    static bool Noted(uint32_t note) {
        return std::find(Q().notes.begin(), Q().notes.end(), note) != Q().notes.end();
    }
    // The entries of the blurb's list, each as whether its bullet shows.
    static std::vector<bool> Bullets(uint32_t blurb) {
        std::vector<bool> bullets;
        const uint32_t list = FrameGetChild(blurb, GM_BLURB_LIST);
        for (Frame* entry : FrameLookup(list)->children) {
            const uint32_t bullet = FrameGetChild(entry->id, GM_BLURB_ENTRY_BULLET);
            bullets.push_back(bullet && FrameIsShown(bullet));
        }
        return bullets;
    }
    static void Notice(const char16_t* text, uint32_t flags) {
        const CharCliTextListEvent notice = {text, flags};
        FrameBroadcastMsg(UI_MSG_CHAR_TEXT_LIST_ADD, &notice, nullptr);
    }
    uint32_t m_parent = 0;
};

TEST_F(GmBlurbTest, NoticesListWithBulletsAfterTheFirstAndAClearingNoticeEmptiesTheList) {
    CharCliTextListAdd(u"first", 0);
    CharCliTextListAdd(u"second", 0);
    const uint32_t blurb = FrameCreate(m_parent, 0, 4, GmBlurbProc, 0, nullptr);
    ASSERT_TRUE(blurb);
    // Both lines came from the client's list at creation; the first has its bullet hidden, the
    // second shows it.
    EXPECT_EQ(Bullets(blurb), (std::vector<bool>{false, true}));
    EXPECT_EQ(FrameGetOpacity(blurb), 0.0f);
    Notice(u"third", 0);
    EXPECT_EQ(Bullets(blurb), (std::vector<bool>{false, true, true}));
    Notice(u"alone", GM_BLURB_NOTICE_CLEARS);
    EXPECT_EQ(Bullets(blurb), (std::vector<bool>{false}));
    // As the second line it would normally have a bullet, so the false here comes from the
    // highlight flag and not from its position.
    Notice(u"news", GM_BLURB_NOTICE_HIGHLIGHT);
    EXPECT_EQ(Bullets(blurb), (std::vector<bool>{false, false})) << "a highlighted line has none";
}

TEST_F(GmBlurbTest, ANoticeWaitsForItsQueueThenShowsForTwentyOneSeconds) {
    const uint32_t blurb = FrameCreate(m_parent, 0, 4, GmBlurbProc, 0, nullptr);
    EXPECT_TRUE(Noted(UI_QUEUED_NOTIFY_DONE)) << "nothing to show";
    // Drops the DONE noted at creation, so the checks below see only what the notice causes.
    Q() = Queue{};
    Q().mayShow = 0;
    Notice(u"wait", 0);
    EXPECT_TRUE(Noted(UI_QUEUED_NOTIFY_ENQUEUE));
    // Half a second would already show a fade in progress if the blurb had not waited.
    Advance(500);
    EXPECT_EQ(FrameGetOpacity(blurb), 0.0f) << "hidden until its turn";
    FrameSendMsg(blurb, GM_BLURB_MSG_SHOW, nullptr, nullptr);
    // From the show on, the steps add up to 1.5 s, 20.5 s, 21.1 s and 22.2 s: just before and just
    // after the 21 second mark, then past the one second fade that follows it.
    Advance(1500);
    EXPECT_GT(FrameGetOpacity(blurb), 0.5f);
    Advance(19000);
    EXPECT_FALSE(Noted(UI_QUEUED_NOTIFY_DONE_SHOWN));
    Advance(600);
    EXPECT_TRUE(Noted(UI_QUEUED_NOTIFY_DONE_SHOWN)) << "21 seconds";
    Advance(1100);
    EXPECT_TRUE(Noted(UI_QUEUED_NOTIFY_HIDE)) << "faded out";
}

TEST_F(GmBlurbTest, TheBundleButtonFollowsTheControlledCharactersBundle) {
    CharCliPlayerAdd(3, OWN_AGENT, {}, u"Me");
    ASSERT_TRUE(Enter({false, MISSION_MAP_GAME}));
    const uint32_t button = FrameGetChild(Child(11), GM_BUNDLE_BUTTON);
    ASSERT_TRUE(button);
    EXPECT_FALSE(FrameIsEnabled(button));
    // The first element is the agent, here 51 against the player's own 50, so the button must stay
    // disabled.
    const uint32_t other[2] = {OWN_AGENT + 1, 900};
    FrameBroadcastMsg(UI_MSG_CHAR_BUNDLE_TAKEN, other, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button)) << "another agent's bundle";
    const uint32_t taken[2] = {OWN_AGENT, 900};
    FrameBroadcastMsg(UI_MSG_CHAR_BUNDLE_TAKEN, taken, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    // Twenty steps of 16 ms make 320 ms, by which time the button's fade must be complete.
    for (int frame = 0; frame < 20; ++frame)
        Advance(16);
    EXPECT_EQ(FrameGetOpacity(button), 1.0f);
    const uint32_t dropped[1] = {OWN_AGENT};
    FrameBroadcastMsg(UI_MSG_CHAR_BUNDLE_DROPPED, dropped, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    for (int frame = 0; frame < 20; ++frame)
        Advance(16);
    EXPECT_EQ(FrameGetOpacity(button), 0.0f);
}

} // namespace

} // namespace gmblurb_test
