// Ground lines: a horizontal segment turned into a polyline lying on the triangles the chunks
// show, one point where it crosses a triangle edge, so a line drawn on the ground neither
// floats nor sinks.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntri.h"
#include "engine/map/terrain/trnupdate.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SHORT_REMAINDER_SQ = 10.0f; // below sqrt(10) units a chunk's walk stops
constexpr uint32_t MAX_STEPS = 1000;
// Used relative to the lengths involved, so it bounds the sine of an angle, and also as slack on
// an edge's 0..1 parameter.
constexpr float PARALLEL_TOLERANCE = 0.0001f;
constexpr float DUPLICATE_DISTANCE = 0.1f;
constexpr float NUDGE = 1.0f; // past an exit, into the next triangle

struct P3 {
    float x, y, z;
};

// The leaf triangle under a point: its leaf box, its place in the box's leaf list, corners.
struct Located {
    // Box and index together identify a triangle within the chunk; WalkChunk compares the pair to
    // see whether a step really reached another one.
    uint32_t box = ~0u, index = ~0u;
    P3 corner[3];
};

// The chunk being walked and its top-left corner. Rows count downwards while y grows upwards, so
// row = (top - y) / XY_DIST.
struct ChunkLine {
    const TerrainObject* terrain;
    const TerrainChunk* chunk;
    float left, top;
};

// A slot numbers the chunk's samples row by row; adding CHUNK_SIZE times the chunk's position
// turns it into a sample of the whole map.
P3 SampleAt(const ChunkLine& c, uint32_t slot) {
    const uint32_t col = slot % TRN_CHUNK_SAMPLES, row = slot / TRN_CHUNK_SAMPLES;
    return {c.left + XY_DIST * float(col), c.top - XY_DIST * float(row),
            c.terrain->mapMgr.heights.Cell(CHUNK_SIZE * c.chunk->x + col,
                                           CHUNK_SIZE * c.chunk->y + row)};
}

// Cross product of the edge and the vector to the point: positive to the left of a -> b, negative
// to the right, 0 on the line. For a (0, 0), b (10, 0) and the point (5, 2) it is 20.
float EdgeSide(const P3& a, const P3& b, float x, float y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Accepts either winding and counts the boundary as inside, so a point on a shared edge belongs to
// both triangles and the first one tested wins.
bool InTriangle(const P3 t[3], float x, float y) {
    const float s0 = EdgeSide(t[0], t[1], x, y), s1 = EdgeSide(t[1], t[2], x, y),
                s2 = EdgeSide(t[2], t[0], x, y);
    return (s0 <= 0 && s1 <= 0 && s2 <= 0) || (s0 >= 0 && s1 >= 0 && s2 >= 0);
}

// The leaf box holding (x, y), down the shown quadtree, then the leaf triangle holding it.
bool Locate(const ChunkLine& c, float x, float y, Located* out) {
    const TrnLodTables& t = TrnLodGet();
    const ChunkBoxMap& map = *c.chunk->current;
    const float col = (x - c.left) / XY_DIST, row = (c.top - y) / XY_DIST;
    uint32_t box = 0;
    // Box 0 is the whole chunk and the children of box b are 4b + 1 to 4b + 4. Bounds are
    // inclusive, so a point on a line between children goes to the lower-numbered one.
    while (box < TRN_SPLIT_BOXES && map.IsSplit(box)) {
        uint32_t next = box;
        for (uint32_t k = 1; k <= TRN_BOX_CHILDREN; ++k) {
            const uint32_t child = TRN_BOX_CHILDREN * box + k;
            const float bx = float(t.boxPos[child][0]), by = float(t.boxPos[child][1]);
            const float size = float(t.boxSize[child]);
            if (col >= bx && col <= bx + size && row >= by && row <= by + size) {
                next = child;
                break;
            }
        }
        // No child holds the point, which means it lies outside the chunk; stopping here also
        // keeps the loop from spinning on the same box.
        if (next == box)
            return false;
        box = next;
    }
    uint16_t slots[TRN_MAX_LEAF_INDICES];
    const uint32_t count = TrnBoxLeafSamples(map, box, slots);
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        const P3 tri[3] = {SampleAt(c, slots[i]), SampleAt(c, slots[i + 1]),
                           SampleAt(c, slots[i + 2])};
        if (InTriangle(tri, x, y)) {
            *out = {box, i / 3, {tri[0], tri[1], tri[2]}};
            return true;
        }
    }
    return false;
}

// Solves the plane through the corners for z, using the cross product of two sides as its normal.
// For (0, 0, 0), (10, 0, 10), (0, 10, 0) the normal is (-100, 0, 100), so the height at (4, 2) is
// 4. A triangle without area seen from above has nz 0 and gives its first corner's height.
float PlaneHeight(const P3 t[3], float x, float y) {
    const float ux = t[1].x - t[0].x, uy = t[1].y - t[0].y, uz = t[1].z - t[0].z;
    const float vx = t[2].x - t[0].x, vy = t[2].y - t[0].y, vz = t[2].z - t[0].z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    if (nz == 0)
        return t[0].z;
    return t[0].z - (nx * (x - t[0].x) + ny * (y - t[0].y)) / nz;
}

struct Crossing {
    float t;  // along the segment
    P3 point; // on the edge, its height along the edge
};

// The segment's line against the three edges: the parameters where it crosses them.
uint32_t Crossings(const P3 t[3], float px, float py, float rx, float ry, Crossing out[6]) {
    // A parallel edge adds two entries and a crossed one adds one, hence room for six. The entries
    // are unsorted, and a line through a corner can list that corner twice.
    uint32_t n = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const P3& a = t[i];
        const P3& b = t[(i + 1) % 3];
        const float ex = b.x - a.x, ey = b.y - a.y;
        const float denom = rx * ey - ry * ex;
        const float length = std::sqrt(ex * ex + ey * ey);
        const float wx = a.x - px, wy = a.y - py;
        // The cross product is |r| |e| sin(angle), so scaling by both lengths makes this a test of
        // the angle alone. An edge of zero length ends up here too, which is why its length is
        // checked before the division below.
        if (std::fabs(denom) <= PARALLEL_TOLERANCE * length * std::sqrt(rx * rx + ry * ry)) {
            // Parallel: overlapping edges give the range they share with the segment.
            if (std::fabs(wx * ry - wy * rx) > PARALLEL_TOLERANCE * std::sqrt(rx * rx + ry * ry))
                continue;
            const float rr = rx * rx + ry * ry;
            float t0 = (wx * rx + wy * ry) / rr, t1 = ((b.x - px) * rx + (b.y - py) * ry) / rr;
            // Clamping folds the part of the edge outside the segment onto the nearer segment end.
            for (float tv : {std::clamp(t0, 0.0f, 1.0f), std::clamp(t1, 0.0f, 1.0f)}) {
                const float s = length ? ((px + tv * rx - a.x) * ex + (py + tv * ry - a.y) * ey) /
                                             (length * length)
                                       : 0;
                out[n++] = {tv, {px + tv * rx, py + tv * ry, a.z + s * (b.z - a.z)}};
            }
            continue;
        }
        // Not limited to 0..1: a negative value lies behind the current point, one above 1 past
        // the segment's end. From (0, 0) along (10, 0), the edge (4, -5) to (4, 5) gives tv = 40 /
        // 100 = 0.4 and s = 50 / 100 = 0.5.
        const float tv = (wx * ey - wy * ex) / denom;
        const float s = (wx * ry - wy * rx) / denom;
        // The slack keeps a line through a corner from slipping between two edges; the clamp then
        // puts the point back on the edge.
        if (s < -PARALLEL_TOLERANCE || s > 1 + PARALLEL_TOLERANCE)
            continue;
        const float sc = std::clamp(s, 0.0f, 1.0f);
        out[n++] = {tv, {a.x + sc * ex, a.y + sc * ey, a.z + sc * (b.z - a.z)}};
    }
    return n;
}

bool InChunk(const ChunkLine& c, float x, float y) {
    return x >= c.left && x <= c.left + TRN_CHUNK_UNITS && y <= c.top &&
           y >= c.top - TRN_CHUNK_UNITS;
}

// One chunk's part of the line, from the walk's entry point along the rest of the segment.
void WalkChunk(const ChunkLine& c, float px, float py, float rx, float ry, TArray<float>* points) {
    // Rounding can leave the entry point slightly outside the chunk, where Locate would find no
    // box.
    px = std::clamp(px, c.left, c.left + TRN_CHUNK_UNITS);
    py = std::clamp(py, c.top - TRN_CHUNK_UNITS, c.top);
    Located at;
    const bool found = Locate(c, px, py, &at);
    ASSERTMSG(found, "found");
    auto append = [&](const P3& p) {
        float* v = points->Grow(3);
        v[0] = p.x;
        v[1] = p.y;
        v[2] = p.z;
    };
    for (uint32_t loop = 0; rx * rx + ry * ry >= SHORT_REMAINDER_SQ; ++loop) {
        ASSERTMSG(loop < MAX_STEPS, "loop < 1000");
        Crossing cross[6];
        const uint32_t n = Crossings(at.corner, px, py, rx, ry, cross);
        // The smallest parameter is where the line enters the triangle and the largest where it
        // leaves. After a nudge the edge just crossed lies behind the point, so its parameter is
        // negative.
        float tMin = INFINITY, tMax = -INFINITY;
        P3 entry = {};
        for (uint32_t i = 0; i < n; ++i) {
            if (cross[i].t < tMin) {
                tMin = cross[i].t;
                entry = cross[i].point;
            }
            tMax = std::max(tMax, cross[i].t);
        }
        // Parameters are fractions of what remains of the segment, so an exit above 1 lies past
        // its end. Fewer than two crossings give no entry and exit pair.
        if (n < 2 || tMax > 1) {
            // The segment ends inside this triangle.
            append({px + rx, py + ry, PlaneHeight(at.corner, px + rx, py + ry)});
            return;
        }
        append(entry);
        const float length = std::sqrt(rx * rx + ry * ry);
        // Goes one unit beyond the exit so that Locate lands in the next triangle and not on the
        // shared edge. With 100 units left and an exit at 0.4, move is 0.41; the cap at 1 keeps
        // the point from passing the segment's end.
        const float move = std::min(tMax + NUDGE / length, 1.0f);
        px += move * rx;
        py += move * ry;
        // Shrinking the remainder by the same share keeps (px + rx, py + ry) at the segment's end.
        rx *= 1 - move;
        ry *= 1 - move;
        // The caller resumes at the grid walk's own entry point into the next chunk.
        if (!InChunk(c, px, py))
            return;
        Located next;
        // When the exit lies behind the point, no triangle is found or the triangle is unchanged,
        // the remainder is set to zero, which ends the loop with the points gathered so far.
        if (tMax >= 0 && Locate(c, px, py, &next) &&
            (next.box != at.box || next.index != at.index)) {
            at = next;
            continue;
        }
        px += rx;
        py += ry;
        rx = ry = 0;
    }
}

// Every point that repeats its successor within 0.1 on each axis is dropped; the last stays.
void AppendDeduplicated(const TArray<float>& raw, TArray<float>* out) {
    const uint32_t count = raw.Count() / 3;
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = &raw[3 * i];
        // With two points or fewer nothing is dropped, so a very short line keeps both ends.
        if (count > 2 && i + 1 < count) {
            const float* q = &raw[3 * (i + 1)];
            if (std::fabs(p[0] - q[0]) <= DUPLICATE_DISTANCE &&
                std::fabs(p[1] - q[1]) <= DUPLICATE_DISTANCE &&
                std::fabs(p[2] - q[2]) <= DUPLICATE_DISTANCE)
                continue;
        }
        float* v = out->Grow(3);
        v[0] = p[0];
        v[1] = p[1];
        v[2] = p[2];
    }
}

// One buffer a thread, reused so that queries need not allocate each time; its contents last until
// the thread's next query.
TArray<float>& Scratch() {
    static thread_local TArray<float> s_points;
    return s_points;
}

// Collects the start point and then each chunk's points in walking order. False, with raw left
// empty, when the grid walk cannot begin; skipped chunks do not make it fail.
bool BuildRaw(TerrainObject* terrain, const float start[2], const float end[2],
              TArray<float>* raw) {
    GridWalker chunks;
    const uint32_t size[2] = {terrain->chunks.x, terrain->chunks.y};
    GridWalkInit(&chunks, terrain->rect, size);
    if (!GridWalkBegin(&chunks, start, end))
        return false;
    float z = 0;
    TerrainQueryAltitudeLod(terrain, {chunks.point[0], chunks.point[1], 1}, &z);
    float* first = raw->Grow(3);
    first[0] = chunks.point[0];
    first[1] = chunks.point[1];
    first[2] = z;
    do {
        TerrainChunk* chunk = terrain->chunkMgr.Get(chunks.cell[0], chunks.cell[1]);
        // In a do-while loop, continue jumps to the condition, so GridWalkStep still moves on to
        // the next chunk.
        if (!chunk)
            continue;
        // Must come before the check below, because Locate reads the quadtree and leaf triangles
        // in chunk->current.
        TerrainCompleteChunk(terrain, chunk, TRN_QUERY_TASK_BUDGET);
        if (!chunk->current || (chunk->flags & CHUNK_FLAG_UNTRIANGULATED))
            continue;
        const ChunkLine c = {terrain, chunk, chunk->corner[0], chunk->corner[1]};
        // Passes the whole rest of the segment; WalkChunk itself stops at the chunk's border.
        WalkChunk(c, chunks.point[0], chunks.point[1], end[0] - chunks.point[0],
                  end[1] - chunks.point[1], raw);
    } while (GridWalkStep(&chunks));
    return true;
}

} // namespace

bool TerrainQueryLine(TerrainObject* terrain, const float start[2], const float end[2],
                      TArray<float>* lineVertices) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(lineVertices, "lineVertices");
    TArray<float>& raw = Scratch();
    raw.Shrink(0);
    const bool built = BuildRaw(terrain, start, end, &raw);
    AppendDeduplicated(raw, lineVertices);
    // Fewer than two points do not make a line, so the contents are replaced by the bare segment
    // at height 0.
    if (lineVertices->Count() < 2 * 3) {
        const float flat[6] = {start[0], start[1], 0, end[0], end[1], 0};
        lineVertices->SetCount(6);
        std::copy(flat, flat + 6, lineVertices->Ptr());
    }
    return built;
}
