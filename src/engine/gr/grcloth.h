// Cloth: a mass-spring sheet simulated by Verlet integration at a fixed 30 steps a second and
// drawn interpolated between the last two steps. Its first vertices are locked to the model's
// bones; the rest swing under an acceleration, a drag against the model's motion, distance
// constraints and colliders on bones. A coarser level may use a prefix of the vertices.
// Cloth data comes from model files: every index, count and type is checked where it enters
// and refused with a log line; a double-sided cloth never passes 65,536 vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/array.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grmodel.h"

using HGrCloth = HandleRec*; // kind "HGrCloth", key 'grgm'

constexpr uint32_t GR_CLOTH_DOUBLE_SIDED = 0x1;
constexpr uint32_t GR_CLOTH_NORMALIZE = 0x2;
constexpr uint32_t GR_CLOTH_SOFT_LOCK = 0x4;
constexpr uint32_t GR_CLOTH_CYLINDER = 0;
constexpr uint32_t GR_CLOTH_PLANE = 1;
constexpr uint32_t GR_CLOTH_SPHERE = 2;
constexpr float GR_CLOTH_STEP = 1.0f / 30;

struct GrClothConstraint {
    uint32_t index[2];
    float restLength;
};

struct GrClothLevel {
    std::vector<float> positions; // 3 per vertex
    std::vector<float> previous;
    uint32_t count = 0;
    TArray<GrClothConstraint> constraints;
    std::vector<float> lockedRest;
    std::vector<float> lockedWorld;
};

struct GrClothCollider {
    uint32_t type, bone;
    float a[3], b[3];
    float radius;
};

struct GrClothLodMap {
    float weight[3];
    uint16_t vertex[3];
};

class CIGrCloth : public IGrDynaset {
public:
    CIGrCloth(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t tableLength,
              const uint32_t* table);

    uint32_t Query() override { return m_modelDebugId; }
    uint32_t GetFormat() override { return m_fvf; }
    uint32_t Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                  uint16_t* indices, const GrMatrix* transforms, const GrMatrix* view,
                  uint32_t* transformed, uint32_t drawFlags) override;
    uint32_t GetIndexCount() override;
    uint32_t GetVertexCount() override;

    void BuildLevel(uint32_t level, uint32_t count, const float* positions, uint32_t stride,
                    uint32_t indexCount, const uint16_t* indices);
    bool Due(float seconds); // counts the time down; whether a step runs now
    void Step(uint32_t rigidness, const GrMatrix* groupTransforms, const GrMatrix* bones,
              uint32_t boneCount, const float acceleration[3], float inertia);

    GrClothLevel m_cps[2];
    uint32_t m_modelDebugId = 0;
    uint32_t m_doubleSided = 0;
    uint32_t m_resetPending = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    TArray<uint16_t> m_ib[2];
    GrMatrix m_rootTransform;
    GrMatrix m_previousRootTransform;
    float m_scale = 0;
    uint32_t m_lodLevel = 0;
    float m_stepTimer = 0;
    std::vector<float> m_normals;
    std::vector<float> m_normalsPrev;
    uint32_t m_numLockedVerts = 0;
    uint32_t m_numLodLevels = 1;
    TArray<GrClothCollider> m_colliders;
    uint32_t m_stride = 0;
    std::vector<float> m_texCoords;
    uint32_t m_texSetCount = 0;
    TArray<GrClothLodMap> m_lodMap;
    uint32_t m_lodVertexCount[2] = {};
    TArray<uint32_t> m_vertGroups;
    std::vector<float> m_restPositions;
    std::vector<float> m_softLock;

private:
    void ScaleRestLengths(float factor);
    void ComputeNormals();
};

// Writes vertexCount vertices: position, normal (negated for the back side), texSetCount pairs.
using GrClothWriter = void (*)(uint8_t* out, uint32_t vertexCount, const float* positions,
                               const float* normals, const float* texCoords);

// clang-format off
void GrClothRegisterWriters();            // the eight writers; start-up, later calls do nothing
GrClothWriter GrClothFindWriter(uint32_t texSetCount, uint32_t back); // null when missing
// Null (logged) for data that would index outside the cloth or pass 16-bit indices.
HGrCloth GrClothCreate(uint32_t texSetCount, uint32_t vertexCount, const void* vertices, uint32_t indexCount,
                       const uint16_t* indices, uint32_t lockCount, const uint32_t* vertexGroups,
                       uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
                       const uint32_t* transforms, uint32_t flags);
CIGrCloth* IGrClothFromHandle(HGrCloth cloth);
void GrClothSetConstraints(HGrCloth cloth, uint32_t level, uint32_t count, const uint16_t (*pairs)[2],
                           const float* restLengths); // refused whole for an index out of the level
void GrClothAddLod(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices,
                   const float (*weights)[3], const uint16_t (*vertices)[3]);
void GrClothAddCollider(HGrCloth cloth, uint32_t type, uint32_t bone, const float a[3], const float b[3],
                        float radius);
void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights);
void GrClothSetLod(HGrCloth cloth, uint32_t level);
// The model builder's names: level 1 is the reduced mesh.
inline void GrClothSetReducedMesh(HGrCloth cloth, uint32_t vertexCount, uint32_t indexCount, const uint16_t* indices, const float (*weights)[3], const uint16_t (*vertices)[3]) { GrClothAddLod(cloth, vertexCount, indexCount, indices, weights, vertices); }
inline void GrClothSetSoftLocks(HGrCloth cloth, uint32_t count, const float* weights) { GrClothSetSoftLock(cloth, count, weights); }
inline void GrClothSetLowDetail(HGrCloth cloth, uint32_t on) { GrClothSetLod(cloth, on ? 1 : 0); }
// A model file's 36-byte spring record is a collider: {type, bone, a, b, radius}.
inline void GrClothAddSpring(HGrCloth cloth, uint32_t type, uint32_t bone, const float a[3], const float b[3], float radius) { GrClothAddCollider(cloth, type, bone, a, b, radius); }
void GrClothSetEnabled(uint32_t on);
// One update on the model as it stands: the submodel's combined matrices place the locked
// vertices and the model's world transforms carry the colliders. Refused (logged) for a
// submodel the model lacks or one with fewer groups than the cloth places.
void GrClothUpdate(HGrCloth cloth, float seconds, uint32_t rigidness, HGrModel model, uint32_t submodel,
                   const float acceleration[3], float inertia);
inline void GrClothStep(HGrCloth cloth, float seconds, uint32_t rigidness, HGrModel model, uint32_t submodel, const float acceleration[3], float inertia) { GrClothUpdate(cloth, seconds, rigidness, model, submodel, acceleration, inertia); }
// The same with the group and bone transforms given.
void IGrClothUpdate(HGrCloth cloth, float seconds, uint32_t rigidness, uint32_t modelDebugId,
                    const GrMatrix* groupTransforms, const GrMatrix* bones, uint32_t boneCount,
                    const float acceleration[3], float inertia);
// clang-format on
