// Intrusive hash table. Each node starts with its key (the node derives from the key type)
// and embeds a THashLink at the hash link offset; the table never owns or frees its nodes.
// Every node is on the full list (insertion order) and on the list of its slot. The slot
// count doubles while a slot collects more than four nodes, up to m_maxSlots, and never
// shrinks. A key type gives GetHash() and operator==.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

constexpr uint32_t HASH_KEY_SEED = 0x325D1EAE;

uint32_t HashKeyDword(uint32_t key); // hash of the key's four little-endian bytes
uint32_t HashKeyQword(uint64_t key); // hash of the key's eight little-endian bytes
// The same hash over a byte run, continued from `previous` so that runs can be chained.
uint32_t HashKeyBytes(const void* data, size_t bytes, uint32_t previous = HASH_KEY_SEED);

template <class T> struct THashLink {
    uint32_t m_hash = 0;
    TLink<T> m_linkToFull;
    TLink<T> m_linkToSlot;
};

// An integer or pointer key of 32 or 64 bits, hashed over its bytes.
template <class V> class THashKeyVal {
public:
    THashKeyVal() = default;
    THashKeyVal(V key) : m_key(key) {}
    uint32_t GetHash() const;
    bool operator==(const THashKeyVal& other) const { return m_key == other.m_key; }

    V m_key{};
};

// A 32-bit key that is its own hash (ids that are already well spread).
class CHashKeyDirect {
public:
    CHashKeyDirect() = default;
    CHashKeyDirect(uint32_t key) : m_key(key) {}
    uint32_t GetHash() const { return m_key; }
    bool operator==(const CHashKeyDirect& other) const { return m_key == other.m_key; }

    uint32_t m_key = 0;
};

// A wide-string key compared exactly; the node keeps the text alive.
class CHashKeyStr {
public:
    CHashKeyStr() = default;
    CHashKeyStr(const char16_t* str) : m_str(str) {}
    uint32_t GetHash() const { return StrHash(m_str); }
    bool operator==(const CHashKeyStr& other) const { return !StrCmp(m_str, other.m_str); }

    const char16_t* m_str = nullptr;
};

// A wide-string key compared with A-Z folded (name tables).
class CHashKeyStrI {
public:
    CHashKeyStrI() = default;
    CHashKeyStrI(const char16_t* str) : m_str(str) {}
    uint32_t GetHash() const { return StrHashI(m_str); }
    bool operator==(const CHashKeyStrI& other) const { return !StrCmpI(m_str, other.m_str); }

    const char16_t* m_str = nullptr;
};

template <class T, class K> class THash {
public:
    THash() = default;
    explicit THash(int hashLinkOffset) { SetLinkOffset(hashLinkOffset); }
    ~THash() { Destroy(); }
    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    void SetLinkOffset(int hashLinkOffset); // once, while empty; starts with 8 slots
    void SetSlotCount(unsigned count);      // power of two >= 2; refiles every node
    void SetMaxSlots(unsigned count) { m_maxSlots = count; }
    unsigned SlotCount() const { return m_slotListArray.Count(); }
    void Add(T* node, uint32_t hash); // at the tail of the full list and its slot
    void Add(T* node) { Add(node, static_cast<const K&>(*node).GetHash()); }
    T* Find(const K& key) const;                       // first node with the key, null when none
    T* FindNext(const T* node, const K& key) const;    // next node after node with the key
    void Link(T* node, int linkType, T* existingNode); // re-orders the full list
    void Remove(T* node);                              // leaves the table
    void Destroy();                                    // every node leaves; slots freed
    T* Head() const { return m_fullList.Head(); }      // full-list order
    T* Tail() const { return m_fullList.Tail(); }
    T* Next(const T* node) const { return m_fullList.Next(node); }
    T* Prev(const T* node) const { return m_fullList.Prev(node); }

private:
    THashLink<T>* LinkOf(const T* node) const {
        return reinterpret_cast<THashLink<T>*>(
            const_cast<char*>(reinterpret_cast<const char*>(node)) + m_hashLinkOffset);
    }
    T* FindFrom(T* node, uint32_t hash, const K& key) const;

    TList<T> m_fullList;
    int m_hashLinkOffset = LINK_OFFSET_UNINIT;
    TFixedArray<TList<T>> m_slotListArray;
    unsigned m_slotMask = 0;
    unsigned m_maxSlots = 1024;
};

// The node filed under the 8-byte key at key (both words compared), null when none.
template <class T> T* HashFindQword(const THash<T, THashKeyVal<uint64_t>>& hash, const void* key) {
    uint64_t value;
    std::memcpy(&value, key, sizeof(value));
    return hash.Find(THashKeyVal<uint64_t>(value));
}

template <class V> uint32_t THashKeyVal<V>::GetHash() const {
    static_assert(sizeof(V) == 4 || sizeof(V) == 8, "keys are 32 or 64 bits");
    uint64_t value;
    if constexpr (std::is_pointer_v<V>)
        value = reinterpret_cast<uintptr_t>(m_key);
    else
        value = uint64_t(m_key);
    if constexpr (sizeof(V) == 4)
        return HashKeyDword(uint32_t(value));
    else
        return HashKeyQword(value);
}

template <class T, class K> void THash<T, K>::SetLinkOffset(int hashLinkOffset) {
    ASSERT(!m_fullList.Head());
    ASSERT(!m_slotListArray.Count());
    ASSERT(!m_slotMask);
    m_hashLinkOffset = hashLinkOffset;
    m_fullList.SetLinkOffset(hashLinkOffset + int(offsetof(THashLink<T>, m_linkToFull)));
    SetSlotCount(8);
}

template <class T, class K> void THash<T, K>::SetSlotCount(unsigned count) {
    ASSERT(!(count & (count - 1)));
    ASSERT(count >= 2);
    ASSERT(m_hashLinkOffset != LINK_OFFSET_UNINIT);
    if (m_slotListArray.Count() == count)
        return;
    m_slotMask = count - 1;
    // Lists cannot be re-filed in place: rebuild every slot from the full list.
    m_slotListArray.Clear();
    m_slotListArray.SetCount(count);
    const int slotOffset = m_hashLinkOffset + int(offsetof(THashLink<T>, m_linkToSlot));
    for (TList<T>& slot : m_slotListArray)
        slot.SetLinkOffset(slotOffset);
    for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
        m_slotListArray[LinkOf(node)->m_hash & m_slotMask].LinkTail(node);
}

template <class T, class K> void THash<T, K>::Add(T* node, uint32_t hash) {
    ASSERT(m_hashLinkOffset != LINK_OFFSET_UNINIT);
    if (!m_slotListArray.Count())
        SetSlotCount(8);
    LinkOf(node)->m_hash = hash;
    const unsigned slotCount = m_slotMask + 1;
    if (m_maxSlots >= 2 * slotCount) {
        const TList<T>& slot = m_slotListArray[hash & m_slotMask];
        unsigned held = 0;
        for (T* other = slot.Head(); other && held < 4; other = slot.Next(other))
            ++held;
        if (held >= 4)
            SetSlotCount(2 * slotCount);
    }
    m_fullList.LinkTail(node);
    m_slotListArray[hash & m_slotMask].LinkTail(node);
}

template <class T, class K> T* THash<T, K>::FindFrom(T* node, uint32_t hash, const K& key) const {
    const TList<T>& slot = m_slotListArray[hash & m_slotMask];
    for (; node; node = slot.Next(node)) {
        if (LinkOf(node)->m_hash == hash && static_cast<const K&>(*node) == key)
            return node;
    }
    return nullptr;
}

template <class T, class K> T* THash<T, K>::Find(const K& key) const {
    if (!m_slotListArray.Count())
        return nullptr;
    const uint32_t hash = key.GetHash();
    return FindFrom(m_slotListArray[hash & m_slotMask].Head(), hash, key);
}

template <class T, class K> T* THash<T, K>::FindNext(const T* node, const K& key) const {
    ASSERT(node);
    if (!m_slotListArray.Count())
        return nullptr;
    const uint32_t hash = key.GetHash();
    return FindFrom(m_slotListArray[hash & m_slotMask].Next(node), hash, key);
}

template <class T, class K> void THash<T, K>::Link(T* node, int linkType, T* existingNode) {
    THashLink<T>& link = *LinkOf(node);
    ASSERT(link.m_linkToFull.IsLinked());
    m_fullList.Link(node, linkType, existingNode);
}

template <class T, class K> void THash<T, K>::Remove(T* node) {
    THashLink<T>* link = LinkOf(node);
    link->m_linkToFull.Unlink();
    link->m_linkToSlot.Unlink();
}

template <class T, class K> void THash<T, K>::Destroy() {
    m_slotListArray.Clear();
    m_fullList.UnlinkAll();
    m_slotMask = 0;
}
