#include "external/smx/src/smx_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace Smx;

namespace {

void* FailAlloc(uint32_t, uint32_t) {
    return nullptr;
}

void* FailRealloc(void*, uint32_t, uint32_t) {
    return nullptr;
}

} // namespace

TEST(SmxMemory, CountsLiveBytesAndKeepsThePeak) {
    MemoryPool& pool = Pool();
    const int64_t before = pool.CurrentBytes();
    void* empty = pool.AllocZeroed(0);
    void* other = pool.AllocZeroed(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, other) << "two empty blocks share an address";
    EXPECT_EQ(pool.CurrentBytes(), before);
    void* block = pool.Alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(pool.CurrentBytes(), before + 100);
    EXPECT_GE(pool.PeakBytes(), before + 100);
    pool.Free(block);
    EXPECT_EQ(pool.CurrentBytes(), before);
    EXPECT_GE(pool.PeakBytes(), before + 100) << "freeing lowered the peak";
    pool.Free(empty);
    pool.Free(other);
}

TEST(SmxMemory, ZeroedBlocksAreZero) {
    unsigned char* block = static_cast<unsigned char*>(Pool().AllocZeroed(333));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 333; ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;
    Pool().Free(block);
}

TEST(SmxMemory, ReallocKeepsContentsAndCounts) {
    MemoryPool& pool = Pool();
    const int64_t before = pool.CurrentBytes();
    char* block = static_cast<char*>(pool.Realloc(nullptr, 64));
    ASSERT_NE(block, nullptr) << "a null block reallocates as a new one";
    EXPECT_EQ(pool.CurrentBytes(), before + 64);
    std::memcpy(block, "sixty-four", 11);
    block = static_cast<char*>(pool.Realloc(block, 5000));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "sixty-four");
    EXPECT_EQ(pool.CurrentBytes(), before + 5000);
    block = static_cast<char*>(pool.Realloc(block, 16));
    EXPECT_EQ(pool.CurrentBytes(), before + 16);
    pool.Free(block);
    EXPECT_EQ(pool.CurrentBytes(), before);
}

TEST(SmxMemory, FailedAllocationsChangeNothing) {
    MemoryPool& pool = Pool();
    void* block = pool.Alloc(40);
    ASSERT_NE(block, nullptr);
    std::memset(block, 7, 40);
    const int64_t before = pool.CurrentBytes();
    pool.SetCallbacks(FailAlloc, FailRealloc, nullptr);
    EXPECT_EQ(pool.Alloc(10), nullptr);
    EXPECT_EQ(pool.AllocZeroed(10), nullptr);
    EXPECT_EQ(pool.Realloc(block, 4000), nullptr);
    pool.SetCallbacks(nullptr, nullptr, nullptr);
    EXPECT_EQ(pool.CurrentBytes(), before);
    EXPECT_EQ(static_cast<unsigned char*>(block)[39], 7) << "the old block did not stay valid";
    EXPECT_EQ(pool.Alloc(UINT32_MAX - 8), nullptr) << "a size that wraps with its header";
    pool.Free(block);
}

TEST(SmxMemory, AllocScopeChargesWhatTheThreadStillHolds) {
    AllocScope scope;
    void* a = Pool().Alloc(100);
    void* b = Pool().Alloc(250);
    void* c = Pool().Alloc(7);
    Pool().Free(b);
    EXPECT_EQ(scope.Delta(), 107);
    // Another thread's allocations are not charged to this one.
    std::thread([] { Pool().Free(Pool().Alloc(1000)); }).join();
    EXPECT_EQ(scope.Delta(), 107);
    Pool().Free(a);
    Pool().Free(c);
    EXPECT_EQ(scope.Delta(), 0);
}

TEST(SmxMemory, ThreadsBeyondThirtyOneShareTheLastSlot) {
    // A pool of its own: threads of earlier tests keep their slots in the library's pool
    // for the life of the process, so after enough of them none is left to claim.
    MemoryPool pool;
    pool.SetCallbacks(nullptr, nullptr, nullptr);
    pool.ThreadSlot(); // this thread keeps its own slot throughout
    std::vector<uint32_t> fakeIds;
    for (uint32_t id = 0x7FFF0000; fakeIds.size() < MEMORY_THREAD_SLOTS; ++id) {
        const unsigned slot = pool.ThreadSlot(id);
        if (slot == MEMORY_THREAD_SLOTS)
            break;
        EXPECT_EQ(pool.SlotThreadId(slot), id);
        EXPECT_EQ(pool.ThreadSlot(id), slot) << "a thread asked twice got another slot";
        fakeIds.push_back(id);
    }
    const int64_t shared = pool.SlotBytes(MEMORY_THREAD_SLOTS);
    unsigned slot = 0;
    int64_t delta = 0;
    std::thread([&] {
        AllocScope scope(pool);
        slot = pool.ThreadSlot();
        void* block = pool.Alloc(48);
        delta = scope.Delta();
        EXPECT_EQ(pool.SlotBytes(MEMORY_THREAD_SLOTS), shared + 48);
        pool.Free(block);
    }).join();
    EXPECT_EQ(slot, MEMORY_THREAD_SLOTS);
    EXPECT_EQ(delta, 48);
    for (uint32_t id : fakeIds)
        pool.ReleaseThreadSlot(id);
    const unsigned reused = pool.ThreadSlot(0x7FFE0000);
    EXPECT_LT(reused, MEMORY_THREAD_SLOTS) << "a released slot was not free again";
    EXPECT_EQ(pool.SlotBytes(reused), 0);
    pool.ReleaseThreadSlot(0x7FFE0000);
    EXPECT_EQ(pool.SlotThreadId(reused), 0u);
}

TEST(SmxMemory, SharedScratchLivesFromFirstAcquireToLastRelease) {
    const int64_t before = Pool().CurrentBytes();
    SharedScratch scratch;
    void* first = scratch.Acquire(16384);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scratch.Acquire(10), first);
    EXPECT_EQ(Pool().CurrentBytes(), before + 16384);
    scratch.Release();
    EXPECT_EQ(Pool().CurrentBytes(), before + 16384);
    scratch.Release();
    EXPECT_EQ(Pool().CurrentBytes(), before);
}
