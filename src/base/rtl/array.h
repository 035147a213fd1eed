// Arrays of the runtime: TFixedArray (allocation changes only when told an exact count),
// TArray (grows by ArrayCalcGrowth) and TBitArray (bits in 32-bit words).
// Storage comes from the program heap only. Plain elements move bytewise; elements with
// constructors are moved one by one, so lists and arrays of arrays keep their contents
// when the storage moves.
#pragma once

#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

unsigned ArrayCalcGrowth(unsigned wanted, unsigned alloc, unsigned& chunk); // new allocation
void* ArrayRealloc(void* old, size_t bytes); // in place when the heap can, else a new block

namespace IArray {

// Bytewise copy between two blocks that must not overlap.
template <class T> void CopyBytes(T* dest, const T* source, unsigned count) {
    ASSERT((dest + count <= source) || (source + count <= dest));
    std::memcpy(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
}

// Moves count elements into raw storage and ends the old ones.
template <class T> void Transfer(T* dest, T* source, unsigned count) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        CopyBytes(dest, source, count);
    } else {
        ASSERT((dest + count <= source) || (source + count <= dest));
        for (unsigned i = 0; i < count; ++i)
            new (dest + i) T(std::move(source[i]));
        for (unsigned i = count; i-- > 0;)
            source[i].~T();
    }
}

// Copies count elements into raw storage.
template <class T> void CopyConstruct(T* dest, const T* source, unsigned count) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        CopyBytes(dest, source, count);
    } else {
        ASSERT((dest + count <= source) || (source + count <= dest));
        for (unsigned i = 0; i < count; ++i)
            new (dest + i) T(source[i]);
    }
}

template <class T> void Construct(T* first, unsigned count) {
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        for (unsigned i = 0; i < count; ++i)
            new (first + i) T;
    }
}

// Ends elements last to first.
template <class T> void Destruct(T* first, unsigned count) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (unsigned i = count; i-- > 0;)
            first[i].~T();
    }
}

} // namespace IArray

template <class T> class TFixedArray {
public:
    TFixedArray() = default;
    TFixedArray(const TFixedArray& source);
    TFixedArray(TFixedArray&& source) noexcept;
    ~TFixedArray() { Clear(); }
    TFixedArray& operator=(const TFixedArray& source);
    TFixedArray& operator=(TFixedArray&& source) noexcept;

    unsigned Count() const { return m_count; }     // elements in use
    unsigned Allocated() const { return m_alloc; } // elements allocated
    T* Ptr() { return m_data; }                    // the storage, null when none
    const T* Ptr() const { return m_data; }
    T& operator[](unsigned index); // element index, index < Count()
    const T& operator[](unsigned index) const;
    T* Top(); // last element
    const T* Top() const;
    void SetAlloc(unsigned count);             // storage for exactly count; count clipped
    void SetCount(unsigned count);             // allocation grows to exactly count when short
    void Zero(unsigned index, unsigned count); // zero bytes into elements index..index+count-1
    void Clear();                              // ends every element and frees the storage

    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

protected:
    void Reallocate(unsigned alloc); // moves the kept elements when the block moves
    void ChangeCount(unsigned count);

    T* m_data = nullptr;
    unsigned m_alloc = 0;
    unsigned m_count = 0;
};

template <class T> class TArray : public TFixedArray<T> {
public:
    TArray() = default;
    TArray(const TArray& source);
    TArray(TArray&& source) noexcept;
    TArray& operator=(const TArray& source);
    TArray& operator=(TArray&& source) noexcept;

    unsigned GrowChunk() const { return m_growChunk; }
    void SetGrowChunk(unsigned chunk) { m_growChunk = chunk ? chunk : 1; }
    void Reserve(unsigned count);   // allocation at least count, by the growth rule
    void SetCount(unsigned count);  // grows by the growth rule when short
    T* Grow(unsigned count);        // count more elements; returns the first of them
    unsigned Add(const T& element); // appends; returns its index
    unsigned Append(const T* source, unsigned count); // appends copies; returns the old count
    T Pop();                                          // removes and returns the last element
    void Shrink(unsigned count);                      // count <= Count(); storage kept
    void RemoveOrdered(unsigned index);               // later elements move down by one
    void RemoveUnordered(unsigned index);             // the last element takes its place
    void Move(unsigned destIndex, unsigned sourceIndex, unsigned count); // may overlap

private:
    static constexpr unsigned DefaultChunk() { return sizeof(T) >= 256 ? 1 : 256 / sizeof(T); }

    unsigned m_growChunk = DefaultChunk();
};

// Bit n lives in word n / 32 at bit n mod 32. After any operation that can clear bits the
// array holds no trailing zero words.
class TBitArray : public TArray<uint32_t> {
public:
    bool Test(unsigned bit) const;                                // false beyond the stored words
    void Set(unsigned bit);                                       // grows with zero words as needed
    void ClearBit(unsigned bit);                                  // then trims
    void SetBits(unsigned first, unsigned count, unsigned value); // count <= 32
    void SetBytes(const void* buffer, unsigned bytes);            // replaces the content
    void Or(const TBitArray& other);                              // grows to other's size
    int FindSet(unsigned word, uint32_t firstWordMask) const;     // lowest set bit or -1
    int FindClear(unsigned word, uint32_t firstWordMask) const;   // lowest clear bit or -1
    void Trim();                                                  // drops trailing zero words
    unsigned Bytes() const { return m_count * 4; }
};

// The name other modules call ClearBit by.
inline void BitArrayClearBit(TBitArray* bits, unsigned bit) {
    bits->ClearBit(bit);
}

template <class T> TFixedArray<T>::TFixedArray(const TFixedArray& source) {
    if (!source.m_count)
        return;
    Reallocate(source.m_count);
    IArray::CopyConstruct(m_data, source.m_data, source.m_count);
    m_count = source.m_count;
}

template <class T>
TFixedArray<T>::TFixedArray(TFixedArray&& source) noexcept
    : m_data(source.m_data), m_alloc(source.m_alloc), m_count(source.m_count) {
    source.m_data = nullptr;
    source.m_alloc = 0;
    source.m_count = 0;
}

template <class T> TFixedArray<T>& TFixedArray<T>::operator=(const TFixedArray& source) {
    if (this == &source)
        return *this;
    Clear();
    if (source.m_count) {
        Reallocate(source.m_count);
        IArray::CopyConstruct(m_data, source.m_data, source.m_count);
        m_count = source.m_count;
    }
    return *this;
}

template <class T> TFixedArray<T>& TFixedArray<T>::operator=(TFixedArray&& source) noexcept {
    if (this == &source)
        return *this;
    Clear();
    std::swap(m_data, source.m_data);
    std::swap(m_alloc, source.m_alloc);
    std::swap(m_count, source.m_count);
    return *this;
}

template <class T> T& TFixedArray<T>::operator[](unsigned index) {
    ASSERT(index < m_count);
    return m_data[index];
}

template <class T> const T& TFixedArray<T>::operator[](unsigned index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

template <class T> T* TFixedArray<T>::Top() {
    ASSERT(m_count);
    return m_data + m_count - 1;
}

template <class T> const T* TFixedArray<T>::Top() const {
    ASSERT(m_count);
    return m_data + m_count - 1;
}

template <class T> void TFixedArray<T>::SetAlloc(unsigned count) {
    Reallocate(count);
}

template <class T> void TFixedArray<T>::SetCount(unsigned count) {
    if (count > m_alloc)
        Reallocate(count);
    ChangeCount(count);
}

template <class T> void TFixedArray<T>::Zero(unsigned index, unsigned count) {
    ASSERT(index + count <= m_count);
    std::memset(static_cast<void*>(m_data + index), 0, count * sizeof(T));
}

template <class T> void TFixedArray<T>::Clear() {
    IArray::Destruct(m_data, m_count);
    MemFree(m_data);
    m_data = nullptr;
    m_alloc = 0;
    m_count = 0;
}

template <class T> void TFixedArray<T>::Reallocate(unsigned alloc) {
    if (alloc == m_alloc)
        return;
    if (m_count > alloc) {
        IArray::Destruct(m_data + alloc, m_count - alloc);
        m_count = alloc;
    }
    T* data = static_cast<T*>(ArrayRealloc(m_data, size_t(alloc) * sizeof(T)));
    if (data != m_data && m_data) {
        if (data)
            IArray::Transfer(data, m_data, m_count);
        else
            IArray::Destruct(m_data, m_count);
        MemFree(m_data);
    }
    m_data = data;
    m_alloc = alloc;
}

template <class T> void TFixedArray<T>::ChangeCount(unsigned count) {
    if (count > m_count)
        IArray::Construct(m_data + m_count, count - m_count);
    else
        IArray::Destruct(m_data + count, m_count - count);
    m_count = count;
    ASSERT(m_alloc >= m_count);
}

template <class T>
TArray<T>::TArray(const TArray& source) : TFixedArray<T>(source), m_growChunk(source.m_growChunk) {}

template <class T>
TArray<T>::TArray(TArray&& source) noexcept
    : TFixedArray<T>(std::move(source)), m_growChunk(source.m_growChunk) {}

template <class T> TArray<T>& TArray<T>::operator=(const TArray& source) {
    TFixedArray<T>::operator=(source);
    m_growChunk = source.m_growChunk;
    return *this;
}

template <class T> TArray<T>& TArray<T>::operator=(TArray&& source) noexcept {
    m_growChunk = source.m_growChunk;
    TFixedArray<T>::operator=(std::move(source));
    return *this;
}

template <class T> void TArray<T>::Reserve(unsigned count) {
    if (count > this->m_alloc)
        this->Reallocate(ArrayCalcGrowth(count, this->m_alloc, m_growChunk));
}

template <class T> void TArray<T>::SetCount(unsigned count) {
    Reserve(count);
    this->ChangeCount(count);
}

template <class T> T* TArray<T>::Grow(unsigned count) {
    const unsigned first = this->m_count;
    SetCount(first + count);
    return this->m_data + first;
}

template <class T> unsigned TArray<T>::Add(const T& element) {
    const unsigned index = this->m_count;
    if (index < this->m_alloc) {
        new (this->m_data + index) T(element);
    } else {
        // The element may live in this array's storage, which growth can move.
        T copy(element);
        Reserve(index + 1);
        new (this->m_data + index) T(std::move(copy));
    }
    this->m_count = index + 1;
    return index;
}

template <class T> unsigned TArray<T>::Append(const T* source, unsigned count) {
    const unsigned oldCount = this->m_count;
    if (!count)
        return oldCount;
    const bool inside = source >= this->m_data && source < this->m_data + oldCount;
    const unsigned sourceIndex = inside ? unsigned(source - this->m_data) : 0;
    Reserve(oldCount + count);
    if (inside)
        source = this->m_data + sourceIndex;
    IArray::CopyConstruct(this->m_data + oldCount, source, count);
    this->m_count = oldCount + count;
    return oldCount;
}

template <class T> T TArray<T>::Pop() {
    ASSERT(this->m_count);
    T value(std::move(this->m_data[this->m_count - 1]));
    this->ChangeCount(this->m_count - 1);
    return value;
}

template <class T> void TArray<T>::Shrink(unsigned count) {
    ASSERT(count <= this->m_count);
    this->ChangeCount(count);
}

template <class T> void TArray<T>::RemoveOrdered(unsigned index) {
    ASSERT(index < this->m_count);
    T* data = this->m_data;
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + 1),
                     (this->m_count - index - 1) * sizeof(T));
    } else {
        for (unsigned i = index + 1; i < this->m_count; ++i)
            data[i - 1] = std::move(data[i]);
    }
    this->ChangeCount(this->m_count - 1);
}

template <class T> void TArray<T>::RemoveUnordered(unsigned index) {
    ASSERT(index < this->m_count);
    const unsigned last = this->m_count - 1;
    if (index != last)
        this->m_data[index] = std::move(this->m_data[last]);
    this->ChangeCount(last);
}

template <class T> void TArray<T>::Move(unsigned destIndex, unsigned sourceIndex, unsigned count) {
    ASSERT(destIndex + count <= this->m_count);
    ASSERT(sourceIndex + count <= this->m_count);
    const unsigned distance =
        destIndex > sourceIndex ? destIndex - sourceIndex : sourceIndex - destIndex;
    const unsigned overlap = distance < count ? count - distance : 0;
    ASSERT(overlap <= count);
    T* dest = this->m_data + destIndex;
    T* source = this->m_data + sourceIndex;
    if constexpr (std::is_trivially_copyable_v<T>) {
        std::memmove(static_cast<void*>(dest), static_cast<const void*>(source), count * sizeof(T));
    } else if (destIndex < sourceIndex) {
        std::move(source, source + count, dest);
    } else if (destIndex > sourceIndex) {
        std::move_backward(source, source + count, dest + count);
    }
}
