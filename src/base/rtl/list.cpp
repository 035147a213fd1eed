#include "base/rtl/list.h"

CListCore::CListCore(CListCore&& source) noexcept : m_linkOffset(source.m_linkOffset) {
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        return;
    m_terminator.Reset(m_linkOffset);
    SpliceNodes(&source, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

CListCore& CListCore::operator=(CListCore&& source) noexcept {
    if (this == &source)
        return *this;
    UnlinkAll();
    SetLinkOffset(source.m_linkOffset);
    if (m_linkOffset != LINK_OFFSET_UNINIT)
        SpliceNodes(&source, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    return *this;
}

void CListCore::SetLinkOffset(int linkOffset) {
    ASSERT(!Head());
    m_linkOffset = linkOffset;
    m_terminator.Reset(linkOffset == LINK_OFFSET_UNINIT ? 0 : linkOffset);
}

void CListCore::UnlinkAll() {
    if (m_linkOffset == LINK_OFFSET_UNINIT)
        return;
    CLinkCore* link = m_terminator.m_prevLink;
    while (link != &m_terminator) {
        CLinkCore* prev = link->m_prevLink;
        link->Reset(m_linkOffset);
        link = prev;
    }
    m_terminator.Reset(m_linkOffset);
}

void CListCore::SpliceNodes(CListCore* list, void* afterNode, void* beforeNode, int linkType,
                            void* existingNode) {
    ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
    ASSERT(m_linkOffset == list->m_linkOffset);
    CLinkCore* sourceTerminator = &list->m_terminator;
    ASSERT(sourceTerminator != &m_terminator);

    CLinkCore* afterLink = afterNode ? LinkOf(afterNode) : sourceTerminator;
    CLinkCore* beforeLink = beforeNode ? LinkOf(beforeNode) : sourceTerminator;
    if (beforeLink->m_prevLink == afterLink)
        return;

    CLinkCore* existing = existingNode ? LinkOf(existingNode) : &m_terminator;
    CLinkCore* prev = nullptr;
    switch (linkType) {
    case LIST_LINK_AFTER:
        prev = existing;
        break;
    case LIST_LINK_BEFORE:
        prev = existing->m_prevLink;
        break;
    default:
        FATAL("No valid case for switch variable 'linkType'");
    }

    CLinkCore* firstLink = CLinkCore::FromNext(afterLink->m_nextNode, m_linkOffset);
    ASSERT(firstLink != beforeLink);
    void* firstNode = afterLink->NextNode();
    ASSERT(firstNode);
    CLinkCore* lastLink = beforeLink->m_prevLink;
    const unsigned_ptr lastNextNode = lastLink->m_nextNode;
    ASSERT(lastNextNode);

    // Close the gap in the source, then hang the run between prev and its successor.
    afterLink->m_nextNode = lastNextNode;
    beforeLink->m_prevLink = afterLink;

    const unsigned_ptr prevNext = prev->m_nextNode;
    CLinkCore* next = CLinkCore::FromNext(prevNext, m_linkOffset);
    firstLink->m_prevLink = prev;
    prev->m_nextNode = reinterpret_cast<unsigned_ptr>(firstNode);
    lastLink->m_nextNode = prevNext;
    next->m_prevLink = lastLink;
}
