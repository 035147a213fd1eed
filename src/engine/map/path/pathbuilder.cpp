// The plane builder's trapezoids and point-location structure: the unbounded start, the
// walk that locates a point and the horizontal split at a vertex. Records come from the
// builder's pools and go back with it.
#include <cmath>
#include <limits>
#include <new>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/path/pathbuild.h"

namespace IPath::IBuild {

namespace {

// Infinite bounds go through the same comparisons as finite ones: a bottom at -INF lies below a
// wall's lower end, so CrossesBottom rejects it without a special case.
constexpr double INF = std::numeric_limits<double>::infinity();

} // namespace

// A null from would match an empty slot, so it must name a trapezoid. A null to drops the link:
// {A, B} with A replaced by null becomes {B, null}, and so does {A, B} with A replaced by B.
void Relink(Trapezoid* links[2], const Trapezoid* from, Trapezoid* to) {
    for (int i = 0; i < 2; ++i) {
        if (links[i] == from)
            links[i] = to;
    }
    if (links[1] == links[0])
        links[1] = nullptr;
    if (!links[0]) {
        links[0] = links[1];
        links[1] = nullptr;
    }
}

// Callers rule out horizontal segments first, since a zero height would divide by zero. The ends
// are returned as stored because interpolation could round them.
double XAtY(const Segment& seg, double y) {
    ASSERTMSG(seg.vector.y != 0, "segment.vector.y");
    if (y == seg.upper.y)
        return seg.upper.x;
    if (y == seg.lower.y)
        return seg.lower.x;
    return seg.upper.x + (y - seg.upper.y) / seg.vector.y * seg.vector.x;
}

bool IsHorizontal(const Segment& seg) {
    return std::fabs(seg.lower.y - seg.upper.y) <= EPS;
}

namespace {

// The crossing's x at height c against the edge's ends: past the right end by more than
// EPS misses, at or right of the left end (or within EPS of it) hits.
bool EdgeTakes(const Segment& sub, double c, double xLeft, double xRight) {
    const double x = XAtY(sub, c);
    if (x - xRight > EPS)
        return false;
    return x >= xLeft || std::fabs(x - xLeft) <= EPS;
}

// False when one value is infinite and the other finite, so the edge tests then fall back to the
// plain comparison.
bool Near(double a, double b) {
    return std::fabs(a - b) <= EPS;
}

} // namespace

bool CrossesBottom(const Segment& sub, const Trapezoid& t) {
    const double c = t.bottom.y;
    if (IsHorizontal(sub))
        return false;
    // A start level with the bottom counts as above it only when right of the bottom vertex. With
    // the vertex at (5, 0), a start at (6, 0) goes on to the next test and one at (4, 0) is
    // rejected.
    if (Near(sub.upper.y, c) ? t.bottom.x >= sub.upper.x : sub.upper.y < c)
        return false;
    // An end level with the bottom counts as having passed it only when left of the vertex, the
    // mirror of the rule for the start.
    if (Near(sub.lower.y, c) ? t.bottom.x <= sub.lower.x : c < sub.lower.y)
        return false;
    return EdgeTakes(sub, c, t.xLeftBottom, t.xRightBottom);
}

bool CrossesTop(const Segment& sub, const Trapezoid& t) {
    const double c = t.top.y;
    if (IsHorizontal(sub))
        return false;
    if (Near(sub.lower.y, c) ? t.top.x <= sub.lower.x : sub.upper.y < c)
        return false;
    if (Near(sub.upper.y, c) ? t.top.x >= sub.lower.x : c < sub.lower.y)
        return false;
    return EdgeTakes(sub, c, t.xLeftTop, t.xRightTop);
}

// The top is excluded but both walls are included, so a point on a wall between two trapezoids can
// be inside both. Near the bottom x decides: with the vertex at (5, 0), (6, 0) is inside and (4,
// 0) is not.
bool Inside(const Trapezoid& t, const Point& p) {
    if (p.y >= t.top.y)
        return false;
    if (!Near(p.y, t.bottom.y) ? p.y < t.bottom.y : t.bottom.x > p.x)
        return false;
    if (t.left && SideOf(p, *t.left) < 0)
        return false;
    return !t.right || SideOf(p, *t.right) <= 0;
}

CBuilder::CBuilder()
    : m_vertices(LINK_OFFSET(CVertex, link)), m_trapezoids(LINK_OFFSET(Trapezoid, link)) {
    m_stack.SetGrowChunk(64);
    m_nodeList.SetGrowChunk(64);
    m_triples.SetGrowChunk(21);
}

CBuilder::~CBuilder() {
    Clear();
    // Clear leaves the vertices alone, so they are released here. The table links through the
    // record itself, so a vertex is removed before its memory goes back.
    while (CVertex* vertex = m_vertices.Head()) {
        m_vertices.Remove(vertex);
        vertex->~CVertex();
        m_vertexPool.Free(vertex);
    }
}

// Releases every node (each once, from the root: merged parts share their sinks) and every
// trapezoid, the subsegments and the intersection tree.
void CBuilder::Clear() {
    m_stack.Shrink(0);
    m_nodeList.Shrink(0);
    if (m_root) {
        m_root->flags |= NODE_RELEASING;
        m_stack.Add(m_root);
    }
    m_root = nullptr;
    while (m_stack.Count()) {
        QueryNodeContainer* node = m_stack.Pop();
        m_nodeList.Add(node);
        QueryNodeContainer* children[2] = {};
        if (node->kind == Y_NODE) {
            children[0] = node->above;
            children[1] = node->below;
        } else if (node->kind == X_NODE) {
            children[0] = node->left;
            children[1] = node->right;
        }
        // Children are flagged when pushed, not when popped, so a node with two parents enters the
        // stack once.
        for (QueryNodeContainer* child : children) {
            if (child && !(child->flags & NODE_RELEASING)) {
                child->flags |= NODE_RELEASING;
                m_stack.Add(child);
            }
        }
    }
    // Nodes are freed after the walk because a shared one's flag may still be read through its
    // second parent.
    for (QueryNodeContainer* node : m_nodeList)
        ReleaseNode(node);
    m_nodeList.Shrink(0);
    while (Trapezoid* t = m_trapezoids.Head())
        ReleaseTrapezoid(t);
    for (Segment* block : m_subsegmentBlocks)
        delete[] block;
    m_subsegmentBlocks.Shrink(0);
    m_blockSize = m_subsegmentTerm = 0;
    EndSegments();
    m_seeds.Shrink(0);
    m_portals.Shrink(0);
    m_portalTrapezoids.Shrink(0);
    m_tagPool.FreeAll();
    m_failed = false;
    // Restarting the serials gives a reused builder the same numbering as a new one.
    m_nodeSerial = m_trapezoidSerial = m_nodeCount = m_trapezoidCount = 0;
}

void CBuilder::ReleaseNode(QueryNodeContainer* node) {
    node->~QueryNodeContainer();
    m_nodePool.Free(node);
    --m_nodeCount;
}

Trapezoid* CBuilder::NewTrapezoid() {
    Trapezoid* t =
        new (m_trapezoidPool.Alloc(sizeof(Trapezoid), "IPath::IBuild::Trapezoid")) Trapezoid;
    t->serial = ++m_trapezoidSerial;
    m_trapezoids.LinkTail(t);
    ++m_trapezoidCount;
    return t;
}

// Neighbours' links and the sink still name t afterwards, so the caller has to redirect them.
void CBuilder::ReleaseTrapezoid(Trapezoid* t) {
    m_trapezoids.Unlink(t);
    t->~Trapezoid();
    m_trapezoidPool.Free(t);
    --m_trapezoidCount;
}

QueryNodeContainer* CBuilder::NewNode(uint32_t kind) {
    QueryNodeContainer* node =
        new (m_nodePool.Alloc(sizeof(QueryNodeContainer), "IPath::IBuild::QueryNodeContainer"))
            QueryNodeContainer;
    node->kind = uint8_t(kind);
    node->serial = ++m_nodeSerial;
    ++m_nodeCount;
    return node;
}

QueryNodeContainer* CBuilder::NewSink(Trapezoid* t) {
    QueryNodeContainer* sink = NewNode(SINK_NODE);
    sink->trapezoid = t;
    t->sink = sink;
    return sink;
}

void CBuilder::Start(uint32_t mapIndex) {
    Clear();
    m_mapIndex = mapIndex;
    Trapezoid* t = NewTrapezoid();
    t->xLeftTop = t->xLeftBottom = -INF;
    t->xRightTop = t->xRightBottom = INF;
    t->top = {INF, INF};
    t->bottom = {-INF, -INF};
    m_root = NewSink(t);
}

// Links, serial and sink stay as they were; the caller sets those.
void CBuilder::SetTrapezoid(Trapezoid* t, const Segment* left, const Segment* right, const Point& p,
                            const Point& q) {
    const auto side = [](const Segment* seg, const Point& at, double none) {
        if (!seg)
            return none;
        // A horizontal side spans many x at about one height, so the corner takes the point's own
        // x. A wall from (0, 10) to (10, 0) gives 2 at y = 8.
        return IsHorizontal(*seg) ? at.x : XAtY(*seg, at.y);
    };
    t->left = left;
    t->right = right;
    t->xLeftTop = side(left, p, -INF);
    t->xLeftBottom = side(left, q, -INF);
    t->xRightTop = side(right, p, INF);
    t->xRightBottom = side(right, q, INF);
    t->top = p;
    t->bottom = q;
}

Trapezoid* CBuilder::Locate(const Point& p) const {
    const QueryNodeContainer* node = m_root;
    while (node) {
        switch (node->kind) {
        case SINK_NODE:
            return node->trapezoid;
        case Y_NODE: {
            const Point& v = node->point;
            // Ties in height are broken by x, so vertices on one level still have an order:
            // against a vertex (5, 10), the point (4, 10) goes below and (5, 10) above.
            node = (v.y < p.y || (v.y == p.y && v.x <= p.x)) ? node->above : node->below;
            break;
        }
        case X_NODE:
            node = SideOf(p, node->segment) <= 0 ? node->left : node->right;
            break;
        }
    }
    return nullptr;
}

// Nothing checks that p lies within t. It is also read after t is released, so it must not refer
// to a member of t.
Trapezoid* CBuilder::SplitHorizontal(Trapezoid* t, const Point& p) {
    Trapezoid* upper = NewTrapezoid();
    Trapezoid* lower = NewTrapezoid();
    SetTrapezoid(upper, t->left, t->right, t->top, p);
    SetTrapezoid(lower, t->left, t->right, p, t->bottom);
    upper->above[0] = t->above[0];
    upper->above[1] = t->above[1];
    upper->below[0] = lower;
    lower->above[0] = upper;
    lower->below[0] = t->below[0];
    lower->below[1] = t->below[1];
    // The neighbours still name t, so they are pointed at the part they touch before t is
    // released.
    for (Trapezoid* n : t->above)
        if (n)
            Relink(n->below, t, upper);
    for (Trapezoid* n : t->below)
        if (n)
            Relink(n->above, t, lower);
    QueryNodeContainer* node = t->sink;
    ReleaseTrapezoid(t);
    // The old sink becomes the Y node in place, so parents that pointed at it reach both parts
    // without being updated.
    node->kind = Y_NODE;
    node->trapezoid = nullptr;
    node->point = p;
    node->above = NewSink(upper);
    node->below = NewSink(lower);
    return upper;
}

} // namespace IPath::IBuild
