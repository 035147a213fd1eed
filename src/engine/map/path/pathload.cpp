// Import of expanded path data. The data is downloaded: every count is bounded by the bytes
// that remain before anything is sized by it, and every index and reference is checked
// before it becomes a pointer. Any fault refuses the whole data (logged); nothing half-built
// is kept. The checksummed bytes are read as they are.
#include <cmath>
#include <unordered_map>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/map/mapapi.h"
#include "engine/map/mschunk.h"
#include "engine/map/path/pathint.h"

namespace {

// Reads one span of expanded path data and fills a Path from it. PathImport runs a fixed table of
// steps over one Reader; a step opens the next chunk, which moves the reader past that chunk, so
// the steps must keep the stored order. Inside the maps chunk, ReadMap works the same way: the
// counts size the arrays first and the chunks after them fill these, so pointers between
// trapezoids, nodes and portals can be set before their targets are read. The Import record
// carries the id counters and the portal pairing from map to map, and the first failure text for
// the log.
constexpr uint32_t PORTAL_NONE = 0xFFFF;
// A map stores its ten chunks even when they are empty, so 1000 remaining bytes can hold at most
// 20 maps. ReadMaps uses this to bound the map count before it allocates.
constexpr uint32_t PER_MAP_MIN_BYTES = 10 * 5; // ten chunk headers
// The two weights are shares of the whole progress and add up to 1; the other steps report a share
// of 0.
constexpr float WEIGHT_MAPS = 0.9f;
constexpr float WEIGHT_PROPS = 0.1f;

using Reader = MsReader;

// One import: the counters that run over all path maps and the portal pairing table.
struct Import {
    Path* path;
    // Incremented before use, so the first node gets 1. At the end it is the highest id given,
    // which sizes the node cache.
    uint32_t nodeId = 0;
    // Incremented after use, so ids start at 0 and the final value is the number of trapezoids in
    // all maps.
    uint32_t trapezoidId = 0;
    // Keyed by map index << 16 | pair id. The values point into the portals arrays of the maps, so
    // those arrays must not grow while the table is in use.
    std::unordered_map<uint32_t, PathPortal*> pairing;
    const char* failure = nullptr;

    // Returns false so that a reader can return the call itself. The first reason stays when an
    // outer step fails after an inner one.
    bool Fail(const char* why) {
        if (!failure)
            failure = why;
        return false;
    }
};

// Opens the chunk of tag at the reader; body gets its content.
bool OpenChunk(Reader* reader, uint32_t tag, Reader* body) {
    // The body ends where the chunk ends, so the Has checks made on it cannot count bytes of the
    // next chunk.
    uint32_t length = 0;
    if (!MsChunkRead(MAP_STAGE_BLOAT, &reader->at, reader->end, tag, &length))
        return false;
    *body = {reader->at, reader->at + length};
    // Skips the whole content at once. What a caller leaves unread in the body is passed over, and
    // the next chunk is still found.
    reader->at += length;
    return true;
}

// The fields stand in stored order. ReadCounts fills them from a braced list, which C++ evaluates
// from left to right, so reordering them here would mix up the counts.
struct Counts {
    uint32_t seeds, vertices, trapezoids, xNodes, yNodes, sinks, portals, portalRefs;
};

// Must run before the other readers of a map: they take the number of records to read from the
// array sizes set here.
bool ReadCounts(Import* import, Reader* chunk8, PathMapData* map, Counts* counts,
                std::vector<float>* vertices) {
    Reader body;
    if (!OpenChunk(chunk8, PATH_CHUNK_COUNTS, &body) || !body.Has(32))
        return import->Fail("counts");
    *counts = {body.U32(), body.U32(), body.U32(), body.U32(),
               body.U32(), body.U32(), body.U32(), body.U32()};
    // Each record takes its bytes in the chunk that follows: a count beyond the chunk's
    // remaining bytes cannot be right, and must not size an allocation.
    const uint64_t left = uint64_t(chunk8->end - chunk8->at);
    // The products are formed in 64 bits. In 32 bits a count of 0x20000001 times 8 would wrap to 8
    // and pass the test.
    const bool fits =
        uint64_t(counts->seeds) * 8 <= left && uint64_t(counts->vertices) * 8 <= left &&
        uint64_t(counts->trapezoids) * PATH_TRAPEZOID_BYTES <= left &&
        uint64_t(counts->xNodes) * PATH_X_NODE_BYTES <= left &&
        uint64_t(counts->yNodes) * PATH_Y_NODE_BYTES <= left &&
        uint64_t(counts->sinks) * 4 <= left && uint64_t(counts->portalRefs) * 4 <= left &&
        uint64_t(counts->portals) * PATH_PORTAL_BYTES <= left;
    // 0xFFFF in a trapezoid's portal field means a wall, so a portal with that index could not be
    // told from one. The limit is 65534 portals.
    if (!fits || counts->portals >= PORTAL_NONE)
        return import->Fail("counts beyond the data");
    // From here on the arrays keep their size. Later steps store addresses of their elements, and
    // a resize would leave those dangling.
    vertices->resize(size_t(counts->vertices) * 2);
    map->seeds.resize(size_t(counts->seeds) * 2);
    map->trapezoids.resize(counts->trapezoids);
    map->xNodeCount = counts->xNodes;
    map->yNodeCount = counts->yNodes;
    map->sinkNodeCount = counts->sinks;
    // One array holds the three kinds in the order X, Y, sink; Resolve and ReadNodes both depend
    // on this layout.
    map->nodes.resize(size_t(counts->xNodes) + counts->yNodes + counts->sinks);
    map->portalTrapezoids.resize(counts->portalRefs);
    map->portals.resize(counts->portals);
    return true;
}

// The size of out, set beforehand by ReadCounts, says how many floats are expected. Seeds and
// vertices are both x, y pairs, so two vertices need 16 bytes.
bool ReadFloats(Import* import, Reader* chunk8, uint32_t tag, std::vector<float>* out,
                const char* what) {
    Reader body;
    if (!OpenChunk(chunk8, tag, &body) || !body.Has(uint64_t(out->size()) * 4))
        return import->Fail(what);
    for (float& value : *out) {
        value = body.F32();
        // A NaN would make the comparisons of a later query false whatever the point, so it is
        // refused here along with infinities.
        if (!std::isfinite(value))
            return import->Fail(what);
    }
    return true;
}

// An index of -1 is a valid "no neighbour" and leaves ok alone. A bad index clears ok, and nothing
// here sets it again, so one flag can gather the result of several calls.
PathTrapezoid* Neighbour(PathMapData* map, int32_t index, bool* ok) {
    if (index == -1)
        return nullptr;
    if (index < 0 || uint32_t(index) >= map->trapezoids.size()) {
        *ok = false;
        return nullptr;
    }
    // The target may be a trapezoid that has not been read yet; its address is already final.
    return &map->trapezoids[uint32_t(index)];
}

bool ReadTrapezoids(Import* import, Reader* chunk8, PathMapData* map) {
    Reader body;
    if (!OpenChunk(chunk8, PATH_CHUNK_TRAPEZOIDS, &body) ||
        !body.Has(uint64_t(map->trapezoids.size()) * PATH_TRAPEZOID_BYTES))
        return import->Fail("trapezoids");
    // The portal records come later in the data, but their number is known from the counts, so
    // portal indices can be checked now.
    const uint32_t portals = uint32_t(map->portals.size());
    for (PathTrapezoid& t : map->trapezoids) {
        bool ok = true;
        // The id runs on across maps because it indexes Path::nodeOf, which has one slot for each
        // trapezoid of the whole import.
        t.id = import->trapezoidId++;
        for (PathTrapezoid*& n : t.above)
            n = Neighbour(map, int32_t(body.U32()), &ok);
        for (PathTrapezoid*& n : t.below)
            n = Neighbour(map, int32_t(body.U32()), &ok);
        // The reads follow the stored order, with both y values ahead of the x values, which
        // differs from the order of the struct's fields.
        t.portalLeft = body.U16();
        t.portalRight = body.U16();
        t.yTop = body.F32();
        t.yBottom = body.F32();
        t.xLeftTop = body.F32();
        t.xRightTop = body.F32();
        t.xLeftBottom = body.F32();
        t.xRightBottom = body.F32();
        if (!ok)
            return import->Fail("trapezoid neighbour out of range");
        if ((t.portalLeft != PORTAL_NONE && t.portalLeft >= portals) ||
            (t.portalRight != PORTAL_NONE && t.portalRight >= portals))
            return import->Fail("trapezoid portal out of range");
        const float values[6] = {t.yTop,      t.yBottom,     t.xLeftTop,
                                 t.xRightTop, t.xLeftBottom, t.xRightBottom};
        for (float v : values)
            if (!std::isfinite(v))
                return import->Fail("trapezoid not finite");
        // Equality passes: a triangle is stored with one edge of zero width, such as xLeftTop =
        // xRightTop = 5.
        if (t.yTop < t.yBottom || t.xLeftTop > t.xRightTop || t.xLeftBottom > t.xRightBottom)
            return import->Fail("trapezoid inverted");
    }
    return true;
}

// The node a reference names, or null for none; false when it names nothing that exists.
bool Resolve(PathMapData* map, uint32_t reference, PathQueryNode** node) {
    *node = nullptr;
    // Tested before the ranges, because "none" is a valid answer and must not be taken for an
    // index.
    if (reference == PATH_NODE_NONE)
        return true;
    uint32_t index;
    if (reference < FIRST_Y_NODE_INDEX) {
        if (reference - FIRST_X_NODE_INDEX >= map->xNodeCount)
            return false;
        index = reference;
    } else if (reference < FIRST_SINK_NODE_INDEX) {
        if (reference - FIRST_Y_NODE_INDEX >= map->yNodeCount)
            return false;
        // With 10 X nodes and 4 Y nodes, FIRST_Y_NODE_INDEX + 3 gives slot 13, and the first sink
        // gives slot 14.
        index = map->xNodeCount + reference - FIRST_Y_NODE_INDEX;
    } else {
        if (reference - FIRST_SINK_NODE_INDEX >= map->sinkNodeCount)
            return false;
        index = map->xNodeCount + map->yNodeCount + reference - FIRST_SINK_NODE_INDEX;
    }
    *node = &map->nodes[index];
    return true;
}

// Only the kind of the root is stored; the root is the first node of that kind. Its slot is filled
// later by ReadNodes.
bool ReadRoot(Import* import, Reader* chunk8, PathMapData* map) {
    Reader body;
    if (!OpenChunk(chunk8, PATH_CHUNK_ROOT, &body) || !body.Has(1))
        return import->Fail("root");
    const uint8_t type = body.U8();
    // Indexed by the type byte, so the entries must stay in the order of the node type values. The
    // test against SINK_NODE comes first and keeps the index inside the table.
    const uint32_t references[3] = {FIRST_X_NODE_INDEX, FIRST_Y_NODE_INDEX, FIRST_SINK_NODE_INDEX};
    // A kind without nodes fails in Resolve, so a map that has no nodes is refused and an accepted
    // map has a root.
    if (type > SINK_NODE || !Resolve(map, references[type], &map->root) || !map->root)
        return import->Fail("root node");
    return true;
}

bool Vertex(const std::vector<float>& vertices, uint32_t index, float* x, float* y) {
    if (index >= vertices.size() / 2)
        return false;
    *x = vertices[size_t(index) * 2];
    *y = vertices[size_t(index) * 2 + 1];
    return true;
}

// One node pointer runs through all three loops without being reset, which places the kinds one
// after another as Resolve expects.
bool ReadNodes(Import* import, Reader* chunk8, PathMapData* map,
               const std::vector<float>& vertices) {
    Reader body;
    if (!OpenChunk(chunk8, PATH_CHUNK_X_NODES, &body) ||
        !body.Has(uint64_t(map->xNodeCount) * PATH_X_NODE_BYTES))
        return import->Fail("X nodes");
    PathQueryNode* node = map->nodes.data();
    for (uint32_t i = 0; i < map->xNodeCount; ++i, ++node) {
        float x0, y0, x1, y1;
        // The direction goes from vertex a to vertex b. Swapping the two reads would exchange left
        // and right for the point location.
        const uint32_t a = body.U32(), b = body.U32();
        if (!Vertex(vertices, a, &x0, &y0) || !Vertex(vertices, b, &x1, &y1))
            return import->Fail("X node vertex out of range");
        *node = {X_NODE, ++import->nodeId, x0, y0, x1 - x0, y1 - y0, {}, nullptr};
        // The node is assigned before its children are resolved, since the assignment clears them.
        // Child 0 is stored first, and || keeps that read order.
        if (!Resolve(map, body.U32(), &node->child[0]) ||
            !Resolve(map, body.U32(), &node->child[1]))
            return import->Fail("X node child out of range");
    }
    if (!OpenChunk(chunk8, PATH_CHUNK_Y_NODES, &body) ||
        !body.Has(uint64_t(map->yNodeCount) * PATH_Y_NODE_BYTES))
        return import->Fail("Y nodes");
    for (uint32_t i = 0; i < map->yNodeCount; ++i, ++node) {
        float x, y;
        if (!Vertex(vertices, body.U32(), &x, &y))
            return import->Fail("Y node vertex out of range");
        *node = {Y_NODE, ++import->nodeId, x, y, 0, 0, {}, nullptr};
        if (!Resolve(map, body.U32(), &node->child[0]) ||
            !Resolve(map, body.U32(), &node->child[1]))
            return import->Fail("Y node child out of range");
    }
    if (!OpenChunk(chunk8, PATH_CHUNK_SINKS, &body) || !body.Has(uint64_t(map->sinkNodeCount) * 4))
        return import->Fail("sinks");
    for (uint32_t i = 0; i < map->sinkNodeCount; ++i, ++node) {
        const uint32_t index = body.U32();
        // Because of this check a sink's trapezoid is not null, and the location code dereferences
        // it without a test.
        if (index >= map->trapezoids.size())
            return import->Fail("sink trapezoid out of range");
        *node = {SINK_NODE, ++import->nodeId, 0, 0, 0, 0, {}, &map->trapezoids[index]};
    }
    return true;
}

// Links the two sides of a portal whichever map is read first. A portal of map 2 to map 5 with
// pair id 7 looks for 5 << 16 | 7, finds nothing and files itself under 2 << 16 | 7. The portal of
// map 5 to map 2 with id 7 then looks up that key, and both pair pointers are set.
bool ReadPortals(Import* import, Reader* chunk8, PathMapData* map, uint32_t mapIndex,
                 uint32_t mapCount) {
    Reader body;
    if (!OpenChunk(chunk8, PATH_CHUNK_PORTAL_TRAPEZOIDS, &body) ||
        !body.Has(uint64_t(map->portalTrapezoids.size()) * 4))
        return import->Fail("portal trapezoids");
    for (PathTrapezoid*& t : map->portalTrapezoids) {
        const uint32_t index = body.U32();
        // Unchecked, this became a wild pointer at query time.
        if (index >= map->trapezoids.size())
            return import->Fail("portal trapezoid out of range");
        t = &map->trapezoids[index];
    }
    if (!OpenChunk(chunk8, PATH_CHUNK_PORTALS, &body) ||
        !body.Has(uint64_t(map->portals.size()) * PATH_PORTAL_BYTES))
        return import->Fail("portals");
    for (PathPortal& portal : map->portals) {
        const uint32_t count = body.U16(), first = body.U16(), other = body.U16(),
                       pairId = body.U16();
        const uint8_t flags = body.U8();
        // A count of 0 with first at the end of the list is accepted; it describes an empty run.
        if (uint64_t(first) + count > map->portalTrapezoids.size())
            return import->Fail("portal references beyond the list");
        // Compared with the total number of maps, not with those read so far, since a portal may
        // lead to a later map.
        if (other >= mapCount)
            return import->Fail("portal to a map that does not exist");
        portal = {mapIndex, other, flags, nullptr, count, map->portalTrapezoids.data() + first};
        // The lookup comes before the portal files itself, so a portal that leads to its own map
        // does not find itself as its partner.
        const auto partner = import->pairing.find(other << 16 | pairId);
        import->pairing.emplace(mapIndex << 16 | pairId, &portal);
        // Not an error: the other side may follow in a later map. If it does not, pair stays null.
        if (partner == import->pairing.end())
            continue;
        if (partner->second->pair)
            return import->Fail("portal paired twice");
        partner->second->pair = &portal;
        portal.pair = partner->second;
    }
    return true;
}

// The && chain is the stored chunk order and stops at the first failure. The vertices are scratch
// data: nodes copy the coordinates they need, so the array can go when the map is done.
bool ReadMap(Import* import, Reader* chunk8, uint32_t mapIndex, uint32_t mapCount) {
    PathMapData* map = &import->path->staticData.map[mapIndex];
    Counts counts;
    std::vector<float> vertices;
    return ReadCounts(import, chunk8, map, &counts, &vertices) &&
           ReadFloats(import, chunk8, PATH_CHUNK_SEEDS, &map->seeds, "seeds") &&
           ReadFloats(import, chunk8, PATH_CHUNK_VERTICES, &vertices, "vertices") &&
           ReadTrapezoids(import, chunk8, map) && ReadRoot(import, chunk8, map) &&
           ReadNodes(import, chunk8, map, vertices) &&
           ReadPortals(import, chunk8, map, mapIndex, mapCount);
}

bool ReadHeader(Import* import, Reader* reader) {
    if (!reader->Has(PATH_HEADER_SIZE))
        return import->Fail("header");
    const uint32_t magic = reader->U32(), size = reader->U32(), sequence = reader->U32();
    // Tested ahead of the magic and size, so that such data is refused with its own reason in the
    // log.
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        return import->Fail("sequence of a fast save");
    if (magic != PATH_MAGIC || size != PATH_HEADER_SIZE)
        return import->Fail("header");
    return true;
}

// Opening the chunk is enough to move the reader past it; the content is not read.
bool SkipStartPoints(Import* import, Reader* reader) {
    Reader body;
    return OpenChunk(reader, PATH_CHUNK_START_POINTS, &body) || import->Fail("start points");
}

bool ReadMaps(Import* import, Reader* reader) {
    Reader chunk8;
    if (!OpenChunk(reader, PATH_CHUNK_MAPS, &chunk8) || !chunk8.Has(4))
        return import->Fail("path maps");
    const uint32_t count = chunk8.U32();
    // Map indices take the upper 16 bits of the pairing keys and are 16 bits wide in the portal
    // records, hence the limit of 0x10000.
    if (uint64_t(count) * PER_MAP_MIN_BYTES > uint64_t(chunk8.end - chunk8.at) || count > 0x10000)
        return import->Fail("path map count");
    import->path->staticData.map.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadMap(import, &chunk8, i, count))
            return false;
    }
    import->path->staticData.trapezoidCount = import->trapezoidId;
    import->pairing.clear();
    return true;
}

// Entry i of the list belongs to path map i. Entry 0 is the ground: its value is read to keep the
// position but not used.
bool ReadProps(Import* import, Reader* reader) {
    Reader body;
    if (!OpenChunk(reader, PATH_CHUNK_PROPS, &body) || !body.Has(2))
        return import->Fail("props");
    PathStaticData& data = import->path->staticData;
    const uint32_t count = body.U16();
    if (count > data.map.size())
        return import->Fail("more props than path maps");
    if (!body.Has(uint64_t(count) * 2))
        return import->Fail("props");
    if (!data.map.empty())
        data.map[0].propIndex = data.map[0].propLayer = PATH_NO_PROP;
    uint32_t previous = 0, layer = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t prop = body.U16();
        if (i == 0)
            continue; // the ground's entry
        // Maps of one prop follow each other and are numbered as layers: props 7, 7, 9 get layers
        // 0, 1, 0. The test i > 1 keeps a first prop of 0 from matching the initial value of
        // previous.
        layer = (i > 1 && prop == previous) ? layer + 1 : 0;
        previous = prop;
        data.map[i].propIndex = prop;
        data.map[i].propLayer = layer;
        data.props.emplace(prop << 16 | layer, i);
    }
    return true;
}

bool ReadObstacles(Import* import, Reader* reader) {
    Reader body;
    if (!OpenChunk(reader, PATH_CHUNK_OBSTACLES, &body) ||
        !PathObstacleGridRead(&import->path->staticData.obstacles, &body.at, body.end))
        return import->Fail("obstacles");
    return true;
}

bool ReadSync(Import* import, Reader* reader) {
    Reader body;
    if (!OpenChunk(reader, PATH_CHUNK_CHECKSUM, &body) || !body.Has(5))
        return import->Fail("checksum");
    // Read only to reach the flag byte behind it.
    body.U32();
    import->path->staticData.outOfSync = body.U8() ? 1 : 0;
    return true;
}

bool ReadEnd(Import* import, Reader* reader) {
    Reader body;
    return OpenChunk(reader, PATH_CHUNK_END, &body) || import->Fail("end");
}

} // namespace

bool PathImport(Path* path, uint32_t bytes, const uint8_t* data, MsProgress* progress) {
    using Step = bool (*)(Import*, Reader*);
    // The order of the entries is the order of the chunks in the data, so a step cannot be moved
    // alone.
    const struct {
        Step step;
        float weight;
    } steps[] = {{ReadHeader, 0},
                 {SkipStartPoints, 0},
                 {ReadMaps, WEIGHT_MAPS},
                 {ReadProps, WEIGHT_PROPS},
                 {ReadObstacles, 0},
                 {ReadSync, 0},
                 {ReadEnd, 0}};
    Import import;
    import.path = path;
    Reader reader = {data, data + bytes};
    for (const auto& s : steps) {
        // progress may be null, in which case the import runs without reporting.
        if (progress)
            progress->BeginTask(s.weight);
        // The result is tested only after EndTask, so a failed step also closes the task it began.
        const bool ok = s.step(&import, &reader);
        if (progress)
            progress->EndTask();
        if (!ok) {
            LogMsgA(2, "Path data refused: %s", import.failure ? import.failure : "format");
            return false;
        }
    }
    // Zero flags leave all maps enabled. The query arrays are sized only once all steps have
    // succeeded and the id counters are final.
    path->mapFlags.assign(path->staticData.map.size(), 0);
    path->nodeOf.assign(path->staticData.trapezoidCount, nullptr);
    // Node ids start at 1, so three nodes need four entries and slot 0 stays unused. An entry of 0
    // means not visited, as query stamps start at 1.
    path->nodeCache.assign(size_t(import.nodeId) + 1, 0);
    return true;
}
