// The skill tooltip: a stat child for each figure the skill's row has, the description by its
// power kind with the hint naming command 208's key, rebuilds on the events that change it, and
// the name row with the stats above the description.
#include "hv/ui/game/skill/gmtipskill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constkey.h"
#include "hv/const/constskilltest.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/ui/game/controls/gmctlskstat.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmtipskill_test {

namespace {

using constskilltest::SkillRows;

constexpr uint32_t SKILL = 7;
constexpr uint32_t AGENT = 10, OTHER_AGENT = 11;

// Every test starts from the row of skill 7 with no title and attribute 21, so a tip that follows
// an agent takes its rank from attribute 21 alone. Tips are told apart by the frame number MakeTip
// returns, since all of them are made with child code 9.
class GmTipSkillTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        ConstSkillRow& row = m_rows.Plain(SKILL);
        SkillRows::SetByte(row, CONST_SKILL_BYTE_TITLE, CONST_SKILL_TITLE_NONE);
        SkillRows::SetByte(row, CONST_SKILL_BYTE_ATTRIBUTE, ATTRIBUTE);
    }
    uint32_t MakeTip(const TipSkillMsgCreate& create) {
        // The frame gets the parameter's address as an integer, so it is copied to a member first.
        // The next call overwrites that member while earlier tips may still live, so a tip has to
        // keep what it needs from its creation.
        m_create = create;
        return FrameCreate(m_parent, 0, 9, GmTipSkillProc, reinterpret_cast<uintptr_t>(&m_create),
                           nullptr);
    }
    // Comparisons use the coded text the child holds, not what is drawn.
    static std::u16string Coded(uint32_t tip, uint32_t code) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(tip, code), &text);
        return text;
    }
    // Computed from the row at the moment of the call. A test that changes the row must keep the
    // earlier text itself to compare against it.
    static std::u16string Level(uint32_t level) { return GmSkillGetLevelDescription(SKILL, level); }
    // The stat kinds among the tip's children, by child code.
    static std::vector<uint32_t> Stats(uint32_t tip) {
        std::vector<uint32_t> kinds;
        // Codes are scanned upwards, so the result is in ascending order and can be compared
        // directly with a list. The class check keeps out a child of another kind under a stat
        // code.
        for (uint32_t code = 0; code < GM_CTL_SKILL_STAT_TYPES; ++code) {
            const uint32_t child = FrameGetChild(tip, code);
            if (child && FrameHasClass(child, GmCtlSkillStatProc))
                kinds.push_back(code);
        }
        return kinds;
    }
    static void AttributeChanged(uint32_t agent, uint32_t attribute) {
        // Only the attribute number is filled in. The stored rank stays as it was, so a tip that
        // rebuilds must read the rank from the agent's state and not from this event.
        const CharCliAttribEntry entry = {attribute, 0, 0, 0, 0};
        const CharCliAttribEvent event = {agent, &entry};
        FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB, &event, nullptr);
    }
    // Replaces a child by a frame of a fixed measure.
    void Resize(uint32_t tip, uint32_t code, float w, float h) {
        // The old child goes first so that its code is free. The tip finds its children by code
        // when it measures and places them, so the fixed sizes then replace those of real text.
        FrameDestroy(FrameGetChild(tip, code));
        MakeSized(tip, code, w, h);
    }

    static constexpr uint32_t ATTRIBUTE = 21;
    SkillRows m_rows;
    uint32_t m_parent = 0;
    TipSkillMsgCreate m_create = {};
};

// Each case shapes the plain row, makes a tip and compares the stat children found with the
// expected kinds. Ranks play no part, so the tips use the range kind and need no agent.
TEST_F(GmTipSkillTest, EachFigureOfTheRowGetsItsStat) {
    struct Case {
        const char* what;
        void (*shape)(ConstSkillRow&);
        std::vector<uint32_t> kinds;
    };
    const Case cases[] = {
        {"no costs or timings", [](ConstSkillRow&) {}, {}},
        {"every figure",
         [](ConstSkillRow& row) {
             // Seven figures are set for the seven kinds expected. The flag bit is no figure
             // itself, but the special cost shows only with it.
             row.words[CONST_SKILL_WORD_ADRENALINE] = 50;
             row.words[CONST_SKILL_WORD_RECHARGE] = 8;
             // This upkeep value gives a stat, while 0x10000 in the next case gives none.
             row.words[CONST_SKILL_WORD_UPKEEP] = 0x20000;
             row.words[CONST_SKILL_WORD_FLAGS] |= 1;
             SkillRows::SetByte(row, CONST_SKILL_BYTE_ENERGY_INDEX, 5);
             SkillRows::SetByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE, 10);
             SkillRows::SetByte(row, CONST_SKILL_BYTE_SPECIAL_COST, 2);
             SkillRows::SetActivation(row, 1.5f);
         },
         {1, 3, 4, 5, 6, 7, 9}},
        {"a special recharge, a special cost without flag 1, another upkeep",
         [](ConstSkillRow& row) {
             // Not zero, yet no recharge stat may appear for this value.
             row.words[CONST_SKILL_WORD_RECHARGE] = 0x7FFFFFFF;
             // With the flag cleared, the special cost of 2 set below must stay without a stat.
             row.words[CONST_SKILL_WORD_FLAGS] &= ~1u;
             row.words[CONST_SKILL_WORD_UPKEEP] = 0x10000;
             SkillRows::SetByte(row, CONST_SKILL_BYTE_SPECIAL_COST, 2);
         },
         {}},
        {"the last energy step counts",
         [](ConstSkillRow& row) { SkillRows::SetByte(row, CONST_SKILL_BYTE_ENERGY_INDEX, 18); },
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The shape functions write into the shared row, so it is saved here and put back after
        // the tip is gone. Otherwise the figures of one case would add stats to the next.
        ConstSkillRow saved = m_rows[SKILL];
        c.shape(m_rows[SKILL]);
        const uint32_t tip = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0});
        ASSERT_TRUE(tip);
        EXPECT_EQ(Stats(tip), c.kinds);
        EXPECT_EQ(Coded(tip, GM_TIP_SKILL_NAME),
                  std::u16string(TextEncode(m_rows[SKILL].words[CONST_SKILL_WORD_NAME])));
        FrameDestroy(tip);
        m_rows[SKILL] = saved;
    }
}

// All three tips get the same agent, whose rank is 11, and the same given rank 3. Only the power
// kind can therefore make their descriptions differ.
TEST_F(GmTipSkillTest, ThePowerKindChoosesTheDescription) {
    CharCliAttribStateAdd(AGENT, 0, 0);
    // Of the two numbers 9 and 11, the agent tip below must use 11.
    CharCliAttribSet(AGENT, ATTRIBUTE, 9, 11);
    const uint32_t range = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_RANGE, AGENT, 3});
    EXPECT_EQ(Coded(range, GM_TIP_SKILL_DESCRIPTION),
              std::u16string(GmSkillGetRangeDescription(SKILL)));
    const uint32_t value = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_VALUE, AGENT, 3});
    EXPECT_EQ(Coded(value, GM_TIP_SKILL_DESCRIPTION), Level(3));
    const uint32_t agent = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_AGENT, AGENT, 3});
    EXPECT_EQ(Coded(agent, GM_TIP_SKILL_DESCRIPTION), Level(11));
    // Were these two texts equal, the checks above would pass even with the wrong rank chosen.
    EXPECT_NE(Level(3), Level(11)) << "the fixture cannot tell the ranks apart";
    // Kind 3 is one past the last known kind. The death check runs the creation in a child
    // process, so the failed assertion does not end the test run.
    m_create = {SKILL, 0, 3, AGENT, 0};
    EXPECT_DEATH(MakeTip(m_create), "No valid case for switch variable 'm_powerType'");
}

TEST_F(GmTipSkillTest, AttributeTitleAndConciseChangesRebuildOnlyWhatTheyChange) {
    CharCliAttribStateAdd(AGENT, 0, 0);
    CharCliAttribSet(AGENT, ATTRIBUTE, 9, 2);
    const uint32_t agent = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_AGENT, AGENT, 0});
    // The given rank equals the agent's rank 2, so both tips start with the same text and differ
    // later only by the events they act on.
    const uint32_t value = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_VALUE, AGENT, 2});
    const std::u16string before = Level(2);
    ASSERT_EQ(Coded(agent, GM_TIP_SKILL_DESCRIPTION), before);
    // The row's figures change behind the tips' backs; only a matching event shows it.
    m_rows[SKILL].words[CONST_SKILL_WORD_VALUES] += 30;
    // From here Level(2) is the new text and before the old one, so a tip's text tells whether it
    // has been rebuilt.
    ASSERT_NE(Level(2), before);
    // Three events that must not match: another agent, attribute 22 instead of 21, and a title
    // although the row has none.
    AttributeChanged(OTHER_AGENT, ATTRIBUTE);
    AttributeChanged(AGENT, ATTRIBUTE + 1);
    FrameBroadcastMsg(UI_MSG_CHAR_TITLE, reinterpret_cast<const void*>(uintptr_t(3)), nullptr);
    EXPECT_EQ(Coded(agent, GM_TIP_SKILL_DESCRIPTION), before) << "another agent or attribute";
    AttributeChanged(AGENT, ATTRIBUTE);
    EXPECT_EQ(Coded(agent, GM_TIP_SKILL_DESCRIPTION), Level(2));
    EXPECT_EQ(Coded(value, GM_TIP_SKILL_DESCRIPTION), before) << "a value tip heard the attribute";

    // The concise preference rebuilds every tip; the value tip never heard the attribute.
    const std::u16string full = Coded(value, GM_TIP_SKILL_DESCRIPTION);
    ASSERT_EQ(full, before);
    // The flag is written straight into the state, which sends no message here, so the broadcasts
    // below are what can trigger a rebuild.
    PrefGetState().flags[PREF_FLAG_CONCISE_SKILL_TEXT] = 1;
    // The pair is the preference number and its value. The concise flag is already on, so a tip
    // that rebuilt for any preference would be caught here.
    const uint32_t otherPref[2] = {PREF_FLAG_CONCISE_SKILL_TEXT + 1, 1};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, otherPref, nullptr);
    EXPECT_EQ(Coded(value, GM_TIP_SKILL_DESCRIPTION), full) << "another preference";
    const uint32_t concise[2] = {PREF_FLAG_CONCISE_SKILL_TEXT, 1};
    FrameBroadcastMsg(PREF_MSG_FLAG_CHANGED, concise, nullptr);
    // Level(2) is computed after both the row and the preference changed, so equality shows that
    // the tip was rebuilt from the present state.
    EXPECT_EQ(Coded(value, GM_TIP_SKILL_DESCRIPTION), Level(2));
    EXPECT_NE(Level(2), before) << "the concise text is the same";
}

TEST_F(GmTipSkillTest, HintsNameTheKeyOfCommand208) {
    // Builds the expected text in the tooltip's order: the range description, text 7, then the
    // hint with the key's name as its coded parameter.
    const auto hinted = [](uint32_t hint, uint32_t key) {
        const std::u16string base = GmSkillGetRangeDescription(SKILL);
        const std::u16string broken = TextAppend(base.c_str(), 7);
        const std::u16string name = ConstKeyEncodeName(key);
        return std::u16string(
            TextAppendParams(broken.c_str(), hint, TEXT_PARAM_CODED1, name.c_str(), 0));
    };
    const uint32_t plain = MakeTip({SKILL, 2, TipSkillMsgCreate::POWER_RANGE, 0, 0});
    EXPECT_EQ(Coded(plain, GM_TIP_SKILL_DESCRIPTION), hinted(56680, GM_TIP_SKILL_HINT_KEY))
        << "no key mapped: the command's own name";
    // The table is indexed by key and holds the command. Keys 40 and 65 both give command 208, and
    // the hint must name 40, the lower index.
    uint32_t table[KEYS] = {};
    table[40] = GM_TIP_SKILL_HINT_KEY;
    table[65] = GM_TIP_SKILL_HINT_KEY;
    FrameSetKeyRemap(KEYS, table);
    const uint32_t hero = MakeTip({SKILL, 1, TipSkillMsgCreate::POWER_RANGE, 0, 0});
    EXPECT_EQ(Coded(hero, GM_TIP_SKILL_DESCRIPTION), hinted(54515, 40)) << "the first mapped key";
    // The value 3 sets both hint flags, of which at most one is allowed.
    m_create = {SKILL, 3, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    EXPECT_DEATH(MakeTip(m_create),
                 "!\\(m_tipSkillFlags & TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT\\)");
    m_create = {0, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
    EXPECT_DEATH(MakeTip(m_create), "m_skillId");
    EXPECT_DEATH(FrameCreate(m_parent, 0, 9, GmTipSkillProc, 0, nullptr), "msg.createParam");
}

TEST_F(GmTipSkillTest, StatsShareTheNameRowAboveTheDescription) {
    // The tip makes just the stats its row calls for, so recharge and activation are set first to
    // have children that can be resized.
    ConstSkillRow& row = m_rows[SKILL];
    row.words[CONST_SKILL_WORD_RECHARGE] = 8;
    SkillRows::SetActivation(row, 1.0f);
    const uint32_t tip = MakeTip({SKILL, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0});
    Resize(tip, GM_TIP_SKILL_NAME, 60, 14);
    Resize(tip, GM_CTL_SKILL_STAT_RECHARGE, 30, 20);
    Resize(tip, GM_CTL_SKILL_STAT_ACTIVATION, 50, 16);
    Resize(tip, GM_TIP_SKILL_DESCRIPTION, 150, 40);
    // Width 60 + 2 + 35 + 50 = 147, below 200: the description at 200 is 150 wide; height
    // max(14, 20 - 4) + 5 + 40.
    const FrameRectF border = FrameGetNonClientInsets(tip);
    const float borderX = border.x1 + border.x2, borderY = border.y1 + border.y2;
    const FramePoint desired = FrameMeasure(tip, {1000, 1000});
    // The wider of row and description wins: 150 against 147 here, and 147 against 100 once the
    // description is narrowed below.
    EXPECT_EQ(desired.x - borderX, 150.0f);
    EXPECT_EQ(desired.y - borderY, 61.0f);
    Resize(tip, GM_TIP_SKILL_DESCRIPTION, 100, 40);
    EXPECT_EQ(FrameMeasure(tip, {1000, 1000}).x - borderX, 147.0f)
        << "a narrow description keeps the row's width";

    // The border is added to the size so that the inner area is exactly 200 by 100.
    FrameSetRect(tip, {100, 100}, {200 + borderX, 100 + borderY});
    Step();
    const FrameRectF client = FrameGetScreenRect(tip);
    // Coordinates are taken from the lower left corner of the inner area, after the border.
    const auto rel = [&](uint32_t code) {
        const FrameRectF r = FrameGetScreenRect(FrameGetChild(tip, code));
        return frtest::Rect({r.x1 - client.x1 - border.x1, r.y1 - client.y1 - border.y1,
                             r.x2 - client.x1 - border.x1, r.y2 - client.y1 - border.y1});
    };
    // Upward y: the name at the upper left; the stats from the right edge, at least 35 wide,
    // reaching 4 above; the description 16 + 5 below the upper edge.
    EXPECT_EQ(rel(GM_TIP_SKILL_NAME), "0,86,60,100");
    // The recharge is 30 wide but takes 35, so it spans 165 to 200. Its top is 100 + 4 and its
    // bottom 104 - 20 = 84.
    EXPECT_EQ(rel(GM_CTL_SKILL_STAT_RECHARGE), "165,84,200,104");
    // The activation ends where the recharge begins, at 165, and keeps its width of 50. It shares
    // the top of 104, so its bottom is 104 - 16 = 88.
    EXPECT_EQ(rel(GM_CTL_SKILL_STAT_ACTIVATION), "115,88,165,104");
    // The top is 100 - 16 - 5 = 79 and the bottom 79 - 40 = 39. The width stays the child's own
    // 100.
    EXPECT_EQ(rel(GM_TIP_SKILL_DESCRIPTION), "0,39,100,79");
}

} // namespace

} // namespace gmtipskill_test
