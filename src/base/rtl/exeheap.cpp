#include "base/rtl/exeheap.h"

#include "base/rtl/rtlassert.h"
#include "platform/os/osmem.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HV_POISON(p, n) __asan_poison_memory_region((p), (n))
#define HV_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define HV_POISON(p, n) ((void)(p), (void)(n))
#define HV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Rounded so the payload stays 16-byte aligned; capacity is what the block can hold
// without moving, size is what the caller asked for.
struct BlockHeader {
    const char* file;
    size_t size;
    size_t capacity;
    int32_t line;
    uint32_t magic;
};
static_assert(sizeof(BlockHeader) % 16 == 0);

constexpr uint32_t BLOCK_MAGIC = 0x6D656D62;
constexpr size_t GRANULE = 16;

std::atomic<bool> s_outOfMemory{false};

BlockHeader* HeaderOf(const void* p) {
    BlockHeader* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) -
                                                    sizeof(BlockHeader));
    ASSERT(h->magic == BLOCK_MAGIC);
    return h;
}

size_t RoundCapacity(size_t bytes) {
    return (bytes + GRANULE - 1) & ~(GRANULE - 1);
}

// Under the address sanitizer the slack between size and capacity stays unreadable,
// so an overrun by a few bytes is still caught.
void SetUsable(BlockHeader* h, size_t bytes) {
    char* payload = reinterpret_cast<char*>(h + 1);
    HV_UNPOISON(payload, h->capacity);
    HV_POISON(payload + bytes, h->capacity - bytes);
    h->size = bytes;
}

void* RawAlloc(size_t bytes, const char file[], int line) {
    size_t capacity = RoundCapacity(bytes);
    void* raw = std::malloc(sizeof(BlockHeader) + capacity);
    if (!raw)
        MemReportOutOfMemory(file, line);
    BlockHeader* h = static_cast<BlockHeader*>(raw);
    h->file = file;
    h->line = line;
    h->capacity = capacity;
    h->magic = BLOCK_MAGIC;
    SetUsable(h, bytes);
    return h + 1;
}

} // namespace

void MemReportOutOfMemory(const char file[], int line) {
    if (s_outOfMemory.exchange(true))
        std::_Exit(1);
    ErrAssertFailed("Out of memory", file, line);
}

void* MemAlloc(size_t bytes, unsigned flags, const char file[], int line) {
    if (bytes > MAX_ALLOC - 1)
        ErrAssertFailed("bytes < MAX_ALLOC", file, line);
    void* p = RawAlloc(bytes, file, line);
    if (flags & MEM_ZERO)
        std::memset(p, 0, bytes);
    return p;
}

void* MemAllocCopy(const void* source, size_t bytes, unsigned flags, const char file[], int line) {
    void* p = MemAlloc(bytes, flags, file, line);
    if (bytes)
        std::memcpy(p, source, bytes);
    return p;
}

void MemFree(void* p) {
    if (!p)
        return;
    BlockHeader* h = HeaderOf(p);
    h->magic = 0;
    HV_UNPOISON(h + 1, h->capacity);
    std::free(h);
}

void* MemRealloc(void* p, size_t bytes, unsigned flags, const char file[], int line) {
    if (bytes > MAX_ALLOC - 1)
        ErrAssertFailed("bytes < MAX_ALLOC", file, line);
    if (!p)
        return MemAlloc(bytes, flags & ~MEM_REALLOC_IN_PLACE, file, line);

    BlockHeader* h = HeaderOf(p);
    if (flags & MEM_REALLOC_IN_PLACE) {
        if (bytes > h->capacity)
            return nullptr;
        SetUsable(h, bytes);
        return p;
    }

    size_t capacity = RoundCapacity(bytes);
    HV_UNPOISON(h + 1, h->capacity);
    void* raw = std::realloc(h, sizeof(BlockHeader) + capacity);
    if (!raw)
        MemReportOutOfMemory(file, line);
    h = static_cast<BlockHeader*>(raw);
    h->capacity = capacity;
    SetUsable(h, bytes);
    return h + 1;
}

size_t MemSize(const void* p) {
    return HeaderOf(p)->size;
}

const char* MemGetFile(const void* p) {
    return HeaderOf(p)->file;
}

int MemGetLine(const void* p) {
    return HeaderOf(p)->line;
}

void MemGetStatus(MemStatus* status) {
    OsMemInfo info;
    OsMemQuery(&info);
    status->totalPhysMb = uint32_t(info.totalPhys >> 20);
    status->freePhysMb = uint32_t(info.freePhys >> 20);
    status->totalPageFileMb = uint32_t(info.totalSwap >> 20);
    status->freePageFileMb = uint32_t(info.freeSwap >> 20);
    status->totalVirtualMb = uint32_t(info.totalVirtual >> 20);
    status->freeVirtualMb = uint32_t(info.freeVirtual >> 20);
    status->memoryLoad = info.totalPhys ? uint32_t(100 - info.freePhys * 100 / info.totalPhys) : 0;
}

#undef HV_POISON
#undef HV_UNPOISON
