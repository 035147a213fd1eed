// Chunk records, their box maps and the shared chain-node buffer.
#include "engine/map/terrain/trnchunk.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trntri.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t CHUNK_SIDE_UNITS = 3072;
constexpr uint32_t ERROR_OFFSET = 682; // the error bytes follow 341 u16 peaks

// Pops the free list and grows the array only when that is empty. Index 0 means none, so node 0
// must be set aside before the first call. The count check keeps new indexes at 65534 or below,
// within the u16 links.
uint16_t TakeNode(ChunkNodeBuffer* buffer) {
    if (uint16_t node = buffer->freeNode) {
        ASSERTMSG(node < buffer->nodes.Count(), "index < m_chunkBuffer.Count()");
        buffer->freeNode = buffer->nodes[node].next;
        return node;
    }
    ASSERTMSG(buffer->nodes.Count() < (1u << 16) - 1, "m_chunkBuffer.Count() < (1 << 16) - 1");
    buffer->nodes.Grow(1);
    return uint16_t(buffer->nodes.Count() - 1);
}

} // namespace

// Forgets nodes without returning them, so the chain must hold none at this point.
void ChunkChain::Init(ChunkNodeBuffer* allocator) {
    m_allocator = allocator;
    m_head = m_readNode = m_count = m_readCount = 0;
}

// Nodes are linked from the last taken: the head holds the last values, its next the ones
// before them; reading walks the list from its far end.
void ChunkChain::Set(const uint16_t* values, uint32_t count) {
    // Freeing first lets the new values reuse the nodes the chain already holds.
    Free();
    ASSERT(count < (1u << 16));
    for (uint32_t i = 0; i < count && i < CHUNK_CHAIN_INLINE; ++i)
        m_inline[i] = values[i];
    // With 21 values, 0 to 3 stay inline, one node takes 4 to 19 and a second takes value 20 and
    // becomes the head.
    for (uint32_t at = CHUNK_CHAIN_INLINE; at < count; at += CHUNK_NODE_VALUES) {
        uint16_t node = TakeNode(m_allocator);
        // The reference is taken after TakeNode, which may grow the array and move its nodes.
        ChunkNode& n = m_allocator->nodes[node];
        n.next = m_head;
        for (uint32_t i = 0; i < CHUNK_NODE_VALUES && at + i < count; ++i)
            n.values[i] = values[at + i];
        m_head = node;
    }
    m_count = uint16_t(count);
}

void ChunkChain::Read(uint16_t* out) const {
    for (uint32_t i = 0; i < m_count && i < CHUNK_CHAIN_INLINE; ++i)
        out[i] = m_inline[i];
    if (m_count <= CHUNK_CHAIN_INLINE)
        return;
    uint32_t nodes = NodeCount();
    uint16_t node = m_head;
    // The head is the last block, so k runs down while the links are followed. For 21 values, k =
    // 1 fills from 20 and k = 0 fills from 4.
    for (uint32_t k = nodes; k-- > 0; node = m_allocator->nodes[node].next) {
        uint32_t at = CHUNK_CHAIN_INLINE + k * CHUNK_NODE_VALUES;
        for (uint32_t i = 0; i < CHUNK_NODE_VALUES && at + i < m_count; ++i)
            out[at + i] = m_allocator->nodes[node].values[i];
    }
}

uint32_t ChunkChain::NodeCount() const {
    if (m_count <= CHUNK_CHAIN_INLINE)
        return 0;
    // Rounds up: 20 values give (16 + 15) / 16 = 1 node, 21 give (17 + 15) / 16 = 2.
    return (m_count - CHUNK_CHAIN_INLINE + CHUNK_NODE_VALUES - 1) / CHUNK_NODE_VALUES;
}

void ChunkChain::Free() {
    for (uint16_t node = m_head; node;) {
        // The link is saved before the free list overwrites it. A chain without nodes skips the
        // loop and never touches its allocator.
        uint16_t next = m_allocator->nodes[node].next;
        m_allocator->nodes[node].next = m_allocator->freeNode;
        m_allocator->freeNode = node;
        node = next;
    }
    m_head = m_count = m_readNode = m_readCount = 0;
}

// Node indexes mean something only in their own buffer, so both chains must share it. The nodes
// change owner without being copied; clearing the head of rhs keeps them from being freed twice.
void ChunkChain::MoveFrom(ChunkChain* rhs) {
    ASSERTMSG(rhs->m_allocator == m_allocator, "rhs->m_allocator == m_allocator");
    Free();
    m_head = rhs->m_head;
    m_readNode = rhs->m_readNode;
    m_count = rhs->m_count;
    m_readCount = rhs->m_readCount;
    std::memcpy(m_inline, rhs->m_inline, sizeof(m_inline));
    rhs->m_head = rhs->m_count = 0;
}

// A single zeroed allocation holds the box bits and, behind them, the triangle bits.
void ChunkBoxMap::Create(ChunkNodeBuffer* allocator) {
    m_block = new uint8_t[CHUNK_BOX_BYTES + CHUNK_TRIANGLE_BYTES]();
    m_leaves.Init(allocator);
    Reset();
}

// Triangle bits and the leaf list are left as they are; only the box bits, leaf count and
// signature start over.
void ChunkBoxMap::Reset() {
    m_leafCount = 1;
    m_signature = 0;
    std::memset(m_block, 0, CHUNK_BOX_BYTES);
    m_block[0] = 255;
}

// The children of box b are 4b + 1 to 4b + 4. Box n above the root has bit n - 1, counted from
// byte 1: box 21 is bit 4 of byte 3.
bool ChunkBoxMap::Exists(uint32_t box) const {
    if (!box)
        return m_block[0] != 0;
    return (m_block[(box - 1) / 8 + 1] >> ((box - 1) % 8)) & 1;
}

// Must be called once per box, since each call adds three leaves even if the child bits are
// already set.
void ChunkBoxMap::Split(uint32_t box) {
    if (box)
        ASSERTMSG(Exists(box), "m_boxMap[offset] & mask");
    ASSERTMSG(box < TRN_SPLIT_BOXES, "index < (MathRaise4(CHUNK_SIZE_LOG2) - 1) / 3");
    // The four child bits start at bit 4 * box, so they fill one half of a byte and never straddle
    // two.
    m_block[(4 * box) / 8 + 1] |= uint8_t(15u << ((4 * box) % 8));
    m_leafCount += 3;
    // Uses the leaf count after the split, so the order of splits matters: from 4 leaves, boxes 1
    // then 2 add 6 and 8 in the low part, 2 then 1 add 5 and 11.
    m_signature += (m_leafCount ^ box) | (box << 16);
}

// Sets the triangle bits too. The 1024 leaves are the boxes 341 to 1364 of the lowest level.
void ChunkBoxMap::SplitAll() {
    std::memset(m_block, 255, CHUNK_BOX_BYTES + CHUNK_TRIANGLE_BYTES);
    m_leafCount = 1024;
    m_signature = ~0u;
}

bool ChunkBoxMap::IsSplit(uint32_t box) const {
    // Without the bound, box 341 would read the spare upper half of byte 171, which SplitAll sets.
    return box < TRN_SPLIT_BOXES && ((m_block[(4 * box) / 8 + 1] >> ((4 * box) % 8)) & 15);
}

// Climbs by (j - 1) / 4 to the first box that exists, or to the root. A box that is itself split
// is returned unchanged, so callers wanting a leaf must start at or below one.
uint32_t ChunkBoxMap::ContainingLeaf(uint32_t box) const {
    for (uint32_t j = box; j; j = (j - 1) / 4) {
        if (Exists(j))
            return j;
        if (j <= 4)
            break;
    }
    return 0;
}

// Afterwards rhs keeps its bits and counts but has an empty leaf list. The two must differ,
// because MoveFrom frees the target's nodes first.
void ChunkBoxMap::CopyFrom(ChunkBoxMap* rhs) {
    ASSERTMSG(rhs != this, "rhs != this");
    m_leafCount = rhs->m_leafCount;
    std::memcpy(m_block, rhs->m_block, CHUNK_BOX_BYTES + CHUNK_TRIANGLE_BYTES);
    m_signature = rhs->m_signature;
    m_leaves.MoveFrom(&rhs->m_leaves);
}

void ChunkBoxMap::TakeList(ChunkBoxMap* rhs) {
    ASSERTMSG(rhs != this, "rhs != this");
    m_leaves.MoveFrom(&rhs->m_leaves);
}

// Returns nodes to the shared buffer, which must still be alive. Clearing the pointer makes a
// second call harmless.
void ChunkBoxMap::Destroy() {
    m_leaves.Free();
    delete[] m_block;
    m_block = nullptr;
}

// Compares the count and the split signature instead of the bits, so equal bits reached by another
// order of splits can compare unequal.
bool ChunkBoxMap::operator==(const ChunkBoxMap& rhs) const {
    return m_leafCount == rhs.m_leafCount && m_signature == rhs.m_signature;
}

void ChunkMgr::Create(uint32_t chunksX, uint32_t chunksY) {
    m_buffer.nodes.SetGrowChunk(65536);
    m_buffer.nodes.SetCount(1); // node 0 stands for none
    m_buffer.freeNode = 0;
    m_gridDims[0] = chunksX;
    m_gridDims[1] = chunksY;
    m_chunks.SetCount(chunksX * chunksY);
    for (TerrainChunk*& chunk : m_chunks)
        chunk = nullptr;
    m_cache.SetLinkOffset(int(offsetof(TerrainChunk, cacheLink)));
}

void ChunkMgr::FreeRecord(TerrainChunk* chunk) {
    for (HandleRec*& handle : chunk->handles)
        if (handle)
            HandleClose(handle);
    ASSERTMSG(chunk->peakField, "m_peakField");
    // This also frees the error bytes, as errorField points into the same block.
    delete[] chunk->peakField;
    delete[] chunk->indexBuffer;
    // Takes a cached record off the list, which is what lets the loop over the cache in Destroy
    // end.
    chunk->cacheLink.Unlink();
    for (TrnEdgeChain& chain : chunk->edgeChains)
        TrnEdgeChainRelease(&chain);
    chunk->boxMapA.Destroy();
    chunk->boxMapB.Destroy();
    delete chunk;
}

void ChunkMgr::Destroy() {
    for (TerrainChunk*& chunk : m_chunks) {
        if (chunk)
            FreeRecord(chunk);
        chunk = nullptr;
    }
    while (TerrainChunk* cached = m_cache.Head())
        FreeRecord(cached);
    m_chunks.Clear();
    // The nodes go last, since freeing a record links its leaf nodes back into this buffer.
    m_buffer.nodes.Clear();
}

uint32_t ChunkMgr::Index(uint32_t x, uint32_t y) const {
    ASSERTMSG(x < m_gridDims[0], "coord.x < m_gridDims.x");
    ASSERTMSG(y < m_gridDims[1], "coord.y < m_gridDims.y");
    return x + y * m_gridDims[0];
}

TerrainChunk* ChunkMgr::Get(uint32_t x, uint32_t y) const {
    return m_chunks[Index(x, y)];
}

void ChunkMgr::Initialise(TerrainChunk* chunk, uint32_t x, uint32_t y, const float terrainRect[4]) {
    chunk->x = x;
    chunk->y = y;
    // Columns run up from the first rect value and rows run down from the last. With {-4608,
    // -3072, 4608, 3072}, chunk (2, 1) gets the corner (1536, 0).
    chunk->corner[0] = terrainRect[0] + float(CHUNK_SIDE_UNITS * x);
    chunk->corner[1] = terrainRect[3] - float(CHUNK_SIDE_UNITS * y);
    for (TerrainChunk*& n : chunk->neighbours)
        n = nullptr;
    chunk->distance = 0;
    for (float& h : chunk->cornerHeights)
        h = 0;
    chunk->indexCount = chunk->vertexCount = 0;
    chunk->lowest = chunk->highest = 0;
    // A reused record keeps its block and the old contents; only a new one allocates.
    if (!chunk->peakField) {
        ASSERTMSG(!chunk->errorField, "!m_errorField");
        chunk->peakField = new uint8_t[CHUNK_PEAK_BYTES]();
        chunk->errorField = chunk->peakField + ERROR_OFFSET;
    }
    chunk->boxMapA.Reset();
    chunk->boxMapB.Reset();
    chunk->current = &chunk->boxMapA;
    // Plain assignment, so the destroyed mark of a reused record goes away here.
    chunk->flags = CHUNK_FLAG_UNTRIANGULATED | CHUNK_FLAG_HEIGHTS_CHANGED;
    chunk->band = chunk->textureBand = ~0u;
    chunk->triangleCount = 0;
    for (TrnEdgeChain& chain : chunk->edgeChains)
        TrnEdgeChainClear(&chain);
    chunk->pendingEdges = chunk->splitsToBeSent = 0;
}

TerrainChunk* ChunkMgr::GetOrCreate(uint32_t x, uint32_t y, const float terrainRect[4]) {
    TerrainChunk*& slot = m_chunks[Index(x, y)];
    if (slot)
        return slot;
    TerrainChunk* chunk = m_cache.Head();
    if (chunk) {
        ASSERTMSG(chunk->flags & CHUNK_FLAG_DESTROYED, "chunk->FlagTest(CHUNK_FLAG_DESTROYED)");
        m_cache.Unlink(chunk);
    } else {
        chunk = new TerrainChunk;
        // The box maps keep the address of m_buffer, so the manager must not move while records
        // exist.
        chunk->boxMapA.Create(&m_buffer);
        chunk->boxMapB.Create(&m_buffer);
        // Four matches the record's edge chains; a reused record was counted when it was first
        // made.
        TrnEdgePoolAddOwners(4);
    }
    Initialise(chunk, x, y, terrainRect);
    slot = chunk;
    return chunk;
}

// The chunk must exist. Handles, indices and leaf nodes are given up now, while the peak block and
// box maps stay with the record for its next use.
void ChunkMgr::Release(uint32_t x, uint32_t y) {
    TerrainChunk*& slot = m_chunks[Index(x, y)];
    TerrainChunk* chunk = slot;
    ASSERT(chunk);
    for (HandleRec*& handle : chunk->handles) {
        if (handle)
            HandleClose(handle);
        handle = nullptr;
    }
    delete[] chunk->indexBuffer;
    chunk->indexBuffer = nullptr;
    chunk->indexCount = 0;
    chunk->boxMapA.Leaves().Free();
    chunk->boxMapB.Leaves().Free();
    chunk->flags |= CHUNK_FLAG_DESTROYED;
    // Neighbours forget the record before it can be reused elsewhere.
    for (uint32_t d = 0; d < 4; ++d)
        if (TerrainChunk* n = chunk->neighbours[d])
            n->neighbours[d ^ 1] = nullptr;
    m_cache.LinkTail(chunk);
    slot = nullptr;
}

void ChunkMgr::LinkNeighbours(uint32_t x, uint32_t y) {
    TerrainChunk* chunk = Get(x, y);
    ASSERT(chunk);
    const int32_t step[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t d = 0; d < 4; ++d) {
        // Signed 64-bit arithmetic turns a step left of column 0 into -1, which the range test
        // rejects.
        int64_t nx = int64_t(x) + step[d][0], ny = int64_t(y) + step[d][1];
        TerrainChunk* n = nullptr;
        if (nx >= 0 && ny >= 0 && nx < m_gridDims[0] && ny < m_gridDims[1])
            n = Get(uint32_t(nx), uint32_t(ny));
        // A neighbour that is not built is left untouched; linking from its side later sets both
        // pointers if this chunk is built by then.
        if (!n || !(n->flags & CHUNK_FLAG_BUILT)) {
            chunk->neighbours[d] = nullptr;
            continue;
        }
        chunk->neighbours[d] = n;
        n->neighbours[d ^ 1] = chunk;
        // A waiting chain marks its receiver, under the direction the splits come from: a chain
        // sent right sets the left bit of the chunk that gets it.
        if (chunk->edgeChains[d].count)
            n->pendingEdges |= uint8_t(1u << (d ^ 1));
        if (n->edgeChains[d ^ 1].count)
            chunk->pendingEdges |= uint8_t(1u << d);
    }
}

uint32_t ChunkMgr::CachedCount() const {
    uint32_t count = 0;
    for (TerrainChunk* c = m_cache.Head(); c; c = m_cache.Next(c))
        ++count;
    return count;
}

namespace {

// The record owns the duplicate and closes it later; the caller keeps its own handle. A null
// handle empties the slot.
void ReplaceHandle(TerrainChunk* chunk, ChunkHandle slot, HandleRec* handle) {
    ASSERTMSG(!(chunk->flags & CHUNK_FLAG_DESTROYED), "!FlagTest(CHUNK_FLAG_DESTROYED)");
    HandleCloseIfOpen(chunk->handles[slot]);
    chunk->handles[slot] = handle ? HandleDuplicate(handle) : nullptr;
}

// Captures the mode at the time of the call; a later change of mode shows only when the handle is
// set again.
void FollowQuads(TerrainChunk* chunk, uint32_t flag) {
    if (chunk->flags & CHUNK_FLAG_QUADS)
        chunk->flags |= flag;
    else
        chunk->flags &= ~flag;
}

} // namespace

void ChunkMgr::SetPendingGeoset(TerrainChunk* chunk, HandleRec* geoset) {
    ReplaceHandle(chunk, CHUNK_PENDING_GEOSET, geoset);
    FollowQuads(chunk, CHUNK_FLAG_PENDING_GEOSET_QUADS);
}

void ChunkMgr::SetPendingMaterial(TerrainChunk* chunk, HandleRec* material) {
    ReplaceHandle(chunk, CHUNK_PENDING_MATERIAL, material);
    FollowQuads(chunk, CHUNK_FLAG_PENDING_TEXGEOSET_QUADS);
}

void ChunkMgr::SetLightMap(TerrainChunk* chunk, HandleRec* texture) {
    ReplaceHandle(chunk, CHUNK_LIGHT_MAP, texture);
}
