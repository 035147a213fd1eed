// The zones of a map: their outlines, a 2-D BSP tree per zone for point, disc and segment
// tests, a 2-bit coverage bitmap per zone over 192-unit cells, and (in a runnable layer) a
// partition of their bounding boxes. The BSP edges are shuffled by a generator seeded with 0,
// so a zone's tree is the same on every run.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "engine/map/zones/zonesint.h"

#include <algorithm>
#include <cmath>

namespace {

// Neighbouring edges share a vertex, so rounding can place a crossing just inside the end of a
// piece. Insert ignores crossings within 0.0001 of the piece's length from either end (0.1 units
// on a 1000-unit piece); cutting there would leave slivers.
constexpr float SPLIT_LOW = 0.0001f;
constexpr float SPLIT_HIGH = 0.9999f;

// Positive in front of the node's line, negative behind, 0 on it. The value scales with the edge's
// length, so it is not a distance. For a node at (0, 0) with direction (1, 0), the point (0, -1)
// gives 1 and (0, 1) gives -1. The zone's interior is on the front side of its edges.
float Side(const ZoneBspNode& node, CVec2 p) {
    return (p.x - node.x) * node.dy - (p.y - node.y) * node.dx;
}

// Both children start at -1, which means none. The push_back may move the array, so callers hold
// indices and look nodes up again afterwards; a reference kept across this call would dangle.
int32_t NewNode(ZoneSet* set, const ZoneSegment& s) {
    set->nodes.push_back({s.start.x, s.start.y, s.dir.x, s.dir.y, -1, -1});
    return int32_t(set->nodes.size() - 1);
}

// The piece's parameter where it crosses the node's line, strictly inside the piece.
bool Crossing(const ZoneBspNode& node, const ZoneSegment& piece, float* t) {
    // The parameter on the node's line is dropped: a node cuts with its whole line, not only the
    // stretch its edge covers.
    float s = 0;
    const CVec2 point = {node.x, node.y}, dir = {node.dx, node.dy};
    return MathIntersectLines2d(piece.start, piece.dir, point, dir, t, &s);
}

// A piece is a start and a full-length direction, not an end point. Start (0, 0), direction (8, 0)
// and t = 0.25 give (0, 0) with (2, 0), then (2, 0) with (6, 0).
void Split(const ZoneSegment& piece, float t, ZoneSegment* first, ZoneSegment* second) {
    const CVec2 mid = {piece.start.x + piece.dir.x * t, piece.start.y + piece.dir.y * t};
    const CVec2 end = {piece.start.x + piece.dir.x, piece.start.y + piece.dir.y};
    *first = {piece.start, {mid.x - piece.start.x, mid.y - piece.start.y}};
    *second = {mid, {end.x - mid.x, end.y - mid.y}};
}

// The front and behind parts of a piece split at t: the part holding the start goes to the
// side of the start.
void SplitBySide(const ZoneBspNode& node, const ZoneSegment& piece, float t, ZoneSegment* front,
                 ZoneSegment* behind) {
    ZoneSegment first, second;
    Split(piece, t, &first, &second);
    if (Side(node, piece.start) < 0) {
        *behind = first;
        *front = second;
    } else {
        *front = first;
        *behind = second;
    }
}

// Walks the edge down from the root, cutting it at each line it crosses. A part that finds its
// child slot empty becomes a node there; the others go down further. The explicit stack replaces
// recursion, and it is the same workSegments that ZoneSegmentTest clears, so the two must not be
// interleaved on one set.
void Insert(ZoneSet* set, int32_t root, const ZoneSegment& edge) {
    set->workSegments.push_back({root, edge});
    while (!set->workSegments.empty()) {
        // A copy, since the pop and the later pushes would invalidate a reference into the stack.
        auto [index, piece] = set->workSegments.back();
        set->workSegments.pop_back();
        for (;;) {
            float t = 0;
            if (Crossing(set->nodes[index], piece, &t) && t > SPLIT_LOW && t < SPLIT_HIGH) {
                ZoneSegment front, behind;
                SplitBySide(set->nodes[index], piece, t, &front, &behind);
                if (set->nodes[index].front < 0) {
                    const int32_t made = NewNode(set, front);
                    set->nodes[index].front = made;
                } else {
                    set->workSegments.push_back({set->nodes[index].front, front});
                }
                if (set->nodes[index].back >= 0) {
                    set->workSegments.push_back({set->nodes[index].back, behind});
                } else {
                    const int32_t made = NewNode(set, behind);
                    set->nodes[index].back = made;
                }
                break;
            }
            const CVec2 mid = {piece.start.x + piece.dir.x * 0.5f,
                               piece.start.y + piece.dir.y * 0.5f};
            // The midpoint decides, because an end may lie exactly on the line, as it does where
            // two edges share a vertex. A piece lying along the line gives 0 and goes behind, the
            // same side ZonePointInside picks for a point on the line.
            const bool behindSide = Side(set->nodes[index], mid) <= 0;
            const int32_t child = behindSide ? set->nodes[index].back : set->nodes[index].front;
            if (child >= 0) {
                index = child;
                continue;
            }
            const int32_t made = NewNode(set, piece);
            (behindSide ? set->nodes[index].back : set->nodes[index].front) = made;
            break;
        }
    }
}

// The vertices must already be in the set. The order of insertion decides the tree's shape and
// which edges get cut, so a change to the shuffle changes the nodes.
void BuildBsp(ZoneSet* set, IZones::Zone* zone) {
    const uint32_t n = zone->vertexCount;
    ASSERTMSG(n > 2, "zone->vertexCount > 2");
    const CVec2* v = set->vertices.data() + zone->firstVertex;
    std::vector<ZoneSegment> edges;
    for (uint32_t i = 0; i + 1 < n; ++i)
        edges.push_back({v[i], {v[i + 1].x - v[i].x, v[i + 1].y - v[i].y}});
    CRandom random(0);
    for (uint32_t i = 0; i + 1 < n; ++i)
        std::swap(edges[i], edges[random.Next() % (n - 1)]);
    // The closing edge joins after the shuffle, so it is the last one inserted. With 5 vertices,
    // edges 0 to 3 are shuffled and this is edge 4.
    edges.push_back({v[n - 1], {v[0].x - v[n - 1].x, v[0].y - v[n - 1].y}});
    // Edges of no length (a repeated vertex) split nothing and are left out.
    for (const ZoneSegment& edge : edges) {
        if (edge.dir.x == 0 && edge.dir.y == 0)
            continue;
        if (zone->bspRoot < 0)
            zone->bspRoot = NewNode(set, edge);
        else
            Insert(set, zone->bspRoot, edge);
    }
    set->workSegments.clear();
}

// The zone's bounding box in coverage cells, clipped to the map; false when that is empty.
bool CoverageRect(const ZoneSet* set, const IZones::Zone* zone, int32_t rect[4]) {
    ASSERTMSG(zone->vertexCount, "vertexCount");
    const CVec2* v = set->vertices.data() + zone->firstVertex;
    float lo[2] = {v[0].x, v[0].y}, hi[2] = {v[0].x, v[0].y};
    for (uint32_t i = 1; i < zone->vertexCount; ++i) {
        lo[0] = std::min(lo[0], v[i].x), lo[1] = std::min(lo[1], v[i].y);
        hi[0] = std::max(hi[0], v[i].x), hi[1] = std::max(hi[1], v[i].y);
    }
    const float* r = set->rect;
    // Cells count from the world origin, not the map's corner. Low sides round down and high sides
    // up, so cells the box only touches are kept: x from 100 to 1000 gives cells 0 up to, not
    // including, 6.
    rect[0] = MathFloorToInt(std::max(lo[0], r[0]) / ZONE_COVER_CELL);
    rect[1] = MathFloorToInt(std::max(lo[1], r[1]) / ZONE_COVER_CELL);
    rect[2] = MathCeilToInt(std::min(hi[0], r[2]) / ZONE_COVER_CELL);
    rect[3] = MathCeilToInt(std::min(hi[1], r[3]) / ZONE_COVER_CELL);
    if (rect[2] <= rect[0] || rect[3] <= rect[1])
        return false;
    // The width is rounded up to a multiple of 4 so that each row fills whole bytes at four codes
    // per byte: 6 becomes 8. The extra columns may reach past the box and the map.
    rect[2] = rect[0] + ((rect[2] - rect[0] + 3) & ~3);
    return true;
}

// Runs the four sides of the cell through the BSP. One side that is partly in and partly out
// settles the answer at once.
uint32_t ClassifyCell(ZoneSet* set, const IZones::Zone* zone, float x, float y) {
    const float c = ZONE_COVER_CELL;
    const ZoneSegment edges[4] = {
        {{x, y}, {c, 0}}, {{x, y + c}, {c, 0}}, {{x, y + c}, {0, -c}}, {{x + c, y + c}, {0, -c}}};
    bool allInside = true;
    for (const ZoneSegment& edge : edges) {
        bool noOutside = false;
        const bool someInside = ZoneSegmentTest(set, zone, edge, &noOutside);
        if (someInside && !noOutside)
            return ZONE_COVER_PARTLY;
        allInside = allInside && noOutside;
    }
    if (allInside)
        return ZONE_COVER_INSIDE;
    // Here no side is mixed and at least one has a part outside, so an inside corner means that
    // the sides differ.
    return ZonePointInside(set, zone, {x, y}) ? ZONE_COVER_PARTLY : ZONE_COVER_OUTSIDE;
}

// Computes the zone's bitmap onto the coverage; false when its box misses the map.
bool ComputeCoverage(ZoneSet* set, IZones::Zone* zone) {
    // Points into the zone itself, so CoverageRect writes the zone's own rectangle.
    int32_t* r = zone->coverageRect;
    if (!CoverageRect(set, zone, r))
        return false;
    const uint32_t width = uint32_t(r[2] - r[0]), rows = uint32_t(r[3] - r[1]);
    zone->coverageOffset = uint32_t(set->coverage.size());
    // The width is a multiple of 4, so the division is exact. New bytes must be zero because the
    // codes are ORed in below.
    set->coverage.resize(set->coverage.size() + width * rows / 4, 0);
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            const float x = float(r[0] + int32_t(column)) * ZONE_COVER_CELL;
            const float y = float(r[1] + int32_t(row)) * ZONE_COVER_CELL;
            const uint32_t code = ClassifyCell(set, zone, x, y);
            const uint32_t n = row * width + column;
            // The first cell of a byte takes its top two bits: n = 5 goes to byte 1, shifted left
            // by 4. ZoneCoverTest reads the cells back in the same row order.
            set->coverage[zone->coverageOffset + n / 4] |= uint8_t(code << ((3 - n % 4) * 2));
        }
    }
    return true;
}

void ReleaseZones(ZoneSet* set) {
    if (set->defs)
        ZoneDefPurge(set->defs);
    for (auto& zone : set->zones) {
        if (zone->def)
            ZoneDefRelease(set->defs, zone->def);
        // The partition finds its data inside the zone, so a zone must leave it before
        // zones.clear() frees the zone.
        if (set->runnable)
            PartitionRemove(&set->partition, zone.get());
    }
    set->zones.clear();
}

} // namespace

void ZoneSetCreate(ZoneSet* set, const float rect[4], bool runnable, ZoneDefTable* defs) {
    std::copy(rect, rect + 4, set->rect);
    // Kept as a pointer and not freed by the set, so the table must outlive it: ZoneSetDestroy
    // still releases definitions through it.
    set->defs = defs;
    set->partition.m_memberOffset = uint32_t(offsetof(IZones::Zone, member));
    // Without its partition (a rectangle too large, logged) the set places nothing.
    set->runnable = runnable && PartitionCreate(&set->partition, rect, ZONE_PARTITION_TILES);
}

void ZoneSetDestroy(ZoneSet* set) {
    // Must come before PartitionDestroy, since it takes each zone out of the partition.
    ReleaseZones(set);
    if (set->runnable)
        PartitionDestroy(&set->partition);
    set->nodes.clear();
    set->coverage.clear();
    set->vertices.clear();
    set->exported.clear();
}

// Copies the outline, builds the tree, then settles the coverage; computing a bitmap needs the
// tree, so that order matters. An offset of ~0 asks for a computed bitmap, any other refers to one
// in the set's coverage. The set owns the zone, and the returned pointer survives later calls
// because the array holds pointers. The vertices must not point into the set's own array, which
// grows here.
IZones::Zone* ZoneCreate(ZoneSet* set, uint32_t defId, uint32_t vertexCount, const CVec2* vertices,
                         uint32_t seed, float surfaceHeight, uint32_t coverageOffset,
                         const int32_t coverageRect[4]) {
    auto zone = std::make_unique<IZones::Zone>();
    zone->seed = seed;
    zone->surfaceHeight = surfaceHeight;
    zone->vertexCount = vertexCount;
    zone->firstVertex = uint32_t(set->vertices.size());
    set->vertices.insert(set->vertices.end(), vertices, vertices + vertexCount);
    BuildBsp(set, zone.get());
    if (coverageOffset == ~0u) {
        if (!ComputeCoverage(set, zone.get())) {
            // Off the map: an empty bitmap, so the zone covers no cell.
            zone->coverageOffset = uint32_t(set->coverage.size());
            std::fill(zone->coverageRect, zone->coverageRect + 4, 0);
        }
    } else {
        zone->coverageOffset = coverageOffset;
        std::copy(coverageRect, coverageRect + 4, zone->coverageRect);
    }
    if (defId) {
        // Id 0 means no definition. An id past the table or an empty slot gives null and trips the
        // assert.
        zone->def = defId < set->defs->m_defArray.size() ? set->defs->m_defArray[defId] : nullptr;
        ASSERTMSG(zone->def, "zone->def");
        ZoneDefAddRef(set->defs, zone->def);
    }
    set->zones.push_back(std::move(zone));
    return set->zones.back().get();
}

// ZoneCreate does not do this, so a zone needs this separate call to enter the partition. The box
// is the outline's full extent, not clipped to the map.
void ZoneAddToPartition(ZoneSet* set, IZones::Zone* zone) {
    if (!set->runnable)
        return;
    const CVec2* v = set->vertices.data() + zone->firstVertex;
    float box[4] = {v[0].x, v[0].y, v[0].x, v[0].y};
    for (uint32_t i = 1; i < zone->vertexCount; ++i) {
        box[0] = std::min(box[0], v[i].x), box[1] = std::min(box[1], v[i].y);
        box[2] = std::max(box[2], v[i].x), box[3] = std::max(box[3], v[i].y);
    }
    PartitionAdd(&set->partition, zone, box);
}

// Meant for after the last ZoneCreate. Storage may move, which is harmless to zones and nodes
// because they refer to it by index.
void ZoneSetShrink(ZoneSet* set) {
    set->nodes.shrink_to_fit();
    set->coverage.shrink_to_fit();
    set->vertices.shrink_to_fit();
}

// Replaces the whole coverage, so offsets computed earlier by ComputeCoverage no longer hold.
void ZoneSetSetCoverage(ZoneSet* set, uint32_t bytes, const uint8_t* data) {
    set->coverage.assign(data, data + bytes);
}

uint32_t ZoneCoverTest(const ZoneSet* set, const IZones::Zone* zone, uint32_t level, int32_t x,
                       int32_t y) {
    int32_t range[4];
    if (level == 0) {
        // A level 0 cell is half a coverage cell wide and takes the code of the one that holds it:
        // x = 5 reads cell 2. The shift rounds down for negative x too, so -1 reads cell -1.
        range[0] = x >> 1, range[1] = y >> 1, range[2] = (x >> 1) + 1, range[3] = (y >> 1) + 1;
    } else {
        // Level 1 matches the coverage cells and each level above doubles the width: at level 3, k
        // = 4 and x = 2 spans cells 8 to 11.
        const int32_t k = 1 << (level - 1);
        range[0] = x * k, range[1] = y * k, range[2] = (x + 1) * k, range[3] = (y + 1) * k;
    }
    const int32_t* r = zone->coverageRect;
    const int32_t x0 = std::max(range[0], r[0]), y0 = std::max(range[1], r[1]);
    const int32_t x1 = std::min(range[2], r[2]), y1 = std::min(range[3], r[3]);
    // An empty rectangle from an off-map zone ends here, before its offset, which may equal the
    // bitmap's size, is checked.
    if (x1 <= x0 || y1 <= y0)
        return ZONE_COVER_OUTSIDE;
    ASSERTMSG(zone->coverageOffset < set->coverage.size(), "index < m_count");
    const uint8_t* bitmap = set->coverage.data() + zone->coverageOffset;
    const uint32_t width = uint32_t(r[2] - r[0]);
    bool inside = false;
    for (int32_t cy = y0; cy < y1; ++cy) {
        for (int32_t cx = x0; cx < x1; ++cx) {
            const uint32_t code =
                ZoneCoverCode(bitmap, uint32_t(cy - r[1]) * width + uint32_t(cx - r[0]));
            if (code == ZONE_COVER_PARTLY)
                return ZONE_COVER_PARTLY;
            inside = inside || code == ZONE_COVER_INSIDE;
        }
    }
    if (!inside)
        return ZONE_COVER_OUTSIDE;
    // Cells beyond the bitmap's rectangle count as outside, so a cell that was clipped can be
    // partly covered at best.
    const bool whole = x0 == range[0] && y0 == range[1] && x1 == range[2] && y1 == range[3];
    return whole ? ZONE_COVER_INSIDE : ZONE_COVER_PARTLY;
}

// Descends one path to a missing child: none in front means inside, none behind means outside. A
// point on a line goes behind.
bool ZonePointInside(const ZoneSet* set, const IZones::Zone* zone, CVec2 point) {
    int32_t index = zone->bspRoot;
    if (index < 0)
        return false;
    for (;;) {
        const ZoneBspNode& node = set->nodes[index];
        if (Side(node, point) <= 0) {
            if (node.back < 0)
                return false;
            index = node.back;
        } else {
            if (node.front < 0)
                return true;
            index = node.front;
        }
    }
}

// Like ZonePointInside, but a disc that reaches over a node's line must pass on both sides of it.
// The first failure ends the walk.
bool ZoneDiscInside(ZoneSet* set, const IZones::Zone* zone, CVec2 point, float radius) {
    std::vector<int32_t>& stack = set->nodeStack;
    stack.clear();
    stack.push_back(zone->bspRoot);
    const float radiusSq = radius * radius;
    bool inside = true;
    while (!stack.empty() && inside) {
        const int32_t index = stack.back();
        stack.pop_back();
        if (index < 0)
            continue;
        const ZoneBspNode& node = set->nodes[index];
        // A repeated vertex of an outline makes an edge of no length: its line is its point.
        const float lengthSq = node.dx * node.dx + node.dy * node.dy;
        // Not clamped to 0..1, so the distance is to the whole line. For a node at (0, 0) with
        // direction (10, 0), the point (4, 3) gives t = 0.4 and an offset of (0, 3); a radius of 5
        // crosses, as 25 > 9.
        const float t = lengthSq > 0
                            ? ((point.x - node.x) * node.dx + (point.y - node.y) * node.dy) *
                                  MathFastRecip(lengthSq)
                            : 0;
        const float ox = point.x - node.x - node.dx * t, oy = point.y - node.y - node.dy * t;
        if (radiusSq > ox * ox + oy * oy) {
            if (node.front < 0 || node.back < 0)
                inside = false;
            stack.push_back(node.front);
            stack.push_back(node.back);
        } else if (Side(node, point) <= 0) {
            if (node.back < 0)
                inside = false;
            stack.push_back(node.back);
        } else if (node.front >= 0) {
            // With no front child the disc is clear inside on this branch, so nothing is pushed
            // and the result stands.
            stack.push_back(node.front);
        }
    }
    stack.clear();
    return inside;
}

// Sends the segment down the tree, cutting it at lines it crosses, and notes where each piece ends
// up. The return value tells whether some piece ended inside, noOutside whether none ended
// outside; a segment over the border gives true and false.
bool ZoneSegmentTest(ZoneSet* set, const IZones::Zone* zone, const ZoneSegment& segment,
                     bool* noOutside) {
    bool someInside = false;
    *noOutside = true;
    set->workSegments.clear();
    set->workSegments.push_back({zone->bspRoot, segment});
    while (!set->workSegments.empty()) {
        auto [index, piece] = set->workSegments.back();
        set->workSegments.pop_back();
        while (index >= 0) {
            // The reference stays valid because the tests never add nodes.
            const ZoneBspNode& node = set->nodes[index];
            const CVec2 end = {piece.start.x + piece.dir.x, piece.start.y + piece.dir.y};
            const float a = Side(node, piece.start), b = Side(node, end);
            if ((a < 0 && 0 < b) || (b < 0 && 0 < a)) {
                ZoneSegment front, behind;
                // Side changes linearly along the piece, so the zero lies at a / (a - b): a = 3
                // and b = -1 give 0.75. The signs are opposite, so the divisor is not 0.
                SplitBySide(node, piece, a / (a - b), &front, &behind);
                if (node.front < 0)
                    someInside = true;
                else
                    set->workSegments.push_back({node.front, front});
                if (node.back >= 0)
                    set->workSegments.push_back({node.back, behind});
                else
                    *noOutside = false;
                break;
            }
            if (a <= 0) {
                if (node.back < 0)
                    *noOutside = false;
                index = node.back;
            } else {
                if (node.front < 0)
                    someInside = true;
                index = node.front;
            }
        }
    }
    return someInside;
}
