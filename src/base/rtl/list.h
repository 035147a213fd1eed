// Intrusive doubly linked list. A node embeds a TLink at a fixed byte offset, the link
// offset, which the list learns once; the list never owns or frees its nodes.
// A link stores its previous link and its next node; the next value of the last link is
// the list's terminator address minus the offset with bit 0 set, so a link can leave its
// list without knowing the list: the offset is recomputed from its neighbour.
#pragma once

#include "base/rtl/rtlassert.h"

#include <cstddef>
#include <cstdint>

using unsigned_ptr = uintptr_t;

constexpr int LINK_OFFSET_UNINIT = int(0xDDDDDDDDu);
constexpr int LIST_LINK_AFTER = 1;
constexpr int LIST_LINK_BEFORE = 2;

// Byte offset of a link member inside its node; nodes need not be standard-layout.
#define LINK_OFFSET(type, member)                                                                  \
    ([]() constexpr {                                                                              \
        _Pragma("GCC diagnostic push")                                                             \
            _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") constexpr int offset =        \
                int(offsetof(type, member));                                                       \
        _Pragma("GCC diagnostic pop") return offset;                                               \
    }())

// Bit 0 of a stored next-node value marks the terminator.
inline bool TermCheck(unsigned_ptr ptr) {
    return ptr & 1;
}
inline bool TermCheck(const void* ptr) {
    return reinterpret_cast<unsigned_ptr>(ptr) & 1;
}

// Every pointer stored as a node must leave bit 0 free for the terminator tag.
inline unsigned_ptr ListNodeValue(const void* ptr) {
    ASSERT(!TermCheck(ptr));
    return reinterpret_cast<unsigned_ptr>(ptr);
}

// The untyped link; TLink adds the node type. A copied link starts unlinked.
class CLinkCore {
public:
    CLinkCore() {
        ASSERT(!((unsigned_ptr)this & 3));
        Reset(0);
    }
    CLinkCore(const CLinkCore&) : CLinkCore() {}
    CLinkCore& operator=(const CLinkCore&) { return *this; }
    ~CLinkCore() { Unlink(); }

    bool IsLinked() const { return m_prevLink != this; } // in a list
    int CalcLinkOffset() const;                          // the offset of the list it is in
    void CheckLinkOffset(int linkOffset) const;          // the link is in a list of that offset
    void Unlink();                                       // leaves its list; nothing when unlinked
    void* NextNode() const;                              // null at the end
    void* PrevNode() const;                              // null at the start
    void Reset(int linkOffset);                          // unlinked, tagged with the offset

    // The link that a stored next-node value leads to.
    static CLinkCore* FromNext(unsigned_ptr next, int linkOffset) {
        return reinterpret_cast<CLinkCore*>((next & ~unsigned_ptr(1)) + linkOffset);
    }

    CLinkCore* m_prevLink;
    unsigned_ptr m_nextNode;
};

template <class T> class TLink : public CLinkCore {
public:
    T* Next() const { return static_cast<T*>(NextNode()); } // null at the end
    T* Prev() const { return static_cast<T*>(PrevNode()); } // null at the start
};

// The untyped list; TList adds the node type.
class CListCore {
public:
    CListCore() = default;
    explicit CListCore(int linkOffset) { SetLinkOffset(linkOffset); }
    CListCore(CListCore&& source) noexcept;            // takes the source's nodes
    CListCore& operator=(CListCore&& source) noexcept; // drops its own nodes, takes the source's
    CListCore(const CListCore&) = delete;
    CListCore& operator=(const CListCore&) = delete;
    ~CListCore() { UnlinkAll(); }

    int LinkOffset() const { return m_linkOffset; }
    void SetLinkOffset(int linkOffset); // only while empty
    void UnlinkAll();                   // every node leaves, tail first
    bool IsEmpty() const { return !Head(); }

protected:
    CLinkCore* LinkOf(const void* node) const {
        return reinterpret_cast<CLinkCore*>(const_cast<char*>(static_cast<const char*>(node)) +
                                            m_linkOffset);
    }
    void* Head() const { return m_terminator.NextNode(); }
    void* TailNode() const;
    void LinkNode(void* node, int linkType, void* existingNode);
    void SpliceNodes(CListCore* list, void* afterNode, void* beforeNode, int linkType,
                     void* existingNode);

    int m_linkOffset = LINK_OFFSET_UNINIT;
    CLinkCore m_terminator;
};

template <class T> class TList : public CListCore {
public:
    TList() = default;
    explicit TList(int linkOffset) : CListCore(linkOffset) {}

    T* Head() const { return static_cast<T*>(CListCore::Head()); } // null when empty
    T* Tail() const { return static_cast<T*>(TailNode()); }        // null when empty
    T* Next(const T* node) const;                                  // null after the tail
    T* Prev(const T* node) const;                                  // null before the head
    bool IsLinked(const T* node) const { return LinkOf(node)->IsLinked(); }
    void Link(T* node, int linkType, T* existingNode) { LinkNode(node, linkType, existingNode); }
    void LinkHead(T* node) { LinkNode(node, LIST_LINK_AFTER, nullptr); }
    void LinkTail(T* node) { LinkNode(node, LIST_LINK_BEFORE, nullptr); }
    void Unlink(T* node);
    // Moves the source's nodes strictly between afterNode and beforeNode (null: the source's
    // ends) after or before existingNode (null: this list's ends), in constant work.
    void Splice(TList* list, T* afterNode, T* beforeNode, int linkType, T* existingNode) {
        SpliceNodes(list, afterNode, beforeNode, linkType, existingNode);
    }
};

inline int CLinkCore::CalcLinkOffset() const {
    return int(reinterpret_cast<unsigned_ptr>(this) - (m_prevLink->m_nextNode & ~unsigned_ptr(1)));
}

inline void CLinkCore::CheckLinkOffset(int linkOffset) const {
    ASSERT(linkOffset == CalcLinkOffset());
}

inline void CLinkCore::Unlink() {
    if (!IsLinked())
        return;
    const int linkOffset = CalcLinkOffset();
    m_prevLink->m_nextNode = m_nextNode;
    FromNext(m_nextNode, linkOffset)->m_prevLink = m_prevLink;
    Reset(linkOffset);
}

inline void* CLinkCore::NextNode() const {
    return TermCheck(m_nextNode) ? nullptr : reinterpret_cast<void*>(m_nextNode);
}

inline void* CLinkCore::PrevNode() const {
    return m_prevLink->m_prevLink->NextNode();
}

inline void CLinkCore::Reset(int linkOffset) {
    m_prevLink = this;
    m_nextNode = (reinterpret_cast<unsigned_ptr>(this) - unsigned_ptr(linkOffset)) | 1;
}

inline void* CListCore::TailNode() const {
    if (m_terminator.m_prevLink == &m_terminator)
        return nullptr;
    return reinterpret_cast<char*>(m_terminator.m_prevLink) - m_linkOffset;
}

inline void CListCore::LinkNode(void* node, int linkType, void* existingNode) {
    const unsigned_ptr nodeValue = ListNodeValue(node);
    ASSERT((linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE));
    ASSERT(node != existingNode);
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    CLinkCore* link = LinkOf(node);
    link->Unlink();
    CLinkCore* existing = existingNode ? LinkOf(existingNode) : &m_terminator;
    CLinkCore* prev;
    if (linkType == LIST_LINK_AFTER) {
        existing->CheckLinkOffset(m_linkOffset);
        prev = existing;
    } else {
        prev = existing->m_prevLink;
    }
    // A neighbour outside any list would close a ring without a terminator.
    ASSERT(existing == &m_terminator || existing->IsLinked());
    CLinkCore* next = CLinkCore::FromNext(prev->m_nextNode, m_linkOffset);
    link->m_prevLink = prev;
    link->m_nextNode = prev->m_nextNode;
    prev->m_nextNode = nodeValue;
    next->m_prevLink = link;
}

template <class T> T* TList<T>::Next(const T* node) const {
    ASSERT(node);
    return static_cast<T*>(LinkOf(node)->NextNode());
}

template <class T> T* TList<T>::Prev(const T* node) const {
    ASSERT(node);
    return static_cast<T*>(LinkOf(node)->PrevNode());
}

template <class T> void TList<T>::Unlink(T* node) {
    ASSERT(node);
    LinkOf(node)->Unlink();
}
