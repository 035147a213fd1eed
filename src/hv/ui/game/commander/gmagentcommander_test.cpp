/*
 * Exercises the commander windows through the same frame messages and broadcasts that other
 * windows use, and checks the functions deciding the target button against a table. The fixture
 * registers one hero agent and leaves a second agent without hero data, so a test can set a hero's
 * window beside a henchman's. Outgoing character messages and broadcasts are read back from the
 * test kit's records. Where a test measures one step, it first empties the record concerned, or
 * traffic from opening the window would be counted as well.
 */
#include "hv/ui/game/commander/gmagentcommander.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/hud/gmeffect.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmagentcommander_test {

namespace {

// Each row gives gameMap, hero, bundle, locked and targetable in that order. The rows also fix the
// precedence: with the last three all set the image is 3, so a bundle wins over a lock, and a lock
// alone keeps the button live though the current target is not targetable. Outside a game map, or
// for an agent that is no hero, the other flags do not matter.
TEST(GmCommander, TheTargetButtonIsLiveForHeroesInGameMapsWithSomethingToDo) {
    struct Case {
        const char* name;
        GmTargetButtonInput input;
        bool enabled;
        uint32_t image;
    } cases[] = {
        {"a target to lock", {true, true, false, false, true}, true, 0},
        {"a locked target", {true, true, false, true, false}, true, 1},
        {"a bundle", {true, true, true, true, true}, true, 3},
        {"nothing to do", {true, true, false, false, false}, false, 2},
        {"an outpost", {false, true, true, true, true}, false, 2},
        {"a henchman", {true, false, true, true, true}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GmTargetButtonEnabled(c.input), c.enabled);
        EXPECT_EQ(GmTargetButtonImage(c.input), c.image);
    }
}

constexpr uint32_t HERO = 5;
constexpr uint32_t HERO_AGENT = 60;
// Never registered as a hero, which is all that makes this agent a henchman to the windows.
constexpr uint32_t HENCHMAN_AGENT = 61;

class GmCommanderTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // The context may already exist after the base set-up, so it is created only when missing.
        if (!GmContextExists())
            GmContextCreate();
        // The target button is live only in a game map, so the tests need this map type.
        MissionCliGetContext()->map = MISSION_MAP_GAME;
        CharCliHeroDataDesc data = {};
        data.hero = HERO;
        CharCliHeroDataAdd(data);
        CharCliHeroActivate(HERO, HERO_AGENT, 0, 1);
        ASSERT_TRUE(CharCliHeroFindByAgent(HERO_AGENT));
        m_parent = MakeAt(0, 0, 0, 600, 400);
    }
    void TearDown() override {
        CharCliHeroForget(HERO_AGENT);
        GmViewTest::TearDown();
        // The context goes last, after the base fixture has finished its own teardown, and only if
        // one is still there.
        if (GmContextExists())
            GmContextDestroy();
    }
    // The window starts without an agent and learns it by message. The pointer argument carries
    // the agent id itself, not an address.
    uint32_t MakeCommander(uint32_t agent) {
        const uint32_t commander =
            FrameCreate(m_parent, 0x20, 18, GmAgentCommanderProc, 0, nullptr);
        FrameSetRect(commander, {0, 0}, {300, 60});
        FrameSendMsg(commander, GM_COMMANDER_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
        return commander;
    }
    std::vector<std::vector<uint32_t>> Sent(uint32_t id) { return SentCharWords(id); }
    // Text decodes are answered before the title is read. A missing title becomes an empty string,
    // so a search in it fails the expectation instead of reading null.
    static std::u16string Title(uint32_t frame) {
        frtest::AnswerDecodes();
        const char16_t* title = FrameGetTitle(frame);
        return title ? title : u"";
    }
    uint32_t m_parent = 0;
};

TEST_F(GmCommanderTest, TitlesNumberHeroesWithCommandersAndNameTheRestHenchmen) {
    ASSERT_TRUE(GmHeroCommanderAddHero(HERO));
    const uint32_t hero = MakeCommander(HERO_AGENT);
    const std::u16string heroTitle = Title(hero);
    // The match must be at index 1: one code unit stands in front of the encoded text id.
    EXPECT_EQ(heroTitle.find(TextEncode(GM_TEXT_COMMANDER_HERO)), 1u) << "text 50497";
    const uint32_t henchman = MakeCommander(HENCHMAN_AGENT);
    EXPECT_EQ(Title(henchman).find(TextEncode(GM_TEXT_COMMANDER_HENCHMAN)), 1u);
    // A hero whose commander record is gone is titled as a henchman rather than stopping.
    GmHeroCommanderRemove(HERO);
    const uint32_t orphan = MakeCommander(HERO_AGENT);
    EXPECT_EQ(Title(orphan).find(TextEncode(GM_TEXT_COMMANDER_HENCHMAN)), 1u);
}

TEST_F(GmCommanderTest, ModeButtonsSetTheHerosModeAndTheTargetButtonLocks) {
    GmHeroCommanderAddHero(HERO);
    const uint32_t commander = MakeCommander(HERO_AGENT);
    // The result is dropped on purpose. The call empties the record of message 19, so the
    // comparison below sees just the button press.
    SentChar(19);
    FrameMouseMsg press = {0, 0, 4, 4, 1, 1, 0};
    IFrameSend(FrameGetChild(commander, GM_COMMANDER_MODE_FIRST + 2), FRAME_MSG_MOUSE_DOWN, &press,
               nullptr);
    // Child 2 is the button of mode 2, so one press must send exactly the pair {60, 2}.
    EXPECT_EQ(Sent(19), (std::vector<std::vector<uint32_t>>{{HERO_AGENT, 2}}));
    GmAgentCommanderTargetAction(HERO_AGENT);
    EXPECT_EQ(Sent(20), (std::vector<std::vector<uint32_t>>{{HERO_AGENT, 0}}))
        << "no locked target: lock the current one (none)";
    // A henchman's mode buttons send nothing.
    const uint32_t henchman = MakeCommander(HENCHMAN_AGENT);
    IFrameSend(FrameGetChild(henchman, GM_COMMANDER_MODE_FIRST), FRAME_MSG_MOUSE_DOWN, &press,
               nullptr);
    // This works because the earlier read of message 19 took the hero's entry out of the record.
    EXPECT_TRUE(Sent(19).empty());
    // Modes run from 0 to 2, so 3 is the first value the button must refuse. The death test runs
    // in a child process, which leaves this commander usable.
    EXPECT_DEATH(FrameSendMsg(FrameGetChild(commander, GM_COMMANDER_MODE_FIRST),
                              GM_MODE_BUTTON_MSG_SET_MODE, reinterpret_cast<const void*>(3),
                              nullptr),
                 "aiMode < CHAR_AI_MODES");
}

// What the effect monitors were told of their icon size: the pointer passed and, when it is
// one, the float it points at.
struct SizeTold {
    uint32_t frame;
    // The raw argument, kept so that the test can tell a number from an address.
    uintptr_t arg;
    // Stays -1 when the argument was too small to be an address.
    float size;
};

std::vector<SizeTold>& SizesTold() {
    // A frame procedure is a plain function and cannot capture a test's locals, so both monitors
    // record into this one list.
    static std::vector<SizeTold> s_told;
    return s_told;
}

uint32_t RecordIconSize(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == GM_EFFECT_MSG_SET_ICON_SIZE) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        // A number passed in the pointer is no address to read.
        SizesTold().push_back(
            {hdr->frameId, value, value > 0xFFFF ? *static_cast<const float*>(arg) : -1.0f});
    }
    // The message is still passed on, so recording does not swallow it.
    return FrameDefProc(hdr, arg, out);
}

// Laying a commander out tells its two monitors their icon size through a pointer to a float,
// as the monitors read it: the skill bar's height, the upkeep monitor's at most 26 (a number in
// the pointer once crashed the monitor reading it).
TEST_F(GmCommanderTest, LayoutHandsTheMonitorsTheirIconSizeAsAFloat) {
    GmHeroCommanderAddHero(HERO);
    const uint32_t commander = MakeCommander(HERO_AGENT);
    const uint32_t effects = FrameGetChild(commander, GM_COMMANDER_EFFECTS);
    const uint32_t upkeep = FrameGetChild(commander, GM_COMMANDER_UPKEEP);
    ASSERT_TRUE(effects && upkeep);
    FrameAddClass(effects, RecordIconSize, 0);
    FrameAddClass(upkeep, RecordIconSize, 0);
    SizesTold().clear();
    // The layout pass alone: a drawn frame would draw the doll's model too.
    const FrameLayoutMsg layout = {320, 64, {0, 0, 320, 64}};
    IFrameSend(commander, FRAME_MSG_LAYOUT, &layout, nullptr);
    // Starting at -1 makes a size message that never arrives fail the check against 26 below.
    float effectsSize = -1, upkeepSize = -1;
    for (const SizeTold& told : SizesTold()) {
        // Recording is attached to two frames, so whatever is not the upkeep monitor is the
        // effects monitor. A repeated message overwrites the earlier size.
        ASSERT_GT(told.arg, 0xFFFFu) << "a number where the monitor reads a pointer";
        (told.frame == upkeep ? upkeepSize : effectsSize) = told.size;
    }
    // A height above 26 is also what puts the cap to work: the minimum in the last check is then
    // 26 and not the height itself.
    EXPECT_GT(effectsSize, 26.0f) << "the skill bar's height";
    EXPECT_FLOAT_EQ(effectsSize, std::floor(effectsSize)) << "whole units";
    EXPECT_FLOAT_EQ(upkeepSize, std::min(effectsSize, 26.0f));
}

TEST_F(GmCommanderTest, OthersAskWhichAgentACommanderShowsAndHearItClose) {
    const uint32_t commander = MakeCommander(HENCHMAN_AGENT);
    uint32_t open = 0;
    // A commander showing another agent must leave the answer untouched, so the asker's initial 0
    // means that none is open.
    FrameBroadcastMsg(GM_COMMANDER_EVENT_IS_OPEN,
                      reinterpret_cast<const void*>(uintptr_t(HERO_AGENT)), &open);
    EXPECT_EQ(open, 0u);
    FrameBroadcastMsg(GM_COMMANDER_EVENT_IS_OPEN,
                      reinterpret_cast<const void*>(uintptr_t(HENCHMAN_AGENT)), &open);
    EXPECT_EQ(open, 1u);
    gmtestkit::Broadcasts().clear();
    FrameClose(commander);
    bool closed = false;
    for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
        closed |= b.id == GM_COMMANDER_EVENT_CLOSED && b.param == HENCHMAN_AGENT;
    EXPECT_TRUE(closed);
}

} // namespace

} // namespace gmagentcommander_test
