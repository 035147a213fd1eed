// Pool of equal-sized elements carved from blocks of the program heap. Blocks grow from
// max(1, 256 / size) to max(512, 32768 / size) elements, doubling each time; memory goes
// back to the heap only at FreeAll (or when the pool itself is destroyed).
#pragma once

#include <cstddef>

class TBlockPool {
public:
    TBlockPool() = default;
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;
    ~TBlockPool() { FreeAll(); }

    void* Alloc(unsigned elementSize,
                const char* tag); // same size every call; tag names the heap blocks
    void Free(void* element);     // back on the free list; null is ignored
    void FreeAll();               // every block back to the heap
    unsigned BlockElements() const { return m_blockElements; } // elements in the last block

private:
    void AddBlock(const char* tag);

    void* m_freeList = nullptr;  // each free element's first word links the next
    void* m_blockList = nullptr; // each block's first word links the previous block
    unsigned m_blockElements = 0;
    unsigned m_elementSize = 0; // as asked by the caller; 0 until the first block
};
