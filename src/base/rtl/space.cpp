#include "base/rtl/space.h"

#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

#include <cstring>
#include <new>

using ISpace::SPACE_KEEP_BYTES;
using ISpace::SpaceNode;

namespace {

// Made on first use, so no start-up order can reach it unbuilt.
CSpacePool& SpacePool() {
    static CSpacePool s_pool;
    return s_pool;
}

} // namespace

void* SpaceAlloc(size_t bytes, bool zero) {
    return SpacePool().Alloc(bytes, zero);
}

void SpaceFree(void* buffer) {
    SpacePool().Free(buffer);
}

CSpacePool::CSpacePool() {
    m_freeQueue.SetLinkOffset(LINK_OFFSET(SpaceNode, m_priority));
    m_allNodes.SetLinkOffset(LINK_OFFSET(SpaceNode, m_hashLink));
}

CSpacePool::~CSpacePool() {
    CCritSectLock lock(m_lock);
    bool spaceReleased = BufferCount() == m_freeQueue.Count();
    ASSERT(spaceReleased);
    while (SpaceNode* node = m_allNodes.Head()) {
        m_allNodes.Remove(node);
        MemFree(node->m_buffer);
        DeleteNode(node);
    }
}

CSpacePool::SpaceNode* CSpacePool::NewNode(size_t bytes) {
    SpaceNode* node = new (MEMALLOC(sizeof(SpaceNode), 0)) SpaceNode;
    node->m_buffer = MEMALLOC(bytes, 0);
    node->m_priority.m_value = uint32_t(bytes);
    return node;
}

void CSpacePool::DeleteNode(SpaceNode* node) {
    node->~SpaceNode(); // leaves the free queue, if it is there
    MemFree(node);
}

void* CSpacePool::Alloc(size_t bytes, bool zero) {
    ASSERT(bytes > 0);
    CCritSectLock lock(m_lock);
    SpaceNode* node;
    if (m_freeQueue.Count() && bytes <= SPACE_KEEP_BYTES) {
        node = m_freeQueue.Pop();
        if (node->m_priority.m_value < bytes) {
            // The largest waiting buffer is too small: grow it rather than keep another.
            m_allNodes.Remove(node);
            ASSERTMSG(node->m_buffer, "Ptr() != NULL");
            void* buffer = MEMREALLOC(node->m_buffer, bytes, MEM_REALLOC_IN_PLACE);
            if (!buffer) {
                MemFree(node->m_buffer);
                buffer = MEMALLOC(bytes, 0);
            }
            node->m_buffer = buffer;
            node->m_priority.m_value = uint32_t(bytes);
            m_allNodes.Add(node);
        }
    } else {
        node = NewNode(bytes);
        m_allNodes.Add(node);
    }
    if (zero)
        std::memset(node->m_buffer, 0, bytes);
    return node->m_buffer;
}

void CSpacePool::Free(void* buffer) {
    CCritSectLock lock(m_lock);
    SpaceNode* space = m_allNodes.Find(ISpace::CSpaceKey(buffer));
    ASSERT(space);
    if (space->m_priority.m_value <= SPACE_KEEP_BYTES) {
        m_freeQueue.Add(space); // a second free of the same buffer asserts here
        return;
    }
    m_allNodes.Remove(space);
    MemFree(space->m_buffer);
    DeleteNode(space);
}

unsigned CSpacePool::BufferCount() const {
    CCritSectLock lock(m_lock);
    unsigned count = 0;
    for (SpaceNode* node = m_allNodes.Head(); node; node = m_allNodes.Next(node))
        ++count;
    return count;
}

unsigned CSpacePool::FreeCount() const {
    CCritSectLock lock(m_lock);
    return m_freeQueue.Count();
}
