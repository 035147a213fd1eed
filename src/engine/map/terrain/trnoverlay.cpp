// The ground triangles under a disc or a quad as one geometry set for overlays: the shown
// triangulation where a chunk has one, full resolution elsewhere. The caller's key is a hash of
// the collected vertices, so an unchanged shape over unchanged ground rebuilds nothing.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grgeoset.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trntri.h"
#include "engine/map/terrain/trnupdate.h"

#include <algorithm>
#include <cmath>

namespace {

// The largest count TrnGeometryIndices accepts; 16383 vertices are 5461 triangles.
constexpr uint32_t MAX_GEOMETRY_VERTICES = 16 * 1024 - 1;
// A cell's two triangles (TL, TR, BL) and (TR, BR, BL) as sample offsets.
constexpr uint32_t CELL_TRIANGLES[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

struct Pt {
    float x, y;
};

// A shape on the ground: its boxes and triangles are tested in world x and y.
class Shape {
public:
    virtual ~Shape() = default;
    // A false answer drops the box with all below it, so an implementation may accept a near miss
    // but must not refuse a box it touches.
    virtual bool Box(float x0, float y0, float x1, float y1) const = 0; // y0 bottom
    virtual bool Triangle(const Pt& a, const Pt& b, const Pt& c) const = 0;
};

class DiscShape : public Shape {
public:
    explicit DiscShape(const TrnDisc& disc) : m_disc(disc) {}
    // Tests the square around the disc, not the disc: with radius 10 at the origin, a box starting
    // at (8, 8) passes although its corner is 11.3 away.
    bool Box(float x0, float y0, float x1, float y1) const override {
        const float r = m_disc.radius;
        return std::max(x0 - m_disc.x, -r) <= std::min(x1 - m_disc.x, r) &&
               std::max(y0 - m_disc.y, -r) <= std::min(y1 - m_disc.y, r);
    }
    // A triangle touches the disc if a corner lies in it, an edge crosses its rim, or the whole
    // disc lies inside. Corners must run clockwise with y up, as TL, TR, BL do, or the last case
    // goes unseen.
    bool Triangle(const Pt& a, const Pt& b, const Pt& c) const override {
        const Pt p[3] = {Rel(a), Rel(b), Rel(c)};
        const float rSq = m_disc.radius * m_disc.radius;
        bool centreInside = true;
        for (uint32_t i = 0; i < 3; ++i) {
            const Pt& s = p[i];
            const Pt& e = p[(i + 1) % 3];
            if (s.x * s.x + s.y * s.y < rSq)
                return true;
            // This is the cross product of s and e; a positive value puts the centre to the left
            // of the edge, outside a clockwise triangle.
            if (s.x * (e.y - s.y) - (e.x - s.x) * s.y > 0)
                centreInside = false;
            if (EdgeCrosses(s, e, rSq))
                return true;
        }
        return centreInside;
    }

private:
    Pt Rel(const Pt& p) const { return {p.x - m_disc.x, p.y - m_disc.y}; }
    static bool EdgeCrosses(const Pt& s, const Pt& e, float rSq) {
        const float dx = e.x - s.x, dy = e.y - s.y;
        // Solves |s + t (e - s)|^2 = rSq for t; a root within 0..1 lies on the edge. With s (-10,
        // 3), e (10, 3) and radius 5, a2 is 400, k -200, c 84 and disc 25600, so t is 0.7 and 0.3.
        const float a2 = dx * dx + dy * dy, k = s.x * dx + s.y * dy;
        const float c = s.x * s.x + s.y * s.y - rSq;
        const float disc = 4 * k * k - 4 * a2 * c;
        if (a2 == 0 || disc < 0)
            return false;
        const float root = std::sqrt(disc);
        for (float t : {(root - 2 * k) / (2 * a2), (-2 * k - root) / (2 * a2)})
            if (t >= 0 && t <= 1)
                return true;
        return false;
    }
    TrnDisc m_disc;
};

// (q - p) turned against (x - p): strictly positive on one side of the edge.
bool StrictSide(const Pt& p, const Pt& q, float x, float y) {
    // True to the right of the edge from p to q with y up, the inner side of a clockwise outline;
    // a point on the edge gives false.
    return (q.y - p.y) * (x - p.x) > (y - p.y) * (q.x - p.x);
}

bool SegmentsCross(const Pt& a, const Pt& b, const Pt& c, const Pt& d) {
    auto orient = [](const Pt& p, const Pt& q, const Pt& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    // The ends of each segment must lie on opposite sides of the other or on it, so a touch
    // counts. Segments on one common line are refused by the last term.
    const float o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a),
                o4 = orient(c, d, b);
    return ((o1 <= 0 && o2 >= 0) || (o1 >= 0 && o2 <= 0)) &&
           ((o3 <= 0 && o4 >= 0) || (o3 >= 0 && o4 <= 0)) && !(o1 == 0 && o2 == 0);
}

// The segment against the rectangle by clipping t over 0..1.
bool SegmentMeetsRect(const Pt& p, const Pt& q, float x0, float y0, float x1, float y1) {
    float t0 = 0, t1 = 1;
    const float d[2] = {q.x - p.x, q.y - p.y}, s[2] = {p.x, p.y};
    const float lo[2] = {x0, y0}, hi[2] = {x1, y1};
    for (int axis = 0; axis < 2; ++axis) {
        // With no extent along this axis there is nothing to divide by; the segment is within the
        // limits for its whole length or not at all.
        if (d[axis] == 0) {
            if (s[axis] < lo[axis] || s[axis] > hi[axis])
                return false;
            continue;
        }
        // The range of t in which the segment is within this axis' limits. From (0, 0) to (10, 10)
        // against x 2..4 and y 6..8 the ranges are 0.2..0.4 and 0.6..0.8, which do not meet.
        float a = (lo[axis] - s[axis]) / d[axis], b = (hi[axis] - s[axis]) / d[axis];
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}

class QuadShape : public Shape {
public:
    // The corners must go round a convex quad clockwise with y up, because Inside asks for the
    // right side of all four edges.
    explicit QuadShape(const float quad[4][2]) {
        for (int i = 0; i < 4; ++i)
            m_p[i] = {quad[i][0], quad[i][1]};
    }
    // If no edge meets the box, it is wholly inside the quad or wholly outside, so one corner
    // decides.
    bool Box(float x0, float y0, float x1, float y1) const override {
        for (int i = 0; i < 4; ++i)
            if (SegmentMeetsRect(m_p[i], m_p[(i + 1) % 4], x0, y0, x1, y1))
                return true;
        return Inside(x1, y1); // the box's top-right corner
    }
    bool Triangle(const Pt& a, const Pt& b, const Pt& c) const override {
        const Pt t[3] = {a, b, c};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                if (SegmentsCross(m_p[i], m_p[(i + 1) % 4], t[k], t[(k + 1) % 3]))
                    return true;
        // With no crossing edges one shape can only contain the other, so a single corner of each
        // is enough to tell.
        bool firstInTriangle = true;
        for (int k = 0; k < 3; ++k)
            firstInTriangle &= StrictSide(t[k], t[(k + 1) % 3], m_p[0].x, m_p[0].y);
        return firstInTriangle || Inside(a.x, a.y);
    }

private:
    bool Inside(float x, float y) const {
        for (int i = 0; i < 4; ++i)
            if (!StrictSide(m_p[i], m_p[(i + 1) % 4], x, y))
                return false;
        return true;
    }
    Pt m_p[4];
};

// One buffer per thread, kept between queries. Query empties it, Append fills it, and it serves
// one query at a time.
TArray<float>& Vertices() {
    static thread_local TArray<float> s_vertices;
    return s_vertices;
}

void Append(const TerrainObject* terrain, uint32_t sx, uint32_t sy) {
    float* v = Vertices().Grow(3);
    v[0] = terrain->rect[0] + XY_DIST * float(sx);
    v[1] = terrain->rect[3] - XY_DIST * float(sy);
    v[2] = terrain->mapMgr.heights.Cell(sx, sy);
}

Pt SamplePoint(const TerrainObject* terrain, uint32_t sx, uint32_t sy) {
    return {terrain->rect[0] + XY_DIST * float(sx), terrain->rect[3] - XY_DIST * float(sy)};
}

bool BoxTouched(const TerrainObject* terrain, uint32_t cx, uint32_t cy, uint32_t box,
                const Shape& shape) {
    const TrnLodTables& t = TrnLodGet();
    // boxPos is the top-left sample, so the box reaches down from tl.y. Box 2 of chunk (1, 0)
    // starts at sample column 48, 4608 units from the left edge, and is 1536 wide.
    const Pt tl = SamplePoint(terrain, CHUNK_SIZE * cx + t.boxPos[box][0],
                              CHUNK_SIZE * cy + t.boxPos[box][1]);
    const float size = XY_DIST * float(t.boxSize[box]);
    return shape.Box(tl.x, tl.y - size, tl.x + size, tl.y);
}

void CollectLeaf(const TerrainObject* terrain, const TerrainChunk* chunk, uint32_t box,
                 const Shape& shape) {
    uint16_t samples[TRN_MAX_LEAF_INDICES];
    const uint32_t count = TrnBoxLeafSamples(*chunk->current, box, samples);
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        uint32_t sx[3], sy[3];
        Pt p[3];
        for (uint32_t k = 0; k < 3; ++k) {
            // A chunk's sample number is column + 33 * row: 35 is column 2, row 1.
            sx[k] = CHUNK_SIZE * chunk->x + samples[i + k] % TRN_CHUNK_SAMPLES;
            sy[k] = CHUNK_SIZE * chunk->y + samples[i + k] / TRN_CHUNK_SAMPLES;
            p[k] = SamplePoint(terrain, sx[k], sy[k]);
        }
        if (shape.Triangle(p[0], p[1], p[2]))
            for (uint32_t k = 0; k < 3; ++k)
                Append(terrain, sx[k], sy[k]);
    }
}

// Boxes the shape touches are refined down the shown boxes (built chunks) or down to cells.
void CollectChunk(const TerrainObject* terrain, const TerrainChunk* chunk, uint32_t cx, uint32_t cy,
                  const Shape& shape) {
    const ChunkBoxMap* map = chunk ? chunk->current : nullptr;
    // A split pops one box and pushes four. From four boxes of size 16 down to cells there are
    // four splits on a path, so at most 4 + 4 * 3 = 16 entries are in use.
    uint32_t stack[4 * 6], depth = 0;
    if (map && !map->IsSplit(0))
        stack[depth++] = 0;
    else
        for (uint32_t c = TRN_BOX_CHILDREN; c >= 1; --c)
            stack[depth++] = c;
    while (depth) {
        const uint32_t box = stack[--depth];
        if (!BoxTouched(terrain, cx, cy, box, shape))
            continue;
        // Cells have ids from TRN_SPLIT_BOXES up and are not looked up in the map. Without a map,
        // larger boxes are refined until cells remain.
        const bool split = box < TRN_SPLIT_BOXES && (!map || map->IsSplit(box));
        if (split) {
            // Pushed in reverse so that boxes pop in rising order. The order matters beyond looks:
            // the key hashes the vertices in sequence.
            for (uint32_t c = TRN_BOX_CHILDREN; c >= 1; --c)
                stack[depth++] = TRN_BOX_CHILDREN * box + c;
        } else if (map) {
            CollectLeaf(terrain, chunk, box, shape);
        } else {
            const TrnLodTables& t = TrnLodGet();
            // Both triangles of a touched cell are taken without a Triangle test, so here the
            // result can reach a little past the shape.
            const uint32_t x = CHUNK_SIZE * cx + t.boxPos[box][0];
            const uint32_t y = CHUNK_SIZE * cy + t.boxPos[box][1];
            for (const auto& corner : CELL_TRIANGLES)
                Append(terrain, x + corner[0], y + corner[1]);
        }
    }
}

void NoGeometry(HandleRec** geoset, uint32_t* key, uint32_t* changed) {
    *key = 0;
    if (*geoset)
        HandleClose(*geoset);
    *geoset = nullptr;
    *changed = 1;
}

void Query(TerrainObject* terrain, const Shape& shape, const float bounds[4], bool empty,
           HandleRec** geoset, uint32_t* key, uint32_t* changed) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    const float* r = terrain->rect;
    const float left = std::max(bounds[0], r[0]), bottom = std::max(bounds[1], r[1]);
    const float right = std::min(bounds[2], r[2]), top = std::min(bounds[3], r[3]);
    // The negated comparisons also send a NaN bound here, along with shapes that are off the
    // terrain or have no width or height.
    if (empty || !(left < right) || !(bottom < top)) {
        NoGeometry(geoset, key, changed);
        return;
    }
    // Chunk ranges are half open and cut to the active rectangle. With 3072 units to a chunk, a
    // shape from 3000 to 6200 units right of the edge gives floor 0 and ceil 3, chunks 0..2. Rows
    // are measured from the top edge, so top yields y0 and bottom y1.
    const TerrainRect& active = terrain->updater.active;
    const uint32_t x0 = std::max(MathFloorToUnsigned((left - r[0]) / TRN_CHUNK_UNITS), active.x0);
    const uint32_t x1 = std::min(MathCeilToUnsigned((right - r[0]) / TRN_CHUNK_UNITS), active.x1);
    const uint32_t y0 = std::max(MathFloorToUnsigned((r[3] - top) / TRN_CHUNK_UNITS), active.y0);
    const uint32_t y1 = std::min(MathCeilToUnsigned((r[3] - bottom) / TRN_CHUNK_UNITS), active.y1);
    Vertices().Shrink(0);
    for (uint32_t cy = y0; cy < y1; ++cy)
        for (uint32_t cx = x0; cx < x1; ++cx) {
            TerrainChunk* chunk = terrain->chunkMgr.Get(cx, cy);
            // This works on the chunk, so current and flags are read after it.
            if (chunk)
                TerrainCompleteChunk(terrain, chunk, TRN_QUERY_TASK_BUDGET);
            const bool shown =
                chunk && chunk->current && !(chunk->flags & CHUNK_FLAG_UNTRIANGULATED);
            CollectChunk(terrain, shown ? chunk : nullptr, cx, cy, shape);
        }
    const uint32_t count = Vertices().Count() / 3;
    if (!count || count > MAX_GEOMETRY_VERTICES) {
        // More than one index list can number is refused rather than asserted: overlay sizes
        // come from game data.
        if (count)
            LogMsgA(2, "Terrain: %u overlay vertices, more than %u", count, MAX_GEOMETRY_VERTICES);
        NoGeometry(geoset, key, changed);
        return;
    }
    const uint32_t newKey =
        HashKeyBytes(Vertices().Ptr(), size_t(count) * 3 * sizeof(float)) ^ count;
    // An equal key alone is not enough: without a geometry set in hand there is nothing to keep,
    // and it has to be built.
    if (newKey == *key && *geoset) {
        *changed = 0;
        return;
    }
    *key = newKey;
    if (*geoset)
        HandleClose(*geoset);
    *geoset = GrGeosetCreate(count, TRN_POSITION_FVF, Vertices().Ptr(), count,
                             TrnGeometryIndices(count), GR_GEOSET_ADOPT_INDICES);
    *changed = 1;
}

} // namespace

uint16_t* TrnGeometryIndices(uint32_t count) {
    ASSERTMSG(count, "count");
    ASSERTMSG(count < 16 * 1024, "count < 16 * 1024");
    // Rounded up to an even number, so 3 vertices give the indices 0..3, though Query still passes
    // 3 as the index count. Query does not free the block but hands it over with
    // GR_GEOSET_ADOPT_INDICES.
    const uint32_t even = (count + 1) & ~1u;
    uint16_t* indices = static_cast<uint16_t*>(MEMALLOC(even * sizeof(uint16_t), 0));
    for (uint32_t i = 0; i < even; ++i)
        indices[i] = uint16_t(i);
    return indices;
}

void TerrainQueryGeometryCircle(TerrainObject* terrain, const TrnDisc& disc, HandleRec** geoset,
                                uint32_t* key, uint32_t* changed) {
    // A negative radius turns these bounds the wrong way round and ends in the same branch of
    // Query as a radius of 0.
    const float bounds[4] = {disc.x - disc.radius, disc.y - disc.radius, disc.x + disc.radius,
                             disc.y + disc.radius};
    Query(terrain, DiscShape(disc), bounds, disc.radius == 0, geoset, key, changed);
}

void TerrainQueryGeometryQuad(TerrainObject* terrain, const float quad[4][2], HandleRec** geoset,
                              uint32_t* key, uint32_t* changed) {
    // These bounds pick the chunks to visit; QuadShape then makes the finer tests.
    float bounds[4] = {quad[0][0], quad[0][1], quad[0][0], quad[0][1]};
    for (int i = 1; i < 4; ++i) {
        bounds[0] = std::min(bounds[0], quad[i][0]);
        bounds[1] = std::min(bounds[1], quad[i][1]);
        bounds[2] = std::max(bounds[2], quad[i][0]);
        bounds[3] = std::max(bounds[3], quad[i][1]);
    }
    Query(terrain, QuadShape(quad), bounds, false, geoset, key, changed);
}
