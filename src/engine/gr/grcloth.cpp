/*
 * Simulates cloth as points joined by rest-length constraints and writes the result out as render
 * vertices. A cloth is created first, then optionally given a coarser level, constraints,
 * colliders and soft-lock weights, since constraints need their level to exist. An update passes
 * through Due, which holds the simulation to a fixed step, and then Step, which integrates, solves
 * and rebuilds bounds and normals in world space. Fill blends the last two steps using the time
 * left on the step timer and moves the result under the caller's transforms. The enabled switch,
 * writer table, bone array and Fill's work arrays are shared by all cloths.
 */
#include "engine/gr/grcloth.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grfx.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t MAX_TEX_SETS = 4;
// Compared with a squared distance: a root move of (30, 30, 0) gives 1800 and counts as a
// teleport, while (30, 20, 0) gives 1300 and does not.
constexpr float TELEPORT_SQ = 1600; // 40 units
constexpr float EPSILON = 1e-8f;

bool& Enabled() {
    static bool s_enabled = true;
    return s_enabled;
}

// Lives across calls so its storage can be reused. The contents belong to the GrClothUpdate call
// in progress and are refilled by the next one that steps.
TArray<GrMatrix>& BoneScratch() {
    static TArray<GrMatrix> s_bones;
    return s_bones;
}

// Indexed by texture set count minus one, then by side (0 front, 1 back). Entries are null until
// GrClothRegisterWriters runs.
GrClothWriter (&Writers())[MAX_TEX_SETS][2] {
    static GrClothWriter s_writers[MAX_TEX_SETS][2] = {};
    return s_writers;
}

// Emits position, normal and then SETS texture pairs, so a vertex takes 24 + 8 * SETS bytes, the
// same figure GrClothCreate stores in m_stride. With two sets that is ten floats, or 40 bytes. The
// back side differs only in its negated normals; the reversed winding comes from the index buffer.
template <uint32_t SETS, bool BACK>
void WriteVertices(uint8_t* out, uint32_t vertexCount, const float* positions, const float* normals,
                   const float* texCoords) {
    const float sign = BACK ? -1.0f : 1.0f;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        float vertex[6 + 2 * SETS];
        for (int k = 0; k < 3; ++k) {
            vertex[k] = positions[3 * i + k];
            vertex[3 + k] = sign * normals[3 * i + k];
        }
        // Texture coordinates are grouped by vertex, not by set: with two sets, vertex 3 starts at
        // float 12.
        memcpy(vertex + 6, texCoords + 2 * SETS * i, sizeof(float) * 2 * SETS);
        memcpy(out, vertex, sizeof(vertex));
        out += sizeof(vertex);
    }
}

void Point(const GrMatrix& m, const float p[3], float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
}

void Vector(const GrMatrix& m, const float v[3], float out[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * v[0] + m.m[r][1] * v[1] + m.m[r][2] * v[2];
}

// The distance x estimated as (x^2 + r^2) / 2r: p is pushed out to about the radius.
void PushOut(float p[3], const float centre[3], const float v[3], float lengthSq, float r) {
    // The estimate is never below the true distance, so a point never overshoots the radius. With
    // r = 2 and a distance of 1 it is (1 + 4) / 4 = 1.25, the factor is 1.6 and the point lands
    // 1.6 from the centre; later passes bring it closer. A point exactly on the centre has a zero
    // v and stays there.
    const float factor = r / ((lengthSq + r * r) / (2 * r) + EPSILON);
    for (int k = 0; k < 3; ++k)
        p[k] = centre[k] + v[k] * factor;
}

// Moves the points from first up to count out of one collider, whose a and b are given in the
// space of m. Here b is a direction, so only its orientation matters after scaling to unit length.
void ApplyCollider(const GrClothCollider& c, const GrMatrix& m, float* positions, uint32_t first,
                   uint32_t count) {
    float a[3], b[3];
    Point(m, c.a, a);
    Vector(m, c.b, b);
    const float bSq = MathVec3Dot(b, b);
    // The test comes before the type is looked at, so a zero or non-finite b turns off a sphere as
    // well. Writing it as !(bSq > 0) also catches NaN.
    if (!(bSq > 0) || !std::isfinite(bSq))
        return;
    const float scale = MathFastRecipSqrt(bSq);
    for (float& x : b)
        x *= scale;
    // Uses the largest scale of the matrix, so under uneven scaling the collider stays round and
    // takes the widest size.
    const float r = GrMatrixGetMaxScale(&m) * c.radius;
    for (uint32_t i = first; i < count; ++i) {
        float* p = positions + 3 * i;
        const float v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
        if (c.type == GR_CLOTH_CYLINDER) {
            // Distance along the axis from a. Points behind a are left alone and there is no far
            // end, so the cylinder runs on without limit in the direction of b.
            const float t = MathVec3Dot(v, b);
            if (t < 0)
                continue;
            // Removing the part of v along b leaves the offset straight out from the axis. This
            // relies on b having been scaled to unit length.
            const float q[3] = {v[0] - t * b[0], v[1] - t * b[1], v[2] - t * b[2]};
            const float qSq = MathVec3Dot(q, q);
            if (qSq < r * r) {
                const float axis[3] = {a[0] + t * b[0], a[1] + t * b[1], a[2] + t * b[2]};
                PushOut(p, axis, q, qSq, r);
            }
        } else if (c.type == GR_CLOTH_PLANE) {
            // Both points are measured along the plane normal b. With ab = 5 and pb = 3 the point
            // moves 2 along b, just onto the plane; the radius plays no part.
            const float pb = MathVec3Dot(p, b), ab = MathVec3Dot(a, b);
            if (pb < ab)
                for (int k = 0; k < 3; ++k)
                    p[k] += (ab - pb) * b[k];
        } else {
            const float vSq = MathVec3Dot(v, v);
            if (vSq < r * r)
                PushOut(p, a, v, vSq, r);
        }
    }
}

// Makes one relaxation sweep that moves both ends of a constraint by equal and opposite amounts.
// Moves are applied at once, so later constraints see earlier ones and the result depends on their
// order. Locked points are moved too, and Step puts them back after the colliders have run.
void ConstraintPass(const TArray<GrClothConstraint>& constraints, float* positions) {
    for (const GrClothConstraint& c : constraints) {
        float* p0 = positions + 3 * c.index[0];
        float* p1 = positions + 3 * c.index[1];
        const float d[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float l = c.restLength;
        const float f = l * l + MathVec3Dot(d, d);
        // Skips zero or NaN lengths, for which the reciprocals below would have no usable value.
        if (!(f > 0) || !(l > 0))
            continue;
        // Estimates the current length without a square root; it is exact when the points are at
        // rest length. With l = 2 and a true length of 1, f is 5 and the estimate is 1.25.
        const float estimate = f * MathFastRecip(2 * l);
        // This is one over the estimate, capped at 1 so that very short constraints do not get an
        // outsized correction. Continuing with l = 2 and length 1, b is 0.8 and k is 0.5 * 0.8 *
        // (1.25 - 2) = -0.3, so each end moves out by 0.3 and the length becomes 1.6.
        const float b = std::min(1.0f, 2 * l * MathFastRecip(f));
        const float k = 0.5f * b * (estimate - l);
        for (int i = 0; i < 3; ++i) {
            p0[i] += k * d[i];
            p1[i] -= k * d[i];
        }
    }
}

} // namespace

CIGrCloth::CIGrCloth(uint32_t groupCount, const uint32_t* groupTransformCounts,
                     uint32_t tableLength, const uint32_t* table)
    : IGrDynaset(groupCount, groupTransformCounts, tableLength, table) {
    GrMatrixIdentity(&m_rootTransform);
    GrMatrixIdentity(&m_previousRootTransform);
    m_colliders.SetGrowChunk(7);
    m_lodMap.SetGrowChunk(12);
}

// A disabled cloth reports zero indices and zero vertices, while its simulation state is kept.
uint32_t CIGrCloth::GetIndexCount() {
    return Enabled() ? m_ib[m_lodLevel].Count() : 0;
}

uint32_t CIGrCloth::GetVertexCount() {
    return Enabled() ? m_lodVertexCount[m_lodLevel] * (m_doubleSided ? 2 : 1) : 0;
}

// Fills one detail level with its rest shape and no velocity. m_doubleSided and m_numLockedVerts
// must be set beforehand, because they decide the back faces and how many leading points are
// locked. The stride is in bytes and lets the positions sit inside larger vertices.
void CIGrCloth::BuildLevel(uint32_t level, uint32_t count, const float* positions, uint32_t stride,
                           uint32_t indexCount, const uint16_t* indices) {
    GrClothLevel& l = m_cps[level];
    m_lodVertexCount[level] = count;
    l.count = count;
    l.positions.assign(size_t(count) * 3, 0.0f);
    m_ib[level].SetCount(0);
    m_ib[level].Append(indices, indexCount);
    if (m_doubleSided)
        for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
            // Back faces use a second copy of the vertices placed after the first, in reversed
            // order to flip the winding. With 100 vertices, triangle 0, 1, 2 gains the partner
            // 102, 101, 100. Fill writes the back vertices in that same place.
            const uint16_t back[3] = {uint16_t(indices[t + 2] + count),
                                      uint16_t(indices[t + 1] + count),
                                      uint16_t(indices[t] + count)};
            m_ib[level].Append(back, 3);
        }
    for (uint32_t i = 0; i < count; ++i) {
        const float* p = reinterpret_cast<const float*>(
            reinterpret_cast<const uint8_t*>(positions) + size_t(stride) * i);
        memcpy(&l.positions[3 * i], p, 12);
    }
    // Locked points come first in the vertex order, so a prefix is enough. These rest positions
    // are placed afresh in each step and do not drift.
    l.lockedRest.assign(l.positions.begin(), l.positions.begin() + 3 * m_numLockedVerts);
    l.lockedWorld.assign(size_t(m_numLockedVerts) * 3, 0.0f);
    // Equal current and previous positions mean zero velocity. The first Step also reads this
    // array as the unplaced rest shape.
    l.previous = l.positions;
}

// Scales in place and on all levels, so a level that is not in use still has lengths that match
// m_scale when it is switched to.
void CIGrCloth::ScaleRestLengths(float factor) {
    for (GrClothLevel& level : m_cps)
        for (GrClothConstraint& c : level.constraints)
            c.restLength *= factor;
}

void CIGrCloth::ComputeNormals() {
    ASSERTMSG(m_normals.size() == m_normalsPrev.size(), "a.Count() == b.Count()");
    // Keeps the last step's normals for Fill to blend from; the older set is then cleared and
    // rebuilt.
    std::swap(m_normals, m_normalsPrev);
    std::fill(m_normals.begin(), m_normals.end(), 0.0f);
    const GrClothLevel& level = m_cps[m_lodLevel];
    const TArray<uint16_t>& ib = m_ib[m_lodLevel];
    // Back triangles fill the second half of the index buffer and refer to vertices past
    // level.count, which have no simulated positions.
    const uint32_t front = m_doubleSided ? ib.Count() / 2 : ib.Count();
    for (uint32_t t = 0; t + 2 < front; t += 3) {
        const float* p0 = &level.positions[3 * ib[t]];
        const float* p1 = &level.positions[3 * ib[t + 1]];
        const float* p2 = &level.positions[3 * ib[t + 2]];
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // The cross product is left unscaled: its length is twice the triangle's area, so larger
        // triangles weigh more in a vertex's summed normal.
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (uint32_t corner = 0; corner < 3; ++corner)
            for (int k = 0; k < 3; ++k)
                m_normals[3 * ib[t + corner] + k] += n[k];
    }
    if (!(m_flags & GR_CLOTH_NORMALIZE))
        return;
    for (uint32_t i = 0; i < level.count; ++i) {
        float* n = &m_normals[3 * i];
        const float m = MathVec3Dot(n, n);
        // A first guess at one over the square root, made by halving the exponent through the
        // float's bits. For m = 4 it gives 0.5 exactly. For m = 2 it gives 0.75, and the
        // refinement on the next line brings that to about 0.706, against a true 0.7071. A zero
        // normal yields a large but finite y and so stays zero.
        const float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(m)) >> 1);
        const float y = y0 * (1.47f - 0.47f * m * y0 * y0);
        for (int k = 0; k < 3; ++k)
            n[k] *= y;
    }
}

// Uses up dt and tells whether a step is to run now, so it must be called once per update. The
// timer counts down to the next step, and Fill reads what is left of it as the blend position.
bool CIGrCloth::Due(float dt) {
    // A pending reset gets through even with no elapsed time, so a new cloth can be placed while
    // time stands still.
    if (!Enabled() || (dt < EPSILON && !m_resetPending))
        return false;
    m_stepTimer -= dt;
    if (m_stepTimer > 0)
        return false;
    m_stepTimer += GR_CLOTH_STEP;
    // At most one step runs per call. Time owed beyond that is dropped, so a long frame does not
    // set off a run of catch-up steps.
    if (m_stepTimer < 0)
        m_stepTimer = 0;
    return true;
}

// Advances the current level by one fixed step in world space. t holds the group transforms
// indexed by m_vertGroups, and the first vertex's group serves as the root. Placement, teleport
// and scale are settled before integration, because each changes what counts as motion or rest
// length.
void CIGrCloth::Step(uint32_t rigidness, const GrMatrix* t, const GrMatrix* bones,
                     uint32_t boneCount, const float acceleration[3], float inertia) {
    if (inertia == 0)
        inertia = EPSILON;
    ASSERT(m_vertGroups.Count());
    const GrMatrix& r = t[m_vertGroups[0]];
    GrClothLevel& level = m_cps[m_lodLevel];
    float* p = level.positions.data();
    bool reset = false;
    // First step: the rest shape goes through the root into both position arrays, which gives it a
    // place in the world without any velocity.
    if (m_resetPending) {
        m_rootTransform = m_previousRootTransform = r;
        m_scale = GrMatrixGetMaxScale(&r);
        if (m_scale != 1)
            ScaleRestLengths(m_scale);
        for (uint32_t i = 0; i < level.count; ++i) {
            float placed[3];
            Point(r, &level.previous[3 * i], placed);
            memcpy(&level.previous[3 * i], placed, 12);
            memcpy(p + 3 * i, placed, 12);
        }
        m_resetPending = 0;
        reset = true;
    }
    const float d[3] = {r.m[0][3] - m_rootTransform.m[0][3], r.m[1][3] - m_rootTransform.m[1][3],
                        r.m[2][3] - m_rootTransform.m[2][3]};
    // The whole cloth is carried along with a jumping root and its velocity is cleared. Otherwise
    // the jump would act as a huge pull in this step.
    if (MathVec3Dot(d, d) > TELEPORT_SQ) {
        for (uint32_t i = 0; i < 3 * level.count; ++i)
            p[i] += d[i % 3];
        level.previous = level.positions;
        p = level.positions.data();
        reset = true;
    }
    // Must come before m_rootTransform is overwritten. After a reset both transforms are equal, so
    // neither the drag below nor the blend in Fill sees any root motion.
    m_previousRootTransform = reset ? r : m_rootTransform;
    m_rootTransform = r;
    const float s = GrMatrixGetMaxScale(&r);
    if (std::fabs(s - m_scale) > EPSILON && m_scale != 0) {
        // Rest lengths already include m_scale, so only the ratio is applied: going from scale 2
        // to 3 multiplies them by 1.5.
        ScaleRestLengths(s / m_scale);
        m_scale = s;
    }
    float a[3] = {acceleration[0], acceleration[1], acceleration[2]};
    const float v[3] = {m_rootTransform.m[0][3] - m_previousRootTransform.m[0][3],
                        m_rootTransform.m[1][3] - m_previousRootTransform.m[1][3],
                        m_rootTransform.m[2][3] - m_previousRootTransform.m[2][3]};
    const float vSq = MathVec3Dot(v, v);
    // Root motion pushes the free points the opposite way, making the cloth trail behind; a larger
    // inertia weakens this. Zero, non-finite and reset motion add nothing.
    if (vSq > 0 && std::isfinite(vSq) && MathFastSqrt(vSq) > EPSILON && !reset)
        for (int k = 0; k < 3; ++k)
            a[k] -= v[k] * 30 / inertia;
    const float stepSq = GR_CLOTH_STEP * GR_CLOTH_STEP;
    // Velocity is implied by the last two positions: with 9 before, 10 now and no acceleration,
    // the next value is 11. The result overwrites the older array, and the swap below then makes
    // it the current one.
    for (uint32_t i = 0; i < 3 * level.count; ++i)
        level.previous[i] = 2 * p[i] - level.previous[i] + a[i % 3] * stepSq;
    std::swap(level.positions, level.previous);
    // The swap exchanged the buffers, so the old pointer now leads to the previous positions.
    p = level.positions.data();
    ASSERTMSG(m_vertGroups.Count() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    for (uint32_t i = 0; i < m_numLockedVerts; ++i)
        Point(t[m_vertGroups[i]], &level.lockedRest[3 * i], &level.lockedWorld[3 * i]);
    // More passes make the cloth stiffer. Colliders run after the constraints and skip locked
    // points; the locked positions are written last so that a pass ends with them exact. With zero
    // passes none of the three is applied.
    for (uint32_t pass = 0; pass < rigidness; ++pass) {
        ConstraintPass(level.constraints, p);
        // Bones from content past the model's transforms are skipped.
        for (const GrClothCollider& c : m_colliders)
            if (c.bone < boneCount)
                ApplyCollider(c, bones[c.bone], p, m_numLockedVerts, level.count);
        std::copy(level.lockedWorld.begin(), level.lockedWorld.end(), level.positions.begin());
    }
    // Without this, the distance the solver moved the points would turn into velocity in the next
    // step.
    if (reset)
        level.previous = level.positions;
    // Every corner of the world box goes through the root, so a turned root keeps it whole.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < 3 * level.count; ++i) {
        lo[i % 3] = std::min(lo[i % 3], p[i]);
        hi[i % 3] = std::max(hi[i % 3], p[i]);
    }
    // With no vertices the box would still hold infinities, so the old bound is kept.
    if (level.count) {
        float boxMin[3] = {INFINITY, INFINITY, INFINITY};
        float boxMax[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t corner = 0; corner < 8; ++corner) {
            // Each bit of the corner number picks one axis: corner 5 is high x, low y, high z.
            const float c[3] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                                corner & 4 ? hi[2] : lo[2]};
            float local[3];
            GrMatrixInverseTransformPoint(&m_rootTransform, local, c);
            for (int k = 0; k < 3; ++k) {
                boxMin[k] = std::min(boxMin[k], local[k]);
                boxMax[k] = std::max(boxMax[k], local[k]);
            }
        }
        SetBoundFromBox(boxMin, boxMax);
    }
    ComputeNormals();
}

// Writes the current level in the caller's vertex format. Locked points are skinned directly from
// the caller's transforms, while free ones are blended between the last two steps and then
// re-rooted. The counts must match what GetVertexCount and GetIndexCount report for the enabled
// cloth.
uint32_t CIGrCloth::Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                         uint16_t* indices, const GrMatrix* transforms, const GrMatrix*,
                         uint32_t* transformed, uint32_t) {
    const GrClothLevel& level = m_cps[m_lodLevel];
    const uint32_t verts = level.count;
    ASSERTMSG(format == m_fvf, "vertexFvf == m_fvf");
    ASSERTMSG(indexCount == m_ib[m_lodLevel].Count(), "indexCount == m_ib[m_lodLevel].Count()");
    ASSERTMSG(3 * verts <= m_restPositions.size(), "verts <= m_restPositions.Count()");
    ASSERTMSG(vertexCount == verts * (m_doubleSided ? 2 : 1), "vertexCount");
    *transformed = 1;
    // Blend position between the last two steps: a timer of 0 gives 1, the newest state, and 1/60
    // gives 0.5.
    const float u = 1 - m_stepTimer * 30;
    GrMatrix l;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            l.m[r][c] = m_previousRootTransform.m[r][c] +
                        u * (m_rootTransform.m[r][c] - m_previousRootTransform.m[r][c]);
    l.flags = m_previousRootTransform.flags | m_rootTransform.flags;
    // The inverse of the blended root takes simulated world points back to root space, and
    // transforms[0] then places them. The cloth so follows the transform being drawn and not the
    // one last simulated.
    GrMatrixInvert(&l);
    GrMatrix k;
    GrMatrixMultiply(&k, &transforms[0], &l);
    // Shared by all cloths and overwritten by each call, so two calls must not overlap.
    static std::vector<float> s_positions, s_normals;
    s_positions.resize(3 * size_t(verts));
    s_normals.resize(3 * size_t(verts));
    ASSERTMSG(m_vertGroups.Count() >= m_numLockedVerts, "m_vertGroups.Count() >= m_numLockedVerts");
    for (uint32_t i = 0; i < verts; ++i) {
        float* out = &s_positions[3 * i];
        if (i < m_numLockedVerts) {
            // Rest positions are stored for the full level. They also serve the coarse one because
            // its vertices are the leading ones of the full set.
            Point(transforms[m_vertGroups[i]], &m_restPositions[3 * i], out);
            continue;
        }
        float blended[3];
        for (int c = 0; c < 3; ++c)
            blended[c] = level.previous[3 * i + c] +
                         u * (level.positions[3 * i + c] - level.previous[3 * i + c]);
        Point(k, blended, out);
        if (m_flags & GR_CLOTH_SOFT_LOCK) {
            float skinned[3];
            Point(transforms[m_vertGroups[i]], &m_restPositions[3 * i], skinned);
            // Weights start at the first free vertex. A weight of 0 keeps the simulated point and
            // 1 gives the skinned one. This needs a group entry and a weight for every free
            // vertex.
            const float w = m_softLock[i - m_numLockedVerts];
            for (int c = 0; c < 3; ++c)
                out[c] += w * (skinned[c] - out[c]);
        }
    }
    for (uint32_t i = 0; i < verts; ++i) {
        float n[3];
        for (int c = 0; c < 3; ++c)
            n[c] = m_lodLevel ? m_normals[3 * i + c]
                              : m_normalsPrev[3 * i + c] +
                                    u * (m_normals[3 * i + c] - m_normalsPrev[3 * i + c]);
        Vector(k, n, &s_normals[3 * i]);
    }
    GrClothWriter front = GrClothFindWriter(m_texSetCount, 0);
    ASSERTMSG(front, "output");
    uint8_t* out = static_cast<uint8_t*>(vertices);
    front(out, verts, s_positions.data(), s_normals.data(), m_texCoords.data());
    if (m_doubleSided)
        GrClothFindWriter(m_texSetCount, 1)(out + size_t(m_stride) * verts, verts,
                                            s_positions.data(), s_normals.data(),
                                            m_texCoords.data());
    if (indices && indexCount)
        memcpy(indices, m_ib[m_lodLevel].Ptr(), size_t(indexCount) * 2);
    return 0;
}

void GrClothRegisterWriters() {
    auto& writers = Writers();
    // The first entry marks the table as filled, which makes repeated calls harmless.
    if (writers[0][0])
        return;
    writers[0][0] = WriteVertices<1, false>;
    writers[0][1] = WriteVertices<1, true>;
    writers[1][0] = WriteVertices<2, false>;
    writers[1][1] = WriteVertices<2, true>;
    writers[2][0] = WriteVertices<3, false>;
    writers[2][1] = WriteVertices<3, true>;
    writers[3][0] = WriteVertices<4, false>;
    writers[3][1] = WriteVertices<4, true>;
}

// Returns null for zero or more than four texture sets, and for any count before registration.
// GrClothCreate refuses such counts and registers the writers itself.
GrClothWriter GrClothFindWriter(uint32_t texSetCount, uint32_t back) {
    if (!texSetCount || texSetCount > MAX_TEX_SETS)
        return nullptr;
    return Writers()[texSetCount - 1][back ? 1 : 0];
}

// Checks all counts and indices before building anything, and on a refusal logs the reason and
// returns null. Input vertices hold a position followed by the texture pairs, with no normal;
// those are computed by the steps. Null vertexGroups puts all entries in group 0.
HGrCloth GrClothCreate(uint32_t texSetCount, uint32_t vertexCount, const void* vertices,
                       uint32_t indexCount, const uint16_t* indices, uint32_t lockCount,
                       const uint32_t* vertexGroups, uint32_t groupCount,
                       const uint32_t* groupTransformCounts, uint32_t transformCount,
                       const uint32_t* transforms, uint32_t flags) {
    ASSERT(PropIsInteractive());
    const uint32_t sides = (flags & GR_CLOTH_DOUBLE_SIDED) ? 2 : 1;
    // A soft lock skins the free vertices too, so every vertex then needs a group. At least one
    // entry is required, because Step takes its root from the first.
    const uint32_t groupEntries = (flags & GR_CLOTH_SOFT_LOCK) ? vertexCount : lockCount;
    const char* problem = nullptr;
    if (!texSetCount || texSetCount > MAX_TEX_SETS)
        problem = "texture sets";
    else if (!vertexCount || uint64_t(vertexCount) * sides > GR_FX_MAX_VERTICES)
        problem = "vertex count";
    else if (lockCount > vertexCount || !groupEntries || indexCount % 3)
        problem = "lock count";
    else if (!groupCount)
        problem = "groups";
    for (uint32_t i = 0; !problem && i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            problem = "indices";
    for (uint32_t i = 0; !problem && vertexGroups && i < groupEntries; ++i)
        if (vertexGroups[i] >= groupCount)
            problem = "groups";
    if (problem) {
        LogMsgA(2, "Cloth refused: bad %s (%u vertices, %u locked, %u texture sets)", problem,
                vertexCount, lockCount, texSetCount);
        return nullptr;
    }
    GrClothRegisterWriters();
    CIGrCloth* cloth = new CIGrCloth(groupCount, groupTransformCounts, transformCount, transforms);
    cloth->m_flags = flags;
    cloth->m_doubleSided = sides == 2;
    cloth->m_texSetCount = texSetCount;
    cloth->m_fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texSetCount);
    cloth->m_stride = 24 + 8 * texSetCount;
    cloth->m_numLockedVerts = lockCount;
    const uint32_t inStride = 12 + 8 * texSetCount;
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    cloth->m_restPositions.resize(3 * size_t(vertexCount));
    cloth->m_texCoords.resize(2 * size_t(texSetCount) * vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        memcpy(&cloth->m_restPositions[3 * i], bytes + size_t(inStride) * i, 12);
        memcpy(&cloth->m_texCoords[2 * texSetCount * i], bytes + size_t(inStride) * i + 12,
               8 * texSetCount);
    }
    cloth->m_normals.assign(3 * size_t(vertexCount), 0.0f);
    cloth->m_normalsPrev.assign(3 * size_t(vertexCount), 0.0f);
    for (uint32_t i = 0; i < groupEntries; ++i)
        cloth->m_vertGroups.Add(vertexGroups ? vertexGroups[i] : 0);
    // Comes after the fields above because BuildLevel reads the side and lock settings.
    cloth->BuildLevel(0, vertexCount, reinterpret_cast<const float*>(vertices), inStride,
                      indexCount, indices);
    return HandleCreate(cloth, "HGrCloth", GR_KEY_GEOMETRY);
}

CIGrCloth* IGrClothFromHandle(HGrCloth cloth) {
    return static_cast<CIGrCloth*>(IGrIdObjectFromHandle(cloth, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

void GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count,
                           const uint16_t (*pairs)[2], const float* restLengths) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    if (level >= ptr->m_numLodLevels) {
        LogMsgA(2, "Cloth constraints refused: level %u", level);
        return;
    }
    // All pairs are checked before the old list is cleared, so a refused call leaves the
    // constraints as they were.
    GrClothLevel& l = ptr->m_cps[level];
    for (uint32_t i = 0; i < count; ++i) {
        if (pairs[i][0] >= l.count || pairs[i][1] >= l.count) {
            LogMsgA(2, "Cloth constraints refused: %u - %u in %u vertices", pairs[i][0],
                    pairs[i][1], l.count);
            return;
        }
    }
    l.constraints.SetCount(0);
    for (uint32_t i = 0; i < count; ++i)
        l.constraints.Add({{pairs[i][0], pairs[i][1]}, restLengths[i]});
    // A fixed order by vertex pair makes the order-dependent solver independent of how the caller
    // listed the pairs.
    std::sort(l.constraints.begin(), l.constraints.end(),
              [](const GrClothConstraint& a, const GrClothConstraint& b) {
                  return a.index[0] != b.index[0] ? a.index[0] < b.index[0]
                                                  : a.index[1] < b.index[1];
              });
}

// Adds the one coarse level, made of the first vertexCount vertices of the full one. The weights
// and vertices arrays hold an entry for each vertex left out, starting at vertexCount. The shape
// is taken from level 0's current positions, which are the rest shape until the first step, so add
// the level before then.
void GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount,
                   const uint16_t* indices, const float (*weights)[3],
                   const uint16_t (*vertices)[3]) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    const uint32_t full = ptr->m_cps[0].count;
    bool bad = vertexCount < ptr->m_numLockedVerts || vertexCount > full ||
               ptr->m_numLodLevels != 1 || !vertexCount || indexCount % 3;
    for (uint32_t i = 0; !bad && i < indexCount; ++i)
        bad = indices[i] >= vertexCount;
    // Once the earlier checks pass, the subtraction cannot wrap. Sources must lie in the coarse
    // level, the only one with live positions when GrClothSetLod rebuilds the rest.
    for (uint32_t i = 0; !bad && i < full - vertexCount; ++i)
        for (int k = 0; k < 3; ++k)
            bad = bad || vertices[i][k] >= vertexCount;
    if (bad) {
        LogMsgA(2, "Cloth level refused: %u of %u vertices", vertexCount, full);
        return;
    }
    ptr->BuildLevel(1, vertexCount, ptr->m_cps[0].positions.data(), 12, indexCount, indices);
    ptr->m_lodMap.SetCount(0);
    for (uint32_t i = 0; i < full - vertexCount; ++i)
        ptr->m_lodMap.Add({{weights[i][0], weights[i][1], weights[i][2]},
                           {vertices[i][0], vertices[i][1], vertices[i][2]}});
    ptr->m_numLodLevels = 2;
}

void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t bone, const float a[3],
                        const float b[3], float radius) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    // ApplyCollider handles anything that is neither a cylinder nor a plane as a sphere, so
    // unknown types are stopped here. The bone is not checked, as Step skips those out of range.
    if (type > GR_CLOTH_SPHERE) {
        LogMsgA(2, "Cloth collider refused: type %u", type);
        return;
    }
    GrClothCollider c = {type, bone, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, radius};
    ptr->m_colliders.Add(c);
}

void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    const uint32_t free = ptr->m_cps[0].count - ptr->m_numLockedVerts;
    // Needs one weight per free vertex and a group for every vertex, which a cloth created with
    // GR_CLOTH_SOFT_LOCK has.
    if (count != free || ptr->m_vertGroups.Count() < ptr->m_cps[0].count) {
        LogMsgA(2, "Cloth soft lock refused: %u weights for %u free vertices", count, free);
        return;
    }
    ptr->m_softLock.assign(weights, weights + count);
    ptr->m_flags |= GR_CLOTH_SOFT_LOCK;
}

// Switches levels while keeping the motion: current and previous positions are both carried over.
// A level past the last is clamped, so asking for 5 with two levels gives 1.
void GrClothSetLod(HGrCloth cloth, uint32_t level) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    level = std::min(level, ptr->m_numLodLevels - 1);
    if (level == ptr->m_lodLevel)
        return;
    // Makes the next update with elapsed time run a step, which also refills the normals cleared
    // below.
    ptr->m_stepTimer = 0;
    GrClothLevel& from = ptr->m_cps[ptr->m_lodLevel];
    GrClothLevel& to = ptr->m_cps[level];
    ptr->m_normals.assign(3 * size_t(to.count), 0.0f);
    ptr->m_normalsPrev.assign(3 * size_t(to.count), 0.0f);
    const uint32_t shared = 3 * std::min(from.count, to.count);
    std::copy(from.positions.begin(), from.positions.begin() + shared, to.positions.begin());
    std::copy(from.previous.begin(), from.previous.begin() + shared, to.previous.begin());
    if (level == 0) {
        ASSERTMSG(ptr->m_lodLevel == 1, "newLod == 0 && m_lodLevel == 1");
        // Vertices missing from the coarse level are rebuilt from three of its points. Weights
        // 0.5, 0.5 and 0 on coordinates 2, 4 and 9 give 3. Treating the previous positions alike
        // gives them a matching velocity.
        for (uint32_t i = from.count; i < to.count; ++i) {
            const GrClothLodMap& map = ptr->m_lodMap[i - from.count];
            for (std::vector<float>* array : {&to.positions, &to.previous}) {
                const std::vector<float>& source =
                    array == &to.positions ? from.positions : from.previous;
                for (int c = 0; c < 3; ++c)
                    (*array)[3 * i + c] = map.weight[0] * source[3 * map.vertex[0] + c] +
                                          map.weight[1] * source[3 * map.vertex[1] + c] +
                                          map.weight[2] * source[3 * map.vertex[2] + c];
            }
        }
    }
    ptr->m_lodLevel = level;
}

void GrClothSetEnabled(uint32_t on) {
    Enabled() = on != 0;
}

// Steps with transforms supplied directly by the caller, which must cover the cloth's groups and
// boneCount bones.
void IGrClothUpdate(HGrCloth cloth, float seconds, uint32_t rigidness, uint32_t modelDebugId,
                    const GrMatrix* groupTransforms, const GrMatrix* bones, uint32_t boneCount,
                    const float acceleration[3], float inertia) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    if (!ptr->Due(seconds))
        return;
    ptr->m_modelDebugId = modelDebugId;
    ptr->Step(rigidness, groupTransforms, bones, boneCount, acceleration, inertia);
}

void GrClothUpdate(HGrCloth cloth, float seconds, uint32_t rigidness, HGrModel model,
                   uint32_t submodel, const float acceleration[3], float inertia) {
    CIGrCloth* ptr = IGrClothFromHandle(cloth);
    CIGrModel* modelPtr = IGrModelFromHandle(model);
    // Which submodel wears the cloth comes from the model file.
    if (submodel >= modelPtr->m_submodel.Count()) {
        LogMsgA(2, "Cloth update refused: submodel %u of %u", submodel,
                modelPtr->m_submodel.Count());
        return;
    }
    uint32_t groups = 0;
    GrMatrix* groupTransforms = nullptr;
    IGrModelGetSubmodelTransforms(modelPtr, submodel, &groups, &groupTransforms);
    // Vertex groups were checked against the cloth's own group count, so this keeps Step's lookups
    // inside the submodel's array. A refused update leaves the timer untouched.
    if (groups < ptr->m_groupCount) {
        LogMsgA(2, "Cloth update refused: %u groups on submodel %u, the cloth places %u", groups,
                submodel, ptr->m_groupCount);
        return;
    }
    // Asked before the bones are gathered, so that updates without a step skip the copying.
    if (!ptr->Due(seconds))
        return;
    // The colliders' bones are the model's world transforms.
    TArray<GrMatrix>& bones = BoneScratch();
    const uint32_t boneCount = modelPtr->m_worldToCombined.Count();
    bones.SetCount(boneCount);
    for (uint32_t i = 0; i < boneCount; ++i)
        bones[i] = *IGrModelGetTransformSlot(modelPtr, i);
    ptr->m_modelDebugId = IGrModelGetDebugId(modelPtr);
    ptr->Step(rigidness, groupTransforms, bones.Ptr(), boneCount, acceleration, inertia);
}
