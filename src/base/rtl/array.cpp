#include "base/rtl/array.h"

#include "base/rtl/exeheap.h"

#include <bit>

unsigned ArrayCalcGrowth(unsigned wanted, unsigned alloc, unsigned& chunk) {
    // Small arrays double; large ones grow by a chunk that itself doubles once the array
    // passes 16 chunks. Worked in 64 bits so huge counts cannot wrap into a small block.
    if (!alloc)
        return wanted;
    const uint64_t want = wanted;
    const uint64_t twice = 2 * uint64_t(alloc);
    if (want >= std::max<uint64_t>(twice, chunk))
        return wanted;
    if (want < chunk)
        return unsigned(std::max(want, twice));
    if (want >= uint64_t(alloc) + chunk) {
        const uint64_t rounded = (want + chunk - 1) / chunk * chunk;
        return rounded > 0xFFFFFFFFu ? wanted : unsigned(rounded);
    }
    if (want >= 16 * uint64_t(chunk) && chunk <= 0x7FFFFFFFu)
        chunk *= 2;
    const uint64_t grown = uint64_t(alloc) + chunk;
    return grown > 0xFFFFFFFFu ? wanted : unsigned(grown);
}

void* ArrayRealloc(void* old, size_t bytes) {
    if (!bytes)
        return nullptr;
    if (old) {
        if (void* same = MemRealloc(old, bytes, MEM_REALLOC_IN_PLACE, "array.cpp", 88))
            return same;
    }
    return MemAlloc(bytes, 0, "array.cpp", 88);
}

bool TBitArray::Test(unsigned bit) const {
    const unsigned word = bit / 32;
    return word < m_count && (m_data[word] >> (bit % 32) & 1);
}

void TBitArray::Set(unsigned bit) {
    const unsigned word = bit / 32;
    if (word >= m_count) {
        const unsigned old = m_count;
        SetCount(word + 1);
        Zero(old, word + 1 - old);
    }
    m_data[word] |= 1u << (bit % 32);
}

void TBitArray::ClearBit(unsigned bit) {
    const unsigned word = bit / 32;
    if (word >= m_count)
        return;
    m_data[word] &= ~(1u << (bit % 32));
    Trim();
}

void TBitArray::SetBits(unsigned first, unsigned count, unsigned value) {
    ASSERT(count <= 32);
    ASSERT((count == 8 * sizeof(value)) || !(value >> count));
    if (!count)
        return;
    const unsigned lastWord = (first + count - 1) / 32;
    if (lastWord >= m_count) {
        const unsigned old = m_count;
        SetCount(lastWord + 1);
        Zero(old, lastWord + 1 - old);
    }
    const unsigned word = first / 32;
    const unsigned shift = first % 32;
    const uint64_t mask = (count == 32 ? 0xFFFFFFFFull : (1ull << count) - 1) << shift;
    const uint64_t bits = uint64_t(value) << shift;
    m_data[word] = (m_data[word] & ~uint32_t(mask)) | uint32_t(bits);
    if (lastWord != word)
        m_data[lastWord] = (m_data[lastWord] & ~uint32_t(mask >> 32)) | uint32_t(bits >> 32);
    if (lastWord == m_count - 1)
        Trim();
}

void TBitArray::SetBytes(const void* buffer, unsigned bytes) {
    const unsigned words = unsigned((uint64_t(bytes) + 3) / 4);
    SetCount(words);
    ASSERT(Bytes() >= bytes);
    // Bit n of the stream is bit n mod 8 of byte n / 8; words are assembled little-endian.
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    for (unsigned i = 0; i < bytes; ++i) {
        if (i % 4 == 0)
            m_data[i / 4] = 0;
        m_data[i / 4] |= uint32_t(source[i]) << (8 * (i % 4));
    }
    Trim();
}

void TBitArray::Or(const TBitArray& other) {
    if (other.m_count > m_count) {
        const unsigned old = m_count;
        SetCount(other.m_count);
        Zero(old, other.m_count - old);
    }
    for (unsigned i = 0; i < other.m_count; ++i)
        m_data[i] |= other.m_data[i];
    Trim();
}

int TBitArray::FindSet(unsigned word, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (unsigned i = word; i < m_count; ++i, mask = 0xFFFFFFFFu) {
        if (const uint32_t bits = m_data[i] & mask)
            return int(i * 32 + unsigned(std::countr_zero(bits)));
    }
    return -1;
}

int TBitArray::FindClear(unsigned word, uint32_t firstWordMask) const {
    uint32_t mask = firstWordMask;
    for (unsigned i = word; i < m_count; ++i, mask = 0xFFFFFFFFu) {
        if (const uint32_t bits = ~m_data[i] & mask)
            return int(i * 32 + unsigned(std::countr_zero(bits)));
    }
    return -1;
}

void TBitArray::Trim() {
    unsigned count = m_count;
    while (count && !m_data[count - 1])
        --count;
    if (count != m_count)
        Shrink(count);
}
