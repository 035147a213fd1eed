// Dynamic vertex sets: geometry whose vertices change from frame to frame. The back end never
// keeps them: each time it draws one it asks for the format and counts (slots 10-12) and lets
// the set fill its own buffers (slot 13). IGrDynaset is the base of every such set, the plain
// one callers fill by locking and the drawing effects that make their vertices when asked.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

using HGrDynaset = HandleRec*; // kind "HGrDynaset", key 'grgm'

constexpr float GR_DYNASET_BOUND_LIMIT = 1000000.0f; // a coordinate past it clears the bound

class IGrDynaset : public IGrIdObject {
public:
    explicit IGrDynaset(uint32_t transformIndex); // one group placed by that transform
    IGrDynaset(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t tableLength,
               const uint32_t* table);
    ~IGrDynaset() override;

    virtual uint32_t Query() { return 0; }
    virtual uint32_t GetFormat() = 0;
    // Writes the vertices (and indices) into the back end's buffers; transformed is 1 when
    // they are already in their final space.
    virtual uint32_t Fill(uint32_t vertexCount, void* vertices, uint32_t format,
                          uint32_t indexCount, uint16_t* indices, const GrMatrix* transforms,
                          const GrMatrix* view, uint32_t* transformed, uint32_t drawFlags) = 0;
    virtual uint32_t GetIndexCount() { return 0; }
    virtual uint32_t GetVertexCount() = 0;
    // True when every change of its counts and bound takes a new stamp; sets that make their
    // vertices when asked cannot say, and render batching keeps nothing of theirs.
    virtual bool ChangesTakeStamps() const { return false; }

    void SetBoundFromBox(const float min[3], const float max[3]); // cleared past the limit
    void ResetBound();
    void GetPlacement(const uint32_t** groupTransformCounts, const uint32_t** table) const;
    void CopyBoundToGroups(GrBound* bounds) const; // one per group

    GrBound m_bound;
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_transformTable;
    uint32_t m_transformCount = 1;
    uint32_t m_groupCount = 1;
};

class CIGrDynaset : public IGrDynaset {
public:
    CIGrDynaset(uint32_t format, uint32_t transformIndex);

    uint32_t GetFormat() override { return m_vertexFvf; }
    uint32_t Fill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                  uint16_t* indices, const GrMatrix* transforms, const GrMatrix* view,
                  uint32_t* transformed, uint32_t drawFlags) override;
    uint32_t GetIndexCount() override { return m_index.Count(); }
    uint32_t GetVertexCount() override { return m_vertexCount; }
    bool ChangesTakeStamps() const override { return true; }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index;
    TArray<uint8_t> m_vertices;
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexFvf;
    uint32_t m_stride;
};

// clang-format off
HGrDynaset GrDynasetCreate(uint32_t format, uint32_t transformIndex);
CIGrDynaset* IGrDynasetFromHandle(HGrDynaset dynaset);
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount); // earlier bytes kept
void GrDynasetUnlockVertices(HGrDynaset dynaset, const float min[3], const float max[3]);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t* indices); // 0: unindexed

// Callback slots 10-13.
uint32_t DdiDynasetGetFormat(uint32_t dynasetId);
uint32_t DdiDynasetGetIndexCount(uint32_t dynasetId);
uint32_t DdiDynasetGetVertexCount(uint32_t dynasetId);
uint32_t DdiDynasetFill(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                        uint16_t* indices, uint32_t dynasetId, uint32_t frustumId,
                        const GrMatrix* transforms, uint32_t* transformed, uint32_t drawFlags);
// clang-format on
