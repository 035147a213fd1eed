#include "external/smx/src/smx_memory.h"

#include "platform/os/osthread.h"

#include <cstdlib>
#include <cstring>

namespace Smx {

namespace {

void* StandardAlloc(uint32_t bytes, uint32_t) {
    return std::malloc(bytes);
}

void* StandardRealloc(void* block, uint32_t bytes, uint32_t) {
    return std::realloc(block, bytes);
}

void StandardFree(uint32_t, void* block) {
    std::free(block);
}

// Header words: requested size, two reserved words, allocating slot (0 once freed).
uint32_t* HeaderOf(void* block) {
    return reinterpret_cast<uint32_t*>(static_cast<char*>(block) - MEMORY_HEADER_BYTES);
}

void* UserPart(void* header) {
    return static_cast<char*>(header) + MEMORY_HEADER_BYTES;
}

void FillHeader(void* header, uint32_t bytes, unsigned slot) {
    uint32_t* words = static_cast<uint32_t*>(header);
    words[0] = bytes;
    words[1] = 0;
    words[2] = 0;
    words[3] = slot;
}

// A request whose header would wrap the 32-bit size can never be served.
bool Fits(uint32_t bytes) {
    return bytes <= UINT32_MAX - MEMORY_HEADER_BYTES;
}

} // namespace

void MemoryPool::SetCallbacks(MemoryAllocCallback alloc, MemoryReallocCallback realloc,
                              MemoryFreeCallback free) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_alloc = alloc ? alloc : StandardAlloc;
    m_realloc = realloc ? realloc : StandardRealloc;
    m_free = free ? free : StandardFree;
}

void MemoryPool::Charge(unsigned slot, int64_t bytes) {
    m_currentBytes += bytes;
    if (slot >= 1 && slot <= MEMORY_THREAD_SLOTS)
        m_slotBytes[slot - 1].fetch_add(bytes, std::memory_order_relaxed);
    if (m_currentBytes > m_peakBytes)
        m_peakBytes = m_currentBytes;
}

void* MemoryPool::AllocLocked(uint32_t bytes, bool zeroed) {
    if (!Fits(bytes))
        return nullptr;
    void* header = m_alloc(bytes + MEMORY_HEADER_BYTES, 0);
    if (!header)
        return nullptr;
    const unsigned slot = ThreadSlotLocked(0);
    FillHeader(header, bytes, slot);
    Charge(slot, bytes);
    if (zeroed)
        std::memset(UserPart(header), 0, bytes);
    return UserPart(header);
}

void* MemoryPool::Alloc(uint32_t bytes, uint32_t, const char*, int) {
    std::lock_guard<std::mutex> guard(m_lock);
    return AllocLocked(bytes, false);
}

void* MemoryPool::AllocZeroed(uint32_t bytes, uint32_t, const char*, int) {
    std::lock_guard<std::mutex> guard(m_lock);
    return AllocLocked(bytes, true);
}

void* MemoryPool::Realloc(void* block, uint32_t bytes, uint32_t, const char*, int) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!block)
        return AllocLocked(bytes, false);
    if (!Fits(bytes))
        return nullptr;
    uint32_t* old = HeaderOf(block);
    const uint32_t oldBytes = old[0];
    const unsigned oldSlot = old[3];
    void* header = m_realloc(old, bytes + MEMORY_HEADER_BYTES, 0);
    if (!header)
        return nullptr; // counters untouched: the old block is still live
    Charge(oldSlot, -int64_t(oldBytes));
    const unsigned slot = ThreadSlotLocked(0);
    FillHeader(header, bytes, slot);
    Charge(slot, bytes);
    return UserPart(header);
}

void MemoryPool::Free(void* block, uint32_t, const char*, int) {
    std::lock_guard<std::mutex> guard(m_lock);
    uint32_t* header = HeaderOf(block);
    m_currentBytes -= header[0];
    if (header[3] >= 1 && header[3] <= MEMORY_THREAD_SLOTS)
        m_slotBytes[header[3] - 1].fetch_sub(header[0], std::memory_order_relaxed);
    header[3] = 0;
    m_free(0, header);
}

unsigned MemoryPool::ThreadSlotLocked(uint32_t threadId) {
    if (!threadId)
        threadId = OsThreadCurrentSystemId();
    unsigned freeSlot = 0;
    for (unsigned slot = 1; slot < MEMORY_THREAD_SLOTS; ++slot) {
        if (m_slotThread[slot - 1] == threadId)
            return slot;
        if (!freeSlot && !m_slotThread[slot - 1])
            freeSlot = slot;
    }
    if (!freeSlot)
        return MEMORY_THREAD_SLOTS;
    m_slotThread[freeSlot - 1] = threadId;
    m_slotBytes[freeSlot - 1].store(0, std::memory_order_relaxed);
    return freeSlot;
}

unsigned MemoryPool::ThreadSlot(uint32_t threadId) {
    std::lock_guard<std::mutex> guard(m_lock);
    return ThreadSlotLocked(threadId);
}

void MemoryPool::ReleaseThreadSlot(uint32_t threadId) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (unsigned slot = 1; slot < MEMORY_THREAD_SLOTS; ++slot) {
        if (m_slotThread[slot - 1] != threadId)
            continue;
        m_slotThread[slot - 1] = 0;
        m_slotBytes[slot - 1].store(0, std::memory_order_relaxed);
        return;
    }
}

int64_t MemoryPool::SlotBytes(unsigned slot) const {
    if (slot < 1 || slot > MEMORY_THREAD_SLOTS)
        return 0;
    return m_slotBytes[slot - 1].load(std::memory_order_relaxed);
}

int64_t MemoryPool::CurrentBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_currentBytes;
}

int64_t MemoryPool::PeakBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_peakBytes;
}

uint32_t MemoryPool::SlotThreadId(unsigned slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (slot < 1 || slot >= MEMORY_THREAD_SLOTS)
        return 0;
    return m_slotThread[slot - 1];
}

AllocScope::AllocScope(MemoryPool& pool)
    : m_pool(&pool), m_slot(pool.ThreadSlot()), m_start(pool.SlotBytes(m_slot)) {}

int64_t AllocScope::Delta() const {
    return m_pool->SlotBytes(m_slot) - m_start;
}

void* SharedScratch::Acquire(uint32_t bytes) {
    if (!m_buffer) {
        m_buffer = Pool().Alloc(bytes);
        if (!m_buffer)
            return nullptr;
    }
    ++m_users;
    return m_buffer;
}

void SharedScratch::Release() {
    if (!m_users)
        return;
    if (--m_users)
        return;
    Pool().Free(m_buffer);
    m_buffer = nullptr;
}

SharedScratch::~SharedScratch() {
    if (m_buffer)
        Pool().Free(m_buffer);
}

GlobalState& Global() {
    static MemoryPool s_pool;
    static GlobalState s_global;
    static std::once_flag s_filled;
    std::call_once(s_filled, [] {
        s_pool.SetCallbacks(nullptr, nullptr, nullptr);
        s_global.pool = &s_pool;
    });
    return s_global;
}

MemoryPool& Pool() {
    return *Global().pool;
}

} // namespace Smx
