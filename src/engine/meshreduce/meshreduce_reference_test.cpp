// The reducer against a plain one written for reading, not speed: ordered maps for edges, a
// standard priority queue, every vertex's record in one place. Both must make the same index
// lists on meshes with welds, seams, rims, a fan around one vertex and pinned vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <queue>
#include <vector>

#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/meshreduce/meshreduce.h"

namespace {

// Checks the mesh reducer by running a second reducer on the same meshes and comparing the two
// index lists element by element. The test builds a mesh, its adjacency and its pinned list and
// hands them to both. In CPlainReduce the constructor turns triangles into per-vertex accumulators
// and an edge map, Run pops the cheapest edge and collapses it with its welded siblings, and Move
// rewrites triangles and queues the touched edges again. Equal costs are ordered only by the
// queue's internal layout, so the sequence of pushes affects the result. INF as a cost marks a
// collapse that must not happen.
constexpr float INF = std::numeric_limits<float>::infinity();

// Five packed floats: the textured runs pass this array straight to the reducer as position plus
// one texture coordinate, so the field order and the lack of padding matter.
struct Vertex5 {
    float x, y, z, u, v;
};

struct Mesh {
    std::vector<Vertex5> v;
    std::vector<uint16_t> i;
};

// Quadric over (x, y, z, 1) plus weight, and the texture accumulator.
struct Quad {
    // Upper triangle of the symmetric 4x4 matrix, row by row: xx, xy, xz, xd, yy, yz, yd, zz, zd,
    // dd. PlaneQuad writes this order and QuadError reads it.
    float c[10] = {};
    float weight = 0;
    void Add(const Quad& o) {
        for (int k = 0; k < 10; ++k)
            c[k] += o.c[k];
        weight += o.weight;
    }
};

// Outer product of the plane (n, d) with itself, scaled by a. The plane z = 0 with a = 2 gives
// c[7] = 2, all other entries 0 and weight 2.
Quad PlaneQuad(const float n[3], float d, float a) {
    Quad q;
    const float p[4] = {n[0], n[1], n[2], d};
    int k = 0;
    for (int r = 0; r < 4; ++r)
        for (int s = r; s < 4; ++s)
            q.c[k++] = a * p[r] * p[s];
    q.weight = a;
    return q;
}

float QuadError(const Quad& q, const float p[3]) {
    // Written as a negated test so that a NaN weight also returns 0, as does a vertex that
    // gathered no planes.
    if (!(q.weight > 0))
        return 0;
    const float x = p[0], y = p[1], z = p[2];
    const float* c = q.c;
    // Entries off the diagonal are stored once but occur twice in the full matrix, hence the
    // factors of 2.
    const float e = c[0] * x * x + 2 * c[1] * x * y + 2 * c[2] * x * z + 2 * c[3] * x +
                    c[4] * y * y + 2 * c[5] * y * z + 2 * c[6] * y + c[7] * z * z + 2 * c[8] * z +
                    c[9];
    // Dividing by the weight makes this a weighted mean of squared distances. For the plane z = 0
    // with weight 2 and a point at z = 3, e is 18, s is 9 and the result is about 3. Rounding can
    // push e slightly below zero, so its absolute value is taken.
    const float s = std::fabs(e) / q.weight;
    return s > 0 && std::isfinite(s) ? MathFastSqrt(s) : 0;
}

struct Tex {
    // Sums over the merged vertices: weight, weight times u, weight times v, and weight times (u *
    // u + v * v). They are enough to get the mean squared distance from any uv without keeping the
    // points.
    float w = 0, su = 0, sv = 0, ss = 0;
    void Add(const Tex& o) {
        w += o.w;
        su += o.su;
        sv += o.sv;
        ss += o.ss;
    }
};

float TexError(const Tex& t, const float uv[2]) {
    if (!(t.w > 0))
        return 0;
    // Weighted mean of squared uv distances, expanded so that only the sums are needed. Two points
    // of weight 1 at u = 0 and u = 1 give w = 2, su = 1, ss = 1; measured from u = 0 that is (0 -
    // 0 + 1) / 2 = 0.5.
    const float s =
        (t.w * (uv[0] * uv[0] + uv[1] * uv[1]) - 2 * (uv[0] * t.su + uv[1] * t.sv) + t.ss) / t.w;
    if (!(s > 0) || !std::isfinite(s))
        return 0;
    const float inner = t.w * MathFastSqrt(s) * (1.4142135f / 6.2831855f);
    return inner > 0 && std::isfinite(inner) ? MathFastSqrt(inner) : 0;
}

void Sub3(float o[3], const float a[3], const float b[3]) {
    for (int k = 0; k < 3; ++k)
        o[k] = a[k] - b[k];
}

void Cross3(float o[3], const float a[3], const float b[3]) {
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Twice the triangle's area in uv space, without sign, so mirrored mapping counts the same. Folds
// only compares sums of these with each other, so the factor of two cancels.
float UvArea(const float a[2], const float b[2], const float c[2]) {
    return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

class CPlainReduce {
public:
    // The order of the passes matters: edge flags first, because rim planes read them; then
    // triangle planes, texture sums, rim planes, and last the merging of weld groups.
    CPlainReduce(const Mesh& m, bool texture, const std::vector<uint16_t>& pinned,
                 const MeshAdjacency& adjacency, float weight)
        : m_texture(texture), m_tris(m.i) {
        const size_t n = m.v.size();
        m_pos.resize(n);
        m_uv.resize(n);
        m_quad.resize(n);
        m_tex.resize(n);
        m_group.assign(n, -1);
        m_locked.assign(n, false);
        m_moved.assign(n, false);
        m_list.resize(n);
        for (size_t k = 0; k < n; ++k) {
            m_pos[k] = {m.v[k].x, m.v[k].y, m.v[k].z};
            // Without texture every uv is zero, which makes all uv distances in Run equal as well.
            m_uv[k] = {texture ? m.v[k].u : 0, texture ? m.v[k].v : 0};
        }
        // The array is a run of records, each a count followed by that many vertices: 2, 4, 9, 3,
        // 1, 5, 6 gives the groups {4, 9} and {1, 5, 6}. Vertices in no group keep -1.
        for (uint32_t at = 0; at < adjacency.weldGroups.Count();) {
            const uint32_t count = adjacency.weldGroups[at++];
            m_groups.emplace_back();
            for (uint32_t k = 0; k < count; ++k, ++at) {
                m_group[adjacency.weldGroups[at]] = int(m_groups.size() - 1);
                m_groups.back().push_back(adjacency.weldGroups[at]);
            }
        }
        const uint32_t triangles = uint32_t(m_tris.size() / 3);
        m_alive.assign(triangles, true);
        for (uint32_t t = 0; t < triangles; ++t)
            for (uint32_t e = 0; e < 3; ++e) {
                const uint32_t a = Corner(t, e), b = Corner(t, (e + 1) % 3);
                m_list[a].push_back(t);
                // First-seen order is kept apart because the map iterates by key, and Run must
                // push the starting edges in triangle order for equal costs to come out the same.
                if (!m_edges.count(Key(a, b)))
                    m_order.push_back(Key(a, b));
                // Both triangles on an edge share this record, so the flags gather what either of
                // them reports.
                Edge& edge = m_edges[Key(a, b)];
                const int32_t weld = adjacency.neighbourByWeld[3 * t + e];
                if (weld < 0)
                    edge.flags |= MESH_EDGE_BOUNDARY;
                // A triangle found by position but not by index means that the two sides use
                // different vertices. With index -1 and weld 12 the edge is a seam; with both -1
                // it is only a boundary.
                if (weld != adjacency.neighbourByIndex[3 * t + e])
                    edge.flags |= MESH_EDGE_SEAM;
            }
        for (uint32_t t = 0; t < triangles; ++t) {
            float e1[3], e2[3], nrm[3], plane[4];
            Sub3(e1, P(Corner(t, 1)), P(Corner(t, 0)));
            Sub3(e2, P(Corner(t, 2)), P(Corner(t, 0)));
            Cross3(nrm, e1, e2);
            const float area = 0.5f * std::sqrt(Dot3(nrm, nrm));
            // Triangles with no area or a non-finite one have no usable normal and add no plane;
            // they stay in the lists and can still be collapsed.
            if (!(area > 0) || !std::isfinite(area))
                continue;
            GrPlaneFromPoints(plane, P(Corner(t, 0)), P(Corner(t, 1)), P(Corner(t, 2)));
            for (uint32_t c = 0; c < 3; ++c)
                m_quad[Corner(t, c)].Add(PlaneQuad(plane, plane[3], area));
        }
        // Taken before the rim planes are added, so the texture weight is the area of the
        // adjoining triangles alone. Without texture the sums stay zero and drop out of Cost.
        for (size_t k = 0; texture && k < n; ++k) {
            const float w = m_quad[k].weight, u = m_uv[k][0], v = m_uv[k][1];
            m_tex[k] = {w, w * u, w * v, w * (u * u + v * v)};
        }
        for (uint32_t t = 0; t < triangles; ++t)
            for (uint32_t e = 0; e < 3; ++e)
                AddRimPlane(t, e, weight);
        // Every member of a weld group gets the sum over the group, so an edge on one side of a
        // seam is costed with the planes of both sides.
        for (const std::vector<uint16_t>& g : m_groups) {
            Quad q;
            Tex x;
            for (uint16_t k : g) {
                q.Add(m_quad[k]);
                x.Add(m_tex[k]);
            }
            for (uint16_t k : g) {
                m_quad[k] = q;
                m_tex[k] = x;
            }
        }
        // Pinning forbids removing a vertex; others may still collapse onto it.
        for (uint16_t p : pinned)
            m_locked[p] = true;
    }

    // Stops after the given number of collapses, at the first current entry whose cost is not
    // below maxCost, or when the queue is empty. Popped entries that lead to no collapse do not
    // use up a step.
    std::vector<uint16_t> Run(float maxCost, uint32_t steps) {
        for (uint32_t key : m_order) {
            Cost(key);
            Push(key);
        }
        while (steps && !m_queue.empty()) {
            const Entry top = m_queue.top();
            m_queue.pop();
            auto found = m_edges.find(top.key);
            // Each Push raises the edge's stamp, so an entry queued before the edge's latest cost
            // no longer matches and is dropped here.
            if (found == m_edges.end() || found->second.stamp != top.stamp)
                continue;
            const uint32_t a = top.key >> 16, b = top.key & 0xFFFF;
            // Move erases only the edges of the vertex it removes. An edge whose last triangle
            // died in a neighbouring collapse is still in the map and is cleared here.
            if (m_moved[a] || m_moved[b] || !Shared(a, b)) {
                m_edges.erase(found);
                continue;
            }
            if (!(top.priority < maxCost) || top.priority == INF)
                break;
            const Edge edge = found->second;
            const uint32_t keep = edge.collapse == a ? b : a;
            // A collapse takes the whole weld group along, otherwise the surface would tear open
            // at the seam. set collects the existing edges between the two groups, one per side of
            // the seam.
            std::vector<uint32_t> set, removed = Members(edge.collapse), kept = Members(keep);
            bool pinnedMember = false;
            if (m_group[a] < 0 && m_group[b] < 0) {
                set.push_back(top.key);
            } else {
                for (uint32_t x : removed) {
                    // Cost already gives INF for removing a pinned vertex itself; this catches a
                    // pinned sibling at the same place.
                    pinnedMember = pinnedMember || m_locked[x];
                    for (uint32_t y : kept)
                        if (!pinnedMember && x != y && m_edges.count(Key(x, y)))
                            set.push_back(Key(x, y));
                }
            }
            if (pinnedMember) {
                // Not queued again, so the edge rests until a Move costs it anew. Meanwhile its
                // INF also raises any welded edge that has it in its set.
                found->second.priority = INF;
                continue;
            }
            // The group costs as much as its dearest edge. With sides at 0.1 and 0.3, the first is
            // popped at 0.1, raised to 0.3 and queued again, and collapses only when it comes up
            // at that price.
            float highest = edge.priority;
            for (uint32_t key : set)
                highest = std::max(highest, m_edges.at(key).priority);
            if (highest > edge.priority) {
                found->second.priority = highest;
                Push(top.key);
                continue;
            }
            for (uint32_t key : set) {
                // An earlier Move in this loop may have erased this edge together with its vertex.
                if (!m_edges.count(key))
                    continue;
                const uint32_t p = key >> 16, q = key & 0xFFFF;
                const bool pRemoved = std::find(removed.begin(), removed.end(), p) != removed.end();
                const uint32_t x = pRemoved ? p : q, y = pRemoved ? q : p;
                if (m_moved[x])
                    continue;
                // Triangles on the edge must die before Move, which rewrites only live ones;
                // otherwise they would end up with the same vertex at two corners.
                for (uint32_t t = 0; t < m_alive.size(); ++t)
                    if (Has(t, x) && Has(t, y))
                        m_alive[t] = false;
                Move(x, y);
            }
            const bool grouped = removed.size() > 1 || kept.size() > 1;
            // Members of the removed group that had no edge to the kept group go to the kept
            // member nearest in uv. Those that already moved only add their accumulators to that
            // target, beyond what Move gave their own destination.
            for (size_t r = 0; grouped && r < removed.size(); ++r) {
                const uint32_t x = removed[r];
                uint32_t target = keep;
                float best = INF;
                for (uint32_t k : kept) {
                    const float du = m_uv[x][0] - m_uv[k][0], dv = m_uv[x][1] - m_uv[k][1];
                    // The strict comparison leaves ties with the earliest member of the group, so
                    // without texture the first one always wins.
                    if (du * du + dv * dv < best) {
                        best = du * du + dv * dv;
                        target = k;
                    }
                }
                if (target == x)
                    continue;
                if (m_moved[x]) {
                    m_quad[target].Add(m_quad[x]);
                    m_tex[target].Add(m_tex[x]);
                } else {
                    Move(x, target);
                }
            }
            // One step per collapse, however many welded vertices went with it.
            --steps;
        }
        std::vector<uint16_t> out;
        // Dead triangles were only flagged, so the kept ones come out in their original order.
        for (uint32_t t = 0; t < m_alive.size(); ++t)
            for (uint32_t c = 0; m_alive[t] && c < 3; ++c)
                out.push_back(uint16_t(Corner(t, c)));
        return out;
    }

private:
    struct Edge {
        uint32_t flags = 0;
        float priority = 0;
        uint32_t collapse = 0;
        // Number of the edge's latest queue entry; a new edge starts at 0 and its first Push makes
        // it 1.
        uint32_t stamp = 0;
    };
    struct Entry {
        float priority;
        uint32_t stamp, key;
        // Compares cost alone. With std::greater this puts the smallest cost on top and leaves
        // ties to the heap.
        bool operator>(const Entry& o) const { return priority > o.priority; }
    };

    // The smaller vertex goes in the high half, so both directions of an edge share a key: (7, 3)
    // and (3, 7) both give 3 << 16 | 7. Vertex numbers must fit in 16 bits.
    static uint32_t Key(uint32_t a, uint32_t b) { return a < b ? a << 16 | b : b << 16 | a; }
    uint32_t Corner(uint32_t t, uint32_t c) const { return m_tris[3 * t + c]; }
    const float* P(uint32_t v) const { return m_pos[v].data(); }
    bool Has(uint32_t t, uint32_t v) const {
        return m_alive[t] && (Corner(t, 0) == v || Corner(t, 1) == v || Corner(t, 2) == v);
    }
    bool Shared(uint32_t a, uint32_t b) const {
        for (uint32_t t = 0; t < m_alive.size(); ++t)
            if (Has(t, a) && Has(t, b))
                return true;
        return false;
    }
    // The vertex with everything welded to it, itself included, in the order of the group.
    std::vector<uint32_t> Members(uint32_t v) const {
        if (m_group[v] < 0)
            return {v};
        return std::vector<uint32_t>(m_groups[m_group[v]].begin(), m_groups[m_group[v]].end());
    }

    // Adds a plane that stands on the triangle along the edge, at right angles to its face.
    // Sliding along a straight rim then costs nothing, while leaving it sideways does.
    void AddRimPlane(uint32_t t, uint32_t e, float weight) {
        const uint32_t a = Corner(t, e), b = Corner(t, (e + 1) % 3);
        const uint32_t flags = m_edges.at(Key(a, b)).flags;
        if (!(flags & (MESH_EDGE_BOUNDARY | MESH_EDGE_SEAM)))
            return;
        float e1[3], e2[3], nrm[3], along[3], side[3];
        Sub3(e1, P(Corner(t, 1)), P(Corner(t, 0)));
        Sub3(e2, P(Corner(t, 2)), P(Corner(t, 0)));
        Cross3(nrm, e1, e2);
        const float len2 = Dot3(nrm, nrm);
        if (!(len2 > 0) || !std::isfinite(len2))
            return;
        const float area = 0.5f * std::sqrt(len2), scale = MathFastRecipSqrt(len2);
        for (float& c : nrm)
            c *= scale;
        Sub3(along, P(b), P(a));
        Cross3(side, nrm, along);
        const float side2 = Dot3(side, side);
        if (!(side2 > 0) || !std::isfinite(side2))
            return;
        const float sideScale = 1.0f / std::sqrt(side2);
        for (float& c : side)
            c *= sideScale;
        Quad q = PlaneQuad(side, -Dot3(side, P(a)), area);
        // An edge flagged both as boundary and as seam counts twice: weight 100 gives s = 200.
        const float s =
            (flags & MESH_EDGE_BOUNDARY ? weight : 0.0f) + (flags & MESH_EDGE_SEAM ? weight : 0.0f);
        // Only the coefficients are scaled, not the quadric's weight, so the factor survives the
        // division in QuadError. With weight 100, a point 1 away from this plane alone has an
        // error of about 10, not 1.
        for (float& c : q.c)
            c *= s;
        m_quad[a].Add(q);
        m_quad[b].Add(q);
    }

    // Moving v onto w over the live triangles around v, in triangle order.
    bool Folds(uint32_t v, uint32_t w) const {
        // Running sums in which the factor of one half is left out. areaBefore covers only the
        // triangles visited so far, so the test on it below depends on the triangle order.
        float areaBefore = 0, texBefore = 0, texAfter = 0;
        for (uint32_t t = 0; t < m_alive.size(); ++t) {
            if (!Has(t, v))
                continue;
            uint32_t c[3] = {Corner(t, 0), Corner(t, 1), Corner(t, 2)};
            float e1[3], e2[3], before[3], after[3];
            Sub3(e1, P(c[1]), P(c[0]));
            Sub3(e2, P(c[2]), P(c[0]));
            Cross3(before, e1, e2);
            areaBefore += std::sqrt(Dot3(before, before));
            if (m_texture)
                texBefore += UvArea(m_uv[c[0]].data(), m_uv[c[1]].data(), m_uv[c[2]].data());
            for (uint32_t& k : c)
                k = k == v ? w : k;
            // This triangle holds both v and w and vanishes in the collapse. Its area before has
            // been counted, and there is none after.
            if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
                continue;
            Sub3(e1, P(c[1]), P(c[0]));
            Sub3(e2, P(c[2]), P(c[0]));
            Cross3(after, e1, e2);
            if (std::sqrt(Dot3(after, after)) < 0.001f && areaBefore >= 0.001f)
                return true;
            // True when the face turns by a right angle or more, and also for tiny triangles:
            // lengths of 0.02 before and after, with no turn at all, give 0.0004 and count as a
            // fold.
            if (Dot3(before, after) < 0.001f)
                return true;
            if (m_texture)
                texAfter += UvArea(m_uv[c[0]].data(), m_uv[c[1]].data(), m_uv[c[2]].data());
        }
        // Also a fold when the uv area around v drops below 60 percent: 1.0 before and 0.5 after
        // gives 0.6 > 0.5. Without texture both sums are 0 and this is false.
        return texBefore * 0.6f > texAfter;
    }

    // Prices both directions of the edge and keeps the cheaper. Removing a is measured at b's
    // position and uv, since that is where the merged vertex will lie.
    void Cost(uint32_t key) {
        Edge& edge = m_edges.at(key);
        const uint32_t a = key >> 16, b = key & 0xFFFF;
        Quad q = m_quad[a];
        q.Add(m_quad[b]);
        Tex x = m_tex[a];
        x.Add(m_tex[b]);
        float removeA = m_locked[a] ? INF : QuadError(q, P(b)) * q.weight;
        float removeB = m_locked[b] ? INF : QuadError(q, P(a)) * q.weight;
        if (m_texture) {
            removeA += TexError(x, m_uv[b].data()) * x.w;
            removeB += TexError(x, m_uv[a].data()) * x.w;
        }
        // Weighted mean of the two errors: a position error of 0.5 at weight 3 and a texture error
        // of 0.1 at weight 1 give (1.5 + 0.1) / 4 = 0.4. With no weight at all the cost stays as
        // it is.
        if (x.w + q.weight > 0) {
            removeA /= x.w + q.weight;
            removeB /= x.w + q.weight;
        }
        // On a tie the vertex with the higher number is removed, because a is the smaller half of
        // the key.
        edge.priority = removeB > removeA ? removeA : removeB;
        edge.collapse = removeB > removeA ? a : b;
        if (edge.priority == INF)
            return;
        const uint32_t keep = edge.collapse == a ? b : a;
        bool folds = Folds(edge.collapse, keep);
        // Welded siblings travel along in Run, so a fold on any side of the seam counts.
        for (uint32_t m : Members(edge.collapse))
            folds = folds || (m != edge.collapse && Folds(m, keep));
        // Folding makes a collapse dearer but does not forbid it; a cost of zero stays zero.
        if (folds)
            edge.priority *= 4;
    }

    // Raising the stamp makes the edge's earlier entries stale without searching the queue for
    // them.
    void Push(uint32_t key) {
        Edge& edge = m_edges.at(key);
        m_queue.push({edge.priority, ++edge.stamp, key});
    }

    // v's edges go (those its removed triangles held too); its triangles move to w, whose
    // edges are costed once and queued once per triangle that holds them.
    void Move(uint32_t v, uint32_t w) {
        // Dead triangles are visited too, as their corners still name edges of v that have to go.
        for (uint32_t t : m_list[v])
            for (uint32_t c = 0; c < 3; ++c)
                if (Corner(t, c) != v)
                    m_edges.erase(Key(v, Corner(t, c)));
        for (uint32_t t : m_list[v]) {
            if (!Has(t, v))
                continue;
            for (uint32_t c = 0; c < 3; ++c)
                if (Corner(t, c) == v)
                    m_tris[3 * t + c] = uint16_t(w);
            m_list[w].push_back(t);
        }
        m_list[v].clear();
        m_moved[v] = true;
        m_quad[w].Add(m_quad[v]);
        m_tex[w].Add(m_tex[v]);
        std::vector<uint32_t> live;
        // A full scan gives the live triangles in ascending order, which fixes the order of the
        // pushes below.
        for (uint32_t t = 0; t < m_alive.size(); ++t)
            if (Has(t, w))
                live.push_back(t);
        m_list[w] = live;
        std::vector<uint32_t> around;
        // A neighbour is listed once for each live triangle it shares with w, so usually twice
        // inside a surface and once at a rim.
        for (uint32_t t : live)
            for (uint32_t c = 0; c < 3; ++c)
                if (Corner(t, c) != w)
                    around.push_back(Corner(t, c));
        for (size_t k = 0; k < around.size(); ++k) {
            const uint32_t key = Key(w, around[k]);
            const bool created = !m_edges.count(key);
            m_edges[key];
            if (created || std::find(around.begin(), around.begin() + ptrdiff_t(k), around[k]) ==
                               around.begin() + ptrdiff_t(k))
                Cost(key);
            // The repeated push makes the previous entry stale but still changes the heap's
            // layout, and with it the order of equal costs. Edges that do not touch w keep their
            // old cost.
            Push(key);
        }
    }

    bool m_texture;
    // Rewritten in place by Move; triangle numbers never change, so m_alive and m_list can refer
    // to them throughout.
    std::vector<uint16_t> m_tris;
    std::vector<bool> m_alive;
    std::vector<std::array<float, 3>> m_pos;
    std::vector<std::array<float, 2>> m_uv;
    std::vector<Quad> m_quad;
    std::vector<Tex> m_tex;
    // Index into m_groups, or -1 for a vertex welded to nothing.
    std::vector<int> m_group;
    std::vector<std::vector<uint16_t>> m_groups;
    std::vector<bool> m_locked, m_moved;
    std::vector<std::vector<uint32_t>> m_list; // triangles a vertex has held since its last move
    std::map<uint32_t, Edge> m_edges;
    std::vector<uint32_t> m_order;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> m_queue;
};

void Wavy(Mesh* m, uint32_t nx, uint32_t ny, float x0, float u0, float height) {
    // Appending behind the existing vertices lets two calls build one mesh out of separate patches
    // that share no index.
    const uint16_t base = uint16_t(m->v.size());
    for (uint32_t y = 0; y <= ny; ++y)
        for (uint32_t x = 0; x <= nx; ++x) {
            const float fx = float(x) / float(nx), fy = float(y) / float(ny);
            m->v.push_back(
                {x0 + fx * 10, fy * 10, height * std::sin(fx * 9) * std::cos(fy * 7), u0 + fx, fy});
        }
    for (uint32_t y = 0; y < ny; ++y)
        for (uint32_t x = 0; x < nx; ++x) {
            const uint16_t a = uint16_t(base + y * (nx + 1) + x), c = uint16_t(a + nx + 1);
            m->i.insert(m->i.end(), {a, uint16_t(a + 1), uint16_t(c + 1), a, uint16_t(c + 1), c});
        }
}

// A closed sphere whose first and last columns and whose poles are separate vertices.
Mesh Sphere(uint32_t rings, uint32_t segments) {
    Mesh m;
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s <= segments; ++s) {
            const float theta = 3.14159265f * float(r) / float(rings);
            const float phi = 2 * 3.14159265f * float(s) / float(segments);
            m.v.push_back({5 * std::sin(theta) * std::cos(phi), 5 * std::sin(theta) * std::sin(phi),
                           5 * std::cos(theta), float(s) / float(segments),
                           float(r) / float(rings)});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const uint16_t a = uint16_t(r * (segments + 1) + s), c = uint16_t(a + segments + 1);
            // At the poles a whole row of vertices lies in one point, so the triangle with two
            // corners there is left out: 2 * 9 * 13 - 2 * 13 = 208 triangles for the test's
            // sphere.
            if (r != 0)
                m.i.insert(m.i.end(), {a, c, uint16_t(a + 1)});
            if (r != rings - 1)
                m.i.insert(m.i.end(), {uint16_t(a + 1), c, uint16_t(c + 1)});
        }
    return m;
}

// A cone of 48 triangles around one apex plus a ring of quads below: one vertex with far more
// edges than the rest.
Mesh Fan() {
    Mesh m;
    constexpr uint32_t N = 48;
    m.v.push_back({0, 0, 3, 0.5f, 0.5f});
    for (uint32_t ring = 1; ring <= 3; ++ring)
        for (uint32_t s = 0; s < N; ++s) {
            const float phi = 2 * 3.14159265f * float(s) / N, r = float(ring);
            m.v.push_back({r * std::cos(phi), r * std::sin(phi), 3 - r + 0.1f * float(s % 3),
                           0.5f + 0.15f * r * std::cos(phi), 0.5f + 0.15f * r * std::sin(phi)});
        }
    for (uint32_t s = 0; s < N; ++s)
        m.i.insert(m.i.end(), {0, uint16_t(1 + s), uint16_t(1 + (s + 1) % N)});
    for (uint32_t ring = 1; ring < 3; ++ring)
        for (uint32_t s = 0; s < N; ++s) {
            const uint16_t a = uint16_t(1 + (ring - 1) * N + s),
                           b = uint16_t(1 + (ring - 1) * N + (s + 1) % N);
            m.i.insert(m.i.end(), {a, uint16_t(a + N), uint16_t(b + N), a, uint16_t(b + N), b});
        }
    return m;
}

TEST(MeshReduceReference, TheReducerMakesThePlainReducersLists) {
    Mesh seamed;
    Wavy(&seamed, 8, 14, 0, 0, 0.6f);
    // This patch starts at x = 10, where the first one ends, but u jumps there from 1 to 3. The
    // first patch's last column has z up to about 0.25 and this one starts at z = 0, so the gap is
    // below the weld tolerance of 0.1 in some rows only.
    Wavy(&seamed, 8, 14, 10, 3, 0.6f);
    Mesh grid;
    Wavy(&grid, 16, 16, 0, 0, 0.3f);
    Mesh flat;
    // With no height, collapses inside the sheet have position errors of about zero, which makes
    // the order of equal costs count.
    Wavy(&flat, 10, 10, 0, 0, 0);
    const struct {
        const char* name;
        Mesh mesh;
    } meshes[] = {{"grid", grid},
                  {"flat", flat},
                  {"seamed", seamed},
                  {"sphere", Sphere(9, 13)},
                  {"fan", Fan()}};
    const struct {
        const char* name;
        bool texture, pinned, toError;
        // value is the divisor of the triangle count, or the cost limit when toError is set.
        float weight, value;
    } runs[] = {
        {"half", true, false, false, 100, 2},
        {"quarter, pinned", true, true, false, 100, 4},
        {"positions only", false, false, false, 100, 2},
        {"to error", true, false, true, 100, 0.4f},
        {"light rims", true, false, false, 1, 3},
    };
    for (const auto& mesh : meshes)
        for (const auto& run : runs) {
            const Mesh& m = mesh.mesh;
            MeshAdjacency adjacency;
            // Built from the full vertices even for the run on positions only, since adjacency
            // reads just the first three floats of each.
            MeshBuildAdjacency(sizeof(Vertex5), uint32_t(m.v.size()), m.v.data(),
                               uint32_t(m.i.size()), m.i.data(), 0.1f, &adjacency);
            std::vector<uint16_t> pinned;
            for (uint32_t k = 0; run.pinned && k < m.v.size(); k += 7)
                pinned.push_back(uint16_t(k));
            const uint32_t format =
                run.texture ? GR_FVF_POSITION | GR_FVF_TEXCOORD0 : GR_FVF_POSITION;
            // The format without texture coordinates needs vertices of three packed floats, so the
            // positions are copied out.
            std::vector<float> positions;
            for (const Vertex5& p : m.v)
                positions.insert(positions.end(), {p.x, p.y, p.z});
            const void* vertices = run.texture ? static_cast<const void*>(m.v.data())
                                               : static_cast<const void*>(positions.data());
            const uint32_t triangles = uint32_t(m.i.size() / 3);
            const uint32_t target = uint32_t(float(triangles) / run.value);
            TArray<uint16_t> out;
            if (run.toError)
                MeshReduceToError(format, uint32_t(m.v.size()), vertices, uint32_t(m.i.size()),
                                  m.i.data(), uint32_t(pinned.size()), pinned.data(), adjacency,
                                  run.value, run.weight, run.weight, &out);
            else
                MeshReduceToCount(format, uint32_t(m.v.size()), vertices, uint32_t(m.i.size()),
                                  m.i.data(), uint32_t(pinned.size()), pinned.data(), adjacency,
                                  target, run.weight, run.weight, &out);
            CPlainReduce plain(m, run.texture, pinned, adjacency, run.weight);
            const std::vector<uint16_t> expected =
                run.toError ? plain.Run(run.value, ~0u)
                            : plain.Run(INF, triangles > target ? (triangles - target) / 2 : 0);
            // Guards against a match that means nothing because neither reducer removed a
            // triangle.
            EXPECT_LT(expected.size(), m.i.size()) << mesh.name << ", " << run.name;
            EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.end()), expected)
                << mesh.name << ", " << run.name;
        }
}

} // namespace
