// The skill lists' group memory: defaults, toggles shared by the users' lists, attribute groups
// following the character's points, and what the server may send that the memory must drop.
#include "hv/ui/game/controls/gmctlsklistcontext.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmctlsklistcontext_test {

namespace {

// HERO is a hero number and HERO_AGENT the agent it is activated with; STRANGER is not registered
// by the fixture, so it resolves to no user.
constexpr uint32_t ME = 3, ME_AGENT = 40, HERO = 5, HERO_AGENT = 41, STRANGER = 77;

std::vector<GmCtlSkillListExpandedEvent>& Heard() {
    static std::vector<GmCtlSkillListExpandedEvent> s_heard;
    return s_heard;
}

void Hear(uint32_t msgId, const void* arg, void*) {
    if (msgId == GM_CTL_SKILL_LIST_EVENT_EXPANDED && arg)
        Heard().push_back(*static_cast<const GmCtlSkillListExpandedEvent*>(arg));
}

// Registers one controlled character and one active hero, both with attribute state but no points
// given, and records the expanded events.
class SkillListContextTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        MissionCliGetContext()->playerId = ME;
        CharCliHeroDataDesc hero = {};
        hero.hero = HERO;
        CharCliHeroDataAdd(hero);
        CharCliHeroActivate(HERO, HERO_AGENT, 0, 0);
        for (uint32_t agent : {ME_AGENT, HERO_AGENT})
            CharCliAttribStateAdd(agent, 0, 0);
        // The memory is program-wide, so whatever an earlier test left is wiped before the hook
        // starts listening.
        SkillListContextClear();
        Heard().clear();
        FrameSetBroadcastHook(Hear);
    }
    void TearDown() override {
        // Unhooked first, so nothing broadcast while the world is taken apart lands in Heard.
        FrameSetBroadcastHook(nullptr);
        SkillListContextClear();
        for (uint32_t agent : {ME_AGENT, HERO_AGENT})
            CharCliAttribStateRemove(agent);
        CharCliHeroForget(HERO_AGENT);
        GmViewTest::TearDown();
    }
};

TEST_F(SkillListContextTest, UsersAreTheCharacterAndTheHeroes) {
    EXPECT_EQ(SkillListContextGetUser(ME_AGENT), 0u);
    // Hero 5 lands in slot 6, since slot 0 belongs to the controlled character.
    EXPECT_EQ(SkillListContextGetUser(HERO_AGENT), HERO + 1);
    EXPECT_EQ(SkillListContextGetUser(STRANGER), SKILL_LIST_USERS);
    EXPECT_EQ(SkillListContextGetUser(0), SKILL_LIST_USERS);
}

// Only reads, so each answer is a default and no record is made. Groups 50 and 51 sit on either
// side of the attribute limit, and the kind 5 row carries method 9, which would be fatal if the
// range check ran before the early answer.
TEST_F(SkillListContextTest, AttributeGroupsOfKindOneStartClosedTheRestOpen) {
    const struct {
        uint32_t agent, kind, sortMethod, code, want;
    } cases[] = {
        {ME_AGENT, 1, 0, 12, 0},  {ME_AGENT, 1, 0, 50, 0},
        {ME_AGENT, 1, 0, 51, 1},  {ME_AGENT, 1, 0, 52, 1}, // neither, and a title
        {ME_AGENT, 1, 3, 12, 1},  {ME_AGENT, 2, 0, 12, 1},
        {HERO_AGENT, 1, 0, 0, 0}, {0, 1, 0, 12, 1}, // no agent: every group open
        {ME_AGENT, 5, 9, 12, 1},                    // a list without memory
        {STRANGER, 1, 0, 12, 0},                    // a dismissed hero's list: the defaults
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkillListContextIsExpanded(c.agent, c.kind, c.sortMethod, c.code), c.want)
            << "agent " << c.agent << " kind " << c.kind << " method " << c.sortMethod << " group "
            << c.code;
}

TEST_F(SkillListContextTest, ToggleIsSharedPerUserKindAndMethodAndBroadcastEachTime) {
    // Kind 2 has no attribute groups, so this one starts open and the first toggle closes it: the
    // two events carry 0, then 1.
    SkillListContextToggle(ME_AGENT, 2, 6, 0x1234);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 2, 6, 0x1234), 0u);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 2, 5, 0x1234), 1u) << "another method";
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 3, 6, 0x1234), 1u) << "another kind";
    EXPECT_EQ(SkillListContextIsExpanded(HERO_AGENT, 2, 6, 0x1234), 1u) << "another user";
    SkillListContextToggle(ME_AGENT, 2, 6, 0x1234);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 2, 6, 0x1234), 1u);
    ASSERT_EQ(Heard().size(), 2u);
    const GmCtlSkillListExpandedEvent& first = Heard()[0];
    EXPECT_EQ(first.agent, ME_AGENT);
    EXPECT_EQ(first.kind, 2u);
    EXPECT_EQ(first.sortMethod, 6u);
    EXPECT_EQ(first.groupCode, 0x1234u);
    EXPECT_EQ(first.expanded, 0u);
    EXPECT_EQ(Heard()[1].expanded, 1u);

    Heard().clear();
    SkillListContextToggle(STRANGER, 2, 6, 0x1234);
    EXPECT_TRUE(Heard().empty()) << "nobody's memory to change";
    // A death test runs its statement in a child process, so this one's memory is untouched. Kind
    // 5 is answered by IsExpanded but refused by Toggle, which has nowhere to keep it.
    EXPECT_DEATH(SkillListContextToggle(ME_AGENT, 5, 0, 1), "m_prefType");
    EXPECT_DEATH(SkillListContextIsExpanded(ME_AGENT, 1, 8, 1), "m_sortMethod");
}

// Follows attribute 7 through levels 0, 1, 2 and 0: just the two moves across zero get past the
// stored bit.
TEST_F(SkillListContextTest, TheFirstPointOpensTheAttributeGroupOnce) {
    CharCliAttribSet(HERO_AGENT, 7, 1, 1);
    SkillListContextAttributeChanged(HERO_AGENT, 7);
    EXPECT_EQ(SkillListContextIsExpanded(HERO_AGENT, 1, 0, 7), 1u);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 1, 0, 7), 0u) << "the character's own stays";
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].agent, HERO_AGENT);
    EXPECT_EQ(Heard()[0].kind, SKILL_LIST_ATTRIBUTE_KIND);
    EXPECT_EQ(Heard()[0].sortMethod, 0u);
    EXPECT_EQ(Heard()[0].groupCode, 7u);
    EXPECT_EQ(Heard()[0].expanded, 1u);

    CharCliAttribSet(HERO_AGENT, 7, 2, 2);
    SkillListContextAttributeChanged(HERO_AGENT, 7);
    EXPECT_EQ(Heard().size(), 1u) << "a second point changes nothing";

    // The player closed it by hand; the last point going closes nothing more.
    SkillListContextToggle(HERO_AGENT, 1, 0, 7);
    // Drops the two events so far, the opening and the toggle, so that the last step is judged
    // alone.
    Heard().clear();
    CharCliAttribSet(HERO_AGENT, 7, 0, 0);
    // The bit changes here, but Set finds the record already at 0 and returns without a broadcast.
    SkillListContextAttributeChanged(HERO_AGENT, 7);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(SkillListContextIsExpanded(HERO_AGENT, 1, 0, 7), 0u);
}

TEST_F(SkillListContextTest, RefreshOpensEveryAttributeWithPointsForCharacterAndHeroes) {
    CharCliAttribSet(ME_AGENT, 0, 3, 3);
    CharCliAttribSet(ME_AGENT, 50, 1, 1);
    CharCliAttribSet(HERO_AGENT, 12, 4, 4);
    SkillListContextRefreshAll();
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 1, 0, 0), 1u);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 1, 0, 50), 1u);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 1, 0, 12), 0u);
    EXPECT_EQ(SkillListContextIsExpanded(HERO_AGENT, 1, 0, 12), 1u);
    // One event for each attribute given points: 50 and 0 for the character, who is refreshed
    // first, then 12 for the hero.
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_EQ(Heard()[0].groupCode, 50u) << "attributes run from 50 down";

    SkillListContextClear();
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 1, 0, 0), 0u) << "cleared";
    Heard().clear();
    // The hero's level 4 is still in the character data while its bit is gone, so the group opens
    // anew.
    SkillListContextRefreshUser(HERO_AGENT);
    EXPECT_EQ(Heard().size(), 1u) << "the points were forgotten as well";
}

// Agents and attributes come from the server: strays are dropped, not fatal.
TEST_F(SkillListContextTest, StrayAgentsAndAttributesAreIgnored) {
    CharCliAttribSet(ME_AGENT, 7, 1, 1);
    SkillListContextAttributeChanged(0, 7);
    SkillListContextAttributeChanged(STRANGER, 7);
    SkillListContextAttributeChanged(ME_AGENT, 51);
    SkillListContextAttributeChanged(ME_AGENT, 0xFFFFFFFF);
    SkillListContextRefreshUser(STRANGER);
    SkillListContextRefreshUser(0);
    CharCliAttribStateRemove(HERO_AGENT); // a hero whose attributes have not arrived yet
    SkillListContextRefreshUser(HERO_AGENT);
    EXPECT_TRUE(Heard().empty());
    // The point set at the top has not been noticed yet, which shows that none of the stray calls
    // touched this bit.
    SkillListContextAttributeChanged(ME_AGENT, 7);
    EXPECT_EQ(Heard().size(), 1u);
}

TEST_F(SkillListContextTest, SetRecordsOnlyWhatDiffersFromTheDefault) {
    SkillListContextSet(0, 1, 0, 9, 0, ME_AGENT);
    EXPECT_TRUE(Heard().empty()) << "already closed by default";
    // The first of these calls makes a record and broadcasts; the second finds the same value and
    // returns.
    SkillListContextSet(0, 1, 0, 9, 1, ME_AGENT);
    SkillListContextSet(0, 1, 0, 9, 1, ME_AGENT);
    EXPECT_EQ(Heard().size(), 1u);
    EXPECT_EQ(SkillListContextIsExpanded(ME_AGENT, 1, 0, 9), 1u);
    // Slot 39 is one past the last; unlike a stray agent, a bad slot here is a caller's error and
    // fatal.
    EXPECT_DEATH(SkillListContextSet(SKILL_LIST_USERS, 1, 0, 9, 1, ME_AGENT), "skillListUser");
}

} // namespace

} // namespace gmctlsklistcontext_test
