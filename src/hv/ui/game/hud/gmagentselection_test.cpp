/*
 * Checks how the target panel is tinted, how long agent dialogues stay up, and how both frames
 * react to messages in the test view. The first two tests call plain functions with tables of
 * cases. The other two build real frames: one sends the target frame a button notification, the
 * other plays the parent queue of a dialogue and moves the clock across the four second mark.
 */
#include "hv/ui/game/hud/gmagentselection.h"

#include <gtest/gtest.h>

#include <vector>

#include "hv/agentview/avselect.h"
#include "hv/ui/game/notice/gmagentdialogue.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiframequeue.h"

namespace gmagentselection_test {

namespace {

TEST(GmTargetFrame, ThePanelIsTintedOnlyForCharactersOfTintedTeams) {
    // The tint keeps the low three bytes of the name colour and replaces the top byte: 0xFF123456
    // becomes 0x80123456.
    const uint32_t NAME = 0xFF123456, TINT = 0x80123456;
    struct Case {
        const char* name;
        GmTargetTintInput input;
        uint32_t color;
    } cases[] = {
        {"a character in a game map", {true, true, 0, 1, 0x74656D31, NAME}, TINT},
        {"in an outpost", {false, true, 0, 1, 0x74656D31, NAME}, 0},
        {"no character", {true, false, 0, 1, 0x74656D31, NAME}, 0},
        {"neutral token c", {true, true, 0, 1, GM_TARGET_TOKEN_NEUTRAL_A, NAME}, 0},
        {"neutral token n", {true, true, 0, 1, GM_TARGET_TOKEN_NEUTRAL_B, NAME}, 0},
        {"allies-only mission, a foe", {true, true, 0x20000, 1, 0x74656D31, NAME}, 0},
        {"allies-only mission, an ally", {true, true, 0x20000, 3, 0x74656D31, NAME}, TINT},
    };
    // The cases after the first each change one input, apart from the ally case, so a failing name
    // points at the rule that broke.
    for (const Case& c : cases)
        EXPECT_EQ(GmTargetPanelColor(c.input), c.color) << c.name;
}

TEST(GmAgentDialogue, DurationsFollowTheTextAndTheWaitingQueue) {
    EXPECT_FLOAT_EQ(GmAgentDialogueDurationOf(40), 4.0f);
    EXPECT_FLOAT_EQ(GmAgentDialogueShownDuration(4.0f, false), 5.0f) << "a second more";
    // A waiting dialogue replaces the duration instead of only capping it: 10 comes down to 4, and
    // 3 in the next line goes up to 4.
    EXPECT_FLOAT_EQ(GmAgentDialogueShownDuration(10.0f, true), 4.0f) << "cut while one waits";
    EXPECT_FLOAT_EQ(GmAgentDialogueShownDuration(3.0f, true), 4.0f);
    struct Case {
        float duration, elapsed;
        bool endNow, restart;
        float newDuration;
    } cases[] = {
        {10, 2.5f, false, true, 1.5f}, // a long one ends 1.5 seconds later
        {4, 2.5f, false, false, 4},    // already short: its timer stands
        {10, 4, true, false, 10},      // after 4 seconds it fades at once
        {3, 5, true, false, 3},
    };
    for (const Case& c : cases) {
        // The target is four seconds in total, so the remainder depends on the elapsed time: 4 -
        // 2.5 gives 1.5. A restart sets a new timer, and without one the duration comes back
        // unchanged.
        const GmDialogueShorten cut = GmAgentDialogueShorten(c.duration, c.elapsed);
        EXPECT_EQ(cut.endNow, c.endNow) << c.duration << " " << c.elapsed;
        EXPECT_EQ(cut.restart, c.restart) << c.duration << " " << c.elapsed;
        EXPECT_FLOAT_EQ(cut.duration, c.newDuration) << c.duration << " " << c.elapsed;
    }
}

using gmtestkit::GmViewTest;

TEST_F(GmViewTest, TheTargetFrameHidesWithoutTargetAndItsButtonClearsIt) {
    ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
    const uint32_t target = Child(111);
    ASSERT_TRUE(target);
    // The children must exist even without a target, because the frame hides them instead of
    // destroying them.
    for (uint32_t code : {GM_TARGET_STATUS, GM_TARGET_PANEL, GM_TARGET_CLEAR}) {
        ASSERT_TRUE(FrameGetChild(target, code)) << code;
        EXPECT_FALSE(FrameIsShown(FrameGetChild(target, code))) << code;
    }
    // The measured size includes the border, so the insets come off before the height is compared:
    // a width of 200 leaves 40.
    const FramePoint size = FrameMeasure(target, {200, 100});
    const FrameRectF border = FrameGetNonClientInsets(target);
    EXPECT_FLOAT_EQ(size.y - border.y1 - border.y2, 40.0f) << "a fifth of the width";
    // The button's press clears the manual target.
    SelectSetManual(77);
    const FrameNotifyMsg press = {FrameGetChild(target, GM_TARGET_CLEAR), GM_TARGET_CLEAR, 6, 0, 0};
    // The handler is called directly, with just the frame and message ids filled in and the rest
    // zero.
    FrameMsgHdr hdr = {};
    hdr.frameId = target;
    hdr.msgId = FRAME_MSG_CHILD_NOTIFY;
    GmAgentSelectionProc(&hdr, &press, nullptr);
    EXPECT_EQ(AvGetManualTarget(), 0u);
}

// A queue's stand-in: answers whether the dialogue is active and whether another waits, and
// notes what the dialogue tells it.
struct QueueAnswers {
    uint32_t active = 1;
    uint32_t waiting = 0;
    std::vector<uint32_t> notes;
};

TEST_F(GmViewTest, ADialogueShownWhileAnotherWaitsEndsAfterFourSeconds) {
    // The hook captures nothing, so its answers live in static storage; they are reset here
    // because a static outlives a single run of the test.
    static QueueAnswers s_answers;
    s_answers = {};
    const uint32_t parent = MakeAt(0, 0, 0, 400, 200);
    frtest::T().hooks[parent] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return ~0u;
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        s_answers.notes.push_back(note->notifyId);
        // The dialogue asks by notification and passes in param1 the address where the answer is
        // to be written.
        if (note->notifyId == UI_QUEUED_NOTIFY_IS_ACTIVE)
            *reinterpret_cast<uint32_t*>(note->param1) = s_answers.active;
        if (note->notifyId == UI_QUEUED_NOTIFY_IS_SIBLING_QUEUED)
            *reinterpret_cast<uint32_t*>(note->param1) = s_answers.waiting;
        return 0;
    };
    // Set before the dialogue is created, so whichever step asks first already hears that another
    // one waits.
    s_answers.waiting = 1;
    const GmAgentDialogueRecord record = {0, u"Name", u"A long speech", 10000, 0};
    const uint32_t dialogue = FrameCreate(parent, 0, 3, GmAgentDialogueProc,
                                          reinterpret_cast<uintptr_t>(&record), nullptr);
    ASSERT_TRUE(dialogue);
    EXPECT_EQ(FrameGetOpacity(dialogue), 0.0f) << "hidden until its turn";
    FrameSendMsg(dialogue, UI_QUEUED_MSG_ACTIVATE, nullptr, nullptr);
    // 3900 and then 200 more bracket the 4000 mark: the dialogue must not have reported the end at
    // 3900 and must have done so by 4100.
    Advance(3900);
    EXPECT_TRUE(std::find(s_answers.notes.begin(), s_answers.notes.end(),
                          UI_QUEUED_NOTIFY_DONE_SHOWN) == s_answers.notes.end());
    Advance(200);
    EXPECT_TRUE(std::find(s_answers.notes.begin(), s_answers.notes.end(),
                          UI_QUEUED_NOTIFY_DONE_SHOWN) != s_answers.notes.end())
        << "cut to four seconds while another waits";
}

} // namespace

} // namespace gmagentselection_test
