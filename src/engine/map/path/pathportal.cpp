// Portals of a plane after its decomposition: sides lined up with the spans that planes built
// earlier published, each portal side's trapezoids collected top-down into one run of the
// portal trapezoid list, and this plane's spans published for the planes built later.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/map/path/pathbuild.h"

namespace IPath::IBuild {

CPortalTable::CPortalTable() : m_spans(LINK_OFFSET(PortalSpan, link)) {}

CPortalTable::~CPortalTable() {
    while (PortalSpan* span = m_spans.Head()) {
        m_spans.Remove(span);
        span->~PortalSpan();
        m_pool.Free(span);
    }
}

void CPortalTable::Publish(uint32_t key, const Point& top, const Point& bottom) {
    PortalSpan* span =
        new (m_pool.Alloc(sizeof(PortalSpan), "IPath::IBuild::PortalSpan")) PortalSpan;
    span->key = key;
    span->top = top;
    span->bottom = bottom;
    m_spans.Add(span);
}

const PortalSpan* CPortalTable::Find(uint32_t key) const {
    return m_spans.Find({key});
}

namespace {

const Segment*& SideRef(Trapezoid* t, bool right) {
    return right ? t->right : t->left;
}

bool IsPortal(const Segment* side) {
    return side && side->portalIndex != NO_PORTAL;
}

} // namespace

// Cuts t's side down to the overlap with the span published for its portal; the parts above
// and below stop being portal sides.
bool CBuilder::LineUpSide(Trapezoid* t, bool right, const CPortalTable& table) {
    const Segment* side = SideRef(t, right);
    if (!IsPortal(side) || side->portalIndex >= m_portals.Count())
        return false;
    const Portal& portal = m_portals[side->portalIndex];
    const PortalSpan* span = table.Find(uint32_t(portal.otherMap) << 16 | portal.pairId);
    if (!span)
        return false;
    const double hi = std::min(t->top.y, span->top.y);
    const double lo = std::max(t->bottom.y, span->bottom.y);
    if (hi < lo) {
        SideRef(t, right) = nullptr;
        return false;
    }
    bool split = false;
    if (hi != t->top.y) {
        Trapezoid* upper = SplitHorizontal(t, span->top);
        RegisterVertex(span->top);
        if (upper->below[1]) {
            Fail("!topTrapezoid->below[1]");
            return true;
        }
        SideRef(upper, right) = nullptr;
        t = upper->below[0];
        split = true;
    }
    if (t->bottom.y != lo) {
        Trapezoid* upper = SplitHorizontal(t, span->bottom);
        RegisterVertex(span->bottom);
        if (upper->below[1]) {
            Fail("!trapezoid->below[1]");
            return true;
        }
        SideRef(upper->below[0], right) = nullptr;
        split = true;
    }
    return split;
}

void CBuilder::Tag(Trapezoid* t) {
    t->portalLeft = IsPortal(t->left) ? t->left->portalIndex : NO_PORTAL;
    t->portalRight = IsPortal(t->right) ? t->right->portalIndex : NO_PORTAL;
    // A trapezoid whose left side is the portal lies right of it.
    const uint16_t indices[2] = {t->portalRight, t->portalLeft};
    for (unsigned side : {SIDE_LEFT, SIDE_RIGHT}) {
        if (indices[side] == NO_PORTAL)
            continue;
        if (indices[side] >= m_portals.Count()) {
            Fail("wall names a portal the plane does not have");
            continue;
        }
        PortalSide& list = m_portals[indices[side]].side[side];
        TrapezoidTag* tag =
            new (m_tagPool.Alloc(sizeof(TrapezoidTag), "IPath::IBuild::TrapezoidTag"))
                TrapezoidTag{t, list.tags};
        list.tags = tag;
        ++list.count;
    }
}

void CBuilder::ReleaseTags(PortalSide* side) {
    while (TrapezoidTag* tag = side->tags) {
        side->tags = tag->next;
        m_tagPool.Free(tag);
    }
    side->count = 0;
}

void CBuilder::CollectSide(Portal* portal, unsigned side, CPortalTable* table) {
    PortalSide& list = portal->side[side];
    const unsigned first = m_portalTrapezoids.Count();
    for (const TrapezoidTag* tag = list.tags; tag; tag = tag->next)
        m_portalTrapezoids.Add(tag->trapezoid);
    ReleaseTags(&list);
    Trapezoid** run = m_portalTrapezoids.Ptr() + first;
    const unsigned count = m_portalTrapezoids.Count() - first;
    std::stable_sort(run, run + count, [](const Trapezoid* a, const Trapezoid* b) {
        return a->top.y != b->top.y ? a->top.y > b->top.y : a->top.x > b->top.x;
    });
    // Only the topmost stretch of trapezoids that touch one another counts.
    unsigned kept = 1;
    while (kept < count && std::fabs(run[kept]->top.y - run[kept - 1]->bottom.y) <= EPS)
        ++kept;
    m_portalTrapezoids.Shrink(first + kept);
    list.count = kept;
    list.first = first;
    if (portal->otherMap == m_mapIndex || !table)
        return;
    const Trapezoid* top = run[0];
    const Trapezoid* bottom = run[kept - 1];
    const bool leftSide = side == SIDE_LEFT;
    table->Publish(portal->pairId | m_mapIndex << 16,
                   {leftSide ? top->xRightTop : top->xLeftTop, top->top.y},
                   {leftSide ? bottom->xRightBottom : bottom->xLeftBottom, bottom->bottom.y});
}

// A portal inside the plane with trapezoids on both sides becomes two records, one a side;
// a one-way portal closes the half whose sense is not allowed.
void CBuilder::SplitSamePlane(unsigned index) {
    const unsigned k = m_portals.Count();
    const Portal held = m_portals[index]; // the array may move as it grows
    m_portals.Add(held);
    Portal& original = m_portals[index];
    Portal& copy = m_portals[k];
    original.side[SIDE_RIGHT] = {};
    copy.side[SIDE_LEFT] = {};
    const uint8_t senses = original.flags & 3;
    if (senses == 1)
        copy.flags = PATH_PORTAL_CLOSED;
    else if (senses == 2)
        original.flags = PATH_PORTAL_CLOSED;
    for (const TrapezoidTag* tag = copy.side[SIDE_RIGHT].tags; tag; tag = tag->next)
        tag->trapezoid->portalLeft = uint16_t(k);
}

void CBuilder::AssemblePortals(const PortalInput* portals, unsigned count, CPortalTable* table) {
    m_portals.Shrink(0);
    for (unsigned i = 0; i < count; ++i) {
        Portal portal;
        portal.otherMap = portals[i].otherMap;
        portal.pairId = portals[i].pairId;
        portal.flags = portals[i].oneWay;
        m_portals.Add(portal);
    }
    if (m_mapIndex != 0 && table) {
        for (Trapezoid* t = m_trapezoids.Head(); t && !m_failed;) {
            // A split releases t and appends its parts, which the walk reaches later: it goes
            // on with the trapezoid that followed t.
            Trapezoid* prev = m_trapezoids.Prev(t);
            const bool split = LineUpSide(t, false, *table) || LineUpSide(t, true, *table);
            t = !split ? m_trapezoids.Next(t)
                : prev ? m_trapezoids.Next(prev)
                       : m_trapezoids.Head();
        }
    }
    for (Trapezoid* t = m_trapezoids.Head(); t; t = m_trapezoids.Next(t))
        Tag(t);
    for (unsigned i = 0; i < m_portals.Count();) {
        Portal& portal = m_portals[i];
        PortalSide& left = portal.side[SIDE_LEFT];
        PortalSide& right = portal.side[SIDE_RIGHT];
        if (m_failed) {
            ReleaseTags(&left);
            ReleaseTags(&right);
            ++i;
        } else if (left.count && right.count && portal.otherMap == m_mapIndex) {
            SplitSamePlane(i);
        } else if (left.count && right.count) {
            const Trapezoid* first = right.tags->trapezoid;
            LogMsgA(2, "Failure: Dual-sided portal singleton at (%f, %f)", first->xLeftTop,
                    first->top.y);
            m_failed = true;
        } else {
            if (left.count || right.count)
                CollectSide(&portal, left.count ? SIDE_LEFT : SIDE_RIGHT, table);
            ++i;
        }
    }
}

} // namespace IPath::IBuild
