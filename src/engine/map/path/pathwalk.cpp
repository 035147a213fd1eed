// A straight walk through the trapezoids: it crosses shared edges and portals, and at a wall
// either stops (single step) or slides along the boundary for the rest of the distance,
// turning corners, until the direction lets it leave the wall or the wall turns against it.
// Every loop is bounded; a limit reached logs once and the walk gives no points.
#include <atomic>
#include <bit>
#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathint.h"

namespace {

// Moves a point through a trapezoid map for a given distance and records where it changes map,
// meets or turns along a wall, or ends. PathWalkDirect adjusts the direction, builds a Walker and
// publishes its count only if Run succeeds. Run alternates Straight, which crosses trapezoids up
// to a wall or the end of the distance, with Slide, which follows the wall pieces found by
// NextBarrier and Resolve. Both share position, map, trapezoid and remaining distance; LoadEdges
// must follow a change of trapezoid before FindExit runs again. Edges run clockwise with y growing
// upward, and the signs of the cross products depend on that.
constexpr uint32_t EDGE_TOP = 0, EDGE_RIGHT = 1, EDGE_BOTTOM = 2, EDGE_LEFT = 3, EDGE_NONE = 4;
constexpr uint32_t EDGES = 4;
constexpr unsigned STEP_LIMIT = 500;
constexpr unsigned BARRIER_LIMIT = 20;
constexpr float AXIS_MIN = 0.001f;
constexpr float AXIS_MAJOR = 0.99999899f; // 0x3F7FFFEF
constexpr float WORLD_MARGIN = 1024.0f;

// Shared by the whole process and not reset here; the atomic exchange in Limit lets one caller log
// even when several threads reach a limit together.
std::atomic<bool> s_limitReported{false};

// Start point and full-length vector, so a position along the edge is a fraction: 0 at the start,
// 1 at the end.
struct Edge {
    float x, y, dx, dy;
};

// One wall piece from a to b, clockwise around its trapezoid, so the interior lies to the right of
// v. v is b - a, not normalised. Map and trapezoid belong to the piece and can be ahead of the
// walker's own while Slide looks for the next piece.
struct Barrier {
    uint32_t side; // 0: slides toward b, 1: toward a
    float ax, ay, bx, by, vx, vy;
    uint32_t edge;
    uint32_t map;
    const PathTrapezoid* trapezoid;
};

float Cross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

// State of one walk, made for a single Run. The path and the output array stay the caller's;
// points beyond max are dropped while the walk goes on.
class Walker {
public:
    Walker(Path* path, const PathPos& start, float dx, float dy, float distance, PathPos* out,
           uint32_t max)
        : m_path(path), m_start(start), m_remaining(distance), m_dx(dx), m_dy(dy), m_out(out),
          m_max(max) {}

    // The walk begins at the located position, not at the given start, and that position is not
    // itself emitted. After false, Count must not be used, since points may already have been
    // written.
    bool Run(bool singleStep) {
        PathPos located;
        if (!PathFindNearestPosition(m_path, m_start, &located))
            return false;
        m_x = located.x;
        m_y = located.y;
        m_map = located.map;
        m_trapezoid = located.trapezoid;
        LoadEdges();
        if (singleStep)
            return Straight();
        if (!Straight())
            return false;
        // Comparing with exact zero works because a move that uses up the distance sets it to 0
        // outright, and a move is subtracted only when it fits.
        for (unsigned rounds = 0; m_remaining != 0 && m_atWall; ++rounds) {
            if (rounds >= STEP_LIMIT)
                return Limit(STEP_LIMIT);
            bool leftWall = false;
            if (!Slide(&leftWall))
                return false;
            if (m_remaining == 0 || !leftWall)
                break;
            if (!Straight())
                return false;
        }
        return true;
    }

    uint32_t Count() const { return m_count; }

private:
    // Returns false so that callers can end the walk in one statement. Floats are logged as bit
    // patterns, which keeps the exact values needed to repeat the walk.
    bool Limit(unsigned limit) {
        if (!s_limitReported.exchange(true))
            LogMsgA(1, "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d", MapGetId(),
                    std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y),
                    m_start.map, std::bit_cast<uint32_t>(m_dx), std::bit_cast<uint32_t>(m_dy),
                    limit);
        return false;
    }

    void LoadEdges() {
        // Each edge begins where the previous one ends. An edge that is a single point has a zero
        // vector, which Intersect reports as parallel, so it is not hit.
        const PathTrapezoid& t = *m_trapezoid;
        m_edges[EDGE_TOP] = {t.xLeftTop, t.yTop, t.xRightTop - t.xLeftTop, 0};
        m_edges[EDGE_RIGHT] = {t.xRightTop, t.yTop, t.xRightBottom - t.xRightTop,
                               t.yBottom - t.yTop};
        m_edges[EDGE_BOTTOM] = {t.xRightBottom, t.yBottom, t.xLeftBottom - t.xRightBottom, 0};
        m_edges[EDGE_LEFT] = {t.xLeftBottom, t.yBottom, t.xLeftTop - t.xLeftBottom,
                              t.yTop - t.yBottom};
    }

    void Emit() {
        // Consecutive points differ in position. Stepping through a portal on the spot replaces
        // the last point's map and trapezoid, so the later map wins; with the same map the earlier
        // entry stays.
        if (m_count && m_out[m_count - 1].x == m_x && m_out[m_count - 1].y == m_y) {
            if (m_out[m_count - 1].map != m_map)
                m_out[m_count - 1] = {m_x, m_y, m_map, m_trapezoid};
            return;
        }
        if (m_count < m_max)
            m_out[m_count++] = {m_x, m_y, m_map, m_trapezoid};
    }

    bool InsideGrownWorld() const {
        // Without a created map nothing is refused. Straight leaves out an end point refused here,
        // but the walk still succeeds.
        if (!MapIsCreated())
            return true;
        float rect[4];
        MapGetRect(rect);
        return m_x > rect[0] - WORLD_MARGIN && m_y > rect[1] - WORLD_MARGIN &&
               m_x < rect[2] + WORLD_MARGIN && m_y < rect[3] + WORLD_MARGIN;
    }

    // Ray against an edge's line: t along the ray, u along the edge; false when parallel.
    bool Intersect(const Edge& e, float* t, float* u) const {
        // Solves position + t * direction = e + u * edge vector. From (0, 0) going (0, 1) against
        // a top edge starting at (-1, 5) with vector (4, 0): denom is -4, t = -20 / -4 = 5 and u =
        // -1 / -4 = 0.25.
        const float denom = Cross(m_dx, m_dy, e.dx, e.dy);
        if (denom == 0)
            return false;
        const float px = e.x - m_x, py = e.y - m_y;
        *t = Cross(px, py, e.dx, e.dy) / denom;
        *u = Cross(px, py, m_dx, m_dy) / denom;
        return true;
    }

    bool Tested(uint32_t edge) const {
        // The walker has come in through the edge opposite to the one it left by: out through
        // right (1) means in through left, (1 + 2) % 4 = 3. Testing that edge would find it again
        // at about zero distance.
        if (m_lastEdge != EDGE_NONE && edge == (m_lastEdge + 2) % EDGES)
            return false;
        return true;
    }

    // The edge the ray leaves the trapezoid through, and t along the ray.
    bool FindExit(uint32_t* exit, float* exitT) {
        // One horizontal edge is enough, as the other lies behind; dy is not zero after
        // PathWalkDirect.
        const uint32_t order[3] = {m_dy > 0 ? EDGE_TOP : EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT};
        // From inside a convex shape the edges behind give smaller t, so the exit is the hit with
        // the largest t. Hits within 0.01 of the best count as one corner: 5.000 followed by 5.006
        // leaves two bits in mask for CornerExit to decide.
        float best = -INFINITY;
        unsigned hits = 0, mask = 0;
        float ts[EDGES] = {};
        for (uint32_t e : order) {
            float t, u;
            if (!Tested(e) || !Intersect(m_edges[e], &t, &u))
                continue;
            // Kept for each edge because CornerExit may choose one whose t differs slightly from
            // best.
            ts[e] = t;
            if (u < -0.001f || u > 1.001f || t < best - 0.01f)
                continue;
            if (t > best + 0.01f) {
                best = t;
                hits = 1;
                mask = 1u << e;
            } else {
                ++hits;
                mask |= 1u << e;
            }
        }
        if (!hits) {
            // Rounding can leave no edge hit. Then the edge whose segment is missed by least is
            // taken: u = -0.3 misses by 0.3 and u = 1.2 by 0.2, so the second wins. If all tried
            // edges are parallel there is no exit.
            float nearest = INFINITY;
            for (uint32_t e : order) {
                float t, u;
                if (!Tested(e) || !Intersect(m_edges[e], &t, &u))
                    continue;
                const float outside = u < -0.001f ? -u : u > 1.001f ? u - 1 : 0;
                if (outside < nearest) {
                    nearest = outside;
                    *exit = e;
                    best = t;
                }
            }
            if (nearest == INFINITY)
                return false;
            *exitT = best;
            return true;
        }
        if (hits == 1) {
            *exit = uint32_t(std::countr_zero(mask));
            *exitT = best;
            return true;
        }
        *exit = CornerExit(mask);
        *exitT = ts[*exit];
        return true;
    }

    // Several edges hit at once: the one leading away from the nearest corner most along
    // the walking direction.
    uint32_t CornerExit(unsigned mask) const {
        const PathTrapezoid& t = *m_trapezoid;
        // The corner is the one nearest the walker's current position, not the hit point; equal
        // distances pick bottom and right.
        const bool bottom = std::fabs(m_y - t.yBottom) <= std::fabs(m_y - t.yTop);
        const float cy = bottom ? t.yBottom : t.yTop;
        const float lx = bottom ? t.xLeftBottom : t.xLeftTop,
                    rx = bottom ? t.xRightBottom : t.xRightTop;
        const float cx = std::fabs(m_x - lx) < std::fabs(m_x - rx) ? lx : rx;
        // In a trapezoid of zero height the sides lie along the horizontal edges, so they are left
        // out of the choice.
        const bool flat = t.yTop == t.yBottom;
        uint32_t chosen = uint32_t(std::countr_zero(mask));
        float bestDot = -INFINITY;
        for (uint32_t e = 0; e < EDGES; ++e) {
            if (!(mask & (1u << e)) || !Tested(e) || (flat && (e == EDGE_LEFT || e == EDGE_RIGHT)))
                continue;
            const Edge& edge = m_edges[e];
            // The vector is turned to point away from the corner and normalised, so edge length
            // has no influence. At a top right corner with a vertical side, direction (0.6, 0.8)
            // scores -0.6 for the top and -0.8 for the right, so the top is taken.
            const bool startsHere =
                std::fabs(edge.x - cx) <= 0.01f && std::fabs(edge.y - cy) <= 0.01f;
            float vx = startsHere ? edge.dx : -edge.dx, vy = startsHere ? edge.dy : -edge.dy;
            const float length = std::sqrt(vx * vx + vy * vy);
            if (length > 0) {
                vx /= length;
                vy /= length;
            }
            const float dot = vx * m_dx + vy * m_dy;
            if (dot > bestDot) {
                bestDot = dot;
                chosen = e;
            }
        }
        return chosen;
    }

    // Places the walker on the exit, or short of it if the distance runs out. Horizontal exits
    // take the edge's exact y, and results beyond an edge's end are pulled to the corner, so
    // rounding does not carry the walker off the trapezoid.
    void MoveToExit(uint32_t exit, float t) {
        const PathTrapezoid& tr = *m_trapezoid;
        float x, y;
        bool replaced = false;
        if (exit == EDGE_TOP || exit == EDGE_BOTTOM) {
            const bool top = exit == EDGE_TOP;
            const float lo = top ? tr.xLeftTop : tr.xLeftBottom,
                        hi = top ? tr.xRightTop : tr.xRightBottom;
            x = m_x + t * m_dx;
            y = top ? tr.yTop : tr.yBottom;
            if (x < lo || x > hi) {
                x = x < lo ? lo : hi;
                replaced = true;
            }
            replaced = replaced || y != m_y + t * m_dy;
        } else {
            const Edge& e = m_edges[exit];
            x = m_x + t * m_dx;
            y = m_y + t * m_dy;
            // The right edge starts at its top and the left one at its bottom, hence the swapped
            // ends.
            const float topX = exit == EDGE_RIGHT ? e.x : e.x + e.dx;
            const float bottomX = exit == EDGE_RIGHT ? e.x + e.dx : e.x;
            if (y > tr.yTop) {
                x = topX;
                y = tr.yTop;
                replaced = true;
            } else if (y < tr.yBottom) {
                x = bottomX;
                y = tr.yBottom;
                replaced = true;
            }
        }
        // With a unit direction t is the distance itself; once the point was adjusted, the real
        // displacement is measured instead. A negative t counts as no movement, so the remaining
        // distance cannot grow.
        const float distance =
            replaced ? std::sqrt((x - m_x) * (x - m_x) + (y - m_y) * (y - m_y)) : (t < 0 ? 0 : t);
        if (distance > m_remaining) {
            m_x += m_remaining * m_dx;
            m_y += m_remaining * m_dy;
            m_remaining = 0;
        } else {
            m_x = x;
            m_y = y;
            m_remaining -= distance;
        }
        m_lastEdge = exit;
    }

    void SetWall(float ax, float ay, float bx, float by, uint32_t edge) {
        const float vx = bx - ax, vy = by - ay;
        const float lengthSq = vx * vx + vy * vy;
        // Only the sign of the dot product matters, so a precise root is not needed. A top wall
        // from (0, 5) to (10, 5) met in direction (-0.6, 0.8) gives -0.6, so side 1: toward a, the
        // left end. A wall without length gives 0 and also side 1.
        const float inv = lengthSq > 0 ? MathFastRecipSqrt(lengthSq) : 0;
        m_barrier = {(vx * inv) * m_dx + (vy * inv) * m_dy > 0 ? 0u : 1u,
                     ax,
                     ay,
                     bx,
                     by,
                     vx,
                     vy,
                     edge,
                     m_map,
                     m_trapezoid};
        m_atWall = true;
    }

    // Across the top or bottom edge at the current x; false: a wall, now the barrier.
    bool CrossHorizontal(bool top) {
        const PathTrapezoid& t = *m_trapezoid;
        const PathTrapezoid* const* next = top ? t.above : t.below;
        const float y = top ? t.yTop : t.yBottom;
        const float lo = top ? t.xLeftTop : t.xLeftBottom, hi = top ? t.xRightTop : t.xRightBottom;
        float s[2], e[2];
        unsigned count = 0;
        // Each opening is the overlap of this edge with the neighbour's facing edge. For an edge
        // 0..10 and neighbours 1..4 and 6..12 the openings are 1..4 and 6..10; x = 5 lies between
        // them, and the wall becomes 4..6.
        for (unsigned i = 0; i < 2 && next[i]; ++i, ++count) {
            s[i] = std::fmax(lo, top ? next[i]->xLeftBottom : next[i]->xLeftTop);
            e[i] = std::fmin(hi, top ? next[i]->xRightBottom : next[i]->xRightTop);
        }
        const PathTrapezoid* into = nullptr;
        // With no neighbour the whole edge is the wall; the cases below cut it back to the closed
        // part around x.
        float wa = lo, wb = hi;
        if (count == 1) {
            if (m_x >= s[0] && m_x <= e[0])
                into = next[0];
            else if (m_x > e[0])
                wa = e[0];
            else
                wb = s[0];
        } else if (count == 2) {
            // The tests rely on the first neighbour lying left of the second. Where both openings
            // meet exactly at x, the sign of dx picks the trapezoid the walker is heading into.
            if (m_x < s[0])
                wb = s[0];
            else if (m_x > e[1])
                wa = e[1];
            else if (m_x == e[0] && m_x == s[1])
                into = m_dx > 0 ? next[1] : next[0];
            else if (m_x <= e[0])
                into = next[0];
            else if (m_x >= s[1])
                into = next[1];
            else {
                wa = e[0];
                wb = s[1];
            }
        }
        if (into) {
            // The map stays the same and no point is emitted, as the path is still one straight
            // line.
            m_trapezoid = into;
            return true;
        }
        // Walls run clockwise: the top left to right, the bottom right to left.
        if (top)
            SetWall(wa, y, wb, y, EDGE_TOP);
        else
            SetWall(wb, y, wa, y, EDGE_BOTTOM);
        return false;
    }

    // The partner trapezoid a portal on a side leads into, or null.
    const PathTrapezoid* ThroughSide(bool right, const PathPortal** pair) const {
        const PathTrapezoid& t = *m_trapezoid;
        const uint16_t index = right ? t.portalRight : t.portalLeft;
        const PathMapData& map = m_path->staticData.map[m_map];
        // 0xFFFF marks a side without a portal. An index past the table, or a disabled map on the
        // other side, makes the side a wall as well.
        if (index == 0xFFFF || index >= map.portals.size())
            return nullptr;
        const PathPortal& portal = map.portals[index];
        if (!portal.pair || !PathIsMapEnabled(m_path, portal.otherMap))
            return nullptr;
        *pair = portal.pair;
        for (uint32_t i = 0; i < portal.pair->count; ++i) {
            const PathTrapezoid* u = portal.pair->first[i];
            // Onto the partner's facing side: its left side for a right portal.
            const float ax = right ? u->xLeftBottom : u->xRightBottom, ay = u->yBottom;
            const float bx = right ? u->xLeftTop : u->xRightTop, by = u->yTop;
            const float vx = bx - ax, vy = by - ay;
            const float lengthSq = vx * vx + vy * vy;
            // Projection onto the side: 0 at its bottom, 1 at its top, with 0.01 of slack. On a
            // vertical side from y 0 to 10 a walker at 10.05 gets 1.005 and is accepted. A side
            // without length gives 0 and accepts any position; the first match wins.
            const float param = lengthSq > 0 ? ((m_x - ax) * vx + (m_y - ay) * vy) / lengthSq : 0;
            if (param >= -0.01f && param <= 1.01f)
                return u;
        }
        return nullptr;
    }

    bool CrossSide(bool right) {
        const PathPortal* pair = nullptr;
        if (const PathTrapezoid* u = ThroughSide(right, &pair)) {
            // The position is kept; trapezoid and map change together, and the point is emitted so
            // that the path shows where the map changes.
            m_trapezoid = u;
            m_map = pair->map;
            Emit();
            return true;
        }
        const PathTrapezoid& t = *m_trapezoid;
        if (right)
            SetWall(t.xRightTop, t.yTop, t.xRightBottom, t.yBottom, EDGE_RIGHT);
        else
            SetWall(t.xLeftBottom, t.yBottom, t.xLeftTop, t.yTop, EDGE_LEFT);
        return false;
    }

    bool Straight() {
        // Straight returns true both at a wall and when the distance is used up; m_atWall tells
        // them apart, so it is cleared first. No edge has been crossed yet in this stretch, so
        // none is excluded from testing.
        m_atWall = false;
        m_lastEdge = EDGE_NONE;
        for (unsigned crossings = 0;; ++crossings) {
            if (crossings >= STEP_LIMIT)
                return Limit(STEP_LIMIT);
            uint32_t exit = EDGE_NONE;
            float t = 0;
            if (!FindExit(&exit, &t))
                return false;
            MoveToExit(exit, t);
            // Checked before crossing: a walk that ends exactly on an edge keeps the trapezoid it
            // came from.
            if (m_remaining == 0) {
                if (InsideGrownWorld())
                    Emit();
                return true;
            }
            const bool crossed = (exit == EDGE_TOP || exit == EDGE_BOTTOM)
                                     ? CrossHorizontal(exit == EDGE_TOP)
                                     : CrossSide(exit == EDGE_RIGHT);
            if (!crossed) {
                Emit();
                return true;
            }
            // The crossing has changed the trapezoid, and FindExit reads the cached edges.
            LoadEdges();
        }
    }

    // The next wall piece after the barrier's end (copied into piece); false at a limit.
    bool NextBarrier(Barrier* piece) {
        const PathTrapezoid* t = piece->trapezoid;
        uint32_t map = piece->map;
        // Fixed for the whole search: the slide keeps its sense of rotation through whatever
        // trapezoids it passes.
        const uint32_t flag = piece->side;
        uint32_t edge = CandidateEdge(*t, piece->edge, flag);
        // Example: a top wall ends where an opening begins, with side 0. The right edge is tried
        // first, but the walker is at neither of its ends, so the top is tried again; it leads
        // into the neighbour above, whose left edge becomes the piece.
        for (unsigned attempts = 0; attempts < BARRIER_LIMIT; ++attempts) {
            if (map >= m_path->staticData.map.size())
                return false; // a map index past the path maps: the data cannot be walked
            if (Resolve(&t, &map, &edge, flag, piece)) {
                // Resolve leaves the vector at zero, so it is derived here from the new ends.
                piece->vx = piece->bx - piece->ax;
                piece->vy = piece->by - piece->ay;
                piece->side = flag;
                return true;
            }
        }
        return Limit(BARRIER_LIMIT);
    }

    static uint32_t CandidateEdge(const PathTrapezoid& t, uint32_t edge, uint32_t flag) {
        // Flag 0 goes round clockwise: top, right, bottom, left; flag 1 goes the other way. If the
        // next horizontal edge is a single point without neighbours, as at the tip of a triangle,
        // the opposite side follows directly.
        switch (edge) {
        case EDGE_TOP:
            return flag ? EDGE_LEFT : EDGE_RIGHT;
        case EDGE_BOTTOM:
            return flag ? EDGE_RIGHT : EDGE_LEFT;
        case EDGE_RIGHT: {
            const uint32_t next = flag ? EDGE_TOP : EDGE_BOTTOM;
            return PointEdgeAlone(t, next) ? EDGE_LEFT : next;
        }
        default: {
            const uint32_t next = flag ? EDGE_BOTTOM : EDGE_TOP;
            return PointEdgeAlone(t, next) ? EDGE_RIGHT : next;
        }
        }
    }

    static bool PointEdgeAlone(const PathTrapezoid& t, uint32_t edge) {
        if (edge == EDGE_TOP)
            return t.xLeftTop == t.xRightTop && !t.above[0];
        return t.xLeftBottom == t.xRightBottom && !t.below[0];
    }

    // One resolution step: true with the piece set, false when the candidate moved on.
    bool Resolve(const PathTrapezoid** tp, uint32_t* map, uint32_t* edge, uint32_t flag,
                 Barrier* piece) {
        const PathTrapezoid& t = **tp;
        auto set = [&](float ax, float ay, float bx, float by) {
            *piece = {flag, ax, ay, bx, by, 0, 0, *edge, *map, *tp};
            return true;
        };
        const float x = m_x;
        if (*edge == EDGE_TOP || *edge == EDGE_BOTTOM) {
            const bool top = *edge == EDGE_TOP;
            const PathTrapezoid* const* next = top ? t.above : t.below;
            const float y = top ? t.yTop : t.yBottom;
            const float lo = top ? t.xLeftTop : t.xLeftBottom,
                        hi = top ? t.xRightTop : t.xRightBottom;
            if (!next[0])
                return top ? set(lo, y, hi, y) : set(hi, y, lo, y);
            const unsigned count = next[1] ? 2 : 1;
            const float s0 = std::fmax(lo, top ? next[0]->xLeftBottom : next[0]->xLeftTop);
            const float e0 = std::fmin(hi, top ? next[0]->xRightBottom : next[0]->xRightTop);
            // With one neighbour the second span repeats the first, so e1 is the right end of the
            // last opening in both cases.
            const float s1 =
                count == 2 ? std::fmax(lo, top ? next[1]->xLeftBottom : next[1]->xLeftTop) : s0;
            const float e1 =
                count == 2 ? std::fmin(hi, top ? next[1]->xRightBottom : next[1]->xRightTop) : e0;
            // Toward the left end: flag 1 on the top, flag 0 on the bottom.
            const uint32_t toLeft = top ? 1u : 0u;
            // Exactly at an opening's end the slide's direction decides: moving away from the
            // opening, the wall ahead is the piece; moving toward it, the opening is entered.
            // Exact comparison works because SlideAlong sets x to the end itself.
            if (x < s0 || (x == s0 && flag == toLeft && lo < s0))
                return top ? set(lo, y, s0, y) : set(s0, y, lo, y);
            if (x > e1 || (x == e1 && flag != toLeft && e1 < hi))
                return top ? set(e1, y, hi, y) : set(hi, y, e1, y);
            if (count == 2 && e0 <= x && x <= s1 && !(x == e0 && flag == toLeft) &&
                !(x == s1 && flag != toLeft))
                return top ? set(e0, y, s1, y) : set(s1, y, e0, y);
            // The slide goes on along the same side of the neighbour: coming up a right side with
            // flag 1, it continues on the right side of the trapezoid above.
            const PathTrapezoid* into =
                (count == 2 && x >= e0 && !(x == e0 && flag == toLeft)) ? next[1] : next[0];
            *tp = into;
            *edge = top ? (flag ? EDGE_RIGHT : EDGE_LEFT) : (flag ? EDGE_LEFT : EDGE_RIGHT);
            return false;
        }
        const bool left = *edge == EDGE_LEFT;
        const float topX = left ? t.xLeftTop : t.xRightTop,
                    bottomX = left ? t.xLeftBottom : t.xRightBottom;
        const bool atTop = std::fabs(m_x - topX) <= 0.01f && std::fabs(m_y - t.yTop) <= 0.01f;
        const bool atBottom =
            std::fabs(m_x - bottomX) <= 0.01f && std::fabs(m_y - t.yBottom) <= 0.01f;
        // Away from both ends this side cannot continue the slide. The horizontal edge that comes
        // before it in the direction of rotation is tried instead: for flag 1 on the right side,
        // the bottom.
        if (!atTop && !atBottom) {
            *edge = left ? (flag ? EDGE_TOP : EDGE_BOTTOM) : (flag ? EDGE_BOTTOM : EDGE_TOP);
            return false;
        }
        const uint16_t index = left ? t.portalLeft : t.portalRight;
        const PathMapData& data = m_path->staticData.map[*map];
        if (index != 0xFFFF && index < data.portals.size()) {
            const PathPortal& portal = data.portals[index];
            if (portal.pair && PathIsMapEnabled(m_path, portal.otherMap)) {
                // The flag value that follows this side downward. Going down, a partner whose
                // bottom is level with the walker is accepted at once; going up, one reaching
                // below is preferred, and a level one serves only when there is none.
                const uint32_t downward = left ? 1u : 0u;
                const PathTrapezoid* found = nullptr;
                for (uint32_t i = 0; i < portal.pair->count && !found; ++i) {
                    const PathTrapezoid* u = portal.pair->first[i];
                    if (flag == downward ? u->yBottom <= m_y : u->yBottom < m_y)
                        found = u;
                }
                if (!found && flag != downward) {
                    for (uint32_t i = 0; i < portal.pair->count; ++i)
                        if (portal.pair->first[i]->yBottom == m_y)
                            found = portal.pair->first[i];
                }
                if (found) {
                    *tp = found;
                    *map = portal.otherMap;
                    // The edge is left unchanged, so the next attempt looks at the same side of
                    // the partner, after NextBarrier has checked the new map index.
                    return false;
                }
            }
        }
        return left ? set(t.xLeftBottom, t.yBottom, t.xLeftTop, t.yTop)
                    : set(t.xRightTop, t.yTop, t.xRightBottom, t.yBottom);
    }

    // Moves along the barrier toward its end, within the remaining distance.
    void SlideAlong() {
        const Barrier& b = m_barrier;
        const float ex = b.side ? b.ax : b.bx, ey = b.side ? b.ay : b.by;
        if (b.edge == EDGE_TOP || b.edge == EDGE_BOTTOM) {
            // On a horizontal wall y stays untouched and the difference in x is the whole length.
            const float dx = ex - m_x;
            if (std::fabs(dx) <= m_remaining) {
                m_x = ex;
                m_remaining -= std::fabs(dx);
            } else {
                m_x += dx > 0 ? m_remaining : -m_remaining;
                m_remaining = 0;
            }
            return;
        }
        const float dx = ex - m_x, dy = ey - m_y;
        // A zero length takes the first branch, so it is not divided by. With 2 left and the end
        // at offset (3, 4), length 5, the walker moves by (1.2, 1.6).
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length <= m_remaining) {
            m_x = ex;
            m_y = ey;
            m_remaining -= length;
        } else {
            m_x += dx / length * m_remaining;
            m_y += dy / length * m_remaining;
            m_remaining = 0;
        }
    }

    void TakeOver(const Barrier& piece) {
        // The cached edges are not refreshed; a caller that hands over to Straight must also call
        // LoadEdges.
        m_map = piece.map;
        m_trapezoid = piece.trapezoid;
    }

    bool Slide(bool* leftWall) {
        for (unsigned pieces = 0;; ++pieces) {
            if (pieces >= STEP_LIMIT)
                return Limit(STEP_LIMIT);
            SlideAlong();
            if (m_remaining == 0) {
                Emit();
                return true;
            }
            // The search works on a copy because m_barrier must keep the finished piece for the
            // turn test below.
            Barrier piece = m_barrier;
            unsigned zeroes = 0;
            for (;;) {
                if (!NextBarrier(&piece))
                    return false;
                // A piece without length has no direction to judge, so the search goes on from it,
                // under a limit of its own.
                if (piece.vx != 0 || piece.vy != 0)
                    break;
                if (++zeroes >= STEP_LIMIT)
                    return Limit(STEP_LIMIT);
            }
            const float lengthSq = piece.vx * piece.vx + piece.vy * piece.vy;
            // Pieces shorter than 0.01 are followed without deciding whether to leave or stop.
            if (lengthSq >= 0.0001f) {
                const float inv = 1.0f / std::sqrt(lengthSq);
                const float nx = piece.vx * inv, ny = piece.vy * inv;
                // Progress the slide would make along the piece; side 1 runs against v, hence the
                // change of sign.
                float d = nx * m_dx + ny * m_dy;
                if (piece.side)
                    d = -d;
                // The interior lies right of v, so a negative cross product means the direction
                // leads off the wall. A next piece (0, 1) with direction (0.6, 0.8) gives -0.6,
                // and the straight walk resumes. A piece on another map ends the slide whatever
                // the direction.
                if (Cross(nx, ny, m_dx, m_dy) < 0 || piece.map != m_map) {
                    TakeOver(piece);
                    Emit();
                    LoadEdges();
                    *leftWall = true;
                    return true;
                }
                // Following the piece would lead backwards, as in an inner corner: piece (0, -1),
                // side 0 and direction (0.6, 0.8) give d = -0.8. Clearing the remaining distance
                // ends Run as well.
                if (d < 0) {
                    TakeOver(piece);
                    Emit();
                    m_remaining = 0;
                    return true;
                }
            }
            // A point is needed where the wall bends; a piece in line with the finished one is
            // joined on without a point.
            if (Cross(piece.vx, piece.vy, m_barrier.vx, m_barrier.vy) != 0) {
                TakeOver(piece);
                Emit();
            }
            m_barrier = piece;
        }
    }

    Path* m_path;
    // Used to locate the first position and to log a limit; the walk itself moves m_x and m_y.
    PathPos m_start;
    Barrier m_barrier{};
    bool m_atWall = false;
    float m_remaining;
    float m_dx, m_dy;
    // Edges of the trapezoid last loaded, stale from a change of m_trapezoid until LoadEdges runs.
    Edge m_edges[EDGES]{};
    uint32_t m_lastEdge = EDGE_NONE;
    uint32_t m_map = 0;
    PathPos* m_out;
    uint32_t m_max;
    uint32_t m_count = 0;
    float m_x = 0, m_y = 0;
    const PathTrapezoid* m_trapezoid = nullptr;
};

} // namespace

// On failure the count stays 0 even if the array was already written to. The direction should have
// unit length, since the walk measures distance by the ray parameter t.
void PathWalkDirect(Path* path, const PathPos& start, float dx, float dy, float distance,
                    bool singleStep, uint32_t maxCount, uint32_t* pathCount, PathPos* pathArray) {
    *pathCount = 0;
    // Exactly horizontal or vertical directions never occur: they would run along edges.
    if (std::fabs(dy) < AXIS_MIN) {
        // (1, -0.0005) becomes (0.99999899, 0.001): the small component turns positive whatever
        // its sign, and the length stays close to 1. A zero direction becomes a walk to the left.
        dx = dx <= 0 ? -AXIS_MAJOR : AXIS_MAJOR;
        dy = AXIS_MIN;
    } else if (std::fabs(dx) < AXIS_MIN) {
        dy = dy <= 0 ? -AXIS_MAJOR : AXIS_MAJOR;
        dx = AXIS_MIN;
    }
    Walker walker(path, start, dx, dy, distance, pathArray, maxCount);
    if (walker.Run(singleStep))
        *pathCount = walker.Count();
}
