#include "base/services/idcache.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"

namespace {

// Keeps 2 x count slots within 32 bits.
constexpr uint64_t IDCACHE_MAX_IDS = 0x40000000;

unsigned IdCacheSlotsFor(uint64_t count) {
    uint64_t slots = 2;
    while (slots < 2 * count)
        slots <<= 1;
    return unsigned(slots);
}

} // namespace

CIdCache::~CIdCache() {
    MemFree(m_slots);
}

void CIdCache::Reserve(unsigned count) {
    ASSERT(!m_count);
    ASSERT(count <= IDCACHE_MAX_IDS);
    unsigned slots = IdCacheSlotsFor(count);
    MemFree(m_slots);
    m_slots = static_cast<uint32_t*>(MEMALLOC(slots * sizeof(uint32_t), MEM_ZERO));
    m_mask = slots - 1;
}

void CIdCache::Clear() {
    MemFree(m_slots);
    m_slots = nullptr;
    m_mask = 0;
    m_count = 0;
}

bool CIdCache::Add(uint32_t id) {
    if (!id)
        return false;
    // Grows at two thirds full like AddMany, so a run of single adds never fills the table.
    if (!m_slots || (uint64_t(m_count) + 1) * 3 >= (uint64_t(m_mask) + 1) * 2) {
        if (Contains(id))
            return false;
        Rebuild(uint64_t(m_count) + 1);
    }
    return Insert(id);
}

bool CIdCache::Contains(uint32_t id) const {
    if (!id || !m_slots)
        return false;
    for (unsigned index = id & m_mask;; index = (index + 1) & m_mask) {
        if (m_slots[index] == id)
            return true;
        if (!m_slots[index])
            return false;
    }
}

void CIdCache::AddMany(unsigned count, const uint32_t ids[]) {
    ASSERT(ids || !count);
    if (!count)
        return;
    uint64_t total = uint64_t(m_count) + count;
    if (!m_slots || total * 3 >= (uint64_t(m_mask) + 1) * 2)
        Rebuild(total);
    for (unsigned i = 0; i < count; ++i)
        if (ids[i])
            Insert(ids[i]);
}

void CIdCache::Rebuild(uint64_t total) {
    ASSERT(total <= IDCACHE_MAX_IDS);
    uint32_t* oldSlots = m_slots;
    unsigned oldCount = m_slots ? m_mask + 1 : 0;
    unsigned slots = IdCacheSlotsFor(total);
    m_slots = static_cast<uint32_t*>(MEMALLOC(slots * sizeof(uint32_t), MEM_ZERO));
    m_mask = slots - 1;
    m_count = 0;
    for (unsigned i = 0; i < oldCount; ++i)
        if (oldSlots[i])
            Insert(oldSlots[i]);
    MemFree(oldSlots);
}

bool CIdCache::Insert(uint32_t id) {
    unsigned start = id & m_mask;
    unsigned index = start;
    do {
        if (m_slots[index] == id)
            return false;
        if (!m_slots[index]) {
            m_slots[index] = id;
            ++m_count;
            return true;
        }
        index = (index + 1) & m_mask;
    } while (index != start);
    ASSERT(index != start);
    return false;
}
