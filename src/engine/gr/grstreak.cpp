#include "engine/gr/grstreak.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t EMITTER_CHUNK = 64;
constexpr uint32_t MAX_VERTICES = 65536; // 16-bit indices
constexpr float STREAK_INF = std::numeric_limits<float>::infinity();

struct StreakVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

void Extend(GrStreakEmitter* e, const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        e->boxMin[k] = std::min(e->boxMin[k], p[k]);
        e->boxMax[k] = std::max(e->boxMax[k], p[k]);
    }
}

void Move(float p[3], const float velocity[3], float t) {
    for (int k = 0; k < 3; ++k)
        p[k] += velocity[k] * t;
}

// From p1 at s = 0 to p2 at s = 1, leaving p1 along (p2 - p0) / 2.
void Curve(float out[3], float s, const float p0[3], const float p1[3], const float p2[3]) {
    const float h = 0.75f * s * s - 0.25f * s * s * s;
    for (int k = 0; k < 3; ++k)
        out[k] = (h - s / 2) * p0[k] + (1 - 2 * h) * p1[k] + (h + s / 2) * p2[k];
}

GrStreakPoint& Append(GrStreakEmitter* e) {
    // The ring is sized for the drops a lifetime holds; an oldest point gives way rather
    // than being overwritten in place.
    if (e->count == e->capacity) {
        e->start = (e->start + 1) % e->capacity;
        --e->count;
    }
    return e->At(e->count++);
}

void Update(GrStreakEmitter* e, float seconds, const float a[3], const float velocityA[3],
            const float b[3], const float velocityB[3]) {
    std::fill(e->boxMax, e->boxMax + 3, -STREAK_INF);
    std::fill(e->boxMin, e->boxMin + 3, STREAK_INF);
    if (e->first) {
        memcpy(e->previousA, a, 12);
        memcpy(e->currentA, a, 12);
        memcpy(e->previousB, b, 12);
        memcpy(e->currentB, b, 12);
        e->first = 0;
    }
    if (e->count > 1)
        --e->count; // the head of the last update
    float c = seconds;
    if (e->flags & GR_STREAK_DISTANCE_CLOCK) {
        const float d[3] = {a[0] - e->currentA[0], a[1] - e->currentA[1], a[2] - e->currentA[2]};
        c = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    const float f = c / e->lifeTime;
    while (e->count > 1 && !(e->At(1).life > f)) {
        e->start = (e->start + 1) % e->capacity;
        --e->count;
    }
    for (uint32_t i = 0; i < e->count; ++i) {
        GrStreakPoint& p = e->At(i);
        p.life = std::max(0.0f, p.life - f);
        Move(p.a, p.velocityA, c);
        Move(p.b, p.velocityB, c);
        Extend(e, p.a);
        Extend(e, p.b);
    }
    e->timer += c;
    if (e->timer > e->lifeTime)
        e->timer -= e->dropPeriod * std::round((e->timer - e->lifeTime) / e->dropPeriod);
    while (e->timer >= e->dropPeriod) {
        e->texClock += e->dropPeriod;
        e->timer -= e->dropPeriod;
        const float s = (c - e->timer) / c;
        GrStreakPoint& p = Append(e);
        Curve(p.a, s, e->previousA, e->currentA, a);
        Curve(p.b, s, e->previousB, e->currentB, b);
        memcpy(p.velocityA, velocityA, 12);
        memcpy(p.velocityB, velocityB, 12);
        p.life = 1 - e->timer / e->lifeTime;
        p.u = e->texClock;
        Move(p.a, p.velocityA, e->timer);
        Move(p.b, p.velocityB, e->timer);
    }
    memcpy(e->previousA, e->currentA, 12);
    memcpy(e->currentA, a, 12);
    memcpy(e->previousB, e->currentB, 12);
    memcpy(e->currentB, b, 12);
    GrStreakPoint& head = Append(e);
    memcpy(head.a, a, 12);
    memcpy(head.b, b, 12);
    memcpy(head.velocityA, velocityA, 12);
    memcpy(head.velocityB, velocityB, 12);
    head.life = 1;
    head.u = e->texClock + e->timer;
    Extend(e, a);
    Extend(e, b);
}

} // namespace

CIGrStreak::CIGrStreak(uint32_t transformIndex) : IGrDynaset(transformIndex) {
    m_emitters.SetGrowChunk(EMITTER_CHUNK);
}

CIGrStreak::~CIGrStreak() {
    for (unsigned i = 0; i < m_emitters.Count(); ++i)
        delete m_emitters[i];
}

uint32_t CIGrStreak::GetIndexCount() {
    uint32_t count = 0;
    for (unsigned i = 0; i < m_emitters.Count(); ++i)
        if (m_emitters[i]->count)
            count += (m_emitters[i]->count - 1) * 6;
    return count;
}

uint32_t CIGrStreak::Fill(uint32_t vertexCount, void* vertices, uint32_t format,
                          uint32_t indexCount, uint16_t* indices, const GrMatrix*, const GrMatrix*,
                          uint32_t* transformed, uint32_t drawFlags) {
    ASSERTMSG(vertexCount == m_totalSegments * 2, "vertexCount == m_totalSegments * 2");
    ASSERTMSG(format == GR_STREAK_VERTEX_FVF, "vertexFvf == StreakVertex::Fvf");
    *transformed = 0;
    StreakVertex* pv = static_cast<StreakVertex*>(vertices);
    uint16_t* pi = indices;
    uint32_t base = 0;
    for (unsigned i = 0; i < m_emitters.Count(); ++i) {
        GrStreakEmitter* e = m_emitters[i];
        const float head = e->texClock + e->timer;
        for (uint32_t k = 0; k < e->count; ++k) {
            const GrStreakPoint& p = e->At(k);
            const uint32_t alpha = (e->flags & GR_STREAK_CONSTANT_ALPHA)
                                       ? 0xFF
                                       : uint32_t(std::floor(p.life * float(e->color >> 24)));
            uint32_t color = (e->color & 0xFFFFFF) | alpha << 24;
            if (drawFlags & GR_DRAW_HALF_BRIGHT)
                color = (color >> 1) & 0x7F7F7F7F;
            const float u = (e->flags & GR_STREAK_FIXED_TEXTURE)
                                ? p.u * e->texScale / e->lifeTime
                                : (p.u - head) * e->texScale / e->lifeTime + 1;
            *pv++ = {p.a[0], p.a[1], p.a[2], color, u, 0};
            *pv++ = {p.b[0], p.b[1], p.b[2], color, u, 1};
        }
        for (uint32_t k = 0; k + 1 < e->count && pi; ++k) {
            const uint16_t v = uint16_t(base + 2 * k);
            const uint16_t quad[6] = {v, uint16_t(v + 2), uint16_t(v + 3),
                                      v, uint16_t(v + 3), uint16_t(v + 1)};
            memcpy(pi, quad, sizeof(quad));
            pi += 6;
        }
        base += 2 * e->count;
    }
    ASSERTMSG(pv == static_cast<StreakVertex*>(vertices) + vertexCount, "pv == pvTerm");
    ASSERTMSG(!indices || pi == indices + indexCount, "pi == piTerm");
    return 0;
}

HGrStreak GrStreakCreate(uint32_t transformIndex) {
    ASSERT(PropIsInteractive());
    return HandleCreate(new CIGrStreak(transformIndex), "HGrStreak", GR_KEY_GEOMETRY);
}

CIGrStreak* IGrStreakFromHandle(HGrStreak streak) {
    return static_cast<CIGrStreak*>(IGrIdObjectFromHandle(streak, GR_KEY_GEOMETRY, DDI_ID_DYNASET));
}

uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float dropPeriod, float texScale,
                            uint32_t flags) {
    CIGrStreak* ptr = IGrStreakFromHandle(streak);
    if (!(dropPeriod > 0) || !(lifeTime > 0) || !std::isfinite(lifeTime)) {
        LogMsgA(2, "Streak emitter refused: lifetime %f, drop period %f", lifeTime, dropPeriod);
        return GR_STREAK_NO_EMITTER;
    }
    // Two vertices per ring point, all of one streak behind 16-bit indices; this also bounds
    // the ring allocation.
    const double capacity = std::ceil(double(lifeTime) / dropPeriod) + 3;
    if (2 * (capacity + ptr->m_totalCapacity) > MAX_VERTICES) {
        LogMsgA(2, "Streak emitter refused: %.0f trail points past the vertex range", capacity);
        return GR_STREAK_NO_EMITTER;
    }
    GrStreakEmitter* e = new GrStreakEmitter;
    e->dropPeriod = dropPeriod;
    e->flags = flags;
    e->lifeTime = lifeTime;
    e->texScale = texScale;
    e->capacity = uint32_t(capacity);
    e->points.SetCount(e->capacity);
    std::fill(e->boxMax, e->boxMax + 3, -STREAK_INF);
    std::fill(e->boxMin, e->boxMin + 3, STREAK_INF);
    ptr->m_totalCapacity += e->capacity;
    return ptr->m_emitters.Add(e);
}

void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float seconds, const float a[3],
                           const float velocityA[3], const float b[3], const float velocityB[3]) {
    CIGrStreak* ptr = IGrStreakFromHandle(streak);
    ASSERTMSG(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    GrStreakEmitter* e = ptr->m_emitters[emitter];
    ptr->m_totalSegments -= e->count;
    Update(e, seconds, a, velocityA, b, velocityB);
    ptr->m_totalSegments += e->count;
}

void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, const uint32_t* color) {
    CIGrStreak* ptr = IGrStreakFromHandle(streak);
    ASSERTMSG(emitter < ptr->m_emitters.Count(), "emitter < m_emitters.Count()");
    ptr->m_emitters[emitter]->color = *color;
}

void GrStreakUpdateBounds(HGrStreak streak) {
    CIGrStreak* ptr = IGrStreakFromHandle(streak);
    float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
    for (unsigned i = 0; i < ptr->m_emitters.Count(); ++i) {
        const GrStreakEmitter* e = ptr->m_emitters[i];
        for (int k = 0; k < 3; ++k) {
            boxMin[k] = i ? std::min(boxMin[k], e->boxMin[k]) : e->boxMin[k];
            boxMax[k] = i ? std::max(boxMax[k], e->boxMax[k]) : e->boxMax[k];
        }
    }
    // Emitters never updated leave the box inverted: no bound rather than an inside-out one.
    if (boxMin[0] > boxMax[0] || boxMin[1] > boxMax[1] || boxMin[2] > boxMax[2]) {
        ptr->ResetBound();
        return;
    }
    ptr->SetBoundFromBox(boxMin, boxMax);
}
