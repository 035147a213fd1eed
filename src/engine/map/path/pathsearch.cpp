// The route between two positions: a best-first search over trapezoids (across shared edges
// and through portals into other path maps), then a corridor walk that pulls a taut string
// through the crossed edges. Nodes are pooled and every query leaves the work state empty.
#include <bit>
#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathint.h"

namespace {

// Bounds the rounds of Corridor::Walk. Advance can set the walk back to an earlier node, so the
// length of the route alone does not bound the loop.
constexpr unsigned CORRIDOR_ITERATION_LIMIT = 3000;
// Taken off the estimate of a trapezoid whose y range holds the goal, so that it wins over one
// with an otherwise equal estimate.
constexpr float GOAL_INSIDE_BONUS = 0.01f;
constexpr float FALLBACK_BLEND = 0.9f; // toward the node's own point, the rest toward the goal

struct Vec {
    float x, y;
};

Vec Sub(float ax, float ay, float bx, float by) {
    return {ax - bx, ay - by};
}

// Zero, negative and NaN input give 0 and never reach MathFastSqrt.
float FastLength(float lengthSq) {
    return lengthSq > 0 ? MathFastSqrt(lengthSq) : 0.0f;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The sign tells the side: positive when b lies counterclockwise of a, with y upward. Nearly
// parallel vectors and zero vectors count as 0, so a corner on the line never bends the route and
// a freshly reset funnel, whose vectors are zero, accepts everything.
float CrossTolerant(Vec a, Vec b) {
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
        return 0;
    const float c = a.x * b.y - b.x * a.y;
    if (c > -0.01f && c < 0.01f)
        return 0;
    if (std::fabs(c) >= 1)
        return c;
    // Between 0.01 and 1 the raw product does not tell short vectors from nearly parallel ones, so
    // the sine of the angle decides. For (10, 0) and (50, 0.05) the product is 0.5 but the sine
    // 0.001, which gives 0; for (1, 0) and (0, 0.5) the sine is 1 and 0.5 is returned.
    const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    const float n = (a.x / la) * (b.y / lb) - (b.x / lb) * (a.y / la);
    return (n > -0.01f && n < 0.01f) ? 0 : c;
}

bool IsIn(const PathTrapezoid* const list[2], const PathTrapezoid* t) {
    return t && (list[0] == t || list[1] == t);
}

bool RunHolds(const PathPortal& portal, const PathTrapezoid* t) {
    for (uint32_t i = 0; i < portal.count; ++i)
        if (portal.first[i] == t)
            return true;
    return false;
}

// The portal of T's side that a search may cross, or null.
const PathPortal* Crossable(const Path* path, uint32_t map, uint16_t index) {
    // 0xFFFF marks a side without a portal and must be ruled out before it is used as an index.
    if (index == 0xFFFF)
        return nullptr;
    const PathPortal& portal = path->staticData.map[map].portals[index];
    if ((portal.flags & PATH_PORTAL_CLOSED) || !portal.pair ||
        !PathIsMapEnabled(path, portal.otherMap))
        return nullptr;
    return &portal;
}

struct Search {
    Path* path;
    PathPos goal;
    float maxDistance;

    PathNode* NodeOf(const PathTrapezoid* t) { return path->nodeOf[t->id]; }

    // Offers a way into x's trapezoid from a node, entering at x. The cost is the length so far,
    // and the estimate is the distance from the goal to the nearer of the trapezoid's top and
    // bottom edges. Callers skip closed trapezoids, so a node found here is still open.
    void Relax(PathNode* from, const PathPos& x) {
        const PathTrapezoid* u = x.trapezoid;
        const float dx = from->pos.x - x.x, dy = from->pos.y - x.y;
        const float g = from->cost + FastLength(dx * dx + dy * dy);
        // The nearest point of an edge is the goal's x clamped to it. For goal (50, 490) and a
        // trapezoid over x 0 to 100 and y 100 to 200, the top edge is 290 away and the bottom edge
        // 390, so h is 290.
        const float gxTop = Clamp(goal.x, u->xLeftTop, u->xRightTop);
        const float gxBottom = Clamp(goal.x, u->xLeftBottom, u->xRightBottom);
        const float top =
            (goal.x - gxTop) * (goal.x - gxTop) + (goal.y - u->yTop) * (goal.y - u->yTop);
        const float bottom = (goal.x - gxBottom) * (goal.x - gxBottom) +
                             (goal.y - u->yBottom) * (goal.y - u->yBottom);
        float h = FastLength(top < bottom ? top : bottom);
        if (u->yBottom <= goal.y && goal.y <= u->yTop)
            h -= GOAL_INSIDE_BONUS;
        // A way exactly maxDistance long is already too long. The trapezoid gets no node from it
        // and may still be reached by a shorter way.
        if (g >= maxDistance)
            return;
        const float f = g + h;
        PathNode* node = NodeOf(u);
        // The priority is the negated f, so this keeps the old way only when it is strictly
        // better; on a tie the new way replaces it.
        if (node && -node->priority < f)
            return;
        if (!node) {
            node = path->NewNode();
            path->nodeOf[u->id] = node;
        } else if (node->heapIndex != PATH_NODE_UNQUEUED) {
            // Heap entries carry their own copy of the priority, so a node has to leave the queue
            // and be inserted again for a new priority to count.
            path->open.Remove(node);
        }
        node->closed = 0;
        node->cost = g;
        node->priority = -f;
        node->parent = from;
        node->pos = x;
        path->open.Insert(node);
    }

    // Picks the entry point on the horizontal edge shared with a trapezoid above or below. The
    // span both share runs from the larger left end to the smaller right end.
    void AcrossEdge(PathNode* n, const PathTrapezoid* u, bool up) {
        const PathTrapezoid* t = n->pos.trapezoid;
        const float y = up ? u->yBottom : u->yTop;
        const float left =
            up ? std::fmax(t->xLeftTop, u->xLeftBottom) : std::fmax(t->xLeftBottom, u->xLeftTop);
        const float right = up ? std::fmin(t->xRightTop, u->xRightBottom)
                               : std::fmin(t->xRightBottom, u->xRightTop);
        const PathPos& a = n->pos;
        // The fraction of the way to the goal at which the edge's height is reached. It is
        // negative when the edge lies away from the goal, and set so when the goal is level with
        // the node, since no height but that one is ever reached.
        const float t0 = a.y == goal.y ? -1.0f : (y - a.y) * MathFastRecip(goal.y - a.y);
        float x;
        if (t0 >= 0)
            x = Clamp(a.x + (goal.x - a.x) * t0, left, right);
        else
            x = FALLBACK_BLEND * Clamp(a.x, left, right) +
                (1 - FALLBACK_BLEND) * Clamp(goal.x, left, right);
        Relax(n, {x, y, a.map, u});
    }

    // The pair's run can hold several trapezoids, and each one that overlaps T's height is
    // offered. Here p is the top of the shared stretch, the lower of the two tops, and q its
    // bottom, the higher of the two bottoms.
    void ThroughPortal(PathNode* n, const PathPortal& portal, bool leftSide) {
        const PathTrapezoid* t = n->pos.trapezoid;
        const PathPortal& pair = *portal.pair;
        for (uint32_t i = 0; i < pair.count; ++i) {
            const PathTrapezoid* u = pair.first[i];
            const PathNode* existing = NodeOf(u);
            if (existing && existing->closed)
                continue;
            Vec p, q;
            if (leftSide) {
                p = u->yTop <= t->yTop ? Vec{u->xRightTop, u->yTop} : Vec{t->xLeftTop, t->yTop};
                q = t->yBottom <= u->yBottom ? Vec{u->xRightBottom, u->yBottom}
                                             : Vec{t->xLeftBottom, t->yBottom};
            } else {
                p = u->yTop <= t->yTop ? Vec{u->xLeftTop, u->yTop} : Vec{t->xRightTop, t->yTop};
                q = t->yBottom <= u->yBottom ? Vec{u->xLeftBottom, u->yBottom}
                                             : Vec{t->xRightBottom, t->yBottom};
            }
            // A bottom above the top means that the two trapezoids share no stretch of the side.
            // The negated form also turns away NaN.
            if (!(q.y <= p.y))
                continue;
            const Vec e = {q.x - p.x, q.y - p.y};
            const Vec d = Sub(goal.x, goal.y, n->pos.x, n->pos.y);
            const float denom = d.x * e.y - d.y * e.x;
            Vec at;
            float u0 = -1;
            // Where the line to the goal meets the line from p to q, as a fraction from p. From
            // (50, 50) toward (150, 50) over an edge from (100, 100) to (100, 0), denom is -10000
            // and u0 is 0.5, so the entry is (100, 50).
            if (denom != 0)
                u0 = ((n->pos.x - p.x) * d.y - (n->pos.y - p.y) * d.x) / -denom;
            if (denom != 0 && u0 >= 0) {
                u0 = u0 > 1 ? 1 : u0;
                at = {p.x + u0 * e.x, p.y + u0 * e.y};
            } else {
                // The line is parallel to the edge or meets it above p, so the node's point and
                // the goal are projected onto the edge instead and blended as in AcrossEdge.
                const float inv = MathFastRecip(e.x * e.x + e.y * e.y);
                const float a =
                    Clamp(((n->pos.x - p.x) * e.x + (n->pos.y - p.y) * e.y) * inv, 0, 1);
                const float b = Clamp(((goal.x - p.x) * e.x + (goal.y - p.y) * e.y) * inv, 0, 1);
                const float s = FALLBACK_BLEND * a + (1 - FALLBACK_BLEND) * b;
                at = {p.x + s * e.x, p.y + s * e.y};
            }
            Relax(n, {at.x, at.y, portal.otherMap, u});
        }
    }

    // Offers the node's ways out: up to two trapezoids above, two below, and the runs behind its
    // left and right portals. Closed neighbours are skipped, so a trapezoid is settled once it has
    // been popped.
    void Expand(PathNode* n) {
        const PathTrapezoid* t = n->pos.trapezoid;
        for (const PathTrapezoid* u : {t->above[0], t->above[1], t->below[0], t->below[1]}) {
            if (!u)
                continue;
            const PathNode* existing = NodeOf(u);
            if (existing && existing->closed)
                continue;
            AcrossEdge(n, u, u == t->above[0] || u == t->above[1]);
        }
        if (const PathPortal* portal = Crossable(path, n->pos.map, t->portalLeft))
            ThroughPortal(n, *portal, true);
        if (const PathPortal* portal = Crossable(path, n->pos.map, t->portalRight))
            ThroughPortal(n, *portal, false);
    }
};

// The corridor walk: a funnel of left and right corners from the apex.
struct Corner {
    PathPos pos;
    // How many entries m_crossings held when the corner was taken. MoveApex cuts the list back to
    // this, since the later ones belong to edges beyond the corner.
    uint32_t crossings;
    // From the apex to pos. It is stored, so it holds only until the apex moves, and both corners
    // are reset at that moment.
    Vec vec;
};

// A portal edge passed since the apex, as a start point and a vector, with the map and trapezoid
// behind it. The point where the route crosses it is known only once the segment's end is fixed.
struct Crossing {
    float x, y, dx, dy;
    uint32_t map;
    const PathTrapezoid* trapezoid;
};

class Corridor {
public:
    Corridor(Path* path, PathPos* out, uint32_t maxCount)
        : m_path(path), m_out(out), m_max(maxCount) {}

    // Expects the chain already turned by Reverse, so that parent leads toward the goal and the
    // goal's node has none. It also reads nodeOf to resume from corners, so EndSearch must not run
    // before it returns.
    uint32_t Walk(PathNode* start, const PathPos& goal) {
        m_apex = start->pos;
        m_left = m_right = {m_apex, 0, {0, 0}};
        m_map = m_apex.map;
        PathNode* node = start;
        for (unsigned iterations = 0;; ++iterations) {
            if (iterations >= CORRIDOR_ITERATION_LIMIT) {
                // The walk ends with the waypoints so far.
                LogMsgA(1, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)", MapGetId(),
                        Bits(start->pos.x), Bits(start->pos.y), start->pos.map, Bits(goal.x),
                        Bits(goal.y), goal.map);
                break;
            }
            if (!node->parent) {
                if (!AtGoal(goal, &node))
                    break;
                continue;
            }
            if (!Step(&node))
                break;
        }
        return m_count;
    }

private:
    static uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

    PathNode* NodeAt(const PathPos& pos) { return m_path->nodeOf[pos.trapezoid->id]; }

    // Step 3: the goal seen from the apex; false when the walk is done.
    bool AtGoal(const PathPos& goal, PathNode** node) {
        const Vec d = Sub(goal.x, goal.y, m_apex.x, m_apex.y);
        // A goal outside the funnel means that the string bends around the corner on that side.
        // With the apex at (450, 50), the right corner at (100, 100) and the goal at (50, 450),
        // the second product is 120000, so (100, 100) becomes a waypoint and the next apex.
        if (CrossTolerant(d, m_left.vec) < 0) {
            Advance(m_left, node);
            return true;
        }
        if (CrossTolerant(d, m_right.vec) > 0) {
            Advance(m_right, node);
            return true;
        }
        EmitSegment(goal);
        return false;
    }

    // The apex moves to a corner and the walk resumes from that corner's node.
    void Advance(Corner corner, PathNode** node) {
        MoveApex(corner);
        *node = NodeAt(corner.pos);
    }

    void MoveApex(const Corner& corner) {
        // Edges passed after the corner was taken are dropped, as the walk meets and records them
        // again from the corner's node.
        if (m_crossings.size() > corner.crossings)
            m_crossings.resize(corner.crossings);
        EmitSegment(corner.pos);
        m_apex = corner.pos;
        m_left = m_right = {m_apex, 0, {0, 0}};
        m_map = m_apex.map;
    }

    // Finds the edge between the node and its successor and hands its ends to Funnel as left and
    // right, seen in the direction of travel. Upward the left end is the smaller x, downward the
    // larger; through a right side the left end is the top, through a left side the bottom.
    bool Step(PathNode** node) {
        PathNode* next = (*node)->parent; // reversed: the successor
        const PathTrapezoid* t = (*node)->pos.trapezoid;
        const PathTrapezoid* u = next->pos.trapezoid;
        if (IsIn(t->above, u)) {
            return Funnel({std::fmax(t->xLeftTop, u->xLeftBottom), t->yTop},
                          {std::fmin(t->xRightTop, u->xRightBottom), t->yTop}, next, node);
        }
        if (IsIn(t->below, u)) {
            return Funnel({std::fmin(t->xRightBottom, u->xRightTop), t->yBottom},
                          {std::fmax(t->xLeftBottom, u->xLeftTop), t->yBottom}, next, node);
        }
        const std::vector<PathMapData>& maps = m_path->staticData.map;
        for (bool right : {true, false}) {
            const uint16_t index = right ? t->portalRight : t->portalLeft;
            if (index == 0xFFFF)
                continue;
            // The closed flag and the map's state are not tested again, because Expand took the
            // way through this portal earlier in the same query.
            const PathPortal& portal = maps[(*node)->pos.map].portals[index];
            if (!portal.pair || !RunHolds(*portal.pair, u))
                continue;
            const float xt = right ? t->xRightTop : t->xLeftTop;
            const float xb = right ? t->xRightBottom : t->xLeftBottom;
            const Vec p = t->yTop < u->yTop ? Vec{xt, t->yTop}
                                            : Vec{right ? u->xLeftTop : u->xRightTop, u->yTop};
            const Vec q = u->yBottom < t->yBottom
                              ? Vec{xb, t->yBottom}
                              : Vec{right ? u->xLeftBottom : u->xRightBottom, u->yBottom};
            // Recorded before Funnel runs, so a corner on this edge counts the crossing. The map
            // changes first for the same reason: corners on the edge carry the new map.
            m_crossings.push_back({p.x, p.y, q.x - p.x, q.y - p.y, portal.otherMap, u});
            m_map = portal.otherMap;
            return right ? Funnel(p, q, next, node) : Funnel(q, p, next, node);
        }
        LogMsgA(1, "Next pathing trapezoid not found");
        return false;
    }

    // Narrows the funnel with the next edge. An end that would widen its side is ignored and the
    // old corner kept. If the sides still do not cross, the walk goes on to the next node;
    // otherwise the string bends and the apex moves to one of the old corners.
    bool Funnel(Vec newLeft, Vec newRight, PathNode* next, PathNode** node) {
        const PathTrapezoid* u = next->pos.trapezoid;
        const Vec dl = Sub(newLeft.x, newLeft.y, m_apex.x, m_apex.y);
        const Vec dr = Sub(newRight.x, newRight.y, m_apex.x, m_apex.y);
        const uint32_t crossings = uint32_t(m_crossings.size());
        const Corner left = CrossTolerant(dl, m_left.vec) >= 0
                                ? Corner{{newLeft.x, newLeft.y, m_map, u}, crossings, dl}
                                : m_left;
        const Corner right = CrossTolerant(dr, m_right.vec) <= 0
                                 ? Corner{{newRight.x, newRight.y, m_map, u}, crossings, dr}
                                 : m_right;
        // Right after a reset there is no funnel to cross yet, so the first edge is taken as it
        // is.
        const bool started = m_left.vec.x != 0 || m_left.vec.y != 0;
        if (!started || CrossTolerant(left.vec, right.vec) <= 0) {
            m_left = left;
            m_right = right;
            *node = next;
            return true;
        }
        // The left corner did not move, so the right end swung past it and the string bends at the
        // left corner. The next branch is its mirror image.
        if (left.pos.x == m_left.pos.x && left.pos.y == m_left.pos.y) {
            Advance(m_left, node);
        } else if (right.pos.x == m_right.pos.x && right.pos.y == m_right.pos.y) {
            Advance(m_right, node);
        } else {
            // Both ends moved and crossed each other. The old corner is taken from the side whose
            // new end is nearer the apex.
            const float l = left.vec.x * left.vec.x + left.vec.y * left.vec.y;
            const float r = right.vec.x * right.vec.x + right.vec.y * right.vec.y;
            MoveApex(l < r ? m_left : m_right);
        }
        return true;
    }

    // Writes the straight stretch from the apex to a point, first a waypoint on each portal edge
    // recorded on the way, then the point itself. The crossings are used up by this.
    void EmitSegment(const PathPos& to) {
        const Vec d = Sub(to.x, to.y, m_apex.x, m_apex.y);
        for (const Crossing& c : m_crossings) {
            if (m_count >= m_max)
                break;
            const float denom = c.dx * d.y - c.dy * d.x;
            const float edgeSq = c.dx * c.dx + c.dy * c.dy;
            float u = 0;
            if (denom != 0 && edgeSq != 0)
                u = ((m_apex.x - c.x) * d.y - (m_apex.y - c.y) * d.x) / denom;
            else if (edgeSq != 0)
                // A segment running along the edge (to a corner on it) crosses it where it
                // ends, not at the edge's start.
                u = Clamp(((to.x - c.x) * c.dx + (to.y - c.y) * c.dy) / edgeSq, 0, 1);
            // A slight overshoot of up to about a hundredth of the edge is kept as computed, and
            // anything further is pulled to the edge's end.
            const float s = u > 1.01f ? 1.0f : u <= -0.01f ? 0.0f : u;
            Emit({c.x + s * c.dx, c.y + s * c.dy, c.map, c.trapezoid});
        }
        m_crossings.clear();
        Emit(to);
    }

    void Emit(const PathPos& p) {
        if (p.x == m_last.x && p.y == m_last.y && p.map == m_last.map)
            return;
        // Remembered even when the output is full, so later repeats of the point are still
        // dropped.
        m_last = p;
        if (m_count && m_out[m_count - 1].x == p.x && m_out[m_count - 1].y == p.y) {
            m_out[m_count - 1] = p; // a map change in place
            return;
        }
        // A full output drops further points silently, so the caller gets the first m_max
        // waypoints of the route.
        if (m_count < m_max)
            m_out[m_count++] = p;
    }

    Path* m_path;
    PathPos* m_out;
    uint32_t m_max;
    uint32_t m_count = 0;
    Corner m_left{}, m_right{};
    PathPos m_apex{};
    uint32_t m_map = 0;
    // No real position equals infinity, so the first point is never taken for a repeat.
    PathPos m_last = {INFINITY, INFINITY, 0xFFFFFFFF, nullptr};
    std::vector<Crossing> m_crossings;
};

// The parent chain from the goal node turned into a successor chain.
PathNode* Reverse(PathNode* goal) {
    PathNode* next = nullptr;
    for (PathNode* node = goal; node;) {
        PathNode* parent = node->parent;
        node->parent = next;
        next = node;
        node = parent;
    }
    return next;
}

} // namespace

// Nodes are reused between queries and cleared here. Parent links, nodeOf and the queue hold their
// addresses, so the pool must not move its nodes as it grows.
PathNode* Path::NewNode() {
    if (nodesUsed == pool.size())
        pool.emplace_back();
    PathNode* node = &pool[nodesUsed++];
    *node = PathNode();
    return node;
}

// Clears just the nodeOf slots this query filled, so the cost follows the nodes used and not the
// size of the map. It finds them through each node's trapezoid, which must therefore be set right
// after NewNode.
void Path::EndSearch() {
    for (size_t i = 0; i < nodesUsed; ++i)
        nodeOf[pool[i].pos.trapezoid->id] = nullptr;
    nodesUsed = 0;
    open.Clear();
}

// Writes at most maxCount waypoints, the start not included. A route to the goal's trapezoid comes
// first, then one to the closest trapezoid reached if that holds the goal point, and last a direct
// walk. A start on no trapezoid gives none.
void PathFindWaypoints(Path* path, const PathPos& start, const PathPos& goal, float maxDistance,
                       uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray) {
    *pathCount = 0;
    if (!maxCount)
        return;
    const PathTrapezoid* s = PathFindBufferTrapezoid(path, start);
    if (!s)
        return;
    PathPos goalPoint;
    const PathTrapezoid* g = PathFindNearestPosition(path, goal, &goalPoint);
    // A trapezoid is convex, so the straight line stays inside it. This way out does not look at
    // maxDistance.
    if (g && g == s) {
        pathArray[0] = goalPoint;
        *pathCount = 1;
        return;
    }
    Search search{path, goalPoint, maxDistance};
    PathNode* first = path->NewNode();
    first->pos = {start.x, start.y, start.map, s};
    path->nodeOf[s->id] = first;
    path->open.Insert(first);
    float closestDist = INFINITY;
    PathNode* closest = nullptr;
    while (PathNode* n = path->open.Pop()) {
        n->closed = 1;
        const PathTrapezoid* t = n->pos.trapezoid;
        if (g && t == g) {
            PathNode* route = Reverse(n);
            *pathCount = Corridor(path, pathArray, maxCount).Walk(route, goalPoint);
            path->EndSearch();
            return;
        }
        // Only a trapezoid nearer than the closest so far matters; its vertical distance
        // alone rules most out.
        const float dy = goalPoint.y > t->yTop      ? goalPoint.y - t->yTop
                         : goalPoint.y < t->yBottom ? t->yBottom - goalPoint.y
                                                    : 0.0f;
        if (dy * dy < closestDist) {
            const float d = PathTrapezoidDistanceSq(goalPoint.x, goalPoint.y, *t);
            if (d < closestDist) {
                closestDist = d;
                closest = n;
            }
        }
        search.Expand(n);
    }
    // The goal's own trapezoid was not reached, but one that covers the same point was, for
    // instance on another map. The route then ends there and carries that map.
    if (closest && PathTrapezoidContains(*closest->pos.trapezoid, goalPoint.x, goalPoint.y)) {
        const PathPos to = {goalPoint.x, goalPoint.y, closest->pos.map, closest->pos.trapezoid};
        PathNode* route = Reverse(closest);
        *pathCount = Corridor(path, pathArray, maxCount).Walk(route, to);
        path->EndSearch();
        return;
    }
    path->EndSearch();
    const float dx = goal.x - start.x, dy = goal.y - start.y;
    const float lengthSq = dx * dx + dy * dy;
    // Without a length there is no direction to walk in, and the count stays 0.
    if (lengthSq <= 0)
        return;
    const float inv = MathFastRecipSqrt(lengthSq);
    // The direction points at the goal as given, not at goalPoint, and the length is maxDistance
    // and not the distance to the goal.
    PathWalkDirect(path, start, dx * inv, dy * inv, maxDistance, true, maxCount, pathCount,
                   pathArray);
}

// Every move of an entry must update its node's heapIndex as well, because Remove finds the entry
// through it.
void PathOpenQueue::Place(const Entry& entry, size_t index) {
    m_heap[index] = entry;
    entry.node->heapIndex = uint32_t(index);
}

// The entry is taken by value, since Insert passes the slot that the first move overwrites. An
// equal parent stops the climb.
void PathOpenQueue::SiftUp(Entry entry, size_t index) {
    while (index) {
        const size_t parent = (index - 1) / 2;
        if (!(m_heap[parent].priority < entry.priority))
            break;
        Place(m_heap[parent], index);
        index = parent;
    }
    Place(entry, index);
}

void PathOpenQueue::SiftDown(Entry entry, size_t index) {
    const size_t count = m_heap.size();
    for (;;) {
        const size_t left = 2 * index + 1;
        if (left >= count)
            break;
        size_t larger = left;
        if (left + 1 < count && m_heap[left + 1].priority > m_heap[left].priority)
            larger = left + 1;
        if (!(m_heap[larger].priority > entry.priority))
            break;
        Place(m_heap[larger], index);
        index = larger;
    }
    Place(entry, index);
}

void PathOpenQueue::Insert(PathNode* node) {
    m_heap.push_back({node->priority, node});
    SiftUp(m_heap.back(), m_heap.size() - 1);
}

// The node must be queued, as its heapIndex is used unchecked.
void PathOpenQueue::Remove(PathNode* node) {
    const size_t index = node->heapIndex;
    node->heapIndex = PATH_NODE_UNQUEUED;
    const Entry last = m_heap.back();
    m_heap.pop_back();
    if (index == m_heap.size())
        return;
    // The last entry may come from another branch and outrank the hole's parent. In 10, 5, 9, 4,
    // 3, 8, 7, removing the 4 puts 7 under 5, so it has to rise.
    if (index && m_heap[(index - 1) / 2].priority < last.priority)
        SiftUp(last, index);
    else
        SiftDown(last, index);
}

// The hole left at the top runs down to a leaf along the larger children (the left one on
// ties), then the last entry climbs back while its parent is not above it. It ends where the
// plain sift-down would (the children along the path never exceed their parents), with one
// comparison a level instead of two.
PathNode* PathOpenQueue::Pop() {
    if (m_heap.empty())
        return nullptr;
    PathNode* top = m_heap[0].node;
    top->heapIndex = PATH_NODE_UNQUEUED;
    const Entry last = m_heap.back();
    m_heap.pop_back();
    const size_t count = m_heap.size();
    if (!count)
        return top;
    Entry* heap = m_heap.data();
    size_t index = 0;
    for (size_t left = 1; left < count; left = 2 * index + 1) {
        const size_t larger =
            left + 1 < count && heap[left + 1].priority > heap[left].priority ? left + 1 : left;
        heap[index] = heap[larger];
        heap[index].node->heapIndex = uint32_t(index);
        index = larger;
    }
    while (index) {
        const size_t parent = (index - 1) / 2;
        // Unlike SiftUp, this climbs past equal parents, because a sift-down would have stopped
        // above them. After 9 leaves 9, 5, 5, the last 5 ends at the top and the other one returns
        // below it.
        if (heap[parent].priority > last.priority)
            break;
        heap[index] = heap[parent];
        heap[index].node->heapIndex = uint32_t(index);
        index = parent;
    }
    Place(last, index);
    return top;
}

void PathOpenQueue::Clear() {
    // The nodes outlive the queue's entries, so their indices must not go on claiming a place in
    // the heap.
    for (const Entry& entry : m_heap)
        entry.node->heapIndex = PATH_NODE_UNQUEUED;
    m_heap.clear();
}
