// A parent's children in one order (sibling order or depth order), each child holding its own
// slot: a child leaves in constant time wherever it sits (a list destroying hundreds of rows
// first to last once paid a search and a shift for every row). A child that leaves leaves a
// hole; holes at either end go at once, inner ones when they outnumber the children, when
// the storage would grow, or when a place is asked for by number. A walk skips the holes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

struct Frame;

// Which slot of the child a list keeps: Frame::siblingSlot[order].
constexpr int FRAME_SIBLINGS_CHILD = 0;
constexpr int FRAME_SIBLINGS_DEPTH = 1;

template <int ORDER> class FrameSiblings {
public:
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Frame*;
        using difference_type = std::ptrdiff_t;
        using pointer = Frame* const*;
        using reference = Frame* const&;

        Iterator() = default;
        Iterator(Frame* const* at, Frame* const* end) : m_at(at), m_end(end) {}
        reference operator*() const { return *m_at; }
        // The first and the last slot always hold a child, so a step never leaves the range.
        Iterator& operator++() {
            do
                ++m_at;
            while (m_at != m_end && !*m_at);
            return *this;
        }
        Iterator& operator--() {
            do
                --m_at;
            while (!*m_at);
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++*this;
            return was;
        }
        Iterator operator--(int) {
            Iterator was = *this;
            --*this;
            return was;
        }
        bool operator==(const Iterator& other) const { return m_at == other.m_at; }

    private:
        Frame* const* m_at = nullptr;
        Frame* const* m_end = nullptr;
    };
    using reverse_iterator = std::reverse_iterator<Iterator>;

    // clang-format off
    Iterator begin() const          { return {Slots() + m_first, Slots() + m_slots.size()}; }
    Iterator end() const            { return {Slots() + m_slots.size(), Slots() + m_slots.size()}; }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const   { return reverse_iterator(begin()); }
    size_t   size() const           { return m_live; }
    bool     empty() const          { return m_live == 0; }
    Frame*   front() const          { return m_slots[m_first]; }
    Frame*   back() const           { return m_slots.back(); }
    Frame*   operator[](size_t index) { return At(index); }

    void     PushBack(Frame* frame);
    void     Erase(Frame* frame);                 // the frame must be in the list
    bool     Contains(const Frame* frame) const;
    Frame*   Next(const Frame* frame) const;      // null past the end or for a stranger
    Frame*   Previous(const Frame* frame) const;  // null before the start or for a stranger
    Frame*   At(size_t index);                    // the child at that place; closes the holes
    size_t   IndexOf(const Frame* frame);         // its place; the frame must be in the list
    void     InsertAt(size_t index, Frame* frame); // index up to size()
    // The place of the first child for which keep is false, the list being partitioned by it.
    template <class Keep> size_t PartitionPoint(Keep keep);
    void     Assign(const std::vector<Frame*>& frames); // the same children in a new order
    // Storage kept with a spare frame record.
    size_t   capacity() const       { return m_slots.capacity(); }
    void     clear()                { m_slots.clear(); m_first = m_holes = m_live = 0; }
    void     swap(FrameSiblings& other) {
        m_slots.swap(other.m_slots);
        std::swap(m_first, other.m_first);
        std::swap(m_holes, other.m_holes);
        std::swap(m_live, other.m_live);
    }
    // clang-format on

private:
    Frame* const* Slots() const { return m_slots.data(); }
    void PushBackSlow(Frame* frame);
    void EraseSlow(Frame* frame);
    void Compact(); // closes every hole: the children's slots count from 0 again
    void Renumber(size_t from);

    std::vector<Frame*> m_slots; // null: a hole
    uint32_t m_first = 0;        // slots before it are holes too, not counted in m_holes
    uint32_t m_holes = 0;        // holes between the first and the last child
    uint32_t m_live = 0;
};

template <int ORDER> template <class Keep> size_t FrameSiblings<ORDER>::PartitionPoint(Keep keep) {
    if (m_holes)
        Compact();
    size_t low = m_first, high = m_slots.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (keep(m_slots[mid]))
            low = mid + 1;
        else
            high = mid;
    }
    return low - m_first;
}
