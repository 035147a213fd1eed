// The skill stat: each kind's figure, icon and tooltip from the skill's row, and the icon and
// figure side by side.
#include "hv/ui/game/controls/gmctlskstat.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlskservices.h"

namespace gmctlskstattest {

using namespace uictltest;
using constskilltest::SkillRows;

constexpr uint32_t SKILL = 7;

// Returned as an owned string, so that an expected text outlives the encodes made by the code
// under test.
std::u16string Number(uint32_t n) {
    return TextEncodeParams(4, TEXT_PARAM_NUM1, n, 0);
}

// Builds the nesting with its own literal ids, so a changed id in the control fails the
// comparison.
std::u16string Nested(uint32_t n) {
    const std::u16string number = Number(n);
    return TextEncodeParams(858, TEXT_PARAM_CODED1, number.c_str(), 0);
}

class GmCtlSkillStat : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // One row carries a value for every kind that reads it, each figure different, so a kind
        // that reads the wrong field shows a wrong number.
        ConstSkillRow& row = m_rows.Plain(SKILL);
        row.words[CONST_SKILL_WORD_ADRENALINE] = 60; // 2.4 strikes: 3 shown
        row.words[CONST_SKILL_WORD_RECHARGE] = 20;
        // The stat shows 1 for this, not the word's own value.
        row.words[CONST_SKILL_WORD_UPKEEP] = 0x20000;
        // The byte is a table index, so the case below expects 15 and not 11.
        SkillRows::SetByte(row, CONST_SKILL_BYTE_ENERGY_INDEX, 11); // 15 energy
        SkillRows::SetByte(row, CONST_SKILL_BYTE_HEALTH_SACRIFICE, 10);
        SkillRows::SetByte(row, CONST_SKILL_BYTE_SPECIAL_COST, 4);
        SkillRows::SetActivation(row, 0.75f);
        // Static because the install hands over a pointer that is used after SetUp returns.
        static const GmCtlSkillServices QUARTERS = {
            .describeLevel = nullptr,
            .describeRange = nullptr,
            .attributeRank = nullptr,
            .isAvailable = nullptr,
            .formatQuarters = [](float seconds) -> const char16_t* {
                // Any other value gives a question mark, so an activation read wrongly from the
                // row fails the text comparison.
                return TextEncodeParams(8, TEXT_PARAM_STR1, seconds == 0.75f ? u"3/4" : u"?", 0);
            },
        };
        GmCtlSkillServicesInstall(&QUARTERS);
    }
    void TearDown() override {
        // Removed before the base fixture goes, so the next test does not start with these
        // services.
        GmCtlSkillServicesInstall(nullptr);
        UiControlTest::TearDown();
    }
    uint32_t MakeStat(uint32_t parent, uint32_t kind) {
        const GmCtlSkillStatCreate create = {SKILL, kind};
        // The kind doubles as the child code. The local structure is enough, since the control
        // copies it while FrameCreate runs.
        return FrameCreate(parent, 0, kind, GmCtlSkillStatProc,
                           reinterpret_cast<uintptr_t>(&create), nullptr);
    }

    SkillRows m_rows;
};

TEST_F(GmCtlSkillStat, EachKindShowsItsFigureIconAndTip) {
    struct Case {
        uint32_t kind;
        std::u16string text;
        uint32_t icon, tip;
    };
    // Rows stand in kind order with literal icons and tip ids. Taking them from the control's own
    // table would let a wrong table agree with itself.
    const Case cases[] = {
        {GM_CTL_SKILL_STAT_NONE, TextEncode(3), 8, 3},
        {GM_CTL_SKILL_STAT_ADRENALINE, Number(3), 4, 905},
        {GM_CTL_SKILL_STAT_FIVE, Nested(5), 5, 906},
        {GM_CTL_SKILL_STAT_ENERGY, Number(15), 1, 907},
        {GM_CTL_SKILL_STAT_SACRIFICE, Nested(10), 7, 73188},
        {GM_CTL_SKILL_STAT_ACTIVATION, TextEncodeParams(8, TEXT_PARAM_STR1, u"3/4", 0), 2, 910},
        {GM_CTL_SKILL_STAT_RECHARGE, Number(20), 3, 908},
        {GM_CTL_SKILL_STAT_UPKEEP, TextEncodeParams(5, TEXT_PARAM_NUM1, 1, 0), 0, 909},
        {GM_CTL_SKILL_STAT_OTHER, TextEncode(3), 6, 3},
        {GM_CTL_SKILL_STAT_SPECIAL_COST, Number(4), 10, 3},
    };
    const uint32_t parent = MakeParent();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        // Both sides become owned strings, so the contents are compared and not two pointers.
        EXPECT_EQ(std::u16string(GmCtlSkillStatGetText(SKILL, c.kind)), c.text);
        EXPECT_EQ(GmCtlSkillStatGetLook(c.kind).icon, c.icon);
        EXPECT_EQ(std::u16string(GmCtlSkillStatGetTip(SKILL, c.kind)),
                  std::u16string(TextEncodeParams(c.tip, TEXT_PARAM_CODED1, c.text.c_str(), 0)));
        // The functions were checked alone above; from here the same icon must also reach the real
        // child frame.
        const uint32_t stat = MakeStat(parent, c.kind);
        ASSERT_TRUE(stat);
        const uint32_t icon = FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON);
        ASSERT_TRUE(icon && FrameHasClass(icon, CtlImageListProc));
        EXPECT_EQ(CtlImageListGetIndex(icon), c.icon);
        EXPECT_TRUE(FrameHasClass(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_TEXT), CtlTextProc));
        // Leaves the parent empty for the next kind.
        FrameDestroy(stat);
    }
}

TEST_F(GmCtlSkillStat, AnAbsentGameShowsNoActivationFigure) {
    // Drops the services that SetUp installed, so the formatter yields no text and the control
    // falls back to text 3.
    GmCtlSkillServicesInstall(nullptr);
    EXPECT_EQ(std::u16string(GmCtlSkillStatGetText(SKILL, GM_CTL_SKILL_STAT_ACTIVATION)),
              std::u16string(TextEncode(3)));
}

TEST_F(GmCtlSkillStat, TheFigureSitsBesideItsIcon) {
    const uint32_t parent = MakeParent();
    const uint32_t stat = MakeStat(parent, GM_CTL_SKILL_STAT_RECHARGE);
    // The real children are swapped for frames of known size under the same codes, so the sums
    // below depend on neither font nor icon file.
    FrameDestroy(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON));
    FrameDestroy(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_TEXT));
    MakeSized(stat, GM_CTL_SKILL_STAT_CHILD_ICON, 16, 16);
    MakeSized(stat, GM_CTL_SKILL_STAT_CHILD_TEXT, 30, 12);
    const FramePoint size = FrameMeasure(stat, {200, 200});
    // 16 + 30 wide, and the larger of 16 and 12 high.
    EXPECT_EQ(size.x, 46.0f);
    EXPECT_EQ(size.y, 16.0f);
    // Origin 100,100 and size 100 x 20, so the stat spans 100 to 200 across and 100 to 120 the
    // other way.
    FrameSetRect(stat, {100, 100}, {100, 20});
    Step();
    // The icon at the right edge, centred; the figure left of it in the rest less 4 at edge 0x10.
    EXPECT_EQ(At(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON)), "184,102,200,118");
    // The icon took 184 to 200, so the figure ends at 184 and starts 30 before it. Of the height
    // 20, 16 are left after the inset, and (16 - 12) / 2 puts it at 102.
    EXPECT_EQ(At(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_TEXT)), "154,102,184,114");
}

TEST_F(GmCtlSkillStat, AStatNeedsItsCreateParameter) {
    const uint32_t parent = MakeParent();
    EXPECT_DEATH(FrameCreate(parent, 0, 1, GmCtlSkillStatProc, 0, nullptr), "msg.createParam");
    // The first value past the valid kinds, to catch a check that is off by one.
    const GmCtlSkillStatCreate bad = {SKILL, GM_CTL_SKILL_STAT_TYPES};
    EXPECT_DEATH(
        FrameCreate(parent, 0, 1, GmCtlSkillStatProc, reinterpret_cast<uintptr_t>(&bad), nullptr),
        "statType < GM_CTL_SKILL_STAT_TYPES");
}

} // namespace gmctlskstattest
