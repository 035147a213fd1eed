/*
 * Expands stored cloth records into a form with rest lengths, dense soft lock weights and, where
 * possible, a reduced mesh. ModelExpandCloth reads each record through ReadCloth, which checks
 * counts and indices, and hands it to ExpandOne, which reduces the mesh, builds the edges and lets
 * WriteCloth append the result. Locked vertices keep the lowest indices throughout;
 * ClothCompactVertices places the reduced mesh's other vertices next, so both meshes share one
 * vertex array. A reduced mesh that turns out unusable is dropped, while damage to the full mesh
 * fails the whole call.
 */
#include "engine/model/mdlexpcloth.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/meshreduce/meshreduce.h"
#include "engine/model/mdlcursor.h"

namespace {

// Passed for both weight parameters of the reduction.
constexpr float REDUCE_WEIGHT = 100.0f;
constexpr float MIN_EDGE_LENGTH = 1e-3f;
constexpr uint32_t MAX_TEXTURE_SETS = 8;
// Edge counts are written as u16, so a larger count fails the record.
constexpr uint32_t U16_MAX = 0xFFFF;

// A view of one stored record: the pointers lead into the caller's buffer, own nothing and are
// valid only as long as it is. valueCount is derived, not stored.
struct StoredCloth {
    const uint8_t* head;
    uint32_t x, y, vertexCount, indexCount, lockCount, springs, softLocks, texSets;
    uint8_t flags;
    const uint8_t *xs, *ys, *values, *vertices, *indices, *springBytes, *softLockBytes;
    uint32_t valueCount;
};

void Put(std::vector<uint8_t>& out, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + bytes);
}

// Narrows without a check, so callers must keep v within 16 bits. ExpandOne tests the edge counts
// before writing; the other values are bounded by the u16 vertex count.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[2];
    StoreU16(b, uint16_t(v));
    Put(out, b, 2);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    Put(out, b, 4);
}

void PutF32(std::vector<uint8_t>& out, float v) {
    uint8_t b[4];
    StoreF32(b, v);
    Put(out, b, 4);
}

// Relies on the position being the first 12 bytes of a vertex, whatever texture sets follow.
void Position(const uint8_t* vertices, uint32_t vertexSize, uint32_t v, float p[3]) {
    for (int c = 0; c < 3; ++c)
        p[c] = LoadF32(vertices + size_t(v) * vertexSize + 4 * c);
}

bool ReadCloth(CMdlCursor& cur, StoredCloth* c) {
    const uint8_t* h = cur.Take(MDL_CLOTH_STORED_HEAD_BYTES);
    if (!h)
        return false;
    c->head = h;
    c->x = LoadU32(h);
    c->y = LoadU32(h + 4);
    c->flags = h[12];
    c->texSets = h[19];
    c->vertexCount = LoadU16(h + 20);
    c->indexCount = LoadU32(h + 22);
    c->lockCount = LoadU16(h + 26);
    c->springs = h[28];
    c->softLocks = LoadU16(h + 29);
    // A mesh of whole triangles over its own vertices, with at least one locked vertex.
    if (!c->vertexCount || !c->indexCount || c->indexCount % 3 || !c->lockCount ||
        c->lockCount > c->vertexCount || c->texSets > MAX_TEXTURE_SETS)
        return false;
    // A position plus two floats per texture set: two sets give 12 + 16 = 28 bytes. The sizes are
    // computed in 64 bits so that a large count cannot wrap into a small one.
    const uint64_t vertexSize = 12 + 8 * uint64_t(c->texSets);
    // Values are stored either for all vertices or just for the locked ones, which come first.
    c->valueCount = c->flags & MDL_CLOTH_ALL_VALUES ? c->vertexCount : c->lockCount;
    c->xs = cur.Take(uint64_t(c->x) * 4);
    c->ys = cur.Take(uint64_t(c->y) * 4);
    c->values = cur.Take(uint64_t(c->valueCount) * 4);
    c->vertices = cur.Take(vertexSize * c->vertexCount);
    c->indices = cur.Take(uint64_t(c->indexCount) * 2);
    c->springBytes = cur.Take(uint64_t(c->springs) * MDL_CLOTH_SPRING_BYTES);
    c->softLockBytes = cur.Take(uint64_t(c->softLocks) * 3);
    // One test covers all the takes above; none of the pointers is read before it.
    if (!cur.Ok())
        return false;
    // Later code uses these indices for vertex access without checking them again.
    for (uint32_t i = 0; i < c->indexCount; ++i)
        if (LoadU16(c->indices + 2 * i) >= c->vertexCount)
            return false;
    for (uint32_t i = 0; i < c->softLocks; ++i) {
        const uint32_t v = LoadU16(c->softLockBytes + 3 * i);
        // A soft lock must name a free vertex, because its weight is later stored at the vertex
        // index minus lockCount.
        if (v < c->lockCount || v >= c->vertexCount)
            return false;
    }
    return true;
}

MeshAdjacency Adjacency(uint32_t vertexSize, uint32_t vertexCount, const uint8_t* vertices,
                        const std::vector<uint16_t>& indices) {
    MeshAdjacency adjacency;
    MeshBuildAdjacency(vertexSize, vertexCount, vertices, uint32_t(indices.size()), indices.data(),
                       MDL_WELD_TOLERANCE, &adjacency);
    return adjacency;
}

// The reduced mesh, its vertex order and its transitions; false when the stored mesh has a
// free vertex that no triangle uses.
struct Reduced {
    // The vertices hold the whole mesh in the new order, not just the reduced part. The first
    // count of them serve the reduced mesh; weights and corners have three entries for each vertex
    // after those.
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> full, list, remap;
    uint32_t count = 0; // R
    std::vector<float> weights;
    std::vector<uint16_t> corners;
};

// Expects r->full to hold the stored indices already, and leaves it renumbered.
bool ClothReduce(const StoredCloth& c, uint32_t vertexSize, uint32_t grFormat,
                 const MeshAdjacency& adjacency, Reduced* r) {
    // Pinning vertices 0 to lockCount - 1 asks the reduction to keep the locked ones.
    std::vector<uint16_t> pinned(c.lockCount);
    for (uint32_t i = 0; i < c.lockCount; ++i)
        pinned[i] = uint16_t(i);
    TArray<uint16_t> reduced;
    // indexCount / 6 is half the number of triangles: 600 indices are 200 triangles and give 100.
    MeshReduceToCount(grFormat, c.vertexCount, c.vertices, c.indexCount, r->full.data(),
                      c.lockCount, pinned.data(), adjacency, c.indexCount / 6, REDUCE_WEIGHT,
                      REDUCE_WEIGHT, &reduced);
    r->list.assign(reduced.begin(), reduced.end());
    if (!ClothCompactVertices(c.vertexCount, c.lockCount, &r->full, &r->list, &r->remap))
        return false;
    r->vertices.resize(size_t(c.vertexCount) * vertexSize);
    // remap leads from the old index to the new one, so each vertex is copied whole to its new
    // place.
    for (uint32_t v = 0; v < c.vertexCount; ++v)
        std::copy(c.vertices + size_t(v) * vertexSize, c.vertices + size_t(v + 1) * vertexSize,
                  r->vertices.begin() + ptrdiff_t(size_t(r->remap[v]) * vertexSize));
    // The reduced list was numbered first, so its vertices fill the range up to its highest index.
    // An empty list gives a count of 1, and ExpandOne then rejects it.
    uint32_t highest = 0;
    for (uint16_t i : r->list)
        highest = std::max<uint32_t>(highest, i);
    r->count = highest + 1;
    ClothBuildTransitions(r->vertices.data(), vertexSize, r->list, r->count, c.vertexCount - 1,
                          &r->weights, &r->corners);
    return true;
}

// Collects all that is derived before anything is written. hasReduced decides whether the reduced
// lists reach the output.
struct ExpandedCloth {
    uint8_t flags;
    std::vector<uint8_t> values, vertices;
    std::vector<uint16_t> full;
    std::vector<float> softWeights;
    ClothEdges fullEdges, reducedEdges;
    Reduced reduced;
    bool hasReduced = false;
};

// The order of writes is the file layout. Lock and spring counts widen to u32 here, and the soft
// lock count is replaced by the number of dense weights: 0, or one per free vertex.
void WriteCloth(const StoredCloth& c, const ExpandedCloth& e, std::vector<uint8_t>& out) {
    const uint8_t* h = c.head;
    PutU32(out, c.x);
    PutU32(out, c.y);
    Put(out, h + 8, 4);
    out.push_back(e.flags);
    Put(out, h + 13, 7); // weight, rigidness, bending flag, texture sets
    PutU16(out, c.vertexCount);
    PutU32(out, c.indexCount);
    PutU32(out, c.lockCount);
    PutU32(out, c.springs);
    PutU16(out, uint32_t(e.softWeights.size()));
    PutU16(out, uint32_t(e.fullEdges.lengths.size()));
    PutU16(out, uint32_t(e.reducedEdges.lengths.size()));
    PutU16(out, e.reduced.count);
    PutU32(out, e.hasReduced ? uint32_t(e.reduced.list.size()) : 0);
    Put(out, c.xs, size_t(c.x) * 4);
    Put(out, c.ys, size_t(c.y) * 4);
    Put(out, e.values.data(), e.values.size());
    Put(out, e.vertices.data(), e.vertices.size());
    for (uint16_t i : e.full)
        PutU16(out, i);
    Put(out, c.springBytes, size_t(c.springs) * MDL_CLOTH_SPRING_BYTES);
    for (float w : e.softWeights)
        PutF32(out, w);
    // Full edges come first, then the reduced edges with the rest of the reduced mesh behind them.
    // Without a reduced mesh the second pass writes nothing, as its edge lists are empty.
    for (const ClothEdges* edges : {&e.fullEdges, &e.reducedEdges}) {
        for (uint16_t i : edges->ends)
            PutU16(out, i);
        for (float length : edges->lengths)
            PutF32(out, length);
        if (edges == &e.fullEdges)
            continue;
        if (!e.hasReduced)
            break;
        for (uint16_t i : e.reduced.list)
            PutU16(out, i);
        for (float w : e.reduced.weights)
            PutF32(out, w);
        for (uint16_t i : e.reduced.corners)
            PutU16(out, i);
    }
}

bool ExpandOne(const StoredCloth& c, std::vector<uint8_t>& out) {
    const uint32_t vertexSize = 12 + 8 * c.texSets;
    const uint32_t grFormat = GR_FVF_POSITION | GR_FVF_TEXCOORDS(c.texSets);
    ExpandedCloth e;
    e.flags = c.flags;
    // With all vertices locked there is nothing to reduce. A stored record may also carry this
    // flag already.
    if (c.lockCount == c.vertexCount)
        e.flags |= MDL_CLOTH_UNREDUCED;
    e.full.resize(c.indexCount);
    for (uint32_t i = 0; i < c.indexCount; ++i)
        e.full[i] = LoadU16(c.indices + 2 * i);
    // Identity order, so that values and soft locks below need no separate path for an unreduced
    // cloth.
    std::vector<uint16_t> remap(c.vertexCount);
    for (uint32_t v = 0; v < c.vertexCount; ++v)
        remap[v] = uint16_t(v);
    if (!(e.flags & MDL_CLOTH_UNREDUCED)) {
        const MeshAdjacency stored = Adjacency(vertexSize, c.vertexCount, c.vertices, e.full);
        e.reduced.full = e.full;
        if (!ClothReduce(c, vertexSize, grFormat, stored, &e.reduced))
            return false;
        e.full = e.reduced.full;
        e.vertices = e.reduced.vertices;
        remap = e.reduced.remap;
        e.hasReduced = true;
    } else {
        e.vertices.assign(c.vertices, c.vertices + size_t(c.vertexCount) * vertexSize);
    }
    e.values.resize(size_t(c.valueCount) * 4);
    // Values follow their vertices to the new order. If only the locked ones have values, remap[i]
    // equals i, so the writes stay inside the shorter array.
    for (uint32_t i = 0; i < c.valueCount; ++i)
        std::copy(c.values + 4 * i, c.values + 4 * i + 4, e.values.begin() + 4 * remap[i]);
    if (c.softLocks) {
        // Sparse soft locks become one weight per free vertex, 0 where none was stored. Byte 51
        // becomes 0.2 and 255 becomes 1; if a vertex is listed twice, the later entry wins.
        // Remapping keeps free vertices at or above lockCount, so the subtraction cannot wrap.
        e.softWeights.assign(c.vertexCount - c.lockCount, 0.0f);
        for (uint32_t i = 0; i < c.softLocks; ++i) {
            const uint8_t* s = c.softLockBytes + 3 * i;
            e.softWeights[remap[LoadU16(s)] - c.lockCount] = float(s[2]) / 255.0f;
        }
    }
    const bool bending = c.head[18] != 0;
    const MeshAdjacency full = Adjacency(vertexSize, c.vertexCount, e.vertices.data(), e.full);
    if (!ClothBuildEdges(vertexSize, e.vertices.data(), e.full, c.lockCount, full, bending,
                         &e.fullEdges))
        return false;
    // A failure in here does not fail the record: the cloth falls back to the full mesh and is
    // marked unreduced. Vertices, values and soft weights keep the new order, which the full index
    // list uses as well.
    if (e.hasReduced) {
        const std::vector<uint16_t>& list = e.reduced.list;
        bool usable = !list.empty();
        if (usable) {
            const MeshAdjacency reduced =
                Adjacency(vertexSize, e.reduced.count, e.vertices.data(), list);
            usable =
                ClothBuildEdges(vertexSize, e.vertices.data(), list, c.lockCount, reduced, bending,
                                &e.reducedEdges) &&
                ClothValidate(e.reduced.count, uint32_t(list.size()), list.data(), c.lockCount);
        }
        if (!usable) {
            e.hasReduced = false;
            e.reducedEdges = ClothEdges{};
            e.flags |= MDL_CLOTH_UNREDUCED;
        }
    }
    // Must come before WriteCloth, which would cut a larger count down to 16 bits.
    if (e.fullEdges.lengths.size() > U16_MAX || e.reducedEdges.lengths.size() > U16_MAX)
        return false;
    WriteCloth(c, e, out);
    return true;
}

} // namespace

// Half the length of the cross product of two sides; 0 when the corners lie on a line.
float TriangleArea(const float a[3], const float b[3], const float c[3]) {
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
}

// Renumbers both lists in place: locked vertices keep their index, then vertices are numbered by
// first use, in the reduced list before the full one. With 5 vertices, 2 locks, reduced {0,1,4}
// and full {0,1,2,1,3,4}, vertex 4 becomes 2, 2 becomes 3 and 3 becomes 4, so remap is
// {0,1,3,4,2}. The indices must be below vertexCount. On failure remap is left untouched, but the
// lists have already changed.
bool ClothCompactVertices(uint32_t vertexCount, uint32_t lockCount, std::vector<uint16_t>* full,
                          std::vector<uint16_t>* reduced, std::vector<uint16_t>* remap) {
    constexpr uint32_t UNSET = ~0u;
    std::vector<uint32_t> place(vertexCount, UNSET);
    for (uint32_t v = 0; v < lockCount; ++v)
        place[v] = v;
    uint32_t next = lockCount;
    for (std::vector<uint16_t>* list : {reduced, full})
        for (uint16_t& i : *list) {
            if (place[i] == UNSET)
                place[i] = next++;
            i = uint16_t(place[i]);
        }
    if (next != vertexCount)
        return false; // a free vertex no triangle uses
    remap->resize(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        (*remap)[v] = uint16_t(place[v]);
    return true;
}

// Ties each vertex from first to last to a triangle of the reduced mesh, by three weights and
// three corner indices. It tries all triangles and keeps the one whose weighted point lies
// nearest. If first is past last, nothing is appended.
void ClothBuildTransitions(const uint8_t* vertices, uint32_t vertexSize,
                           const std::vector<uint16_t>& reduced, uint32_t first, uint32_t last,
                           std::vector<float>* weights, std::vector<uint16_t>* corners) {
    for (uint32_t v = first; v <= last && first <= last; ++v) {
        float p[3];
        Position(vertices, vertexSize, v, p);
        float best = INFINITY, bestWeights[3] = {0, 0, 0};
        uint16_t bestCorners[3] = {0, 0, 0};
        for (size_t t = 0; t + 2 < reduced.size(); t += 3) {
            float a[3], b[3], c[3];
            Position(vertices, vertexSize, reduced[t], a);
            Position(vertices, vertexSize, reduced[t + 1], b);
            Position(vertices, vertexSize, reduced[t + 2], c);
            // Each corner is weighted by the area of the triangle that p forms with the other two.
            // For corners (0,0), (4,0), (0,4) and p = (1,1) the areas are 4, 2, 2 and the weights
            // 0.5, 0.25, 0.25, which give p back exactly. Outside the triangle the weights still
            // sum to 1, but the point differs from p.
            const float wa0 = TriangleArea(p, b, c), wb0 = TriangleArea(p, c, a),
                        wc0 = TriangleArea(p, a, b);
            const float total = wa0 + wb0 + wc0;
            const float w[3] = {wa0 / total, wb0 / total, wc0 / total};
            float d2 = 0;
            for (int k = 0; k < 3; ++k) {
                const float q = w[0] * a[k] + w[1] * b[k] + w[2] * c[k];
                d2 += (q - p[k]) * (q - p[k]);
            }
            // A total area of 0 makes d2 NaN, the comparison fails and the triangle is passed
            // over. On a tie the earlier triangle stays.
            if (d2 < best) {
                best = d2;
                for (int k = 0; k < 3; ++k) {
                    bestWeights[k] = w[k];
                    bestCorners[k] = reduced[t + size_t(k)];
                }
            }
        }
        weights->insert(weights->end(), bestWeights, bestWeights + 3);
        corners->insert(corners->end(), bestCorners, bestCorners + 3);
    }
}

// Lists each pair of connected vertices once, in order of first appearance, with its distance as
// rest length. With bending set, it also links the far corners of neighbouring triangles.
bool ClothBuildEdges(uint32_t vertexSize, const uint8_t* vertices,
                     const std::vector<uint16_t>& indices, uint32_t lockCount,
                     const MeshAdjacency& adjacency, bool bending, ClothEdges* out) {
    std::vector<uint32_t> order;
    std::unordered_set<uint32_t> seen;
    const auto add = [&](uint32_t a, uint32_t b) {
        // The lower index goes into the upper half, so both directions give one key: 7 and 3 make
        // (3 << 16) | 7.
        const uint32_t key = a < b ? (a << 16) | b : (b << 16) | a;
        if (seen.insert(key).second)
            order.push_back(key);
    };
    const uint32_t triangles = uint32_t(indices.size() / 3);
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t e = 0; e < 3; ++e)
            add(indices[3 * t + e], indices[3 * t + (e + 1) % 3]);
    for (uint32_t t = 0; bending && t < triangles; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            // The entry for edge e of triangle t is the triangle across that edge, or negative at
            // a border.
            const int32_t n = adjacency.neighbourByWeld[3 * t + e];
            if (n < 0)
                continue;
            const uint32_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            const uint32_t mine = indices[3 * t + (e + 2) % 3];
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t other = indices[3 * uint32_t(n) + k];
                if (other != a && other != b) {
                    // For triangles (0,1,2) and (2,1,3) the shared edge is 1-2, and this adds the
                    // pair 0-3. The second triangle finds the same pair again, and the set drops
                    // it.
                    if (other != mine)
                        add(mine, other);
                    break;
                }
            }
        }
    for (uint32_t key : order) {
        const uint32_t a = key >> 16, b = key & 0xFFFF;
        // An edge between two locked vertices is left out before its length is tested, so
        // coincident locked vertices do not fail the cloth.
        if (a < lockCount && b < lockCount)
            continue;
        float p[3], q[3];
        Position(vertices, vertexSize, a, p);
        Position(vertices, vertexSize, b, q);
        const float dist = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                     (p[2] - q[2]) * (p[2] - q[2]));
        // Coincident ends give the simulation no rest length: the file is damaged.
        if (!(dist > MIN_EDGE_LENGTH && dist < INFINITY))
            return false;
        out->ends.push_back(uint16_t(a));
        out->ends.push_back(uint16_t(b));
        out->lengths.push_back(dist);
    }
    return true;
}

// Returns 1 when each locked vertex belongs to a triangle and each edge can be reached from a
// locked vertex, otherwise 0. An island of triangles without a lock would be held by nothing.
uint32_t ClothValidate(uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                       uint32_t lockCount) {
    if (!indexCount || indexCount % 3 || !lockCount)
        return 0;
    std::vector<bool> used(vertexCount, false);
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] < vertexCount)
            used[indices[i]] = true;
    // A lock at or past vertexCount means that the reduced mesh has lost it.
    for (uint32_t v = 0; v < lockCount; ++v)
        if (v >= vertexCount || !used[v])
            return 0;
    struct Edge {
        uint16_t low, high;
        bool reached = false;
    };
    std::vector<Edge> edges;
    std::unordered_map<uint32_t, uint32_t> byPair;
    std::vector<std::vector<uint32_t>> chains(vertexCount);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint16_t a = indices[3 * t + e], b = indices[3 * t + (e + 1) % 3];
            const uint16_t low = std::min(a, b), high = std::max(a, b);
            // The map drops repeats of an edge shared by triangles. Its index is taken before the
            // push, so chains and edges agree on it.
            if (!byPair.emplace((uint32_t(low) << 16) | high, uint32_t(edges.size())).second)
                continue;
            chains[low].push_back(uint32_t(edges.size()));
            chains[high].push_back(uint32_t(edges.size()));
            edges.push_back({low, high});
        }
    std::vector<bool> visited(vertexCount, false);
    std::vector<uint32_t> stack;
    // Floods the mesh from each lock with an explicit stack. Visited marks persist between locks,
    // so a region already reached is not walked again.
    for (uint32_t lock = 0; lock < lockCount; ++lock) {
        stack.push_back(lock);
        while (!stack.empty()) {
            const uint32_t v = stack.back();
            stack.pop_back();
            if (visited[v])
                continue;
            visited[v] = true;
            for (uint32_t e : chains[v])
                if (!edges[e].reached) {
                    edges[e].reached = true;
                    stack.push_back(edges[e].low == v ? edges[e].high : edges[e].low);
                }
        }
    }
    for (const Edge& e : edges)
        if (!e.reached) {
            LogMsgA(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", e.low, e.high);
            return 0;
        }
    return 1;
}

// Appends the byte size of the expanded records, their count, and then the records. Nothing
// reaches out unless all records expand and the input is used up exactly, so a failure leaves it
// as it was.
bool ModelExpandCloth(uint32_t count, const uint8_t* records, uint32_t bytes,
                      TArray<uint8_t>* out) {
    CMdlCursor cur(records, bytes);
    std::vector<uint8_t> expanded;
    for (uint32_t i = 0; i < count; ++i) {
        StoredCloth cloth;
        if (!ReadCloth(cur, &cloth) || !ExpandOne(cloth, expanded))
            return false;
    }
    if (cur.Left() != 0)
        return false;
    uint8_t head[8];
    // The size does not include these 8 header bytes. With no records and no input, the header
    // alone is appended, as two zeros.
    StoreU32(head, uint32_t(expanded.size()));
    StoreU32(head + 4, count);
    out->Append(head, 8);
    if (!expanded.empty())
        out->Append(expanded.data(), unsigned(expanded.size()));
    return true;
}
