// The heap scan's allocator: every operator new block carries a small header linking it into
// one list of live blocks. Only the test binary links this file.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "hv/ui/store/storeheapscan.h"

namespace {

struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
    size_t size;
};

constexpr size_t MAX_BYTES = 64;
constexpr size_t MAX_SECRETS = 4;

struct Secret {
    unsigned char bytes[MAX_BYTES];
    size_t count;
};

// Plain globals, constant-initialised: the allocator runs before any constructor.
std::mutex g_lock;
Block g_live = {&g_live, &g_live, 0};
bool g_armed = false;
Secret g_secrets[MAX_SECRETS];
size_t g_secretCount = 0;
size_t g_freedHits = 0;
size_t g_freedHitSize = 0;

// The scan reads blocks other threads own while they may write them, as a debugger reads a
// process: the thread sanitizer is told not to watch these reads (nor may they go through
// memcmp, which it watches), and a block being written can only make the scan miss.
#define HEAP_SCAN_READS __attribute__((no_sanitize("thread"), noinline))

HEAP_SCAN_READS bool Holds(const Block* block, const Secret& secret) {
    if (!secret.count || block->size < secret.count)
        return false;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(block + 1);
    const size_t last = block->size - secret.count;
    for (size_t i = 0; i <= last; ++i) {
        size_t same = 0;
        while (same < secret.count && data[i + same] == secret.bytes[same])
            ++same;
        if (same == secret.count)
            return true;
    }
    return false;
}

HEAP_SCAN_READS bool Holds(const Block* block) {
    for (size_t i = 0; i < g_secretCount; ++i) {
        if (Holds(block, g_secrets[i]))
            return true;
    }
    return false;
}

void* Take(size_t size) {
    Block* block = static_cast<Block*>(std::malloc(sizeof(Block) + (size ? size : 1)));
    if (!block)
        return nullptr;
    block->size = size;
    std::lock_guard<std::mutex> hold(g_lock);
    block->prev = &g_live;
    block->next = g_live.next;
    g_live.next->prev = block;
    g_live.next = block;
    return block + 1;
}

void Give(void* p) {
    if (!p)
        return;
    Block* block = static_cast<Block*>(p) - 1;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_armed && Holds(block)) {
            ++g_freedHits;
            if (block->size > g_freedHitSize)
                g_freedHitSize = block->size;
        }
        block->prev->next = block->next;
        block->next->prev = block->prev;
    }
    std::free(block);
}

void* TakeOrThrow(size_t size) {
    if (void* p = Take(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void HeapScanArm(const HeapSecret* secrets, size_t count) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_secretCount = count < MAX_SECRETS ? count : MAX_SECRETS;
    for (size_t i = 0; i < g_secretCount; ++i) {
        Secret& kept = g_secrets[i];
        kept.count = secrets[i].count < MAX_BYTES ? secrets[i].count : MAX_BYTES;
        std::memcpy(kept.bytes, secrets[i].bytes, kept.count);
    }
    g_freedHits = 0;
    g_freedHitSize = 0;
    g_armed = true;
}

void HeapScanDisarm() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_armed = false;
}

size_t HeapScanFreedHits() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_freedHits;
}

size_t HeapScanFreedHitSize() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_freedHitSize;
}

size_t HeapScanLiveHits() {
    std::lock_guard<std::mutex> hold(g_lock);
    size_t hits = 0;
    for (const Block* block = g_live.next; block != &g_live; block = block->next)
        hits += Holds(block);
    return hits;
}

// Every unaligned form of new and delete goes through the tracked pair; the aligned forms
// keep the runtime's own pair.
void* operator new(size_t size) {
    return TakeOrThrow(size);
}
void* operator new[](size_t size) {
    return TakeOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Take(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Take(size);
}
void operator delete(void* p) noexcept {
    Give(p);
}
void operator delete[](void* p) noexcept {
    Give(p);
}
void operator delete(void* p, size_t) noexcept {
    Give(p);
}
void operator delete[](void* p, size_t) noexcept {
    Give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Give(p);
}

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The scan itself: a copy freed unwiped is found as it goes, a live one while it lives, a
// wiped one never.
TEST(StoreHeapScan, FindsFreedAndLiveCopiesButNotWipedOnes) {
    static const char16_t s_secret[] = u"5500000000000004";
    const HeapSecret secrets[] = {{s_secret, sizeof(s_secret) - 2}};
    HeapScanArm(secrets, 1);
    auto live = std::make_unique<std::u16string>(s_secret);
    EXPECT_EQ(HeapScanLiveHits(), 1u);
    live.reset();
    EXPECT_EQ(HeapScanFreedHits(), 1u);
    EXPECT_EQ(HeapScanLiveHits(), 0u);
    {
        std::u16string wiped(s_secret);
        std::fill(wiped.begin(), wiped.end(), u'\0');
    }
    EXPECT_EQ(HeapScanFreedHits(), 1u);
    HeapScanDisarm();
    std::u16string unseen(s_secret);
    unseen.clear();
    unseen.shrink_to_fit();
    EXPECT_EQ(HeapScanFreedHits(), 1u) << "disarmed, frees are not searched";
}

} // namespace
