#include "base/rtl/space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

TEST(Space, FreedBufferIsReusedForASmallerRequest) {
    CSpacePool pool;
    void* big = pool.Alloc(4000, false);
    pool.Free(big);
    void* small = pool.Alloc(100, false);
    EXPECT_EQ(small, big);
    EXPECT_EQ(pool.BufferCount(), 1u);
    pool.Free(small);
}

TEST(Space, TheLargestWaitingBufferIsTakenFirst) {
    CSpacePool pool;
    void* a = pool.Alloc(1000, false);
    void* b = pool.Alloc(3000, false);
    void* c = pool.Alloc(2000, false);
    pool.Free(a);
    pool.Free(b);
    pool.Free(c);
    EXPECT_EQ(pool.Alloc(10, false), b);
    EXPECT_EQ(pool.Alloc(10, false), c);
    EXPECT_EQ(pool.Alloc(10, false), a);
    EXPECT_EQ(pool.FreeCount(), 0u);
    pool.Free(a);
    pool.Free(b);
    pool.Free(c);
}

TEST(Space, TooSmallWaitingBufferGrowsInsteadOfANewOne) {
    CSpacePool pool;
    pool.Free(pool.Alloc(100, false));
    uint8_t* grown = static_cast<uint8_t*>(pool.Alloc(5000, false));
    std::memset(grown, 0x5A, 5000); // the whole request must be usable
    EXPECT_EQ(pool.BufferCount(), 1u);
    EXPECT_EQ(pool.FreeCount(), 0u);
    pool.Free(grown);
    EXPECT_EQ(pool.Alloc(5000, false), grown) << "the grown buffer is found again by its address";
    pool.Free(grown);
}

TEST(Space, ZeroFlagClearsAReusedBuffer) {
    CSpacePool pool;
    uint8_t* first = static_cast<uint8_t*>(pool.Alloc(4000, false));
    std::memset(first, 0xFF, 4000);
    pool.Free(first);
    uint8_t* again = static_cast<uint8_t*>(pool.Alloc(3000, true));
    ASSERT_EQ(again, first);
    for (unsigned i = 0; i < 3000; ++i)
        ASSERT_EQ(again[i], 0) << "byte " << i;
    pool.Free(again);
}

TEST(Space, BuffersAbove64KAreAlwaysNewAndGoBackToTheHeap) {
    CSpacePool pool;
    pool.Free(pool.Alloc(65536, false)); // largest size kept: waits in the pool
    EXPECT_EQ(pool.FreeCount(), 1u);
    void* large = pool.Alloc(70000, false);
    EXPECT_EQ(pool.BufferCount(), 2u);
    EXPECT_EQ(pool.FreeCount(), 1u) << "the waiting buffer is not taken for a large request";
    pool.Free(large);
    EXPECT_EQ(pool.BufferCount(), 1u);
    EXPECT_EQ(pool.FreeCount(), 1u);
}

TEST(Space, ThreadsShareThePool) {
    CSpacePool pool;
    std::vector<std::thread> threads;
    bool intact[4] = {true, true, true, true};
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, &intact, t] {
            for (unsigned i = 0; i < 500; ++i) {
                size_t bytes = 16 + (i * 97 + t * 31) % 9000;
                uint8_t* p = static_cast<uint8_t*>(pool.Alloc(bytes, false));
                std::memset(p, int(t + 1), bytes);
                for (size_t k = 0; k < bytes; k += 61)
                    if (p[k] != t + 1)
                        intact[t] = false;
                pool.Free(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned t = 0; t < 4; ++t)
        EXPECT_TRUE(intact[t]) << "thread " << t << " saw its buffer overwritten";
    EXPECT_EQ(pool.FreeCount(), pool.BufferCount());
    EXPECT_LE(pool.BufferCount(), 4u);
}

TEST(Space, ProcessPoolHandsOutUsableBuffers) {
    uint8_t* p = static_cast<uint8_t*>(SpaceAlloc(16376, true));
    for (unsigned i = 0; i < 16376; i += 1000)
        EXPECT_EQ(p[i], 0);
    SpaceFree(p);
    void* large = SpaceAlloc(70000, false);
    EXPECT_NE(large, nullptr);
    SpaceFree(large);
}

TEST(SpaceDeathTest, MisuseAsserts) {
    EXPECT_EXIT(
        {
            CSpacePool pool;
            int local = 0;
            pool.Free(&local);
        },
        ::testing::ExitedWithCode(1), "space");
    EXPECT_EXIT(
        {
            CSpacePool pool;
            void* p = pool.Alloc(10, false);
            pool.Free(p);
            pool.Free(p);
        },
        ::testing::ExitedWithCode(1), "IsLinked");
    EXPECT_EXIT(
        {
            CSpacePool pool;
            pool.Alloc(0, false);
        },
        ::testing::ExitedWithCode(1), "bytes > 0");
    EXPECT_EXIT(
        {
            CSpacePool pool;
            pool.Alloc(10, false);
        },
        ::testing::ExitedWithCode(1), "spaceReleased");
}
