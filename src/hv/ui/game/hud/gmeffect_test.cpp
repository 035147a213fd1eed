// The effect monitors: sort groups, tool-tip placement, the grid and its measure, the icons'
// instances, timers and presses, the counter, morale and progress icons, and the upkeep tip.
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/hud/gmeffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/agent/agtest.h"
#include "engine/controls/ctlapi.h"
#include "engine/event/eventapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/hud/gmeffectfloater.h"
#include "hv/ui/game/hud/gmupkeepinfo.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewinput.h"

namespace gmeffect_test {

namespace {

// For the first four rows the effect code alone picks the group. For skill codes the skill type
// picks it: type 8 gives 4 and type 4 gives 5, while types 1 and 29 share 13. Types 0 and 30 end
// in 14, the value an icon of type 0 carries as GM_EFFECT_GROUP_UNSORTED in the window test below.
TEST(GmEffectShape, SortGroupsFollowTheCodeAndTheSkillType) {
    struct Case {
        uint32_t code, type, group;
    };
    const Case cases[] = {
        {GM_EFFECT_CODE_PROGRESS, 0, 0},  {GM_EFFECT_CODE_MORALE, 0, 1},
        {GM_EFFECT_CODE_COUNTER, 0, 2},   {CTL_EFFECT_UPKEEP_FIRST + 9, 0, 3},
        {CTL_EFFECT_SKILL_FIRST, 8, 4},   {CTL_EFFECT_SKILL_FIRST, 4, 5},
        {CTL_EFFECT_SKILL_FIRST, 22, 6},  {CTL_EFFECT_SKILL_FIRST, 5, 7},
        {CTL_EFFECT_SKILL_FIRST, 10, 8},  {CTL_EFFECT_SKILL_FIRST, 3, 9},
        {CTL_EFFECT_SKILL_FIRST, 19, 10}, {CTL_EFFECT_SKILL_FIRST, 12, 11},
        {CTL_EFFECT_SKILL_FIRST, 6, 12},  {CTL_EFFECT_SKILL_FIRST, 1, 13},
        {CTL_EFFECT_SKILL_FIRST, 29, 13}, {CTL_EFFECT_SKILL_FIRST, 0, 14},
        {CTL_EFFECT_SKILL_FIRST, 30, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmEffectSortGroup(c.code, c.type), c.group) << c.code << " type " << c.type;
    // Such a code belongs to no range, so the function has to stop with an assertion that mentions
    // effectCode. The death test runs the call in a child process, which lets the other tests go
    // on.
    EXPECT_DEATH(GmEffectSortGroup(CTL_EFFECT_UPKEEP_TERM, 1), "effectCode");
}

// In the first four rows anchor and tip share the left or right bit and differ in upper and lower.
// In the last four, the vertical ones, they share upper or lower and differ in left and right.
TEST(GmEffectShape, TipsLieTowardsTheScreensCentre) {
    // Flags: 1 right half, 2 lower half, 4 vertical. A: 2 right/4 left | 8 lower/1 upper.
    const GmEffectTipPlacement want[8] = {{4 | 1, 4 | 8}, {2 | 1, 2 | 8}, {4 | 8, 4 | 1},
                                          {2 | 8, 2 | 1}, {4 | 1, 2 | 1}, {2 | 1, 4 | 1},
                                          {4 | 8, 2 | 8}, {2 | 8, 4 | 8}};
    for (uint32_t f = 0; f < 8; ++f) {
        const GmEffectTipPlacement got = GmEffectGetTipPlacement(f);
        EXPECT_EQ(got.anchor, want[f].anchor) << "flags " << f;
        EXPECT_EQ(got.tip, want[f].tip) << "flags " << f;
    }
    // Heights count upwards from the bottom. 800 lies right of 512 and 100 below 384, and 200 by
    // 40 is wider than high, so the flags are 1 + 2 = 3.
    EXPECT_EQ(GmEffectPlacementFlags({800, 100}, {1024, 768}, 200, 40), 3u);
    // A point exactly in the middle counts as right but not as lower, and 40 by 200 is vertical,
    // which gives 1 + 4 = 5.
    EXPECT_EQ(GmEffectPlacementFlags({512, 384}, {1024, 768}, 40, 200), 5u) << "the middle";
    // A square is not vertical: only a height greater than the width sets flag 4.
    EXPECT_EQ(GmEffectPlacementFlags({100, 700}, {1024, 768}, 40, 40), 0u);
}

// On the right the start is 100 - 20 = 80 and the step runs left; in the upper half the start is
// 80 - 20 = 60 and the step runs down. The start already leaves room for one whole icon, so the
// first one lies inside the window.
TEST(GmEffectShape, TheGridStartsAtTheCornerNearestTheScreensEdge) {
    struct Case {
        uint32_t flags;
        FramePoint start, step;
    };
    const Case cases[] = {
        {0, {0, 60}, {20, -20}},
        {GM_EFFECT_PLACE_RIGHT, {80, 60}, {-20, -20}},
        {GM_EFFECT_PLACE_LOWER, {0, 0}, {20, 20}},
        {GM_EFFECT_PLACE_RIGHT | GM_EFFECT_PLACE_LOWER, {80, 0}, {-20, 20}},
    };
    for (const Case& c : cases) {
        const GmEffectGrid grid = GmEffectGetGrid(100, 80, 20, c.flags);
        EXPECT_EQ(grid.size, 20);
        EXPECT_EQ(grid.start.x, c.start.x) << c.flags;
        EXPECT_EQ(grid.start.y, c.start.y) << c.flags;
        EXPECT_EQ(grid.step.x, c.step.x) << c.flags;
        EXPECT_EQ(grid.step.y, c.step.y) << c.flags;
    }
    EXPECT_EQ(GmEffectGetGrid(0.5f, 0.2f, 52, 0).size, 1) << "an icon is at least one unit";
}

// The long side of the window decides how many icons fit a line and the short side how large they
// are. A side below one unit has to give a zero size instead of a division by zero icons per line.
TEST(GmEffectShape, TheMeasureCountsLinesAndNeverDividesByNone) {
    struct Case {
        uint32_t icons;
        float w, h;
        FramePoint want;
    };
    // The icon size is the short side, but at most the default of 52: height 40 gives 40, height
    // 100 gives 52. The result may exceed the window, as with five icons of 52 asking for 260 in a
    // width of 200, or seven of 40 asking for 280 in a height of 200.
    const Case cases[] = {
        {5, 200, 40, {200, 40}},  // one line of five icons of 40
        {5, 200, 100, {260, 52}}, // s 52, one line: it asks for the width of all five
        {1, 200, 100, {52, 52}},
        {7, 40, 200, {40, 280}}, // vertical, one column: one line of seven
        {3, 60, 200, {52, 156}}, // vertical, per row 1: count 1, lines 3
        {4, 200, 0.5f, {0, 0}},  // thinner than one unit: nothing to divide among
        {4, 0.5f, 200, {0, 0}},
        {0, 200, 100, {0, 0}},
    };
    for (const Case& c : cases) {
        const FramePoint got = GmEffectMeasure(c.icons, c.w, c.h, GM_EFFECT_ICON_SIZE_DEFAULT);
        EXPECT_EQ(got.x, c.want.x) << c.icons << " in " << c.w << "x" << c.h;
        EXPECT_EQ(got.y, c.want.y) << c.icons << " in " << c.w << "x" << c.h;
    }
}

// Both functions work in seconds, and the second argument of the step is the time already elapsed.
// The step shrinks with the time left: 4 s left give 0.333, 2 s give 0.25 and 0.1 s gives 0.0625,
// so blinking speeds up towards the end.
TEST(GmEffectShape, TimersBlinkBeforeTheyEnd) {
    EXPECT_FLOAT_EQ(GmEffectBlinkStart(3), 1);
    EXPECT_FLOAT_EQ(GmEffectBlinkStart(30), 26);
    EXPECT_FLOAT_EQ(GmEffectBlinkStart(1), 0);
    EXPECT_FLOAT_EQ(GmEffectBlinkStep(30, 26), 0.333f);
    EXPECT_FLOAT_EQ(GmEffectBlinkStep(3, 1), 0.25f);
    EXPECT_FLOAT_EQ(GmEffectBlinkStep(3, 2.9f), 0.0625f);
}

// Here a is what is done and b what is left. The bar needs a + b above 0 and the text needs b
// above 0. On a progress map b alone chooses image and colour: with the same finished mission, 4
// and 1 still look open while 4 and 0 look done.
TEST(GmEffectShape, TheProgressIconShowsTheMissionsState) {
    const GmEffectMissionState none = {false, false, false}, open = {true, false, false},
                               medals = {true, true, false}, done = {true, true, true};
    struct Case {
        uint32_t a, b;
        GmEffectMissionState m;
        bool progressMap;
        GmEffectProgressLook want;
    };
    const Case cases[] = {
        {2, 3, none, false, {1, true, true, GM_EFFECT_BAR_DONE_COLOR, 64878}},
        {2, 3, open, false, {0, true, true, GM_EFFECT_BAR_OPEN_COLOR, 64877}},
        {2, 0, medals, false, {0, true, false, GM_EFFECT_BAR_OPEN_COLOR, 64876}},
        {0, 0, done, false, {1, false, false, GM_EFFECT_BAR_DONE_COLOR, 64875}},
        {4, 1, done, true, {0, true, true, GM_EFFECT_BAR_OPEN_COLOR, 64880}},
        {4, 0, done, true, {1, true, false, GM_EFFECT_BAR_DONE_COLOR, 64879}},
    };
    for (const Case& c : cases) {
        const GmEffectProgressLook got = GmEffectGetProgressLook(c.a, c.b, c.m, c.progressMap);
        // Each case has its own tip text, so it serves to name the failing case.
        SCOPED_TRACE(testing::Message() << "text " << c.want.tipText);
        EXPECT_EQ(got.image, c.want.image);
        EXPECT_EQ(got.barShown, c.want.barShown);
        EXPECT_EQ(got.textShown, c.want.textShown);
        EXPECT_EQ(got.barColor, c.want.barColor);
        EXPECT_EQ(got.tipText, c.want.tipText);
    }
}

// Searches the mission table for a type other than 0, 2, 4, 5 and 6 instead of fixing an index, so
// the test does not depend on the order of the rows.
TEST(GmEffectShape, AMissionOfAnotherTypeCannotBeCompleted) {
    const uint32_t other = gmtestkit::MissionWhere([](const uint32_t* w) {
        const uint32_t t = w[CONST_MISSION_WORD_TYPE];
        return t != 0 && t != 2 && t != 4 && t != 5 && t != 6;
    });
    // Guards the lookups below: an index outside the table would make them test the out of range
    // answer instead of the mission type.
    ASSERT_LT(other, MISSIONS);
    const GmEffectMissionState s = GmEffectGetMissionState(other);
    EXPECT_FALSE(s.completable);
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(GmEffectGetProgressLook(1, 1, s, false).tipText, GM_EFFECT_TEXT_NOT_COMPLETABLE);
    // MISSIONS is one past the last valid index and has to give an answer rather than read beyond
    // the table.
    EXPECT_FALSE(GmEffectGetMissionState(MISSIONS).completable) << "before a map is loaded";
}

// ME is a player id, while the other three are agent ids. SetUp ties player 3 to agent 10.
constexpr uint32_t ME = 3, ME_AGENT = 10, FOE = 11, FRIEND = 12;
// Skills of the test's rows and their types.
constexpr uint32_t HEX = 20, ENCHANT = 21, STANCE = 22, OTHER = 23, ODD = 24;

// Gives each test a controlled player character, two other characters with views and a 1024 by 768
// parent frame. The tests change the client's character state through CharCli calls, the effect
// windows react to the resulting events, and the checks read the icon frames back.
class GmEffectTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // The types are chosen to land in different groups: HEX in 5, ENCHANT in 12, STANCE in 4,
        // OTHER in 13 and ODD in 14.
        const std::pair<uint32_t, uint32_t> types[] = {{HEX, 4},   {ENCHANT, 6}, {STANCE, 8},
                                                       {OTHER, 1}, {ODD, 0},     {2854u, 1}};
        for (const auto& [skill, type] : types)
            m_rows.Plain(skill).words[CONST_SKILL_WORD_TYPE] = type;
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        MissionCliGetContext()->playerId = ME;
        // The fixed size puts the screen's centre at 512, 384, which decides the half a test
        // window lies in and so the direction its icons grow.
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        // Agents with views: the sources a press selects.
        for (uint32_t agent : {FOE, FRIEND})
            ASSERT_TRUE(gmtestkit::MakeCharacterView(agent, agent, float(agent) * 100));
        // The fixture owns this character; the client context only holds a pointer to it.
        m_controlled = new CharCliChar(ME_AGENT, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled;
    }
    void TearDown() override {
        // Some tests end with the key still held, and the next one expects presses without it.
        gmtestkit::HoldChatLinkKey(false);
        for (uint32_t agent : {FOE, FRIEND})
            AvRemoveCharView(agent);
        AgentClearAll(1);
        // The context has to let go of the character before it is deleted, or it would keep a
        // dangling pointer while the base class tears down.
        CharCliCtx().playerControlledChar = nullptr;
        delete m_controlled;
        m_controlled = nullptr;
        GmViewTest::TearDown();
    }
    // The default place, 100, 100, is in the lower left part of the parent. The window has no
    // agent until the message below names one, so the effects are added after this call.
    uint32_t MakeWindow(uint32_t styles, FramePoint pos = {100, 100}, FramePoint size = {300, 40}) {
        const uint32_t window = FrameCreate(m_parent, styles, 75, GmEffectProc, 0, nullptr);
        FrameSetRect(window, pos, size);
        // The agent id travels in the pointer value itself; it is not the address of a number.
        FrameSendMsg(window, GM_EFFECT_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(ME_AGENT)), nullptr);
        Advance(); // placed
        return window;
    }
    // The icons in child order: their codes.
    static std::vector<uint32_t> Codes(uint32_t window) {
        std::vector<uint32_t> codes;
        for (Frame* child : FrameLookup(window)->children)
            codes.push_back(child->childCode);
        return codes;
    }
    // Sends the button press straight to the icon, so neither cursor position nor layout matters.
    // The second field set to 1 marks a double click.
    static void Press(uint32_t icon, bool twice = false) {
        FrameMouseMsg mouse = {0, twice ? 1u : 0u, 1, 1, icon, 1, 0};
        IFrameSend(icon, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
    }
    // Each inner vector holds the words of one sent message, so an expected list with one entry
    // also proves that nothing was sent twice.
    std::vector<std::vector<uint32_t>> Sent(uint32_t id) { return SentCharWords(id); }

    constskilltest::SkillRows m_rows;
    uint32_t m_parent = 0;
    CharCliChar* m_controlled = nullptr;
};

// The effects arrive as enchantment, hex, other, stance and then morale, but have to stand by
// group: morale 1, stance 4, hex 5, enchantment 12, other 13.
TEST_F(GmEffectTest, IconsStandInTheirGroupsAndAReactivatedOneMovesToItsGroupsEnd) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliBuffTargetAdd(ME_AGENT, FOE, ENCHANT, 5, 1);
    CharCliBuffTargetAdd(ME_AGENT, FOE, HEX, 5, 2);
    CharCliBuffTargetAdd(ME_AGENT, FOE, OTHER, 5, 3);
    CharCliBuffTargetAdd(ME_AGENT, FOE, STANCE, 5, 4);
    CharCliMoraleSet(ME_AGENT, 104);
    const uint32_t S = CTL_EFFECT_SKILL_FIRST;
    EXPECT_EQ(Codes(window), (std::vector<uint32_t>{GM_EFFECT_CODE_MORALE, S + STANCE, S + HEX,
                                                    S + ENCHANT, S + OTHER}));
    // An icon keeps its sort group in the frame's user data: 5 for the hex, 4 for the stance.
    for (uint32_t code : {S + STANCE, S + HEX})
        EXPECT_EQ(FrameGetUserData(FrameGetChild(window, code)), code == S + HEX ? 5u : 4u);
    // Every new icon flies in.
    const uint32_t hex = FrameGetChild(window, S + HEX);
    // While the floater child exists it stands in for the skill image, which stays hidden until
    // the flight has ended.
    EXPECT_TRUE(FrameGetChild(hex, GM_EFFECT_SKILL_FLOATER));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(hex, GM_EFFECT_SKILL_IMAGE)));
    // 40 steps of 16 ms make 640 ms, enough for the flight to end.
    for (int i = 0; i < 40; ++i)
        Advance(16);
    EXPECT_FALSE(FrameGetChild(hex, GM_EFFECT_SKILL_FLOATER)) << "the landed floater stays";
    EXPECT_TRUE(FrameIsShown(FrameGetChild(hex, GM_EFFECT_SKILL_IMAGE)));
    // A second hex joins the group's end: behind the first hex of its group, again in flight.
    for (uint32_t skill : {25u, 26u})
        m_rows.Plain(skill).words[CONST_SKILL_WORD_TYPE] = 4;
    CharCliBuffTargetAdd(ME_AGENT, FOE, 25, 5, 9);
    CharCliBuffTargetAdd(ME_AGENT, FOE, 26, 5, 10);
    EXPECT_EQ(Codes(window), (std::vector<uint32_t>{GM_EFFECT_CODE_MORALE, S + STANCE, S + HEX,
                                                    S + 25, S + 26, S + ENCHANT, S + OTHER}));
    // The skill already has an icon, so a second source adds no new one but moves the old one
    // behind 25 and 26.
    CharCliBuffTargetAdd(ME_AGENT, FRIEND, HEX, 6, 11); // renewed: to the end of group 5
    EXPECT_EQ(Codes(window), (std::vector<uint32_t>{GM_EFFECT_CODE_MORALE, S + STANCE, S + 25,
                                                    S + 26, S + HEX, S + ENCHANT, S + OTHER}));
    // The check uses the old frame id, so the icon was moved and not replaced, and it flies in a
    // second time.
    EXPECT_TRUE(FrameGetChild(hex, GM_EFFECT_SKILL_FLOATER));
    // Newest first: 21, 20, 23, 25, 26 and 20 again were noted.
    EXPECT_EQ(HelpGuideGetSkills(), (std::vector<uint32_t>{20, 26, 25, 23, 21}))
        << "a stance is not noted";
    // A type without a group stays unsorted (logged) and stands at the end.
    CharCliBuffTargetAdd(ME_AGENT, FOE, ODD, 5, 12);
    EXPECT_EQ(Codes(window).back(), S + ODD);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(window, S + ODD)), GM_EFFECT_GROUP_UNSORTED);
}

// The instances of a skill are ordered by their stored level and the last one is shown. 105
// therefore ranks above 7 although it is displayed as 5.
TEST_F(GmEffectTest, InstancesShareAnIconAndShowTheHighestLevel) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliBuffTargetAdd(ME_AGENT, FOE, HEX, 7, 1);
    CharCliBuffTargetAdd(ME_AGENT, FRIEND, HEX, 105, 2);
    const uint32_t icon = FrameGetChild(window, CTL_EFFECT_SKILL_FIRST + HEX);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Codes(window).size(), 1u) << "two sources of one skill share one icon";
    GmEffectSkillIconState s = GmEffectSkillIconGetState(icon);
    EXPECT_EQ(s.instances, 2u);
    EXPECT_EQ(s.shownLevel, 5u) << "levels from 100 show without the hundred";
    // Extending keeps the instance's place though its level now breaks the order.
    CharCliBuffTargetAddTimed(ME_AGENT, HEX, 3, 3, 10);
    // Buff 3 came in with level 3 and stands first. Raising it to 200 does not move it, so buff 2
    // with level 105 is still the last and still shows 5.
    CharCliBuffTargetExtendTimed(ME_AGENT, 200, 3, 20);
    s = GmEffectSkillIconGetState(icon);
    EXPECT_EQ(s.instances, 3u);
    EXPECT_EQ(s.shownLevel, 5u) << "the last instance, not the highest, shows";
    // The total comes from the extension, which replaced the 10 s the buff began with.
    EXPECT_FLOAT_EQ(s.total, 20);
    // Removal by buff id; the last one closes the icon.
    CharCliBuffTargetRemove(ME_AGENT, 2);
    CharCliBuffTargetRemove(ME_AGENT, 3);
    // Only buff 1 is left. Its level 7 is below 100 and shows unchanged.
    EXPECT_EQ(GmEffectSkillIconGetState(icon).shownLevel, 7u);
    CharCliBuffTargetRemove(ME_AGENT, 1);
    EXPECT_FALSE(FrameIsValid(icon));
}

// Follows one effect of 3 s past its end. The clock advances in milliseconds while the icon's
// state counts in seconds.
TEST_F(GmEffectTest, TimersBlinkAndFadeWhenExpired) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliBuffTargetAddTimed(ME_AGENT, HEX, 1, 5, 3);
    const uint32_t icon = FrameGetChild(window, CTL_EFFECT_SKILL_FIRST + HEX);
    const uint32_t image = FrameGetChild(icon, GM_EFFECT_SKILL_IMAGE);
    GmEffectSkillIconState s = GmEffectSkillIconGetState(icon);
    EXPECT_FLOAT_EQ(s.blinkStart, 1);
    EXPECT_TRUE(s.ticking);
    Advance(900);
    EXPECT_EQ(FrameGetOpacity(image), 1) << "no blink before 1 s";
    // The time is now 1.1 s, past the blink start of 1. The image dims and the next change moves
    // on by the step of 0.25 to 1.25.
    Advance(200);
    EXPECT_EQ(FrameGetOpacity(image), GM_EFFECT_OPACITY_EXPIRED) << "the first blink";
    EXPECT_FLOAT_EQ(GmEffectSkillIconGetState(icon).blinkStart, 1.25f);
    // At 1.3 s the change due at 1.25 has happened and the image is back at full opacity.
    Advance(200);
    EXPECT_EQ(FrameGetOpacity(image), 1);
    // Another 2 s bring the time to 3.3, past the end at 3, in steps small enough for the blinking
    // in between to run.
    for (int i = 0; i < 20; ++i)
        Advance(100);
    // The dimmed opacity of a blink is also the final one, so an expired effect stays dim whatever
    // phase the last blink was in.
    EXPECT_EQ(FrameGetOpacity(image), GM_EFFECT_OPACITY_EXPIRED);
    EXPECT_FALSE(GmEffectSkillIconGetState(icon).ticking) << "an expired timer stops";
    EXPECT_TRUE(FrameIsValid(icon)) << "the icon stays until the effect ends";
}

// A press picks the source to select among the instances of the icon. HEX gets level 9 from FRIEND
// and level 12 from agent 77, so the higher level has to be passed over because its source has no
// view.
TEST_F(GmEffectTest, PressesSelectTheSourceAndLinkTheEffect) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliBuffTargetAdd(ME_AGENT, FRIEND, HEX, 9, 1);
    CharCliBuffTargetAdd(ME_AGENT, 77, HEX, 12, 2); // a source without a view
    CharCliBuffTargetAdd(ME_AGENT, FOE, 2854, 1, 3);
    std::vector<UiMsgGameSelect> selections;
    // The parent stands in as the receiver of selections; its hook copies each one so they can be
    // compared after the presses.
    FrameRegisterMsg(m_parent, GM_MSG_SELECT_AGENT);
    frtest::T().hooks[m_parent] = [&](const FrameMsgHdr* hdr, const void* arg, void*) {
        if (hdr->msgId == GM_MSG_SELECT_AGENT)
            selections.push_back(*static_cast<const UiMsgGameSelect*>(arg));
        return ~0u;
    };
    const uint32_t hex = FrameGetChild(window, CTL_EFFECT_SKILL_FIRST + HEX);
    Press(hex);
    Press(hex, true);
    // The hook refers to the local vector, so it has to go before the test ends. It also keeps the
    // later presses out of the list.
    frtest::T().hooks.clear();
    // The highest level whose source has a view: agent 77 has none.
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0].flags, GM_EFFECT_SELECT_FLAGS);
    EXPECT_EQ(selections[0].id, FRIEND);
    EXPECT_EQ(selections[1].flags, GM_EFFECT_SELECT_FLAGS_DOUBLE);
    EXPECT_TRUE(Sent(CHAR_CLI_MSG32).empty()) << "no link without the key";
    gmtestkit::HoldChatLinkKey(true);
    Press(hex);
    EXPECT_EQ(Sent(CHAR_CLI_MSG32), (std::vector<std::vector<uint32_t>>{{ME_AGENT, HEX}}));
    // Skill 2854 does not send the skill link with agent and skill that HEX sends; its press goes
    // out as a target action with the value 8.
    Press(FrameGetChild(window, CTL_EFFECT_SKILL_FIRST + 2854));
    EXPECT_EQ(Sent(CHAR_CLI_TARGET_ACTION), (std::vector<std::vector<uint32_t>>{{8, ME_AGENT}}));
}

// An upkeep window shows what its agent maintains on others, fed by the buff source calls. The hex
// added on the agent itself is there to prove that it stays out.
TEST_F(GmEffectTest, MaintainedEffectsDropOnDoubleClickAndTargetOnPress) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_UPKEEP | GM_EFFECT_STYLE_FILL);
    CharCliBuffSourceAdd(FOE, ME_AGENT, ENCHANT, 3, 40);
    CharCliBuffTargetAdd(ME_AGENT, FOE, HEX, 5, 2); // effects on the agent are not shown here
    // The icon's code is built from the buff id 40 and not from the skill, since dropping and
    // linking an effect both name it by that id.
    const uint32_t icon = FrameGetChild(window, CTL_EFFECT_UPKEEP_FIRST + 40);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Codes(window).size(), 1u);
    EXPECT_EQ(FrameGetUserData(icon), GM_EFFECT_GROUP_UPKEEP);
    // The double click comes first and sends only the buff id. The icon stays until the removal of
    // the source is reported at the end of the test.
    Press(icon, true);
    EXPECT_EQ(Sent(CHAR_CLI_MSG39), (std::vector<std::vector<uint32_t>>{{40}}));
    Press(icon);
    // A single press targets the agent the effect lies on, where a press in the other windows
    // selects the source.
    EXPECT_EQ(AvGetTarget(), FOE);
    EXPECT_TRUE(Sent(CHAR_CLI_MSG31).empty());
    gmtestkit::HoldChatLinkKey(true);
    Press(icon);
    EXPECT_EQ(Sent(CHAR_CLI_MSG31), (std::vector<std::vector<uint32_t>>{{ME_AGENT, 40}}));
    CharCliBuffSourceRemove(ME_AGENT, 40);
    EXPECT_FALSE(FrameIsValid(icon));
}

// Both icons come and go with their value: morale is hidden at 100, the counter at 0.
TEST_F(GmEffectTest, CounterAndMoraleFollowTheirEvents) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliMoraleSet(ME_AGENT, 100);
    EXPECT_FALSE(FrameGetChild(window, GM_EFFECT_CODE_MORALE)) << "neutral morale shows none";
    struct Case {
        uint32_t morale;
        const char16_t* text;
        uint32_t image;
    };
    // The text is the distance from 100 with its sign: 104 gives +4% and 90 gives -10%.
    const Case cases[] = {{104, u"+4%", 0}, {90, u"-10%", 1}};
    for (const Case& c : cases) {
        CharCliMoraleSet(ME_AGENT, c.morale);
        // Looked up again on each pass, so the test holds whether the change from raised to
        // lowered keeps the icon or replaces it.
        const uint32_t icon = FrameGetChild(window, GM_EFFECT_CODE_MORALE);
        ASSERT_TRUE(icon) << c.morale;
        std::u16string shown;
        CtlTextGetDecodedText(FrameGetChild(icon, GM_EFFECT_SPECIAL_TEXT), &shown);
        EXPECT_EQ(shown, c.text);
        EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(icon, GM_EFFECT_SPECIAL_IMAGE)), 0u);
        (void)c.image; // two lists of one image each: raised and lowered art
    }
    CharCliMoraleSet(ME_AGENT, 100);
    EXPECT_FALSE(FrameGetChild(window, GM_EFFECT_CODE_MORALE));
    CharCliEffectAdd(ME_AGENT, 3);
    const uint32_t counter = FrameGetChild(window, GM_EFFECT_CODE_COUNTER);
    ASSERT_TRUE(counter);
    std::u16string coded;
    CtlTextGetCodedText(FrameGetChild(counter, GM_EFFECT_SPECIAL_TEXT), &coded);
    EXPECT_EQ(coded,
              std::u16string(TextEncodeParams(GM_EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, 3, 0)));
    gmtestkit::HoldChatLinkKey(true);
    Press(counter);
    EXPECT_EQ(Sent(CHAR_CLI_TARGET_ACTION), (std::vector<std::vector<uint32_t>>{{6, ME_AGENT}}));
    // A count of 0 closes the counter icon instead of showing a zero.
    CharCliEffectAdd(ME_AGENT, 0);
    EXPECT_FALSE(FrameIsValid(counter));
}

// The progress effect is a skill to the client but gets the special progress code. Its two buffs
// share one icon, whose bar is filled from a pair of server values: done and left.
TEST_F(GmEffectTest, TheProgressIconShowsDoneAndLeft) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliBuffTargetAdd(ME_AGENT, 0, GM_EFFECT_SKILL_PROGRESS, 1, 1);
    CharCliBuffTargetAdd(ME_AGENT, 0, GM_EFFECT_SKILL_PROGRESS, 1, 2);
    const uint32_t icon = FrameGetChild(window, GM_EFFECT_CODE_PROGRESS);
    ASSERT_TRUE(icon);
    EXPECT_EQ(Codes(window), std::vector<uint32_t>{GM_EFFECT_CODE_PROGRESS}) << "one icon";
    EXPECT_TRUE(TakeAbsentCalls().empty()) << "the progress is no skill for the guide";
    // The first flight has to be over, or the floater expected after the last change could be the
    // one from the icon's creation.
    for (int i = 0; i < 40; ++i)
        Advance(16); // landed
    const uint32_t bar = FrameGetChild(icon, GM_EFFECT_PROGRESS_BAR);
    const uint32_t text = FrameGetChild(icon, GM_EFFECT_PROGRESS_TEXT);
    EXPECT_FALSE(FrameIsShown(bar)) << "nothing done, nothing left: no bar";
    CharCliSetServerPair251(2, 3);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_TRUE(FrameIsShown(text));
    // The bar's maximum is done plus left, 2 + 3 = 5, and its value is the done part.
    EXPECT_EQ(CtlProgressGetMax(bar), 5u);
    EXPECT_EQ(CtlProgressGetValue(bar), 2u);
    std::u16string coded;
    CtlTextGetCodedText(text, &coded);
    EXPECT_EQ(coded,
              std::u16string(TextEncodeParams(GM_EFFECT_TEXT_NUMBER, TEXT_PARAM_NUM1, 2, 0)));
    EXPECT_FALSE(FrameGetChild(icon, GM_EFFECT_SPECIAL_FLOATER));
    CharCliSetServerPair251(4, 0); // all done: it flies in again, the count hidden
    EXPECT_TRUE(FrameGetChild(icon, GM_EFFECT_SPECIAL_FLOATER));
    EXPECT_FALSE(FrameIsShown(text));
    gmtestkit::HoldChatLinkKey(true);
    Press(icon);
    EXPECT_EQ(Sent(CHAR_CLI_TARGET_ACTION), (std::vector<std::vector<uint32_t>>{{4, ME_AGENT}}));
}

// The preference changes while the icons exist, so they have to react to it both ways and not just
// read it when created. One skill icon and one special icon cover both kinds.
TEST_F(GmEffectTest, ToolTipsFollowPreference51) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    CharCliBuffTargetAdd(ME_AGENT, FOE, HEX, 5, 1);
    CharCliMoraleSet(ME_AGENT, 90);
    const uint32_t icons[] = {FrameGetChild(window, CTL_EFFECT_SKILL_FIRST + HEX),
                              FrameGetChild(window, GM_EFFECT_CODE_MORALE)};
    for (uint32_t icon : icons)
        EXPECT_TRUE(FrameHasTooltip(icon));
    SetFlag(GM_EFFECT_PREF_HIDE_TIPS, 1);
    for (uint32_t icon : icons)
        EXPECT_FALSE(FrameHasTooltip(icon));
    SetFlag(GM_EFFECT_PREF_HIDE_TIPS, 0);
    for (uint32_t icon : icons)
        EXPECT_TRUE(FrameHasTooltip(icon));
}

// A window of 100 by 40 at 700, 100 lies in the right and lower half, so the grid starts at 80, 0
// and steps by -20, 20. Five icons of 20 fill a line, and the sixth wraps to 80, 20.
TEST_F(GmEffectTest, LayoutGrowsFromTheNearestCorner) {
    // Lower right of the screen: the first icon at the right edge, lines growing upwards.
    const uint32_t window = MakeWindow(0, {700, 100}, {100, 40});
    const float size = 20;
    FrameSendMsg(window, GM_EFFECT_MSG_SET_ICON_SIZE, &size, nullptr);
    // Six different skills give six icons. The positions are compared in child order, so the
    // sorting by group does not disturb the expected list.
    for (uint32_t i = 0; i < 6; ++i)
        CharCliBuffTargetAdd(ME_AGENT, FOE, HEX + i, 1, i + 1);
    Advance();
    std::vector<FramePoint> at;
    for (Frame* child : FrameLookup(window)->children) {
        FramePoint pos = {};
        FrameGetRect(child->id, &pos, nullptr, nullptr, nullptr);
        at.push_back(pos);
    }
    ASSERT_EQ(at.size(), 6u);
    const FramePoint want[] = {{80, 0}, {60, 0}, {40, 0}, {20, 0}, {0, 0}, {80, 20}};
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(at[i].x, want[i].x) << "icon " << i;
        EXPECT_EQ(at[i].y, want[i].y) << "icon " << i;
    }
}

// The events are broadcast directly with hand made records, so the windows themselves have to
// reject the skill ids: 0, the first id past the table and one far beyond it.
TEST_F(GmEffectTest, ServerSkillsOutsideTheTableAreIgnored) {
    const uint32_t window = MakeWindow(GM_EFFECT_STYLE_FILL);
    const CharCliBuffTarget bad[] = {
        {0, 1, 70, FOE, 0, 0}, {SKILLS, 1, 71, FOE, 0, 0}, {0x1000000, 1, 72, FOE, 0, 0}};
    for (const CharCliBuffTarget& record : bad) {
        const CharCliBuffEvent event = {ME_AGENT, &record};
        FrameBroadcastMsg(UI_MSG_CHAR_BUFF_TARGET_ADD, &event, nullptr);
    }
    EXPECT_TRUE(Codes(window).empty());
    EXPECT_TRUE(TakeAbsentCalls().empty());
    // Nor does the upkeep monitor show a maintained effect of such a skill.
    const uint32_t upkeep = MakeWindow(GM_EFFECT_STYLE_UPKEEP, {100, 300});
    for (uint32_t skill : {0u, SKILLS, 0x1000000u}) {
        const CharCliBuffSource record = {skill, 1, 7, FOE};
        const CharCliBuffEvent event = {ME_AGENT, &record};
        FrameBroadcastMsg(UI_MSG_CHAR_BUFF_SOURCE_ADD, &event, nullptr);
    }
    EXPECT_TRUE(Codes(upkeep).empty());
}

// FOE is a known character and gives its name in the second line. Agent 77 is not, so the line
// falls back to a fixed text.
TEST_F(GmEffectTest, TheUpkeepTipNamesSkillTargetAndNote) {
    struct Case {
        uint32_t target;
        std::u16string second;
    };
    const Case cases[] = {{FOE, CharCliAgentGetName(FOE)},
                          {77, TextEncode(GM_UPKEEP_INFO_TEXT_NOT_CHARACTER)}};
    for (const Case& c : cases) {
        // The tip gets the address of this local, which is valid while FrameCreate runs.
        const GmUpkeepInfoCreate create = {5, HEX, c.target};
        const uint32_t tip = FrameCreate(m_parent, 0, 9, GmUpkeepInfoProc,
                                         reinterpret_cast<uintptr_t>(&create), nullptr);
        ASSERT_TRUE(tip);
        std::u16string lines[3];
        for (uint32_t i = 0; i < 3; ++i)
            CtlTextGetCodedText(FrameGetChild(tip, i), &lines[i]);
        EXPECT_EQ(lines[0], TextEncode(m_rows[HEX].words[CONST_SKILL_WORD_NAME]));
        EXPECT_EQ(lines[1], c.second);
        EXPECT_EQ(lines[2], TextEncode(GM_UPKEEP_INFO_TEXT_NOTE));
        EXPECT_EQ(FrameLookup(tip)->mouseFlags, 0u) << "the tip takes no mouse input";
        // The next pass creates its tip under the same parent with the same code 9, so this one
        // has to go first.
        FrameDestroy(tip);
    }
}

} // namespace

} // namespace gmeffect_test
