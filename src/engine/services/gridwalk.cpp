/*
 * Walks a straight line through a grid of equal cells, one cell at a time, with row 0 along the
 * top of the rectangle. GridWalkInit sets the grid, one of the two begin calls places the walker
 * in its first cell, and GridWalkStep moves it to a neighbouring cell until it returns 0. The
 * state is all in the GridWalker: a step changes the point, the remaining distance, the cell
 * numbers and the cell's edges together, and they must stay in agreement.
 */
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The order matches the rows SetEdges writes, because GridWalkStep indexes the edges with these
// values.
enum Edge { EDGE_TOP, EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT };

// Distance along the walker's ray to the edge, when the ray meets it within the walk.
bool Crosses(const GridWalker* walker, const float edge[4], float* distance) {
    // An edge is a start point and a vector, so t from 0 to 1 lies on it, corners included. s
    // counts along the ray in multiples of the direction, which is a plain length only for a unit
    // direction.
    float s, t;
    const CVec2 point{walker->point[0], walker->point[1]};
    const CVec2 direction{walker->direction[0], walker->direction[1]};
    if (!MathIntersectLines2d(point, direction, CVec2{edge[0], edge[1]}, CVec2{edge[2], edge[3]},
                              &s, &t))
        return false;
    if (t < 0 || t > 1 || s < 0 || s > walker->remaining)
        return false;
    *distance = s;
    return true;
}

void MoveAlong(GridWalker* walker, float distance) {
    walker->point[0] += walker->direction[0] * distance;
    walker->point[1] += walker->direction[1] * distance;
    walker->remaining -= distance;
}

void SetEdges(GridWalker* walker) {
    const float w = walker->cellSize[0], h = walker->cellSize[1];
    const float x0 = walker->gridRect[0] + float(walker->cell[0]) * w;
    const float y1 = walker->gridRect[3] - float(walker->cell[1]) * h;
    const float x1 = x0 + w, y0 = y1 - h;
    const float edges[4][4] = {{x0, y1, w, 0}, {x1, y0, -w, 0}, {x0, y0, 0, h}, {x1, y1, 0, -h}};
    std::copy(&edges[0][0], &edges[0][0] + 16, &walker->edges[0][0]);
}

void MoveEdges(GridWalker* walker, float dx, float dy) {
    for (auto& edge : walker->edges) {
        edge[0] += dx;
        edge[1] += dy;
    }
}

bool InRange(const GridWalker* walker) {
    // The numbers are unsigned, so a step left or up from 0 wraps to a huge value and fails the
    // upper test.
    const uint32_t column = walker->cell[0], row = walker->cell[1];
    if (walker->bounded)
        return column >= walker->cellRange[0] && column < walker->cellRange[2] &&
               row >= walker->cellRange[1] && row < walker->cellRange[3];
    return column < walker->gridSize[0] && row < walker->gridSize[1];
}

uint32_t EnterGrid(GridWalker* walker) {
    const float* g = walker->gridRect;
    float* p = walker->point;
    // Closed on every side: the row and column below put a point on the top or right edge in
    // the first row or last column. Half-open, a walk starting on that edge and running along
    // it was sent to where it leaves the grid, skipping every cell before.
    const bool inside = g[0] <= p[0] && p[0] <= g[2] && g[1] <= p[1] && p[1] <= g[3];
    if (!inside) {
        if (walker->direction[0] == 0 && walker->direction[1] == 0)
            return 0;
        const float sides[4][4] = {{g[0], g[3], g[2] - g[0], 0},
                                   {g[2], g[1], g[0] - g[2], 0},
                                   {g[0], g[1], 0, g[3] - g[1]},
                                   {g[2], g[3], 0, g[1] - g[3]}};
        float nearest = std::numeric_limits<float>::infinity(), distance;
        for (const auto& side : sides)
            if (Crosses(walker, side, &distance))
                nearest = std::min(nearest, distance);
        if (std::isinf(nearest))
            return 0;
        MoveAlong(walker, nearest);
    }
    // The move can round to just outside the rectangle; clamping keeps the offsets below from
    // going negative before they become unsigned.
    p[0] = std::clamp(p[0], g[0], g[2]);
    p[1] = std::clamp(p[1], g[1], g[3]);
    // On the far edge the quotient equals the cell count: with four columns of width 25, an offset
    // of 100 gives 4, which is held to column 3.
    walker->cell[0] =
        std::min(MathFloorToUnsigned((p[0] - g[0]) / walker->cellSize[0]), walker->gridSize[0] - 1);
    walker->cell[1] =
        std::min(MathFloorToUnsigned((g[3] - p[1]) / walker->cellSize[1]), walker->gridSize[1] - 1);
    if (walker->bounded && !InRange(walker))
        return 0;
    SetEdges(walker);
    return 1;
}

} // namespace

void GridWalkInit(GridWalker* walker, const float gridRect[4], const uint32_t size[2]) {
    *walker = GridWalker{};
    std::copy(gridRect, gridRect + 4, walker->gridRect);
    walker->gridSize[0] = size[0];
    walker->gridSize[1] = size[1];
    walker->cellSize[0] = (gridRect[2] - gridRect[0]) / float(size[0]);
    walker->cellSize[1] = (gridRect[3] - gridRect[1]) / float(size[1]);
}

uint32_t GridWalkBegin(GridWalker* walker, const float start[2], const float end[2]) {
    walker->bounded = 0;
    const float dx = end[0] - start[0], dy = end[1] - start[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // From (0, 0) to (30, 40) the length is 50 and the direction (0.6, 0.8). Equal ends give a
    // zero direction, so the walk covers the start cell alone.
    walker->direction[0] = length ? dx / length : 0;
    walker->direction[1] = length ? dy / length : 0;
    walker->remaining = length;
    walker->point[0] = start[0];
    walker->point[1] = start[1];
    return EnterGrid(walker);
}

uint32_t GridWalkBeginBounded(GridWalker* walker, const float start[2], const float direction[2],
                              const float bounds[4]) {
    walker->bounded = 1;
    walker->point[0] = start[0];
    walker->point[1] = start[1];
    walker->direction[0] = direction[0];
    walker->direction[1] = direction[1];
    walker->remaining = std::numeric_limits<float>::infinity();
    const float* g = walker->gridRect;
    const float w = walker->cellSize[0], h = walker->cellSize[1];
    // The range is half-open, and rows count down from the top, so the upper bound gives the first
    // row. In a grid from 0 to 100 with cells of 25, bounds {30, 30, 60, 60} give {1, 1, 3, 3}:
    // columns 1 and 2, rows 1 and 2.
    walker->cellRange[0] = MathFloorToUnsigned((std::max(bounds[0], g[0]) - g[0]) / w);
    walker->cellRange[1] = MathFloorToUnsigned((g[3] - std::min(bounds[3], g[3])) / h);
    walker->cellRange[2] = MathCeilToUnsigned((std::min(bounds[2], g[2]) - g[0]) / w);
    walker->cellRange[3] = MathCeilToUnsigned((g[3] - std::max(bounds[1], g[1])) / h);
    return EnterGrid(walker);
}

uint32_t GridWalkStep(GridWalker* walker) {
    float distance;
    const float w = walker->cellSize[0], h = walker->cellSize[1];
    const float dx = walker->direction[0], dy = walker->direction[1];
    bool moved = false;
    // Only edges ahead of the direction are tried, so the edge just crossed, now at distance 0, is
    // not crossed back. Through an exact corner the vertical move wins and the sideways one
    // follows in the next step at distance 0, so each step changes either the row or the column.
    if (dy > 0 && Crosses(walker, walker->edges[EDGE_TOP], &distance)) {
        MoveAlong(walker, distance);
        --walker->cell[1];
        MoveEdges(walker, 0, h);
        moved = true;
    } else if (dy < 0 && Crosses(walker, walker->edges[EDGE_BOTTOM], &distance)) {
        MoveAlong(walker, distance);
        ++walker->cell[1];
        MoveEdges(walker, 0, -h);
        moved = true;
    }
    if (!moved) {
        if (dx > 0 && Crosses(walker, walker->edges[EDGE_RIGHT], &distance)) {
            MoveAlong(walker, distance);
            ++walker->cell[0];
            MoveEdges(walker, w, 0);
        } else if (dx < 0 && Crosses(walker, walker->edges[EDGE_LEFT], &distance)) {
            MoveAlong(walker, distance);
            --walker->cell[0];
            MoveEdges(walker, -w, 0);
        } else {
            return 0;
        }
    }
    // The cell has already changed here, so after a 0 it may lie outside the grid or the range.
    return InRange(walker) ? 1 : 0;
}

float* GridWalkGetCellRect(const GridWalker* walker, float out[4]) {
    // Computed afresh from the cell numbers, so the repeated additions in MoveEdges do not build
    // up rounding in the result.
    const float w = walker->cellSize[0], h = walker->cellSize[1];
    out[0] = walker->gridRect[0] + float(walker->cell[0]) * w;
    out[3] = walker->gridRect[3] - float(walker->cell[1]) * h;
    out[2] = out[0] + w;
    out[1] = out[3] - h;
    return out;
}
