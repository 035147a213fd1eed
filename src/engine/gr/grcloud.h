// Particle clouds: point particles that emitters give birth to along their paths, moved by a
// force, an acceleration and drag, stopped or bounced by planar obstacles, coloured and sized
// by age and drawn as camera-facing sprites written straight into the back end's buffers in
// the draw's world space. Effect data comes from model files: every value that would assert
// or divide by zero is refused with a log line, and quad clouds stop births at 16,384
// particles, the most 16-bit indices reach.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfx.h"
#include "engine/gr/grmodel.h"

using HGrCloud = HandleRec*; // kind "HGrCloud", key 'grgm'

constexpr uint32_t GR_CLOUD_QUAD_GEOMETRY = 1;
constexpr uint32_t GR_CLOUD_FLAT_ROTATED = 2;
constexpr uint32_t GR_CLOUD_SHAPE_DISC = 0;
constexpr uint32_t GR_CLOUD_SHAPE_LINE = 1;
constexpr uint32_t GR_CLOUD_SHAPE_MODEL = 2;
constexpr uint32_t GR_CLOUD_SHAPE_RECTANGLE = 3;
constexpr uint32_t GR_CLOUD_SHAPE_SPHERE = 4;
constexpr uint32_t GR_CLOUD_OBSTACLE_REFLECT = 0;
constexpr uint32_t GR_CLOUD_OBSTACLE_SLIDE = 1;
constexpr uint32_t GR_CLOUD_OBSTACLE_STOP = 2;
constexpr uint32_t GR_CLOUD_OBSTACLE_KILL = 3;
constexpr uint32_t GR_CLOUD_NO_EMITTER = 0xFFFFFFFF;
constexpr uint32_t GR_CLOUD_MAX_QUADS = 16384;

struct GrCloudParticle {
    float position[3];
    float velocity[3];
    float acceleration[3];
    float inverseMass;
    float age;
    float lifetime;
    uint32_t rotation; // 0-15
};

struct GrCloudEmitter {
    uint32_t shape;
    float timer;
    float period;
    float extentMin, extentSpan;
    float velocity[3];
    float inheritMin, inheritSpan;
    float radialMin, radialSpan;
    float randomMin, randomSpan;
    float massMin, massSpan;
    float previousPosition[3];
    float previousVelocity[3];
    CIGrModel* model = nullptr; // counted; the model shape is born on its vertices
    TArray<uint32_t> submodels; // of that model
    GrMatrix matrix;
};

struct GrCloudObstacle {
    float plane[4];
    uint32_t type;
    float factor;
};

// A program of a model's cloud: its 16-byte record as the file gives it, its word and its kind.
// The cloud keeps them for the effect that runs them; nothing here interprets the record.
constexpr uint32_t GR_CLOUD_PROGRAM_BYTES = 16;
constexpr uint32_t GR_CLOUD_PROGRAM_KINDS = 4; // 0-3

struct GrCloudProgram {
    uint8_t record[GR_CLOUD_PROGRAM_BYTES];
    uint32_t kind;
    uint32_t word;
};

struct GrCloudFlipbook {
    uint32_t cellX, cellY, start, count;
    float fps;
    TArray<float> coords; // 8 per cell: corners top-left, top-right, bottom-right, bottom-left
};

class CIGrCloud : public IGrDynaset {
public:
    CIGrCloud(uint32_t transformIndex);
    ~CIGrCloud() override;

    uint32_t GetFormat() override { return GR_FX_VERTEX_FVF; }
    uint32_t Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                  uint16_t* indices, const GrMatrix* transforms, const GrMatrix* view,
                  uint32_t* transformed, uint32_t drawFlags) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override;

    void Integrate(float dt, uint32_t startIndex, float boxMin[3], float boxMax[3]);
    void Emit(GrCloudEmitter* emitter, float dt, float boxMin[3], float boxMax[3]);
    float MaxLifetime() const { return m_lifetimeMin + m_lifetimeSpan; }
    void ReleaseEmitterModels();

    uint32_t m_updated = 0;
    float m_force[3];
    float m_acceleration[3];
    float m_drag;
    float m_lifetimeMin, m_lifetimeSpan;
    IGrIdObject* m_rebirthCloud = nullptr; // counted, not simulated
    uint32_t m_flags;
    GrCloudFlipbook* m_flipbook = nullptr;
    TArray<GrCloudEmitter> m_emitters;
    TArray<GrCloudParticle> m_particleArray;
    TArray<GrCloudObstacle> m_obstacles;
    TArray<uint32_t> m_colorTable;
    TArray<float> m_scaleTable;
    TArray<GrCloudProgram> m_programs;
    float m_scale;
    float m_samplesPerSecond = 0;

private:
    bool ResolveObstacles(GrCloudParticle* p, const float oldPosition[3],
                          const float oldVelocity[3],
                          float dt); // false when it dies
    void Birth(GrCloudEmitter* e, const float position[3], const float offset[3],
               const float tangent[3], float dt);
};

// clang-format off
// Null (logged) for a lifetime not above 0 or reversed, or a rebirth probability without a cloud.
HGrCloud GrCloudCreate(uint32_t transformIndex, float scale, const float force[3], const float acceleration[3],
                       float drag, GrRange particleLifetime, float rebirthProbability, HandleRec* rebirthCloud,
                       uint32_t flags);
CIGrCloud* IGrCloudFromHandle(HGrCloud cloud);
// The emitter's index, or GR_CLOUD_NO_EMITTER (logged) for bad content values.
uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t shape, float period, GrRange extent, const float velocity[3],
                           GrRange inheritFactor, GrRange radialSpeed, GrRange randomSpeed, GrRange particleMass);
void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t emitter); // the current world transform
// The model whose vertices the model shape is born on (null: none) and the submodels to pick
// from; refused (logged) for an empty list or a submodel the model lacks.
void GrCloudSetEmitterModel(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount,
                            const uint32_t* submodel);
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colors);
void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t count, const float* times, const float* scales);
void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellX, uint32_t cellY, uint32_t start, uint32_t count, float fps);
// Replaces the cloud's programs: count 16-byte records, their kinds and words; refused whole
// (logged) for a kind outside 0-3.
void GrCloudSetPrograms(HGrCloud cloud, uint32_t count, const uint8_t* records, const uint32_t* kinds, const uint32_t* words);
void GrCloudSetObstacles(HGrCloud cloud, uint32_t count, const float (*planes)[4], const uint32_t* types,
                         const float* factors);
uint32_t GrCloudUpdate(HGrCloud cloud, float seconds, const void* unused, uint32_t emitterCount,
                       const uint32_t* emitterEnabled); // nonzero while particles exist
float GrCloudRemoveEmitters(HGrCloud cloud); // the longest remaining life
// The effects' names for the operations above.
inline void GrCloudBindEmitterSurface(HGrCloud cloud, uint32_t emitter, HGrModel model, uint32_t submodelCount, const uint32_t* submodel) { GrCloudSetEmitterModel(cloud, emitter, model, submodelCount, submodel); }
inline void GrCloudSetColorTrack(HGrCloud cloud, uint32_t count, const float* times, const uint32_t* colors) { GrCloudSetColorRamp(cloud, count, times, colors); }
inline void GrCloudSetScaleTrack(HGrCloud cloud, uint32_t count, const float* times, const float* scales) { GrCloudSetScaleRamp(cloud, count, times, scales); }
inline uint32_t GrCloudStep(HGrCloud cloud, float seconds, const void* unused, uint32_t emitterCount, const uint32_t* emitterEnabled) { return GrCloudUpdate(cloud, seconds, unused, emitterCount, emitterEnabled); }
inline float GrCloudStop(HGrCloud cloud) { return GrCloudRemoveEmitters(cloud); }
// clang-format on
