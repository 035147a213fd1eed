// Ground tracing: classification, portal and start cells, the flood, boundary loops and their
// simplification. The orders (edge insertion, candidate order, simplification steps) decide
// the walls and so the checksummed output: keep them.
#include "engine/map/path/pathtrace.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/rtl/fifo.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grmatrix.h"
#include "engine/services/partition.h"

namespace IPath {

namespace {

// Samples per side the tracer accepts: the cell array (16 bytes a cell) stays under 300 MB.
constexpr uint32_t MAX_SAMPLES = 4096;
constexpr float GRID_LIMIT = float(0x1FFFFF);
// Compared strictly with each of a triangle's three corners: one corner at 40 or lower leaves the
// triangle to be judged by its slope alone.
constexpr float ALL_BLOCKED_HEIGHT = 40.0f;
constexpr float BORDER_ANGLE = 1.5707964f;
constexpr float MAX_DISTANCE_SQUARED = 18496.0f; // 136 units
constexpr float MAX_DISTANCE_SUM = 300.0f;
// Counts failures in a row: an accepted end sets the count back to zero.
constexpr unsigned MAX_MISSES = 7;
// Squared cosines of 30 and 45 degrees, so corner angles can be compared without a square root.
// The second sits just under 0.5 so that an exact 45 degrees still passes the strict comparison.
constexpr float SQUARE_COS2 = 0.75f;
constexpr float SQUARE_SHORT_COS2 = 0.4999999702f;

// Slope angles in radians. Above steep a triangle is entered only from a similar slope, above
// blocked not at all; tolerance is how far two slopes may differ and still count as similar.
struct Limits {
    float steep, blocked, tolerance;
};
constexpr Limits LOW_LEVEL = {0.5235988f, 0.6108653f, 0.2617994f};    // 30, 35, 15 degrees
constexpr Limits HIGH_LEVEL = {0.69813174f, 0.7853982f, 0.17453294f}; // 40, 45, 10 degrees

// Around the end point of an edge of direction d: triangle offsets (k), and for candidates
// 0..4 the next direction and the step to the next end.
struct Turn {
    // k[0] is the triangle the edge belongs to; k[1] to k[5] go counterclockwise round the end
    // point, seen from above. Candidate i is the edge between k[i] and k[i + 1], so the walk moves
    // to k[i] when it takes that edge.
    int k[6];
    uint32_t next[5];
    int dx[5], dy[5];
};

// The offsets depend on the grid's width through r, the triangles in a row, so they are built for
// each traced loop. r is signed because entries such as 3 - r go below zero.
void Turns(int32_t r, Turn out[6]) {
    const Turn turns[6] = {
        {{0, 1, 2, 3 - r, 2 - r, 1 - r}, {5, 3, 0, 4, 2}, {-1, 0, 1, 1, 0}, {1, 1, 0, -1, -1}},
        {{0, -1, -2, r - 3, r - 2, r - 1}, {4, 2, 1, 5, 3}, {1, 0, -1, -1, 0}, {-1, -1, 0, 1, 1}},
        {{0, 1 - r, -r, -r - 1, -2, -1}, {0, 4, 2, 1, 5}, {1, 1, 0, -1, -1}, {0, -1, -1, 0, 1}},
        {{0, r - 1, r, r + 1, 2, 1}, {1, 5, 3, 0, 4}, {-1, -1, 0, 1, 1}, {0, 1, 1, 0, -1}},
        {{0, 1, 2 - r, 1 - r, -r, -1}, {3, 0, 4, 2, 1}, {0, 1, 1, 0, -1}, {1, 0, -1, -1, 0}},
        {{0, -1, r - 2, r - 1, r, 1}, {2, 1, 5, 3, 0}, {0, -1, -1, 0, 1}, {-1, 0, 1, 1, 0}},
    };
    for (int d = 0; d < 6; ++d)
        out[d] = turns[d];
}

// Into [lo, hi]; a value that is not a number goes to lo.
float Clamp(float v, float lo, float hi) {
    if (!(v > lo))
        return lo;
    return v > hi ? hi : v;
}

// Compares positions only: the same corner can carry different flags when it was emitted for
// different triangles.
bool SamePoint(const LoopPoint& a, const LoopPoint& b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

CFlood::CFlood() : m_edgeTable(LINK_OFFSET(TraceEdge, link)) {}

CFlood::~CFlood() {
    ClearEdges();
}

// The link lives inside the edge, so an edge has to leave the table before its block goes back to
// the pool. Trace also calls this after a failure, so that leftover edges don't start loops in the
// next trace.
void CFlood::ClearEdges() {
    while (TraceEdge* edge = m_edgeTable.Head()) {
        m_edgeTable.Remove(edge);
        m_edgePool.Free(edge);
    }
}

// Both refusals come before any member is written, so a refused grid leaves the previous one as it
// was.
bool CFlood::Classify(uint32_t level, uint32_t cols, uint32_t rows, const float* samples,
                      float leftX, float topY, bool floodFlag) {
    if (cols > MAX_SAMPLES || rows > MAX_SAMPLES) {
        LogMsgA(2, "Terrain of %u x %u samples is too large to trace", unsigned(cols),
                unsigned(rows));
        return false;
    }
    // Corners are squared to whole units by the rounding that holds to +-0x1FFFFF: a map
    // rectangle placing the grid past that is refused.
    const float reach = TRACE_CELL * float(MAX_SAMPLES + 2);
    // Written as a negated "less than" so that a coordinate that is not a number is refused too.
    // The reach is 96 * 4098 = 393,408, which leaves 1,703,743 units either way for the top left
    // corner.
    if (!(std::fabs(leftX) < GRID_LIMIT - reach && std::fabs(topY) < GRID_LIMIT - reach)) {
        LogMsgA(2, "Terrain at (%g, %g) lies too far out to trace", double(leftX), double(topY));
        return false;
    }
    // A 37 degree slope is blocked at level 1 (limit 35) and plain open ground at level 2 (steep
    // starts at 40).
    const Limits& limits = level < 2 ? LOW_LEVEL : HIGH_LEVEL;
    m_steep = limits.steep;
    m_blocked = limits.blocked;
    m_tolerance = limits.tolerance;
    // Column 0 and column cols + 1 are border. Of the columns between, the first cols - 1 lie
    // between two samples and the last is a copy: 4 samples give 6 columns, with 1 to 3 measured
    // and 4 copied. Rows work the same way.
    m_width = cols + 2;
    m_height = rows + 2;
    m_rowTriangles = 2 * m_width;
    // The origin moves one cell up and left, so grid cell (1, 1) starts at the terrain's own
    // corner. m_y1 is the top edge: rows count downward while y grows upward.
    m_x0 = leftX - TRACE_CELL;
    m_y1 = topY + TRACE_CELL;
    m_x1 = m_x0 + TRACE_CELL * float(m_width);
    m_y0 = m_y1 - TRACE_CELL * float(m_height);
    m_triangles.Clear();
    m_triangles.SetCount(m_width * m_height * 2);
    for (TraceTriangle& t : m_triangles)
        t = {0, 0};
    const auto sample = [&](uint32_t i, uint32_t j) { return samples[size_t(j) * cols + i]; };
    const auto classify = [&](const float* a, const float* b, const float* c) {
        float plane[4];
        GrPlaneFromPoints(plane, a, b, c);
        TraceTriangle t;
        // The angle between the triangle and level ground: 0 when flat, a quarter turn when
        // upright.
        t.angle = std::acos(-plane[2]);
        // This test comes first and so overrides both the height and the slope rule. It looks at
        // the first corner only.
        if (floodFlag && a[2] >= 0)
            t.flags = 0;
        else if ((a[2] > ALL_BLOCKED_HEIGHT && b[2] > ALL_BLOCKED_HEIGHT &&
                  c[2] > ALL_BLOCKED_HEIGHT) ||
                 t.angle > m_blocked)
            t.flags = TRI_BLOCKED;
        else if (t.angle > m_steep)
            t.flags = TRI_STEEP;
        else
            t.flags = 0;
        return t;
    };
    const auto cell = [&](uint32_t c, uint32_t r) {
        return &m_triangles[r * m_rowTriangles + 2 * c];
    };
    // Written as r + 1 <= rows because rows - 1 would wrap around for an empty grid.
    for (uint32_t r = 1; r + 1 <= rows; ++r) {
        for (uint32_t c = 1; c + 1 <= cols; ++c) {
            const float a[3] = {0, 0, sample(c - 1, r - 1)};
            const float b[3] = {TRACE_CELL, 0, sample(c, r - 1)};
            const float cc[3] = {0, -TRACE_CELL, sample(c - 1, r)};
            const float d[3] = {TRACE_CELL, -TRACE_CELL, sample(c, r)};
            // Both halves share the diagonal from the cell's top right to its bottom left corner.
            // CellOf, the neighbour steps in Flood, AddEdges and the Turns table all rely on this
            // split and on the upper left half having the even index.
            cell(c, r)[0] = classify(a, b, cc);
            cell(c, r)[1] = classify(b, d, cc);
        }
    }
    // Columns are copied before rows, so the bottom right cell, filled by the second loop, takes a
    // class that the first loop has already put above it.
    for (uint32_t r = 1; r + 1 <= rows && cols >= 1; ++r) {
        cell(cols, r)[0] = cell(cols - 1, r)[0];
        cell(cols, r)[1] = cell(cols - 1, r)[1];
    }
    for (uint32_t c = 1; c <= cols && rows >= 1; ++c) {
        cell(c, rows)[0] = cell(c, rows - 1)[0];
        cell(c, rows)[1] = cell(c, rows - 1)[1];
    }
    // The ring is blocked last, so terrain of a single sample row or column copies cleared cells
    // above, not blocked ones. It holds the flood in, except where MarkCell opens a ring cell.
    for (uint32_t r = 0; r < m_height; ++r) {
        for (uint32_t c = 0; c < m_width; ++c) {
            if (r == 0 || r == m_height - 1 || c == 0 || c == m_width - 1)
                cell(c, r)[0] = cell(c, r)[1] = {BORDER_ANGLE, TRI_BLOCKED};
        }
    }
    return true;
}

// Returns the index of the triangle under the point and hands back its cell in c and r.
uint32_t CFlood::CellOf(float x, float y, uint32_t* c, uint32_t* r) const {
    // Clamping has to come before the casts below: converting a negative or undefined float to
    // unsigned has no defined result. A point on the far edge still yields one cell too many,
    // hence the min.
    x = Clamp(x, m_x0, m_x1);
    y = Clamp(y, m_y0, m_y1);
    *c = std::min(uint32_t(std::floor((x - m_x0) / TRACE_CELL)), m_width - 1);
    *r = std::min(uint32_t(std::floor((m_y1 - y) / TRACE_CELL)), m_height - 1);
    const float fx = (x - m_x0) / TRACE_CELL - float(*c);
    const float fy = (m_y1 - y) / TRACE_CELL - float(*r);
    // The diagonal is where fx + fy equals 1. A point 0.25 across and 0.5 down sums to 0.75 and
    // takes the upper left half; 0.75 across gives 1.25 and the lower right. A point on the
    // diagonal itself counts as upper left.
    return *r * m_rowTriangles + 2 * *c + (fx + fy > 1 ? 1 : 0);
}

// Near marks go on a block of 5 x 5 cells and are added to the flags already there, so a portal
// cell marked earlier stays one. Signed 64-bit counters let r - 2 fall below zero and be skipped.
void CFlood::MarkCell(uint32_t c, uint32_t r) {
    for (int64_t rr = int64_t(r) - 2; rr <= int64_t(r) + 2; ++rr) {
        for (int64_t cc = int64_t(c) - 2; cc <= int64_t(c) + 2; ++cc) {
            if (rr < 0 || cc < 0 || rr >= m_height || cc >= m_width)
                continue;
            TraceTriangle* t = &m_triangles[uint32_t(rr) * m_rowTriangles + 2 * uint32_t(cc)];
            t[0].flags |= TRI_NEAR_PORTAL;
            t[1].flags |= TRI_NEAR_PORTAL;
        }
    }
    TraceTriangle* t = &m_triangles[r * m_rowTriangles + 2 * c];
    // An assignment, not an or: it clears the blocked and steep flags so the flood can pass. It
    // would clear visited marks as well, so marking has to be finished before the first flood.
    t[0].flags = t[1].flags = TRI_PORTAL | TRI_NEAR_PORTAL;
}

void CFlood::MarkPortals(unsigned portalPointCount, const float* portalPoints, unsigned startCount,
                         const float* startPoints) {
    // Portal points come from the map's objects and props: an odd last point has no partner
    // and is dropped instead of ending the program.
    if (portalPointCount % 2) {
        LogMsgA(2, "Odd number of path portal points (%u): the last is dropped",
                unsigned(portalPointCount));
        --portalPointCount;
    }
    GridWalker walker;
    const float rect[4] = {m_x0, m_y0, m_x1, m_y1};
    const uint32_t size[2] = {m_width, m_height};
    GridWalkInit(&walker, rect, size);
    // i counts points of two floats each: i = 2 joins floats 4 and 5 to floats 6 and 7.
    for (unsigned i = 0; i < portalPointCount; i += 2) {
        if (!GridWalkBegin(&walker, portalPoints + 2 * i, portalPoints + 2 * i + 2))
            continue;
        do {
            if (walker.cell[0] < m_width && walker.cell[1] < m_height)
                MarkCell(walker.cell[0], walker.cell[1]);
        } while (GridWalkStep(&walker));
    }
    // Flood gives up at once on a blocked start triangle, so opening the start cells here is what
    // lets a start on blocked ground flood at all.
    for (unsigned i = 0; i < startCount; ++i) {
        uint32_t c, r;
        CellOf(startPoints[2 * i], startPoints[2 * i + 1], &c, &r);
        MarkCell(c, r);
    }
}

// Takes a signed index because callers subtract a row from it. Anything outside the array counts
// as not flooded.
bool CFlood::Visited(int64_t triangle) const {
    return triangle >= 0 && triangle < int64_t(m_triangles.Count()) &&
           (m_triangles[uint32_t(triangle)].flags & TRI_VISITED);
}

// Visited marks stay from earlier calls, so a start inside an area already flooded adds nothing.
void CFlood::Flood(float x, float y) {
    uint32_t c, r;
    const uint32_t start = CellOf(x, y, &c, &r);
    if (m_triangles[start].flags & TRI_BLOCKED)
        return;
    TFifo<TraceTriangle*> queue;
    TraceTriangle* base = m_triangles.Ptr();
    const int64_t count = m_triangles.Count(), row = m_rowTriangles;
    queue.Add(base + start);
    while (TraceTriangle* t = queue.Pop()) {
        // A triangle is marked when popped, not when queued, so several neighbours can queue it
        // before its turn comes.
        if (t->flags & TRI_VISITED)
            continue;
        t->flags |= TRI_VISITED;
        const int64_t i = t - base;
        // The third neighbour lies in the cell above for an upper left half and in the cell below
        // for a lower right one. With 12 triangles a row, 28 leads up to 17, and 17 leads back
        // down to 28.
        const int64_t across = (i % 2) == 0 ? i - (row - 1) : i + (row - 1);
        for (int64_t j : {i - 1, i + 1, across}) {
            if (j < 0 || j >= count)
                continue;
            TraceTriangle* n = base + j;
            if (n->flags & (TRI_BLOCKED | TRI_VISITED))
                continue;
            // At level 0 a 32 degree triangle is entered from 25 degrees (7 apart, under 15) but
            // not from flat ground. A refusal leaves no mark, so another neighbour with a closer
            // slope can still let it in.
            if ((n->flags & TRI_STEEP) && !(std::fabs(n->angle - t->angle) < m_tolerance))
                continue;
            queue.Add(n);
        }
    }
}

void CFlood::AddEdge(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t direction,
                     uint32_t triangle) {
    TraceEdge* edge = new (m_edgePool.Alloc(sizeof(TraceEdge), "IPath::TraceEdge")) TraceEdge;
    edge->x0 = x0;
    edge->y0 = y0;
    edge->x1 = x1;
    edge->y1 = y1;
    edge->direction = direction;
    edge->triangle = triangle;
    m_edgeTable.Add(edge);
}

// Each edge is added from its flooded side only and directed to keep that side on its right. A
// diagonal therefore runs down to the left for the upper half and up to the right for the lower
// one.
void CFlood::AddEdges() {
    const uint32_t row = m_rowTriangles;
    for (uint32_t r = 1; r + 1 < m_height; ++r) {
        for (uint32_t c = 1; c + 1 < m_width; ++c) {
            const uint32_t i = r * row + 2 * c;
            if (Visited(i)) {
                if (!Visited(i + 1))
                    AddEdge(c + 1, r, c, r + 1, 5, i);
                if (!Visited(int64_t(i) - 1))
                    AddEdge(c, r + 1, c, r, 2, i);
                if (!Visited(int64_t(i) - row + 1))
                    AddEdge(c, r, c + 1, r, 0, i);
            }
            if (Visited(i + 1)) {
                if (!Visited(i + 2))
                    AddEdge(c + 1, r, c + 1, r + 1, 3, i + 1);
                if (!Visited(i))
                    AddEdge(c, r + 1, c + 1, r, 4, i + 1);
                if (!Visited(i + row))
                    AddEdge(c + 1, r + 1, c, r + 1, 1, i + 1);
            }
        }
    }
}

bool CFlood::TraceLoop(TraceEdge* first) {
    Turn turns[6];
    Turns(int32_t(m_rowTriangles), turns);
    // The key is copied because the edge is freed before the walk begins, and the loop is closed
    // when this key comes up again.
    const TraceEdgeKey firstKey = *first;
    m_edgeTable.Remove(first);
    m_points.Shrink(0);
    // A point takes the flags of the flooded triangle beside it, which is how near-portal marks
    // reach Acceptable.
    const auto emit = [this](int64_t c, int64_t r, uint32_t triangle) {
        m_points.Add({m_x0 + TRACE_CELL * float(c), m_y1 - TRACE_CELL * float(r),
                      m_triangles[triangle].flags});
    };
    uint32_t direction = first->direction;
    int64_t triangle = first->triangle;
    int64_t endX = first->x1, endY = first->y1;
    emit(first->x0, first->y0, first->triangle);
    m_edgePool.Free(first);
    for (;;) {
        emit(endX, endY, uint32_t(triangle));
        const Turn& turn = turns[direction];
        int candidate = -1;
        // Sweeping from the flooded side, the first triangle not flooded ends the fan, which gives
        // the sharpest right turn. Two flooded areas touching only at this corner therefore stay
        // separate loops.
        for (int i = 0; i < 5 && candidate < 0; ++i) {
            if (!Visited(triangle + turn.k[i + 1]))
                candidate = i;
        }
        if (candidate < 0) {
            LogMsgA(2, "Path ground trace: no adjacent edge at (%d, %d)", int(endX), int(endY));
            return false;
        }
        const TraceEdgeKey next = {uint32_t(endX), uint32_t(endY),
                                   uint32_t(endX + turn.dx[candidate]),
                                   uint32_t(endY + turn.dy[candidate])};
        triangle += turn.k[candidate];
        if (triangle < 0 || triangle >= int64_t(m_triangles.Count())) {
            LogMsgA(2, "Path ground trace: a loop leaves the grid at (%d, %d)", int(endX),
                    int(endY));
            return false;
        }
        direction = turn.next[candidate];
        endX = next.x1;
        endY = next.y1;
        // Tested before the lookup, since the first edge has already left the table. The end point
        // just emitted is the loop's starting corner, so the last point equals the first, as
        // Simplify expects.
        if (next == firstKey)
            return true;
        // AddEdges covers just the cells inside the border ring, so a boundary that runs through
        // ring cells finds no edge here and fails the trace.
        TraceEdge* edge = m_edgeTable.Find(next);
        if (!edge) {
            LogMsgA(2, "Path ground trace: edge at (%d, %d) missing", int(next.x0), int(next.y0));
            return false;
        }
        m_edgeTable.Remove(edge);
        m_edgePool.Free(edge);
    }
}

bool CFlood::Trace(TArray<IBuild::Segment>* segments) {
    AddEdges();
    m_loops.Shrink(0);
    // TraceLoop takes at least the first edge out of the table, so this ends once every boundary
    // edge has been used. No wall is added until all loops are traced.
    while (TraceEdge* first = m_edgeTable.Head()) {
        if (!TraceLoop(first)) {
            ClearEdges();
            return false;
        }
        Simplify(m_points.Ptr(), m_points.Count(), &m_simplified);
        // Four points are the smallest closed loop with an area: three corners and the first one
        // repeated.
        if (m_simplified.Count() >= 4) {
            m_loops.Append(m_simplified.Ptr(), m_simplified.Count());
            m_loops.Add({0, 0, LOOP_END});
        }
    }
    for (unsigned i = 0; i + 1 < m_loops.Count(); ++i) {
        const LoopPoint& a = m_loops[i];
        const LoopPoint& b = m_loops[i + 1];
        if ((a.flags & LOOP_END) || (b.flags & LOOP_END))
            continue;
        // The upper end has the larger y or, on a level wall, the larger x: a wall between (192,
        // -864) and (768, -864) has (768, -864) as its upper end.
        const bool bUpper = b.y > a.y || (b.y == a.y && b.x >= a.x);
        const LoopPoint& upper = bUpper ? b : a;
        const LoopPoint& lower = bUpper ? a : b;
        IBuild::Segment segment;
        segment.upper = {double(upper.x), double(upper.y)};
        segment.lower = {double(lower.x), double(lower.y)};
        segment.vector = {segment.lower.x - segment.upper.x, segment.lower.y - segment.upper.y};
        if (segment.vector.x == 0 && segment.vector.y == 0) {
            LogMsgA(2, "Path ground trace: a wall of no length at (%g, %g)", segment.upper.x,
                    segment.upper.y);
            return false;
        }
        segment.mapIndex = 0;
        segments->Add(segment);
    }
    m_loops.Shrink(0);
    return true;
}

bool CFlood::CrossesPortalCell(const LoopPoint& p, const LoopPoint& q) const {
    GridWalker walker;
    const float rect[4] = {m_x0, m_y0, m_x1, m_y1};
    const uint32_t size[2] = {m_width, m_height};
    GridWalkInit(&walker, rect, size);
    const float start[2] = {p.x, p.y}, end[2] = {q.x, q.y};
    if (!GridWalkBegin(&walker, start, end))
        return false;
    do {
        // In a do-while loop, continue jumps to the condition, so the walker still steps on past a
        // cell outside the grid.
        if (walker.cell[0] >= m_width || walker.cell[1] >= m_height)
            continue;
        const TraceTriangle& t = Triangle(walker.cell[0], walker.cell[1], 0);
        if ((t.flags | (&t)[1].flags) & TRI_PORTAL)
            return true;
    } while (GridWalkStep(&walker));
    return false;
}

// Whether the points strictly between anchor and end may be left out for the line between
// them: all on its left, each near it, not too far in sum, none cutting a portal cell.
bool CFlood::Acceptable(const LoopPoint* points, unsigned anchor, unsigned end) const {
    const LoopPoint& p = points[anchor];
    const LoopPoint& q = points[end];
    const float qx = q.x - p.x, qy = q.y - p.y;
    const float recip = MathFastRecip(qx * qx + qy * qy);
    float sum = 0;
    // The line is walked at most once per call, and only if a skipped point has a near-portal
    // mark.
    int crossesPortal = -1; // not walked yet
    for (unsigned m = anchor + 1; m < end; ++m) {
        const LoopPoint& x = points[m];
        const float ax = x.x - p.x, ay = x.y - p.y;
        // The flooded side is on the right, so skipping points on the left moves the wall into
        // flooded ground, not out over blocked ground. From (0, 0) to (20, 0), the point (10, -1)
        // gives -20 and is refused.
        if (qx * ay - qy * ax < 0)
            return false;
        // Limited to the segment: a point beyond either end is measured to that end.
        const float t = std::min(std::max((ax * qx + ay * qy) * recip, 0.0f), 1.0f);
        const float fx = p.x + t * qx - x.x, fy = p.y + t * qy - x.y;
        const float squared = fx * fx + fy * fy;
        if (squared > MAX_DISTANCE_SQUARED)
            return false;
        // Three points 99 units off sum to 297 and may go; at 101 units they sum to 303 and the
        // line is refused.
        sum += std::sqrt(squared);
        if (sum > MAX_DISTANCE_SUM)
            return false;
        if (x.flags & TRI_NEAR_PORTAL) {
            if (crossesPortal < 0)
                crossesPortal = CrossesPortalCell(p, q);
            if (crossesPortal)
                return false;
        }
    }
    return true;
}

// Corners are moved in place from front to back, so each is judged against a predecessor that may
// have moved already. The first point and its repeat at the end stay put, which keeps the loop
// closed.
void CFlood::SquareCorners(TArray<LoopPoint>* points) const {
    TArray<LoopPoint>& p = *points;
    const unsigned n = p.Count();
    for (unsigned i = 1; i + 1 < n; ++i) {
        LoopPoint& s = p[i];
        const LoopPoint& a = p[i - 1];
        const LoopPoint& b = i + 2 == n ? p[0] : p[i + 1];
        const float ax = a.x - s.x, ay = a.y - s.y, bx = b.x - s.x, by = b.y - s.y;
        const float w = ax * bx + ay * by;
        // Right and obtuse corners stay as they are. An edge of no length gives 0 and leaves here
        // too, before the division below.
        if (!(w > 0))
            continue;
        const float la = ax * ax + ay * ay, lb = bx * bx + by * by;
        const float cos2 = w * w / (la * lb);
        // Corners under 30 degrees are squared whatever their size, those up to 45 only if the
        // shorter edge is at most 136 units.
        const bool square = cos2 > SQUARE_COS2 ||
                            (cos2 > SQUARE_SHORT_COS2 && std::min(la, lb) <= MAX_DISTANCE_SQUARED);
        if (!square)
            continue;
        // To the foot of the perpendicular from the shorter edge's far end.
        const float x = la > lb ? s.x + w / la * ax : s.x + w / lb * bx;
        const float y = la > lb ? s.y + w / la * ay : s.y + w / lb * by;
        // With neighbours (0, 0) and (0, 200), the corner (1000, 0) slides along the longer edge
        // to about (38.5, 192.3) and is stored as (38, 192).
        s.x = float(MathRoundToInt(x));
        s.y = float(MathRoundToInt(y));
    }
}

void CFlood::Simplify(const LoopPoint* points, unsigned n, TArray<LoopPoint>* out) const {
    out->Shrink(0);
    if (n < 3)
        return;
    out->Add(points[0]);
    for (unsigned anchor = 0; anchor + 1 < n;) {
        // The next point is the fallback, so the anchor moves on even when no longer line is
        // acceptable.
        unsigned kept = anchor + 1, misses = 0;
        // The search goes on past refused ends because a later one may fit again. After a dent at
        // (10, -1), six refused ends still let it reach (80, -36); a seventh stops it and the dent
        // stays.
        for (unsigned end = anchor + 2; end < n && misses < MAX_MISSES; ++end) {
            if (Acceptable(points, anchor, end)) {
                kept = end;
                misses = 0;
            } else {
                ++misses;
            }
        }
        anchor = kept;
        const LoopPoint& q = points[kept];
        const unsigned count = out->Count();
        if (SamePoint(q, (*out)[count - 1]))
            continue;
        if (count >= 2) {
            const LoopPoint& a = (*out)[count - 2];
            const LoopPoint& b = (*out)[count - 1];
            if ((b.x - a.x) * (q.y - a.y) == (b.y - a.y) * (q.x - a.x)) {
                // Straight on: q replaces the middle point. Back onto the point before it
                // would leave two equal points in a row, so the middle one just goes.
                if (SamePoint(q, a))
                    out->Pop();
                else
                    (*out)[count - 1] = q;
                continue;
            }
        }
        out->Add(q);
    }
    if (out->Count() >= 4)
        SquareCorners(out);
    // Squaring and rounding can bring neighbours together, so repeats are removed once more. Kept
    // points are written at or before the read position, so nothing is overwritten unread.
    unsigned kept = 0;
    for (unsigned i = 0; i < out->Count(); ++i) {
        if (kept && SamePoint((*out)[i], (*out)[kept - 1]))
            continue;
        (*out)[kept++] = (*out)[i];
    }
    out->Shrink(kept < 4 ? 0 : kept);
}

} // namespace IPath

// With no start points nothing is flooded and the result is true with no walls added. On false,
// segments may already hold walls from earlier start points.
bool PathTraceGround(uint32_t level, uint32_t cols, uint32_t rows, const float* samples,
                     float leftX, float topY, bool floodFlag, unsigned startCount,
                     const float* startPoints, unsigned portalPointCount, const float* portalPoints,
                     TArray<IPath::IBuild::Segment>* segments) {
    IPath::CFlood flood;
    if (!flood.Classify(level, cols, rows, samples, leftX, topY, floodFlag))
        return false;
    // All portal and start cells are marked before the first flood, so an area can spread through
    // the cells of starts that come later in the list.
    flood.MarkPortals(portalPointCount, portalPoints, startCount, startPoints);
    for (unsigned i = 0; i < startCount; ++i) {
        flood.Flood(startPoints[2 * i], startPoints[2 * i + 1]);
        if (!flood.Trace(segments))
            return false;
    }
    PathShuffleSegments(segments);
    return true;
}
