// The skill bar: its grid, docked edge and frame art; slots mirroring the character client's hot
// keys; drags between slots and drops from outside with the placement rules; clicks; the deck
// builder's darkening.
#include "hv/ui/game/skill/gmskbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/os/win32/oskeys.h"
#include "base/rtl/bytes.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/const/constskilltest.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/controls/gmctlskcard.h"
#include "hv/ui/game/controls/gmctlskimage.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewroute.h"

namespace gmskbar_test {

namespace {

using constskilltest::SkillRows;

// The expected grids are consistent with comparing width / height to each layout's columns / rows
// and taking the nearest. A 200 x 200 bar has ratio 1, which is 0.5 from 2 by 4 (0.5) and 1 from 4
// by 2 (2), so it gets two columns.
TEST(GmSkillBarShape, TheGridPicksColumnsByTheRatio) {
    struct Case {
        float w, h;
        uint32_t styles;
        GmSkillBarGrid want;
    };
    // The slot size is the smaller of width / columns and height / rows, so slots stay square and
    // fit both ways: 200 x 200 in 2 by 4 gives min(100, 50) = 50. The one-row style overrides the
    // ratio: the same bar becomes 8 by 1 with min(25, 200) = 25. A height of zero must still give
    // a grid, with size 0.
    const Case cases[] = {
        {800, 100, 0, {8, 1, 100}},
        {200, 200, 0, {2, 4, 50}},
        {250, 200, 0, {2, 4, 50}}, // 1.25: as close to 2 columns as to 4; the first stays
        {400, 0, 0, {8, 1, 0}},
        {800, 50, GM_SKILL_BAR_STYLE_ONE_ROW, {8, 1, 50}},
        {200, 200, GM_SKILL_BAR_STYLE_ONE_ROW, {8, 1, 25}},
        {100, 800, 0, {1, 8, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " styles " << c.styles);
        const GmSkillBarGrid grid = GmSkillBarGetGrid(c.w, c.h, c.styles);
        EXPECT_EQ(grid.columns, c.want.columns);
        EXPECT_EQ(grid.rows, c.want.rows);
        // Exact float comparison works here because each expected size is a quotient that a float
        // holds exactly; a new case with an inexact quotient would need a tolerance.
        EXPECT_EQ(grid.size, c.want.size);
    }
}

// A bar wider than high docks to the bottom or top, a higher one to the left or right. Which of
// the two depends on the half of the parent that holds the bar's centre, not its corner.
TEST(GmSkillBarShape, TheEdgeFollowsTheShapeAndTheHalfOfTheParent) {
    struct Case {
        FrameAfterLayoutMsg placed;
        uint32_t edge;
    };
    // The fields are x, y, width, height, then the parent's width and height, with y growing
    // upwards. For y 700 and height 50 the centre is 725, above 800 / 2 = 400, so the edge is 3
    // (top). A centre exactly on the middle, 375 + 25 = 400 or 475 + 25 = 500, counts as the lower
    // half: bottom or left.
    const Case cases[] = {
        {{100, 10, 400, 50, 1000, 800}, 0},  {{100, 700, 400, 50, 1000, 800}, 3},
        {{10, 100, 50, 400, 1000, 800}, 1},  {{900, 100, 50, 400, 1000, 800}, 2},
        {{0, 0, 100, 100, 1000, 800}, 0},    // square: horizontal
        {{300, 375, 400, 50, 1000, 800}, 0}, // centre exactly in the middle
        {{475, 0, 50, 400, 1000, 800}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmSkillBarGetEdge(c.placed), c.edge)
            << c.placed.x << "," << c.placed.y << " " << c.placed.width << "x" << c.placed.height;
}

TEST(GmSkillBarShape, TheFrameArtGrowsByTheRowsMarginsAndMirrors) {
    const FrameRectF paint = {0, 0, 100, 20};
    struct Case {
        GmSkillBarMode mode;
        uint32_t art;
        FrameRectF rect;
    };
    // Margins add to the paint rectangle's sides: {0, 0} grows 0, 0, 100, 20 by 16, 11, 16 and 7.
    // A mirrored row swaps the two ends of an axis, so the first coordinate is the larger one: for
    // edge 3, y1 is 20 + 11 = 31 and y2 is 0 - 7 = -7. Sorting the corners would lose the
    // mirroring. Opposite edges share one art file for that reason.
    const Case cases[] = {
        {{0, 0}, 143021, {-16, -11, 116, 27}},
        {{2, 1}, 143024, {111, -16, -7, 36}}, // mirrored across
        {{3, 0}, 143021, {-16, 31, 116, -7}}, // mirrored up and down
        {{1, 1}, 143024, {-11, -16, 107, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "edge " << c.mode.edge << " type " << c.mode.type);
        EXPECT_EQ(GmSkillBarGetModeRow(c.mode).artFileId, c.art);
        const FrameRectF r = GmSkillBarGetArtRect(paint, c.mode);
        EXPECT_EQ(frtest::Rect(r), frtest::Rect(c.rect));
    }
    // Edge 4 is the first value outside the mode table. The death test matches the assertion's
    // text, so a change to the asserted expression must be made here too.
    EXPECT_DEATH(GmSkillBarGetModeRow({4, 0}), "m_modeEdge < MODE_EDGES");
}

// OTHER_AGENT is registered neither as a player nor as a hero; tests use it for an agent whose bar
// the player may not fill.
constexpr uint32_t ME = 3, ME_AGENT = 10, OTHER_AGENT = 12;
constexpr uint32_t HERO = 5, HERO_AGENT = 60;
// Skills of the test's rows.
constexpr uint32_t A = 20, B = 21, C = 22, D = 23, E = 24, F = 25, G = 26, H = 27;
// These skills start as plain ones in SetUp and then each get the one property that a placement
// rule looks at.
constexpr uint32_t VARIANT = 30, BASE = 31, ELITE_1 = 32, ELITE_2 = 33, TYPE_5 = 34, TYPE_6 = 35;
// Four limited skills, because the rule allows three on a bar and the fourth has to push one out.
constexpr uint32_t LIMITED[4] = {40, 41, 42, 43};

// Fixture for bars running against the real character client calls: SetUp gives the controlled
// character a full bar of plain skills in an outpost, and each test creates bars with MakeBar,
// drives them by frame messages or server calls, and compares what the slots show (Shown) with
// what the client holds (Keys) and sends (Sent).
class GmSkillBarTest : public gmtestkit::GmViewTest {
protected:
    // Builds the skill rows first, then the character, then its hot keys. The map is an outpost by
    // default because skills from outside the bar are accepted there; tests of play elsewhere
    // change it themselves.
    void SetUp() override {
        GmViewTest::SetUp();
        // 411 and 3068 are listed as literals for the placement case in which dropping the one
        // places the other.
        for (uint32_t s : {A,          B,          C,          D,          E,       F,      G,
                           H,          VARIANT,    BASE,       ELITE_1,    ELITE_2, TYPE_5, TYPE_6,
                           LIMITED[0], LIMITED[1], LIMITED[2], LIMITED[3], 411u,    3068u}) {
            // Each row is reset to a skill without flags, group or linked base, so no placement
            // rule applies unless a test asks for it. One copy of each skill goes into the
            // inventory, since a skill with none is refused.
            ConstSkillRow& row = m_rows.Plain(s);
            row.words[CONST_SKILL_WORD_FLAGS] = 0;
            row.words[CONST_SKILL_WORD_TYPE] = 1;
            row.words[CONST_SKILL_WORD_BASE_SKILL] = CONST_SKILLS;
            SkillRows::SetByte(row, CONST_SKILL_BYTE_GROUP, 0);
            CharCliSkillCopiesUpdate(s, 1);
        }
        // The special properties must be set after the loop, which clears the flags, base and
        // group of every listed row.
        m_rows[VARIANT].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_LINKED;
        m_rows[VARIANT].words[CONST_SKILL_WORD_BASE_SKILL] = BASE;
        m_rows[ELITE_1].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_ELITE;
        m_rows[ELITE_2].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_ELITE;
        SkillRows::SetByte(m_rows[TYPE_5], CONST_SKILL_BYTE_GROUP, CONST_SKILL_GROUP_A);
        SkillRows::SetByte(m_rows[TYPE_6], CONST_SKILL_BYTE_GROUP, CONST_SKILL_GROUP_B);
        for (uint32_t s : LIMITED)
            m_rows[s].words[CONST_SKILL_WORD_FLAGS] = CONST_SKILL_FLAG_LIMITED;
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        MissionCliGetContext()->playerId = ME;
        // The player id equals the context's playerId, which makes ME_AGENT the controlled
        // character.
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        SetBar(ME_AGENT, {A, B, C, D, E, F, G, H});
        m_parent = MakeAt(0, 0, 0, 1024, 768);
    }
    // The hero is forgotten only if MakeHero ran, and before the base class tears down the state
    // beneath it.
    void TearDown() override {
        if (m_hero)
            CharCliHeroForget(HERO_AGENT);
        GmViewTest::TearDown();
    }
    // Replaces an agent's eight hot keys as a message from the server would, without the placement
    // rules. The vectors are taken by value so they can be padded: {A, B} becomes A, B and six
    // empty keys, and missing copies become 0.
    static void SetBar(uint32_t agent, std::vector<uint32_t> skills,
                       std::vector<uint32_t> copies = {}) {
        skills.resize(8);
        copies.resize(8);
        CharCliHotKeySetAllFromServer(agent, 8, skills.data(), copies.data(), 1);
    }
    // Creates a bar of 400 x 50, which the grid lays out as eight slots of 50 in one row, and then
    // tells it whose hot keys to show. The agent id travels as the pointer value itself, so there
    // is no object that must outlive the call.
    uint32_t MakeBar(uint32_t styles, uint32_t agent = ME_AGENT) {
        const uint32_t bar = FrameCreate(m_parent, styles, 101, GmSkillBarProc, 0, nullptr);
        FrameSetRect(bar, {100, 10}, {400, 50});
        FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
        return bar;
    }
    // The hero's data is added before the hero is activated with its agent. m_hero makes TearDown
    // undo this.
    void MakeHero() {
        CharCliHeroDataDesc data = {};
        data.hero = HERO;
        CharCliHeroDataAdd(data);
        CharCliHeroActivate(HERO, HERO_AGENT, 0, 1);
        m_hero = true;
    }
    // The slots are the bar's children 0 to 7, numbered like the hot keys, and each holds its
    // skill image as a child.
    static uint32_t Image(uint32_t bar, uint32_t slot) {
        return FrameGetChild(FrameGetChild(bar, slot), GM_SKILL_SLOT_IMAGE);
    }
    // Reads the skill from the slot's image, not from the character client, so a slot that missed
    // an update is noticed.
    static uint32_t Shown(uint32_t bar, uint32_t slot) {
        return GmCtlSkillImageGetState(Image(bar, slot)).skill;
    }
    // Packs each hot key as skill * 10 + copy, so one vector comparison covers both: skill 20 with
    // copy 0 gives 200, and an empty key gives 0. This holds while copies stay below 10.
    static std::vector<uint32_t> Keys(uint32_t agent) {
        std::vector<uint32_t> keys;
        for (uint32_t k = 0; k < 8; ++k) {
            uint32_t skill = 0, copy = 0;
            CharCliHotKeyGet(agent, k, &skill, &copy);
            keys.push_back(skill * 10 + copy);
        }
        return keys;
    }
    // Sends a drag message of a skill to a slot; the accept value it wrote.
    static uint32_t DragTo(uint32_t bar, uint32_t slot, uint32_t msg, uint32_t skill,
                           uint32_t agent, uint32_t hotKey, uint32_t kind = MOUSE_OP_DRAG_SKILL) {
        // The payload names the skill, its agent and the hot key it came from. Hot key 8, one past
        // the last, stands for a skill dragged from outside the bar.
        const uint32_t data[3] = {skill, agent, hotKey};
        // 77 is none of the effects a slot answers with, so getting it back means the slot left
        // the value untouched, which differs from a refusal with 0.
        uint32_t accept = 77;
        FrameDragMsg drag = {0, 0, kind, data, reinterpret_cast<uintptr_t>(&accept), 0, 0};
        IFrameSend(FrameGetChild(bar, slot), msg, &drag, nullptr);
        return accept;
    }
    // Tests count on a read also removing the messages: after one read saw a swap, the next must
    // be empty unless another was sent.
    std::vector<std::vector<uint32_t>> Sent(uint32_t id) { return SentCharWords(id); }

    SkillRows m_rows;
    uint32_t m_parent = 0;
    // Set by MakeHero and read by TearDown.
    bool m_hero = false;
};

TEST_F(GmSkillBarTest, SlotsMirrorTheAgentsHotKeysAndTheirKeys) {
    // The table is indexed by key and holds commands. Entry 33 gets 164 + 1 = 165, the command of
    // hot key 1, so a single slot has a key to label.
    uint32_t table[KEYS] = {};
    table[33] = GM_SKILL_BAR_FIRST_KEY_COMMAND + 1; // a key for hot key 1
    FrameSetKeyRemap(KEYS, table);
    const uint32_t bar = MakeBar(GM_SKILL_BAR_STYLE_USE);
    // SetUp put A to H on keys 0 to 7 and their ids are consecutive, so slot n must show 20 + n.
    // Changing the constants to ids with gaps would break this check.
    for (uint32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Shown(bar, slot), A + slot) << "slot " << slot;
    EXPECT_EQ(GmCtlSkillImageGetState(Image(bar, 0)).agent, ME_AGENT);
    // The key label is the image's child 6: only hot key 1 has a key.
    EXPECT_TRUE(FrameGetChild(Image(bar, 1), 6));
    EXPECT_FALSE(FrameGetChild(Image(bar, 0), 6));
    const uint32_t noKeys = MakeBar(0);
    EXPECT_FALSE(FrameGetChild(Image(noKeys, 1), 6)) << "a bar that uses no skills shows keys";
    // The hot keys change on the server's word.
    CharCliHotKeySetFromServer(ME_AGENT, 3, H, 0);
    // H is now on keys 3 and 7. The slot shows what the server sent and does not apply the rule
    // that moves a single copy.
    EXPECT_EQ(Shown(bar, 3), H);
    // Another agent's bar is not this one's.
    SetBar(OTHER_AGENT, {E, E});
    EXPECT_EQ(Shown(bar, 0), A);
    FrameSendMsg(bar, GM_SKILL_BAR_MSG_SET_AGENT, reinterpret_cast<const void*>(uintptr_t(0)),
                 nullptr);
    EXPECT_EQ(Shown(bar, 0), 0u) << "no agent, no skills";
}

TEST_F(GmSkillBarTest, SlotsLayOutInTheGridFromTheUpperLeft) {
    const uint32_t bar = MakeBar(0);
    // A square of 200 gives two columns of four slots sized 50, so slot 2 is the first one of the
    // second row.
    FrameSetRect(bar, {0, 0}, {200, 200});
    // The frames need an update to lay out before their rectangles are read.
    Advance();
    FramePoint size = {};
    FrameSendMsg(bar, GM_SKILL_BAR_MSG_ICON_DIMS, nullptr, &size);
    EXPECT_EQ(size.x, 50.0f);
    const FrameRectF barRect = FrameGetScreenRect(bar);
    const FrameRectF first = FrameGetScreenRect(FrameGetChild(bar, 0));
    const FrameRectF second = FrameGetScreenRect(FrameGetChild(bar, 1));
    const FrameRectF third = FrameGetScreenRect(FrameGetChild(bar, 2));
    EXPECT_EQ(first.x1, barRect.x1);
    EXPECT_EQ(second.x1, barRect.x1 + 50);
    EXPECT_EQ(third.x1, barRect.x1) << "two columns";
    // The absolute distance keeps the check independent of the direction in which screen y grows.
    EXPECT_EQ(std::fabs(third.y1 - first.y1), 50.0f) << "the next row";
}

TEST_F(GmSkillBarTest, DragsBetweenSlotsSwapEverywhereButOutsideSkillsOnlyFillInOutposts) {
    const uint32_t bar = MakeBar(GM_SKILL_BAR_STYLE_USE);
    struct Case {
        uint32_t map, skill, agent, hotKey;
        uint32_t accept;
    };
    // Each case drags over slot 0, which holds A. Accept 3 is GM_SKILL_BAR_DROP_BAR_SLOT and 0 a
    // refusal. The first two differ only in the map: a swap inside the bar is allowed in both,
    // while the same pair with hot key 8 is accepted in the outpost alone.
    const Case cases[] = {
        {MISSION_MAP_OUTPOST, B, ME_AGENT, 1, 3},
        {MISSION_MAP_GAME, B, ME_AGENT, 1, 3},
        {MISSION_MAP_OUTPOST, VARIANT, ME_AGENT, 8, 3},
        {MISSION_MAP_GAME, VARIANT, ME_AGENT, 8, 0}, // from a skill list, outside an outpost
        {MISSION_MAP_OUTPOST, A, ME_AGENT, 1, 0},    // the slot's own skill
        {MISSION_MAP_OUTPOST, B, OTHER_AGENT, 1, 0}, // another agent's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.map << " skill " << c.skill << " agent "
                                        << c.agent << " hot key " << c.hotKey);
        MissionCliGetContext()->map = c.map;
        EXPECT_EQ(DragTo(bar, 0, FRAME_MSG_DRAG_QUERY, c.skill, c.agent, c.hotKey), c.accept);
    }
    // A slot must not write to the accept value of a drag it does not know, or it would overrule
    // whoever handles that drag.
    EXPECT_EQ(DragTo(bar, 0, FRAME_MSG_DRAG_QUERY, B, ME_AGENT, 1, GM_DRAG_ITEM), 77u)
        << "another kind of drag was answered";

    // The drop runs outside an outpost to show that the swap itself, not just the query, works
    // there.
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    DragTo(bar, 0, FRAME_MSG_DROP, B, ME_AGENT, 1);
    // The words are the agent, then skill and copy of the dragged key, then skill and copy of the
    // target. No server record is delivered here, so the slots below must follow the client's own
    // change.
    EXPECT_EQ(Sent(CHAR_CLI_HOTKEY_SWAP),
              (std::vector<std::vector<uint32_t>>{{ME_AGENT, B, 0, A, 0}}));
    EXPECT_EQ(Shown(bar, 0), B);
    EXPECT_EQ(Shown(bar, 1), A);
    // A drag whose skill left its hot key meanwhile swaps nothing.
    DragTo(bar, 0, FRAME_MSG_DROP, C, ME_AGENT, 1);
    // The drag claims C came from hot key 1, but that key holds A since the swap, so the stale
    // drag must send nothing.
    EXPECT_TRUE(Sent(CHAR_CLI_HOTKEY_SWAP).empty());
}

TEST_F(GmSkillBarTest, PlacingASkillFollowsTheBarsRules) {
    struct Case {
        const char* what;
        std::vector<uint32_t> bar;
        uint32_t slot, dropped;
        std::vector<uint32_t> after; // skill * 10 + copy per hot key
        bool posted;
    };
    // The slot dropped on always receives the new skill, and what conflicts with it leaves its old
    // key empty instead of trading places. With three limited skills on keys 0 to 2, a fourth
    // dropped on key 6 clears key 0, and that is the one case that also posts a message to the
    // player.
    const Case cases[] = {
        {"a plain skill", {A, B}, 2, C, {A * 10, B * 10, C * 10, 0, 0, 0, 0, 0}, false},
        {"a variant places its base skill",
         {A},
         1,
         VARIANT,
         {A * 10, BASE * 10, 0, 0, 0, 0, 0, 0},
         false},
        {"3068 places 411", {A}, 1, 3068, {A * 10, 4110, 0, 0, 0, 0, 0, 0}, false},
        {"a skill with its one copy on the bar moves",
         {A, B},
         5,
         A,
         {0, B * 10, 0, 0, 0, A * 10, 0, 0},
         false},
        {"one elite", {ELITE_1, B}, 3, ELITE_2, {0, B * 10, 0, ELITE_2 * 10, 0, 0, 0, 0}, false},
        {"groups 5 and 6 exclude each other",
         {TYPE_6, B},
         4,
         TYPE_5,
         {0, B * 10, 0, 0, TYPE_5 * 10, 0, 0, 0},
         false},
        {"a fourth limited skill empties the lowest",
         {LIMITED[0], LIMITED[1], LIMITED[2]},
         6,
         LIMITED[3],
         {0, LIMITED[1] * 10, LIMITED[2] * 10, 0, 0, 0, LIMITED[3] * 10, 0},
         true},
    };
    const uint32_t bar = MakeBar(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetBar(ME_AGENT, c.bar);
        // Cleared after the bar is set up and before the drop, so that posts from an earlier case
        // or from the setup are not counted.
        gmtestkit::Posts().clear();
        DragTo(bar, c.slot, FRAME_MSG_DROP, c.dropped, ME_AGENT, 8);
        EXPECT_EQ(Keys(ME_AGENT), c.after);
        // Dividing by 10 drops the copy digit and leaves the skill. The image is checked besides
        // the client's keys because the two are updated separately.
        EXPECT_EQ(Shown(bar, c.slot), c.after[c.slot] / 10) << "the slot did not follow";
        EXPECT_EQ(!gmtestkit::Posts().empty(), c.posted);
    }
}

TEST_F(GmSkillBarTest, SkillsTheAgentMayNotHaveAreNotPlaced) {
    const uint32_t bar = MakeBar(0);
    SetBar(ME_AGENT, {A});
    // Takes back the one copy SetUp gave, leaving everything else about C as it was; the refusal
    // can then come only from the missing copy.
    CharCliSkillCopiesUpdate(C, 0);
    DragTo(bar, 2, FRAME_MSG_DROP, C, ME_AGENT, 8);
    EXPECT_EQ(Keys(ME_AGENT)[2], 0u) << "a skill outside the inventory";
    // A hero's skill must be unlocked on the account; the account knows none here.
    MakeHero();
    SetBar(HERO_AGENT, {A});
    const uint32_t heroBar = MakeBar(0, HERO_AGENT);
    // B is in the character's inventory since SetUp, yet the hero's bar refuses it: having copies
    // does not count as an unlock.
    DragTo(heroBar, 2, FRAME_MSG_DROP, B, HERO_AGENT, 8);
    EXPECT_EQ(Keys(HERO_AGENT)[2], 0u);
    // An agent that is neither the character nor a hero any more: nothing, no assertion.
    SetBar(OTHER_AGENT, {A});
    const uint32_t otherBar = MakeBar(0, OTHER_AGENT);
    DragTo(otherBar, 2, FRAME_MSG_DROP, B, OTHER_AGENT, 8);
    EXPECT_EQ(Keys(OTHER_AGENT)[2], 0u);
}

TEST_F(GmSkillBarTest, ADragEndingOnTheFieldEmptiesTheSlot) {
    const uint32_t bar = MakeBar(0);
    // When a drag ends, the accept field holds the effect itself, unlike in a query, where it
    // carries the address to write to. Effect 3 means another slot took the skill and already did
    // the swap, so the source must not clear its key.
    FrameDragMsg ended = {0, 0, MOUSE_OP_DRAG_SKILL, nullptr, 3, 0, 0};
    IFrameSend(FrameGetChild(bar, 2), FRAME_MSG_DRAG_END, &ended, nullptr);
    EXPECT_EQ(Shown(bar, 2), C) << "a drop on another slot";
    ended.accept = GM_SKILL_BAR_DROP_ON_FIELD;
    IFrameSend(FrameGetChild(bar, 2), FRAME_MSG_DRAG_END, &ended, nullptr);
    EXPECT_EQ(Shown(bar, 2), 0u);
    // The words are agent, hot key, skill and copy; skill 0 empties the key. Exactly one such
    // message shows that the first drag end sent none.
    EXPECT_EQ(Sent(CHAR_CLI_HOTKEY_SET), (std::vector<std::vector<uint32_t>>{{ME_AGENT, 2, 0, 0}}));
}

TEST_F(GmSkillBarTest, ClicksUseHeroSkillsAndOpenTheDeckBuilder) {
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    MakeHero();
    SetBar(HERO_AGENT, {A, B});
    const uint32_t bar = MakeBar(GM_SKILL_BAR_STYLE_USE, HERO_AGENT);
    // The press alone triggers the slot; no release follows. It goes to slot 1, which holds B.
    const auto click = [&] {
        FrameMouseMsg down = {0, 0, 0, 0, 1, 1, 0};
        IFrameSend(FrameGetChild(bar, 1), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    };
    click();
    const auto used = Sent(CHAR_CLI_SKILL_USE);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0][0], HERO_AGENT);
    EXPECT_EQ(used[0][1], B);
    // Marking B active makes the next identical click a cancel instead of a second use.
    CharCliHotKeySetActive(HERO_AGENT, B, 0);
    click();
    EXPECT_EQ(Sent(CHAR_CLI_SKILL_CANCEL).size(), 1u) << "an active skill is cancelled";
    EXPECT_TRUE(Sent(CHAR_CLI_SKILL_USE).empty());

    // While the view suppresses actions, a click on a hero's skill toggles it instead.
    const uint32_t view = MakeAt(0, 0, 0, 10, 10);
    FrameRegisterMsg(view, GM_EVENT_ACTIONS_SUPPRESSED);
    // The hook plays the view: it answers the suppression query by writing 1 and returns ~0u for
    // every message. The frame has to be registered for the event first, or the broadcast would
    // not reach it.
    frtest::T().hooks[view] = [](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
        if (hdr->msgId == GM_EVENT_ACTIONS_SUPPRESSED && out)
            *static_cast<uint32_t*>(out) = 1;
        return ~0u;
    };
    click();
    // The message carries the hot key number, 1, and not the skill. B is still active from before,
    // so the missing cancel shows that suppression is decided ahead of the active state.
    EXPECT_EQ(Sent(CHAR_CLI_AGENT_HOTKEY), (std::vector<std::vector<uint32_t>>{{HERO_AGENT, 1}}));
    EXPECT_TRUE(Sent(CHAR_CLI_SKILL_CANCEL).empty());

    // A deck-builder button says whose bar to edit.
    const uint32_t deck = MakeBar(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON);
    // Drops the broadcasts of the earlier steps, so the event found below comes from this click.
    // The view still suppresses actions, which must not stop the button.
    gmtestkit::Broadcasts().clear();
    FrameMouseMsg down = {0, 0, 0, 0, 1, 1, 0};
    IFrameSend(FrameGetChild(deck, 0), FRAME_MSG_MOUSE_DOWN, &down, nullptr);
    bool opened = false;
    for (const auto& b : gmtestkit::Broadcasts())
        opened |= b.id == GM_EVENT_DECK_BUILDER && b.param == ME_AGENT;
    EXPECT_TRUE(opened);
}

// The server's records after a use, as the game connection delivers them: the skill active (103),
// its pending mark released (225), a recharge of 4 seconds (228). The clock (image child 12)
// shows and draws beside the active marker (child 10) until the recharge ran out.
TEST_F(GmSkillBarTest, TheServersRechargeShowsTheClockUntilItRunsOut) {
    MissionCliGetContext()->map = MISSION_MAP_GAME;
    // Four seconds matches the recharge in the server's record, so the clock's total and remaining
    // time begin equal.
    m_rows[A].words[CONST_SKILL_WORD_RECHARGE] = 4;
    m_rows[A].words[CONST_SKILL_WORD_CHAPTER] = 0; // usable on any map: no veil over the clock
    const uint32_t bar = MakeBar(GM_SKILL_BAR_STYLE_USE);
    Advance();
    const uint32_t image = Image(bar, 0);
    ASSERT_FALSE(FrameGetChild(image, 12)) << "a clock before any recharge";
    CharCliHotKeyPendingMark(ME_AGENT, A, 0); // the own use marks the skill pending
    // An ASSERT inside a lambda returns from the lambda only; the test goes on after a failed
    // delivery, and the message number in the output tells which one it was.
    const auto server = [&](std::initializer_list<uintptr_t> slots) {
        ASSERT_TRUE(m_charLink->Link().Inject(slots)) << "message " << *slots.begin();
    };
    server({103, ME_AGENT, A, 0});
    server({225, ME_AGENT, A, 0});
    server({228, ME_AGENT, A, 0, 4});
    // A missing child has id 0, and the test for it comes first so that FrameIsShown is asked
    // about existing frames only.
    const auto shows = [&](uint32_t child) {
        const uint32_t id = FrameGetChild(image, child);
        return id && FrameIsShown(id);
    };
    // Kept across the checks, so each loop adds just the difference: 6 steps of 50 ms to reach
    // 300, then 14 more to reach 1000.
    uint32_t elapsed = 0;
    for (const uint32_t at : {300u, 1000u, 3900u}) {
        for (; elapsed < at; elapsed += 50)
            Advance(50);
        ASSERT_TRUE(shows(12)) << "no clock " << at << " ms after the recharge began";
        EXPECT_TRUE(shows(10)) << "no active marker at " << at << " ms";
        // An existing, shown clock could still be blank, so its drawn pieces are checked as well.
        EXPECT_FALSE(uictltest::LayerPieces(FrameGetChild(image, 12), 0).empty())
            << "the clock draws nothing at " << at << " ms";
    }
    // Runs to 200 ms past the 4 second end, which leaves room for the step in which the clock is
    // removed.
    for (; elapsed < 4200; elapsed += 50)
        Advance(50);
    EXPECT_FALSE(FrameGetChild(image, 12)) << "the clock outlived the recharge";
    // Hot keys read again mid-recharge (a bar change) keep the clock.
    server({228, ME_AGENT, A, 0, 4});
    Advance(500);
    // The change is on key 5 while key 0 recharges; rereading the hot keys must not restart or
    // drop the clock of an unrelated slot.
    CharCliHotKeySetFromServer(ME_AGENT, 5, H, 0);
    Advance(50);
    EXPECT_TRUE(shows(12)) << "a bar change dropped the running clock";
}

TEST_F(GmSkillBarTest, TheDeckBuilderDarkensItsButtonsOnly) {
    const uint32_t deck = MakeBar(SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON);
    const uint32_t plain = MakeBar(0);
    // The pointer value is the flag: 1 darkens and the null pointer below lifts it again. Both the
    // darkening child and the image's desaturation must appear and go together.
    FrameBroadcastMsg(GM_EVENT_DECK_BUILDER_DARKEN, reinterpret_cast<const void*>(uintptr_t(1)),
                      nullptr);
    EXPECT_TRUE(FrameGetChild(FrameGetChild(deck, 0), GM_SKILL_SLOT_DARKENER));
    EXPECT_TRUE(GmCtlSkillImageGetState(Image(deck, 0)).desaturated);
    EXPECT_FALSE(FrameGetChild(FrameGetChild(plain, 0), GM_SKILL_SLOT_DARKENER));
    EXPECT_FALSE(GmCtlSkillImageGetState(Image(plain, 0)).desaturated);
    FrameBroadcastMsg(GM_EVENT_DECK_BUILDER_DARKEN, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(FrameGetChild(deck, 0), GM_SKILL_SLOT_DARKENER));
    EXPECT_FALSE(GmCtlSkillImageGetState(Image(deck, 0)).desaturated);
}

TEST(GmSkillBarShape, RechargePairs) {
    SkillRows rows;
    // A has a normal recharge of 20 seconds, while B's row holds 0x7FFFFFFF, which must not be
    // shown as a total.
    rows.Plain(A).words[CONST_SKILL_WORD_RECHARGE] = 20;
    rows.Plain(B).words[CONST_SKILL_WORD_RECHARGE] = 0x7FFFFFFF;
    const float inf = INFINITY;
    struct Case {
        uint32_t skill, ms;
        float remaining, total;
    };
    // Pairs are remaining and total seconds. The total is the row's recharge but never less than
    // the remaining time: 5000 ms of A gives 5 of 20, and 30000 ms gives 30 of 30. B falls back to
    // the remaining 5, and 0x7FFFFFFF as the time means disabled.
    const Case cases[] = {
        {0, 5000, 0, 0},  {A, 0, 0, 0},       {A, 0x7FFFFFFF, inf, inf},
        {A, 5000, 5, 20}, {A, 30000, 30, 30}, {B, 5000, 5, 5},
    };
    for (const Case& c : cases) {
        // Starting from -1 proves that the function writes both values even when the answer is {0,
        // 0}.
        float pair[2] = {-1, -1};
        GmSkillSlotGetRecharge(c.skill, c.ms, pair);
        EXPECT_EQ(pair[0], c.remaining) << c.skill << " " << c.ms;
        EXPECT_EQ(pair[1], c.total) << c.skill << " " << c.ms;
    }
}

} // namespace

} // namespace gmskbar_test
