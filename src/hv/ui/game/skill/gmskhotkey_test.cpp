// Skill-bar hot keys used on an automatically chosen target: the manual target, the caster,
// the automatic target (which then becomes the manual one), or nobody in particular. What the
// character client sends (message 68 {skill, copy, target, call flag}) shows the choice.
#include <gtest/gtest.h>

#include <functional>

#include "base/rtl/bytes.h"
#include "hv/agentview/avselect.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charclitestlink.h"
#include "hv/char/cli/charclitestworld.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/skill/gmskhelpers.h"

namespace gmskhotkey_test {

namespace {

constexpr uint32_t TEAM = 0x7465616D, FOES = 0x666F6573;
constexpr uint32_t ME = 3, ME_AGENT = 10, ALLY = 4, ALLY_AGENT = 11, FOE_AGENT = 20;
constexpr uint32_t MSG_USE_SKILL = 68;
constexpr uint32_t TARGETS_FOES = 5, TARGETS_FRIENDS = 3; // skill target types

// A skill the character client sends as message 68 whose row asks for the target type.
uint32_t FindSkill(uint32_t targetType) {
    for (uint32_t s = 1; s < CONST_SKILLS; ++s) {
        const ConstSkillRow& row = *ConstSkillGet(s);
        const uint32_t type = row.words[CONST_SKILL_WORD_TYPE];
        if (ConstSkillByte(row, CONST_SKILL_BYTE_TARGET_TYPE) == targetType && type != 0 &&
            type != 14 && type != 17)
            return s;
    }
    return 0;
}

class GmHotKey : public avtest::AvTest {
protected:
    void SetUp() override {
        AvTest::SetUp();
        CharCliReset();
        MissionCliResetForTest();
        m_world.Install();
        m_world.mapKind = MISSION_MAP_GAME;
        CharCliSetPlayerTeamToken(TEAM);
        const CharCliAppearance player = {};
        CharCliPlayerAdd(ME, ME_AGENT, player, u"Me");
        CharCliPlayerAdd(ALLY, ALLY_AGENT, player, u"Ally");
        CharCliMonsterClassSet(1, {{0, 0, 0, 0, 0x4308, 0, 0, 0}}, u"foe");
        Make(ME_AGENT, CHAR_CLASS_PLAYER_BASE + ME, TEAM);
        Make(ALLY_AGENT, CHAR_CLASS_PLAYER_BASE + ALLY, TEAM);
        Make(FOE_AGENT, CHAR_CLASS_MONSTER_BASE + 1, FOES);
        CharCliCtx().playerControlledChar = CharCliObjectOf(ME_AGENT);
        MissionCliGetContext()->playerId = ME;
        m_foeSkill = FindSkill(TARGETS_FOES);
        m_friendSkill = FindSkill(TARGETS_FRIENDS);
        m_plainSkill = FindSkill(0);
        const uint32_t skills[3] = {m_foeSkill, m_friendSkill, m_plainSkill};
        const uint32_t copies[3] = {0, 0, 0};
        CharCliHotKeySetAllFromServer(ME_AGENT, 3, skills, copies, 1);
        m_link.Link().Captured();
        GmAbsentCalls().clear();
    }
    void TearDown() override {
        MissionCliResetForTest();
        AvTest::TearDown(); // the agents leave, and with them the character client's objects
        m_world.Uninstall();
    }
    // The agent with a view; the character client's factory (the client's context installs it)
    // makes its object.
    void Make(uint32_t agent, uint32_t classId, uint32_t token) {
        m_world.agents[agent].teamToken = token;
        AddChar(agent, float(agent), 0);
        ASSERT_NE(CharCliObjectOf(agent), nullptr);
        CharCliDisplayAdd(agent, token, classId);
    }
    // The target of the one use sent since the last call; -1 when none or more were sent.
    int64_t SentTarget() {
        const auto sent = m_link.Sent(MSG_USE_SKILL);
        return sent.size() == 1 ? int64_t(LoadU32(sent[0].data() + 12)) : -1;
    }

    charclitest::TestWorld m_world;
    charclitest::TestCharLink m_link;
    uint32_t m_foeSkill = 0, m_friendSkill = 0, m_plainSkill = 0;
};

TEST_F(GmHotKey, TheSkillGoesWhereItsTargetTypeAllows) {
    ASSERT_NE(m_foeSkill, 0u);
    ASSERT_NE(m_friendSkill, 0u);
    ASSERT_NE(m_plainSkill, 0u);
    const struct {
        const char* what;
        uint32_t hotKey, manual, automatic;
        uint32_t target, manualAfter;
    } cases[] = {
        {"a foe selected", 0, FOE_AGENT, 0, FOE_AGENT, FOE_AGENT},
        {"the automatic foe, then selected", 0, ALLY_AGENT, FOE_AGENT, FOE_AGENT, FOE_AGENT},
        {"no foe anywhere: the selection passes", 0, ALLY_AGENT, 0, ALLY_AGENT, ALLY_AGENT},
        {"nothing selected", 0, 0, 0, 0, 0},
        {"a friend's skill with a foe selected goes to the caster", 1, FOE_AGENT, 0, ME_AGENT,
         FOE_AGENT},
        {"a friend selected", 1, ALLY_AGENT, FOE_AGENT, ALLY_AGENT, ALLY_AGENT},
        {"a skill without a target type", 2, FOE_AGENT, FOE_AGENT, 0, FOE_AGENT},
    };
    for (const auto& c : cases) {
        SelectSetTargets(c.manual, c.automatic);
        EXPECT_EQ(GmSkillUseHotKey(ME_AGENT, c.hotKey), 0u) << c.what;
        EXPECT_EQ(SentTarget(), int64_t(c.target)) << c.what;
        EXPECT_EQ(AvGetManualTarget(), c.manualAfter) << c.what;
    }
    // No key of the chat-link command is held: every use went with call flag 0.
    EXPECT_EQ(GmChatIsLinkKeyDown(), 0u);
}

TEST_F(GmHotKey, AnEmptyHotKeySendsNothing) {
    EXPECT_EQ(GmSkillUseHotKey(ME_AGENT, 5), 0u);
    EXPECT_TRUE(m_link.Sent(MSG_USE_SKILL).empty());
}

TEST_F(GmHotKey, OnlyTheControlledCharactersEightHotKeys) {
    EXPECT_DEATH(GmSkillUseHotKey(ME_AGENT, 8), "hotkeyIndex < CHAR_SKILL_HOTKEYS");
    EXPECT_DEATH(GmSkillUseHotKey(ALLY_AGENT, 0), "CharCliAgentGetControlled\\(\\) == agentId");
    EXPECT_DEATH(GmSkillUseHotKey(0, 0), "agentId");
}

} // namespace

} // namespace gmskhotkey_test
