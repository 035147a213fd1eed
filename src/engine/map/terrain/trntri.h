// Crack-free triangulation of a chunk's leaf boxes into index buffers. Every leaf box holds a
// triangle bintree in its range of the box map's triangle bits; a vertex that appears on a
// box edge is made on the other side as well: inside the chunk at once (the pending list),
// across a chunk edge through the chunk's edge chain and a border step of the same decimate
// task. A decimate task runs, in this order, every triangulation, every border step, then
// every index buffer, so chunks that meet are always modelled with matching edges.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/terrain/trnchunk.h"

#include <cstdint>

class ChunkMgr;

// Edge codes: bit 0x10 the vertical edges, 0x20 the horizontal ones, the low nibble the
// box edge mask bit.
constexpr uint32_t EDGE_LEFT = 0x11;
constexpr uint32_t EDGE_RIGHT = 0x12;
constexpr uint32_t EDGE_TOP = 0x24;
constexpr uint32_t EDGE_BOTTOM = 0x28;
constexpr uint32_t EDGE_HORIZONTAL = 0x20;
constexpr uint32_t DIRECTIONS = 4;
constexpr uint32_t TRN_EDGE_CODE[DIRECTIONS] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};
constexpr uint32_t TRN_MAX_INDICES = 6144; // 2048 triangles
constexpr uint32_t TRN_QUAD_INDICES = 4096;
constexpr uint32_t TRN_EDGE_POOL_BLOCK = 32;
constexpr uint32_t TRN_EDGE_POOL_STATIC_OWNERS = 4; // the four old-chain lists

struct TrnBorderStep {
    uint32_t x, y, direction; // the chunk sends its chain for direction to that neighbour
};

// The lists one decimate task works through.
struct TrnDecimateWork {
    ChunkMgr* mgr = nullptr;
    uint32_t chunks[2] = {}; // chunks per axis
    TArray<ChunkCoord> triangulate;
    TArray<TrnBorderStep> borderSteps;
    TArray<ChunkCoord> model;   // chunks whose triangles changed, awaiting modeling
    TArray<ChunkCoord> install; // chunks waiting for their generation to be installed
};

// clang-format off
// Phase 0: triangulates A's leaves against the neighbours; may append neighbours that lost
// splits along their shared edge.
void     TriangulateChunk(TerrainChunk* chunk, TrnDecimateWork* work);
// Phase 1: applies a's edge chain for direction d to the neighbour there.
void     SendEdgeSplits(TerrainChunk* a, uint32_t direction, TrnDecimateWork* work);
// Queues border steps from the neighbours whose chains this chunk must receive.
void     RequestIncomingSplits(TerrainChunk* chunk, TrnDecimateWork* work);
// Makes the chunk's triangles along edge code's side of box j as fine as box j.
void     ForceSplit(TerrainChunk* chunk, uint32_t box, uint32_t edge, TrnDecimateWork* work);
// Phase 2: the pending index buffer of A's leaves (none in quad mode).
void     BuildIndexBuffer(TerrainChunk* chunk);
// Indices of box b's leaf triangles (vertex slots of their samples); returns the count.
uint32_t EmitBoxTriangles(const ChunkBoxMap& map, uint32_t box, uint16_t* out);
// The same triangles' corners as chunk samples (column + 33 row).
constexpr uint32_t TRN_CHUNK_SAMPLES = 33;
uint32_t TrnBoxLeafSamples(const ChunkBoxMap& map, uint32_t box, uint16_t* out);
// Phases 0 to 2 over the work's lists.
void     TrnRunDecimate(TrnDecimateWork* work);
// Lists the chunk for modeling and for install, each unless it is already flagged.
void     TrnMarkForModeling(TerrainChunk* chunk, TrnDecimateWork* work);
void     TrnMarkForInstall(TerrainChunk* chunk, TrnDecimateWork* work);

// The edge-chain node pool (per thread, shared by its terrains).
void     TrnEdgeChainPush(TrnEdgeChain* chain, uint32_t box); // once per box
bool     TrnEdgeChainHas(const TrnEdgeChain& chain, uint32_t box);
void     TrnEdgeChainClear(TrnEdgeChain* chain);   // nodes back to the free list
void     TrnEdgeChainRelease(TrnEdgeChain* chain); // cleared, and one owner less
void     TrnEdgePoolAddOwners(uint32_t count);
uint32_t TrnEdgePoolOwners();
uint32_t TrnEdgePoolBlocks();
void     TrnTriTerrainDestroyed(); // returns shared lists; frees blocks no chunk owns
// clang-format on
