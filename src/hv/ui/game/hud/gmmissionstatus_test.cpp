/*
 * Drives the mission status window by broadcasting mission and party events, then reads back which
 * child frames exist, their text, their enabled state and their screen rectangles. The fixture
 * enters a map and advances once before each test, so the window stands when the first event goes
 * out. Its static helpers fill an event and broadcast it; its lookup helpers step from the
 * placement container to the window, an entry and an entry's part. Entries are looked up again
 * after an event, because it may remove them or make their buttons anew.
 */
#include "hv/ui/game/hud/gmmissionstatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmmissionstatus_test {

namespace {

constexpr uint32_t SCORE_BOX = GM_MISSION_STATUS_SCORE_BOX, REDIRECT = GM_MISSION_STATUS_REDIRECT,
                   WAIT = GM_MISSION_STATUS_PARTY_WAIT, CLOCK = GM_MISSION_STATUS_GAME_CLOCK;

// The party client is reset before and after each test, so members and state flags set by one test
// do not reach the next.
class MissionStatusTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        PartyCliReset();
        // A fatal failure here makes gtest skip the test body, so no test runs without its map.
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST}));
        Advance();
    }
    void TearDown() override {
        PartyCliReset();
        GmViewTest::TearDown();
    }
    uint32_t Window() { return FrameGetChild(Child(GM_CONTROL_MISSION_STATUS), 0); }
    uint32_t Part(uint32_t code) { return FrameGetChild(Window(), code); }
    uint32_t Of(uint32_t entry, uint32_t code) { return FrameGetChild(Part(entry), code); }
    // The event can live on the stack because the broadcast reaches its listeners before it
    // returns; the tests check the result on the very next line. An empty text with flag 0 takes
    // the entry down.
    static void Redirect(const char16_t* text, uint32_t flag, uint32_t seconds) {
        const PartyCliStatusEvent event = {text, flag, seconds};
        FrameBroadcastMsg(UI_MSG_PARTY_STATUS_TEXT, &event, nullptr);
    }
    // The bits of kind choose the buttons: 0x7 brings all three, 0x1 is enough for button 0 and
    // 0x4 for button 2. A null text with zeros removes the entry.
    static void Wait(const char16_t* text, uint32_t kind, uint32_t id, uint32_t seconds) {
        const MissionCliTournNoticeMsg notice = {text, kind, id, seconds};
        FrameBroadcastMsg(UI_MSG_MISSION_TOURN_NOTICE, &notice, nullptr);
    }
    static void GameClock(uint32_t clockFlag, uint32_t flags) {
        const MissionCliClockMsg clock = {clockFlag, flags, u"\x0108\x0101"};
        FrameBroadcastMsg(UI_MSG_MISSION_CLOCK, &clock, nullptr);
    }
    std::u16string Text(uint32_t frame) {
        std::u16string text;
        // A missing frame gives an empty text, so a comparison with a real text fails instead of
        // asking frame 0 for its text.
        if (frame)
            CtlTextGetCodedText(frame, &text);
        return text;
    }
    std::u16string ClockText(uint32_t entry) { return Text(Of(entry, GM_MISSION_ENTRY_CLOCK)); }
    bool ScoreBoxShown() { return FrameIsShown(Part(SCORE_BOX)); }
    // Time passes in quarter seconds, as the entries' timers run.
    void Wait(float seconds) {
        // The step of 0.25 is exact in binary, so the sum does not drift: 14 seconds make exactly
        // 56 steps of 250 ms.
        for (float t = 0; t < seconds; t += GM_MISSION_ENTRY_TICK)
            Advance(250);
    }
};

const char16_t* const TEXT = u"\x0108\x0102";

TEST_F(MissionStatusTest, EntriesComeAndGoWithTheirEvents) {
    ASSERT_TRUE(Window());
    EXPECT_TRUE(Part(SCORE_BOX));
    EXPECT_TRUE(ScoreBoxShown());

    Redirect(TEXT, 1, 0);
    ASSERT_TRUE(Part(REDIRECT));
    EXPECT_FALSE(ScoreBoxShown()) << "a redirect entry hides the score box";
    EXPECT_TRUE(Of(REDIRECT, GM_MISSION_ENTRY_BUTTON_1)) << "a flagged redirect has button 1";
    EXPECT_FALSE(Of(REDIRECT, GM_MISSION_ENTRY_CLOCK)) << "no seconds, no clock";
    EXPECT_EQ(Text(Of(REDIRECT, GM_MISSION_ENTRY_TEXT)), TEXT);
    Redirect(u"", 0, 0);
    EXPECT_FALSE(Part(REDIRECT));
    EXPECT_TRUE(ScoreBoxShown());

    Wait(TEXT, 0x7, 9, 45);
    ASSERT_TRUE(Part(WAIT));
    for (uint32_t button :
         {GM_MISSION_ENTRY_BUTTON_0, GM_MISSION_ENTRY_BUTTON_1, GM_MISSION_ENTRY_BUTTON_2})
        EXPECT_TRUE(Of(WAIT, button)) << button;
    EXPECT_EQ(ClockText(WAIT), ConstTimeEncodeSeconds(45));
    Wait(nullptr, 0, 0, 0);
    EXPECT_FALSE(Part(WAIT));

    GameClock(0, 0);
    ASSERT_TRUE(Part(CLOCK));
    EXPECT_TRUE(Of(CLOCK, GM_MISSION_ENTRY_CLOCK));
    EXPECT_TRUE(ScoreBoxShown()) << "the game clock leaves the score box";
    GameClock(0, 1);
    EXPECT_FALSE(Of(CLOCK, GM_MISSION_ENTRY_CLOCK)) << "a stopped clock's entry has no clock";
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    EXPECT_FALSE(Part(CLOCK));
}

// Three independent server events may leave all three entries at once: each shows. Beside a
// wide score box they sit side by side on the top edge around the middle; beside a tall one they
// are stacked from the top.
TEST_F(MissionStatusTest, EntriesSitBesideOrAboveEachOther) {
    Redirect(TEXT, 0, 0);
    Wait(TEXT, 0x1, 4, 20);
    GameClock(1, 0);
    EXPECT_TRUE(Part(REDIRECT) && Part(WAIT) && Part(CLOCK));
    EXPECT_FALSE(ScoreBoxShown());
    // The entries are placed by the view's next step, so the rectangles are read only after it.
    Advance();
    const FrameRectF window = FrameGetScreenRect(Window());
    const float c = (window.x1 + window.x2) / 2;
    FrameRectF r = FrameGetScreenRect(Part(REDIRECT)), k = FrameGetScreenRect(Part(CLOCK)),
               w = FrameGetScreenRect(Part(WAIT));
    // Screen y grows upwards here: y2 is a rectangle's upper edge.
    for (const FrameRectF& e : {r, k, w})
        EXPECT_FLOAT_EQ(e.y2, window.y2) << "on the top edge";
    // The gap of 10 between neighbours is split around the middle c: the redirect entry ends at c
    // - 5 and the clock starts at c + 5.
    EXPECT_FLOAT_EQ(r.x2, c - 5);
    EXPECT_FLOAT_EQ(k.x1, c + 5);
    EXPECT_FLOAT_EQ(w.x1, k.x2 + 10) << "the party-wait entry follows the clock";

    // With the redirect gone, the party-wait entry moves from the clock's right into the free
    // place on its left.
    Redirect(u"", 0, 0);
    Advance();
    w = FrameGetScreenRect(Part(WAIT));
    EXPECT_FLOAT_EQ(w.x2, c - 5) << "beside the game clock it ends left of the middle";
    FrameBroadcastMsg(UI_MSG_MISSION_CLOCK_REMOVED, nullptr, nullptr);
    Advance();
    w = FrameGetScreenRect(Part(WAIT));
    EXPECT_FLOAT_EQ((w.x1 + w.x2) / 2, c) << "alone it is centred";

    // A narrow window makes the score box tall: the entries stack.
    Redirect(TEXT, 0, 0);
    GameClock(1, 0);
    FrameSetRect(Child(GM_CONTROL_MISSION_STATUS), {0, 0}, {300, 700});
    Advance();
    Advance();
    r = FrameGetScreenRect(Part(REDIRECT)), k = FrameGetScreenRect(Part(CLOCK)),
    w = FrameGetScreenRect(Part(WAIT));
    const FrameRectF narrow = FrameGetScreenRect(Window());
    EXPECT_FLOAT_EQ(r.y2, narrow.y2);
    // From the top down the order is redirect, clock, party-wait, so the lower edge of one minus
    // the upper edge of the next is the gap of 10.
    EXPECT_FLOAT_EQ(r.y1 - k.y2, 10);
    EXPECT_FLOAT_EQ(k.y1 - w.y2, 10);
    EXPECT_FLOAT_EQ((k.x1 + k.x2) / 2, (narrow.x1 + narrow.x2) / 2);
}

// A party-wait countdown of 45 seconds keeps button 0 plain until 30 seconds remain; at zero it
// stays at zero and keeps counting.
TEST_F(MissionStatusTest, TheCountdownEmphasisesButtonZeroFromThirtySeconds) {
    Wait(TEXT, 0x1, 4, 45);
    const uint32_t plain = Of(WAIT, GM_MISSION_ENTRY_BUTTON_0);
    ASSERT_TRUE(plain);
    // 45 - 14 = 31, one second above GM_MISSION_ENTRY_EMPHASIS_SECONDS, so the button must still
    // be the same frame.
    Wait(14.0f);
    EXPECT_EQ(ClockText(WAIT), ConstTimeEncodeSeconds(31));
    EXPECT_EQ(Of(WAIT, GM_MISSION_ENTRY_BUTTON_0), plain) << "above 30 seconds nothing changes";
    Wait(1.0f);
    EXPECT_EQ(ClockText(WAIT), ConstTimeEncodeSeconds(30));
    EXPECT_NE(Of(WAIT, GM_MISSION_ENTRY_BUTTON_0), plain) << "made again, emphasised";
    // The check before this would also pass with no button at all, since 0 differs from the old
    // id; this one proves that a new button took its place.
    EXPECT_TRUE(Of(WAIT, GM_MISSION_ENTRY_BUTTON_0));
    // 40 seconds from 30 run 10 seconds past the end, where an unsigned remainder that was not
    // held at zero would wrap.
    Wait(40.0f);
    EXPECT_EQ(ClockText(WAIT), ConstTimeEncodeSeconds(0));
}

TEST_F(MissionStatusTest, TheGameClockShowsHoursFromOneHourOn) {
    // The clock message carries only flags and a text, so the start time has to be in the mission
    // context before the broadcast. 3599000 ms ago puts the clock at 3599 seconds, one short of
    // the hour.
    MissionCliGetContext()->clock = std::make_unique<MissionCliClock>(
        MissionCliClock{0, TimeGetMs() - 3599000, MISSION_CLOCK_RUNNING, u""});
    GameClock(0, 0);
    EXPECT_EQ(ClockText(CLOCK), ConstTimeEncodeSeconds(3599));
    Wait(1.0f);
    EXPECT_EQ(ClockText(CLOCK), ConstTimeEncodeSeconds(3600));
    // The two texts must differ, or the checks above would also pass with a clock that stands
    // still.
    EXPECT_NE(ConstTimeEncodeSeconds(3600), std::u16string(ConstTimeEncodeSeconds(3599)));
}

TEST_F(MissionStatusTest, ButtonsTellTheirListeners) {
    Wait(TEXT, 0x7, 9, 45);
    const uint32_t button1 = Of(WAIT, GM_MISSION_ENTRY_BUTTON_1);
    ASSERT_TRUE(button1);
    EXPECT_TRUE(FrameIsEnabled(button1));
    FrameNotify(button1, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(button1)) << "button 1 is pressed once";

    // Emptied first, so that the count of one covers this click alone.
    gmtestkit::Broadcasts().clear();
    FrameNotify(Of(WAIT, GM_MISSION_ENTRY_BUTTON_0), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(gmtestkit::Broadcasts().size(), 1u);
    EXPECT_EQ(gmtestkit::Broadcasts()[0].id, GM_MSG_MISSION_ENTRY_BUTTON0);

    const uint32_t button2 = Of(WAIT, GM_MISSION_ENTRY_BUTTON_2);
    ASSERT_TRUE(button2);
    EXPECT_TRUE(FrameIsEnabled(button2)) << "nobody refused it";
    // The event's argument is an array whose first word is the flag: 1 disables the button and 0
    // enables it again, on the same frame.
    const uint32_t made[1] = {1}, gone[1] = {0};
    FrameBroadcastMsg(ATN_EVENT_WINDOW_OPEN, made, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button2));
    FrameBroadcastMsg(ATN_EVENT_WINDOW_OPEN, gone, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button2));
}

// Button 2 asks first: a listener that answers makes it start disabled.
TEST_F(MissionStatusTest, ButtonTwoStartsDisabledWhenAListenerRefuses) {
    // The listener has to be registered before the notice goes out, because the question is asked
    // while the button is being made.
    const uint32_t listener = MakeAt(m_view, 0, 0, 1, 1, 0, 998);
    FrameRegisterMsg(listener, ATN_EVENT_QUERY_OPEN);
    frtest::T().hooks[listener] = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        // The hook sees the listener's other messages too, so it answers only the query, and only
        // when there is a place for the answer.
        if (hdr->msgId == ATN_EVENT_QUERY_OPEN && out)
            *static_cast<uint32_t*>(out) = 1;
        return 0;
    };
    Wait(TEXT, 0x4, 9, 0);
    ASSERT_TRUE(Of(WAIT, GM_MISSION_ENTRY_BUTTON_2));
    EXPECT_FALSE(FrameIsEnabled(Of(WAIT, GM_MISSION_ENTRY_BUTTON_2)));
    frtest::T().hooks.erase(listener);
}

TEST_F(MissionStatusTest, TheLeaderTextNamesTheFirstPlayer) {
    // Player 3 is the only member of party 4, so the leader text can name nobody else. Having no
    // name, the player appears as the no-name text, itself passed in as a coded parameter.
    PartyCliOnBuildBegin(4);
    PartyCliOnPlayerAdd(4, 3, 0);
    PartyCliOnBuildEnd(4);
    // The argument is the value itself cast to a pointer, not the address of a value.
    FrameSendMsg(Window(), GM_MISSION_STATUS_MSG_LEADER, reinterpret_cast<const void*>(1), nullptr);
    ASSERT_TRUE(Part(REDIRECT));
    const std::u16string unnamed = TextEncode(GM_MISSION_TEXT_NO_NAME); // player 3 has no name
    EXPECT_EQ(Text(Of(REDIRECT, GM_MISSION_ENTRY_TEXT)),
              TextEncodeParams(GM_MISSION_TEXT_LEADER, TEXT_PARAM_CODED1, unnamed.c_str(), 0));
    EXPECT_FALSE(Of(REDIRECT, GM_MISSION_ENTRY_CLOCK));
    const uint32_t off[1] = {0};
    FrameBroadcastMsg(UI_MSG_PARTY_BATTLE_MODE, off, nullptr);
    EXPECT_FALSE(Part(REDIRECT)) << "the battle mode's end takes the leader text";
    // While the party client's flag 7 holds the leader text stays away.
    PartyCliCtx().stateFlags |= PARTY_STATE_LEADER;
    // The same message made the entry further up; only the state flag differs now.
    FrameSendMsg(Window(), GM_MISSION_STATUS_MSG_LEADER, reinterpret_cast<const void*>(1), nullptr);
    EXPECT_FALSE(Part(REDIRECT));
}

} // namespace

} // namespace gmmissionstatus_test
