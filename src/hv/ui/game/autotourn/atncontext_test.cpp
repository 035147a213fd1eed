/*
 * Checks the remembered instances through the public functions alone: storing, overwriting,
 * forgetting, very large ids, the fallback order of a choice, and the asserts. The fixture gives
 * each of its tests a new context, while the death test starts without one.
 */
#include <gtest/gtest.h>

#include "hv/ui/game/autotourn/atncontext.h"

namespace {

class AtnContextTest : public ::testing::Test {
protected:
    void SetUp() override { AtnContextCreate(); }
    // A test may destroy the context itself, and destroying asserts that one exists.
    void TearDown() override {
        if (AtnContextExists())
            AtnContextDestroy();
    }
};

TEST_F(AtnContextTest, RemembersOneInstancePerTournamentUntilCleared) {
    EXPECT_EQ(AtnContextGetInstance(7), 0u);
    AtnContextSetInstance(7, 3);
    AtnContextSetInstance(2, 5);
    AtnContextSetInstance(7, 4);
    EXPECT_EQ(AtnContextGetInstance(7), 4u);
    EXPECT_EQ(AtnContextGetInstance(2), 5u);
    EXPECT_EQ(AtnContextCount(), 2u);
    AtnContextSetInstance(2, 0);
    EXPECT_EQ(AtnContextGetInstance(2), 0u);
    AtnContextClear();
    EXPECT_EQ(AtnContextCount(), 0u);
    EXPECT_EQ(AtnContextGetInstance(7), 0u);
    AtnContextDestroy();
    EXPECT_FALSE(AtnContextExists());
    AtnContextCreate();
    EXPECT_EQ(AtnContextCount(), 0u) << "a new context starts empty";
}

TEST_F(AtnContextTest, ServerSizedTournamentIdsTakeOnePairEach) {
    // An id of four thousand million once sized an array of 16 GB.
    for (uint32_t id : {4000000000u, 0xFFFFFFFFu, 1u, 65536u})
        AtnContextSetInstance(id, id % 7 + 1);
    EXPECT_EQ(AtnContextCount(), 4u);
    for (uint32_t id : {4000000000u, 0xFFFFFFFFu, 1u, 65536u})
        EXPECT_EQ(AtnContextGetInstance(id), id % 7 + 1) << id;
    // The search for 4000000001 stops at the pair of 0xFFFFFFFF, so this answers 0 only if the id
    // found is compared too.
    EXPECT_EQ(AtnContextGetInstance(4000000001u), 0u);
}

TEST_F(AtnContextTest, ChoosingAnInstanceFallsBackToTheOwnPartyThenTheFirst) {
    struct Case {
        const char* name;
        uint32_t remembered, requested, count, own, chosen;
    } cases[] = {
        {"never looked at, own party in 3", 0, 0, 8, 3, 3},
        {"never looked at, no own party", 0, 0, 8, 0, 1},
        {"remembered", 5, 0, 8, 3, 5},
        {"remembered but gone", 8, 0, 8, 3, 3},
        {"remembered, count unknown", 9, 0, 0, 3, 9},
        {"asked for", 5, 6, 8, 3, 6},
    };
    for (const Case& c : cases) {
        AtnContextClear();
        // A remembered 0 stores nothing, which is how the cases never looked at are set up.
        AtnContextSetInstance(40, c.remembered);
        EXPECT_EQ(AtnContextChooseInstance(40, c.requested, c.count, c.own), c.chosen) << c.name;
        EXPECT_EQ(AtnContextGetInstance(40), c.chosen) << c.name << ": the choice is remembered";
    }
}

// EXPECT_DEATH runs its statement in a child process, so the context created there does not exist
// for the second check.
TEST(AtnContextDeathTest, CreateTwiceAndUseWithoutOneAreFaults) {
    EXPECT_DEATH(
        {
            AtnContextCreate();
            AtnContextCreate();
        },
        "s_context");
    EXPECT_DEATH(AtnContextClear(), "s_context");
}

} // namespace
