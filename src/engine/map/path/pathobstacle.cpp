// Circular obstacles in a grid of 1024-unit cells over the world rectangle, row 0 at the
// top: which obstacle a moving circle touches first, and whether a point lies inside one.
#include <algorithm>
#include <bit>
#include <cmath>

#include "base/rtl/bytes.h"
#include "engine/map/path/pathint.h"

namespace {

// Reads the obstacle grid from its stored form and answers two queries on it. The point test looks
// at the single cell under the point; the motion test clips the ray to the clip and world
// rectangles, then steps from cell to cell in the order the ray crosses them and asks CellHit
// about each. Cells refer to runs of obstacle records by index, and the reader checks those runs,
// so the queries index the records directly. Both queries take the world rectangle as left,
// bottom, right, top, and it must be the one the grid was built over.
constexpr uint32_t CELL_RECORD_BYTES = 3;
constexpr uint32_t OBSTACLE_RECORD_BYTES = 12;

} // namespace

// The cursor moves only on success. The caller's end bounds all reads, and the sizes are checked
// before anything is allocated.
bool PathObstacleGridRead(PathObstacleGrid* grid, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p = *cursor;
    if (end - p < 6)
        return false;
    const uint32_t columns = LoadU16(p), rows = LoadU16(p + 2), count = LoadU16(p + 4);
    p += 6;
    // Kept in 64 bits: 65535 columns by 65535 rows at 3 bytes a cell is far beyond 32 bits.
    const uint64_t cells = uint64_t(columns) * rows;
    if (uint64_t(end - p) < cells * CELL_RECORD_BYTES + uint64_t(count) * OBSTACLE_RECORD_BYTES)
        return false;
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.resize(size_t(cells));
    for (PathObstacleCell& cell : grid->cells) {
        // The count is a single byte, so a cell lists at most 255 obstacles.
        cell.count = p[0];
        cell.first = LoadU16(p + 1);
        p += CELL_RECORD_BYTES;
        // Unchecked, the first index became a pointer past the records.
        if (uint64_t(cell.first) + cell.count > count)
            return false;
    }
    grid->obstacles.resize(count);
    for (PathObstacle& o : grid->obstacles) {
        o = {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)};
        p += OBSTACLE_RECORD_BYTES;
        // A negative radius would pass as positive once squared in PathObstacleContains, and would
        // shrink the radius sum in CellHit.
        if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(o.radius) || o.radius < 0)
            return false;
    }
    *cursor = p;
    return true;
}

bool PathObstacleContains(const Path* path, const float rect[4], float x, float y) {
    const PathObstacleGrid& grid = path->staticData.obstacles;
    // Points on the border count as outside, and so does a NaN, because the whole condition is
    // negated.
    if (!(rect[0] < x && x < rect[2] && rect[1] < y && y < rect[3]))
        return false;
    const uint32_t column = uint32_t(std::floor((x - rect[0]) / PATH_OBSTACLE_CELL));
    // Rows count from the top: with the top at 4096, y = 3000 gives 1096 / 1024, so row 1.
    const uint32_t row = uint32_t(std::floor((rect[3] - y) / PATH_OBSTACLE_CELL));
    if (column >= grid.columns || row >= grid.rows)
        return false;
    // Only this cell is searched, so an obstacle is found here only if the cell under the point
    // lists it.
    const PathObstacleCell& cell = grid.cells[size_t(row) * grid.columns + column];
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacle& o = grid.obstacles[cell.first + i];
        // Strict, so a point exactly on the rim is outside.
        if (o.radius * o.radius > (o.x - x) * (o.x - x) + (o.y - y) * (o.y - y))
            return true;
    }
    return false;
}

namespace {

// The first touch among one cell's obstacles, as a fraction of the motion; +inf for none.
float CellHit(const PathObstacleGrid& grid, uint32_t column, uint32_t row, float px, float py,
              float vx, float vy, float radius, float centre[2], float* obstacleRadius) {
    const PathObstacleCell& cell = grid.cells[size_t(row) * grid.columns + column];
    // Not zero, because PathFindObstacle turns away a motion of (0, 0) before it gets here; the
    // division below relies on this.
    const float vv = vx * vx + vy * vy;
    float best = INFINITY;
    for (uint32_t i = 0; i < cell.count; ++i) {
        const PathObstacle& o = grid.obstacles[cell.first + i];
        const float dx = px - o.x, dy = py - o.y;
        const float dv = dx * vx + dy * vy;
        // A circle that moves away or sideways is ignored even when it overlaps the obstacle, so
        // it can leave one it already stands in.
        if (dv >= 0)
            continue;
        // The moving circle is treated as a point and the obstacle is enlarged by its radius,
        // which gives the same moment of touch.
        const float combined = radius + o.radius;
        const float distSq = dx * dx + dy * dy;
        // Already overlapping and moving further in: the hit is at once, and no other obstacle can
        // be earlier.
        if (combined * combined > distSq) {
            centre[0] = o.x;
            centre[1] = o.y;
            *obstacleRadius = o.radius;
            return 0;
        }
        const float c = distSq - combined * combined;
        // Solves vv * t² + 2 * dv * t + c = 0 for the earlier root. With radius 1 at (0, 0),
        // motion (10, 0) and an obstacle of radius 2 at (8, 0): dv = -80, c = 55, disc = 900, so t
        // = (80 - 30) / 100 = 0.5. A path that just grazes has disc 0 and counts as a miss.
        const float disc = dv * dv - vv * c;
        float t = disc <= 0 ? INFINITY : (-dv - std::sqrt(disc)) / vv;
        if (t < 0)
            t = INFINITY;
        if (t < best) {
            best = t;
            centre[0] = o.x;
            centre[1] = o.y;
            *obstacleRadius = o.radius;
        }
    }
    return best;
}

} // namespace

float PathFindObstacle(Path* path, const float rect[4], const PathPos& position, float dx, float dy,
                       float radius, const float clip[4], float centre[2], float* obstacleRadius) {
    // Set before the early returns, so a miss leaves an infinite centre and radius 0.
    centre[0] = centre[1] = INFINITY;
    *obstacleRadius = 0;
    const PathObstacleGrid& grid = path->staticData.obstacles;
    if ((dx == 0 && dy == 0) || !grid.columns || !grid.rows)
        return INFINITY;
    // The walk covers the part of the ray inside both the clip and the world rectangle.
    const float lo[2] = {std::max(clip[0], rect[0]), std::max(clip[1], rect[1])};
    const float hi[2] = {std::min(clip[2], rect[2]), std::min(clip[3], rect[3])};
    const float p[2] = {position.x, position.y};
    const float v[2] = {dx, dy};
    // Enter starts at 0, so nothing behind the start counts. Leave has no limit at 1: the result
    // is in units of (dx, dy) and may exceed 1 for an obstacle beyond the end of the motion.
    float enter = 0, leave = INFINITY;
    for (unsigned axis = 0; axis < 2; ++axis) {
        // Along an axis without motion there is nothing to divide by: the ray is either between
        // the bounds all the way or not at all.
        if (v[axis] == 0) {
            if (p[axis] < lo[axis] || p[axis] > hi[axis])
                return INFINITY;
            continue;
        }
        float a = (lo[axis] - p[axis]) / v[axis], b = (hi[axis] - p[axis]) / v[axis];
        if (a > b)
            std::swap(a, b);
        // The ray is inside the rectangle only while it is between the bounds on both axes: spans
        // 0.2 to 0.8 and 0.5 to 2 leave 0.5 to 0.8.
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    if (!(enter <= leave))
        return INFINITY;
    // Cells along the ray, in order (column from the left, row from the top).
    const float startX = p[0] + v[0] * enter, startY = p[1] + v[1] * enter;
    // A start on the right border of a grid 4 columns wide gives column 4, which the clamp brings
    // back to 3; rounding at the borders is caught the same way.
    int32_t column = std::clamp(int32_t(std::floor((startX - rect[0]) / PATH_OBSTACLE_CELL)), 0,
                                int32_t(grid.columns) - 1);
    int32_t row = std::clamp(int32_t(std::floor((rect[3] - startY) / PATH_OBSTACLE_CELL)), 0,
                             int32_t(grid.rows) - 1);
    const int32_t stepColumn = v[0] > 0 ? 1 : -1;
    const int32_t stepRow = v[1] > 0 ? -1 : 1; // rows count down from the top
    // The time at which the ray leaves column c: through its right edge when moving right, else
    // through its left one. No motion in x gives infinity, so a column step is not chosen.
    auto nextX = [&](int32_t c) {
        const float edge = rect[0] + float(c + (v[0] > 0 ? 1 : 0)) * PATH_OBSTACLE_CELL;
        return v[0] == 0 ? INFINITY : (edge - p[0]) / v[0];
    };
    // Row r spans from rect[3] - r * 1024 down to one cell lower, so upward motion leaves through
    // edge r and downward motion through edge r + 1.
    auto nextY = [&](int32_t r) {
        const float edge = rect[3] - float(r + (v[1] > 0 ? 0 : 1)) * PATH_OBSTACLE_CELL;
        return v[1] == 0 ? INFINITY : (edge - p[1]) / v[1];
    };
    for (;;) {
        const float t = CellHit(grid, uint32_t(column), uint32_t(row), p[0], p[1], v[0], v[1],
                                radius, centre, obstacleRadius);
        if (std::isfinite(t))
            return t;
        const float tx = nextX(column), ty = nextY(row);
        // The next crossing lies past the end of the clipped ray, so the current cell was the last
        // one.
        if (std::min(tx, ty) > leave)
            return INFINITY;
        // On a tie, where the ray goes through a corner, the row moves first. The column crossing
        // is then the earlier one and follows in the next round.
        if (tx < ty)
            column += stepColumn;
        else
            row += stepRow;
        if (column < 0 || row < 0 || column >= int32_t(grid.columns) || row >= int32_t(grid.rows))
            return INFINITY;
    }
}
