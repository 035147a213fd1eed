// The terrain's chunk grid: chunk records created as the active rectangle reaches them and
// cached for reuse when it leaves; each record carries two box maps (box selections of the
// chunk's quadtree with their triangle bits) and chains of u16 values whose nodes live in one
// buffer shared by the grid. Out-of-grid access and chain-buffer overflow are fatal.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/list.h"

#include <cstdint>

struct HandleRec;

constexpr uint32_t CHUNK_BOX_BYTES = 172;      // box bits: byte 0 the root, then 1364 bits
constexpr uint32_t CHUNK_TRIANGLE_BYTES = 512; // 4096 triangle bits
constexpr uint32_t CHUNK_PEAK_BYTES = 1023;    // 341 u16 peaks, then 341 error bytes
constexpr uint32_t CHUNK_CHAIN_INLINE = 4;
constexpr uint32_t CHUNK_NODE_VALUES = 16;

// Chunk flags: where a chunk stands in the task pipeline.
constexpr uint32_t CHUNK_FLAG_AWAITING_UPGRADE = 0x1;
constexpr uint32_t CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2;
constexpr uint32_t CHUNK_FLAG_AWAITING_MODELING = 0x4;
constexpr uint32_t CHUNK_FLAG_AWAITING_INSTALL = 0x8;
constexpr uint32_t CHUNK_FLAG_BUILT = 0x10;
constexpr uint32_t CHUNK_FLAG_GEOMETRY_BUILT = 0x20;
constexpr uint32_t CHUNK_FLAG_LIGHTING = 0x40;
constexpr uint32_t CHUNK_FLAG_TEXTURING = 0x80;
constexpr uint32_t CHUNK_FLAG_DESTROYED = 0x100;
constexpr uint32_t CHUNK_FLAG_HEIGHTS_CHANGED = 0x200;
constexpr uint32_t CHUNK_FLAG_MODEL_QUADS = 0x400;
constexpr uint32_t CHUNK_FLAG_UNTRIANGULATED = 0x800;
constexpr uint32_t CHUNK_FLAG_RETRIANGULATE = 0x1000;
constexpr uint32_t CHUNK_FLAG_QUADS = 0x2000;
constexpr uint32_t CHUNK_FLAG_FULL_DETAIL = 0x4000;
constexpr uint32_t CHUNK_FLAG_PENDING_GEOSET_QUADS = 0x8000;
constexpr uint32_t CHUNK_FLAG_PENDING_TEXGEOSET_QUADS = 0x10000;
constexpr uint32_t CHUNK_FLAG_BUILD_QUEUED = 0x20000;
constexpr uint32_t CHUNK_FLAG_LIGHT_QUEUED = 0x40000;
constexpr uint32_t CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000;
constexpr uint32_t CHUNK_FLAG_TEXTURE_QUEUED = 0x100000;

enum ChunkDir : uint32_t { CHUNK_LEFT, CHUNK_RIGHT, CHUNK_UP, CHUNK_DOWN }; // opposite: d ^ 1

struct ChunkNode {
    uint16_t next;
    uint16_t values[CHUNK_NODE_VALUES];
};

struct ChunkNodeBuffer {
    TArray<ChunkNode> nodes; // node 0 means none
    uint16_t freeNode = 0;
};

class ChunkChain {
public:
    void Init(ChunkNodeBuffer* allocator);
    void Set(const uint16_t* values, uint32_t count); // replaces the values
    uint32_t Count() const { return m_count; }
    void Read(uint16_t* out) const; // Count() values in order
    void Free();                    // nodes back to the free list
    void MoveFrom(ChunkChain* rhs); // rhs is left empty
    uint32_t NodeCount() const;     // nodes in use

private:
    ChunkNodeBuffer* m_allocator = nullptr;
    uint16_t m_inline[CHUNK_CHAIN_INLINE] = {};
    uint16_t m_head = 0;
    uint16_t m_readNode = 0;
    uint16_t m_count = 0;
    uint16_t m_readCount = 0;
};

class ChunkBoxMap {
public:
    void Create(ChunkNodeBuffer* allocator);
    void Reset();             // the root alone
    void Split(uint32_t box); // box exists and is below 341
    void SplitAll();          // full detail
    bool IsSplit(uint32_t box) const;
    bool Exists(uint32_t box) const; // its parent is split
    uint32_t ContainingLeaf(uint32_t box) const;
    void CopyFrom(ChunkBoxMap* rhs); // block, counts; the leaf list moves here
    void TakeList(ChunkBoxMap* rhs); // only the leaf list moves here
    void Destroy();
    bool operator==(const ChunkBoxMap& rhs) const;
    uint32_t LeafCount() const { return m_leafCount; }
    uint32_t Signature() const { return m_signature; }
    const uint8_t* Block() const { return m_block; }
    uint8_t* TriangleBits() { return m_block + CHUNK_BOX_BYTES; }
    const uint8_t* TriangleBits() const { return m_block + CHUNK_BOX_BYTES; }
    ChunkChain& Leaves() { return m_leaves; }

private:
    uint32_t m_leafCount = 1;
    ChunkChain m_leaves;
    uint8_t* m_block = nullptr; // box bits, then triangle bits
    uint32_t m_signature = 0;
};

// The chunk's graphics handles, in the order they are released.
enum ChunkHandle : uint32_t {
    CHUNK_GEOSET,
    CHUNK_PENDING_GEOSET,
    CHUNK_MATERIAL,
    CHUNK_PENDING_MATERIAL,
    CHUNK_MODEL,
    CHUNK_OUTLINE_MODEL,
    CHUNK_LIGHT_MAP,
    CHUNK_HANDLES
};

struct ChunkCoord {
    uint32_t x, y;
};

// Splits a chunk sends to one neighbour: boxes in the neighbour's numbering. Nodes come from
// the triangulation's pool (trntri.h).
struct TrnEdgeNode {
    uint32_t box;
    TrnEdgeNode* next;
};

struct TrnEdgeChain {
    uint32_t count = 0;
    TrnEdgeNode* head = nullptr;
};

struct TerrainChunk {
    uint32_t x = 0, y = 0;
    float corner[2] = {};
    TerrainChunk* neighbours[4] = {};
    float distance = 0;
    float cornerHeights[4] = {};
    uint8_t* errorField = nullptr;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint16_t* indexBuffer = nullptr;
    uint8_t* peakField = nullptr;
    float lowest = 0, highest = 0;
    ChunkBoxMap boxMapA, boxMapB;
    ChunkBoxMap* current = nullptr;
    uint32_t flags = 0;
    uint32_t band = ~0u;
    uint32_t textureBand = ~0u;
    uint32_t triangleCount = 0;
    TrnEdgeChain edgeChains[4]; // by ChunkDir
    uint8_t pendingEdges = 0;
    uint8_t splitsToBeSent = 0;
    HandleRec* handles[CHUNK_HANDLES] = {}; // by ChunkHandle
    TLink<TerrainChunk> cacheLink;
};

class ChunkMgr {
public:
    void Create(uint32_t chunksX, uint32_t chunksY);
    void Destroy();
    TerrainChunk* Get(uint32_t x, uint32_t y) const;
    TerrainChunk* GetOrCreate(uint32_t x, uint32_t y, const float terrainRect[4]);
    void Release(uint32_t x, uint32_t y); // into the cache, oldest reused first
    void LinkNeighbours(uint32_t x, uint32_t y);
    uint32_t CachedCount() const;
    ChunkNodeBuffer* Buffer() { return &m_buffer; }
    // Replace a pending handle by a duplicate of handle; the pending quad flags follow
    // the chunk's mode.
    static void SetPendingGeoset(TerrainChunk* chunk, HandleRec* geoset);
    static void SetPendingMaterial(TerrainChunk* chunk, HandleRec* material);
    static void SetLightMap(TerrainChunk* chunk, HandleRec* texture);

private:
    uint32_t Index(uint32_t x, uint32_t y) const;
    void Initialise(TerrainChunk* chunk, uint32_t x, uint32_t y, const float terrainRect[4]);
    static void FreeRecord(TerrainChunk* chunk);

    ChunkNodeBuffer m_buffer;
    TArray<TerrainChunk*> m_chunks;
    uint32_t m_gridDims[2] = {};
    TList<TerrainChunk> m_cache;
};
