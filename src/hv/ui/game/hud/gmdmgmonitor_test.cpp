// The damage monitor: hits counted per skill, the entries that fit, reuse of free and oldest
// entries, fading unless dead or hovered, the icon's pop and the entries' sides.
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/hud/gmdmgmonitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/agent/agtest.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avtest.h"
#include "hv/const/constskilltest.h"
#include "hv/ui/game/hud/gmeffectfloater.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmdmgmonitor_test {

namespace {

constexpr uint32_t FIRE = 20, ICE = 21, ROCK = 22;

// Rows for the three skills exist before any window is made. Windows stand inside a 1024 by 768
// parent, so one made at x 100 lies in the left half and one at x 900 in the right half.
class GmDamageMonitorTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        for (uint32_t skill : {FIRE, ICE, ROCK})
            m_rows.Plain(skill);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
    }
    // A window so many entries high.
    uint32_t MakeWindow(float entries, float x = 100) {
        const uint32_t window = FrameCreate(m_parent, 0, 14, GmDamageMonitorProc, 0, nullptr);
        // The entry height depends on the window's text style, so the window is created first and
        // given its rectangle afterwards.
        m_entry = GmDamageEntryHeight(window);
        FrameSetRect(window, {x, 100}, {300, entries * m_entry});
        Advance(250);
        return window;
    }
    static void Hit(uint32_t skill, uint32_t amount = 10) {
        const GmDamageRecord hit = {amount, skill};
        // The hit is broadcast, so in a test with two windows the earlier one hears the later hits
        // too.
        FrameBroadcastMsg(GM_DAMAGE_EVENT, &hit, nullptr);
    }
    static std::vector<uint32_t> Entries(uint32_t window) {
        std::vector<uint32_t> ids;
        // The ids come in child order. A reused entry keeps its place, so this order does not tell
        // which entry was hit last.
        for (Frame* child : FrameLookup(FrameGetChild(window, GM_DAMAGE_LIST))->children)
            ids.push_back(child->id);
        return ids;
    }
    // For a free entry the skill comes back as 0. The amount is the running total, not the last
    // hit.
    static GmDamageRecord Held(uint32_t entry) {
        GmDamageRecord held = {};
        FrameSendMsg(entry, GM_DAMAGE_ENTRY_MSG_GET_SKILL, nullptr, &held);
        return held;
    }
    static std::vector<uint32_t> Skills(uint32_t window) {
        std::vector<uint32_t> skills;
        for (uint32_t entry : Entries(window))
            skills.push_back(Held(entry).skill);
        return skills;
    }

    constskilltest::SkillRows m_rows;
    uint32_t m_parent = 0;
    float m_entry = 0;
};

TEST_F(GmDamageMonitorTest, RepeatedHitsRaiseOneEntrysCount) {
    const uint32_t window = MakeWindow(3);
    Hit(FIRE, 10);
    Hit(FIRE, 5);
    Hit(FIRE, 7);
    const std::vector<uint32_t> entries = Entries(window);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Held(entries[0]).amount, 22u) << "the damage is summed";
    const uint32_t count = FrameGetChild(entries[0], GM_DAMAGE_ENTRY_COUNT);
    EXPECT_TRUE(FrameIsShown(count));
    std::u16string coded;
    CtlTextGetCodedText(count, &coded);
    // The counter shows the number of hits, 3, and not the summed damage of 22.
    EXPECT_EQ(coded, std::u16string(TextEncodeParams(GM_DAMAGE_TEXT_COUNT, TEXT_PARAM_NUM1, 3, 0)));
    EXPECT_EQ(HelpGuideGetSkills(), std::vector<uint32_t>{20}) << "the help guide heard of it";
    Hit(0);
    Hit(SKILLS);
    EXPECT_EQ(Entries(window).size(), 1u) << "no skill, or one past the table: ignored";
    EXPECT_TRUE(TakeAbsentCalls().empty());
}

TEST_F(GmDamageMonitorTest, TheWindowHoldsWhatFitsAndReusesTheOldest) {
    const uint32_t window = MakeWindow(2);
    // When the rock arrives, fire's last hit is 500 ms old and ice's 250 ms, so fire gives up its
    // entry. The rock then stands first, in fire's old place.
    Hit(FIRE);
    Advance(250);
    Hit(ICE);
    Advance(250);
    Hit(ROCK); // no room for a third: the oldest (fire) shows the rock
    EXPECT_EQ(Skills(window), (std::vector<uint32_t>{ROCK, ICE}));
    const uint32_t count = FrameGetChild(Entries(window)[0], GM_DAMAGE_ENTRY_COUNT);
    EXPECT_FALSE(FrameIsShown(count)) << "a reused entry counts from one";
    // Shrinking keeps one entry more than fit.
    const uint32_t tall = MakeWindow(4, 500);
    // The four hits come without any time between them, so the age of the entries cannot decide
    // which one the shrink takes.
    for (uint32_t skill : {FIRE, ICE, ROCK, 23u})
        Hit(skill);
    EXPECT_EQ(Entries(tall).size(), 4u);
    // Two entries fit now and one more is kept, so three of the four remain. The last in child
    // order is the one that goes.
    FrameSetRect(tall, {500, 100}, {300, 2 * m_entry});
    Advance(250);
    EXPECT_EQ(Skills(tall), (std::vector<uint32_t>{FIRE, ICE, ROCK}));
}

TEST_F(GmDamageMonitorTest, EntriesFadeAfterTheirLastHitAndFreeThemselves) {
    const uint32_t window = MakeWindow(3);
    Hit(FIRE);
    const uint32_t entry = Entries(window)[0];
    // 19 steps of 250 ms make 4.75 s, exactly GM_DAMAGE_FADE_AFTER: at the limit itself the entry
    // is still fully opaque.
    for (int i = 0; i < 19; ++i)
        Advance(250); // 4.75 s
    EXPECT_EQ(FrameGetOpacity(entry), 1);
    EXPECT_EQ(Held(entry).skill, FIRE);
    // At 5.5 s in all the fade is over, and the entry has released its skill.
    for (int i = 0; i < 3; ++i)
        Advance(250);
    EXPECT_EQ(Held(entry).skill, 0u) << "faded out: free for the next skill";
    Hit(ICE);
    EXPECT_EQ(Entries(window), std::vector<uint32_t>{entry}) << "the free entry is reused";
    EXPECT_EQ(Held(entry).skill, ICE);
    EXPECT_EQ(FrameGetOpacity(entry), 1);
}

TEST_F(GmDamageMonitorTest, NothingFadesWhileTheCharacterIsDead) {
    constexpr uint32_t ME = 3, ME_AGENT = 10;
    CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
    MissionCliGetContext()->playerId = ME;
    ASSERT_TRUE(gmtestkit::MakeCharacterView(ME_AGENT, ME));
    ManagerFindChar(ME_AGENT)->m_dataVisible.m_status = CHAR_STATUS_DEAD;
    const uint32_t window = MakeWindow(3);
    Hit(FIRE);
    const uint32_t entry = Entries(window)[0];
    // 32 steps are 8 s, well beyond the 5.5 s after which a living character's entry is free.
    for (int i = 0; i < 32; ++i)
        Advance(250);
    EXPECT_EQ(FrameGetOpacity(entry), 1) << "the dead see what killed them";
    EXPECT_EQ(Held(entry).skill, FIRE);
    ManagerFindChar(ME_AGENT)->m_dataVisible.m_status = 0;
    // Half a second is enough here: the entry's age kept growing during death, so no new wait of
    // 4.75 s begins.
    for (int i = 0; i < 2; ++i)
        Advance(250);
    EXPECT_EQ(Held(entry).skill, 0u) << "alive again, the old entry fades at once";
    AvRemoveCharView(ME_AGENT);
    AgentClearAll(1);
}

TEST_F(GmDamageMonitorTest, TheIconPopsInAndTheSideFollowsTheScreen) {
    const uint32_t left = MakeWindow(3);
    Hit(FIRE);
    const uint32_t entry = Entries(left)[0];
    const uint32_t icon = FrameGetChild(entry, GM_DAMAGE_ENTRY_ICON);
    // No time has passed since the hit, so this is the first size of the pop.
    EXPECT_EQ(GmEffectFloaterGetState(icon).size, 8);
    Advance(250); // past the pop: 8, 48, then 32 units
    EXPECT_EQ(GmEffectFloaterGetState(icon).size, 32);
    FramePoint pos = {};
    FrameGetRect(icon, &pos, nullptr, nullptr, nullptr);
    EXPECT_LT(pos.x, 20) << "on the left of the screen the icon leads";
    const uint32_t right = MakeWindow(3, 900);
    Hit(ICE);
    Advance(250);
    const uint32_t rightIcon = FrameGetChild(Entries(right)[0], GM_DAMAGE_ENTRY_ICON);
    FrameGetRect(rightIcon, &pos, nullptr, nullptr, nullptr);
    // The position is relative to the entry, not the screen: in a window 300 wide a 32-unit icon
    // flush with the right edge begins at 268.
    EXPECT_GT(pos.x, 250) << "on the right the icon stands at the right edge";
}

} // namespace

} // namespace gmdmgmonitor_test
