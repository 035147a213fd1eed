// Intrusive binary heap of node pointers. Each node embeds a priority (a TPriorityLink with
// its value) at the queue's link offset; element 0 is the top and the children of i are
// 2i + 1 and 2i + 2. The order belongs to the queue: Order::Before(a, b) is true when a
// must come out before b. A node moves above another only when strictly before it, so
// equal priorities keep first-in order as far as the heap shape allows.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <cstdint>

class CPriQueueCore {
public:
    // Drops the entry at a heap index whose node has already cleared its own link.
    virtual void DetachAt(uint32_t heapIndex) = 0;

protected:
    ~CPriQueueCore() = default;
};

// Queue bookkeeping inside a node. Destroying a queued node takes it out of its queue.
class TPriorityLink {
public:
    TPriorityLink() = default;
    TPriorityLink(const TPriorityLink&) {} // a copy is not queued
    TPriorityLink& operator=(const TPriorityLink&) { return *this; }
    virtual ~TPriorityLink() {
        if (CPriQueueCore* queue = m_ownerQueue) {
            m_ownerQueue = nullptr;
            queue->DetachAt(m_heapIndex);
        }
    }

    bool IsLinked() const { return m_ownerQueue != nullptr; } // in a queue

    CPriQueueCore* m_ownerQueue = nullptr;
    uint32_t m_heapIndex = 0;
};

// The usual priority: a 32-bit value.
class TPriority : public TPriorityLink {
public:
    uint32_t m_value = 0;
};

// Earliest first; values compare by signed 32-bit difference, so they may wrap.
struct PriOrderTime {
    static bool Before(const TPriority& a, const TPriority& b) {
        return int32_t(a.m_value - b.m_value) < 0;
    }
};

// Largest first, unsigned.
struct PriOrderSize {
    static bool Before(const TPriority& a, const TPriority& b) { return a.m_value > b.m_value; }
};

template <class T, class Order = PriOrderTime, class P = TPriority>
class TPriQueue : public CPriQueueCore {
public:
    TPriQueue() = default;
    explicit TPriQueue(int linkOffset) { SetLinkOffset(linkOffset); }
    TPriQueue(const TPriQueue&) = delete;
    TPriQueue& operator=(const TPriQueue&) = delete;
    ~TPriQueue() { Clear(); }

    void SetLinkOffset(int linkOffset); // once
    void SetGrowChunk(unsigned chunk) { m_heap.SetGrowChunk(chunk); }
    unsigned Count() const { return m_heap.Count(); }
    T* operator[](unsigned index) const { return m_heap[index]; } // heap order
    P* Priority(const T* node) const;                             // the node's priority record
    void Add(T* node);                                            // not queued yet
    T* Remove(unsigned index); // takes the node at a heap index out
    T* RemoveAt(unsigned index) { return Remove(index); }
    P* GetLink(const T* node) const { return Priority(node); }
    void Unlink(T* node); // takes the node out when it is in this queue
    T* Top() const { return m_heap.Count() ? m_heap[0] : nullptr; }
    T* Pop() { return m_heap.Count() ? Remove(0) : nullptr; }
    void Clear(); // every node leaves; nothing is freed
    void DetachAt(uint32_t heapIndex) override { Detach(heapIndex); }

private:
    bool Before(const T* a, const T* b) const { return Order::Before(*Priority(a), *Priority(b)); }
    void Detach(unsigned index);
    void SetNodeIndex(T* node, unsigned index); // the node goes to a heap index, its link follows
    void ClearNodeLink(T* node);                // the link says "in no queue"
    void SiftUp(T* node, unsigned index);
    void SiftDown(T* node, unsigned index);

    int m_linkOffset = LINK_OFFSET_UNINIT;
    TArray<T*> m_heap;
};

template <class T, class Order, class P>
void TPriQueue<T, Order, P>::SetLinkOffset(int linkOffset) {
    ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
    m_linkOffset = linkOffset;
}

template <class T, class Order, class P> P* TPriQueue<T, Order, P>::Priority(const T* node) const {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    return reinterpret_cast<P*>(const_cast<char*>(reinterpret_cast<const char*>(node)) +
                                m_linkOffset);
}

template <class T, class Order, class P> void TPriQueue<T, Order, P>::Add(T* node) {
    P* priority = Priority(node);
    ASSERT(!priority->IsLinked());
    const unsigned index = m_heap.Add(node);
    priority->m_ownerQueue = this;
    SiftUp(node, index);
}

template <class T, class Order, class P> T* TPriQueue<T, Order, P>::Remove(unsigned index) {
    ASSERT(index < m_heap.Count());
    T* node = m_heap[index];
    ClearNodeLink(node);
    Detach(index);
    return node;
}

template <class T, class Order, class P> void TPriQueue<T, Order, P>::Detach(unsigned index) {
    ASSERT(index < m_heap.Count());
    T* last = m_heap.Pop();
    if (index == m_heap.Count())
        return;
    if (index && Before(last, m_heap[(index - 1) / 2]))
        SiftUp(last, index);
    else
        SiftDown(last, index);
}

template <class T, class Order, class P> void TPriQueue<T, Order, P>::Unlink(T* node) {
    P* priority = Priority(node);
    if (priority->m_ownerQueue == this)
        Remove(priority->m_heapIndex);
}

template <class T, class Order, class P> void TPriQueue<T, Order, P>::Clear() {
    for (T* node : m_heap)
        ClearNodeLink(node);
    m_heap.Clear();
}

template <class T, class Order, class P>
void TPriQueue<T, Order, P>::SetNodeIndex(T* node, unsigned index) {
    m_heap[index] = node;
    P* priority = Priority(node);
    priority->m_ownerQueue = this;
    priority->m_heapIndex = index;
}

template <class T, class Order, class P> void TPriQueue<T, Order, P>::ClearNodeLink(T* node) {
    P* priority = Priority(node);
    priority->m_ownerQueue = nullptr;
    priority->m_heapIndex = 0;
}

template <class T, class Order, class P>
void TPriQueue<T, Order, P>::SiftUp(T* node, unsigned index) {
    while (index) {
        const unsigned parent = (index - 1) / 2;
        if (!Before(node, m_heap[parent]))
            break;
        SetNodeIndex(m_heap[parent], index);
        index = parent;
    }
    SetNodeIndex(node, index);
}

template <class T, class Order, class P>
void TPriQueue<T, Order, P>::SiftDown(T* node, unsigned index) {
    const unsigned count = m_heap.Count();
    for (;;) {
        const unsigned left = 2 * index + 1;
        if (left >= count)
            break;
        unsigned better = left;
        if (left + 1 < count && Before(m_heap[left + 1], m_heap[left]))
            better = left + 1;
        // The better child rises unless the moving node comes strictly before it.
        if (Before(node, m_heap[better]))
            break;
        SetNodeIndex(m_heap[better], index);
        index = better;
    }
    SetNodeIndex(node, index);
}
