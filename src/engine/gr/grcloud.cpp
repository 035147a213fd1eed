/*
 * Simulates particle clouds and writes them out as camera-facing triangles or quads. GrCloudUpdate
 * first moves the particles that exist, then lets the enabled emitters add new ones, and last
 * refits the bound; Emit moves a newborn itself, for the part of the step it has lived. Fill later
 * reads the particle array and looks up colour and size by age in two tables that share one sample
 * rate. The set-up functions check their input, and a refused call is logged and leaves the cloud
 * as it was. The maximum lifetime fixed at creation sizes the tables and the storage set aside for
 * particles.
 */
#include "engine/gr/grcloud.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grperf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr float BOUND_LIMIT = 1000000.0f;
constexpr uint32_t MAX_SAMPLES = 256;
// Limits what GrCloudAddEmitter sets aside for an emitter, not how many of its particles may live.
constexpr uint32_t MAX_RESERVE_PER_EMITTER = 128;
constexpr uint32_t DEPTH_SORT_FLAGS = 0x20000 | 0x40000 | 0x80000;
constexpr uint32_t PARTICLE_CHUNK = 4;

// Written straight into the caller's buffer, so the field order and size must match
// GR_FX_VERTEX_FVF, which Fill asserts.
struct CloudVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

float Dot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Positive in front of the plane, zero on it and negative behind. It is a true distance for a unit
// normal, but the ratio of two such values holds for other lengths too.
float PlaneSide(const float plane[4], const float p[3]) {
    return Dot3(plane, p) + plane[3];
}

// x -= scale (n . x) n
void RemoveAlong(float x[3], const float n[3], float scale) {
    // With a unit normal, scale 1 leaves the part along the plane and scale 2 mirrors: for n = (0,
    // 1, 0), (1, -3, 0) becomes (1, 0, 0) or (1, 3, 0).
    const float d = scale * Dot3(n, x);
    for (int k = 0; k < 3; ++k)
        x[k] -= d * n[k];
}

// Also false when either end is NaN, so such a range is refused by the callers.
bool InOrder(GrRange range) {
    return range.min <= range.max;
}

// A range with both minimum and span zero switches its feature off. A range from -1 to 1 has
// minimum -1 and span 2, and counts as set.
bool IsSet(float min, float span) {
    return min != 0 || span != 0;
}

// The box must already hold a point: because of the else, the first point put into an inverted box
// would set the minimum alone. Integrate sees to this by seeding the box from particle 0.
void Extend(float boxMin[3], float boxMax[3], const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        if (p[k] < boxMin[k])
            boxMin[k] = p[k];
        else if (p[k] > boxMax[k])
            boxMax[k] = p[k];
    }
}

// One cubic Hermite segment per axis: from p0 with tangent t0 to p1 with tangent t1.
struct Hermite {
    // Row i holds the factors of u to the power i. At u = 0 the sum is p0 with slope t0, at u = 1
    // it is p1 with slope t1. The slopes are per unit of u and not per second, which is why Emit
    // multiplies velocities by dt.
    float c[4][3];
    Hermite(const float p0[3], const float p1[3], const float t0[3], const float t1[3]) {
        for (int k = 0; k < 3; ++k) {
            c[0][k] = p0[k];
            c[1][k] = t0[k];
            c[2][k] = 3 * p1[k] - 3 * p0[k] - 2 * t0[k] - t1[k];
            c[3][k] = 2 * p0[k] - 2 * p1[k] + t0[k] + t1[k];
        }
    }
    void At(float u, float out[3]) const {
        for (int k = 0; k < 3; ++k)
            out[k] = ((c[3][k] * u + c[2][k]) * u + c[1][k]) * u + c[0][k];
    }
    void Tangent(float u, float out[3]) const {
        for (int k = 0; k < 3; ++k)
            out[k] = (3 * c[3][k] * u + 2 * c[2][k]) * u + c[1][k];
    }
};

// Positions and normals of the model vertices one emission is born on.
std::vector<float>& ModelScratch() {
    // One list shared by all clouds. Its contents hold until the next GatherModelVertices, so an
    // emission must finish with them before another one starts.
    static std::vector<float> s_vertices;
    return s_vertices;
}

constexpr uint32_t MODEL_VERTEX_FVF = GR_FVF_POSITION | GR_FVF_NORMAL;

// Converts the vertices of a random submodel of the emitter's model, placed by its combined
// matrices, into the scratch list; their count, 0 when that submodel draws no geoset.
uint32_t GatherModelVertices(const GrCloudEmitter& e) {
    // The remainder needs a list that is not empty; GrCloudSetEmitterModel refuses to attach a
    // model without submodels.
    const uint32_t pick = e.submodels[uint32_t(GrFxRand()) % e.submodels.Count()];
    if (pick >= e.model->m_submodel.Count())
        return 0;
    uint32_t groups = 0;
    GrMatrix* matrices = nullptr;
    IGrModelGetSubmodelTransforms(e.model, pick, &groups, &matrices);
    const IGrIdObject* geometry = IGrModelGetSubmodelGeometry(e.model, pick);
    if (!geometry || geometry->m_type != DDI_ID_GEOSET)
        return 0;
    uint32_t count = 0, format = 0;
    const void* vertices = nullptr;
    DdiGeosetGetVertices(geometry->m_id, &count, &vertices, &format);
    std::vector<float>& scratch = ModelScratch();
    // Six floats a vertex, position and then normal, which is the stride Emit uses to pick one.
    scratch.resize(size_t(count) * 6);
    if (count)
        DdiVertexConvert(scratch.data(), MODEL_VERTEX_FVF, vertices, format, count, matrices);
    return count;
}

// Aims at 60 samples a second, with the last one at the maximum lifetime. 2 s give 121 samples at
// 60 a second; 10 s would need 601, so they get 256 at 255 / 10 = 25.5 a second. The lifetime must
// be above zero, as GrCloudCreate ensures.
uint32_t SampleCount(float maxLifetime, float* samplesPerSecond) {
    const uint32_t n = std::min(MAX_SAMPLES, uint32_t(std::floor(60 * maxLifetime)) + 1);
    *samplesPerSecond = float(n - 1) / maxLifetime;
    return n;
}

} // namespace

CIGrCloud::CIGrCloud(uint32_t transformIndex) : IGrDynaset(transformIndex) {
    m_emitters.SetGrowChunk(1);
    m_particleArray.SetGrowChunk(PARTICLE_CHUNK);
    // Keeps the table from being empty before a ramp is set: Fill clamps to Count() - 1 and
    // GrCloudSetScaleRamp reads entry 0.
    m_colorTable.Add(0xFFFFFFFF);
}

// Gives back the references taken by GrCloudSetEmitterModel and GrCloudCreate. The flipbook is
// owned outright.
CIGrCloud::~CIGrCloud() {
    ReleaseEmitterModels();
    if (m_rebirthCloud)
        m_rebirthCloud->Release();
    delete m_flipbook;
}

// The pointer is cleared after the release, so a second pass over the same emitters releases
// nothing twice.
void CIGrCloud::ReleaseEmitterModels() {
    for (GrCloudEmitter& e : m_emitters) {
        if (e.model)
            e.model->Release();
        e.model = nullptr;
    }
}

// A quad is four shared vertices and six indices, a triangle three vertices without indices: 100
// particles take 400 and 600, or 300 and 0.
uint32_t CIGrCloud::GetIndexCount() {
    return (m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() : 0;
}

uint32_t CIGrCloud::GetVertexCount() {
    return ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 : 3) * m_particleArray.Count();
}

// Returns false when the particle must die. The obstacles are handled in turn, and a later one
// tests the position left by the earlier ones against the same starting point.
bool CIGrCloud::ResolveObstacles(GrCloudParticle* p, const float oldPosition[3],
                                 const float oldVelocity[3], float dt) {
    float vOld[3];
    // A copy, because a hit changes the starting velocity that the next obstacle interpolates
    // from.
    memcpy(vOld, oldVelocity, sizeof(vOld));
    for (unsigned i = 0; i < m_obstacles.Count(); ++i) {
        const GrCloudObstacle& obstacle = m_obstacles[i];
        const float* n = obstacle.plane;
        const float dNew = PlaneSide(n, p->position), dOld = PlaneSide(n, oldPosition);
        // A hit is a move from in front of the plane to on or behind it within this step. A
        // particle that started on or behind the plane passes freely.
        if (!(dNew <= 0 && dOld > 0))
            continue;
        if (obstacle.type == GR_CLOUD_OBSTACLE_KILL)
            return false;
        // The part of the step before the hit: from 3 in front to 1 behind it is 3 / 4 = 0.75. The
        // divisor is above zero because dOld is and dNew is not. Position and velocity are then
        // taken back to that moment.
        const float s = dOld / (dOld - dNew);
        for (int k = 0; k < 3; ++k) {
            p->position[k] = oldPosition[k] + s * (p->position[k] - oldPosition[k]);
            p->velocity[k] = vOld[k] + s * (p->velocity[k] - vOld[k]);
        }
        const float ahead[3] = {p->position[0] + p->velocity[0], p->position[1] + p->velocity[1],
                                p->position[2] + p->velocity[2]};
        if (PlaneSide(n, ahead) > 0) {
            RemoveAlong(p->velocity, n, 1);
            RemoveAlong(vOld, n, 1);
            RemoveAlong(p->acceleration, n, 1);
        }
        // Left at rest on the plane with its acceleration gone, so the particle stays there for
        // the rest of its life; the remaining obstacles are still tested.
        if (obstacle.type == GR_CLOUD_OBSTACLE_STOP) {
            std::fill(p->velocity, p->velocity + 3, 0.0f);
            std::fill(vOld, vOld + 3, 0.0f);
            std::fill(p->acceleration, p->acceleration + 3, 0.0f);
            continue;
        }
        if (obstacle.type == GR_CLOUD_OBSTACLE_REFLECT) {
            RemoveAlong(p->velocity, n, 2);
            RemoveAlong(vOld, n, 2);
        }
        // The factor is the share of speed lost, so 0.25 keeps three quarters. The particle then
        // travels for what is left of the step: with s = 0.75 and dt = 0.04 that is 0.01 s.
        for (int k = 0; k < 3; ++k) {
            p->velocity[k] -= p->velocity[k] * obstacle.factor;
            vOld[k] -= vOld[k] * obstacle.factor;
            p->position[k] += p->velocity[k] * dt * (1 - s);
        }
    }
    return true;
}

// Moves the particles from startIndex to the end by dt and removes the dead. GrCloudUpdate passes
// 0 for the whole array, Emit the index of a newborn.
void CIGrCloud::Integrate(float dt, uint32_t startIndex, float boxMin[3], float boxMax[3]) {
    TArray<GrCloudParticle>& particles = m_particleArray;
    // Index 0 restarts the box at the first particle's position. A newborn that is the first in
    // the array takes this path too, so a cloud that was empty still gets a proper box.
    if (!startIndex && particles.Count()) {
        memcpy(boxMin, particles[0].position, 12);
        memcpy(boxMax, particles[0].position, 12);
    }
    // Runs backwards because a dead particle is replaced by the last one. That one has been
    // handled already, so it is neither skipped nor moved twice.
    for (uint32_t i = particles.Count(); i-- > startIndex;) {
        GrCloudParticle& p = particles[i];
        p.age += dt;
        bool alive = !(p.lifetime < p.age);
        if (alive) {
            float oldPosition[3], oldVelocity[3];
            memcpy(oldPosition, p.position, 12);
            memcpy(oldVelocity, p.velocity, 12);
            for (int k = 0; k < 3; ++k) {
                // u is the change in velocity over dt, and the position moves by the mean of old
                // and new velocity. With v = 2, no acceleration, drag 0.5 and dt = 0.1, u is -0.1,
                // the move is 0.1 * 1.95 = 0.195 and v becomes 1.9.
                const float u = dt * (p.acceleration[k] - m_drag * p.velocity[k]);
                p.position[k] += dt * (p.velocity[k] + u / 2);
                p.velocity[k] += u;
            }
            alive = !m_obstacles.Count() || ResolveObstacles(&p, oldPosition, oldVelocity, dt);
        }
        if (!alive) {
            // Fills the gap with the last particle and shortens the array, which does not keep the
            // order.
            particles[i] = particles[particles.Count() - 1];
            particles.SetCount(particles.Count() - 1);
            continue;
        }
        Extend(boxMin, boxMax, p.position);
    }
}

// Appends one particle of age 0. Its velocity is the emitter's own plus the parts that are
// switched on: a share of the emitter's motion, a push along the offset and a random vector.
void CIGrCloud::Birth(GrCloudEmitter* e, const float position[3], const float offset[3],
                      const float tangent[3], float dt) {
    GrCloudParticle p = {};
    memcpy(p.velocity, e->velocity, 12);
    for (int k = 0; k < 3; ++k)
        p.position[k] = position[k] + offset[k];
    // The tangent is movement per unit of the path parameter, so dividing by dt gives speed: 0.5
    // over a step of 0.1 s is 5 a second, and a factor of 1 passes on all of it.
    if (IsSet(e->inheritMin, e->inheritSpan)) {
        const float f = GrFxDraw(e->inheritMin, e->inheritSpan);
        for (int k = 0; k < 3; ++k)
            p.velocity[k] += f * tangent[k] / dt;
    }
    // The factor multiplies the offset and not its direction, so a particle born farther out
    // leaves faster: 3 at a distance of 2 adds 6. Without an offset it adds nothing.
    if (IsSet(e->radialMin, e->radialSpan)) {
        const float f = GrFxDraw(e->radialMin, e->radialSpan);
        for (int k = 0; k < 3; ++k)
            p.velocity[k] += f * offset[k];
    }
    if (IsSet(e->randomMin, e->randomSpan)) {
        float v[3];
        GrFxRandomVector(v, e->randomMin, e->randomSpan);
        for (int k = 0; k < 3; ++k)
            p.velocity[k] += v[k];
    }
    // GrCloudAddEmitter takes only masses above zero, so the division holds.
    p.inverseMass = 1 / GrFxDraw(e->massMin, e->massSpan);
    p.lifetime = GrFxDraw(m_lifetimeMin, m_lifetimeSpan);
    // The force is divided by the mass, the acceleration is the same for all: force 10 on mass 2
    // adds 5.
    for (int k = 0; k < 3; ++k)
        p.acceleration[k] = m_force[k] * p.inverseMass + m_acceleration[k];
    // One of sixteen positions in a turn, which Fill uses for flat, rotated quads.
    p.rotation = uint32_t(GrFxRand()) & 15;
    m_particleArray.Add(p);
}

void CIGrCloud::Emit(GrCloudEmitter* e, float dt, float boxMin[3], float boxMax[3]) {
    // No birth is due, so the time is saved up. The previous position is left alone too, and the
    // next path starts where the last one ended.
    if (e->timer + dt < e->period) {
        e->timer += dt;
        return;
    }
    const float current[3] = {e->matrix.m[0][3], e->matrix.m[1][3], e->matrix.m[2][3]};
    float velocity[3], t0[3], t1[3];
    for (int k = 0; k < 3; ++k) {
        velocity[k] = (current[k] - e->previousPosition[k]) / dt;
        t0[k] = e->previousVelocity[k] * dt;
        t1[k] = velocity[k] * dt;
    }
    // Gathered once for the whole call, so its births share one randomly chosen submodel.
    const uint32_t modelVertices =
        e->shape == GR_CLOUD_SHAPE_MODEL && e->model ? GatherModelVertices(*e) : 0;
    const Hermite path(e->previousPosition, current, t0, t1);
    const float maxLifetime = MaxLifetime();
    e->timer += dt;
    // After a long gap the oldest births would be dead already. Whole periods are dropped to keep
    // the rhythm: with lifetime 2, period 0.5 and timer 10, sixteen periods go and 2 s remain.
    if (e->timer > maxLifetime)
        e->timer -= e->period * std::round((e->timer - maxLifetime) / e->period);
    const float* row0 = e->matrix.m[0];
    const float* row1 = e->matrix.m[1];
    while (e->timer >= e->period) {
        // Taken off before the limit is tested, so a dropped birth uses up its time as well and
        // the loop ends.
        e->timer -= e->period;
        // 16-bit indices reach 16,384 quads; births past them are dropped.
        if ((m_flags & GR_CLOUD_QUAD_GEOMETRY) && m_particleArray.Count() >= GR_CLOUD_MAX_QUADS)
            continue;
        // What is left on the timer is the time since this birth. With dt = 0.1, period 0.04 and
        // timer 0.1, births have 0.06 and 0.02 s left and lie at u = 0.4 and 0.8, spread along the
        // path instead of bunched at its end.
        const float u = (dt - e->timer) / dt;
        float position[3], tangent[3], offset[3] = {0, 0, 0};
        path.At(u, position);
        path.Tangent(u, tangent);
        const bool extent = IsSet(e->extentMin, e->extentSpan);
        switch (e->shape) {
        case GR_CLOUD_SHAPE_DISC:
            if (extent) {
                const float angle = GrFxRand() * 2 * std::numbers::pi_v<float> / GR_FX_RAND_MAX;
                const float d = GrFxDraw(e->extentMin, e->extentSpan);
                for (int k = 0; k < 3; ++k)
                    offset[k] = d * std::cos(angle) * row0[k] + d * std::sin(angle) * row1[k];
            }
            break;
        case GR_CLOUD_SHAPE_LINE:
            if (extent) {
                const float d = GrFxDraw(e->extentMin, e->extentSpan);
                for (int k = 0; k < 3; ++k)
                    offset[k] = d * row0[k];
            }
            break;
        case GR_CLOUD_SHAPE_MODEL:
            if (modelVertices) {
                // The vertex replaces the point on the path, while the tangent is kept for the
                // inherited velocity. An offset that points against the vertex normal is turned
                // round, so that births lie on the outer side.
                const float* vertex = &ModelScratch()[6 * (uint32_t(GrFxRand()) % modelVertices)];
                memcpy(position, vertex, 12);
                if (extent) {
                    GrFxRandomVector(offset, e->extentMin, e->extentSpan);
                    if (Dot3(offset, vertex + 3) < 0)
                        for (float& c : offset)
                            c = -c;
                }
            }
            break;
        case GR_CLOUD_SHAPE_RECTANGLE:
            if (extent) {
                // s and t run from -1 to 1. The two ends of the extent serve as half sizes, the
                // larger along row 0 and the smaller along row 1: an extent of 2 to 5 spans 10 by
                // 4 for rows of unit length.
                const float s = 2 * (GrFxRand() / GR_FX_RAND_MAX - 0.5f);
                const float t = 2 * (GrFxRand() / GR_FX_RAND_MAX - 0.5f);
                const float extentMax = e->extentMin + e->extentSpan;
                for (int k = 0; k < 3; ++k)
                    offset[k] = extentMax * s * row0[k] + e->extentMin * t * row1[k];
            }
            break;
        case GR_CLOUD_SHAPE_SPHERE:
            if (extent)
                GrFxRandomVector(offset, e->extentMin, e->extentSpan);
            break;
        default:
            ASSERTMSG(false, "No valid case for switch variable 'emitter->shape'");
        }
        Birth(e, position, offset, tangent, dt);
        // Moves just the newborn, at the end of the array, by the time it has lived. If it dies on
        // the way it is removed there and then.
        Integrate(e->timer, m_particleArray.Count() - 1, boxMin, boxMax);
    }
    memcpy(e->previousPosition, current, 12);
    memcpy(e->previousVelocity, velocity, 12);
}

uint32_t CIGrCloud::Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                         uint16_t* indices, const GrMatrix* transforms, const GrMatrix* view,
                         uint32_t* transformed, uint32_t drawFlags) {
    const bool quads = m_flags & GR_CLOUD_QUAD_GEOMETRY;
    const uint32_t count = m_particleArray.Count();
    ASSERTMSG(format == GR_FX_VERTEX_FVF, "vertexFvf == CloudVertex::Fvf");
    ASSERTMSG(vertexCount == (quads ? 4 * count : 3 * count),
              "vertexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 4 * m_particleArray.Count() "
              ": 3 * m_particleArray.Count())");
    ASSERTMSG(indexCount == (quads ? 6 * count : 0),
              "indexCount == ((m_flags & GR_CLOUD_QUAD_GEOMETRY) ? 6 * m_particleArray.Count() "
              ": 0)");
    *transformed = 1;
    GrMatrix identity;
    GrMatrixIdentity(&identity);
    const GrMatrix& m = transforms ? transforms[0] : identity;
    const GrMatrix& v = view ? *view : identity;
    // Sorts by view depth, largest first. d is the view's third row taken back through the model
    // matrix, so one dot product per particle is enough; the translations add the same to each and
    // are left out. The array itself is reordered.
    if ((drawFlags & DEPTH_SORT_FLAGS) && count > 1) {
        float d[3];
        for (int j = 0; j < 3; ++j)
            d[j] = v.m[2][0] * m.m[0][j] + v.m[2][1] * m.m[1][j] + v.m[2][2] * m.m[2][j];
        std::sort(m_particleArray.begin(), m_particleArray.end(),
                  [&](const GrCloudParticle& a, const GrCloudParticle& b) {
                      return Dot3(d, a.position) > Dot3(d, b.position);
                  });
    }
    // The length of row 0 stands for the scale in all directions.
    const float s = MathFastSqrt(Dot3(m.m[0], m.m[0]));
    float offsets[4][3];
    if (quads) {
        // Corners in camera space, turned back through the view's rotation so that the quads face
        // the camera. They are worked out once and then scaled by each particle's size.
        const float camera[4][3] = {{-0.5f * s, 0.5f * s, 0},
                                    {0.5f * s, 0.5f * s, 0},
                                    {0.5f * s, -0.5f * s, 0},
                                    {-0.5f * s, -0.5f * s, 0}};
        for (int k = 0; k < 4; ++k)
            GrMatrixInverseTransformVector(&v, offsets[k], camera[k]);
    } else {
        // With the texture coordinates below, u is 0.5 + x and v is 0.5 - y for s = 1. The
        // texture's unit square therefore covers x and y from -0.5 to 0.5, the same area as a
        // quad, and the triangle just encloses it.
        const float camera[3][3] = {{0, 1.5f * s, 0}, {s, -0.5f * s, 0}, {-s, -0.5f * s, 0}};
        for (int k = 0; k < 3; ++k)
            GrMatrixInverseTransformVector(&v, offsets[k], camera[k]);
    }
    static const float QUAD_UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    static const float TRIANGLE_UV[3][2] = {{0.5f, -1}, {1.5f, 1}, {-0.5f, 1}};
    CloudVertex* pv = static_cast<CloudVertex*>(vertices);
    for (uint32_t i = 0; i < count; ++i) {
        const GrCloudParticle& p = m_particleArray[i];
        float w[3];
        for (int r = 0; r < 3; ++r)
            w[r] = m.m[r][0] * p.position[0] + m.m[r][1] * p.position[1] +
                   m.m[r][2] * p.position[2] + m.m[r][3];
        // The nearest sample for the age, held at the last entry: at 60 samples a second, age 1
        // reads entry 60. The same index reads the size table, so the two tables must be equally
        // long when there is one.
        const uint32_t index =
            std::min(uint32_t(std::lround(p.age * m_samplesPerSecond)), m_colorTable.Count() - 1);
        uint32_t color = m_colorTable[index];
        // Halves the four bytes in one go. The mask clears the bit that each byte would otherwise
        // receive from its neighbour.
        if (drawFlags & GR_DRAW_HALF_BRIGHT)
            color = (color >> 1) & 0x7F7F7F7F;
        const float size = m_scaleTable.Count() ? m_scaleTable[index] : m_scale;
        if (!quads) {
            for (int k = 0; k < 3; ++k)
                *pv++ = {w[0] + size * offsets[k][0], w[1] + size * offsets[k][1],
                         w[2] + size * offsets[k][2], color,
                         TRIANGLE_UV[k][0],           TRIANGLE_UV[k][1]};
            continue;
        }
        const float* uv = &QUAD_UV[0][0];
        if (m_flipbook) {
            // The remainder keeps the cell inside the coordinate table, eight floats a cell, so
            // the animation repeats.
            const uint32_t cell =
                uint32_t(std::lround(m_flipbook->fps * p.age) + m_flipbook->start) %
                m_flipbook->count;
            uv = &m_flipbook->coords[8 * cell];
        }
        for (int k = 0; k < 4; ++k) {
            float offset[3];
            // These quads lie in the xy plane instead of facing the camera. Corners are four
            // sixteenths, a quarter turn, apart: rotation 3 puts corner 1 at 7 * 22.5 = 157.5
            // degrees.
            if (m_flags & GR_CLOUD_FLAT_ROTATED) {
                const float angle =
                    float((p.rotation + 4 * k) % 16) * 22.5f * std::numbers::pi_v<float> / 180;
                offset[0] = s * 0.5f * std::cos(angle);
                offset[1] = -s * 0.5f * std::sin(angle);
                offset[2] = 0;
            } else {
                memcpy(offset, offsets[k], sizeof(offset));
            }
            *pv++ = {w[0] + size * offset[0],
                     w[1] + size * offset[1],
                     w[2] + size * offset[2],
                     color,
                     uv[2 * k],
                     uv[2 * k + 1]};
        }
        if (indices) {
            // Fits 16 bits because Emit stops at 16,384 quads: the last one starts at 65,532 and
            // ends at 65,535. The two triangles share the edge between corners 1 and 3.
            const uint16_t b = uint16_t(4 * i);
            const uint16_t quad[6] = {b,
                                      uint16_t(b + 1),
                                      uint16_t(b + 3),
                                      uint16_t(b + 3),
                                      uint16_t(b + 1),
                                      uint16_t(b + 2)};
            memcpy(indices + 6 * i, quad, sizeof(quad));
        }
    }
    return 0;
}

HGrCloud GrCloudCreate(uint32_t transformIndex, float scale, const float force[3],
                       const float acceleration[3], float drag, GrRange particleLifetime,
                       float rebirthProbability, HandleRec* rebirthCloud, uint32_t flags) {
    ASSERT(PropIsInteractive());
    IGrIdObject* rebirth =
        rebirthCloud ? IGrIdObjectFromHandle(rebirthCloud, GR_KEY_GEOMETRY, DDI_ID_DYNASET)
                     : nullptr;
    // Written as not above zero so that NaN is refused too. The sample rate is divided by the
    // lifetime, and a rebirth probability makes sense only with a cloud to go with it.
    if ((!rebirth && rebirthProbability != 0) || !(particleLifetime.min > 0) ||
        !InOrder(particleLifetime) || !std::isfinite(particleLifetime.max)) {
        LogMsgA(2, "Cloud refused: lifetime %f - %f, rebirth probability %f", particleLifetime.min,
                particleLifetime.max, rebirthProbability);
        return nullptr;
    }
    CIGrCloud* cloud = new CIGrCloud(transformIndex);
    memcpy(cloud->m_force, force, 12);
    memcpy(cloud->m_acceleration, acceleration, 12);
    cloud->m_drag = drag;
    cloud->m_lifetimeMin = particleLifetime.min;
    cloud->m_lifetimeSpan = particleLifetime.max - particleLifetime.min;
    // Fill applies the rotation in its quad branch alone, so the flag brings quads with it.
    cloud->m_flags = (flags & GR_CLOUD_FLAT_ROTATED) ? flags | GR_CLOUD_QUAD_GEOMETRY : flags;
    cloud->m_scale = scale;
    if (rebirth) {
        // Released by the destructor.
        rebirth->AddRef();
        cloud->m_rebirthCloud = rebirth;
    }
    return HandleCreate(cloud, "HGrCloud", GR_KEY_GEOMETRY);
}

CIGrCloud* IGrCloudFromHandle(HGrCloud cloud) {
    return static_cast<CIGrCloud*>(IGrIdObjectFromHandle(cloud, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, GrRange extent,
                           const float velocity[3], GrRange inheritFactor, GrRange radialSpeed,
                           GrRange randomSpeed, GrRange particleMass) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    // Emit loops by taking the period off its timer, and Birth divides by the mass, so neither may
    // be zero, negative or NaN.
    if (!(period > 0) || !(particleMass.min > 0) || shape > GR_CLOUD_SHAPE_SPHERE ||
        !InOrder(extent) || !InOrder(inheritFactor) || !InOrder(radialSpeed) ||
        !InOrder(randomSpeed) || !InOrder(particleMass)) {
        LogMsgA(2, "Cloud emitter refused: shape %u, period %f, mass %f - %f", shape, period,
                particleMass.min, particleMass.max);
        return GR_CLOUD_NO_EMITTER;
    }
    GrCloudEmitter e = {};
    e.shape = shape;
    // A full timer makes the first update give birth at once, at the start of its step.
    e.timer = period;
    e.period = period;
    e.extentMin = extent.min;
    e.extentSpan = extent.max - extent.min;
    memcpy(e.velocity, velocity, 12);
    e.inheritMin = inheritFactor.min;
    e.inheritSpan = inheritFactor.max - inheritFactor.min;
    e.radialMin = radialSpeed.min;
    e.radialSpan = radialSpeed.max - radialSpeed.min;
    e.randomMin = randomSpeed.min;
    e.randomSpan = randomSpeed.max - randomSpeed.min;
    e.massMin = particleMass.min;
    e.massSpan = particleMass.max - particleMass.min;
    GrMatrixIdentity(&e.matrix);
    const uint32_t index = ptr->m_emitters.Add(e);
    // Sets aside room for the living and for what the emitters can keep alive: lifetime 2 and
    // period 0.25 make 8 + 1 = 9. The cap is applied in double, before the cast, so a tiny period
    // cannot overflow the count.
    uint32_t reserve = ptr->m_particleArray.Count();
    for (const GrCloudEmitter& each : ptr->m_emitters)
        reserve += uint32_t(std::min(double(MAX_RESERVE_PER_EMITTER),
                                     std::trunc(double(ptr->MaxLifetime()) / each.period) + 1));
    ptr->m_particleArray.Reserve(reserve);
    return index;
}

void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    if (emitter >= ptr->m_emitters.Count())
        return;
    GrCloudEmitter& e = ptr->m_emitters[emitter];
    e.matrix = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    // Until the cloud's first update the start of the path follows the emitter, so that placing it
    // does not count as motion.
    if (!ptr->m_updated)
        for (int k = 0; k < 3; ++k)
            e.previousPosition[k] = e.matrix.m[k][3];
}

void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model,
                            uint32_t submodelCount, const uint32_t* submodel) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    CIGrModel* modelPtr = model ? IGrModelFromHandle(model) : nullptr;
    // A refused emitter's index (GR_CLOUD_NO_EMITTER) lands here too.
    if (emitter >= ptr->m_emitters.Count())
        return;
    bool fits = submodelCount && submodel;
    for (uint32_t i = 0; fits && modelPtr && i < submodelCount; ++i)
        fits = submodel[i] < modelPtr->m_submodel.Count();
    if (!fits) {
        LogMsgA(2, "Cloud emitter model refused: %u submodels", submodelCount);
        return;
    }
    GrCloudEmitter& e = ptr->m_emitters[emitter];
    // The new reference is taken before the old one is given back, so attaching the same model
    // again cannot drop its last reference.
    if (modelPtr)
        modelPtr->AddRef();
    if (e.model)
        e.model->Release();
    e.model = modelPtr;
    e.submodels.SetCount(0);
    e.submodels.Append(submodel, submodelCount);
}

void GrCloudSetColorRamp(HGrCloud cloud, uint32_t count, const float* times,
                         const uint32_t* colors) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    if (!count || !times || !colors) {
        LogMsgA(2, "Cloud colour ramp refused: %u keys", count);
        return;
    }
    ptr->m_colorTable.SetCount(0);
    // One colour needs one entry, and rate 0 makes Fill read entry 0 at any age. With a size table
    // present the colours are sampled in full instead, because the two share index and rate.
    if (count <= 1 && !ptr->m_scaleTable.Count()) {
        ptr->m_colorTable.Add(colors[0]);
        ptr->m_samplesPerSecond = 0;
        return;
    }
    const uint32_t n = SampleCount(ptr->MaxLifetime(), &ptr->m_samplesPerSecond);
    TArray<GrFxSample> samples;
    GrFxSampleKeys(count, times, n, ptr->m_samplesPerSecond, &samples);
    for (const GrFxSample& sample : samples)
        ptr->m_colorTable.Add(
            GrFxLerpColor(colors[sample.previous], colors[sample.next], sample.weight));
}

void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t count, const float* times, const float* scales) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    if (!count || !times || !scales) {
        LogMsgA(2, "Cloud scale ramp refused: %u keys", count);
        return;
    }
    ptr->m_scaleTable.SetCount(0);
    // With the size table empty, Fill uses m_scale for the whole life.
    if (count <= 1) {
        ptr->m_scale = scales[0];
        return;
    }
    const uint32_t n = SampleCount(ptr->MaxLifetime(), &ptr->m_samplesPerSecond);
    TArray<GrFxSample> samples;
    GrFxSampleKeys(count, times, n, ptr->m_samplesPerSecond, &samples);
    for (const GrFxSample& sample : samples)
        ptr->m_scaleTable.Add(scales[sample.previous] * (1 - sample.weight) +
                              scales[sample.next] * sample.weight);
    // Stretches a colour table of another length to match by repeating its first entry, since Fill
    // clamps the shared index by the colour count.
    if (ptr->m_colorTable.Count() != n) {
        const uint32_t first = ptr->m_colorTable[0];
        ptr->m_colorTable.SetCount(n);
        for (uint32_t& color : ptr->m_colorTable)
            color = first;
    }
    // With a table in use m_scale no longer sets the drawn size. It holds the largest key, by
    // which GrCloudUpdate widens the bound.
    ptr->m_scale = 0;
    for (uint32_t i = 0; i < count; ++i)
        ptr->m_scale = std::max(ptr->m_scale, scales[i]);
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellX, uint32_t cellY, uint32_t start,
                        uint32_t count, float fps) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    // The cells divide; the coordinate table is bounded by the sheet's cells.
    if (!cellX || !cellY || !count || uint64_t(start) + count > uint64_t(cellX) * cellY) {
        LogMsgA(2, "Cloud flipbook refused: %ux%u cells, %u from %u", cellX, cellY, count, start);
        return;
    }
    if (!ptr->m_flipbook)
        ptr->m_flipbook = new GrCloudFlipbook;
    // Assigning the whole struct also empties the coordinates, so a second call does not add to
    // the first one's cells.
    GrCloudFlipbook* book = ptr->m_flipbook;
    *book = {cellX, cellY, start, count, fps, {}};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = start + i;
        // Cells run along the rows: on a 4 by 2 sheet, cell 5 is column 1 of row 1, from (0.25,
        // 0.5) to (0.5, 1). The corners are stored in the order of Fill's quad corners.
        const float left = float(c % cellX) / float(cellX), top = float(c / cellX) / float(cellY);
        const float right = left + 1.0f / float(cellX), bottom = top + 1.0f / float(cellY);
        const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
        book->coords.Append(corners, 8);
    }
    // Only the quad branch of Fill reads the flipbook.
    ptr->m_flags |= GR_CLOUD_QUAD_GEOMETRY;
}

void GrCloudSetPrograms(HGrCloud cloud, uint32_t count, const uint8_t* records,
                        const uint32_t* kinds, const uint32_t* words) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    // The kinds are checked before anything is stored, so a refusal keeps the earlier programs.
    for (uint32_t i = 0; i < count; ++i)
        if (kinds[i] >= GR_CLOUD_PROGRAM_KINDS) {
            LogMsgA(2, "Cloud programs refused: kind %u", kinds[i]);
            return;
        }
    ptr->m_programs.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrCloudProgram& program = ptr->m_programs[i];
        // The records lie back to back, so record i starts at i times the record size.
        std::memcpy(program.record, records + i * GR_CLOUD_PROGRAM_BYTES, GR_CLOUD_PROGRAM_BYTES);
        program.kind = kinds[i];
        program.word = words[i];
    }
}

void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*planes)[4],
                         const uint32_t* types, const float* factors) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    // Checked in full first, so one bad type keeps the old list. A count of 0 passes and clears
    // the obstacles.
    for (uint32_t i = 0; i < count; ++i) {
        if (types[i] > GR_CLOUD_OBSTACLE_KILL) {
            LogMsgA(2, "Cloud obstacles refused: type %u", types[i]);
            return;
        }
    }
    ptr->m_obstacles.SetCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        GrCloudObstacle obstacle = {};
        // Stored as given: RemoveAlong needs a normal of unit length to project and mirror
        // correctly.
        memcpy(obstacle.plane, planes[i], sizeof(obstacle.plane));
        obstacle.type = types[i];
        obstacle.factor = factors[i];
        ptr->m_obstacles.Add(obstacle);
    }
}

uint32_t GrCloudUpdate(HGrCloud cloud, float seconds, const void*, uint32_t emitterCount,
                       const uint32_t* emitterEnabled) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    // Set ahead of the early return, so an update of no time also ends the set-up phase that
    // GrCloudSetEmitterTransform looks at.
    ptr->m_updated = 1;
    IGrPerfAddCounter(GR_COUNTER_PARTICLES, int32_t(ptr->m_particleArray.Count()));
    // Catches zero, negative and NaN times, which matters because Emit divides by the step.
    if (!(seconds > 0))
        return ptr->m_particleArray.Count() != 0;
    float boxMin[3] = {INFINITY, INFINITY, INFINITY};
    float boxMax[3] = {-INFINITY, -INFINITY, -INFINITY};
    // Must come before the emitters: newborns get their own partial step in Emit and would
    // otherwise be moved and aged twice.
    ptr->Integrate(seconds, 0, boxMin, boxMax);
    // A disabled emitter is not called at all, so its timer stands still meanwhile.
    for (uint32_t i = std::min(emitterCount, ptr->m_emitters.Count()); i-- > 0;)
        if (emitterEnabled[i])
            ptr->Emit(&ptr->m_emitters[i], seconds, boxMin, boxMax);
    // A cloud without particles leaves the box infinite, which fails this test just like one that
    // has strayed too far; the bound is then reset instead of fitted.
    bool inRange = true;
    for (int k = 0; k < 3; ++k)
        inRange =
            inRange && std::fabs(boxMin[k]) < BOUND_LIMIT && std::fabs(boxMax[k]) < BOUND_LIMIT;
    if (inRange) {
        // The farthest corner drawn is the top of the triangle, 1.5 sizes from the particle, so
        // this covers the quads as well.
        const float grow = 1.5f * ptr->m_scale;
        for (int k = 0; k < 3; ++k) {
            boxMin[k] -= grow;
            boxMax[k] += grow;
        }
        ptr->SetBoundFromBox(boxMin, boxMax);
    } else {
        ptr->ResetBound();
    }
    return ptr->m_particleArray.Count() != 0;
}

// Ends emission but leaves the living particles. The result is the longest time one of them can
// still last, 0 when there are none; an obstacle may end it sooner.
float GrCloudRemoveEmitters(HGrCloud cloud) {
    CIGrCloud* ptr = IGrCloudFromHandle(cloud);
    ptr->ReleaseEmitterModels();
    ptr->m_emitters.SetCount(0);
    float longest = 0;
    for (const GrCloudParticle& p : ptr->m_particleArray)
        longest = std::max(longest, p.lifetime - p.age);
    return longest;
}
