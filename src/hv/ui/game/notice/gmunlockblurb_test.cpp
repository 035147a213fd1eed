/*
 * Drives the unlock blurb through the events that cause it and checks which blurbs appear, when
 * they go and what they write to chat. A test broadcasts a game event, reads the resulting blurbs
 * as children of the view's queue frame, then moves the test clock and counts posts on the blurb's
 * chat channel. The validity check is tested directly, on hand-built records. Blurbs waiting for
 * text move on only after the decodes are answered.
 */
#include "hv/ui/game/notice/gmunlockblurb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmunlockblurb_test {

namespace {

TEST(UnlockBlurb, EventsNamingNothingKnownQueueNothing) {
    struct Case {
        uint32_t type, id;
        bool valid;
    } cases[] = {
        {GM_UNLOCK_HERO, 37, true},       {GM_UNLOCK_HERO, 38, false},
        {GM_UNLOCK_MISSION, 876, true},   {GM_UNLOCK_MISSION, 877, false},
        {GM_UNLOCK_SKILL, 3432, true},    {GM_UNLOCK_SKILL, 3433, false},
        {GM_UNLOCK_ITEM, 0xFFFFFF, true}, {GM_UNLOCK_TYPES, 1, false},
    };
    for (const Case& c : cases) {
        // The id is word 0. Mission 876 passes with word 1 at 0, so validity is separate from the
        // flag that decides whether a mission is shown.
        const uint32_t record[4] = {c.id, 0, 0, 0};
        EXPECT_EQ(GmUnlockIsValid({c.type, record}), c.valid) << c.type << " " << c.id;
    }
    EXPECT_FALSE(GmUnlockIsValid({GM_UNLOCK_SKILL, nullptr}));
}

class UnlockBlurbTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
        // The timings count from the event, so no other queue may be active when a test starts.
        DropNoticeBlurb();
        ASSERT_EQ(UiFrameQueueGetActive(), 0u);
    }
    // 0 until an accepted event makes the queue. Blurbs() looks the frame up unchecked, so assert
    // this first.
    uint32_t Queue() { return Child(GM_CONTROL_UNLOCK_BLURB); }
    std::vector<uint32_t> Blurbs() {
        std::vector<uint32_t> blurbs;
        for (Frame* child : FrameLookup(Queue())->children)
            blurbs.push_back(child->id);
        return blurbs;
    }
    static void Item(const char16_t* name, const char16_t* description) {
        const AccountCliPvpUnlockedMsg item = {1, name, description, 0};
        FrameBroadcastMsg(UI_MSG_PVP_UNLOCKED, &item, nullptr);
    }
    // Counts since the posts began, not since the last call: the second blurb brings it to 2.
    static size_t ChatLines() {
        size_t lines = 0;
        for (const gmtestkit::Post& post : gmtestkit::Posts())
            lines += post.channel == GM_UNLOCK_CHAT_CHANNEL;
        return lines;
    }
    void Seconds(float seconds) {
        // The slack absorbs float rounding in the sum: 0.5 gives five steps of 100 ms, not a
        // sixth.
        for (float t = 0; t < seconds - 0.001f; t += 0.1f)
            Advance(100);
    }
};

// An item without description shows at once for 6 seconds after its fade-in, writes one chat
// line and goes; a second one waits for it.
TEST_F(UnlockBlurbTest, OneAtATimeEachWithOneChatLine) {
    const std::u16string first = TextEncode(1210), second = TextEncode(24);
    Item(first.c_str(), nullptr);
    // Null and empty descriptions both count as none: neither blurb here needs a decode answered.
    Item(second.c_str(), u"");
    ASSERT_TRUE(Queue());
    std::vector<uint32_t> blurbs = Blurbs();
    ASSERT_EQ(blurbs.size(), 2u);
    Advance();
    EXPECT_EQ(ChatLines(), 1u) << "only the shown blurb writes";
    EXPECT_EQ(
        gmtestkit::Posts().back().coded,
        TextEncodeParams(GmUnlockChatText(GM_UNLOCK_ITEM), TEXT_PARAM_CODED1, first.c_str(), 0));
    // A blurb lasts 1 + 6 + 1 = 8 s with both fades: 6.5 s falls in the shown time, 8.5 s is past
    // the end.
    Seconds(6.5f);
    EXPECT_TRUE(FrameIsValid(blurbs[0])) << "1 s fade-in and 6 s shown";
    EXPECT_EQ(ChatLines(), 1u);
    Seconds(2.0f);
    EXPECT_FALSE(FrameIsValid(blurbs[0]));
    Seconds(0.5f);
    EXPECT_EQ(ChatLines(), 2u) << "the second blurb's turn";
    Seconds(9.0f);
    EXPECT_FALSE(FrameIsValid(blurbs[1]));
}

TEST_F(UnlockBlurbTest, MissionsShownOnlyWithTheFlagAndUnknownIdsNever) {
    const uint32_t hidden[2] = {3, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_MISSION_BIT5, hidden, nullptr);
    EXPECT_FALSE(Queue());
    // The refused events come first, while a missing queue still proves that nothing was queued.
    const uint32_t unknown[2] = {5000, 0};
    FrameBroadcastMsg(UI_MSG_SKILL_UNLOCKED, unknown, nullptr);
    EXPECT_FALSE(Queue()) << "no skill 5000";
    const uint32_t shown[2] = {3, 1};
    FrameBroadcastMsg(UI_MSG_CHAR_MISSION_BIT5, shown, nullptr);
    ASSERT_TRUE(Queue());
    EXPECT_EQ(Blurbs().size(), 1u);
}

// A blurb with a description waits for its decoded text: it then knows how long to stay.
TEST_F(UnlockBlurbTest, ADescribedBlurbShowsOnceItsTextIsDecoded) {
    const std::u16string name = TextEncode(1210), description = TextEncode(63139);
    Item(name.c_str(), description.c_str());
    Advance();
    EXPECT_EQ(ChatLines(), 0u) << "not shown before its reading time is known";
    frtest::AnswerDecodes();
    Advance();
    EXPECT_EQ(ChatLines(), 1u);
}

// A hero's model references are the server's words: one that names no file gives a composite
// without a model, and the blurb shows with an empty doll instead of stopping the program.
TEST_F(UnlockBlurbTest, AHeroWhoseModelNamesNoFileShowsWithAnEmptyDoll) {
    // Hero 1 is below GM_UNLOCK_HEROES, so the event is accepted and only the model reference in
    // word 2 is bad.
    const uint32_t hero[4] = {1, 0, 0xFFFFFFFF, 0};
    FrameBroadcastMsg(UI_MSG_HERO_UNLOCKED, hero, nullptr);
    ASSERT_TRUE(Queue());
    const std::vector<uint32_t> blurbs = Blurbs();
    ASSERT_EQ(blurbs.size(), 1u);
    GmDollSnapshot doll;
    ASSERT_TRUE(GmDollSnapshotOf(FrameGetChild(blurbs[0], GM_UNLOCK_HERO_DOLL), &doll));
    EXPECT_TRUE(doll.shown);
    EXPECT_FALSE(doll.model);
    frtest::AnswerDecodes();
    Advance();
    EXPECT_EQ(ChatLines(), 1u);
    // The stay depends on the description's length, so this waits far beyond the 8 s minimum.
    Seconds(30);
    EXPECT_FALSE(FrameIsValid(blurbs[0]));
}

} // namespace

} // namespace gmunlockblurb_test
