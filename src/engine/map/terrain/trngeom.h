// Chunk geometry: the 1089 standard vertices of a chunk's 33 x 33 samples (slots from the
// vertex order table, so index buffers can refer to them), sample normals, and the peak
// field that tells the queries where each box is highest.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/trnchunk.h"

#include <cstdint>

struct TerrainObject;

constexpr uint32_t TRN_VERTEX_FVF = 0x105; // position, normal, one texture-coordinate set
constexpr uint32_t TRN_MODEL_LAYER = 5;
constexpr float TRN_NORMAL_Z = -2.0f; // normals stay unnormalised, up is -z

struct TrnVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
};

constexpr uint32_t TRN_QUAD_FVF = 0xF05;         // position, normal, four texture-coordinate sets
constexpr uint32_t TRN_QUAD_VERTICES = 4096;     // four per cell
constexpr uint32_t TRN_QUAD_CELL_INDICES = 6144; // two triangles a cell

// A quad-mode vertex: sets 0..2 address the tile atlas, set 3 the chunk (its light map).
struct TrnQuadVertex {
    float position[3];
    float normal[3];
    float texCoord[4][2];
};

// The last chunk built in the standard layout.
struct TrnVertexScratch {
    TrnVertex vertices[33 * 33];
    bool valid = false;
    uint32_t x = 0, y = 0;
};

// clang-format off
// Fills the scratch for chunk (cx, cy) unless it already holds it.
void     ChunkBuildStandardVertices(const TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                    TrnVertexScratch* scratch);
// The unnormalised normal of sample (x, y); samples past the grid stand for themselves.
void     TerrainSampleNormal(const TerrainObject* terrain, uint32_t x, uint32_t y, float normal[3]);
// The 4096 quad-mode vertices of chunk (cx, cy): every cell its own four corners, top-left,
// top-right, bottom-left, bottom-right, with the cell's tile layers in the atlas.
void     ChunkBuildQuadVertices(TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                TArray<TrnQuadVertex>* vertices);
// The 6144 indices of the quad layout: two triangles a cell sharing its top-right to
// bottom-left edge.
void     ChunkQuadIndices(uint16_t indices[TRN_QUAD_CELL_INDICES]);
// Peaks of boxes 0..340 and the chunk's lowest and highest points.
void     ChunkComputePeaks(const TerrainObject* terrain, TerrainChunk* chunk);
uint16_t ChunkGetPeak(const TerrainChunk* chunk, uint32_t box); // a vertex slot; box < 341
// The chunk's pending geoset of the scratch's standard vertices; indices come at install.
void     ChunkCreatePendingGeoset(TerrainChunk* chunk, const TrnVertexScratch* scratch);
// The pending geoset of the quad-mode vertices, with its own indices; the vertices are used up.
void     ChunkCreatePendingQuadGeoset(TerrainChunk* chunk, TArray<TrnQuadVertex>* vertices);
// Makes the pending geoset, material and index buffer visible together; a chunk changing
// between quad and standard mode keeps its model until both new halves are pending.
void     ChunkInstall(TerrainChunk* chunk);
// clang-format on
