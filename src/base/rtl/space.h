// Scratch buffers from one process-wide pool. Buffers of up to 64 KB are never handed back
// to the heap: a freed one waits in the pool, and a request takes the largest waiting
// buffer, growing it when it is too small. Larger buffers come from and go back to the
// heap each time. Every buffer must be freed before the program ends.
#pragma once

#include "base/rtl/critsect.h"
#include "base/rtl/hash.h"
#include "base/rtl/priq.h"

#include <cstddef>
#include <cstdint>

void* SpaceAlloc(size_t bytes, bool zero); // scratch buffer of at least bytes, zeroed when asked
void SpaceFree(void* buffer);              // returns a buffer that SpaceAlloc gave

namespace ISpace {

constexpr size_t SPACE_KEEP_BYTES = 65536; // buffers up to this size stay in the pool

// Key of the address table: the buffer address, hashed by its low 32 bits.
class CSpaceKey {
public:
    CSpaceKey() = default;
    CSpaceKey(void* buffer) : m_buffer(buffer) {}
    uint32_t GetHash() const { return HashKeyDword(uint32_t(uintptr_t(m_buffer))); }
    bool operator==(const CSpaceKey& other) const { return m_buffer == other.m_buffer; }

    void* m_buffer = nullptr;
};

struct SpaceNode : CSpaceKey {
    TPriority m_priority; // value: the buffer's size in bytes
    THashLink<SpaceNode> m_hashLink;
};

} // namespace ISpace

// The pool behind SpaceAlloc; one instance serves the process, tests make their own.
class CSpacePool {
public:
    CSpacePool();
    ~CSpacePool(); // every buffer must be back; frees them all
    CSpacePool(const CSpacePool&) = delete;
    CSpacePool& operator=(const CSpacePool&) = delete;

    void* Alloc(size_t bytes, bool zero); // scratch buffer of at least bytes
    void Free(void* buffer);              // a buffer of this pool
    unsigned BufferCount() const;         // buffers the pool holds, handed out or waiting
    unsigned FreeCount() const;           // buffers waiting for reuse

private:
    using SpaceNode = ISpace::SpaceNode;

    SpaceNode* NewNode(size_t bytes);
    void DeleteNode(SpaceNode* node);

    mutable CCritSect m_lock;
    TPriQueue<SpaceNode, PriOrderSize> m_freeQueue;
    THash<SpaceNode, ISpace::CSpaceKey> m_allNodes;
};
