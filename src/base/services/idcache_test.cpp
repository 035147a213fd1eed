#include "base/services/idcache.h"

#include <gtest/gtest.h>

#include <vector>

TEST(IdCache, AddReportsWhetherTheIdIsNew) {
    CIdCache cache;
    EXPECT_FALSE(cache.Contains(42));
    EXPECT_TRUE(cache.Add(42));
    EXPECT_FALSE(cache.Add(42));
    EXPECT_TRUE(cache.Contains(42));
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(IdCache, ZeroIsNeverAnId) {
    CIdCache cache;
    EXPECT_FALSE(cache.Add(0));
    EXPECT_FALSE(cache.Contains(0));
    cache.Add(5);
    EXPECT_FALSE(cache.Contains(0));
    EXPECT_EQ(cache.Count(), 1u);
}

TEST(IdCache, CollidingIdsProbeAndWrapAround) {
    CIdCache cache;
    cache.Reserve(4); // 8 slots: all of these start at slot 7 or 0
    const uint32_t ids[] = {7, 15, 8, 16, 0xFFFFFFFF};
    for (uint32_t id : ids)
        EXPECT_TRUE(cache.Add(id)) << id;
    for (uint32_t id : ids)
        EXPECT_TRUE(cache.Contains(id)) << id;
    EXPECT_FALSE(cache.Contains(23));
    EXPECT_FALSE(cache.Contains(24));
    EXPECT_EQ(cache.Count(), 5u);
}

TEST(IdCache, SingleAddsGrowPastAnyReservation) {
    CIdCache cache;
    cache.Reserve(2);
    for (uint32_t id = 1; id <= 1000; ++id)
        ASSERT_TRUE(cache.Add(id * 64)) << "adding " << id * 64; // same low bits: worst probing
    EXPECT_EQ(cache.Count(), 1000u);
    for (uint32_t id = 1; id <= 1000; ++id)
        ASSERT_TRUE(cache.Contains(id * 64)) << id * 64;
    EXPECT_FALSE(cache.Contains(1001 * 64));
}

TEST(IdCache, AddManyKeepsOldIdsAndSkipsDuplicates) {
    struct Case {
        unsigned reserve; // slots decide whether the batch goes in one by one or by rebuild
        const char* path;
    } cases[] = {{64, "one by one"}, {1, "rebuild"}};
    for (const Case& c : cases) {
        CIdCache cache;
        cache.Reserve(c.reserve);
        cache.Add(3);
        cache.Add(11);
        std::vector<uint32_t> batch = {11, 20, 0, 20, 3, 99, 1u << 31};
        cache.AddMany(unsigned(batch.size()), batch.data());
        EXPECT_EQ(cache.Count(), 5u) << c.path;
        for (uint32_t id : {3u, 11u, 20u, 99u, 1u << 31})
            EXPECT_TRUE(cache.Contains(id)) << c.path << ": id " << id;
        EXPECT_FALSE(cache.Contains(0)) << c.path;
    }
}

TEST(IdCache, ClearForgetsEveryIdAndAllowsReserve) {
    CIdCache cache;
    cache.Add(1);
    cache.Add(2);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_FALSE(cache.Contains(1));
    cache.Reserve(10);
    EXPECT_TRUE(cache.Add(1));
}

TEST(IdCacheDeathTest, ReserveWhileNotEmptyAsserts) {
    CIdCache cache;
    cache.Add(9);
    EXPECT_EXIT(cache.Reserve(100), ::testing::ExitedWithCode(1), "!m_count");
}
