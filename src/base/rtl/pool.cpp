#include "base/rtl/pool.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <cstdint>

namespace {

// The block header keeps elements 16-byte aligned, as the heap's own blocks are.
constexpr size_t BLOCK_HEADER = 16;

// An element must hold the free-list link; pointers here are 64 bits.
size_t Stride(unsigned elementSize) {
    const size_t bytes = std::max<size_t>(elementSize, sizeof(void*));
    return (bytes + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

void*& NextOf(void* p) {
    return *static_cast<void**>(p);
}

} // namespace

void TBlockPool::AddBlock(const char* tag) {
    const unsigned lo = std::max(1u, 256 / m_elementSize);
    const unsigned hi = std::max(512u, 32768 / m_elementSize);
    m_blockElements = std::clamp(2 * m_blockElements, lo, hi);

    const size_t stride = Stride(m_elementSize);
    char* block = static_cast<char*>(MemAlloc(BLOCK_HEADER + m_blockElements * stride, 0, tag, 0));
    NextOf(block) = m_blockList;
    m_blockList = block;
    // Pushed in address order, so the last element becomes the head.
    char* element = block + BLOCK_HEADER;
    for (unsigned i = 0; i < m_blockElements; ++i, element += stride) {
        NextOf(element) = m_freeList;
        m_freeList = element;
    }
}

void* TBlockPool::Alloc(unsigned elementSize, const char* tag) {
    ASSERT(elementSize);
    if (!m_elementSize)
        m_elementSize = elementSize;
    ASSERT(elementSize == m_elementSize);
    if (!m_freeList)
        AddBlock(tag);
    void* element = m_freeList;
    m_freeList = NextOf(element);
    return element;
}

void TBlockPool::Free(void* element) {
    if (!element)
        return;
    NextOf(element) = m_freeList;
    m_freeList = element;
}

void TBlockPool::FreeAll() {
    while (m_blockList) {
        void* previous = NextOf(m_blockList);
        MemFree(m_blockList);
        m_blockList = previous;
    }
    m_freeList = nullptr;
    m_blockElements = 0;
    m_elementSize = 0;
}
