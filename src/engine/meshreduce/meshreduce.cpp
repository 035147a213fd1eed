#include "engine/meshreduce/meshreduce.h"
#include "engine/meshreduce/meshhash.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"

namespace {

constexpr float INFINITE_COST = std::numeric_limits<float>::infinity();
constexpr float FOLD_PENALTY = 4.0f;
constexpr float FOLD_MIN_AREA = 0.001f;
constexpr float FOLD_TEXTURE_KEEP = 0.6f; // texture area may shrink to 60 percent
constexpr float TEXTURE_ERROR_SCALE = 1.4142135f / 6.2831855f;
constexpr uint32_t NO_GROUP = ~0u;

// Symmetric 4 x 4 quadric over (x, y, z, 1): xx xy xz x1 yy yz y1 zz z1 11, and a weight.
struct Quadric {
    float c[10] = {};
    float weight = 0;

    static Quadric FromPlane(const float n[3], float d, float a) {
        Quadric q;
        const float v[4] = {n[0], n[1], n[2], d};
        int k = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i; j < 4; ++j)
                q.c[k++] = a * v[i] * v[j];
        q.weight = a;
        return q;
    }
    void Add(const Quadric& o) {
        for (int i = 0; i < 10; ++i)
            c[i] += o.c[i];
        weight += o.weight;
    }
    void Scale(float s) {
        for (float& v : c)
            v *= s;
    }
    float Error(const float p[3]) const {
        if (!(weight > 0))
            return 0;
        const float x = p[0], y = p[1], z = p[2];
        const float e = c[0] * x * x + 2 * c[1] * x * y + 2 * c[2] * x * z + 2 * c[3] * x +
                        c[4] * y * y + 2 * c[5] * y * z + 2 * c[6] * y + c[7] * z * z +
                        2 * c[8] * z + c[9];
        const float s = std::fabs(e) / weight;
        return s > 0 && std::isfinite(s) ? MathFastSqrt(s) : 0;
    }
};

// Texture accumulator {w, w u, w v, w (u^2 + v^2)}.
struct TexAccum {
    float w = 0, su = 0, sv = 0, ss = 0;

    void Add(const TexAccum& o) {
        w += o.w;
        su += o.su;
        sv += o.sv;
        ss += o.ss;
    }
    float Error(const float uv[2]) const {
        if (!(w > 0))
            return 0;
        const float s =
            (w * (uv[0] * uv[0] + uv[1] * uv[1]) - 2 * (uv[0] * su + uv[1] * sv) + ss) / w;
        if (!(s > 0) || !std::isfinite(s))
            return 0;
        const float inner = w * MathFastSqrt(s) * TEXTURE_ERROR_SCALE;
        return inner > 0 && std::isfinite(inner) ? MathFastSqrt(inner) : 0;
    }
};

// Position and texture coordinates, apart from the rest: the fold test reads them for every
// triangle around a vertex.
struct Point {
    float pos[3];
    float uv[2];
};

struct Vertex {
    Quadric quadric;
    TexAccum tex;
    bool locked = false;
    bool moved = false; // collapsed away
    uint32_t group = NO_GROUP;
};

// Vertex pairs as (smaller << 16 | larger): indexes are u16, so a pair fits a word and the
// smaller index can never exceed the larger, which leaves 1 << 16 free as the empty mark.
using PairId = uint32_t;

PairId PairKey(uint32_t a, uint32_t b) {
    return a < b ? (a << 16) | b : (b << 16) | a;
}

uint32_t PairLow(PairId key) {
    return key >> 16;
}

uint32_t PairHigh(PairId key) {
    return key & 0xFFFF;
}

struct Edge {
    float priority = 0;
    uint32_t stamp = 0;
    uint8_t flags = 0;
    uint8_t collapseHigh = 0; // the endpoint that disappears: 1 the larger index, 0 the smaller
};

// Edges by vertex pair: open addressing with linear probing, at most half full; a removal
// shifts the entries after it back, so lookups never wade through removed slots. The keys
// lie apart from the records, so a probe reads a quarter of the memory. Records move when
// the table grows or an entry is removed: no pointer is held across either.
class CEdgeTable {
public:
    explicit CEdgeTable(uint32_t vertexCount) : m_vertexCount(std::max(vertexCount, 1u)) {
        Resize(64);
    }
    // Room for count edges without growing.
    void reserve(size_t count) {
        size_t size = m_keys.size();
        while (size < 2 * count)
            size *= 2;
        if (size != m_keys.size())
            Resize(size);
    }
    Edge* end() const { return nullptr; }
    Edge* find(PairId key) {
        for (uint32_t at = Home(key);; at = (at + 1) & m_mask) {
            if (m_keys[at] == key)
                return &m_edges[at];
            if (m_keys[at] == EMPTY)
                return nullptr;
        }
    }
    const Edge* find(PairId key) const { return const_cast<CEdgeTable*>(this)->find(key); }
    size_t count(PairId key) const { return find(key) ? 1 : 0; }
    Edge& at(PairId key) {
        Edge* edge = find(key);
        ASSERT(edge);
        return *edge;
    }
    const Edge& at(PairId key) const { return const_cast<CEdgeTable*>(this)->at(key); }
    std::pair<Edge*, bool> try_emplace(PairId key) {
        if (Edge* found = find(key))
            return {found, false};
        if (2 * (m_count + 1) > m_keys.size())
            Resize(2 * m_keys.size());
        uint32_t at = Home(key);
        while (m_keys[at] != EMPTY)
            at = (at + 1) & m_mask;
        m_keys[at] = key;
        m_edges[at] = Edge{};
        ++m_count;
        return {&m_edges[at], true};
    }
    void erase(PairId key) {
        if (Edge* edge = find(key))
            erase(edge);
    }
    void erase(Edge* edge) {
        uint32_t hole = uint32_t(edge - m_edges.data());
        for (uint32_t next = (hole + 1) & m_mask; m_keys[next] != EMPTY;
             next = (next + 1) & m_mask) {
            // An entry moves into the hole when its home does not lie after the hole.
            const uint32_t home = Home(m_keys[next]);
            if (((next - home) & m_mask) >= ((next - hole) & m_mask)) {
                m_keys[hole] = m_keys[next];
                m_edges[hole] = m_edges[next];
                hole = next;
            }
        }
        m_keys[hole] = EMPTY;
        --m_count;
    }

private:
    static constexpr PairId EMPTY = 1u << 16; // smaller 1, larger 0: never a pair
    // The pairs of one smaller index share a run of slots, so the edges around a vertex lie
    // together (meshes list neighbouring vertices near each other); the larger index picks
    // the slot within the run.
    uint32_t Home(PairId key) const {
        const uint32_t spread = m_shift ? (PairHigh(key) * 0x9E3779B1u) >> (32 - m_shift) : 0;
        return ((PairLow(key) << m_shift) + spread) & m_mask;
    }
    void Resize(size_t size) {
        std::vector<PairId> keys = std::move(m_keys);
        std::vector<Edge> edges = std::move(m_edges);
        m_keys.assign(size, EMPTY);
        m_edges.resize(size);
        m_mask = uint32_t(size - 1);
        m_shift = 0;
        while (m_shift < 8 && (size_t(m_vertexCount) << (m_shift + 1)) <= size)
            ++m_shift;
        m_count = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != EMPTY)
                *try_emplace(keys[i]).first = edges[i];
    }

    std::vector<PairId> m_keys;
    std::vector<Edge> m_edges;
    uint32_t m_vertexCount;
    uint32_t m_mask = 0;
    uint32_t m_shift = 0; // slots per smaller index: 1 << m_shift
    size_t m_count = 0;
};

struct QueueEntry {
    float priority;
    uint32_t stamp;
    PairId key;
    bool operator>(const QueueEntry& o) const { return priority > o.priority; }
};

void Sub(float out[3], const float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float UvCross(const float a[2], const float b[2], const float c[2]) {
    return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Every vertex's triangles (live ones using it, and stale entries), as runs in one pool: a
// run that outgrows its room moves to the pool's end with twice the room. Pointers into the
// pool last until the next push.
class CTriangleLists {
public:
    struct Run {
        uint32_t at = 0, count = 0, room = 0;
    };
    struct Span {
        const uint32_t* first;
        const uint32_t* last;
        const uint32_t* begin() const { return first; }
        const uint32_t* end() const { return last; }
    };
    // Room for uses[v] triangles of every vertex v, and as much again for growth.
    void Init(const std::vector<uint32_t>& uses) {
        m_runs.resize(uses.size());
        size_t total = 0;
        for (size_t v = 0; v < uses.size(); ++v) {
            m_runs[v] = {uint32_t(total), 0, uses[v]};
            total += uses[v];
        }
        m_pool.reserve(2 * total);
        m_pool.resize(total);
    }
    Span Of(uint32_t v) const {
        const uint32_t* at = m_pool.data() + m_runs[v].at;
        return {at, at + m_runs[v].count};
    }
    uint32_t* Data(uint32_t v) { return m_pool.data() + m_runs[v].at; }
    uint32_t Count(uint32_t v) const { return m_runs[v].count; }
    uint32_t At(uint32_t v, uint32_t i) const { return m_pool[m_runs[v].at + i]; }
    void Push(uint32_t v, uint32_t t) {
        Run& run = m_runs[v];
        if (run.count == run.room) {
            const uint32_t room = std::max(8u, 2 * run.room);
            const uint32_t at = uint32_t(m_pool.size());
            m_pool.resize(m_pool.size() + room);
            std::copy(m_pool.begin() + run.at, m_pool.begin() + run.at + run.count,
                      m_pool.begin() + at);
            run.at = at;
            run.room = room;
        }
        m_pool[run.at + run.count++] = t;
    }
    void Truncate(uint32_t v, uint32_t count) { m_runs[v].count = count; }

private:
    std::vector<Run> m_runs;
    std::vector<uint32_t> m_pool;
};

// One reduction: every table, the queue and the scratch lists belong to this object.
class CMeshReduce {
public:
    CMeshReduce(uint32_t format, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                const uint16_t* indices, uint32_t pinnedCount, const uint16_t* pinned,
                const MeshAdjacency& adjacency, float boundaryWeight, float seamWeight);

    void Run(float maxCost, uint32_t steps);
    void Output(TArray<uint16_t>* out) const;

private:
    void AddTriangleQuadrics();
    void AddConstraintPlanes(float boundaryWeight, float seamWeight);
    void ShareGroups();
    void ComputeCost(PairId key, Edge& edge);
    bool FoldFails(uint32_t v, uint32_t w) const;
    void Queue(PairId key, Edge& edge);
    bool CollapseSet(PairId key, const Edge& edge, std::vector<PairId>* set) const;
    void CollapseEdge(uint32_t v, uint32_t w);
    void Move(uint32_t v, uint32_t w);
    void RefreshAround(uint32_t w);
    bool EdgeAlive(PairId key) const;
    void Members(uint32_t v, std::vector<uint32_t>* out) const; // the weld group, or v
    const uint16_t* MemberList(uint32_t v, uint32_t* count) const;
    bool TriangleHas(uint32_t t, uint32_t v) const;

    std::vector<Vertex> m_vertices;
    CTriangleLists m_lists;
    std::vector<Point> m_points;
    std::vector<uint16_t> m_tris; // corners, 3 per triangle
    std::vector<uint8_t> m_alive; // per triangle; bytes, not bits: read in every ring walk
    std::vector<std::vector<uint16_t>> m_groups;
    CEdgeTable m_edges;
    std::vector<PairId> m_edgeOrder; // creation order, for the first costing
    std::vector<QueueEntry> m_queue; // a binary min-heap on the priority
    bool m_texture = false;
    // The scratch list of the refresh, per reduction.
    std::vector<uint32_t> m_around;
    mutable uint16_t m_single = 0;
    // Scratch of the main loop and the collapse set, kept between steps.
    std::vector<PairId> m_set;
    std::vector<uint32_t> m_removed, m_kept;
    mutable std::vector<uint32_t> m_setFrom, m_setTo;
};

CMeshReduce::CMeshReduce(uint32_t format, uint32_t vertexCount, const void* vertices,
                         uint32_t indexCount, const uint16_t* indices, uint32_t pinnedCount,
                         const uint16_t* pinned, const MeshAdjacency& adjacency,
                         float boundaryWeight, float seamWeight)
    : m_edges(vertexCount) {
    const uint32_t stride = GrFvfVertexSize(format);
    m_texture = (format & GR_FVF_TEXCOORD0) != 0;
    const uint32_t uvAt = m_texture ? GrFvfVertexSize(format & 0xFF) : 0;
    ASSERT(stride >= 12 && indexCount % 3 == 0);
    ASSERT(adjacency.neighbourByIndex.Count() == indexCount);
    m_vertices.resize(vertexCount);
    m_points.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(vertices) + size_t(i) * stride;
        Point& v = m_points[i];
        for (int c = 0; c < 3; ++c)
            v.pos[c] = LoadF32(p + 4 * c);
        v.uv[0] = m_texture ? LoadF32(p + uvAt) : 0;
        v.uv[1] = m_texture ? LoadF32(p + uvAt + 4) : 0;
    }
    for (uint32_t at = 0; at < adjacency.weldGroups.Count();) {
        const uint32_t n = adjacency.weldGroups[at++];
        std::vector<uint16_t> members;
        for (uint32_t i = 0; i < n && at < adjacency.weldGroups.Count(); ++i, ++at) {
            const uint16_t m = adjacency.weldGroups[at];
            ASSERTMSG(m_vertices[m].group == NO_GROUP, "v0->shared == NULL");
            m_vertices[m].group = uint32_t(m_groups.size());
            members.push_back(m);
        }
        m_groups.push_back(members);
    }
    m_tris.assign(indices, indices + indexCount);
    m_alive.assign(indexCount / 3, 1);
    // A closed mesh has half as many edges as indices; an open one grows the table at most once.
    m_edges.reserve(indexCount / 2);
    std::vector<uint32_t> uses(vertexCount, 0);
    for (uint16_t i : m_tris)
        ++uses[i];
    m_lists.Init(uses);
    for (uint32_t t = 0; t < indexCount / 3; ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = m_tris[3 * t + e], b = m_tris[3 * t + (e + 1) % 3];
            // A triangle naming a vertex twice is listed once: every list holds a
            // triangle at most once between steps.
            if (!m_lists.Count(a) || m_lists.At(a, m_lists.Count(a) - 1) != t)
                m_lists.Push(a, t);
            const PairId key = PairKey(a, b);
            auto [it, created] = m_edges.try_emplace(key);
            if (created)
                m_edgeOrder.push_back(key);
            const int32_t weld = adjacency.neighbourByWeld[3 * t + e];
            if (weld < 0)
                it->flags |= MESH_EDGE_BOUNDARY;
            if (weld != adjacency.neighbourByIndex[3 * t + e])
                it->flags |= MESH_EDGE_SEAM;
        }
    AddTriangleQuadrics();
    AddConstraintPlanes(boundaryWeight, seamWeight);
    ShareGroups();
    for (uint32_t i = 0; i < pinnedCount; ++i)
        if (pinned[i] < vertexCount)
            m_vertices[pinned[i]].locked = true;
}

void CMeshReduce::AddTriangleQuadrics() {
    for (uint32_t t = 0; t < m_alive.size(); ++t) {
        const float* p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = m_points[m_tris[3 * t + c]].pos;
        float e1[3], e2[3], n[3];
        Sub(e1, p[1], p[0]);
        Sub(e2, p[2], p[0]);
        Cross(n, e1, e2);
        const float area = 0.5f * std::sqrt(Dot(n, n));
        if (!(area > 0) || !std::isfinite(area))
            continue; // a degenerate triangle has no plane
        float plane[4];
        GrPlaneFromPoints(plane, p[0], p[1], p[2]);
        const Quadric q = Quadric::FromPlane(plane, plane[3], area);
        for (int c = 0; c < 3; ++c)
            m_vertices[m_tris[3 * t + c]].quadric.Add(q);
    }
    if (!m_texture)
        return;
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        const float w = m_vertices[i].quadric.weight;
        const float* uv = m_points[i].uv;
        m_vertices[i].tex = {w, w * uv[0], w * uv[1], w * (uv[0] * uv[0] + uv[1] * uv[1])};
    }
}

// Boundary and seam edges get planes through the edge, perpendicular to each triangle on it.
void CMeshReduce::AddConstraintPlanes(float boundaryWeight, float seamWeight) {
    for (uint32_t t = 0; t < m_alive.size(); ++t)
        for (uint32_t e = 0; e < 3; ++e) {
            const uint32_t a = m_tris[3 * t + e], b = m_tris[3 * t + (e + 1) % 3];
            const Edge& edge = m_edges.at(PairKey(a, b));
            if (!(edge.flags & (MESH_EDGE_BOUNDARY | MESH_EDGE_SEAM)))
                continue;
            const float* p0 = m_points[m_tris[3 * t]].pos;
            float e1[3], e2[3], n[3], along[3], side[3];
            Sub(e1, m_points[m_tris[3 * t + 1]].pos, p0);
            Sub(e2, m_points[m_tris[3 * t + 2]].pos, p0);
            Cross(n, e1, e2);
            const float len2 = Dot(n, n);
            if (!(len2 > 0) || !std::isfinite(len2))
                continue;
            const float area = 0.5f * std::sqrt(len2);
            const float scale = MathFastRecipSqrt(len2);
            for (float& c : n)
                c *= scale;
            Sub(along, m_points[b].pos, m_points[a].pos);
            Cross(side, n, along);
            const float side2 = Dot(side, side);
            if (!(side2 > 0) || !std::isfinite(side2))
                continue;
            const float sideScale = 1.0f / std::sqrt(side2);
            for (float& c : side)
                c *= sideScale;
            Quadric q = Quadric::FromPlane(side, -Dot(side, m_points[a].pos), area);
            q.Scale((edge.flags & MESH_EDGE_BOUNDARY ? boundaryWeight : 0.0f) +
                    (edge.flags & MESH_EDGE_SEAM ? seamWeight : 0.0f));
            m_vertices[a].quadric.Add(q);
            m_vertices[b].quadric.Add(q);
        }
}

void CMeshReduce::ShareGroups() {
    for (const std::vector<uint16_t>& members : m_groups) {
        Quadric q;
        TexAccum tex;
        for (uint16_t m : members) {
            q.Add(m_vertices[m].quadric);
            tex.Add(m_vertices[m].tex);
        }
        for (uint16_t m : members) {
            m_vertices[m].quadric = q;
            m_vertices[m].tex = tex;
        }
    }
}

bool CMeshReduce::TriangleHas(uint32_t t, uint32_t v) const {
    return m_alive[t] && (m_tris[3 * t] == v || m_tris[3 * t + 1] == v || m_tris[3 * t + 2] == v);
}

// Moving v onto w must not flip or crush a triangle, nor shrink the texture area around v
// below 60 percent.
bool CMeshReduce::FoldFails(uint32_t v, uint32_t w) const {
    float areaBefore = 0, texBefore = 0, texAfter = 0;
    for (uint32_t t : m_lists.Of(v)) {
        if (!TriangleHas(t, v))
            continue;
        uint32_t c[3] = {m_tris[3 * t], m_tris[3 * t + 1], m_tris[3 * t + 2]};
        float e1[3], e2[3], before[3], after[3];
        Sub(e1, m_points[c[1]].pos, m_points[c[0]].pos);
        Sub(e2, m_points[c[2]].pos, m_points[c[0]].pos);
        Cross(before, e1, e2);
        areaBefore += std::sqrt(Dot(before, before));
        if (m_texture)
            texBefore += UvCross(m_points[c[0]].uv, m_points[c[1]].uv, m_points[c[2]].uv);
        for (uint32_t& corner : c)
            if (corner == v)
                corner = w;
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;
        Sub(e1, m_points[c[1]].pos, m_points[c[0]].pos);
        Sub(e2, m_points[c[2]].pos, m_points[c[0]].pos);
        Cross(after, e1, e2);
        if (std::sqrt(Dot(after, after)) < FOLD_MIN_AREA && areaBefore >= FOLD_MIN_AREA)
            return true;
        if (Dot(before, after) < FOLD_MIN_AREA)
            return true;
        if (m_texture)
            texAfter += UvCross(m_points[c[0]].uv, m_points[c[1]].uv, m_points[c[2]].uv);
    }
    return texBefore * FOLD_TEXTURE_KEEP > texAfter;
}

// The weld group of v, or v alone; valid until the next call.
const uint16_t* CMeshReduce::MemberList(uint32_t v, uint32_t* count) const {
    const uint32_t g = m_vertices[v].group;
    if (g == NO_GROUP) {
        *count = 1;
        m_single = uint16_t(v);
        return &m_single;
    }
    *count = uint32_t(m_groups[g].size());
    return m_groups[g].data();
}

void CMeshReduce::Members(uint32_t v, std::vector<uint32_t>* out) const {
    out->clear();
    const uint32_t g = m_vertices[v].group;
    if (g == NO_GROUP)
        out->push_back(v);
    else
        out->assign(m_groups[g].begin(), m_groups[g].end());
}

void CMeshReduce::ComputeCost(PairId key, Edge& edge) {
    const uint32_t low = PairLow(key), high = PairHigh(key);
    const Vertex& a = m_vertices[low];
    const Vertex& b = m_vertices[high];
    const Point& pa = m_points[low];
    const Point& pb = m_points[high];
    Quadric q = a.quadric;
    q.Add(b.quadric);
    TexAccum tex = a.tex;
    tex.Add(b.tex);
    float removeA = a.locked ? INFINITE_COST : q.Error(pb.pos) * q.weight;
    float removeB = b.locked ? INFINITE_COST : q.Error(pa.pos) * q.weight;
    if (m_texture) {
        removeA += tex.Error(pb.uv) * tex.w;
        removeB += tex.Error(pa.uv) * tex.w;
    }
    const float total = tex.w + q.weight;
    if (total > 0) {
        removeA /= total;
        removeB /= total;
    }
    const bool removeFirst = removeB > removeA;
    edge.priority = removeFirst ? removeA : removeB;
    edge.collapseHigh = !removeFirst;
    if (edge.priority == INFINITE_COST)
        return;
    const uint32_t collapse = removeFirst ? low : high;
    const uint32_t keep = removeFirst ? high : low;
    bool folds = FoldFails(collapse, keep);
    uint32_t members = 0;
    const uint16_t* member = MemberList(collapse, &members);
    for (uint32_t i = 0; i < members && !folds; ++i)
        folds = member[i] != collapse && FoldFails(member[i], keep);
    if (folds)
        edge.priority *= FOLD_PENALTY;
}

void CMeshReduce::Queue(PairId key, Edge& edge) {
    ++edge.stamp;
    m_queue.push_back({edge.priority, edge.stamp, key});
    std::push_heap(m_queue.begin(), m_queue.end(), std::greater<QueueEntry>());
}

// The edges collapsed together: E alone, or every edge between the two endpoints' weld
// groups, each collapsing its member on E's collapse side. False when one of them cannot.
bool CMeshReduce::CollapseSet(PairId key, const Edge& edge, std::vector<PairId>* set) const {
    const uint32_t collapse = edge.collapseHigh ? PairHigh(key) : PairLow(key);
    const uint32_t keep = edge.collapseHigh ? PairLow(key) : PairHigh(key);
    if (m_vertices[PairLow(key)].group == NO_GROUP && m_vertices[PairHigh(key)].group == NO_GROUP) {
        set->push_back(key);
        return true;
    }
    Members(collapse, &m_setFrom);
    Members(keep, &m_setTo);
    for (uint32_t x : m_setFrom) {
        if (m_vertices[x].locked)
            return false; // a pinned member never moves
        for (uint32_t y : m_setTo)
            if (x != y && m_edges.count(PairKey(x, y)))
                set->push_back(PairKey(x, y));
    }
    return true;
}

void CMeshReduce::CollapseEdge(uint32_t v, uint32_t w) {
    ASSERTMSG(!m_vertices[v].locked, "!v0->locked");
    for (uint32_t t : m_lists.Of(v))
        if (TriangleHas(t, v) && TriangleHas(t, w))
            m_alive[t] = 0;
    Move(v, w);
}

// Every edge of v goes (those of removed triangles too); its live triangles move to w.
void CMeshReduce::Move(uint32_t v, uint32_t w) {
    Vertex& from = m_vertices[v];
    for (uint32_t t : m_lists.Of(v))
        for (uint32_t c = 0; c < 3; ++c)
            if (m_tris[3 * t + c] != v)
                m_edges.erase(PairKey(v, m_tris[3 * t + c]));
    // By position: a push onto w's run may move the pool.
    for (uint32_t i = 0; i < m_lists.Count(v); ++i) {
        const uint32_t t = m_lists.At(v, i);
        if (!TriangleHas(t, v))
            continue;
        for (uint32_t c = 0; c < 3; ++c)
            if (m_tris[3 * t + c] == v)
                m_tris[3 * t + c] = uint16_t(w);
        m_lists.Push(w, t);
    }
    m_lists.Truncate(v, 0);
    from.moved = true;
    m_vertices[w].quadric.Add(from.quadric);
    m_vertices[w].tex.Add(from.tex);
    RefreshAround(w);
}

void CMeshReduce::RefreshAround(uint32_t w) {
    uint32_t* first = m_lists.Data(w);
    uint32_t* last = std::remove_if(first, first + m_lists.Count(w),
                                    [&](uint32_t t) { return !TriangleHas(t, w); });
    std::sort(first, last);
    last = std::unique(first, last);
    m_lists.Truncate(w, uint32_t(last - first));
    // An edge seen from both its triangles is costed once but queued each time, so the
    // queue's order among equal priorities stays as it was.
    m_around.clear();
    for (uint32_t t : m_lists.Of(w))
        for (uint32_t c = 0; c < 3; ++c)
            if (m_tris[3 * t + c] != w)
                m_around.push_back(m_tris[3 * t + c]);
    for (size_t i = 0; i < m_around.size(); ++i) {
        const uint32_t other = m_around[i];
        const PairId key = PairKey(w, other);
        auto [it, created] = m_edges.try_emplace(key);
        if (created || std::find(m_around.begin(), m_around.begin() + ptrdiff_t(i), other) ==
                           m_around.begin() + ptrdiff_t(i))
            ComputeCost(key, *it);
        Queue(key, *it);
    }
}

// An edge left without live triangles (its last one was removed) is not collapsed.
bool CMeshReduce::EdgeAlive(PairId key) const {
    const uint32_t a = PairLow(key), b = PairHigh(key);
    if (m_vertices[a].moved || m_vertices[b].moved)
        return false;
    for (uint32_t t : m_lists.Of(a))
        if (TriangleHas(t, a) && TriangleHas(t, b))
            return true;
    return false;
}

void CMeshReduce::Run(float maxCost, uint32_t steps) {
    // Every queueing pushes an entry, so the heap never holds more than the edges' first
    // costing and about a score of refreshes a step.
    m_queue.reserve(m_edgeOrder.size() + size_t(std::min(steps, uint32_t(m_alive.size()))) * 24);
    for (PairId key : m_edgeOrder) {
        Edge& edge = m_edges.at(key);
        ComputeCost(key, edge);
        Queue(key, edge);
    }
    while (steps && !m_queue.empty()) {
        const QueueEntry top = m_queue.front();
        std::pop_heap(m_queue.begin(), m_queue.end(), std::greater<QueueEntry>());
        m_queue.pop_back();
        const auto found = m_edges.find(top.key);
        if (found == m_edges.end() || found->stamp != top.stamp)
            continue; // stale
        if (!EdgeAlive(top.key)) {
            m_edges.erase(found);
            continue;
        }
        if (!(top.priority < maxCost) || top.priority == INFINITE_COST)
            break;
        const Edge edge = *found;
        std::vector<PairId>& set = m_set;
        set.clear();
        if (!CollapseSet(top.key, edge, &set)) {
            found->priority = INFINITE_COST;
            continue;
        }
        float highest = edge.priority;
        for (PairId key : set)
            highest = std::max(highest, m_edges.at(key).priority);
        if (highest > edge.priority) {
            found->priority = highest;
            Queue(top.key, *found);
            continue;
        }
        const uint32_t collapse = edge.collapseHigh ? PairHigh(top.key) : PairLow(top.key);
        const uint32_t keep = edge.collapseHigh ? PairLow(top.key) : PairHigh(top.key);
        std::vector<uint32_t>& removed = m_removed;
        Members(collapse, &removed);
        for (PairId key : set) {
            if (m_edges.find(key) == m_edges.end())
                continue;
            const uint32_t a = PairLow(key), b = PairHigh(key);
            const uint32_t x =
                std::find(removed.begin(), removed.end(), a) != removed.end() ? a : b;
            const uint32_t y = x == a ? b : a;
            if (!m_vertices[x].moved)
                CollapseEdge(x, y);
        }
        // Seams stay closed: each removed member goes to the kept side's member nearest in
        // texture coordinates.
        std::vector<uint32_t>& kept = m_kept;
        Members(keep, &kept);
        const bool grouped = removed.size() > 1 || kept.size() > 1;
        for (size_t r = 0; grouped && r < removed.size(); ++r) {
            const uint32_t m = removed[r];
            uint32_t target = keep;
            float best = INFINITE_COST;
            for (uint32_t k : kept) {
                const float du = m_points[m].uv[0] - m_points[k].uv[0];
                const float dv = m_points[m].uv[1] - m_points[k].uv[1];
                if (du * du + dv * dv < best) {
                    best = du * du + dv * dv;
                    target = k;
                }
            }
            if (target == m)
                continue;
            if (m_vertices[m].moved) {
                m_vertices[target].quadric.Add(m_vertices[m].quadric);
                m_vertices[target].tex.Add(m_vertices[m].tex);
            } else {
                Move(m, target);
            }
        }
        --steps;
    }
}

void CMeshReduce::Output(TArray<uint16_t>* out) const {
    for (uint32_t t = 0; t < m_alive.size(); ++t)
        if (m_alive[t])
            out->Append(&m_tris[3 * t], 3);
}

} // namespace

void MeshReduceToError(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t pinnedCount,
                       const uint16_t* pinned, const MeshAdjacency& adjacency, float maxCost,
                       float boundaryWeight, float seamWeight, TArray<uint16_t>* out) {
    CMeshReduce reduce(vertexFormat, vertexCount, vertices, indexCount, indices, pinnedCount,
                       pinned, adjacency, boundaryWeight, seamWeight);
    reduce.Run(maxCost, ~0u);
    reduce.Output(out);
}

void MeshReduceToCount(uint32_t vertexFormat, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t pinnedCount,
                       const uint16_t* pinned, const MeshAdjacency& adjacency,
                       uint32_t targetTriangles, float boundaryWeight, float seamWeight,
                       TArray<uint16_t>* out) {
    const uint32_t triangles = indexCount / 3;
    const uint32_t steps = triangles > targetTriangles ? (triangles - targetTriangles) / 2 : 0;
    CMeshReduce reduce(vertexFormat, vertexCount, vertices, indexCount, indices, pinnedCount,
                       pinned, adjacency, boundaryWeight, seamWeight);
    reduce.Run(INFINITE_COST, steps);
    reduce.Output(out);
}
