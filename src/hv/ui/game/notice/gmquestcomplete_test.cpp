// The completion display: its model and sequence by event and case, the reward texts and chat
// lines, its timers and its end; the game view makes it on the first event.
#include "hv/ui/game/notice/gmquestcomplete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constchar.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewint.h"

namespace gmquestcompletetest {

using gmtestkit::GmViewTest;

constexpr uint32_t MEDAL = 0x10000152, MISSION = 0x10000153;

// The fixture drives the display through shared state: Kind and Alt overwrite the mission and
// party contexts that the choice of model depends on, and they stay as set until the next call.
// Time only moves through Seconds.
class QuestComplete : public GmViewTest {
protected:
    // Makes the current mission one whose second table word equals the column. The search result
    // is compared with MISSIONS because an index at or past it means no match; the context is then
    // left as it was. ASSERT_LT leaves only this helper, not the test that called it.
    static void Kind(uint32_t column) {
        const uint32_t mission =
            gmtestkit::MissionWhere([column](const uint32_t* words) { return words[1] == column; });
        ASSERT_LT(mission, MISSIONS) << "no mission of kind " << column;
        MissionCliGetContext()->missionId = mission;
    }
    // Touches one bit and keeps the other party state flags, so it can be switched on and off
    // between cases.
    static void Alt(bool on) {
        uint32_t& flags = PartyCliCtx().stateFlags;
        flags = on ? flags | PARTY_STATE_ALT_MISSIONS : flags & ~PARTY_STATE_ALT_MISSIONS;
    }
    // Coded texts posted to channel 10, in posting order; posts to other channels are skipped, so
    // chatter from the rest of the view does not upset the counts.
    static std::vector<std::u16string> Posts10() {
        std::vector<std::u16string> posts;
        for (const gmtestkit::Post& p : gmtestkit::Posts())
            if (p.channel == GM_QUEST_COMPLETE_CHANNEL)
                posts.push_back(p.coded);
        return posts;
    }
    // Time passes in steps of 250 ms rather than one jump, so timers and fades run in turn.
    // Seconds(1.25f) makes five steps. A span between steps is rounded up: 1.1 also makes five.
    // The 0.001 keeps rounding in the sum from adding a step.
    void Seconds(float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.25f)
            Advance(250);
    }
};

TEST_F(QuestComplete, ModelAndSequenceByEventAndCase) {
    // A medal row uses only medal, a mission row only had and gained; the rest stay 0. The party
    // flag outranks the mission's kind: medal 2 gives file 293044 with it, while medal 2 in kind 5
    // gives 229493 without it.
    struct Case {
        const char* what;
        uint32_t event, column;
        bool alt;
        // The last two are bit masks of primary (1) and secondary (2). With the party flag, had 1
        // and gained 2 together make 3 and get the sequence for both; without it the same pair
        // gets the one for secondary after primary. Gained 0 gives no model, whatever was had.
        uint32_t medal, had, gained;
        uint32_t file, sequence; // file 0: no model
    } cases[] = {
        {"quest", 0x10000150, 0, false, 0, 0, 0, 301094, 0x35E6AE29},
        {"quest, other", 0x10000151, 0, false, 0, 0, 0, 301107, 0x35E6AE29},
        {"location", 0x10000154, 0, false, 0, 0, 0, 293044, 0xD08981E2},
        {"medal 1, kind 2", MEDAL, 2, false, 1, 0, 0, 175190, 0x31E4DA33},
        {"medal 3, kind 4", MEDAL, 4, false, 3, 0, 0, 229493, 0x3000A470},
        {"medal 2, kind 5", MEDAL, 5, false, 2, 0, 0, 229493, 0x36375250},
        {"medal 1, party flag", MEDAL, 2, true, 1, 0, 0, 293044, 0xEED59343},
        {"medal 2, party flag", MEDAL, 4, true, 2, 0, 0, 293044, 0x36375250},
        {"medal 4", MEDAL, 2, false, 4, 0, 0, 0, 0},
        {"medal in an unhandled kind", MEDAL, 1, false, 1, 0, 0, 0, 0},
        {"both, party flag", MISSION, 0, true, 0, 1, 2, 293044, 0x36375250},
        {"primary, party flag", MISSION, 1, true, 0, 0, 1, 293044, 0xEED59343},
        {"secondary, party flag", MISSION, 0, true, 0, 0, 2, 293044, 0xEFFC3528},
        {"primary after secondary", MISSION, 0, false, 0, 2, 1, 9179, 0xCB8A2E7F},
        {"primary first", MISSION, 0, false, 0, 0, 1, 9179, 0xEED59343},
        {"secondary after primary", MISSION, 0, false, 0, 1, 2, 9179, 0xB23844D1},
        {"secondary first", MISSION, 1, false, 0, 0, 2, 9179, 0xEFFC3528},
        {"nothing gained", MISSION, 0, false, 0, 1, 0, 0, 0},
        {"mission in kind 2", MISSION, 2, false, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both contexts are set again for each row, or a row would run with the kind and party
        // flag of the row before it.
        Kind(c.column);
        Alt(c.alt);
        GmQuestCompletion completion;
        completion.event = c.event;
        completion.medal = c.medal;
        completion.had = c.had;
        completion.gained = c.gained;
        GmQuestCompleteModel model = {};
        // The return value must be false exactly for the rows with file 0. The assertion ends the
        // test on a mismatch, so the model is not compared when none was chosen.
        ASSERT_EQ(GmQuestCompleteChooseModel(completion, &model), c.file != 0);
        if (c.file) {
            EXPECT_EQ(model.file, c.file);
            EXPECT_EQ(model.sequence, c.sequence);
        }
    }
}

// A simple reward's string depends on which of its three numbers are nonzero. 5, 6, 7 takes string
// 61803 with all three; 5, 0, 7 takes 64899 and the 7 moves up to the second parameter. A first
// number of 0 gives string 3, even with 6 and 7 behind it.
TEST_F(QuestComplete, RewardTexts) {
    struct Case {
        GmQuestCompleteReward reward;
        std::u16string text;
    } simple[] = {
        {{4, 500, 0, 0}, TextEncodeParams(1237, TEXT_PARAM_NUM1, 500u, 0)},
        {{4, 5, 6, 7},
         TextEncodeParams(61803, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NUM1 + 1, 6u, TEXT_PARAM_NUM1 + 2,
                          7u, 0)},
        {{4, 5, 6, 0}, TextEncodeParams(61802, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NUM1 + 1, 6u, 0)},
        {{4, 5, 0, 7}, TextEncodeParams(64899, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_NUM1 + 1, 7u, 0)},
        {{4, 0, 6, 7}, TextEncode(3)},
    };
    for (const Case& c : simple) {
        EXPECT_EQ(GmQuestCompleteRewardsText({c.reward}), c.text)
            << c.reward.a << c.reward.b << c.reward.c;
        // A lone simple reward is posted as the very text the display shows.
        EXPECT_EQ(GmQuestCompleteRewardPosts({c.reward}), std::vector<std::u16string>{c.text});
    }
    EXPECT_TRUE(GmQuestCompleteRewardsText({}).empty());

    const std::u16string gold = TextEncode(ConstCharGetMissionMedalName(3));
    const std::u16string line =
        TextEncodeParams(33630, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_NUM1 + 1, 2u, TEXT_PARAM_NUM1 + 2,
                         3u, TEXT_PARAM_CODED1, gold.c_str(), 0);
    // Medal rewards are shown under a heading, string 33631, joined by code 2 to the line with the
    // three numbers and the medal's name.
    const std::u16string want = std::u16string(TextEncode(33631)) + TextEncode(2) + line;
    // Kind 9 is neither a medal below 4 nor the simple kind 4, so it adds nothing.
    EXPECT_EQ(GmQuestCompleteRewardsText({{3, 1, 2, 3}, {9, 1, 1, 1}, {4, 1, 0, 0}}), want)
        << "a bad medal's line and a simple reward among medals are left out";
    // The heading gets no post of its own: two rewards, one of them bad, make a single post.
    EXPECT_EQ(GmQuestCompleteRewardPosts({{3, 1, 2, 3}, {9, 1, 1, 1}}).size(), 1u);
}

TEST_F(QuestComplete, TheViewMakesItAndItEndsItself) {
    Kind(2);
    ASSERT_TRUE(Enter({false, 1, MissionCliGetContext()->missionId}));
    const std::u16string notes = TextEncode(1210);
    const CharCliReward rewards[2] = {{2, 10, 20, 30, {}}, {1, 1, 2, 3, {}}};
    const CharCliRewardListEvent event = {notes.c_str(), 2, rewards, 2};
    FrameBroadcastMsg(MEDAL, &event, nullptr);
    // Looked up straight after the broadcast, so the view has to make the display and its texts
    // within that call.
    const uint32_t display = Child(GM_CONTROL_QUEST_COMPLETE);
    ASSERT_TRUE(display);
    ASSERT_TRUE(FrameGetChild(display, GM_QUEST_COMPLETE_NOTES));
    ASSERT_TRUE(FrameGetChild(display, GM_QUEST_COMPLETE_REWARDS));
    const std::vector<std::u16string> posts = Posts10();
    ASSERT_EQ(posts.size(), 3u) << "the notes and one line per medal";
    EXPECT_EQ(posts[0], notes);

    // A second completion at 3 s replaces the texts and restarts their time.
    Seconds(3);
    const CharCliRewardEvent quest = {0, 0, nullptr};
    // Emptied so that the check below sees only what the second completion posts.
    gmtestkit::Posts().clear();
    FrameBroadcastMsg(0x10000150, &quest, nullptr);
    EXPECT_EQ(Child(GM_CONTROL_QUEST_COMPLETE), display) << "one display at a time";
    // The old texts must be gone when the broadcast returns, not merely fading.
    EXPECT_FALSE(FrameGetChild(display, GM_QUEST_COMPLETE_NOTES)) << "the second had no notes";
    EXPECT_FALSE(FrameGetChild(display, GM_QUEST_COMPLETE_REWARDS)) << "nor rewards";
    EXPECT_TRUE(Posts10().empty());
    // No model in the test archive: once nothing is left it goes within a second.
    Seconds(1.25f);
    EXPECT_FALSE(FrameIsValid(display));
    FrameBroadcastMsg(MEDAL, &event, nullptr);
    EXPECT_TRUE(Child(GM_CONTROL_QUEST_COMPLETE)) << "the next event makes a new one";
}

TEST_F(QuestComplete, TextsFadeAfterSevenSeconds) {
    Kind(0);
    ASSERT_TRUE(Enter({false, 1, MissionCliGetContext()->missionId}));
    // The four words follow the order of a reward: kind 4, then 500 and two zeros, which gives
    // string 1237.
    const uint32_t simple[4] = {4, 500, 0, 0};
    const CharCliMissionCompletionEvent event = {0, 1, simple, 0, 3};
    FrameBroadcastMsg(MISSION, &event, nullptr);
    const uint32_t display = Child(GM_CONTROL_QUEST_COMPLETE);
    ASSERT_TRUE(display);
    const uint32_t rewards = FrameGetChild(display, GM_QUEST_COMPLETE_REWARDS);
    ASSERT_TRUE(rewards);
    EXPECT_EQ(Posts10(),
              (std::vector<std::u16string>{TextEncode(1235), TextEncode(1236),
                                           TextEncodeParams(1237, TEXT_PARAM_NUM1, 500u, 0)}))
        << "both flags gained, then the reward";
    // 6.5 s lies inside the seven seconds of the text. Two more make 8.5, past the end of the
    // fade, and the last 1.5 give the display time to notice that nothing is left.
    Seconds(6.5f);
    EXPECT_TRUE(FrameIsValid(rewards));
    Seconds(2.0f);
    EXPECT_FALSE(FrameIsValid(rewards)) << "faded out after seven seconds";
    Seconds(1.5f);
    EXPECT_FALSE(FrameIsValid(display));
}

// On the software device the banner draws: the demo archive's quest banner (one sequence of two
// seconds) shows over the screen while it plays; once played it closes, and the display goes
// with it. (Over an empty map nothing clears the screen's colour, so what it drew stays.)
class QuestCompletePicture : public QuestComplete {
protected:
    bool SoftwareDevice() override { return true; }
    bool DrawsInterface() override { return true; } // its end of frame empties the render queue
    // Counts pixels whose low 24 bits differ; the top byte is masked off, so a change there alone
    // does not count. Captures of unequal size are compared up to the shorter one.
    static size_t Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        size_t changed = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            changed += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return changed;
    }
};

TEST_F(QuestCompletePicture, TheBannerPlaysItsSequenceThenLeaves) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    Kind(2);
    ASSERT_TRUE(Enter({false, 1, MissionCliGetContext()->missionId}));
    // One frame is drawn first, so that the capture holds the view as it looks without the banner.
    Advance();
    const std::vector<uint32_t> before = Capture();
    // With no notes and no rewards only the banner can keep the display alive. At 1 s it is
    // halfway through its two seconds; at 3.5 s it has ended.
    const CharCliRewardEvent quest = {0, 0, nullptr};
    FrameBroadcastMsg(0x10000150, &quest, nullptr);
    const uint32_t display = Child(GM_CONTROL_QUEST_COMPLETE);
    ASSERT_TRUE(display);
    Seconds(1.0f);
    EXPECT_GT(Changed(before, Capture()), 0u) << "the banner drew nothing";
    EXPECT_TRUE(FrameIsValid(display)) << "kept while its banner plays";
    Seconds(2.5f);
    EXPECT_FALSE(FrameIsValid(display)) << "gone once the banner has played";
}

} // namespace gmquestcompletetest
