// Point location: the exact trapezoid of a point, the nearest one within 50 units, and the
// nearest position on it. The node structure is data: the walks are bounded by a pop limit
// and by the visited set, so a cycle in downloaded data ends a walk, never the program.
#include <algorithm>
#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/path/pathint.h"

namespace {

// Finds the trapezoid for a point by walking the node structure of its map with an explicit stack.
// The exact walk follows one side of a node and takes the first sink it reaches; the buffered walk
// follows both sides near a dividing line and keeps the closest trapezoid. PathFindNearestPosition
// tries the exact walk, then the buffered one, and moves the point onto the trapezoid found. The
// walks share the stack in Path, and the buffered one also its visit stamps, so two queries on one
// Path must not overlap.
constexpr unsigned LOCATE_POP_LIMIT = 49999;
// Squared so that sink distances can be compared without taking a root.
constexpr float BUFFER_DISTANCE_SQ = PATH_BUFFER_DISTANCE * PATH_BUFFER_DISTANCE;
constexpr float SIDE_INSET = 0.01f;

// The cross product of the edge a to b and the vector from a to the point: positive on the left of
// the direction. For an edge down from (0, 0) to (0, -10), the point (1, -5) gives 10.
float Side(float px, float py, float ax, float ay, float bx, float by) {
    return (py - ay) * (bx - ax) - (by - ay) * (px - ax);
}

// Projects the point on the line and clamps the result to the segment. For (0, 0) to (10, 0) and
// the point (14, 3), t is cut from 1.4 to 1, so the nearest point is (10, 0) and the result 25.
float SegmentDistSq(float px, float py, float ax, float ay, float bx, float by, float* outX,
                    float* outY) {
    const float dx = bx - ax, dy = by - ay;
    const float lengthSq = dx * dx + dy * dy;
    float t = 0;
    // A segment of zero length, such as the tip of a triangle, skips the division and keeps t = 0,
    // which yields its start point.
    if (lengthSq > 0)
        t = ((px - ax) * dx + (py - ay) * dy) * MathFastRecip(lengthSq);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    *outX = ax + t * dx;
    *outY = ay + t * dy;
    return (px - *outX) * (px - *outX) + (py - *outY) * (py - *outY);
}

const PathMapData* MapOf(const Path* path, const PathPos& position) {
    const std::vector<PathMapData>& maps = path->staticData.map;
    return position.map < maps.size() ? &maps[position.map] : nullptr;
}

// Null children are dropped here, so a missing branch ends quietly and the walks need no null test
// after a pop.
void Push(Path* path, const PathQueryNode* node) {
    if (node)
        path->stack.push_back(node);
}

} // namespace

// The top and bottom edges are excluded, the sides included. A NaN coordinate fails the first test
// and counts as outside.
bool PathTrapezoidContains(const PathTrapezoid& t, float x, float y) {
    if (!(t.yBottom < y && y < t.yTop))
        return false;
    // Both sides run from top to bottom, so inside is on the left of the left edge (>= 0) and on
    // the right of the right edge (<= 0).
    return Side(x, y, t.xLeftTop, t.yTop, t.xLeftBottom, t.yBottom) >= 0 &&
           Side(x, y, t.xRightTop, t.yTop, t.xRightBottom, t.yBottom) <= 0;
}

float PathTrapezoidDistanceSq(float x, float y, const PathTrapezoid& t) {
    if (PathTrapezoidContains(t, x, y))
        return 0;
    // The top and bottom edges are horizontal: their nearest points need no projection.
    const float tx = x < t.xLeftTop ? t.xLeftTop : x > t.xRightTop ? t.xRightTop : x;
    const float bx = x < t.xLeftBottom ? t.xLeftBottom : x > t.xRightBottom ? t.xRightBottom : x;
    const float top = (x - tx) * (x - tx) + (y - t.yTop) * (y - t.yTop);
    const float bottom = (x - bx) * (x - bx) + (y - t.yBottom) * (y - t.yBottom);
    // Outside the trapezoid the nearest point lies on its outline, so the least of the four edge
    // distances is the answer.
    float best = top < bottom ? top : bottom;
    float nx, ny;
    const float right =
        SegmentDistSq(x, y, t.xRightTop, t.yTop, t.xRightBottom, t.yBottom, &nx, &ny);
    const float left = SegmentDistSq(x, y, t.xLeftBottom, t.yBottom, t.xLeftTop, t.yTop, &nx, &ny);
    best = right < best ? right : best;
    return left < best ? left : best;
}

const PathTrapezoid* PathFindTrapezoid(Path* path, const PathPos& position) {
    const PathMapData* map = MapOf(path, position);
    if (!map)
        return nullptr;
    const float x = position.x, y = position.y;
    path->stack.clear();
    Push(path, map->root);
    for (unsigned pops = 0; !path->stack.empty(); ++pops) {
        if (pops >= LOCATE_POP_LIMIT) {
            LogMsgA(1, "Path: FindTrapezoid loop count exceeded");
            path->stack.clear();
            return nullptr;
        }
        const PathQueryNode* node = path->stack.back();
        path->stack.pop_back();
        if (node->type == SINK_NODE) {
            path->stack.clear();
            return node->trapezoid;
        }
        if (node->type == Y_NODE) {
            // A tie in y is broken by x. For a vertex at (4, 10), the point (5, 10) goes above and
            // (3, 10) below; only (4, 10) itself takes both branches.
            if (y > node->py || (y == node->py && x > node->px)) {
                Push(path, node->child[0]);
            } else if (y < node->py || x < node->px) {
                Push(path, node->child[1]);
            } else {
                // The stack returns the last push first, so the upper side is tried first. The
                // lower one is reached only if the upper one ends without a sink.
                Push(path, node->child[1]);
                Push(path, node->child[0]);
            }
            continue;
        }
        // Only the sign matters here, so the direction is not normalised.
        const float s = (y - node->py) * node->dx - (x - node->px) * node->dy;
        if (s > 0) {
            Push(path, node->child[1]);
        } else if (s < 0) {
            Push(path, node->child[0]);
        } else {
            Push(path, node->child[0]);
            Push(path, node->child[1]);
        }
    }
    return nullptr;
}

const PathTrapezoid* PathFindBufferTrapezoid(Path* path, const PathPos& position) {
    const PathMapData* map = MapOf(path, position);
    if (!map)
        return nullptr;
    const float x = position.x, y = position.y;
    path->stack.clear();
    // When the counter wraps to 0, stamps of old queries could match again. The cache is then
    // cleared and counting resumes at 1, as 0 marks an unvisited node.
    if (++path->nodeStamp == 0) {
        std::fill(path->nodeCache.begin(), path->nodeCache.end(), 0);
        path->nodeStamp = 1;
    }
    Push(path, map->root);
    const PathTrapezoid* best = nullptr;
    float bestDist = INFINITY;
    for (unsigned pops = 0; !path->stack.empty(); ++pops) {
        if (pops >= LOCATE_POP_LIMIT) {
            LogMsgA(1, "Path: FindBufferTrapezoid loop count exceeded");
            // A walk cut short may not have seen the closest trapezoid, so its candidate is
            // dropped.
            best = nullptr;
            break;
        }
        const PathQueryNode* node = path->stack.back();
        path->stack.pop_back();
        uint32_t& seen = path->nodeCache[node->id];
        // A node can be reached through several parents, more so when both sides are followed. It
        // is handled once per query.
        if (seen == path->nodeStamp)
            continue;
        seen = path->nodeStamp;
        if (node->type == Y_NODE) {
            const float d = y - node->py;
            if (d > PATH_BUFFER_DISTANCE) {
                Push(path, node->child[0]);
            } else if (d < -PATH_BUFFER_DISTANCE) {
                Push(path, node->child[1]);
            } else {
                // Within 50 units of the line the nearest trapezoid may lie on either side. With d
                // = 30 both branches are searched, with d = 60 only the upper one.
                Push(path, node->child[1]);
                Push(path, node->child[0]);
            }
        } else if (node->type == X_NODE) {
            const float lengthSq = node->dx * node->dx + node->dy * node->dy;
            const float cross = (y - node->py) * node->dx - (x - node->px) * node->dy;
            // Dividing the cross product by the length of the direction gives the signed distance
            // to the line in map units. A direction of zero length gives 0, so both sides are
            // searched.
            const float s = lengthSq > 0 ? cross * MathFastRecipSqrt(lengthSq) : 0;
            if (s > PATH_BUFFER_DISTANCE) {
                Push(path, node->child[1]);
            } else if (s < -PATH_BUFFER_DISTANCE) {
                Push(path, node->child[0]);
            } else {
                Push(path, node->child[0]);
                Push(path, node->child[1]);
            }
        } else {
            const float d = PathTrapezoidDistanceSq(x, y, *node->trapezoid);
            // Nothing can be closer than 0, so the search ends at once.
            if (d == 0) {
                best = node->trapezoid;
                break;
            }
            // Both tests are strict: a trapezoid exactly 50 units away is not accepted, and of two
            // equally near ones the first found stays.
            if (d < bestDist && d < BUFFER_DISTANCE_SQ) {
                best = node->trapezoid;
                bestDist = d;
            }
        }
    }
    path->stack.clear();
    return best;
}

// out is filled in all cases. An exact hit keeps the input position, a miss returns null with the
// input position and a null trapezoid, and a buffered hit gives the nearest point on the outline.
const PathTrapezoid* PathFindNearestPosition(Path* path, const PathPos& position, PathPos* out) {
    *out = {position.x, position.y, position.map, nullptr};
    if (const PathTrapezoid* exact = PathFindTrapezoid(path, position)) {
        out->trapezoid = exact;
        return exact;
    }
    const PathTrapezoid* t = PathFindBufferTrapezoid(path, position);
    if (!t)
        return nullptr;
    float tl = t->xLeftTop, tr = t->xRightTop, bl = t->xLeftBottom, br = t->xRightBottom;
    float best = INFINITY, bx = position.x, by = position.y, nx, ny;
    auto consider = [&](float ax, float ay, float cx, float cy) {
        const float d = SegmentDistSq(position.x, position.y, ax, ay, cx, cy, &nx, &ny);
        // Strict, so on equal distances the edge tried first wins: the top, then the bottom, then
        // the sides.
        if (d < best) {
            best = d;
            bx = nx;
            by = ny;
        }
    };
    consider(tl, t->yTop, tr, t->yTop);
    consider(bl, t->yBottom, br, t->yBottom);
    // The sides are tried a hair inside, so the point lands in the trapezoid, not on an edge
    // shared with a neighbour.
    if (tr - tl >= 2 * SIDE_INSET) {
        // Done only where the edge is at least 0.02 wide, so the two sides cannot cross: 0 to 10
        // becomes 0.01 to 9.99, while a width of 0.01 stays as it is.
        tl += SIDE_INSET;
        tr -= SIDE_INSET;
    }
    // Tested apart from the top, so a triangle with its tip at the top still has its lower corners
    // moved in.
    if (br - bl >= 2 * SIDE_INSET) {
        bl += SIDE_INSET;
        br -= SIDE_INSET;
    }
    consider(tr, t->yTop, br, t->yBottom);
    consider(tl, t->yTop, bl, t->yBottom);
    *out = {bx, by, position.map, t};
    return t;
}
