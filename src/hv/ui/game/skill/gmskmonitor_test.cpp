// The skill monitor and the skill warm-up: per-agent monitors and their entries, the selection's
// fades, the code wrap, the warm-up's threshold and fades, and the events' bad agents and skills.
#include "hv/ui/game/skill/gmskmonitor.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/bytes.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/game/controls/gmctlskprogress.h"
#include "hv/ui/game/skill/gmskwarmup.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmskmonitor_test {

namespace {

TEST(GmSkillMonitorShape, CodesWrapAtTheEndOfTheirRange) {
    struct Case {
        uint32_t code, first, term, next;
    };
    // The first row is an ordinary step; the others start from the last code of a range, one below
    // its term, and must come back to the first.
    const Case cases[] = {
        {0x2000000, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM, 0x2000001},
        {0x2FFFFFE, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM, 0x2000000},
        {0x1FFFFFE, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM, 0x1000000},
        {0x1FFFFFE, GM_SKILL_WARMUP_FIRST, GM_SKILL_WARMUP_TERM, 0x1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmSkillMonitorNextCode(c.code, c.first, c.term), c.next) << std::hex << c.code;
}

TEST(GmSkillMonitorShape, TheWarmupIsAThinStrip) {
    // Three cases for the height: width 400 gives 32, width 100 is held up at the floor of 20, and
    // an available height of 25 cuts the 32 down while the width stays 400.
    EXPECT_EQ(GmSkillWarmupMeasure(400, 100).y, 32);
    EXPECT_EQ(GmSkillWarmupMeasure(100, 100).y, 20) << "at least 20";
    EXPECT_EQ(GmSkillWarmupMeasure(400, 25).y, 25);
    EXPECT_EQ(GmSkillWarmupMeasure(400, 25).x, 400);
}

constexpr uint32_t ME = 3, ME_AGENT = 10, FOE = 11, OTHER = 12;
constexpr uint32_t SKILL = 20, SKILL_B = 21;

// Laid out like the event record: the monitor reads word 0 as the agent, word 1 as the skill and
// word 2 as float seconds, so the order of the fields matters.
struct Use {
    uint32_t agent, skill;
    float seconds, played;
};

class GmSkillMonitorTest : public gmtestkit::GmViewTest {
protected:
    // Player ME is added with agent ME_AGENT and made the context's player, which makes ME_AGENT
    // the character whose activations the warm-up shows. FOE and OTHER are bare ids; the monitor
    // needs no more of them.
    void SetUp() override {
        GmViewTest::SetUp();
        m_rows.Plain(SKILL);
        m_rows.Plain(SKILL_B);
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        MissionCliGetContext()->playerId = ME;
        m_parent = MakeAt(0, 0, 0, 1024, 768);
    }
    void TearDown() override {
        // One test holds the link key down; letting go here keeps it from reaching the next test.
        gmtestkit::HoldChatLinkKey(false);
        GmViewTest::TearDown();
    }
    // The 200 by 40 size gives the layout test its numbers: half of the shorter side is 20. The
    // quarter second lets the frame settle before events arrive.
    uint32_t MakeMonitor() {
        const uint32_t monitor = FrameCreate(m_parent, 0, 102, GmSkillMonitorProc, 0, nullptr);
        FrameSetRect(monitor, {100, 100}, {200, 40});
        Advance(250);
        return monitor;
    }
    uint32_t MakeWarmup() {
        const uint32_t warmup = FrameCreate(m_parent, 0, 104, GmSkillWarmupProc, 0, nullptr);
        FrameSetRect(warmup, {100, 300}, {300, 24});
        Advance(250);
        return warmup;
    }
    // The record lives only for the broadcast. End events leave the seconds at 0, since the
    // monitor reads them for a started use only.
    static void Send(uint32_t event, uint32_t agent, uint32_t skill, float seconds = 0) {
        const Use use = {agent, skill, seconds, 0};
        FrameBroadcastMsg(event, &use, nullptr);
    }
    static void Select(uint32_t manual) {
        // The manual target goes into word 4, the one the monitor reads; the other words stay 0
        // because it ignores them.
        const uint32_t record[6] = {0, 0, 0, 0, manual, 0};
        FrameBroadcastMsg(AV_MSG_SELECTION_CHANGED, record, nullptr);
    }
    // Lists the codes of direct children only, so a test can check both which entries exist and
    // that there are no more.
    static std::vector<uint32_t> Codes(uint32_t frame) {
        std::vector<uint32_t> codes;
        for (Frame* child : FrameLookup(frame)->children)
            codes.push_back(child->childCode);
        return codes;
    }

    constskilltest::SkillRows m_rows;
    uint32_t m_parent = 0;
};

TEST_F(GmSkillMonitorTest, EachAgentHasAMonitorAndTheSelectionFadesBetweenThem) {
    const uint32_t monitor = MakeMonitor();
    // Selecting before the first use makes FOE's monitor start visible, while OTHER's starts at
    // opacity 0.
    Select(FOE);
    Send(GM_SKILL_EVENT_STARTED, FOE, SKILL, 2);
    Send(GM_SKILL_EVENT_STARTED, OTHER, SKILL_B, 2);
    const uint32_t foe = FrameGetChild(monitor, CHILD_MONITOR_FIRST + FOE);
    const uint32_t other = FrameGetChild(monitor, CHILD_MONITOR_FIRST + OTHER);
    ASSERT_TRUE(foe && other);
    EXPECT_EQ(FrameGetOpacity(foe), 1);
    EXPECT_EQ(FrameGetOpacity(other), 0) << "an agent not selected is watched unseen";
    // The new monitor got the event that made it, once.
    EXPECT_EQ(Codes(foe), (std::vector<uint32_t>{CHILD_WARMUP_FIRST}));
    uint32_t skill = 0;
    FrameSendMsg(FrameGetChild(foe, CHILD_WARMUP_FIRST), GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL,
                 nullptr, &skill);
    EXPECT_EQ(skill, SKILL);
    Select(OTHER);
    // Half a second in all, well past the 0.1 second fade between agents.
    for (int i = 0; i < 2; ++i)
        Advance(250);
    EXPECT_EQ(FrameGetOpacity(foe), 0);
    EXPECT_EQ(FrameGetOpacity(other), 1);
    Select(77); // an agent without a monitor: the shown one only fades out
    Advance(250);
    EXPECT_EQ(FrameGetOpacity(other), 0);
    // The agent id is sent as the pointer value, the form this event has, and not as the address
    // of a record.
    FrameBroadcastMsg(AV_MSG_CHAR_VIEW_REMOVED, reinterpret_cast<const void*>(uintptr_t(FOE)),
                      nullptr);
    EXPECT_FALSE(FrameIsValid(foe)) << "a monitor goes with its agent's view";
    EXPECT_TRUE(FrameIsValid(other));
}

TEST_F(GmSkillMonitorTest, EntriesFollowTheUseAndLingerFiveSeconds) {
    const uint32_t monitor = MakeMonitor();
    Select(FOE);
    // One second of activation plus five of lingering sets this entry's timer to 6 seconds.
    Send(GM_SKILL_EVENT_STARTED, FOE, SKILL, 1);
    const uint32_t agent = FrameGetChild(monitor, CHILD_MONITOR_FIRST + FOE);
    const uint32_t timed = FrameGetChild(agent, CHILD_WARMUP_FIRST);
    Send(GM_SKILL_EVENT_COMPLETED, FOE, SKILL);
    EXPECT_EQ(GmCtlSkillProgressGetState(timed).skin, GM_CTL_SKILL_PROGRESS_SKIN_SUCCEEDED);
    // Completion has moved the timed code on by one, so this use goes beside the finished entry
    // instead of replacing it.
    Send(GM_SKILL_EVENT_STARTED, FOE, SKILL_B, 1);
    EXPECT_TRUE(FrameGetChild(agent, CHILD_WARMUP_FIRST + 1)) << "the next timed code";
    Send(GM_SKILL_EVENT_INTERRUPTED, FOE, SKILL_B);
    EXPECT_EQ(GmCtlSkillProgressGetState(FrameGetChild(agent, CHILD_WARMUP_FIRST + 1)).skin,
              GM_CTL_SKILL_PROGRESS_SKIN_INTERRUPTED);
    // Instant entries have their own code range, so this one takes the first code there although
    // two timed codes are used up. Its timer is 5 seconds.
    Send(GM_SKILL_EVENT_INSTANT, FOE, SKILL);
    const uint32_t instant = FrameGetChild(agent, CHILD_FAST_BOOST_FIRST);
    ASSERT_TRUE(instant);
    EXPECT_EQ(CtlProgressGetValue(FrameGetChild(instant, GM_CTL_SKILL_PROGRESS_BAR)), 1u)
        << "an instant skill shows a full bar";
    Advance(250);
    // Timed entries take the window; instant ones lie half an icon right and down.
    FramePoint pos = {}, size = {};
    FrameGetRect(timed, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0);
    EXPECT_EQ(size.x, 200);
    FrameGetRect(instant, &pos, &size, nullptr, nullptr);
    // The shorter side of the 200 by 40 window is 40, and half of it is the offset in both
    // directions.
    EXPECT_EQ(pos.x, 20);
    EXPECT_EQ(pos.y, -20);
    for (int i = 0; i < 18; ++i)
        Advance(250); // 4.75 s after the instant use
    EXPECT_TRUE(FrameIsValid(instant));
    EXPECT_EQ(FrameGetOpacity(instant), 1);
    // Now at 6.25 seconds: the instant entry faded from 5 to 6 and is gone, while the timed one
    // began its fade at 6.
    for (int i = 0; i < 6; ++i)
        Advance(250);
    EXPECT_FALSE(FrameIsValid(instant)) << "faded out over a second after five";
    EXPECT_TRUE(FrameIsValid(timed)) << "five seconds after its one-second activation";
    // At 7.25 seconds the timed entry's one-second fade, begun at 6, is over as well.
    for (int i = 0; i < 4; ++i)
        Advance(250);
    EXPECT_FALSE(FrameIsValid(timed));
}

TEST_F(GmSkillMonitorTest, ALinkKeyPressSendsTheSkill) {
    const uint32_t monitor = MakeMonitor();
    Select(FOE);
    Send(GM_SKILL_EVENT_STARTED, FOE, SKILL, 2);
    const uint32_t agent = FrameGetChild(monitor, CHILD_MONITOR_FIRST + FOE);
    const uint32_t entry = FrameGetChild(agent, CHILD_WARMUP_FIRST);
    // The same message is notified twice, so the link key alone makes the difference between the
    // two results.
    FrameMouseMsg mouse = {0, 0, 1, 1, entry, 1, 0};
    FrameNotify(entry, GM_CTL_SKILL_PROGRESS_NOTIFY_PRESSED, reinterpret_cast<uintptr_t>(&mouse),
                0);
    EXPECT_TRUE(SentCharWords(CHAR_CLI_MSG34).empty()) << "no link without the key";
    gmtestkit::HoldChatLinkKey(true);
    FrameNotify(entry, GM_CTL_SKILL_PROGRESS_NOTIFY_PRESSED, reinterpret_cast<uintptr_t>(&mouse),
                0);
    // Exactly one request, naming the watched agent and not the player's own.
    EXPECT_EQ(SentCharWords(CHAR_CLI_MSG34), (std::vector<std::vector<uint32_t>>{{FOE, SKILL}}));
}

TEST_F(GmSkillMonitorTest, BadAgentsAndSkillsOfTheEventsAreIgnored) {
    const uint32_t monitor = MakeMonitor();
    // Three bad agents: zero, the first id past the range, and the largest value, whose sum with
    // CHILD_MONITOR_FIRST would wrap round to 0xFFFFFF.
    Send(GM_SKILL_EVENT_STARTED, 0, SKILL, 2);
    Send(GM_SKILL_EVENT_INSTANT, 0xFFFFFF, SKILL);
    Send(GM_SKILL_EVENT_INSTANT, 0xFFFFFFFF, SKILL);
    EXPECT_TRUE(Codes(monitor).empty());
    // The outer monitor checks the agent only, so a bad skill still creates FOE's monitor; the
    // agent monitor then drops the skill. SKILLS itself is the first id out of range.
    Send(GM_SKILL_EVENT_STARTED, FOE, 0, 2);
    Send(GM_SKILL_EVENT_INSTANT, FOE, SKILLS);
    const uint32_t agent = FrameGetChild(monitor, CHILD_MONITOR_FIRST + FOE);
    ASSERT_TRUE(agent);
    EXPECT_TRUE(Codes(agent).empty()) << "no entry without a skill";
    // Neither a selection nor a removal with an id past the range may touch the monitor that
    // exists.
    Select(0xFFFFFF);
    FrameBroadcastMsg(AV_MSG_CHAR_VIEW_REMOVED, reinterpret_cast<const void*>(uintptr_t(0xFFFFFF)),
                      nullptr);
    EXPECT_TRUE(FrameIsValid(agent));
}

TEST_F(GmSkillMonitorTest, TheWarmupShowsTheCharactersLongActivations) {
    const uint32_t warmup = MakeWarmup();
    Send(GM_SKILL_EVENT_STARTED, ME_AGENT, SKILL, 1.4f);
    Send(GM_SKILL_EVENT_STARTED, FOE, SKILL, 3);
    EXPECT_TRUE(Codes(warmup).empty()) << "1.4 s, or another agent's, shows nothing";
    // The threshold is inclusive: exactly 1.5 seconds is shown.
    Send(GM_SKILL_EVENT_STARTED, ME_AGENT, SKILL, 1.5f);
    ASSERT_EQ(Codes(warmup), (std::vector<uint32_t>{GM_SKILL_WARMUP_FIRST + 1}));
    const uint32_t first = FrameGetChild(warmup, GM_SKILL_WARMUP_FIRST + 1);
    EXPECT_FALSE(FrameGetChild(first, GM_CTL_SKILL_PROGRESS_ICON)) << "bars only";
    // The bar counts in milliseconds, so 1.5 seconds become 1500.
    EXPECT_EQ(CtlProgressGetMax(FrameGetChild(first, GM_CTL_SKILL_PROGRESS_BAR)), 1500u);
    Send(GM_SKILL_EVENT_INTERRUPTED, ME_AGENT, SKILL);
    EXPECT_EQ(GmCtlSkillProgressGetState(first).skin, GM_CTL_SKILL_PROGRESS_SKIN_INTERRUPTED);
    // Five quarter seconds, 1.25 in all, outlast the one-second fade that the interruption starts.
    for (int i = 0; i < 5; ++i)
        Advance(250);
    EXPECT_FALSE(FrameIsValid(first)) << "faded out over a second";
    // A use that runs to its end fades out when its bar is full.
    Send(GM_SKILL_EVENT_STARTED, ME_AGENT, SKILL_B, 2);
    // The second shown use is expected two codes after the first, at + 3.
    const uint32_t second = FrameGetChild(warmup, GM_SKILL_WARMUP_FIRST + 3);
    ASSERT_TRUE(second);
    // Eight steps make exactly the 2 seconds of activation: the bar is full but the frame must
    // still be there. The next 1.25 seconds cover its fade.
    for (int i = 0; i < 8; ++i)
        Advance(250);
    EXPECT_TRUE(FrameIsValid(second));
    for (int i = 0; i < 5; ++i)
        Advance(250);
    EXPECT_FALSE(FrameIsValid(second));
}

} // namespace

} // namespace gmskmonitor_test
