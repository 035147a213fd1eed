// A set of 32-bit ids in an open-addressed table. 0 marks an empty slot, so 0 is never
// an id: adding it is refused and it is never contained.
#pragma once

#include <cstdint>

class CIdCache {
public:
    CIdCache() = default;
    ~CIdCache();
    CIdCache(const CIdCache&) = delete;
    CIdCache& operator=(const CIdCache&) = delete;

    void Reserve(unsigned count);                       // room for count ids; only while empty
    void Clear();                                       // forgets every id and frees the table
    bool Add(uint32_t id);                              // true when the id was not there yet
    bool Contains(uint32_t id) const;                   // true when the id is in the set
    void AddMany(unsigned count, const uint32_t ids[]); // adds a batch, growing once for all of it
    unsigned Count() const { return m_count; }          // ids in the set

private:
    void Rebuild(uint64_t total);
    bool Insert(uint32_t id);

    unsigned m_count = 0;
    unsigned m_mask = 0;
    uint32_t* m_slots = nullptr;
};
