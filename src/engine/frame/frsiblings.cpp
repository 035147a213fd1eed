// The two orders of a parent's children: the slow steps (the inline ones are in frint.h). A
// step that moves a child writes its slot, so the list and the child agree at every return.
#include "engine/frame/frint.h"

#include "base/os/win32/exe/errdump/errapi.h"

namespace {

// Inner holes up to this many beyond the children's count wait: a few frames leaving a long
// list cost no closing up each.
constexpr size_t HOLE_SLACK = 32;

} // namespace

template <int ORDER> void FrameSiblings<ORDER>::PushBackSlow(Frame* frame) {
    // Storage that would grow while a quarter of it is holes closes them instead.
    if (m_slots.size() == m_slots.capacity() && (m_holes + m_first) * 4 >= m_slots.size())
        Compact();
    frame->siblingSlot[ORDER] = uint32_t(m_slots.size());
    m_slots.push_back(frame);
    ++m_live;
}

template <int ORDER> void FrameSiblings<ORDER>::EraseSlow(Frame* frame) {
    const size_t slot = frame->siblingSlot[ORDER];
    m_slots[slot] = nullptr;
    if (--m_live == 0) {
        clear();
        return;
    }
    if (slot == m_first) {
        while (!m_slots[++m_first])
            --m_holes;
    } else if (slot + 1 == m_slots.size()) {
        m_slots.pop_back();
        while (!m_slots.back()) {
            m_slots.pop_back();
            --m_holes;
        }
    } else {
        ++m_holes;
    }
    if (m_holes + m_first > m_live + HOLE_SLACK)
        Compact();
}

template <int ORDER> Frame* FrameSiblings<ORDER>::At(size_t index) {
    ASSERTMSG(index < m_live, "index < count");
    if (m_holes)
        Compact();
    return m_slots[m_first + index];
}

template <int ORDER> size_t FrameSiblings<ORDER>::IndexOf(const Frame* frame) {
    ASSERTMSG(Contains(frame), "a child of the list");
    if (m_holes)
        Compact();
    return frame->siblingSlot[ORDER] - size_t(m_first);
}

template <int ORDER> void FrameSiblings<ORDER>::InsertAt(size_t index, Frame* frame) {
    ASSERTMSG(index <= m_live, "index <= count");
    if (index == m_live) {
        PushBack(frame);
        return;
    }
    if (m_holes)
        Compact();
    ++m_live;
    if (index == 0 && m_first > 0) {
        m_slots[--m_first] = frame;
        frame->siblingSlot[ORDER] = m_first;
        return;
    }
    m_slots.insert(m_slots.begin() + long(m_first + index), frame);
    Renumber(m_first + index);
}

template <int ORDER> void FrameSiblings<ORDER>::Assign(const std::vector<Frame*>& frames) {
    ASSERTMSG(frames.size() == m_live, "the same children");
    m_slots.assign(frames.begin(), frames.end());
    m_first = m_holes = 0;
    Renumber(0);
}

template <int ORDER> void FrameSiblings<ORDER>::Compact() {
    size_t to = 0;
    for (size_t from = m_first; from < m_slots.size(); ++from) {
        if (Frame* frame = m_slots[from])
            m_slots[to++] = frame;
    }
    m_slots.resize(to);
    m_first = m_holes = 0;
    Renumber(0);
}

template <int ORDER> void FrameSiblings<ORDER>::Renumber(size_t from) {
    for (size_t slot = from; slot < m_slots.size(); ++slot)
        m_slots[slot]->siblingSlot[ORDER] = uint32_t(slot);
}

template class FrameSiblings<FRAME_SIBLINGS_CHILD>;
template class FrameSiblings<FRAME_SIBLINGS_DEPTH>;
