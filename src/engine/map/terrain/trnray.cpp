// Where a ray or segment first meets the ground: a walk over the chunks along the segment,
// chunks skipped by their height range, then a walk over the cells of each chunk left.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/terrain/trnint.h"
#include "engine/services/partition.h"

#include <algorithm>

namespace {

constexpr float RAY_CAP = 40000.0f;
constexpr float LEVEL_ZERO_PLANE[4] = {0, 0, -1, 0}; // z = 0 facing up

struct Segment {
    float s[3], e[3], d[3];
};

float PlaneAt(const float plane[4], const float p[3]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// The segment's parameter where it passes the plane from its front; false when it does not.
bool PlaneHit(const float plane[4], const Segment& seg, float tMin, float* t) {
    if (plane[0] * seg.d[0] + plane[1] * seg.d[1] + plane[2] * seg.d[2] > 0)
        return false; // the plane faces away
    const float eS = PlaneAt(plane, seg.s), eE = PlaneAt(plane, seg.e);
    if ((eS > 0 && eE > 0) || (eS < 0 && eE < 0))
        return false;
    *t = eS == eE ? 0 : eS / (eS - eE);
    return *t >= tMin;
}

bool Overlap(float lo0, float hi0, float lo1, float hi1) {
    return std::max(lo0, lo1) <= std::min(hi0, hi1);
}

// The part of the segment over the box's rectangle must reach its height range: a chunk whose
// ground lies wholly below (or above) the segment where the segment crosses it is skipped.
bool SegmentMeetsBox(const Segment& seg, const float box[6]) {
    float t0 = 0, t1 = 1;
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = std::min(box[axis], box[axis + 3]),
                    hi = std::max(box[axis], box[axis + 3]);
        const float s = seg.s[axis], d = seg.d[axis];
        if (d == 0) {
            if (s < lo || s > hi)
                return false;
            continue;
        }
        float enter = (lo - s) / d, leave = (hi - s) / d;
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1)
            return false;
    }
    const float z0 = seg.s[2] + t0 * seg.d[2], z1 = seg.s[2] + t1 * seg.d[2];
    const float lo = std::min(box[2], box[5]), hi = std::max(box[2], box[5]);
    return Overlap(std::min(z0, z1), std::max(z0, z1), lo, hi);
}

// The plane through a, b and c facing as GrPlaneFromPoints makes it, left unscaled: where the
// segment passes it and from which side do not depend on the scale, and the cell walk meets
// two planes a cell.
void CellPlane(float plane[4], const float a[3], const float b[3], const float c[3]) {
    const float cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const float ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    plane[0] = cb[1] * ab[2] - cb[2] * ab[1];
    plane[1] = cb[2] * ab[0] - cb[0] * ab[2];
    plane[2] = cb[0] * ab[1] - cb[1] * ab[0];
    plane[3] = -(plane[0] * a[0] + plane[1] * a[1] + plane[2] * a[2]);
}

// The cell's two triangles; the hit point must lie in the triangle whose plane it is on.
bool CellHit(const TerrainObject* terrain, const Segment& seg, uint32_t sx, uint32_t sy,
             const float cell[4], float* t) {
    const TTiledArray2d<float>& h = terrain->mapMgr.heights;
    const float x0 = cell[0], y0 = cell[1], x1 = cell[2], y1 = cell[3];
    const float tl[3] = {x0, y1, h.Cell(sx, sy)}, tr[3] = {x1, y1, h.Cell(sx + 1, sy)};
    const float bl[3] = {x0, y0, h.Cell(sx, sy + 1)}, br[3] = {x1, y0, h.Cell(sx + 1, sy + 1)};
    // Most cells a ray crosses lie wholly below it: their height range settles them.
    const float box[6] = {x0, y0, std::min({tl[2], tr[2], bl[2], br[2]}),
                          x1, y1, std::max({tl[2], tr[2], bl[2], br[2]})};
    if (!SegmentMeetsBox(seg, box))
        return false;
    float plane[4];
    CellPlane(plane, tl, tr, bl);
    if (PlaneHit(plane, seg, 0, t)) {
        const float x = seg.s[0] + *t * seg.d[0], y = seg.s[1] + *t * seg.d[1];
        if (x >= x0 && y <= y1 && x - x1 <= y - y1)
            return true;
    }
    CellPlane(plane, tr, br, bl);
    if (PlaneHit(plane, seg, 0, t)) {
        const float x = seg.s[0] + *t * seg.d[0], y = seg.s[1] + *t * seg.d[1];
        if (x <= x1 && y >= y0 && y - y0 <= x - x0)
            return true;
    }
    return false;
}

bool ChunkHit(const TerrainObject* terrain, const Segment& seg, uint32_t cx, uint32_t cy,
              float* t) {
    float box[6];
    TerrainMapChunkBox(terrain, cx, cy, box);
    if (!SegmentMeetsBox(seg, box))
        return false;
    GridWalker cells;
    const float rect[4] = {box[0], box[1], box[3], box[4]};
    const uint32_t size[2] = {CHUNK_SIZE, CHUNK_SIZE};
    GridWalkInit(&cells, rect, size);
    if (!GridWalkBegin(&cells, seg.s, seg.e))
        return false;
    do {
        float cell[4];
        GridWalkGetCellRect(&cells, cell);
        if (CellHit(terrain, seg, CHUNK_SIZE * cx + cells.cell[0], CHUNK_SIZE * cy + cells.cell[1],
                    cell, t))
            return true;
    } while (GridWalkStep(&cells));
    return false;
}

// The water hit of a flag-1 map counts only over the terrain.
bool LevelZeroHit(const TerrainObject* terrain, const Segment& seg, float* t) {
    if (!(terrain->flags & TERRAIN_MAP_FLAG_ZERO_LEVEL) || !PlaneHit(LEVEL_ZERO_PLANE, seg, 0, t))
        return false;
    const float x = seg.s[0] + *t * seg.d[0], y = seg.s[1] + *t * seg.d[1];
    const float* r = terrain->rect;
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

} // namespace

bool TerrainIntersectSegment(const TerrainObject* terrain, const float start[3], const float end[3],
                             float* t) {
    ASSERTMSG(terrain, "terrain");
    const Segment seg = {{start[0], start[1], start[2]},
                         {end[0], end[1], end[2]},
                         {end[0] - start[0], end[1] - start[1], end[2] - start[2]}};
    GridWalker chunks;
    const uint32_t size[2] = {terrain->chunks.x, terrain->chunks.y};
    GridWalkInit(&chunks, terrain->rect, size);
    if (!GridWalkBegin(&chunks, seg.s, seg.e))
        return false;
    float water = 0;
    const bool watered = LevelZeroHit(terrain, seg, &water);
    do {
        float hit = 0;
        if (ChunkHit(terrain, seg, chunks.cell[0], chunks.cell[1], &hit)) {
            *t = watered ? std::min(hit, water) : hit;
            return true;
        }
    } while (GridWalkStep(&chunks));
    *t = watered ? water : 0;
    return watered;
}

bool TerrainIntersectRay(const TerrainObject* terrain, const float origin[3],
                         const float direction[3], float* distance) {
    ASSERTMSG(terrain, "terrain");
    const float length = std::min(*distance, RAY_CAP);
    const float end[3] = {origin[0] + direction[0] * length, origin[1] + direction[1] * length,
                          origin[2] + direction[2] * length};
    float t = 0;
    if (!TerrainIntersectSegment(terrain, origin, end, &t))
        return false;
    *distance = t * length;
    return true;
}
