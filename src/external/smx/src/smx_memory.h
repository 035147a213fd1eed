// The library's allocator and its few process-wide facts. Every object of the library
// comes from MemoryPool; each block carries a 16-byte header with its size and the thread
// slot that allocated it, so the bytes a thread holds can be charged to what it created
// (AllocScope). The pool exists from program start and is never torn down.
#pragma once

#include "external/smx/src/smx_linkedlist.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

namespace Smx {

constexpr unsigned MEMORY_HEADER_BYTES = 16;
constexpr unsigned MEMORY_THREAD_SLOTS = 32; // slots 1..31 belong to one thread; 32 is shared

using MemoryAllocCallback = void* (*)(uint32_t bytes, uint32_t memType);
using MemoryReallocCallback = void* (*)(void* block, uint32_t bytes, uint32_t memType);
using MemoryFreeCallback = void (*)(uint32_t memType, void* block);

class MemoryPool {
public:
    // clang-format off
    // The source tag (file, line) and the memory type are carried but change nothing.
    void*    Alloc(uint32_t bytes, uint32_t memType = 0, const char* file = __builtin_FILE(), int line = __builtin_LINE());       // undefined contents, or null
    void*    AllocZeroed(uint32_t bytes, uint32_t memType = 0, const char* file = __builtin_FILE(), int line = __builtin_LINE()); // zero-filled, or null
    void*    Realloc(void* block, uint32_t bytes, uint32_t memType = 0, const char* file = __builtin_FILE(), int line = __builtin_LINE()); // null: the old block stays
    void     Free(void* block, uint32_t memType = 0, const char* file = __builtin_FILE(), int line = __builtin_LINE());           // block must not be null
    unsigned ThreadSlot(uint32_t threadId = 0);      // 1..32; claims a free slot for a new thread
    void     ReleaseThreadSlot(uint32_t threadId);   // a library thread gives its slot back at its end
    int64_t  SlotBytes(unsigned slot) const;         // live bytes charged to the slot (1..32)
    int64_t  CurrentBytes();                         // bytes in live blocks, headers excluded
    int64_t  PeakBytes();                            // highest value CurrentBytes reached
    uint32_t SlotThreadId(unsigned slot);            // owner of slot 1..31, 0 when free
    // Replaces the block callbacks (tests use it to make allocation fail); null restores the standard ones.
    void     SetCallbacks(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free);
    // clang-format on

private:
    void* AllocLocked(uint32_t bytes, bool zeroed);
    unsigned ThreadSlotLocked(uint32_t threadId);
    void Charge(unsigned slot, int64_t bytes);

    std::mutex m_lock;
    MemoryAllocCallback m_alloc = nullptr;
    MemoryReallocCallback m_realloc = nullptr;
    MemoryFreeCallback m_free = nullptr;
    int64_t m_currentBytes = 0;
    int64_t m_peakBytes = 0;
    // Counters are written under the lock but read by AllocScope without it.
    std::atomic<int64_t> m_slotBytes[MEMORY_THREAD_SLOTS] = {};
    uint32_t m_slotThread[MEMORY_THREAD_SLOTS - 1] = {};
};

struct GlobalState;
GlobalState& Global(); // the one record, filled on first use
MemoryPool& Pool();    // shorthand for *Global().pool

// The bytes the calling thread allocated (net of frees) between construction and Delta.
class AllocScope {
public:
    explicit AllocScope(MemoryPool& pool = Pool());
    int64_t Delta() const;

private:
    MemoryPool* m_pool;
    unsigned m_slot;
    int64_t m_start;
};

// One buffer shared by every user of a system, allocated on the first Acquire and freed by
// the last Release; later Acquires get the same buffer whatever size they ask.
class SharedScratch {
public:
    void* Acquire(uint32_t bytes); // null when out of memory
    void Release();
    ~SharedScratch();

private:
    void* m_buffer = nullptr;
    uint32_t m_users = 0;
};

// Notifications to whoever debugs the library: 2 a thread was made (id, name), 3 a DSP
// connection would close a loop (unit, input).
using DebugCallback = void (*)(void* system, int code, uintptr_t arg, const void* detail);

struct OsCrit;

struct GlobalState {
    LinkedListNode systemHead;              // live systems; creation inserts at the head
    MemoryPool* pool = nullptr;             // the allocator used everywhere
    int32_t initialisedSystems = 0;         // systems that finished init and are not closed
    DebugCallback debugCallback = nullptr;  // null: nobody listens
    OsCrit* diskLock = nullptr;             // serialises disk reads off the init thread
    std::atomic<bool> diskLockHeld = false; // set while such a read runs
    std::atomic<uint64_t> mixClock = 0;     // ms with 32 fraction bits, one block per pull
    std::atomic<uint32_t> lastMixTime = 0;  // multimedia-timer ms of the last pull
};

// Objects of the library live in the pool: constructed in a zeroed block, null when out of memory.
template <class T, class... Args> T* PoolNew(Args&&... args) {
    void* memory = Pool().AllocZeroed(uint32_t(sizeof(T)));
    return memory ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T> void PoolDelete(T* object) { // null is ignored
    if (!object)
        return;
    object->~T();
    Pool().Free(const_cast<void*>(static_cast<const void*>(object)));
}

} // namespace Smx
