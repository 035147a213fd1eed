// Segment insertion into the plane builder: each wall is cut against earlier walls, and each
// piece climbs to the trapezoid holding its upper end, descends to the one holding its lower
// end, and is threaded through the trapezoids between, which split into left and right parts.
// The orders here (trapezoid creation, links, merges) fix the written output: keep them.
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathbuild.h"

namespace IPath::IBuild {

namespace {

constexpr double NUDGE = 0.1; // how far along a piece its ends are located from

Point Along(const Point& p, const Point& v, double t) {
    return {p.x + t * v.x, p.y + t * v.y};
}

bool HasWidth(double xLeft, double xRight) {
    return std::fabs(xLeft - xRight) > EPS;
}

// The table of a chain end: which of the crossed trapezoid's neighbours a, b across that edge
// the left and right parts keep, by the parts' widths there.
void EndNeighbours(bool leftWide, bool rightWide, Trapezoid* a, Trapezoid* b, Trapezoid* left[2],
                   Trapezoid* right[2]) {
    left[0] = left[1] = right[0] = right[1] = nullptr;
    if (leftWide && rightWide) {
        left[0] = a;
        right[0] = b ? b : a;
    } else if (leftWide) {
        left[0] = a;
        left[1] = b;
    } else if (rightWide) {
        right[0] = a;
        right[1] = b;
    }
}

bool Finite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

bool CBuilder::Fail(const char* what) {
    if (!m_failed)
        LogMsgA(2, "Failure: path plane %u: %s", unsigned(m_mapIndex), what);
    m_failed = true;
    return false;
}

bool CBuilder::Build(uint32_t mapIndex, unsigned segmentCount, const Segment* segments,
                     unsigned portalCount, const PortalInput* portals, unsigned seedCount,
                     const SeedPoint* seeds, MsProgress* progress, CPortalTable* table) {
    Start(mapIndex);
    // Walls and seeds come from map data: a value that is not a finite number would make
    // every comparison of the walks false.
    for (unsigned i = 0; i < segmentCount; ++i) {
        if (!Finite(segments[i].upper) || !Finite(segments[i].lower))
            return Fail("wall not finite");
    }
    for (unsigned i = 0; i < seedCount; ++i) {
        if (!Finite({seeds[i].x, seeds[i].y}))
            return Fail("seed not finite");
    }
    if (progress)
        progress->BeginTask(0.8f);
    BeginSegments(segmentCount);
    for (unsigned i = 0; i < segmentCount && !m_failed; ++i) {
        InsertSegment(segments[i]);
        if (progress)
            progress->SetFraction(float(i + 1) / float(segmentCount));
    }
    EndSegments();
    if (progress) {
        progress->EndTask();
        progress->BeginTask(0.1f);
    }
    m_seeds.Shrink(0);
    m_seeds.Append(seeds, seedCount);
    while (!m_failed && RemoveDegenerate()) {
    }
    if (!m_failed)
        Prune(seeds, seedCount);
    if (progress) {
        progress->EndTask();
        progress->BeginTask(0.1f);
    }
    if (!m_failed)
        AssemblePortals(portals, portalCount, table);
    if (progress)
        progress->EndTask();
    return !m_failed;
}

void CBuilder::BeginSegments(unsigned count) {
    m_blockSize = count ? 2 * count : 2;
    m_subsegmentTerm = m_blockSize; // the first piece takes a new block
    delete m_bsp;
    m_bsp = new CSegmentBsp;
    m_bsp->Create(m_mapIndex);
}

void CBuilder::EndSegments() {
    delete m_bsp;
    m_bsp = nullptr;
}

const Segment* CBuilder::StoreSubsegment(const Point& upper, const Point& lower, const Segment& s) {
    if (m_subsegmentTerm == m_blockSize) {
        m_subsegmentBlocks.Add(new Segment[m_blockSize]);
        m_subsegmentTerm = 0;
    }
    Segment* sub = &(*m_subsegmentBlocks.Top())[m_subsegmentTerm++];
    sub->upper = upper;
    sub->lower = lower;
    sub->vector = {lower.x - upper.x, lower.y - upper.y};
    sub->mapIndex = s.mapIndex;
    sub->portalIndex = s.portalIndex;
    return sub;
}

void CBuilder::InsertSegment(const Segment& s) {
    if (m_failed)
        return;
    ASSERT(m_bsp);
    Segment trimmed;
    m_cuts.Shrink(0);
    m_bsp->Insert(s, &trimmed, &m_cuts);
    m_points.Shrink(0);
    for (const Cut& cut : m_cuts) {
        const Point p = Along(s.upper, s.vector, cut.t);
        if (cut.newVertex)
            RegisterVertex(p);
        m_points.Add(p);
    }
    for (unsigned i = 1; i < m_points.Count() && !m_failed; ++i)
        InsertSubsegment(StoreSubsegment(m_points[i - 1], m_points[i], s));
}

// Up from the trapezoid just below the upper end to the one whose bottom is not above it.
Trapezoid* CBuilder::Climb(const Segment& sub) {
    Trapezoid* t = Locate(Along(sub.upper, sub.vector, NUDGE));
    for (unsigned steps = 0; t && steps <= m_trapezoidCount; ++steps) {
        Trapezoid* a0 = t->above[0];
        Trapezoid* a1 = t->above[1];
        Trapezoid* v = nullptr;
        if (a0 && !a1) {
            if (CrossesTop(sub, *a0) || CrossesBottom(sub, *a0) || Inside(*a0, sub.upper))
                v = a0;
        } else if (a0) {
            if (CrossesBottom(sub, *a0))
                v = a0;
            else if (CrossesBottom(sub, *a1))
                v = a1;
            else if (CrossesTop(sub, *a0))
                v = a0;
            else if (CrossesTop(sub, *a1))
                v = a1;
            else if (Inside(*a0, sub.upper))
                v = a0;
            else if (Inside(*a1, sub.upper))
                v = a1;
        }
        if (!v)
            return t;
        const bool taken = std::fabs(v->bottom.y - sub.upper.y) <= EPS ? sub.upper.x > v->bottom.x
                                                                       : v->bottom.y <= sub.upper.y;
        if (!taken)
            return t;
        t = v;
    }
    return nullptr;
}

// The mirror of the climb, down to the trapezoid holding the lower end.
Trapezoid* CBuilder::Descend(const Segment& sub) {
    Trapezoid* b = Locate(Along(sub.lower, sub.vector, -NUDGE));
    for (unsigned steps = 0; b && steps <= m_trapezoidCount; ++steps) {
        Trapezoid* d0 = b->below[0];
        Trapezoid* d1 = b->below[1];
        Trapezoid* v = nullptr;
        if (d0 && !d1) {
            if (CrossesTop(sub, *d0) || CrossesBottom(sub, *d0) || Inside(*d0, sub.upper))
                v = d0;
        } else if (d0) {
            if (CrossesTop(sub, *d0))
                v = d0;
            else if (CrossesTop(sub, *d1))
                v = d1;
            else if (CrossesBottom(sub, *d0))
                v = d0;
            else if (CrossesBottom(sub, *d1))
                v = d1;
            else if (Inside(*d0, sub.upper))
                v = d0;
            else if (Inside(*d1, sub.upper))
                v = d1;
        }
        if (!v)
            return b;
        const bool taken = std::fabs(v->top.y - sub.lower.y) <= EPS ? sub.lower.x < v->top.x
                                                                    : v->top.y >= sub.lower.y;
        if (!taken)
            return b;
        b = v;
    }
    return nullptr;
}

bool CBuilder::InsertSubsegment(const Segment* sub) {
    Trapezoid* top = Climb(*sub);
    if (!top)
        return Fail("no trapezoid at a wall's upper end");
    if (!(sub->upper == top->top))
        SplitHorizontal(top, sub->upper);
    Trapezoid* bottom = Descend(*sub);
    if (!bottom)
        return Fail("no trapezoid at a wall's lower end");
    if (!(sub->lower == bottom->bottom))
        bottom = SplitHorizontal(bottom, sub->lower);
    if (!Thread(sub, bottom))
        return false;
    for (unsigned i = 0; i < m_triples.Count(); ++i) {
        Triple& triple = m_triples[i];
        const Trapezoid* o = triple.crossed;
        SetTrapezoid(triple.left, o->left, sub, o->top, o->bottom);
        SetTrapezoid(triple.right, sub, o->right, o->top, o->bottom);
        NewSink(triple.left);
        NewSink(triple.right);
    }
    for (unsigned i = 0; i < m_triples.Count(); ++i) {
        if (!LinkInside(i))
            return false;
    }
    if (!LinkEnd(*m_triples.Top(), true) || !LinkEnd(m_triples[0], false))
        return false;
    MergeAndRecord(*sub);
    return true;
}

// The crossed trapezoids from the bottom one up to the one whose top is the upper end, each
// with two new parts.
bool CBuilder::Thread(const Segment* sub, Trapezoid* bottom) {
    m_triples.Shrink(0);
    const unsigned limit = m_trapezoidCount;
    Trapezoid* t = bottom;
    for (;;) {
        if (m_triples.Count() > limit)
            return Fail("a wall's trapezoid chain does not end");
        Trapezoid* left = NewTrapezoid();
        Trapezoid* right = NewTrapezoid();
        m_triples.Add({t, left, right});
        if (std::fabs(sub->upper.y - t->top.y) <= EPS && t->top.x >= sub->upper.x)
            return true;
        if (!t->above[0])
            return Fail("trapezoid->above[0]");
        Trapezoid* next = CrossesBottom(*sub, *t->above[0]) ? t->above[0] : t->above[1];
        if (!next)
            return Fail("a wall leaves its trapezoid chain");
        t = next;
    }
}

// Links between the parts of neighbouring triples, and from the crossed trapezoids' other
// neighbours to the parts.
bool CBuilder::LinkInside(unsigned i) {
    Triple& triple = m_triples[i];
    Trapezoid* o = triple.crossed;
    Trapezoid* l = triple.left;
    Trapezoid* r = triple.right;
    if (i + 1 < m_triples.Count()) {
        const Triple& next = m_triples[i + 1];
        if (o->above[0] == next.crossed) {
            l->above[0] = next.left;
            r->above[0] = next.right;
            r->above[1] = o->above[1];
            if (o->above[1])
                o->above[1]->below[0] = r;
        } else {
            if (o->above[1] != next.crossed)
                return Fail("orig->above[1] == next.orig");
            l->above[0] = o->above[0];
            l->above[1] = next.left;
            r->above[0] = next.right;
            if (o->above[0])
                o->above[0]->below[0] = l;
        }
    }
    if (i > 0) {
        const Triple& prev = m_triples[i - 1];
        if (o->below[0] == prev.crossed) {
            l->below[0] = prev.left;
            r->below[0] = prev.right;
            r->below[1] = o->below[1];
            if (o->below[1])
                o->below[1]->above[0] = r;
        } else {
            if (o->below[1] != prev.crossed)
                return Fail("orig->below[1] == prev.orig");
            l->below[0] = o->below[0];
            l->below[1] = prev.left;
            r->below[0] = prev.right;
            if (o->below[0])
                o->below[0]->above[0] = l;
        }
    }
    return true;
}

// The chain's end across the top edge (or the bottom edge, mirrored): the parts take the
// crossed trapezoid's neighbours there by their widths, and the neighbours link back.
bool CBuilder::LinkEnd(const Triple& triple, bool top) {
    using Links = Trapezoid*(Trapezoid::*)[2];
    const Links across = top ? &Trapezoid::above : &Trapezoid::below;
    const Links back = top ? &Trapezoid::below : &Trapezoid::above;
    Trapezoid* o = triple.crossed;
    Trapezoid* l = triple.left;
    Trapezoid* r = triple.right;
    const bool leftWide =
        top ? HasWidth(l->xLeftTop, l->xRightTop) : HasWidth(l->xLeftBottom, l->xRightBottom);
    const bool rightWide =
        top ? HasWidth(r->xLeftTop, r->xRightTop) : HasWidth(r->xLeftBottom, r->xRightBottom);
    Trapezoid* n0 = (o->*across)[0];
    Trapezoid* n1 = (o->*across)[1];
    EndNeighbours(leftWide, rightWide, n0, n1, l->*across, r->*across);
    if (n1) {
        for (Trapezoid* n : l->*across)
            if (n)
                (n->*back)[0] = l;
        for (Trapezoid* n : r->*across)
            if (n)
                (n->*back)[0] = r;
        return true;
    }
    if (!n0)
        return true;
    Trapezoid** links = n0->*back;
    if (!links[0])
        return Fail(top ? "above->below[0]" : "below->above[0]");
    Trapezoid* rightPart = rightWide ? r : nullptr;
    if (links[1]) {
        if (links[0] == o) {
            if (!leftWide) {
                links[0] = links[1];
                links[1] = nullptr;
            } else {
                links[0] = l;
            }
        } else {
            if (links[1] != o)
                return Fail(top ? "above->below[1] == orig" : "below->above[1] == orig");
            links[1] = rightPart;
        }
        return true;
    }
    if (links[0] != o)
        return Fail(top ? "above->below[0] == orig" : "below->above[0] == orig");
    links[0] = leftWide ? l : rightPart;
    links[1] = leftWide ? rightPart : nullptr;
    return true;
}

// Each crossed trapezoid's sink becomes the X node of the piece; a part bounded by the same
// walls as the part just below it grows that one instead.
void CBuilder::MergeAndRecord(const Segment& sub) {
    const auto merge = [this](Trapezoid* lower, Trapezoid* upper) {
        if (upper->left != lower->left || upper->right != lower->right)
            return false;
        lower->above[0] = upper->above[0];
        lower->above[1] = upper->above[1];
        lower->xLeftTop = upper->xLeftTop;
        lower->xRightTop = upper->xRightTop;
        lower->top = upper->top;
        for (Trapezoid* n : upper->above) {
            if (!n)
                continue;
            for (Trapezoid*& link : n->below)
                if (link == upper)
                    link = lower;
        }
        ReleaseNode(upper->sink);
        ReleaseTrapezoid(upper);
        return true;
    };
    for (unsigned i = 0; i < m_triples.Count(); ++i) {
        Triple& triple = m_triples[i];
        QueryNodeContainer* node = triple.crossed->sink;
        ReleaseTrapezoid(triple.crossed);
        node->kind = X_NODE;
        node->trapezoid = nullptr;
        node->segment = sub;
        node->left = triple.left->sink;
        node->right = triple.right->sink;
        if (i + 1 == m_triples.Count())
            break;
        Triple& next = m_triples[i + 1];
        if (merge(triple.left, next.left))
            next.left = triple.left;
        if (merge(triple.right, next.right))
            next.right = triple.right;
    }
}

} // namespace IPath::IBuild
