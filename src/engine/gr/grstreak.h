// Streaks: ribbons left behind by moving edges (a swung blade, a flying missile). Each
// emitter follows an edge given as two points and drops a cross-section into a ring of trail
// points at a fixed interval of time or of distance; the ribbon joins consecutive sections and
// fades with their age. Vertices are written in the streak's own space, untransformed. Effect
// data comes from model files: bad periods and lifetimes are refused with a log line, and the
// rings of one streak never hold more vertices than 16-bit indices reach.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfx.h"

using HGrStreak = HandleRec*; // kind "HGrStreak", key 'grgm'

constexpr uint32_t GR_STREAK_CONSTANT_ALPHA = 0x1;
constexpr uint32_t GR_STREAK_FIXED_TEXTURE = 0x2;
constexpr uint32_t GR_STREAK_DISTANCE_CLOCK = 0x4;
constexpr uint32_t GR_STREAK_VERTEX_FVF = GR_FX_VERTEX_FVF;
constexpr uint32_t GR_STREAK_NO_EMITTER = 0xFFFFFFFF;

struct GrStreakPoint {
    float a[3], b[3];
    float velocityA[3], velocityB[3];
    float life; // 1 when made, falling to 0
    float u;    // the texture clock at its drop
};

struct GrStreakEmitter {
    uint32_t color = 0xFFFFFFFF;
    float timer = 0;
    float dropPeriod;
    uint32_t first = 1;
    uint32_t flags;
    float previousA[3], previousB[3];
    float currentA[3], currentB[3];
    float lifeTime;
    float boxMax[3], boxMin[3];
    uint32_t capacity;
    uint32_t count = 0;
    TArray<GrStreakPoint> points; // the ring
    uint32_t start = 0;
    float texScale;
    float texClock = 0;

    GrStreakPoint& At(uint32_t i) { return points[(start + i) % capacity]; }
};

class CIGrStreak : public IGrDynaset {
public:
    explicit CIGrStreak(uint32_t transformIndex);
    ~CIGrStreak() override;

    uint32_t GetFormat() override { return GR_STREAK_VERTEX_FVF; }
    uint32_t Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                  uint16_t* indices, const GrMatrix* transforms, const GrMatrix* view,
                  uint32_t* transformed, uint32_t drawFlags) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override { return m_totalSegments * 2; }

    float m_acceleration[3] = {};
    TArray<GrStreakEmitter*> m_emitters;
    uint32_t m_totalSegments = 0;
    uint32_t m_totalCapacity = 0; // ring points of all emitters
};

// clang-format off
HGrStreak GrStreakCreate(uint32_t transformIndex);
CIGrStreak* IGrStreakFromHandle(HGrStreak streak);
// Its index, or GR_STREAK_NO_EMITTER (logged) for a period or lifetime not above 0 or rings
// past the 16-bit vertex range.
uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float dropPeriod, float texScale, uint32_t flags);
void GrStreakUpdateEmitter(HGrStreak streak, uint32_t emitter, float seconds, const float a[3],
                           const float velocityA[3], const float b[3], const float velocityB[3]);
void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, const uint32_t* color);
void GrStreakUpdateBounds(HGrStreak streak); // cleared while no emitter has points
inline void GrStreakCommit(HGrStreak streak) { GrStreakUpdateBounds(streak); } // after the frame's emitter updates
// clang-format on
