// Lightning: short-lived jagged bolts between source and target points, each source firing
// at its own rate at a random one of the targets it may strike; bolts wobble as their paths
// are re-randomised and are drawn as camera-facing ribbons. Vertices are written in the
// effect's own space, untransformed. Effect data comes from model files: bad shapes, reversed
// ranges, a 33rd target and segment counts are refused with a log line, and firing stops
// before the bolts' vertices pass the 16-bit index range.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfx.h"

using HGrLightning = HandleRec*; // kind "HGrLightning", key 'grgm'

constexpr uint32_t GR_LIGHTNING_SHAPE_DISC = 0;
constexpr uint32_t GR_LIGHTNING_SHAPE_HEMISPHERE = 1;
constexpr uint32_t GR_LIGHTNING_SHAPE_SPHERE = 2;
constexpr uint32_t GR_LIGHTNING_PHASE = 0x1; // each bolt offsets its texture by its phase
constexpr uint32_t GR_LIGHTNING_MAX_TARGETS = 32;
constexpr uint32_t GR_LIGHTNING_VERTEX_FVF = GR_FX_VERTEX_FVF;
constexpr uint32_t GR_LIGHTNING_NONE = 0xFFFFFFFF;

struct GrLightningEndpoint {
    float position[3];
    uint32_t shape;
    float extentMin, extentSpan;
    float timer;  // sources: seconds towards the next bolt
    float period; // sources: seconds between bolts
    uint32_t targetMask;
};

struct GrLightningBolt {
    float start[3];
    float end[3];
    float age;
    float lifetime;
    float* points; // numSegments + 1 (x, y) offsets in units of the bolt's length
    float phase;
    uint32_t source;
    uint32_t target;
};

struct GrLightningParams {
    float lifetimeMin, lifetimeMax;
    uint32_t flags;
    float jitterRate;
    uint32_t numSegments;
    float scrollRate;
    float textureLength;
    float halfWidth;
    float jitterAmplitude;
};

class CIGrLightning : public IGrDynaset {
public:
    CIGrLightning(uint32_t transformIndex, const GrLightningParams& params);
    ~CIGrLightning() override;

    uint32_t GetFormat() override { return GR_LIGHTNING_VERTEX_FVF; }
    uint32_t Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                  uint16_t* indices, const GrMatrix* transforms, const GrMatrix* view,
                  uint32_t* transformed, uint32_t drawFlags) override;
    uint32_t GetIndexCount() override { return m_bolts.Count() * m_params.numSegments * 6; }
    uint32_t GetVertexCount() override { return m_bolts.Count() * (m_params.numSegments + 1) * 2; }

    void Fire(uint32_t source, uint32_t targetMask);
    void NewPath(GrLightningBolt* bolt);

    TArray<GrLightningBolt> m_bolts;
    TArray<uint32_t> m_colorTable;
    float m_jitterTimer;
    TArray<float*> m_pointPool;
    GrLightningParams m_params;
    float m_samplesPerSecond = 0;
    TArray<GrLightningEndpoint> m_sources;
    TArray<GrLightningEndpoint> m_targets;
    float m_flicker = 0;

private:
    void Displace(float* points, uint32_t first, uint32_t last);
};

// clang-format off
// Null (logged) for a reversed lifetime or a segment count of 0 or past the vertex range.
HGrLightning GrLightningCreate(uint32_t transformIndex, GrRange lifetime, float jitterRate, uint32_t numSegments,
                               float scrollRate, float textureLength, float halfWidth, float jitterAmplitude,
                               uint32_t flags);
CIGrLightning* IGrLightningFromHandle(HGrLightning lightning);
// The new index, or GR_LIGHTNING_NONE (logged) for a bad shape or extent or a 33rd target.
uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t shape, float period, GrRange extent,
                              const float position[3], uint32_t targetMask);
uint32_t GrLightningAddTarget(HGrLightning lightning, uint32_t shape, GrRange extent, const float position[3]);
// Moves the endpoint and its live bolts' ends along; bad shapes or extents are ignored (logged).
void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t shape, float period, GrRange extent,
                          const float position[3], uint32_t targetMask);
void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t shape, GrRange extent,
                          const float position[3]);
void GrLightningSetColorRamp(HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colors);
uint32_t GrLightningUpdate(HGrLightning lightning, float seconds, uint32_t sourceMask, uint32_t targetMask);
// The effects' names for the two above.
inline void GrLightningSetColorTrack(HGrLightning lightning, uint32_t count, const float* times, const uint32_t* colors) { GrLightningSetColorRamp(lightning, count, times, colors); }
inline uint32_t GrLightningStep(HGrLightning lightning, float seconds, uint32_t sourceMask, uint32_t targetMask) { return GrLightningUpdate(lightning, seconds, sourceMask, targetMask); }
// clang-format on
