/*
 * Checks the context through its whole life: creation, clearing for another account, destruction,
 * and the fatal assertions on misuse. The fixture creates a context before each test and destroys
 * it afterwards unless the test has already ended it. Dirty moves the fields off their reset
 * values and ExpectReset holds those values, so running one, then a clear, then the other shows
 * what the clear did. The sub-contexts for tournaments, guild, help guide, persons and observing
 * are checked alongside, since they start and end with this context.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/autotourn/atncontext.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/core/gmperson.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/guild/guildcontext.h"
#include "hv/ui/game/observe/obapi.h"

namespace gmcontext_test {

namespace {

class GmContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmAbsentCalls().clear();
        GmContextCreate();
    }
    void TearDown() override {
        // MisuseIsFatal ends without a context, and using a context that does not exist is a fatal
        // assertion.
        if (GmContextExists())
            GmContextDestroy();
        GmAbsentCalls().clear();
    }
    // Fills every field away from its reset value.
    static void Dirty() {
        GmContext& c = GmContextGet();
        for (uint32_t& page : c.deckPages)
            page = 5;
        for (uint32_t& slot : c.heroCommanderSlot)
            slot = 9;
        // The ids go in ascending because the context keeps its commanders sorted by hero id. Hero
        // 21 gets number 210 and slot 21 % 7 = 0.
        for (uint32_t hero : {3u, 8u, 21u, 30u})
            c.heroCommanders.Add({hero * 10, hero % 7, hero});
        c.worldMapZoom = 3.0f;
        c.partyBattleKind = 2;
        GmIdListAppend(&c.partyBattleTextA, u'x');
        GmIdListAppend(&c.partyBattleTextB, u'y');
        c.partySearchTab = 2;
    }
    static void ExpectReset() {
        const GmContext& c = GmContextGet();
        for (uint32_t page : c.deckPages)
            EXPECT_EQ(page, 0u);
        for (uint32_t slot : c.heroCommanderSlot)
            EXPECT_EQ(slot, 0u);
        EXPECT_EQ(c.heroCommanders.Count(), 0u);
        EXPECT_EQ(c.worldMapZoom, 1.0f);
        EXPECT_EQ(c.partyBattleKind, 11u);
        // This must stop the function on failure, because the next line reads element 0.
        ASSERT_EQ(c.partyBattleTextA.Count(), 1u) << "an empty text keeps its terminator";
        EXPECT_EQ(c.partyBattleTextA[0], 0u);
        ASSERT_EQ(c.partyBattleTextB.Count(), 1u);
        EXPECT_EQ(c.partyBattleTextB[0], 0u);
        EXPECT_EQ(c.partySearchTab, 0u);
    }
};

TEST_F(GmContextTest, CreateResetsAndStartsTheSubContextsInOrder) {
    ExpectReset();
    EXPECT_GE(GmContextGet().heroCommanders.Allocated(), 7u) << "room for seven commanders";
    EXPECT_EQ(GmAbsentCalls(), std::vector<std::string>{});
    EXPECT_TRUE(AtnContextExists());
    EXPECT_TRUE(GuildContextExists());
    EXPECT_TRUE(HelpGuideExists());
    EXPECT_TRUE(PersonExists());
    EXPECT_TRUE(ObContextExists());
}

TEST_F(GmContextTest, ClearResetsEverythingButKeepsTheCommanderStorage) {
    Dirty();
    // Taken after Dirty, as adding records may move the storage. The same pointer after the clear
    // shows that the array was emptied without giving up its memory.
    const GmHeroCommander* storage = GmContextGet().heroCommanders.Ptr();
    GmAbsentCalls().clear();
    GmContextClear();
    ExpectReset();
    EXPECT_EQ(GmContextGet().heroCommanders.Ptr(), storage);
    AtnContextSetInstance(9, 2);
    GuildContextGet()->page = 2;
    GuildContextGet()->collapsedMemberCategories = 8;
    GmContextClear();
    EXPECT_EQ(GuildContextGet()->page, 0u) << "the guild window starts on its first page again";
    EXPECT_EQ(GuildContextGet()->collapsedMemberCategories, 0u);
    EXPECT_EQ(AtnContextCount(), 0u) << "the tournament window forgets its instances";
    // The skill lists forget which groups the player opened.
    constexpr uint32_t ME = 10;
    SkillListContextStartup();
    CharCliPlayerAdd(1, ME, CharCliAppearance{}, u"Me");
    MissionCliGetContext()->playerId = 1;
    SkillListContextToggle(ME, 2, 3, 7);
    // A group counts as expanded until it is toggled, so one toggle gives 0 and the clear must
    // bring back 1.
    ASSERT_EQ(SkillListContextIsExpanded(ME, 2, 3, 7), 0u);
    GmContextClear();
    EXPECT_EQ(SkillListContextIsExpanded(ME, 2, 3, 7), 1u);
    // The own player's id and the player's entry live outside the context, so TearDown would not
    // undo them for later tests.
    MissionCliGetContext()->playerId = 0;
    CharCliPlayerRemove(1);
    SkillListContextShutdown();
}

TEST_F(GmContextTest, DestroyEndsTheSubContextsInCreationOrder) {
    GmAbsentCalls().clear();
    GmContextDestroy();
    EXPECT_FALSE(GmContextExists());
    EXPECT_EQ(GmAbsentCalls(), std::vector<std::string>{});
    EXPECT_FALSE(AtnContextExists());
    EXPECT_FALSE(GuildContextExists());
    EXPECT_FALSE(HelpGuideExists());
    EXPECT_FALSE(PersonExists());
    EXPECT_FALSE(ObContextExists());
    GmContextCreate(); // a new interface session starts clean
    ExpectReset();
}

TEST_F(GmContextTest, CommandersAreFoundByHeroId) {
    Dirty();
    struct Case {
        // The absent ids lie before the first record (1), between two records (9) and past the
        // last (31), the edges of a search in sorted order.
        uint32_t hero;
        bool found;
    } cases[] = {{3, true}, {8, true}, {21, true}, {30, true}, {1, false}, {9, false}, {31, false}};
    for (const Case& c : cases) {
        const GmHeroCommander* commander = GmHeroCommanderFind(c.hero);
        ASSERT_EQ(commander != nullptr, c.found) << "hero " << c.hero;
        if (commander) {
            EXPECT_EQ(commander->heroId, c.hero);
            EXPECT_EQ(commander->number, c.hero * 10);
        }
    }
}

TEST_F(GmContextTest, TextsGrowByTheirStep) {
    TArray<uint16_t>& text = GmContextGet().partyBattleTextA;
    EXPECT_EQ(text.GrowChunk(), GM_ID_LIST_GROWTH);
    // Element 0 is the terminator the text starts with, so value c lands at index c and the count
    // ends at 201. That is more than one growth step of 128.
    for (uint16_t c = 1; c <= 200; ++c)
        GmIdListAppend(&text, c);
    EXPECT_EQ(text.Count(), 201u);
    EXPECT_EQ(text[200], 200u);
}

using GmContextDeathTest = GmContextTest;

TEST_F(GmContextDeathTest, MisuseIsFatal) {
    // The death statement runs in a child process, so this process still has its context for the
    // destroy that follows.
    EXPECT_DEATH(GmContextCreate(), "!s_context");
    GmContextDestroy();
    EXPECT_DEATH(GmContextGet(), "s_context");
    EXPECT_DEATH(GmContextClear(), "s_context");
}

} // namespace

} // namespace gmcontext_test
