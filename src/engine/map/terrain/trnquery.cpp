// Altitude and normal queries under a disc. The altitude of a disc is the highest ground over
// it, the smallest z of the triangles that touch it: their corners inside, the points where
// their edges cross the rim, and the lowest rim point of their planes.
#include "engine/map/terrain/trnquery.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntri.h"
#include "engine/map/terrain/trnupdate.h"

#include <algorithm>
#include <cmath>

namespace {

// Starting value for the minima: the first real height replaces it, and it stays only when nothing
// was found.
constexpr float INF = INFINITY;
// The z part of the cross product of two cell sides, 96 * 96, negative because up is towards
// smaller z.
constexpr float POINT_NORMAL_Z = -XY_DIST * XY_DIST;    // -9216
// The area normal takes differences across two cells, so both of its sides are 192 long: 192 * 192
// = 36864.
constexpr float AREA_NORMAL_Z = -4 * XY_DIST * XY_DIST; // -36864
constexpr float AREA_NORMAL_SCALE = 2 * XY_DIST;        // 192

// Holds x and y relative to the disc's centre and z as the plain map height. TrnQueryChunkCells
// passes &v.x on as a float[3], so the three members must stay adjacent and in this order.
struct Vec {
    float x, y, z;
};

Vec Sub(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec Cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// z of (q - p) x (t - p): not positive while t lies on the inner side of the edge p -> q.
float Side(const Vec& p, const Vec& q, float tx, float ty) {
    // Triangles run clockwise with y pointing up. For p = (0, 0), q = (96, 0) and a third corner
    // at (0, -96) this gives 96 * -96 = -9216, the inner side.
    return (q.x - p.x) * (ty - p.y) - (q.y - p.y) * (tx - p.x);
}

bool Inside(const Vec& p, float r) {
    // A point exactly on the rim is not inside; EdgeTouches finds it as a crossing at t = 0 or t =
    // 1 instead.
    return p.x * p.x + p.y * p.y < r * r;
}

// The edge from p along d against the rim; edgeLow takes the lowest point found.
bool EdgeTouches(const Vec& p, const Vec& d, float r, float* edgeLow) {
    const Vec end = {p.x + d.x, p.y + d.y, p.z + d.z};
    // A disc is convex, so with both ends inside the edge never meets the rim, and its extreme
    // height is at one of the ends.
    if (Inside(p, r) && Inside(end, r)) {
        *edgeLow = std::min({*edgeLow, p.z, p.z + d.z});
        return true;
    }
    // Solves |p + t * d| = r as a2 * t^2 + 2 * k * t + e = 0.
    const float k = p.x * d.x + p.y * d.y, a2 = d.x * d.x + d.y * d.y;
    const float e = p.x * p.x + p.y * p.y - r * r;
    const float disc = (2 * k) * (2 * k) - 4 * a2 * e;
    // Below zero, the edge's line misses the disc; a2 is zero when the edge has no length in x and
    // y, and would be divided by below.
    if (disc < 0 || a2 == 0)
        return false;
    const float root = std::sqrt(disc);
    bool touched = false;
    // Only roots from 0 to 1 lie on the edge itself. With p = (-200, 0), d = (400, 0) and r = 100
    // they are 0.75 and 0.25, the rim points x = 100 and x = -100.
    for (float t : {(root - 2 * k) / (2 * a2), (-2 * k - root) / (2 * a2)})
        if (t >= 0 && t <= 1) {
            *edgeLow = std::min(*edgeLow, p.z + t * d.z);
            touched = true;
        }
    return touched;
}

// The plane's lowest point on the rim.
Vec TangentPoint(const float plane[4], float r) {
    const float a = plane[0], b = plane[1], c = plane[2], d = plane[3];
    const float s = std::sqrt(a * a + b * b);
    // On the rim a * x + b * y runs from -r * s to r * s, so these are the plane's two extreme
    // heights, and the smaller z is the higher ground. Plane (0.6, 0, -0.8, 0) with r = 100 gives
    // 75 and -75; -75 wins, at x = -100. c must not be zero.
    const float z = std::min(-(d + r * s) / c, -(d - r * s) / c);
    // The point lies from the centre along (a, b). The general form divides by a, so a plane that
    // slopes only in y needs its own case; the caller has already dealt with level planes, which
    // leaves b non-zero there.
    if (a != 0) {
        const float x = -(d + c * z) * a / (a * a + b * b);
        return {x, x * b / a, z};
    }
    ASSERTMSG(b != 0, "plane.y");
    return {0, -(d + c * z) / b, z};
}

Vec FastUnit(const Vec& v) {
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negation so that NaN also ends here, along with the zero vector.
    if (!(lengthSq > 0))
        return {0, 0, 0};
    const float scale = MathFastRecipSqrt(lengthSq);
    return {v.x * scale, v.y * scale, v.z * scale};
}

void AltitudeFromPlane(const Vec& a, const Vec& b, const Vec& c, float r, bool touched,
                       TrnQueryAccum* acc) {
    // This order of corners gives a normal with negative z for a clockwise triangle: a level half
    // cell of 96 units yields z = -9216.
    Vec n = Cross(Sub(c, b), Sub(a, b));
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / length, n.y / length, n.z / length};
    // A level triangle has one height everywhere, and TangentPoint has no direction to follow when
    // a and b are both zero.
    if (n.x == 0 && n.y == 0) {
        acc->altitude = std::min(acc->altitude, a.z);
        return;
    }
    const float plane[4] = {n.x, n.y, n.z, -(n.x * a.x + n.y * a.y + n.z * a.z)};
    const Vec t = TangentPoint(plane, r);
    const bool inside =
        Side(a, b, t.x, t.y) <= 0 && Side(b, c, t.x, t.y) <= 0 && Side(c, a, t.x, t.y) <= 0;
    // The plane's highest rim point counts only where the triangle covers it. When no edge was
    // touched, the disc lies wholly within the triangle, so the point is taken without relying on
    // the rounded side tests.
    if (!touched || inside)
        acc->altitude = std::min(acc->altitude, t.z);
}

// A cell's corner relative to the disc centre.
Vec Corner(const TerrainObject* terrain, const TrnDisc& disc, uint32_t x, uint32_t y) {
    // Rows count down from the top border rect[3], so y falls as the row grows. The height stays
    // absolute.
    return {terrain->rect[0] + XY_DIST * float(x) - disc.x,
            terrain->rect[3] - XY_DIST * float(y) - disc.y, terrain->mapMgr.heights.Cell(x, y)};
}

float QueryHeight(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.heights.Cell(x, y);
}

// The disc's bounding square clipped to the terrain (left, bottom, right, top); false: empty.
bool ClipSquare(const TerrainObject* terrain, const TrnDisc& disc, float square[4]) {
    const float* rect = terrain->rect;
    square[0] = std::max(disc.x - disc.radius, rect[0]);
    square[1] = std::max(disc.y - disc.radius, rect[1]);
    square[2] = std::min(disc.x + disc.radius, rect[2]);
    square[3] = std::min(disc.y + disc.radius, rect[3]);
    // Strict comparisons: a square that only meets the terrain's border counts as empty.
    return square[0] < square[2] && square[1] < square[3];
}

bool CheckedTerrain(const TerrainObject* terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    return true;
}

// The zero-level rule of maps with flag 1, then no touch means altitude 0.
bool Finish(const TerrainObject* terrain, bool touched, TrnQueryAccum* acc, float* altitude,
            float normal[3]) {
    if (normal) {
        Vec n = touched ? FastUnit({acc->normal[0], acc->normal[1], acc->normal[2]}) : Vec{0, 0, 0};
        normal[0] = n.x;
        normal[1] = n.y;
        normal[2] = n.z;
    }
    // A positive altitude is ground below level zero, so 50 becomes 0 while -30 is kept. The
    // altitude is still infinite when nothing was touched, so that case also lands here and
    // returns true, with the normal straight up.
    if ((terrain->flags & TERRAIN_MAP_FLAG_ZERO_LEVEL) && acc->altitude > 0) {
        if (altitude)
            *altitude = 0;
        if (normal) {
            normal[0] = normal[1] = 0;
            normal[2] = -1;
        }
        return true;
    }
    // Without a touch the accumulated altitude is still infinite and must not reach the caller.
    if (altitude)
        *altitude = touched ? acc->altitude : 0;
    return touched;
}

constexpr uint32_t BOX_CORNERS = 4;

// Partly means the box may touch the disc; the test of its triangles decides.
enum class BoxCover { Missed, Partly, Inside };

// A box of the chunk against the disc; a box wholly inside adds its highest point at once.
BoxCover TestBox(const TerrainObject* terrain, const TerrainChunk* chunk, uint32_t box,
                 const TrnDisc& disc, TrnQueryAccum* acc) {
    const TrnLodTables& t = TrnLodGet();
    const uint32_t bx = t.boxPos[box][0], by = t.boxPos[box][1], size = t.boxSize[box];
    // The box's sides relative to the disc's centre: f left, w right, o top, u bottom. Box
    // positions and sizes are in cells.
    const float f = chunk->corner[0] + XY_DIST * float(bx) - disc.x;
    const float o = chunk->corner[1] - XY_DIST * float(by) - disc.y;
    const float w = f + XY_DIST * float(size), u = o - XY_DIST * float(size);
    const float r = disc.radius, rSq = r * r;
    uint32_t inside = 0;
    for (float x : {f, w})
        for (float y : {o, u})
            inside += x * x + y * y < rSq;
    // With all four corners inside a convex disc the whole box is inside, so its highest sample
    // gives the answer without looking at a triangle.
    if (inside == BOX_CORNERS) {
        const uint32_t sx = CHUNK_SIZE * chunk->x + bx, sy = CHUNK_SIZE * chunk->y + by;
        float peak;
        if (size == 1) {
            peak =
                std::min({QueryHeight(terrain, sx, sy), QueryHeight(terrain, sx + 1, sy),
                          QueryHeight(terrain, sx, sy + 1), QueryHeight(terrain, sx + 1, sy + 1)});
        } else {
            // Larger boxes use the peak stored with the chunk. Its slot gives a position within
            // the chunk, which needs the chunk's own sample offset added.
            const uint32_t slot = ChunkGetPeak(chunk, box);
            peak = QueryHeight(terrain, CHUNK_SIZE * chunk->x + t.vertexPos[slot][0],
                               CHUNK_SIZE * chunk->y + t.vertexPos[slot][1]);
        }
        acc->altitude = std::min(acc->altitude, peak);
        return BoxCover::Inside;
    }
    if (inside)
        return BoxCover::Partly;
    // No corner is inside, but the disc may still lie within the box or reach over one side, so
    // the box is compared with the disc's square. This can overstate: a box whose nearest corner
    // is (80, 80) overlaps the square for r = 100 though that corner is 113 away.
    const bool overlaps = std::min(w, r) > std::max(f, -r) && std::max(u, -r) < std::min(o, r);
    return overlaps ? BoxCover::Partly : BoxCover::Missed;
}

// The leaf triangles of a leaf box against the disc. A split triangle lies over its children,
// so testing the leaves alone finds what a walk down the touched triangles finds.
bool LeafTriangles(const TerrainObject* terrain, const TerrainChunk* chunk, uint32_t box,
                   const TrnDisc& disc, TrnQueryAccum* acc) {
    uint16_t samples[TRN_MAX_LEAF_INDICES];
    const uint32_t count = TrnBoxLeafSamples(*chunk->current, box, samples);
    bool touched = false;
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        float corners[3][3];
        for (uint32_t k = 0; k < 3; ++k) {
            // A sample number is row * TRN_CHUNK_SAMPLES + column within the chunk.
            const uint32_t col = samples[i + k] % TRN_CHUNK_SAMPLES;
            const uint32_t row = samples[i + k] / TRN_CHUNK_SAMPLES;
            const Vec v =
                Corner(terrain, disc, CHUNK_SIZE * chunk->x + col, CHUNK_SIZE * chunk->y + row);
            corners[k][0] = v.x;
            corners[k][1] = v.y;
            corners[k][2] = v.z;
        }
        // The |= keeps testing after the first touch, because a later triangle may hold higher
        // ground.
        touched |= TrnTriangleTouchesDisc(corners[0], corners[1], corners[2], disc.radius, acc);
    }
    return touched;
}

bool ChunkLodWalk(const TerrainObject* terrain, const TerrainChunk* chunk, const TrnDisc& disc,
                  TrnQueryAccum* acc) {
    // The caller must have checked that current is set.
    const ChunkBoxMap& map = *chunk->current;
    // If a split swaps one entry for four, the stack grows by three each level, so 24 entries hold
    // seven nested splits (1 + 7 * 3 = 22).
    uint32_t stack[4 * 6], depth = 0;
    // A split root goes straight to its children, so the chunk as a whole is not tested against
    // the disc first.
    if (map.IsSplit(0))
        for (uint32_t c = TRN_BOX_CHILDREN; c >= 1; --c)
            stack[depth++] = c;
    else
        stack[depth++] = 0;
    bool touched = false;
    while (depth) {
        const uint32_t box = stack[--depth];
        const BoxCover cover = TestBox(terrain, chunk, box, disc, acc);
        if (cover == BoxCover::Missed)
            continue;
        // TestBox has already added the box's peak, so nothing below it can raise the altitude.
        if (cover == BoxCover::Inside) {
            touched = true;
            continue;
        }
        // The index is compared first because boxes from TRN_SPLIT_BOXES on have no split state to
        // ask for.
        if (box < TRN_SPLIT_BOXES && map.IsSplit(box)) {
            // Child c of a box is numbered TRN_BOX_CHILDREN * box + c with c starting at 1;
            // pushing the last child first makes the first one come off the stack next.
            for (uint32_t c = TRN_BOX_CHILDREN; c >= 1; --c)
                stack[depth++] = TRN_BOX_CHILDREN * box + c;
            continue;
        }
        touched |= LeafTriangles(terrain, chunk, box, disc, acc);
    }
    return touched;
}

// A radius below 1 counts as 1; a disc off the terrain answers altitude 0 at once.
bool StartDisc(const TerrainObject* terrain, const TrnDisc& disc, TrnDisc* d, uint32_t samples[4],
               uint32_t chunks[4], float* altitude) {
    ASSERTMSG(disc.radius >= 0, "circle.radius >= 0");
    *d = {disc.x, disc.y, std::max(disc.radius, 1.0f)};
    if (TrnQueryDiscRect(terrain, *d, samples, chunks))
        return true;
    if (altitude)
        *altitude = 0;
    return false;
}

} // namespace

// Takes corners relative to the disc's centre, clockwise with y pointing up, or the side tests
// turn round. Results add up in acc over many calls, so the caller sets the starting altitude to
// infinity and the normal to zero. With no flags set it is a plain touch test.
bool TrnTriangleTouchesDisc(const float a[3], const float b[3], const float c[3], float r,
                            TrnQueryAccum* acc) {
    // A triangle wholly to one side of the disc's square cannot touch it: most triangles of a
    // box on the rim are settled here without solving for their edges.
    if ((a[0] > r && b[0] > r && c[0] > r) || (a[0] < -r && b[0] < -r && c[0] < -r) ||
        (a[1] > r && b[1] > r && c[1] > r) || (a[1] < -r && b[1] < -r && c[1] < -r))
        return false;
    const Vec A = {a[0], a[1], a[2]}, B = {b[0], b[1], b[2]}, C = {c[0], c[1], c[2]};
    float edgeLow = INF;
    // All three edges are tested even after a touch, since edgeLow needs the highest crossing of
    // them all.
    bool touched = EdgeTouches(A, Sub(B, A), r, &edgeLow);
    touched |= EdgeTouches(B, Sub(C, B), r, &edgeLow);
    touched |= EdgeTouches(C, Sub(A, C), r, &edgeLow);
    const bool wantAltitude = acc->flags & TRN_QUERY_ALTITUDE;
    if (!touched && (Inside(A, r) || Inside(B, r) || Inside(C, r))) {
        if (wantAltitude)
            acc->altitude = std::min({acc->altitude, A.z, B.z, C.z});
    } else {
        // No edge meets the disc, so either the triangle surrounds it or they are apart; the
        // centre's side of each edge tells which.
        if (!touched && (Side(A, B, 0, 0) > 0 || Side(B, C, 0, 0) > 0 || Side(C, A, 0, 0) > 0))
            return false;
        if (wantAltitude) {
            // Still infinite when no edge was touched, and then this changes nothing.
            acc->altitude = std::min(acc->altitude, edgeLow);
            AltitudeFromPlane(A, B, C, r, touched, acc);
        }
    }
    if (acc->flags & TRN_QUERY_NORMAL) {
        // Each touched triangle adds a unit normal, so large and small triangles weigh the same;
        // Finish brings the sum back to unit length.
        const Vec n = FastUnit(Cross(Sub(C, B), Sub(A, B)));
        acc->normal[0] += n.x;
        acc->normal[1] += n.y;
        acc->normal[2] += n.z;
    }
    return true;
}

// Gives the cells and chunks under the disc's square as left, top, right, bottom, with right and
// bottom exclusive. On false neither array is written.
bool TrnQueryDiscRect(const TerrainObject* terrain, const TrnDisc& disc, uint32_t samples[4],
                      uint32_t chunks[4]) {
    ASSERTMSG(disc.radius, "circle.radius");
    const float* rect = terrain->rect;
    float square[4];
    if (!ClipSquare(terrain, disc, square))
        return false;
    const float left = square[0], bottom = square[1], right = square[2], top = square[3];
    // The near sides round down and the far sides up, so cells partly covered are included. A
    // square from 860 to 1060 units off the left border gives 8 to 12, that is cells 8 to 11.
    samples[0] = MathFloorToUnsigned((left - rect[0]) / XY_DIST);
    samples[1] = MathFloorToUnsigned((rect[3] - top) / XY_DIST);
    samples[2] = MathCeilToUnsigned((right - rect[0]) / XY_DIST);
    samples[3] = MathCeilToUnsigned((rect[3] - bottom) / XY_DIST);
    chunks[0] = samples[0] >> 5;
    chunks[1] = samples[1] >> 5;
    // Rounds up to whole chunks of 32 cells: an end of 32 gives 1 and an end of 33 gives 2.
    chunks[2] = (samples[2] + 31) >> 5;
    chunks[3] = (samples[3] + 31) >> 5;
    return true;
}

// Reads the height map at full resolution, whatever the chunk shows. The cell range is cut to this
// chunk, so neighbouring chunks never test the same cell twice, and a chunk outside the range runs
// no loop at all.
bool TrnQueryChunkCells(const TerrainObject* terrain, const TrnDisc& disc,
                        const uint32_t samples[4], uint32_t cx, uint32_t cy, TrnQueryAccum* acc) {
    const uint32_t x0 = std::max(samples[0], CHUNK_SIZE * cx);
    const uint32_t x1 = std::min(samples[2], CHUNK_SIZE * cx + CHUNK_SIZE);
    const uint32_t y0 = std::max(samples[1], CHUNK_SIZE * cy);
    const uint32_t y1 = std::min(samples[3], CHUNK_SIZE * cy + CHUNK_SIZE);
    bool touched = false;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const Vec tl = Corner(terrain, disc, x, y), tr = Corner(terrain, disc, x + 1, y);
            const Vec bl = Corner(terrain, disc, x, y + 1),
                      br = Corner(terrain, disc, x + 1, y + 1);
            // The cell is split from its top right to its bottom left corner, and both halves are
            // listed clockwise as the side tests require.
            touched |= TrnTriangleTouchesDisc(&tl.x, &tr.x, &bl.x, disc.radius, acc);
            touched |= TrnTriangleTouchesDisc(&tr.x, &br.x, &bl.x, disc.radius, acc);
        }
    return touched;
}

// Works from the height map alone, so the result does not depend on which chunks are triangulated;
// TerrainQueryAltitudeLod follows the shown triangles instead. Both altitude and normal may be
// null.
bool TerrainQueryAltitude(const TerrainObject* terrain, const TrnDisc& disc, float* altitude,
                          float normal[3]) {
    ASSERTMSG(terrain, "terrain");
    TrnDisc d;
    uint32_t samples[4], chunks[4];
    if (!StartDisc(terrain, disc, &d, samples, chunks, altitude))
        return false;
    // The altitude is always followed: the zero-level rule reads it.
    TrnQueryAccum acc = {TRN_QUERY_ALTITUDE | (normal ? TRN_QUERY_NORMAL : 0u), INF, {0, 0, 0}};
    bool touched = false;
    for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
        for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx)
            touched |= TrnQueryChunkCells(terrain, d, samples, cx, cy, &acc);
    return Finish(terrain, touched, &acc, altitude, normal);
}

void TerrainQueryPointNormal(const TerrainObject* terrain, const float point[2], float normal[3]) {
    CheckedTerrain(terrain);
    const float* rect = terrain->rect;
    // Agents' positions may stand off the terrain: the point is taken on its nearest edge.
    const float x = std::clamp(point[0], rect[0], rect[2]);
    const float y = std::clamp(point[1], rect[1], rect[3]);
    // A point on the right or bottom border divides to one past the last chunk and is held to the
    // last.
    const uint32_t cx =
        std::min(MathFloorToUnsigned((x - rect[0]) / TRN_CHUNK_UNITS), terrain->chunks.x - 1);
    const uint32_t cy =
        std::min(MathFloorToUnsigned((rect[3] - y) / TRN_CHUNK_UNITS), terrain->chunks.y - 1);
    // Rounding could put the chunk's origin slightly past the point; this keeps the offsets below
    // from turning negative before the unsigned floor.
    const float left = std::min(rect[0] + TRN_CHUNK_UNITS * float(cx), x);
    const float top = std::max(rect[3] - TRN_CHUNK_UNITS * float(cy), y);
    // On the far border the offset is a whole chunk, 32 cells; held to 31, the reads at sx + 1 and
    // sy + 1 stay within the map.
    const uint32_t col = std::min(MathFloorToUnsigned((x - left) / XY_DIST), CHUNK_SIZE - 1);
    const uint32_t row = std::min(MathFloorToUnsigned((top - y) / XY_DIST), CHUNK_SIZE - 1);
    const float dx = x - (left + XY_DIST * float(col)), dy = (top - XY_DIST * float(row)) - y;
    const uint32_t sx = CHUNK_SIZE * cx + col, sy = CHUNK_SIZE * cy + row;
    const float tl = QueryHeight(terrain, sx, sy), tr = QueryHeight(terrain, sx + 1, sy);
    const float bl = QueryHeight(terrain, sx, sy + 1), br = QueryHeight(terrain, sx + 1, sy + 1);
    const Vec n = dx <= dy ? Vec{XY_DIST * (tr - tl), XY_DIST * (tl - bl), POINT_NORMAL_Z}
                           : Vec{XY_DIST * (br - bl), XY_DIST * (tr - br), POINT_NORMAL_Z};
    const Vec unit = FastUnit(n);
    normal[0] = unit.x;
    normal[1] = unit.y;
    normal[2] = unit.z;
}

// Averages the slope at the samples under the disc, those near the centre counting most. The
// normal is always written, with the point normal or level ground standing in where there is
// nothing to average.
void TerrainQueryNormal(const TerrainObject* terrain, const TrnDisc& disc, float normal[3]) {
    CheckedTerrain(terrain);
    ASSERTMSG(disc.radius >= 0, "circle.radius >= 0");
    const float point[2] = {disc.x, disc.y};
    // A disc smaller than one cell might cover no sample at all.
    if (disc.radius < XY_DIST) {
        TerrainQueryPointNormal(terrain, point, normal);
        return;
    }
    const float* rect = terrain->rect;
    float square[4];
    if (!ClipSquare(terrain, disc, square)) {
        // A disc off the terrain stands on level ground.
        normal[0] = normal[1] = 0;
        normal[2] = -1;
        return;
    }
    const float left = square[0], bottom = square[1], right = square[2], top = square[3];
    const TrnDims dims = terrain->dims;
    // Starts at 1 because each sample also reads its left and upper neighbours.
    uint32_t x0 = std::max(1u, MathFloorToUnsigned((left - rect[0]) / XY_DIST));
    uint32_t x1 = MathCeilToUnsigned((right - rect[0]) / XY_DIST);
    uint32_t y0 = std::max(1u, MathFloorToUnsigned((rect[3] - top) / XY_DIST));
    uint32_t y1 = MathCeilToUnsigned((rect[3] - bottom) / XY_DIST);
    x1 = std::min(x1, dims.x - 1); // each sample reads its four neighbours
    y1 = std::min(y1, dims.y - 1);
    Vec sum = {0, 0, 0};
    const float rSq = disc.radius * disc.radius;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const float px = rect[0] + XY_DIST * float(x) - disc.x;
            const float py = rect[3] - XY_DIST * float(y) - disc.y;
            // Falls from 1 at the centre to 0 at the rim, 0.75 at half the radius; samples beyond
            // the rim come out negative and are skipped.
            const float weight = 1 - (px * px + py * py) / rSq;
            if (weight < 0)
                continue;
            const float h = QueryHeight(terrain, x, y);
            const float dR = QueryHeight(terrain, x + 1, y) - h,
                        dL = QueryHeight(terrain, x - 1, y) - h;
            const float dU = QueryHeight(terrain, x, y - 1) - h,
                        dD = QueryHeight(terrain, x, y + 1) - h;
            // The sample's own height cancels out, leaving the difference between its two
            // neighbours. A rise in z of 10 per cell gives 192 * 20 = 3840 against 36864, the same
            // slope as 10 / 96.
            const Vec n = FastUnit(
                {AREA_NORMAL_SCALE * (dR - dL), AREA_NORMAL_SCALE * (dU - dD), AREA_NORMAL_Z});
            sum = {sum.x + n.x * weight, sum.y + n.y * weight, sum.z + n.z * weight};
        }
    // Each normal has negative z, so the sum stays at zero only when no sample carried weight, as
    // can happen at the terrain's border. The negated test catches NaN too.
    if (!(sum.z < 0)) {
        TerrainQueryPointNormal(terrain, point, normal);
        return;
    }
    const Vec unit = FastUnit(sum);
    normal[0] = unit.x;
    normal[1] = unit.y;
    normal[2] = unit.z;
}

// Needs a terrain it can change, because chunks under the disc may have their pending work
// completed first.
bool TerrainQueryAltitudeLod(TerrainObject* terrain, const TrnDisc& disc, float* altitude) {
    CheckedTerrain(terrain);
    TrnDisc d;
    uint32_t samples[4], chunks[4];
    if (!StartDisc(terrain, disc, &d, samples, chunks, altitude))
        return false;
    TrnQueryAccum acc = {TRN_QUERY_ALTITUDE, INF, {0, 0, 0}};
    bool touched = false;
    for (uint32_t cy = chunks[1]; cy < chunks[3]; ++cy)
        for (uint32_t cx = chunks[0]; cx < chunks[2]; ++cx) {
            TerrainChunk* chunk = terrain->chunkMgr.Get(cx, cy);
            // Comes before current is read, so that the walk uses the triangulation this call
            // leaves behind.
            if (chunk)
                TerrainCompleteChunk(terrain, chunk, TRN_QUERY_TASK_BUDGET);
            // A chunk whose first triangulation could not be made is read at full resolution.
            if (chunk && chunk->current && !(chunk->flags & CHUNK_FLAG_UNTRIANGULATED))
                touched |= ChunkLodWalk(terrain, chunk, d, &acc);
            else
                touched |= TrnQueryChunkCells(terrain, d, samples, cx, cy, &acc);
        }
    return Finish(terrain, touched, &acc, altitude, nullptr);
}
