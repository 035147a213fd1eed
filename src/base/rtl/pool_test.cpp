#include "base/rtl/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

TEST(BlockPool, BlocksDoubleBetweenTheirBounds) {
    struct Case {
        unsigned size;
        std::vector<unsigned> blocks; // elements of each new block, in order
    };
    const Case cases[] = {
        {4, {64, 128, 256, 512, 1024, 2048, 4096, 8192, 8192}},
        {64, {4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {100, {2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {300, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
    };
    for (const Case& c : cases) {
        TBlockPool pool;
        std::vector<unsigned> blocks;
        unsigned capacity = 0;
        for (unsigned i = 0; blocks.size() < c.blocks.size(); ++i) {
            pool.Alloc(c.size, "PoolTest");
            if (i == capacity) {
                blocks.push_back(pool.BlockElements());
                capacity += pool.BlockElements();
            }
        }
        EXPECT_EQ(blocks, c.blocks) << "element size " << c.size;
        pool.FreeAll();
        EXPECT_EQ(pool.BlockElements(), 0u);
        pool.Alloc(c.size, "PoolTest");
        EXPECT_EQ(pool.BlockElements(), c.blocks[0]) << "FreeAll must restart the doubling";
    }
}

TEST(BlockPool, ElementsAreDistinctAlignedAndReused) {
    TBlockPool pool;
    std::set<void*> seen;
    std::vector<void*> live;
    for (int i = 0; i < 1000; ++i) {
        void* p = pool.Alloc(12, "PoolTest");
        ASSERT_TRUE(seen.insert(p).second) << "element handed out twice";
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(void*), 0u);
        std::memset(p, 0xA5, 12);
        live.push_back(p);
    }
    for (void* p : live)
        ASSERT_EQ(static_cast<uint8_t*>(p)[11], 0xA5) << "elements overlap";
    // The free list is last in, first out; a fresh block hands out its last element first.
    pool.Free(live[500]);
    pool.Free(live[7]);
    EXPECT_EQ(pool.Alloc(12, "PoolTest"), live[7]);
    EXPECT_EQ(pool.Alloc(12, "PoolTest"), live[500]);
    TBlockPool fresh;
    char* first = static_cast<char*>(fresh.Alloc(16, "PoolTest"));
    char* second = static_cast<char*>(fresh.Alloc(16, "PoolTest"));
    EXPECT_EQ(first - second, 16);
    pool.Free(nullptr);
}

TEST(BlockPool, MixedSizesAreAProgrammingError) {
    EXPECT_EXIT(
        {
            TBlockPool pool;
            pool.Alloc(8, "PoolTest");
            pool.Alloc(16, "PoolTest");
        },
        ::testing::ExitedWithCode(1), "Assertion: elementSize == m_elementSize\n");
}
