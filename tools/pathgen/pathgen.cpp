/*
 * Turns a description of walkable maps into the tagged binary data of a path object. Build lays
 * out a map's bands of trapezoids as a point-search tree with neighbours and portal references;
 * WriteMap serialises those records and PathGenWrite wraps them in chunks with a checksum. A
 * PathGenBreak value spoils one chosen field on the way out. Descriptions come from PathGenParse,
 * which reads a line-based text, or from the two seeded maze generators. The stripped writers put
 * out only sequence, start points and reference checksum. Bands must run bottom to top and their
 * trapezoids left to right, since the tree splits by position and nothing sorts them.
 */
#include "pathgen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "base/rtl/crc.h"
#include "engine/map/path/pathapi.h"

namespace {

constexpr uint32_t MAGIC = 0xEEFE704C;
// Child references carry their kind in the top bits: none set is an X node, this bit a Y node, the
// next one a sink. SINK_REF + 5 = 0x80000005 leads to trapezoid 5.
constexpr uint32_t Y_REF = 0x40000000;
constexpr uint32_t SINK_REF = 0x80000000;
constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr float GRID_CELL = 1024.0f;
constexpr float GRID_MARGIN = 100.0f;

// A growing buffer that writes little-endian whatever the host: U16(0x1234) gives 34 12. Values
// are cut to the field's width without a check, so callers must keep counts in range.
class Bytes {
public:
    std::vector<uint8_t> data;
    void U8(uint32_t v) { data.push_back(uint8_t(v)); }
    void U16(uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
    void Append(const Bytes& other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
    }
    // An expanded chunk: tag, u32 length, body.
    void Chunk(uint32_t tag, const Bytes& body) {
        // The length covers the body alone, so an empty chunk still takes 5 bytes.
        // PathGenWriteStripped counts on that size when it looks for the checksum.
        U8(tag);
        U32(uint32_t(body.data.size()));
        Append(body);
    }
};

struct Trap {
    PathGenTrap shape;
    float yBottom, yTop;
    // Indices into MapOut::traps, -1 for none. There is room for two neighbours on each edge,
    // which limits how a description may join its bands.
    int above[2] = {-1, -1}, below[2] = {-1, -1};
};

// For a Y node child[0] lies above the vertex and child[1] below; for an X node child[0] lies
// right of the line a to b and child[1] left of it. NONE means no trapezoid there.
struct Node {
    uint32_t kind; // 0 X, 1 Y
    uint32_t a, b; // vertex indices (Y: a only)
    uint32_t child[2];
};

// One map's records, ready to write.
struct MapOut {
    // Flat x, y pairs; a vertex index counts pairs, not floats.
    std::vector<float> vertices;
    std::vector<Trap> traps;
    std::vector<Node> xNodes, yNodes;
    // The trapezoid indices of all portals end to end; each portal owns the run of count entries
    // from first.
    std::vector<uint32_t> portalRefs;
    struct Portal {
        uint32_t count, first;
        PathGenPortal desc;
    };
    std::vector<Portal> portals;
    uint32_t rootType = 0;

    uint32_t Vertex(float x, float y) {
        vertices.push_back(x);
        vertices.push_back(y);
        // The index of the pair just added: with 6 floats stored, 6 / 2 - 1 = 2. Equal points are
        // not merged.
        return uint32_t(vertices.size() / 2 - 1);
    }
    // Hands out an index and not a reference, because a later push can move the whole vector.
    uint32_t NewX() {
        xNodes.push_back({0, 0, 0, {NONE, NONE}});
        return uint32_t(xNodes.size() - 1);
    }
};

// Length shared by two intervals: 0 when they only touch, negative across a gap. Overlap(0, 100,
// 100, 200) is 0.
float Overlap(float a0, float a1, float b0, float b1) {
    return std::min(a1, b1) - std::max(a0, b0);
}

// X nodes over the trapezoids [lo, hi) of one band, left to right; the first is allocated
// before its children so a band's tree starts at its first X node.
uint32_t BandTree(MapOut* out, const std::vector<uint32_t>& band, size_t lo, size_t hi) {
    const uint32_t index = out->NewX();
    // The range must not be empty, or the halving below would never end; Tree checks this before
    // it calls. A single trapezoid needs two nodes, one for each slanted side. The outer child of
    // each stays NONE, so a point beside the trapezoid finds nothing.
    if (hi - lo == 1) {
        const Trap& t = out->traps[band[lo]];
        out->xNodes[index].a = out->Vertex(t.shape.xLeftBottom, t.yBottom);
        out->xNodes[index].b = out->Vertex(t.shape.xLeftTop, t.yTop);
        const uint32_t right = out->NewX();
        out->xNodes[right].a = out->Vertex(t.shape.xRightBottom, t.yBottom);
        out->xNodes[right].b = out->Vertex(t.shape.xRightTop, t.yTop);
        out->xNodes[right].child[1] = SINK_REF + band[lo]; // left of the right side
        out->xNodes[index].child[0] = right;               // right of the left side
        return index;
    }
    // Splits on the left side of the middle trapezoid: [0, 3) gives mid 1, so trapezoid 0 goes
    // left and 1 and 2 go right. Both halves hold at least one, as the range has two or more here.
    const size_t mid = (lo + hi) / 2;
    const Trap& t = out->traps[band[mid]];
    out->xNodes[index].a = out->Vertex(t.shape.xLeftBottom, t.yBottom);
    out->xNodes[index].b = out->Vertex(t.shape.xLeftTop, t.yTop);
    // The recursion may reallocate xNodes, so the parent is reached again by index afterwards. The
    // results are plain X indices and need no kind bit.
    const uint32_t left = BandTree(out, band, lo, mid);
    const uint32_t right = BandTree(out, band, mid, hi);
    out->xNodes[index].child[1] = left;
    out->xNodes[index].child[0] = right;
    return index;
}

// Y nodes over bands [lo, hi), split on band boundaries; returns a node reference.
uint32_t Tree(MapOut* out, const std::vector<std::vector<uint32_t>>& bands,
              const std::vector<float>& bottoms, const std::vector<float>& tops, size_t lo,
              size_t hi) {
    if (hi - lo == 1) {
        // The band's own top and bottom close it, so points between bands find nothing.
        const uint32_t top = uint32_t(out->yNodes.size());
        out->yNodes.push_back({1, out->Vertex(-1.0e9f, tops[lo]), 0, {NONE, NONE}});
        const uint32_t bottom = uint32_t(out->yNodes.size());
        out->yNodes.push_back({1, out->Vertex(-1.0e9f, bottoms[lo]), 0, {NONE, NONE}});
        out->yNodes[top].child[1] = Y_REF + bottom;
        // An empty band keeps NONE here. BandTree adds X nodes and vertices but no Y nodes, so
        // this element stays in place during the call.
        if (!bands[lo].empty())
            out->yNodes[bottom].child[0] = BandTree(out, bands[lo], 0, bands[lo].size());
        return Y_REF + top;
    }
    const size_t mid = (lo + hi) / 2;
    // The index is taken before the halves are built, so the outermost call always owns Y node 0,
    // the root. A point in a gap under band mid goes to the lower half, where that band's own top
    // node turns it away.
    const uint32_t index = uint32_t(out->yNodes.size());
    // Points on the boundary go above: the node's x lies left of every point.
    out->yNodes.push_back({1, out->Vertex(-1.0e9f, bottoms[mid]), 0, {NONE, NONE}});
    const uint32_t below = Tree(out, bands, bottoms, tops, lo, mid);
    const uint32_t above = Tree(out, bands, bottoms, tops, mid, hi);
    out->yNodes[index].child[0] = above;
    out->yNodes[index].child[1] = below;
    return Y_REF + index;
}

// Trapezoids are numbered in the order of the description, and that number serves as neighbour
// index, portal reference and sink alike. The local vectors bands, bottoms and tops run in
// parallel.
MapOut Build(const PathGenMap& map) {
    MapOut out;
    std::vector<std::vector<uint32_t>> bands;
    std::vector<float> bottoms, tops;
    for (const PathGenBand& band : map.bands) {
        bands.emplace_back();
        bottoms.push_back(band.yBottom);
        tops.push_back(band.yTop);
        for (const PathGenTrap& shape : band.traps) {
            bands.back().push_back(uint32_t(out.traps.size()));
            out.traps.push_back({shape, band.yBottom, band.yTop});
        }
    }
    // Neighbours across shared edges: bands whose bottom is this band's top.
    for (size_t i = 0; i < map.bands.size(); ++i) {
        for (size_t j = 0; j < map.bands.size(); ++j) {
            // The heights are compared exactly, so two bands are joined only when both edges come
            // out as the same float. The maze generators therefore compute a shared edge with the
            // same expression on both sides.
            if (map.bands[j].yBottom != map.bands[i].yTop)
                continue;
            for (uint32_t lower : bands[i]) {
                for (uint32_t upper : bands[j]) {
                    Trap& l = out.traps[lower];
                    Trap& u = out.traps[upper];
                    // Compares the lower trapezoid's top edge with the upper one's bottom edge.
                    // Edges that meet only in a corner overlap by 0 and are not linked, so there
                    // is no way through a corner.
                    if (Overlap(l.shape.xLeftTop, l.shape.xRightTop, u.shape.xLeftBottom,
                                u.shape.xRightBottom) <= 0)
                        continue;
                    (l.above[0] < 0 ? l.above[0] : l.above[1]) = int(upper);
                    (u.below[0] < 0 ? u.below[0] : u.below[1]) = int(lower);
                }
            }
        }
    }
    // Portal references, top-down per portal.
    for (size_t p = 0; p < map.portals.size(); ++p) {
        // A trapezoid names its portals by their position in the map's list, so p is both the
        // portal's number and the value to look for.
        std::vector<uint32_t> touching;
        for (uint32_t t = 0; t < out.traps.size(); ++t) {
            const PathGenTrap& s = out.traps[t].shape;
            if (s.portalLeft == int(p) || s.portalRight == int(p))
                touching.push_back(t);
        }
        std::sort(touching.begin(), touching.end(),
                  [&](uint32_t a, uint32_t b) { return out.traps[a].yTop > out.traps[b].yTop; });
        // The start of the run is the list's size before this portal's references go in. Two
        // portals touching 2 and 1 trapezoids get (2, 0) and (1, 2).
        out.portals.push_back(
            {uint32_t(touching.size()), uint32_t(out.portalRefs.size()), map.portals[p]});
        out.portalRefs.insert(out.portalRefs.end(), touching.begin(), touching.end());
    }
    // A map without bands still gets one Y node with no children, so its root exists and every
    // search ends with nothing found.
    if (bands.empty()) {
        out.rootType = 1;
        out.yNodes.push_back({1, out.Vertex(0, 0), 0, {NONE, NONE}});
        return out;
    }
    // The returned reference is not needed: the root is Y node 0 by the order of allocation.
    Tree(&out, bands, bottoms, tops, 0, bands.size());
    out.rootType = 1; // every tree starts with a Y node
    return out;
}

// Damage goes into the first map only, and mostly into the first record of a list. Where that list
// is empty the data comes out whole, so a damaged portal, for example, needs a description with
// one.
void WriteMap(const MapOut& map, PathGenBreak damage, bool first, Bytes* body) {
    Bytes counts;
    const uint32_t trapCount = uint32_t(map.traps.size());
    // trapCount stands twice because each trapezoid has exactly one sink.
    for (uint32_t v : {0u, uint32_t(map.vertices.size() / 2), trapCount,
                       uint32_t(map.xNodes.size()), uint32_t(map.yNodes.size()), trapCount,
                       uint32_t(map.portals.size()), uint32_t(map.portalRefs.size())})
        counts.U32(v);
    body->Chunk(first && damage == PATHGEN_WRONG_TAG ? 1 : 0, counts);
    body->Chunk(11, Bytes());
    Bytes vertices;
    for (float v : map.vertices)
        vertices.F32(v);
    body->Chunk(1, vertices);
    Bytes traps;
    // One record is 44 bytes: four 32-bit neighbours, two 16-bit portals and six floats, with the
    // top before the bottom. A missing neighbour, -1, becomes 0xFFFFFFFF.
    for (size_t i = 0; i < map.traps.size(); ++i) {
        const Trap& t = map.traps[i];
        const bool broken = first && i == 0;
        // trapCount is one past the last valid index, the smallest value that is out of range.
        traps.U32(
            uint32_t(broken && damage == PATHGEN_NEIGHBOUR_RANGE ? int(trapCount) : t.above[0]));
        traps.U32(uint32_t(t.above[1]));
        traps.U32(uint32_t(t.below[0]));
        traps.U32(uint32_t(t.below[1]));
        // Portal numbers have 16 bits here, so 0xFFFF stands for a side without a portal.
        traps.U16(t.shape.portalLeft < 0 ? 0xFFFF : uint32_t(t.shape.portalLeft));
        traps.U16(t.shape.portalRight < 0 ? 0xFFFF : uint32_t(t.shape.portalRight));
        const bool inverted = broken && damage == PATHGEN_INVERTED;
        traps.F32(inverted ? t.yBottom - 1 : t.yTop);
        traps.F32(t.yBottom);
        traps.F32(t.shape.xLeftTop);
        traps.F32(t.shape.xRightTop);
        traps.F32(t.shape.xLeftBottom);
        traps.F32(t.shape.xRightBottom);
    }
    body->Chunk(2, traps);
    Bytes root;
    // Build sets the root type to 1 in every map, so 3 comes only from the damage.
    root.U8(first && damage == PATHGEN_BAD_ROOT ? 3 : map.rootType);
    body->Chunk(3, root);
    Bytes xs, ys, sinks, refs, portals;
    for (size_t i = 0; i < map.xNodes.size(); ++i) {
        const Node& n = map.xNodes[i];
        xs.U32(n.a);
        xs.U32(n.b);
        // The number of X nodes without a kind bit reads as an X reference one past the end.
        xs.U32(first && i == 0 && damage == PATHGEN_NODE_RANGE ? uint32_t(map.xNodes.size())
                                                               : n.child[0]);
        xs.U32(n.child[1]);
    }
    // The kind is not stored, since X and Y nodes go into separate chunks. A Y node has one
    // vertex, so it takes 12 bytes against 16 for an X node.
    for (const Node& n : map.yNodes) {
        ys.U32(n.a);
        ys.U32(n.child[0]);
        ys.U32(n.child[1]);
    }
    // Sink i is trapezoid i, which lets BandTree use a trapezoid's number directly in a sink
    // reference.
    for (uint32_t i = 0; i < trapCount; ++i)
        sinks.U32(i);
    for (size_t i = 0; i < map.portalRefs.size(); ++i)
        refs.U32(first && i == 0 && damage == PATHGEN_PORTAL_REF_RANGE ? trapCount
                                                                       : map.portalRefs[i]);
    for (size_t i = 0; i < map.portals.size(); ++i) {
        const MapOut::Portal& p = map.portals[i];
        // count and first are 16 bits wide, so a map's portal references must stay within 65535.
        // The damaged first points just past the list, so a run of one or more entries leaves it.
        portals.U16(p.count);
        portals.U16(first && i == 0 && damage == PATHGEN_PORTAL_FIRST_RANGE
                        ? uint32_t(map.portalRefs.size())
                        : p.first);
        portals.U16(p.desc.otherMap);
        portals.U16(p.desc.pairId);
        portals.U8(p.desc.flags);
    }
    body->Chunk(4, xs);
    body->Chunk(5, ys);
    body->Chunk(6, sinks);
    body->Chunk(10, refs);
    body->Chunk(9, portals);
}

Bytes ObstacleGrid(const PathGenDesc& desc, PathGenBreak damage) {
    const float* r = desc.rect;
    // Rounded up so the cells cover the whole rect: 1600 by 1200 gives 2 columns and 2 rows.
    const uint32_t columns = uint32_t(std::ceil((r[2] - r[0]) / GRID_CELL));
    const uint32_t rows = uint32_t(std::ceil((r[3] - r[1]) / GRID_CELL));
    std::vector<std::vector<PathGenCircle>> cells(size_t(columns) * rows);
    for (const PathGenCircle& c : desc.obstacles) {
        if (c.radius == 0)
            continue;
        // The circle's box, widened by the margin, is clipped to the rect. This keeps the cell
        // numbers below from going negative or past the grid; a box wholly outside ends up empty
        // and is dropped.
        const float x0 = std::max(r[0], c.x - c.radius - GRID_MARGIN);
        const float x1 = std::min(r[2], c.x + c.radius + GRID_MARGIN);
        const float y0 = std::max(r[1], c.y - c.radius - GRID_MARGIN);
        const float y1 = std::min(r[3], c.y + c.radius + GRID_MARGIN);
        if (x1 <= x0 || y1 <= y0)
            continue;
        // Rows count down from the top of the rect, columns from its left. In a rect of 0, 0,
        // 1600, 1200 a circle at (1000, 1100) of radius 40 spans x 860 to 1140 and y 960 to 1200:
        // row 0, columns 0 and 1. It is stored in both cells.
        for (uint32_t row = uint32_t(std::floor((r[3] - y1) / GRID_CELL));
             row < uint32_t(std::ceil((r[3] - y0) / GRID_CELL)); ++row)
            for (uint32_t col = uint32_t(std::floor((x0 - r[0]) / GRID_CELL));
                 col < uint32_t(std::ceil((x1 - r[0]) / GRID_CELL)); ++col)
                cells[size_t(row) * columns + col].push_back(c);
    }
    Bytes grid;
    // Counts the copies in the cells, not the obstacles, so it can exceed the size of
    // desc.obstacles.
    uint32_t total = 0;
    for (const auto& cell : cells)
        total += uint32_t(cell.size());
    grid.U16(columns);
    grid.U16(rows);
    grid.U16(total);
    uint32_t first = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        // Each cell has a one-byte count and the index of its first circle in the shared list
        // after the headers. A cell can thus describe at most 255 circles, and all copies together
        // must fit in 16 bits.
        grid.U8(uint32_t(cells[i].size()));
        grid.U16(i == 0 && damage == PATHGEN_OBSTACLE_FIRST ? total + 1 : first);
        first += uint32_t(cells[i].size());
    }
    for (const auto& cell : cells)
        for (const PathGenCircle& c : cell) {
            grid.F32(c.x);
            grid.F32(c.y);
            grid.F32(c.radius);
        }
    return grid;
}

// The body of chunk 7, shared by both forms. startPoints is a flat list of x, y pairs, so the
// count is half its size.
Bytes StartPoints(const PathGenDesc& desc) {
    Bytes body;
    body.U16(uint32_t(desc.startPoints.size() / 2));
    for (float v : desc.startPoints)
        body.F32(v);
    return body;
}

} // namespace

std::vector<uint8_t> PathGenWrite(const PathGenDesc& desc, PathGenBreak damage) {
    Bytes out;
    out.U32(MAGIC);
    out.U32(12);
    out.U32(damage == PATHGEN_FAST_SAVE ? 0xFFFFFFFF : desc.sequence);
    out.Chunk(7, StartPoints(desc));
    // The maps are gathered in their own buffer, because the chunk's length comes before its body
    // and the checksum below runs over the body without the header.
    Bytes maps;
    maps.U32(uint32_t(desc.maps.size()));
    for (size_t i = 0; i < desc.maps.size(); ++i)
        WriteMap(Build(desc.maps[i]), damage, i == 0, &maps);
    out.Chunk(8, maps);
    Bytes props;
    props.U16(uint32_t(desc.props.size()));
    for (uint16_t p : desc.props)
        props.U16(p);
    out.Chunk(12, props);
    const Bytes grid = ObstacleGrid(desc, damage);
    out.Chunk(13, grid);
    Bytes check;
    // The checksum is taken after any damage to maps or grid, so damaged data still matches its
    // own checksum and only the spoiled field itself is out of order.
    check.U32(Crc32(0, maps.data.data(), unsigned(maps.data.size())) ^
              Crc32(0, grid.data.data(), unsigned(grid.data.size())));
    check.U8(desc.outOfSync);
    out.Chunk(14, check);
    out.Chunk(255, Bytes());
    return out.data;
}

std::vector<uint8_t> PathGenWriteStripped(const PathGenDesc& desc) {
    const std::vector<uint8_t> expanded = PathGenWrite(desc);
    Bytes out;
    out.U32(MAGIC);
    // In this form the number after the magic and the tags are single bytes, and the chunks have
    // no lengths.
    out.U8(12);
    out.U32(desc.sequence);
    out.U8(7);
    out.Append(StartPoints(desc));
    // The reference checksum is the expanded data's.
    const size_t checkAt = expanded.size() - 5 - 5 - 5;
    out.U8(14);
    // Copies the 5-byte body of chunk 14, checksum and out-of-sync byte. Behind it lies only the
    // empty closing chunk: with 100 bytes in all, the header of chunk 14 starts at 85, its body
    // fills 90 to 94 and the closing chunk 95 to 99.
    out.data.insert(out.data.end(), expanded.begin() + long(checkAt) + 5,
                    expanded.begin() + long(checkAt) + 10);
    out.U8(255);
    return out.data;
}

namespace {

// Terrain samples i0..i1 by j0..j1 set by a rule of the column; false when outside the grid.
template <class Height>
bool FillSamples(PathGenSources* s, unsigned i0, unsigned j0, unsigned i1, unsigned j1,
                 Height height) {
    // Both corners are included. The check comes before any write, so a refused rectangle leaves
    // the heights as they were.
    if (i0 > i1 || j0 > j1 || i1 >= s->columns || j1 >= s->rows)
        return false;
    for (unsigned j = j0; j <= j1; ++j)
        for (unsigned i = i0; i <= i1; ++i)
            s->heights[j * s->columns + i] = height(i);
    return true;
}

// One build-input command; an empty answer is success.
const char* ParseSourceCommand(const std::string& command, std::istringstream& words,
                               PathGenDesc* desc) {
    PathGenSources* s = &desc->sources;
    if (command == "samples") {
        float height;
        // The product is formed in 64 bits so that large numbers cannot wrap around below the
        // limit. The limit is 4194304 samples; 2048 by 2048 just passes.
        if (!(words >> s->columns >> s->rows >> height) ||
            uint64_t(s->columns) * s->rows > 1u << 22)
            return "samples needs columns, rows and a height";
        // Replaces all heights, so plateau and slope lines have to follow the samples line.
        s->heights.assign(size_t(s->columns) * s->rows, height);
    } else if (command == "plateau") {
        unsigned i0, j0, i1, j1;
        float h;
        if (!(words >> i0 >> j0 >> i1 >> j1 >> h) ||
            !FillSamples(s, i0, j0, i1, j1, [h](unsigned) { return h; }))
            return "plateau needs a sample rectangle inside the samples and a height";
    } else if (command == "slope") {
        unsigned i0, j0, i1, j1;
        float h0, h1;
        if (!(words >> i0 >> j0 >> i1 >> j1 >> h0 >> h1) ||
            !FillSamples(s, i0, j0, i1, j1, [&](unsigned i) {
                // The height depends on the column alone. From column 2 to 6 with heights 0 and
                // 100, column 3 gets 25. A slope one column wide takes h0, which avoids dividing
                // by zero.
                return i1 == i0 ? h0 : h0 + (h1 - h0) * float(i - i0) / float(i1 - i0);
            }))
            return "slope needs a sample rectangle inside the samples and two heights";
    } else if (command == "wall") {
        uint32_t plane;
        float x, y;
        if (!(words >> plane))
            return "wall needs a plane";
        // Remembers where this wall starts, so the test for two points does not count those of
        // earlier lines.
        const size_t first = s->points.size();
        while (words >> x >> y)
            s->points.push_back({x, y, plane, 0});
        if (s->points.size() - first < 2)
            return "wall needs two points";
        // All lines share one flat list; this flag is what separates one from the next.
        s->points.back().flags = PATH_POINT_END;
    } else if (command == "gate") {
        uint32_t plane;
        unsigned pairId, other;
        float x0, y0, x1, y1;
        std::string sense;
        if (!(words >> plane >> pairId >> other >> x0 >> y0 >> x1 >> y1))
            return "gate needs a plane, a pair id, the other map and two points";
        // The word is optional: without it sense stays empty and neither one-way flag is set.
        words >> sense;
        uint32_t flags = PATH_POINT_PORTAL;
        if (sense == "oneway" || sense == "both")
            flags |= PATH_POINT_ONE_WAY;
        if (sense == "back" || sense == "both")
            flags |= PATH_POINT_ONE_WAY_BACK;
        // The first point carries the portal's flags, pair id and other map; the second only ends
        // the line.
        s->points.push_back({x0, y0, plane, flags, uint16_t(pairId), uint16_t(other)});
        s->points.push_back({x1, y1, plane, PATH_POINT_END});
    } else if (command == "seed") {
        PathGenSourcePoint p = {0, 0, 0, PATH_POINT_SEED};
        if (!(words >> p.plane >> p.x >> p.y))
            return "seed needs a plane, x and y";
        s->points.push_back(p);
    } else if (command == "keep") {
        float v[4];
        if (!(words >> v[0] >> v[1] >> v[2] >> v[3]))
            return "keep needs two points";
        s->portalPoints.insert(s->portalPoints.end(), v, v + 4);
    } else if (command == "pathable") {
        unsigned value;
        while (words >> value)
            s->pathable.push_back(uint16_t(value));
    } else if (command == "placement") {
        PathGenCircle c;
        if (!(words >> c.x >> c.y >> c.radius))
            return "placement needs x, y and a radius";
        s->placements.push_back(c);
    } else if (command == "reference") {
        if (!(words >> s->reference))
            return "reference needs a number";
    } else {
        // PathGenParse tries its own commands first, so a word known to neither function ends up
        // here.
        return "unknown command";
    }
    return "";
}

} // namespace

std::vector<uint8_t> PathGenStripped(uint32_t sequence, const std::vector<float>& startPoints,
                                     uint32_t reference) {
    Bytes out;
    out.U32(MAGIC);
    out.U8(12);
    out.U32(sequence);
    out.U8(7);
    out.U16(uint32_t(startPoints.size() / 2));
    for (float v : startPoints)
        out.F32(v);
    out.U8(14);
    out.U32(reference);
    // The out-of-sync byte, always 0 here, while PathGenWriteStripped copies it from the
    // description.
    out.U8(0);
    out.U8(255);
    return out.data;
}

std::vector<uint8_t> PathGenSourceStripped(const PathGenDesc& desc) {
    // The reference comes from the description's own number, as no expanded data is written from
    // which to take a checksum.
    return PathGenStripped(desc.sequence, desc.startPoints, desc.sources.reference);
}

bool PathGenParse(const std::string& text, PathGenDesc* desc, std::string* error) {
    *desc = PathGenDesc();
    std::istringstream lines(text);
    std::string line;
    for (unsigned number = 1; std::getline(lines, line); ++number) {
        // Cuts off a comment. Without a '#', find gives npos and substr keeps the whole line.
        // Blank lines are skipped below but still counted, so error messages name the right line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        auto fail = [&](const char* why) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (command == "map") {
            desc->maps.emplace_back();
        } else if (command == "band") {
            PathGenBand band;
            if (desc->maps.empty() || !(words >> band.yBottom >> band.yTop) ||
                band.yTop <= band.yBottom)
                return fail("band needs a map and yBottom < yTop");
            // Commands nest by order: a band joins the latest map and a trap the latest band.
            desc->maps.back().bands.push_back(band);
        } else if (command == "trap") {
            PathGenTrap t;
            if (desc->maps.empty() || desc->maps.back().bands.empty() ||
                !(words >> t.xLeftBottom >> t.xRightBottom >> t.xLeftTop >> t.xRightTop))
                return fail("trap needs a band and four x values");
            std::string side;
            int portal;
            // Reads pairs such as "left 2 right 3". The numbers are positions in the map's portal
            // list and are not checked here, so the portal lines may come later.
            while (words >> side >> portal) {
                if (side == "left")
                    t.portalLeft = portal;
                else if (side == "right")
                    t.portalRight = portal;
                else
                    return fail("trap sides are left and right");
            }
            desc->maps.back().bands.back().traps.push_back(t);
        } else if (command == "portal") {
            // Read as unsigned and narrowed afterwards, since a stream would take a uint8_t as a
            // single character. The flags may be left out and are then 0.
            unsigned pairId, other, flags = 0;
            if (desc->maps.empty() || !(words >> pairId >> other))
                return fail("portal needs a map, a pair id and the other map");
            words >> flags;
            desc->maps.back().portals.push_back(
                {uint16_t(pairId), uint16_t(other), uint8_t(flags)});
        } else if (command == "prop") {
            unsigned value;
            while (words >> value)
                desc->props.push_back(uint16_t(value));
        } else if (command == "rect") {
            if (!(words >> desc->rect[0] >> desc->rect[1] >> desc->rect[2] >> desc->rect[3]))
                return fail("rect needs four values");
        } else if (command == "obstacle") {
            PathGenCircle c;
            if (!(words >> c.x >> c.y >> c.radius))
                return fail("obstacle needs x, y and a radius");
            desc->obstacles.push_back(c);
        } else if (command == "start") {
            float x, y;
            if (!(words >> x >> y))
                return fail("start needs x and y");
            desc->startPoints.push_back(x);
            desc->startPoints.push_back(y);
        } else if (command == "sequence") {
            if (!(words >> desc->sequence))
                return fail("sequence needs a number");
        } else if (command == "outofsync") {
            desc->outOfSync = 1;
        } else if (const char* why = ParseSourceCommand(command, words, desc); *why) {
            // ParseSourceCommand has already done its work in the condition; an empty answer means
            // success and goes on to the next line.
            return fail(why);
        }
    }
    return true;
}

PathGenDesc PathGenMaze(unsigned columns, unsigned rows, float cell, uint32_t seed) {
    // Rows of corridors joined by doors in thin wall bands between them. Each corridor run
    // takes one door down; a run below takes at most two doors up, as trapezoids allow.
    const float wall = cell * 0.25f;
    // The sequence of mt19937 is fixed by the standard, and only remainders of it are used, so a
    // seed gives the same maze everywhere. Adding or reordering calls to random() changes every
    // maze.
    std::mt19937 random(seed);
    PathGenDesc desc;
    desc.maps.emplace_back();
    std::vector<PathGenBand>& bands = desc.maps[0].bands;
    std::vector<std::pair<unsigned, unsigned>> below; // runs of the row below: [first, last]
    std::vector<unsigned> doorsUp;
    for (unsigned row = 0; row < rows; ++row) {
        // With cells of 200 the wall is 50: row 1 spans 250 to 400 and its doors 200 to 250. The
        // sums match those of the door band exactly, as Build needs to link them.
        const float y0 = float(row) * cell + (row ? wall : 0);
        const float y1 = float(row + 1) * cell;
        std::vector<std::pair<unsigned, unsigned>> runs;
        std::vector<unsigned> doorCells;
        if (row == 0) {
            // The bottom row is one run across all columns. Each later run gets exactly one door
            // down, so everything joins up here and there is only one way between two runs.
            runs.push_back({0, columns - 1});
        } else {
            unsigned start = 0;
            std::vector<unsigned> used(below.size(), 0);
            for (unsigned c = 0; c < columns; ++c) {
                // The last column always closes; elsewhere a run ends with a chance of one in
                // three.
                const bool close = c + 1 == columns || (random() % 3) == 0;
                if (!close)
                    continue;
                // A door from a cell of the run to a run below with room for it.
                std::vector<unsigned> options;
                for (unsigned d = start; d <= c; ++d)
                    for (size_t b = 0; b < below.size(); ++b)
                        if (below[b].first <= d && d <= below[b].second && used[b] < 2)
                            options.push_back(d);
                // Every run below these cells already has two doors up. The run keeps its start
                // and grows, so the next attempt has more cells to choose from.
                if (options.empty()) {
                    if (c + 1 < columns)
                        continue;           // the run goes on
                    // There is a run before: if none had been closed, no door would be used yet
                    // and every cell would have been an option. The run keeps its one door.
                    runs.back().second = c; // the last cells join the run before
                    break;
                }
                const unsigned door = options[random() % options.size()];
                for (size_t b = 0; b < below.size(); ++b)
                    if (below[b].first <= door && door <= below[b].second)
                        ++used[b];
                runs.push_back({start, c});
                doorCells.push_back(door);
                start = c + 1;
            }
            PathGenBand doors = {float(row) * cell, float(row) * cell + wall, {}};
            // The band tree needs the trapezoids from left to right.
            std::sort(doorCells.begin(), doorCells.end());
            for (unsigned d : doorCells) {
                // A door takes the middle half of its cell: with cells of 200, cell 3 gives 650 to
                // 750. It thus touches just one run above and one below.
                const float x0 = float(d) * cell + cell * 0.25f,
                            x1 = float(d) * cell + cell * 0.75f;
                doors.traps.push_back({x0, x1, x0, x1});
            }
            bands.push_back(doors);
        }
        PathGenBand band = {y0, y1, {}};
        // Runs side by side share an x edge but get no portal, and Build links only across bands,
        // so that edge is a wall.
        for (const auto& run : runs) {
            const float x0 = float(run.first) * cell, x1 = float(run.second + 1) * cell;
            band.traps.push_back({x0, x1, x0, x1});
        }
        bands.push_back(band);
        below = runs;
    }
    desc.rect[0] = desc.rect[1] = 0;
    desc.rect[2] = float(columns) * cell;
    desc.rect[3] = float(rows) * cell;
    return desc;
}

PathGenDesc PathGenGridMaze(unsigned columns, unsigned rows, float cell, float gap, uint32_t seed) {
    // Randomised Kruskal over the grid's walls.
    std::mt19937 random(seed);
    std::vector<unsigned> parent(size_t(columns) * rows);
    for (unsigned i = 0; i < parent.size(); ++i)
        parent[i] = i;
    auto find = [&](unsigned i) {
        // Follows the parents to the set's root and points each visited cell at its grandparent,
        // which keeps later searches short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    struct Wall {
        unsigned a, b;
        bool vertical; // between a row and the one above
    };
    std::vector<Wall> walls;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c) {
            const unsigned i = r * columns + c;
            // Each wall is listed once, from its left or lower cell, so w.a is the cell whose east
            // or north side opens. A 3 by 2 grid has 4 + 3 = 7 walls.
            if (c + 1 < columns)
                walls.push_back({i, i + 1, false});
            if (r + 1 < rows)
                walls.push_back({i, i + columns, true});
        }
    std::shuffle(walls.begin(), walls.end(), random);
    std::vector<bool> east(parent.size()), north(parent.size());
    for (const Wall& w : walls) {
        const unsigned a = find(w.a), b = find(w.b);
        // The two cells are already connected; opening this wall too would make a loop. What
        // remains is columns * rows - 1 openings and a single route between any two cells.
        if (a == b)
            continue;
        // Joins the sets through their roots a and b; linking the cells themselves would break the
        // sets apart.
        parent[a] = b;
        (w.vertical ? north : east)[w.a] = true;
    }
    PathGenDesc desc;
    desc.maps.emplace_back();
    PathGenMap& map = desc.maps[0];
    const float pitch = cell + gap;
    std::vector<int> leftPortal(parent.size(), -1), rightPortal(parent.size(), -1);
    for (unsigned i = 0; i < parent.size(); ++i) {
        if (!east[i])
            continue;
        // Each opening adds two portals, so list sizes 0, 2, 4 give pairs 0, 1, 2. Both sides name
        // map 0, the only one. Cell i + 1 is in the same row, as east is never set in the last
        // column.
        const uint16_t pair = uint16_t(map.portals.size() / 2);
        rightPortal[i] = int(map.portals.size());
        map.portals.push_back({pair, 0, 0});
        leftPortal[i + 1] = int(map.portals.size());
        map.portals.push_back({pair, 0, 0});
    }
    for (unsigned r = 0; r < rows; ++r) {
        // Only rows are spaced by the gap; columns touch and are joined by portals. With cell 100
        // and gap 20, row 1 spans 120 to 220 and the connectors below it 100 to 120.
        PathGenBand band = {float(r) * pitch, float(r) * pitch + cell, {}};
        for (unsigned c = 0; c < columns; ++c) {
            const unsigned i = r * columns + c;
            const float x0 = float(c) * cell, x1 = x0 + cell;
            band.traps.push_back({x0, x1, x0, x1, leftPortal[i], rightPortal[i]});
        }
        map.bands.push_back(band);
        if (r + 1 == rows)
            break;
        PathGenBand connectors = {float(r) * pitch + cell, float(r + 1) * pitch, {}};
        for (unsigned c = 0; c < columns; ++c)
            if (north[r * columns + c])
                connectors.traps.push_back(
                    {float(c) * cell, float(c + 1) * cell, float(c) * cell, float(c + 1) * cell});
        map.bands.push_back(connectors);
    }
    desc.rect[2] = float(columns) * cell;
    // Counts a gap above the last row as well: two rows of pitch 120 give 240, though the top row
    // ends at 220.
    desc.rect[3] = float(rows) * pitch;
    return desc;
}
