// A ring of members that share one owner. A lone member points to itself and has no owner;
// a destroyed member leaves its ring.
#pragma once

#include "base/rtl/rtlassert.h"

template <class T> class TOwnerRing {
public:
    TOwnerRing() : m_prev(this), m_next(this), m_owner(nullptr) {}
    TOwnerRing(const TOwnerRing&) = delete;
    TOwnerRing& operator=(const TOwnerRing&) = delete;
    ~TOwnerRing() { Unlink(); }

    bool IsLone() const { return m_next == this; }
    T* Owner() const { return m_owner; }
    TOwnerRing* Next() const { return m_next; }
    TOwnerRing* Prev() const { return m_prev; }
    void Link(TOwnerRing* member); // a lone member joins member's ring and its owner
    void Unlink();                 // this member alone leaves, its owner cleared
    void UnlinkAll();              // every member becomes lone with no owner
    void SetOwner(T* owner);       // the owner of every member

private:
    TOwnerRing* m_prev;
    TOwnerRing* m_next;
    T* m_owner;
};

template <class T> void TOwnerRing<T>::Link(TOwnerRing* member) {
    ASSERT(member);
    ASSERT(IsLone());
    if (member == this)
        return;
    m_prev = member;
    m_next = member->m_next;
    member->m_next->m_prev = this;
    member->m_next = this;
    m_owner = member->m_owner;
}

template <class T> void TOwnerRing<T>::Unlink() {
    m_prev->m_next = m_next;
    m_next->m_prev = m_prev;
    m_prev = this;
    m_next = this;
    m_owner = nullptr;
}

template <class T> void TOwnerRing<T>::UnlinkAll() {
    TOwnerRing* member = this;
    do {
        TOwnerRing* next = member->m_next;
        member->m_prev = member;
        member->m_next = member;
        member->m_owner = nullptr;
        member = next;
    } while (member != this);
}

template <class T> void TOwnerRing<T>::SetOwner(T* owner) {
    TOwnerRing* member = this;
    do {
        member->m_owner = owner;
        member = member->m_next;
    } while (member != this);
}
