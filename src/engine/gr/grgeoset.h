// Geosets: triangles in one vertex format with their vertices divided into groups, each placed
// by one to four model transforms. The back end reads the data by id (slots 16 and 17); a
// change of indices swaps in a new data record and releases the id on every device, so the
// back end rebuilds. Geometry is content: every creator checks what it is given and refuses
// (null, logged) data that would index outside the vertices or groups.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

using HGrGeoset = HandleRec*; // kind "HGrGeoset", key 'grgm'

constexpr uint32_t GR_GEOSET_ADOPT_INDICES = 1;  // the geoset frees the caller's index block
constexpr uint32_t GR_GEOSET_ADOPT_VERTICES = 2; // likewise for the vertex block
constexpr uint32_t GR_GEOSET_MAX_VERTICES = 65536;
constexpr uint32_t GR_GEOSET_MAX_GROUPS = 256; // the low byte of a group value selects it
constexpr uint32_t GR_GEOSET_MAX_GROUP_TRANSFORMS = 4;

struct CIGrGeosetData {
    std::atomic<int32_t> m_refCount{0};
    TArray<uint16_t> indices;
    uint32_t groupCount = 1;
    uint32_t activeVertexCount = 0;
    TArray<uint8_t> vertices;
    TArray<uint32_t> groupVertexCount;
    TArray<uint32_t> groupTransformCount;
    TArray<uint32_t> transformTable;
    uint32_t vertexFvf = 0;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t transformCount = 0;

    void AddRef() { m_refCount.fetch_add(1); }
    void Release(); // the last reference frees the record
};

class CIGrGeoset : public IGrIdObject {
public:
    CIGrGeoset();
    ~CIGrGeoset() override;
    CIGrGeosetData* m_data = nullptr;
};

// clang-format off
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags);
HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices,
                                uint32_t indexCount, const uint16_t* indices, uint32_t groupCount,
                                const uint32_t* groupTransformCounts, uint32_t tableLength,
                                const uint32_t* table, uint32_t flags);
HGrGeoset GrGeosetCreateFromGeoset(HGrGeoset source, uint32_t indexCount, const uint16_t* indices, uint32_t flags);
inline HGrGeoset GrGeosetCreateSubset(HGrGeoset source, uint32_t indexCount, const uint16_t* indices, uint32_t flags) { return GrGeosetCreateFromGeoset(source, indexCount, indices, flags); }
// false (logged, nothing changed) for an index at or past the active vertex count.
bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices,
                        uint32_t activeVertexCount, uint32_t flags);
CIGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                            const uint16_t* indices, uint32_t flags); // one reference, no handle
CIGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);
void IGrGeosetComputeGroupBounds(const CIGrGeoset* geoset, GrBound* bounds); // one per group

// Nearest hits along a ray (slope or radius 0), a cone or a cylinder, each group placed by the
// current world transform; 1 when the distance was lowered.
uint32_t GrGeosetTestCone(HGrGeoset geoset, const float origin[3], const float direction[3], float slope, float* distance);
uint32_t GrGeosetTestCylinder(HGrGeoset geoset, const float origin[3], const float direction[3], float radius, float* distance);
inline uint32_t GrGeosetTestHeight(HGrGeoset geoset, const float origin[3], const float direction[3], float radius, float* distance) { return GrGeosetTestCylinder(geoset, origin, direction, radius, distance); }
inline uint32_t GrGeosetTestRay(HGrGeoset geoset, const float origin[3], const float direction[3], float radius, float* distance) { return GrGeosetTestCylinder(geoset, origin, direction, radius, distance); }
uint32_t IGrGeosetTestConeGroups(const CIGrGeoset* geoset, const GrMatrix* groupMatrices, const float origin[3],
                                 const float direction[3], float slope, float* distance);
// Appends the untransformed corners of every triangle the ray or cylinder touches.
void GrGeosetCollectTriangles(HGrGeoset geoset, const float origin[3], const float direction[3], float radius,
                              TArray<float>* points);
inline void GrGeosetGather(HGrGeoset geoset, const float origin[3], const float direction[3], float radius, TArray<float>* points) { GrGeosetCollectTriangles(geoset, origin, direction, radius, points); }
// Combined models: a piece converted into the combined format at a vertex offset, positions
// and normals through world and coordinate set 0 through texture, its indices moved by the
// offset; then set k of its vertices written with its world x and y, or zeroed.
void IGrGeosetAppendConverted(const CIGrGeoset* geoset, void* vertices, uint32_t format, uint32_t vertexOffset,
                              uint16_t* indices, uint32_t indexOffset, const GrMatrix* world,
                              const GrMatrix* texture);
void IGrGeosetFillTexCoord(const CIGrGeoset* geoset, void* vertices, uint32_t format, uint32_t vertexOffset,
                           uint32_t set, const GrMatrix* world);
void IGrGeosetZeroTexCoord(const CIGrGeoset* geoset, void* vertices, uint32_t format, uint32_t vertexOffset,
                           uint32_t set);
void GrVectorCross(float out[3], const float a[3], const float b[3]);

// Callback slots 16 and 17.
void DdiGeosetGetIndices(uint32_t geosetId, uint32_t* count, const uint16_t** indices, uint32_t* activeVertices);
void DdiGeosetGetVertices(uint32_t geosetId, uint32_t* count, const void** vertices, uint32_t* format);
// clang-format on
