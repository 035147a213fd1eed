// Level of detail of a chunk: the per-box height errors, the distance band, the tolerance
// that grows with distance and the box selection it drives. Only built chunks are
// classified; the selection always starts from box map A and compares with B, the
// selection before it.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/trnchunk.h"

#include <cstdint>

struct TerrainObject;

constexpr uint32_t CHUNK_CLASSIFY_REBUILD = 1;
constexpr uint32_t CHUNK_CLASSIFY_RETEXTURE = 2;
constexpr float CHUNK_WORLD_SIZE = 3072.0f;
constexpr uint8_t CHUNK_ERROR_FORCES_SPLIT = 40; // errors above it always split
constexpr float CHUNK_COARSEN_SLACK = 6.0f;      // children this close to their parent merge

struct ChunkSelection {
    uint32_t edgeMask; // chunk edges (TRN_EDGE_MASK) along which the selection changed
    bool changed;
};

// clang-format off
// Error bytes of boxes 0..340 of chunk (cx, cy) from the terrain's heights.
void           ChunkComputeErrors(const TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                  uint8_t* errors);
// Height error of the box of size s at (bx, by) of chunk (cx, cy) against its two triangles.
uint8_t        BoxError(const TerrainObject* terrain, uint32_t cx, uint32_t cy, uint32_t bx,
                        uint32_t by, uint32_t s, float worldSize);
// Band and detail flags for a camera; CHUNK_CLASSIFY_* bits of what must be redone.
uint32_t       ChunkClassify(const TerrainObject* terrain, TerrainChunk* chunk,
                             const float camera[3]);
float          LodTolerance(const float camera[3], const float point[3]);
// Chooses box map A's boxes for the camera; B holds the previous selection.
ChunkSelection ChunkSelectBoxes(TerrainChunk* chunk, const float camera[3]);
// The predecimate task's body: a new selection, the chunk and the neighbours whose shared
// edge changed appended to triangulate.
void           ChunkPredecimate(TerrainChunk* chunk, const float camera[3],
                                TArray<ChunkCoord>* triangulate);
// clang-format on
