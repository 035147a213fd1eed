#include "base/rtl/exeheap.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ExeHeap, SizeIsExactAndZeroFillWorks) {
    const size_t sizes[] = {0, 1, 15, 16, 17, 1000, 65537};
    for (size_t bytes : sizes) {
        unsigned char* p = static_cast<unsigned char*>(MEMALLOC(bytes, MEM_ZERO));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemSize(p), bytes) << "MemSize must report the requested size";
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(p[i], 0) << "MEM_ZERO left byte " << i << " of " << bytes << " dirty";
        MemFree(p);
    }
}

TEST(ExeHeap, BlocksCarryTheirSourceFileAndLine) {
    void* p = MemAlloc(8, 0, "some.cpp", 42);
    EXPECT_STREQ(MemGetFile(p), "some.cpp");
    EXPECT_EQ(MemGetLine(p), 42);
    MemFree(p);
}

TEST(ExeHeap, InPlaceReallocNeverMoves) {
    char* p = static_cast<char*>(MEMALLOC(10, 0));
    std::memcpy(p, "abcdefghij", 10);

    // Shrinking always works in place.
    EXPECT_EQ(MEMREALLOC(p, 4, MEM_REALLOC_IN_PLACE), p);
    EXPECT_EQ(MemSize(p), 4u);

    // Growing far beyond the block's room fails and leaves the block as it was.
    EXPECT_EQ(MEMREALLOC(p, 1 << 20, MEM_REALLOC_IN_PLACE), nullptr);
    EXPECT_EQ(MemSize(p), 4u);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);

    // A moving realloc keeps the contents.
    char* q = static_cast<char*>(MEMREALLOC(p, 1 << 20, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(MemSize(q), size_t(1) << 20);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    MemFree(q);
}

TEST(ExeHeap, ReallocOfNullAllocatesAndFreeOfNullIsIgnored) {
    void* p = MEMREALLOC(nullptr, 32, MEM_ZERO);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemSize(p), 32u);
    EXPECT_EQ(static_cast<unsigned char*>(p)[31], 0);
    MemFree(p);
    MemFree(nullptr);
}

TEST(ExeHeapDeathTest, OversizeRequestIsFatalWithCallerLocation) {
    EXPECT_EXIT(MemAlloc(0x7FFFFFFF, 0, "caller.cpp", 77), ::testing::ExitedWithCode(1),
                "bytes < MAX_ALLOC.*caller\\.cpp\\(77\\)");
    EXPECT_EXIT(MemRealloc(nullptr, 0x80000000u, 0, "caller.cpp", 78), ::testing::ExitedWithCode(1),
                "bytes < MAX_ALLOC");
    EXPECT_EXIT(MemReportOutOfMemory("caller.cpp", 79), ::testing::ExitedWithCode(1),
                "Out of memory.*caller\\.cpp\\(79\\)");
}

TEST(ExeHeap, StatusReportsSomeMemory) {
    MemStatus status{};
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysMb, 0u);
    EXPECT_LE(status.freePhysMb, status.totalPhysMb);
    EXPECT_LE(status.memoryLoad, 100u);
    MemStatus again{};
    SysGetMemoryStatus(&again);
    EXPECT_EQ(again.totalPhysMb, status.totalPhysMb);
}
