// The skill bar in an outpost against the loopback game server playing
// tools/gamepeer/hud-skillbar-outpost.gps: the server's skill inventory and bar fill the bar's
// slots; a press on a slot drags its skill there (a game map would use it), so slot 1 dragged
// onto slot 0 through the frame system swaps the two (92), and a skill dragged from the deck
// builder's list onto the empty slot 6 fills it (90). On a game map a used skill's recharge
// clock follows the server's answer. The scripts check order and fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frameapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/controls/gmctlsklistentry.h"
#include "hv/ui/game/skill/gmdeckbuilder.h"
#include "hv/ui/game/skill/gmskbar.h"
#include "hv/ui/game/testkit/gmscenetest.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace gmskbarscenario_test {

namespace {

constexpr uint32_t PLAYER = 41, AGENT = 1;
constexpr uint32_t FIRST = 61, SECOND = 88, FROM_LIST = 283;
constexpr uint32_t BAR_CODE = 101, DECK_CODE = 28;
constexpr uint32_t EMPTY_SLOT = 6;

// The frame under a frame whose child code is code and whose chain holds proc; 0 when none.
uint32_t FindDescendant(uint32_t frame, uint32_t code, FrameProc proc) {
    const Frame* record = FrameLookup(frame);
    if (!record)
        return 0;
    for (const Frame* child : record->children) {
        if (child->childCode == code)
            for (const FrameClassEntry& entry : child->classes)
                if (entry.proc == proc)
                    return child->id;
        if (const uint32_t found = FindDescendant(child->id, code, proc))
            return found;
    }
    return 0;
}

FramePoint Middle(uint32_t frame) {
    const FrameRectF r = FrameGetScreenRect(frame);
    const FramePoint root = FrameGetScreenSize();
    return {(r.x1 + r.x2) / 2 / root.x, (r.y1 + r.y2) / 2 / root.y};
}

class SkillBarScenario : public gmtestkit::GmSceneTest {
protected:
    void SetUp() override {
        GmSceneTest::SetUp();
        m_rows.assign(CONST_SKILLS, ConstSkillRow{});
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
            ConstSkillRow& row = m_rows[skill];
            row.words[CONST_SKILL_WORD_ID] = skill;
            row.words[CONST_SKILL_WORD_TYPE] = 1;
            row.words[CONST_SKILL_WORD_COUNTERPART] = CONST_SKILLS;
            row.words[CONST_SKILL_WORD_BASE_SKILL] = CONST_SKILLS;
        }
        ConstSkillSetRowsForTest(m_rows.data());
    }
    void TearDown() override {
        ConstSkillSetRowsForTest(nullptr);
        GmSceneTest::TearDown();
    }
    // The player's skill bar (use style) for the controlled agent on a map of that kind.
    uint32_t MakeBar(uint32_t parent, uint32_t map) {
        MissionCliGetContext()->map = map;
        MissionCliGetContext()->playerId = PLAYER;
        CharCliPlayerAdd(PLAYER, AGENT, {}, u"Aria");
        CharCliProfessionSet(AGENT, 1, 0, 0);
        const uint32_t bar =
            FrameCreate(parent, GM_SKILL_BAR_STYLE_USE, BAR_CODE, GmSkillBarProc, 0, nullptr);
        FrameSetRect(bar, {300, 20}, {400, 50});
        FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(AGENT)), nullptr);
        return bar;
    }
    // A frame of the screen, its queued models drawn (the deck builder's roster has dolls).
    void Frame() {
        Advance();
        GrDeviceEndFrame(nullptr);
    }
    // Run, each frame's models drawn.
    bool Heard(uint32_t id) {
        return m_net.Run([&] {
            Frame();
            frtest::AnswerDecodes();
            return m_net.Received(id) >= 1;
        });
    }
    // A drag through the frame system: pressed on one frame, moved over in steps, released on
    // the other.
    void DragThrough(uint32_t from, uint32_t to) {
        const FramePoint a = Middle(from), b = Middle(to);
        IFrameMouseMove(a.x, a.y, 0, 0);
        IFrameMouseDown({0, 0, a.x, a.y, 0, 1, 0}, a.x, a.y);
        Frame();
        constexpr int STEPS = 8;
        for (int k = 1; k <= STEPS; ++k) {
            const float x = a.x + (b.x - a.x) * float(k) / STEPS;
            const float y = a.y + (b.y - a.y) * float(k) / STEPS;
            IFrameMouseMove(x, y, 1, 0);
            Frame();
        }
        IFrameMouseUp({0, 0, b.x, b.y, 0, 0, 0}, b.x, b.y);
        Frame();
    }
    static uint32_t Shown(uint32_t bar, uint32_t slot) {
        const uint32_t image = FrameGetChild(FrameGetChild(bar, slot), GM_SKILL_SLOT_IMAGE);
        return GmCtlSkillImageGetState(image).skill;
    }

    std::vector<ConstSkillRow> m_rows;
};

TEST_F(SkillBarScenario, SlotsAreSwappedAndFilledByDragsInAnOutpost) {
    const uint32_t parent = MakeParent();
    const uint32_t bar = MakeBar(parent, MISSION_MAP_OUTPOST);
    ASSERT_TRUE(Connect(GAMEPEER_HUD_SKILLBAR_OUTPOST_SCRIPT));
    ASSERT_TRUE(Run([&] { return Shown(bar, 5) == 208; })) << "the server's bar arrived";
    EXPECT_EQ(Shown(bar, 0), FIRST);
    EXPECT_EQ(Shown(bar, 1), SECOND);
    EXPECT_EQ(Shown(bar, EMPTY_SLOT), 0u);

    DragThrough(FrameGetChild(bar, 1), FrameGetChild(bar, 0));
    ASSERT_TRUE(Arrived(92)) << "the swap went out";
    EXPECT_EQ(Shown(bar, 0), SECOND);
    EXPECT_EQ(Shown(bar, 1), FIRST);
    EXPECT_EQ(m_net.Received(68), 0u) << "a press in an outpost uses no skill";

    PrefSetFlag(GM_DECK_PREF_LIST_MODE,
                1); // the bar over the list, whose entries fit on the screen
    const uint32_t agent = AGENT;
    const uint32_t deck = FrameCreate(parent, 0, DECK_CODE, DeckBuilderProc,
                                      reinterpret_cast<uintptr_t>(&agent), u"DeckBuilder");
    FrameSetRect(deck, {10, 80}, {1000, 680});
    Frame();
    const uint32_t entry = FindDescendant(deck, FROM_LIST, GmCtlSkillListEntryProc);
    ASSERT_TRUE(entry) << "the deck builder lists skill " << FROM_LIST;
    DragThrough(entry, FrameGetChild(bar, EMPTY_SLOT));
    ASSERT_TRUE(Heard(90)) << "the fill went out";
    EXPECT_EQ(Shown(bar, EMPTY_SLOT), FROM_LIST);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
    Frame();
    FrameDestroy(deck);
}

// On a game map a click on slot 0 uses its skill (68); the server's answers (103, 225, 228 of
// 4 s, tools/gamepeer/hud-skillbar-recharge.gps) make it active and start its recharge, whose
// clock the slot draws until the 4 s are over.
TEST_F(SkillBarScenario, AUsedSkillDrawsItsRechargeClockUntilTheServersTimeIsOver) {
    constexpr uint32_t CLOCK = 12, ACTIVE = 10;
    const uint32_t bar = MakeBar(MakeParent(), MISSION_MAP_GAME);
    // The character under control, as the server's control message leaves it: a skill is used
    // only for a present one.
    CharCliChar controlled(AGENT, CHAR_CLASS_PLAYER_BASE + 1);
    CharCliCtx().playerControlledChar = &controlled;
    struct Release {
        ~Release() { CharCliCtx().playerControlledChar = nullptr; }
    } release;
    ASSERT_TRUE(Connect(GAMEPEER_HUD_SKILLBAR_RECHARGE_SCRIPT));
    ASSERT_TRUE(Run([&] { return Shown(bar, 0) == FIRST; })) << "the server's bar arrived";
    const uint32_t image = FrameGetChild(FrameGetChild(bar, 0), GM_SKILL_SLOT_IMAGE);
    const auto shows = [&](uint32_t child) {
        const uint32_t id = FrameGetChild(image, child);
        return id && FrameIsShown(id);
    };
    ASSERT_FALSE(FrameGetChild(image, CLOCK)) << "a clock before the use";

    const FramePoint at = Middle(FrameGetChild(bar, 0));
    IFrameMouseMove(at.x, at.y, 0, 0);
    IFrameMouseDown({0, 0, at.x, at.y, 0, 1, 0}, at.x, at.y);
    Frame();
    IFrameMouseUp({0, 0, at.x, at.y, 0, 0, 0}, at.x, at.y);
    Frame();
    ASSERT_TRUE(Arrived(68)) << "the click used the skill";
    ASSERT_TRUE(Run([&] { return shows(CLOCK); })) << "the server's recharge shows no clock";
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
    uint32_t elapsed = 0;
    for (const uint32_t check : {500u, 2000u, 3700u}) {
        for (; elapsed < check; elapsed += 50)
            Advance(50);
        ASSERT_TRUE(shows(CLOCK)) << "the clock went " << check << " ms into the 4 s";
        EXPECT_TRUE(shows(ACTIVE)) << "no active marker at " << check << " ms";
        EXPECT_FALSE(uictltest::LayerPieces(FrameGetChild(image, CLOCK), 0).empty())
            << "the clock draws nothing at " << check << " ms";
    }
    for (; elapsed < 4300; elapsed += 50)
        Advance(50);
    EXPECT_FALSE(FrameGetChild(image, CLOCK)) << "the clock outlived the server's 4 s";
}

} // namespace

} // namespace gmskbarscenario_test
