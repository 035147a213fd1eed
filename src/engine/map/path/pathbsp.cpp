// The segment intersection tree: each incoming wall is run through the walls already in its
// plane, which say where it must be cut and which stretches of it they already cover; then
// the trimmed wall is stored in every empty slot it reached.
#include <algorithm>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/path/pathbuild.h"

namespace IPath {

namespace {

Point Lerp(const Point& s, const Point& v, double t) {
    return {s.x + t * v.x, s.y + t * v.y};
}

} // namespace

// A cross product whose sign tells the side of the segment's line p lies on, with zero on the
// line. For a wall from (0, 0) with vector (0, -10), the point (5, -3) gives 50.
double SideOf(const Point& p, const IBuild::Segment& seg) {
    return (p.y - seg.upper.y) * seg.vector.x - (p.x - seg.upper.x) * seg.vector.y;
}

CSegmentBsp::CSegmentBsp() : m_ranges(LINK_OFFSET(RangeEntry, link)) {
    m_stack.SetGrowChunk(64);
    m_emptySlots.SetGrowChunk(64);
    m_cuts.SetGrowChunk(16);
}

void CSegmentBsp::Create(uint32_t mapIndex) {
    Destroy();
    m_mapIndex = mapIndex;
}

void CSegmentBsp::Destroy() {
    ClearCoveredRanges();
    m_stack.Shrink(0);
    if (m_root)
        m_stack.Add(m_root);
    while (m_stack.Count()) {
        // Both children are pushed before their node is freed, since its links are gone
        // afterwards.
        BspNode* node = m_stack.Pop();
        if (node->right)
            m_stack.Add(node->right);
        if (node->left)
            m_stack.Add(node->left);
        m_nodePool.Free(node);
    }
    m_root = nullptr;
    m_nodeCount = 0;
    m_nodePool.FreeAll();
    m_rangePool.FreeAll();
    m_stack.Clear();
    m_emptySlots.Clear();
    m_cuts.Clear();
}

BspNode* CSegmentBsp::NewNode(const IBuild::Segment& segment) {
    BspNode* node = new (m_nodePool.Alloc(sizeof(BspNode), "IPath::BspNode")) BspNode;
    node->upper = segment.upper;
    node->lower = segment.lower;
    node->vector = segment.vector;
    node->portal = segment.portalIndex != NO_PORTAL;
    ++m_nodeCount;
    return node;
}

void CSegmentBsp::ClearCoveredRanges() {
    while (RangeEntry* range = m_ranges.Head()) {
        m_ranges.Unlink(range);
        range->~RangeEntry();
        m_rangePool.Free(range);
    }
}

// Keeps the list sorted with gaps between ranges. With 0.1 to 0.3 and 0.6 to 0.8 stored, adding
// 0.3 to 0.5 swallows the first and links 0.1 to 0.5 before the second.
void CSegmentBsp::AddCoveredRange(double t0, double t1) {
    RangeEntry* range = m_ranges.Head();
    while (range && range->t1 < t0)
        range = m_ranges.Next(range);
    // Absorb every range that overlaps or touches the growing one.
    while (range && !(range->t0 > t1)) {
        t0 = std::min(t0, range->t0);
        t1 = std::max(t1, range->t1);
        RangeEntry* next = m_ranges.Next(range);
        m_ranges.Unlink(range);
        range->~RangeEntry();
        m_rangePool.Free(range);
        range = next;
    }
    RangeEntry* added = new (m_rangePool.Alloc(sizeof(RangeEntry), "IPath::RangeEntry")) RangeEntry;
    added->t0 = t0;
    added->t1 = t1;
    if (range)
        m_ranges.Link(added, LIST_LINK_BEFORE, range);
    else
        m_ranges.LinkTail(added);
}

// A filled slot is queued for the walk; an empty one is remembered by address so that Insert can
// hang a node there.
void CSegmentBsp::Visit(BspNode** slot) {
    if (*slot)
        m_stack.Add(*slot);
    else
        m_emptySlots.Add(slot);
}

// One stored node against the incoming segment: its cuts and covered stretch, then which
// children the segment reaches.
void CSegmentBsp::Look(BspNode* node, const IBuild::Segment& s) {
    const Point& v = s.vector;
    const Point& n = node->upper;
    const Point& m = node->lower;
    const Point& w = node->vector;
    const IBuild::Segment stored = {n, m, w};
    const double cross = v.x * w.y - v.y * w.x;
    if (cross == 0) {
        if ((m.x - s.upper.x) * v.y == (m.y - s.upper.y) * v.x) {
            // Entries 0 and 1 are the incoming segment's own ends: Insert adds them first and
            // sorts after the walk. An end that meets a stored end is no new vertex.
            if (s.upper == n || s.upper == m)
                m_cuts[0].newVertex = 0;
            if (s.lower == n || s.lower == m)
                m_cuts[1].newVertex = 0;
            // Dividing by the larger component avoids a zero divisor on axis-parallel walls. For
            // an upper end (0, 0) and vector (0, -10), a stored wall from y -4 to -14 gives 0.4
            // and 1.4: a cut at 0.4 and cover from there on.
            const bool alongY = std::fabs(v.y) >= std::fabs(v.x);
            const double tn = alongY ? (n.y - s.upper.y) / v.y : (n.x - s.upper.x) / v.x;
            const double tm = alongY ? (m.y - s.upper.y) / v.y : (m.x - s.upper.x) / v.x;
            const double t0 = std::min(tn, tm), t1 = std::max(tn, tm);
            if (0 < t0 && t0 < 1)
                m_cuts.Add({t0, 0});
            if (t1 > 0) {
                if (t1 < 1)
                    m_cuts.Add({t1, 0});
                if (t0 < 1)
                    AddCoveredRange(t0, t1);
            }
        }
    } else {
        // u is the crossing's position on the incoming segment, along its position on the stored
        // wall. From (0, 0) with vector (10, 0) against a wall from (4, 5) with vector (0, -10),
        // cross is -100, u 0.4 and along 0.5, so a new vertex is cut at 0.4.
        const double u = SideOf(s.upper, stored) / cross;
        const double along = ((s.upper.y - n.y) * v.x - (s.upper.x - n.x) * v.y) / cross;
        const bool atEnd = along == 0 || along == 1;
        if (u == 0 && atEnd)
            m_cuts[0].newVertex = 0;
        if (u == 1 && atEnd)
            m_cuts[1].newVertex = 0;
        if (0 < u && u < 1) {
            if (atEnd)
                m_cuts.Add({u, 0});
            else if (0 < along && along < 1)
                m_cuts.Add({u, 1});
            // The segment lies on both sides of the stored line, even where the crossing misses
            // the stored wall and makes no cut.
            Visit(&node->right);
            Visit(&node->left);
            return;
        }
    }
    // The sign is flipped: a negative value means SideOf is positive, which leads right. A zero at
    // either end falls to the last branch and visits both sides.
    const double a = -SideOf(s.upper, stored), b = -SideOf(s.lower, stored);
    if (a < 0 && b < 0) {
        Visit(&node->right);
    } else if (a > 0 && b > 0) {
        Visit(&node->left);
    } else {
        Visit(&node->right);
        Visit(&node->left);
    }
}

// The first range whose end is not before the start decides.
bool CSegmentBsp::Covered() const {
    for (const RangeEntry* range = m_ranges.Head(); range; range = m_ranges.Next(range)) {
        if (range->t1 < 0)
            continue;
        // Touching ranges were merged when added, so one range alone must span 0 to 1.
        return range->t0 <= 0 && range->t1 >= 1;
    }
    return false;
}

bool CSegmentBsp::InsideRange(double t) const {
    for (const RangeEntry* range = m_ranges.Head(); range; range = m_ranges.Next(range)) {
        // Strict bounds keep the cuts on a range's edge, where an uncovered stretch ends.
        if (range->t0 < t && t < range->t1)
            return true;
    }
    return false;
}

void CSegmentBsp::Emit(TArray<Cut>* outCuts) const {
    for (const Cut& cut : m_cuts) {
        if (InsideRange(cut.t))
            continue;
        // Needs the cuts sorted, so that equal ones are neighbours. The merged cut counts as a new
        // vertex only if both did.
        if (outCuts->Count() && outCuts->Top()->t == cut.t) {
            outCuts->Top()->newVertex = outCuts->Top()->newVertex && cut.newVertex;
            continue;
        }
        outCuts->Add(cut);
    }
}

// Leaves outCuts empty when nothing is stored. The t values in it refer to the segment as passed
// in, not to the trimmed outSegment.
void CSegmentBsp::Insert(const IBuild::Segment& segment, IBuild::Segment* outSegment,
                         TArray<Cut>* outCuts) {
    ASSERT(!outCuts->Count());
    *outSegment = segment;
    if (!m_root) {
        m_root = NewNode(segment);
        outCuts->Add({0, 1});
        outCuts->Add({1, 1});
        return;
    }
    ClearCoveredRanges();
    m_cuts.Shrink(0);
    m_cuts.Add({0, 1});
    m_cuts.Add({1, 1});
    m_emptySlots.Shrink(0);
    m_stack.Shrink(0);
    m_stack.Add(m_root);
    while (m_stack.Count())
        Look(m_stack.Pop(), segment);
    if (Covered())
        return;
    std::stable_sort(m_cuts.begin(), m_cuts.end(),
                     [](const Cut& a, const Cut& b) { return a.t < b.t; });
    Emit(outCuts);
    // Cuts that ranges swallowed from both ends leave at most one: the segment is then a
    // point between two covered stretches and is not stored.
    if (outCuts->Count() < 2) {
        outCuts->Shrink(0);
        return;
    }
    // Trims the ends alone: a covered stretch in the middle stays part of the stored wall. Cuts at
    // 0 and 0.4 turn vector (0, -10) into (0, -4).
    const double first = (*outCuts)[0].t, last = outCuts->Top()->t;
    outSegment->upper = Lerp(segment.upper, segment.vector, first);
    outSegment->lower = Lerp(segment.upper, segment.vector, last);
    outSegment->vector = {outSegment->lower.x - outSegment->upper.x,
                          outSegment->lower.y - outSegment->upper.y};
    // Filled after the walk, so the wall does not meet itself. Each slot gets its own node holding
    // the whole trimmed wall.
    for (BspNode** slot : m_emptySlots)
        *slot = NewNode(*outSegment);
}

} // namespace IPath
