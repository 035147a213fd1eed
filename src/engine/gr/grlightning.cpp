/*
 * Simulates lightning effects and turns their live bolts into textured ribbon geometry. A caller
 * creates an effect, adds sources and targets, then calls GrLightningUpdate each step, which ages
 * and retires bolts, re-randomises paths on a timer and calls Fire for each source whose timer has
 * run past its period. Fill only reads that state: it expects buffers sized from GetVertexCount
 * and GetIndexCount for the same bolt list, so no update may come between sizing and filling. Path
 * buffers circulate between m_bolts and m_pointPool, and sources and targets are addressed by
 * index, one bit each in the 32-bit masks.
 */
#include "engine/gr/grlightning.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr uint32_t BOLT_CHUNK = 5;
constexpr uint32_t POOL_CHUNK = 64;
constexpr uint32_t SOURCE_CHUNK = 7;
constexpr uint32_t TARGET_CHUNK = 10;
constexpr uint32_t MAX_VERTICES = 65536; // 16-bit indices
constexpr uint32_t MAX_COLOR_SAMPLES = 16;
// Seconds. With the step capped at 1 in GrLightningUpdate, this floor limits a source to roughly a
// hundred firings per update.
constexpr float MIN_PERIOD = 0.01f;

// Fill casts the caller's buffer to this struct, so field order and size must stay in line with
// GR_LIGHTNING_VERTEX_FVF.
struct LightningVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// An attachment point: the endpoint plus an offset of its shape; facing is the direction
// towards the bolt's other end.
void Attach(float out[3], const GrLightningEndpoint& ep, const float facing[3]) {
    float offset[3];
    switch (ep.shape) {
    case GR_LIGHTNING_SHAPE_DISC: {
        // The disc lies in the xy plane of the effect's space, whatever the direction of the bolt.
        const float angle = GrFxRand() * 2 * std::numbers::pi_v<float> / GR_FX_RAND_MAX;
        const float d = GrFxDraw(ep.extentMin, ep.extentSpan);
        offset[0] = d * std::cos(angle);
        offset[1] = d * std::sin(angle);
        offset[2] = 0;
        break;
    }
    case GR_LIGHTNING_SHAPE_HEMISPHERE:
        GrFxRandomVector(offset, ep.extentMin, ep.extentSpan);
        // A negative dot product means the offset points away from the other end, so it is
        // mirrored through the centre, which keeps its length. Facing (0, 0, 1), an offset of
        // (0.2, 0, -1) becomes (-0.2, 0, 1).
        if (offset[0] * facing[0] + offset[1] * facing[1] + offset[2] * facing[2] < 0)
            for (float& c : offset)
                c = -c;
        break;
    case GR_LIGHTNING_SHAPE_SPHERE:
        GrFxRandomVector(offset, ep.extentMin, ep.extentSpan);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'ep.shape'");
    }
    for (int k = 0; k < 3; ++k)
        out[k] = ep.position[k] + offset[k];
}

// Endpoint data from model files: shapes 0-2 and ranges in order.
bool CheckEndpoint(uint32_t shape, GrRange extent) {
    // Written so that a NaN extent fails as well. Equal ends pass and give a span of 0.
    if (shape <= GR_LIGHTNING_SHAPE_SPHERE && extent.min <= extent.max)
        return true;
    LogMsgA(2, "Lightning endpoint refused: shape %u, extent %f - %f", shape, extent.min,
            extent.max);
    return false;
}

// The lowest count bits set: 3 gives 0b111 and 0 gives 0. Shifting a 32-bit value by 32 is
// undefined, hence the separate case for a full mask.
uint32_t MaskOf(uint32_t count) {
    return count >= 32 ? 0xFFFFFFFF : (1u << count) - 1;
}

// Right-handed a x b; out must not alias a or b, since they are read after out is first written.
// In Fill the operand order decides which ribbon edge gets v = 0.
void Cross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

CIGrLightning::CIGrLightning(uint32_t transformIndex, const GrLightningParams& params)
    : IGrDynaset(transformIndex), m_params(params) {
    m_bolts.SetGrowChunk(BOLT_CHUNK);
    m_pointPool.SetGrowChunk(POOL_CHUNK);
    m_sources.SetGrowChunk(SOURCE_CHUNK);
    m_targets.SetGrowChunk(TARGET_CHUNK);
    // Opaque white until a ramp is set. Fill clamps its lookup to Count() - 1, which would wrap
    // round on an empty table, so one entry must exist.
    m_colorTable.Add(0xFFFFFFFF);
    m_jitterTimer = params.jitterRate > 0 ? 1 / params.jitterRate : 0;
}

// A path buffer is owned by either a live bolt or the pool, so freeing both lists releases each
// buffer once.
CIGrLightning::~CIGrLightning() {
    for (unsigned i = 0; i < m_bolts.Count(); ++i)
        delete[] m_bolts[i].points;
    for (unsigned i = 0; i < m_pointPool.Count(); ++i)
        delete[] m_pointPool[i];
}

// Midpoint displacement between two points that must already be set. The middle becomes the
// average of the ends plus a random shift, then the left half recurses and the loop carries on
// with the right half. The shift scales with the span: for 4 segments, point 2 moves by up to the
// full jitterAmplitude and points 1 and 3 by up to half of it. A span of 1 has no middle and ends
// the loop.
void CIGrLightning::Displace(float* points, uint32_t first, uint32_t last) {
    while (last - first >= 2) {
        const uint32_t m = first + (last - first) / 2;
        const float s = float(last - first) / float(m_params.numSegments);
        const float r1 = GrFxRand(), r2 = GrFxRand();
        const float amplitude = s * m_params.jitterAmplitude;
        points[2 * m] =
            (points[2 * first] + points[2 * last]) / 2 + (r2 * 2 / GR_FX_RAND_MAX - 1) * amplitude;
        points[2 * m + 1] = (points[2 * first + 1] + points[2 * last + 1]) / 2 +
                            (r1 * 2 / GR_FX_RAND_MAX - 1) * amplitude;
        Displace(points, first, m);
        first = m;
    }
}

// Rewrites the whole path, so a buffer from the pool needs no clearing. Both ends are pinned to 0
// first because Displace interpolates from them; with 1 segment there is nothing between them and
// the path stays straight.
void CIGrLightning::NewPath(GrLightningBolt* bolt) {
    const uint32_t n = m_params.numSegments;
    bolt->points[0] = bolt->points[1] = 0;
    bolt->points[2 * n] = bolt->points[2 * n + 1] = 0;
    Displace(bolt->points, 0, n);
    bolt->phase = GrFxRand() / GR_FX_RAND_MAX;
}

// Adds at most one bolt from the source to a random permitted target. targetMask must already be
// limited to existing targets, as GrLightningUpdate does, because the source's own mask may name
// bits with no target behind them.
void CIGrLightning::Fire(uint32_t sourceIndex, uint32_t targetMask) {
    const GrLightningEndpoint& source = m_sources[sourceIndex];
    // An empty set must leave here: the modulo below would otherwise divide by a popcount of 0.
    uint32_t candidates = targetMask & source.targetMask;
    if (!candidates)
        return;
    // Every bolt is 2 (n + 1) vertices behind 16-bit indices.
    if ((m_bolts.Count() + 1) * (m_params.numSegments + 1) * 2 > MAX_VERTICES)
        return;
    // Picks a random set bit by clearing the lowest one skip times. Candidates 0b10110 with skip 1
    // become 0b10100, so target 2 is struck.
    const uint32_t skip = uint32_t(GrFxRand()) % uint32_t(std::popcount(candidates));
    for (uint32_t i = 0; i < skip; ++i)
        candidates &= candidates - 1;
    const uint32_t targetIndex = uint32_t(std::countr_zero(candidates));
    const GrLightningEndpoint& target = m_targets[targetIndex];
    // Each end gets the direction towards the other, so hemispheres at source and target open
    // towards each other.
    float d[3], back[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = target.position[k] - source.position[k];
        back[k] = -d[k];
    }
    GrLightningBolt bolt = {};
    bolt.source = sourceIndex;
    bolt.target = targetIndex;
    Attach(bolt.end, target, back);
    bolt.lifetime = GrFxDraw(m_params.lifetimeMin, m_params.lifetimeMax - m_params.lifetimeMin);
    Attach(bolt.start, source, d);
    // Pooled buffers are interchangeable because numSegments is fixed when the effect is created.
    bolt.points =
        m_pointPool.Count() ? m_pointPool.Pop() : new float[2 * (m_params.numSegments + 2)];
    NewPath(&bolt);
    m_bolts.Add(bolt);
}

// Writes each bolt as a start tip, n pairs of edge vertices and an end tip, 2n + 2 in all, joined
// by 2n triangles. Indices may be null, in which case just the vertices are written.
uint32_t CIGrLightning::Fill(uint32_t vertexCount, void* vertices, uint32_t format,
                             uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                             const GrMatrix* view, uint32_t* transformed, uint32_t drawFlags) {
    const uint32_t n = m_params.numSegments;
    ASSERTMSG(format == GR_LIGHTNING_VERTEX_FVF, "vertexFvf == LightningVertex::Fvf");
    ASSERTMSG(vertexCount == m_bolts.Count() * (n * 2 + 2),
              "vertexCount == m_bolts.Count() * (m_params.numSegments * 2 + 2)");
    ASSERTMSG(indexCount == m_bolts.Count() * ((n - 1) * 6 + 6),
              "indexCount == m_bolts.Count() * ((m_params.numSegments - 1) * 6 + 6)");
    *transformed = 0;
    const float origin[3] = {0, 0, 0};
    // Takes the camera's origin back through the view and then through the effect's transform,
    // giving the eye in the space the bolts are stored in. A null matrix counts as identity.
    float eye[3] = {0, 0, 0}, viewEye[3] = {0, 0, 0};
    if (view)
        GrMatrixInverseTransformPoint(view, viewEye, origin);
    if (transforms)
        GrMatrixInverseTransformPoint(transforms, eye, viewEye);
    else
        memcpy(eye, viewEye, sizeof(eye));
    LightningVertex* pv = static_cast<LightningVertex*>(vertices);
    uint16_t* pi = indices;
    for (unsigned i = 0; i < m_bolts.Count(); ++i) {
        const GrLightningBolt& bolt = m_bolts[i];
        float u[3] = {bolt.end[0] - bolt.start[0], bolt.end[1] - bolt.start[1],
                      bolt.end[2] - bolt.start[2]};
        const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        // Coinciding ends leave u at zero, which also zeroes w below, so the bolt collapses to a
        // point instead of dividing by 0.
        if (length > 0)
            for (float& c : u)
                c /= length;
        const float toEye[3] = {eye[0] - bolt.start[0], eye[1] - bolt.start[1],
                                eye[2] - bolt.start[2]};
        // The ribbon's width direction, perpendicular to both the bolt and the line to the eye,
        // which turns its flat side to the camera.
        float w[3];
        Cross(w, toEye, u);
        const float wSq = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
        // Seen end on, the ribbon has no width to show.
        const float wScale = wSq > 0 && std::isfinite(wSq) ? MathFastRecipSqrt(wSq) : 0;
        for (float& c : w)
            c *= wScale;
        // p1 and p2 are perpendicular to the bolt and to each other; they carry the path's two
        // offsets, y along p1 and x along p2.
        const float p1[3] = {u[1], -u[0], 0};
        float p2[3];
        Cross(p2, u, p1);
        // Scrolls by -age * scrollRate but keeps just the fraction, so texture coordinates stay
        // small as the bolt ages. At rate 2 and age 0.75, fmod(-0.75, 0.5) is -0.25 and the offset
        // -0.5, the fraction of -1.5. A rate of 0 is kept out of the division.
        float t0 = m_params.scrollRate != 0
                       ? m_params.scrollRate * std::fmod(-bolt.age, 1 / m_params.scrollRate)
                       : 0;
        t0 += m_flicker;
        if (m_params.flags & GR_LIGHTNING_PHASE)
            t0 += bolt.phase;
        // Texture coordinate gained per pair, one repeat for every textureLength of distance:
        // length 4, 1 segment and textureLength 2 give (4 / 2) / 2 = 1.
        const float step = (length / float(n + 1)) / m_params.textureLength;
        // The nearest ramp sample for the bolt's age; the clamp below covers rounding past the
        // last entry.
        const uint32_t sample = uint32_t(std::lround(bolt.age * m_samplesPerSecond));
        uint32_t color = m_colorTable[std::min(sample, m_colorTable.Count() - 1)];
        // Halves all four bytes at once; the mask drops the bit each byte would receive from its
        // higher neighbour.
        if (drawFlags & GR_DRAW_HALF_BRIGHT)
            color = (color >> 1) & 0x7F7F7F7F;
        // Index of this bolt's first vertex. It fits 16 bits because Fire stops adding bolts at
        // MAX_VERTICES.
        const uint16_t b = uint16_t(pv - static_cast<LightningVertex*>(vertices));
        *pv++ = {bolt.start[0], bolt.start[1], bolt.start[2], color, t0, 0.5f};
        for (uint32_t j = 1; j <= n; ++j) {
            const float f = float(j) / float(n + 1);
            const float tex = t0 + float(j) * step;
            // A point on the straight line plus the path offset scaled by length, so longer bolts
            // swing wider in proportion.
            float c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = bolt.start[k] + u[k] * f * length +
                       length * (bolt.points[2 * j] * p2[k] + bolt.points[2 * j + 1] * p1[k]);
            const float hw = m_params.halfWidth;
            *pv++ = {c[0] + hw * w[0], c[1] + hw * w[1], c[2] + hw * w[2], color, tex, 0};
            *pv++ = {c[0] - hw * w[0], c[1] - hw * w[1], c[2] - hw * w[2], color, tex, 1};
        }
        *pv++ = {bolt.end[0], bolt.end[1], bolt.end[2], color, t0 + float(n + 1) * step, 0.5f};
        if (!pi)
            continue;
        auto tri = [&](uint32_t x, uint32_t y, uint32_t z) {
            *pi++ = uint16_t(b + x);
            *pi++ = uint16_t(b + y);
            *pi++ = uint16_t(b + z);
        };
        // One triangle at each tip and two per gap between pairs. For n = 2 that is (0, 2, 1), (1,
        // 2, 3), (2, 4, 3), (3, 4, 5).
        tri(0, 2, 1);
        for (uint32_t k = 0; k + 2 <= n; ++k) {
            tri(2 * k + 1, 2 * k + 2, 2 * k + 3);
            tri(2 * k + 2, 2 * k + 4, 2 * k + 3);
        }
        tri(2 * n - 1, 2 * n, 2 * n + 1);
    }
    ASSERTMSG(pv == static_cast<LightningVertex*>(vertices) + vertexCount,
              "pv == (LightningVertex *)vertices + vertexCount");
    ASSERTMSG(!indices || pi == indices + indexCount, "pi == indices + indexCount");
    return 0;
}

HGrLightning GrLightningCreate(uint32_t transformIndex, GrRange lifetime, float jitterRate,
                               uint32_t numSegments, float scrollRate, float textureLength,
                               float halfWidth, float jitterAmplitude, uint32_t flags) {
    ASSERT(PropIsInteractive());
    // The negated comparison refuses NaN lifetimes too, and the 64-bit sum keeps a segment count
    // of 0xFFFFFFFF from wrapping to 0. The largest count accepted is 32767, where a single bolt
    // fills the index range.
    if (!(lifetime.min <= lifetime.max) || !numSegments ||
        (uint64_t(numSegments) + 1) * 2 > MAX_VERTICES) {
        LogMsgA(2, "Lightning refused: lifetime %f - %f, %u segments", lifetime.min, lifetime.max,
                numSegments);
        return nullptr;
    }
    const GrLightningParams params = {lifetime.min,  lifetime.max, flags,
                                      jitterRate,    numSegments,  scrollRate,
                                      textureLength, halfWidth,    jitterAmplitude};
    return HandleCreate(new CIGrLightning(transformIndex, params), "HGrLightning", GR_KEY_GEOMETRY);
}

// The cast relies on the handle having come from GrLightningCreate.
CIGrLightning* IGrLightningFromHandle(HGrLightning lightning) {
    return static_cast<CIGrLightning*>(
        IGrIdObjectFromHandle(lightning, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, GrRange extent,
                              const float position[3], uint32_t targetMask) {
    CIGrLightning* ptr = IGrLightningFromHandle(lightning);
    if (!CheckEndpoint(shape, extent))
        return GR_LIGHTNING_NONE;
    GrLightningEndpoint ep = {};
    memcpy(ep.position, position, sizeof(ep.position));
    ep.shape = shape;
    ep.extentMin = extent.min;
    ep.extentSpan = extent.max - extent.min;
    ep.period = period > MIN_PERIOD ? period : MIN_PERIOD;
    // A random head start within the period, so sources added together do not fire in step.
    ep.timer = GrFxRand() / GR_FX_RAND_MAX * ep.period;
    ep.targetMask = targetMask;
    return ptr->m_sources.Add(ep);
}

uint32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, GrRange extent,
                              const float position[3]) {
    CIGrLightning* ptr = IGrLightningFromHandle(lightning);
    if (!CheckEndpoint(shape, extent))
        return GR_LIGHTNING_NONE;
    // Targets are chosen through a 32-bit mask, so a further one would have no bit.
    if (ptr->m_targets.Count() >= GR_LIGHTNING_MAX_TARGETS) {
        LogMsgA(2, "Lightning target refused: %u targets already", ptr->m_targets.Count());
        return GR_LIGHTNING_NONE;
    }
    GrLightningEndpoint ep = {};
    memcpy(ep.position, position, sizeof(ep.position));
    ep.shape = shape;
    ep.extentMin = extent.min;
    ep.extentSpan = extent.max - extent.min;
    return ptr->m_targets.Add(ep);
}

namespace {

// A new shape and extent, and the endpoint moved with the ends of its live bolts.
void MoveEndpoint(CIGrLightning* ptr, GrLightningEndpoint* ep, bool source, uint32_t index,
                  uint32_t shape, GrRange extent, const float position[3]) {
    ep->shape = shape;
    ep->extentMin = extent.min;
    ep->extentSpan = extent.max - extent.min;
    float move[3];
    for (int k = 0; k < 3; ++k)
        move[k] = position[k] - ep->position[k];
    memcpy(ep->position, position, sizeof(ep->position));
    for (GrLightningBolt& bolt : ptr->m_bolts) {
        if ((source ? bolt.source : bolt.target) != index)
            continue;
        float* end = source ? bolt.start : bolt.end;
        for (int k = 0; k < 3; ++k)
            end[k] += move[k];
    }
}

} // namespace

void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period,
                          GrRange extent, const float position[3], uint32_t targetMask) {
    CIGrLightning* ptr = IGrLightningFromHandle(lightning);
    ASSERTMSG(index < ptr->m_sources.Count(), "index < m_sources.Count()");
    // Checked before anything is stored, so a refused call leaves the source as it was. The timer
    // is kept on success too.
    if (!CheckEndpoint(shape, extent))
        return;
    GrLightningEndpoint& ep = ptr->m_sources[index];
    // The firing loop only ends for a positive period.
    ep.period = period > MIN_PERIOD ? period : MIN_PERIOD;
    ep.targetMask = targetMask;
    MoveEndpoint(ptr, &ep, true, index, shape, extent, position);
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, GrRange extent,
                          const float position[3]) {
    CIGrLightning* ptr = IGrLightningFromHandle(lightning);
    ASSERTMSG(index < ptr->m_targets.Count(), "index < m_targets.Count()");
    if (!CheckEndpoint(shape, extent))
        return;
    MoveEndpoint(ptr, &ptr->m_targets[index], false, index, shape, extent, position);
}

// Resamples the keys into an evenly spaced table that Fill indexes by age, so live bolts change
// colour as well. With no keys the table is plain white; one key, or no positive lifetime, gives
// one constant colour.
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t count, const float* times,
                             const uint32_t* colors) {
    CIGrLightning* ptr = IGrLightningFromHandle(lightning);
    const float maxLife = ptr->m_params.lifetimeMax;
    ptr->m_colorTable.SetCount(0);
    if (count <= 1 || !(maxLife > 0)) {
        ptr->m_colorTable.Add(count ? colors[0] : 0xFFFFFFFF);
        ptr->m_samplesPerSecond = 0;
        return;
    }
    // Up to 60 samples a second, capped at 16, spaced so that the last falls on the longest
    // lifetime. A lifetime of 1 gives min(16, 61) = 16 samples at 15 a second.
    const uint32_t samples = std::min(MAX_COLOR_SAMPLES, uint32_t(std::floor(60 * maxLife)) + 1);
    ptr->m_samplesPerSecond = float(samples - 1) / maxLife;
    TArray<GrFxSample> keys;
    GrFxSampleKeys(count, times, samples, ptr->m_samplesPerSecond, &keys);
    for (const GrFxSample& key : keys)
        ptr->m_colorTable.Add(GrFxLerpColor(colors[key.previous], colors[key.next], key.weight));
}

// Returns nonzero while bolts are live, counting those fired in this call. New bolts start at age
// 0 and enter the bound on the next update.
uint32_t GrLightningUpdate(HGrLightning lightning, float seconds, uint32_t sourceMask,
                           uint32_t targetMask) {
    CIGrLightning* ptr = IGrLightningFromHandle(lightning);
    // A long stall counts as one second at most, which bounds the bolts fired to catch up.
    const float dt = std::min(seconds, 1.0f);
    float boxMin[3] = {INFINITY, INFINITY, INFINITY}, boxMax[3] = {-INFINITY, -INFINITY, -INFINITY};
    TArray<GrLightningBolt>& bolts = ptr->m_bolts;
    for (unsigned i = 0; i < bolts.Count();) {
        GrLightningBolt& bolt = bolts[i];
        bolt.age += dt;
        if (bolt.age > bolt.lifetime) {
            // The buffer goes to the pool before the last bolt overwrites this slot, since bolt
            // refers to the slot itself. i stays put so that the bolt moved in is aged as well.
            ptr->m_pointPool.Add(bolt.points);
            bolts[i] = bolts[bolts.Count() - 1];
            bolts.SetCount(bolts.Count() - 1);
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            boxMin[k] = std::min({boxMin[k], bolt.start[k], bolt.end[k]});
            boxMax[k] = std::max({boxMax[k], bolt.start[k], bolt.end[k]});
        }
        ++i;
    }
    // With no survivors the box is still inverted infinities, so the previous bound is left alone.
    if (bolts.Count())
        ptr->SetBoundFromBox(boxMin, boxMax);
    ptr->m_jitterTimer -= dt;
    // The timer restarts instead of carrying a remainder, so paths change at most once per update.
    // Running this before the firing loop spares new bolts a second path.
    if (ptr->m_jitterTimer <= 0 && ptr->m_params.jitterRate > 0) {
        ptr->m_flicker = GrFxRand() * (2 / GR_FX_RAND_MAX) - 1;
        ptr->m_jitterTimer = 1 / ptr->m_params.jitterRate;
        for (unsigned i = 0; i < bolts.Count(); ++i)
            ptr->NewPath(&bolts[i]);
    }
    sourceMask &= MaskOf(ptr->m_sources.Count());
    targetMask &= MaskOf(ptr->m_targets.Count());
    for (uint32_t bits = sourceMask; bits; bits &= bits - 1) {
        const uint32_t index = uint32_t(std::countr_zero(bits));
        GrLightningEndpoint& source = ptr->m_sources[index];
        source.timer += dt;
        // Strictly less, so a timer equal to the period waits. Period 0.25 and timer 0 after 1
        // second fire at 1, 0.75 and 0.5, then stop at 0.25: three bolts, with the rest carried
        // over. The period is charged even when Fire adds nothing.
        while (source.period < source.timer) {
            source.timer -= source.period;
            ptr->Fire(index, targetMask);
        }
    }
    return bolts.Count() != 0;
}
