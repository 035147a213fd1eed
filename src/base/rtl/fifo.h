// First-in first-out ring of pointers. Storage is one block used as a ring from the head;
// it grows (at least doubling, or by the growth step when one is set; 64 slots at first)
// and never shrinks until Clear. The queue never owns the objects it holds.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/mem.h"

template <class T> class TFifo;

template <class T> class TFifo<T*> {
public:
    TFifo() = default;
    ~TFifo() { Clear(); }
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    unsigned Count() const { return m_count; }         // pointers held
    unsigned Allocated() const { return m_alloc; }     // slots of storage
    void SetGrowth(unsigned step) { m_growth = step; } // 0: double
    // Storage for at least alloc slots (by the growth rule), the held run moved to the new
    // block in queue order, then count pointers held: new slots at the tail hold null.
    void SetAllocCount(unsigned alloc, unsigned count);
    void Add(T* value);              // at the tail
    T* Pop();                        // the head, removed; null when empty
    T* Peek() const;                 // the head, kept; null when empty
    T* operator[](unsigned i) const; // i-th from the head, i < Count()
    void Clear();                    // empty, storage freed

private:
    unsigned Slot(unsigned i) const { return (m_head + i) % m_alloc; }

    T** m_data = nullptr;
    unsigned m_alloc = 0;
    unsigned m_head = 0;
    unsigned m_count = 0;
    unsigned m_growth = 0;
};

template <class T> void TFifo<T*>::SetAllocCount(unsigned alloc, unsigned count) {
    if (alloc > m_alloc) {
        unsigned grown = m_growth ? m_alloc + m_growth : (m_alloc ? 2 * m_alloc : 64);
        if (grown < alloc)
            grown = alloc;
        T** data = static_cast<T**>(MemNew(size_t(grown) * sizeof(T*)));
        for (unsigned i = 0; i < m_count; ++i)
            data[i] = m_data[Slot(i)];
        MemDelete(m_data);
        m_data = data;
        m_alloc = grown;
        m_head = 0;
    }
    ASSERT(count <= m_alloc);
    for (unsigned i = m_count; i < count; ++i)
        m_data[Slot(i)] = nullptr;
    m_count = count;
}

template <class T> void TFifo<T*>::Add(T* value) {
    SetAllocCount(m_count + 1, m_count + 1);
    m_data[Slot(m_count - 1)] = value;
}

template <class T> T* TFifo<T*>::Pop() {
    if (!m_count)
        return nullptr;
    T* value = m_data[m_head];
    m_head = (m_head + 1) % m_alloc;
    --m_count;
    return value;
}

template <class T> T* TFifo<T*>::Peek() const {
    return m_count ? m_data[m_head] : nullptr;
}

template <class T> T* TFifo<T*>::operator[](unsigned i) const {
    ASSERT(i < m_count);
    return m_data[Slot(i)];
}

template <class T> void TFifo<T*>::Clear() {
    MemDelete(m_data);
    m_data = nullptr;
    m_alloc = m_head = m_count = 0;
}
