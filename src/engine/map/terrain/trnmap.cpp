// The terrain map: its arrays, the per-chunk height bounds, the shadow records and the cell
// variant codes.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/map/terrain/trnint.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t ChunkCount(const TerrainMap* map) {
    return map->tileGrid.x * map->tileGrid.y;
}

} // namespace

// Sizes the arrays for dims cells. Heights, tiles and intensity hold one more sample per axis than
// there are cells: 160 x 160 cells give 161 x 161 samples, 25 chunks and 6400 code bytes, one for
// four cells. The dims have to be multiples of CHUNK_SIZE, since the divisions drop a remainder.
void TerrainMapCreate(TerrainMap* map, TrnDims dims) {
    map->dims = dims;
    map->heights.Create(dims.x + 1, dims.y + 1);
    map->tileMap.Create(dims.x + 1, dims.y + 1);
    map->intensity.Create(dims.x + 1, dims.y + 1);
    map->tileGrid = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    uint32_t chunks = ChunkCount(map);
    map->bounds.SetCount(chunks);
    map->bounds.Zero(0, chunks);
    map->tileProps.Clear();
    map->tileTypes.Clear();
    map->shadowMasks.SetCount(chunks * TRN_SHADOW_MASK_BYTES);
    map->shadowMasks.Zero(0, map->shadowMasks.Count());
    // The records point into shadowMasks, so that array must have its final size before they are
    // filled and must not be resized while they are in use.
    map->shadows.SetCount(chunks);
    for (uint32_t i = 0; i < chunks; ++i)
        map->shadows[i] = {0, nullptr, map->shadowMasks.Ptr() + i * TRN_SHADOW_MASK_BYTES};
    map->shadowData.SetGrowChunk(256);
    map->cellCodes.SetCount(dims.x * dims.y / 4);
    map->cellCodes.Zero(0, map->cellCodes.Count());
}

void TerrainMapDestroy(TerrainMap* map) {
    map->cellCodes.Clear();
    map->shadows.Clear();
    map->shadowMasks.Clear();
    map->shadowData.Clear();
    map->intensity.Destroy();
    map->tileTypes.Clear();
    map->tileProps.Clear();
    map->tileMap.Destroy();
    map->heights.Destroy();
    map->bounds.Clear();
}

// A chunk's 33 x 33 samples: its own tile, column 0 of the tile to its right, row 0 of the
// tile below and the first cell of the tile below-right.
void TerrainMapComputeHeightBounds(TerrainMap* map) {
    const TTiledArray2d<float>& heights = map->heights;
    // The tile rows of the height array also hold the extra sample column and so can be longer
    // than the chunk rows; tiles are indexed by perRow, bounds by tileGrid.x.
    uint32_t perRow = heights.TilesPerRow();
    for (uint32_t cy = 0; cy < map->tileGrid.y; ++cy)
        for (uint32_t cx = 0; cx < map->tileGrid.x; ++cx) {
            const float* tile = heights.Tile(cy * perRow + cx);
            const float* right = heights.Tile(cy * perRow + cx + 1);
            const float* below = heights.Tile((cy + 1) * perRow + cx);
            // The shared corner sample seeds both limits, so no artificial start value is needed.
            // With 1024 samples of the own tile and 32 each from the right and below that makes 33
            // x 33 = 1089.
            float lowest = heights.Tile((cy + 1) * perRow + cx + 1)[0];
            float highest = lowest;
            auto take = [&](float z) {
                lowest = z < lowest ? z : lowest;
                highest = z > highest ? z : highest;
            };
            for (uint32_t i = 0; i < TILED_TILE_CELLS; ++i)
                take(tile[i]);
            for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
                take(right[i * CHUNK_SIZE]);
                take(below[i]);
            }
            map->bounds[cy * map->tileGrid.x + cx] = {lowest, highest};
        }
}

// Gives all chunks one shared blank shadow: a zeroed shadow is compressed once and the records
// point at the same bytes, while the masks stay separate per chunk and are cleared.
void TerrainMapResetShadows(TerrainMap* map) {
    TArray<uint8_t> empty;
    empty.SetCount(TRN_SHADOW_BYTES);
    empty.Zero(0, TRN_SHADOW_BYTES);
    map->shadowData.SetCount(TRN_SHADOW_BYTES);
    uint32_t count = 0;
    bool result =
        TrnShadowCompress(empty.Ptr(), TRN_SHADOW_SIZE, TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE,
                          TRN_SHADOW_BYTES, map->shadowData.Ptr(), &count);
    ASSERT(result);
    map->shadowData.SetCount(count);
    // This may move the bytes, so the record pointers are set after it.
    map->shadowData.SetAlloc(count);
    map->shadowMasks.Zero(0, map->shadowMasks.Count());
    for (TrnShadowRecord& record : map->shadows) {
        record.byteCount = count;
        record.data = map->shadowData.Ptr();
    }
}

bool TerrainMapDecodeShadow(const TerrainMap* map, uint32_t cx, uint32_t cy, uint8_t* dest) {
    uint32_t index = cy * map->tileGrid.x + cx;
    ASSERT(index < map->shadows.Count());
    const TrnShadowRecord& record = map->shadows[index];
    return TrnShadowDecompress(record.byteCount, record.data, dest, TRN_SHADOW_SIZE,
                               TRN_SHADOW_STRIDE, TRN_SHADOW_SIZE);
}

// Writes, chunk by chunk, a 4-byte count, the compressed bytes and the mask. Shared data is
// written in full for each chunk; TerrainMapReadShadows finds repeats in consecutive chunks again.
void TerrainMapWriteShadows(const TerrainMap* map, TArray<uint8_t>* out) {
    for (const TrnShadowRecord& record : map->shadows) {
        StoreU32(out->Grow(4), record.byteCount);
        // A record with no bytes may still hold the null data pointer from TerrainMapCreate.
        if (record.byteCount)
            out->Append(record.data, record.byteCount);
        out->Append(record.mask, TRN_SHADOW_MASK_BYTES);
    }
}

bool TerrainMapReadShadows(TerrainMap* map, const uint8_t** cursor, const uint8_t* end) {
    // This pointer walks ahead of *cursor, which moves on success only, so a failed read leaves
    // the caller's position alone.
    const uint8_t* at = *cursor;
    uint64_t available = uint64_t(end - at);
    map->shadowData.Shrink(0);
    // Offsets first: the data may move while it grows.
    TArray<uint32_t> offsets;
    offsets.SetCount(map->shadows.Count());
    for (uint32_t i = 0; i < map->shadows.Count(); ++i) {
        if (uint64_t(end - at) < 4)
            return false;
        // The sum below is made in 64 bits: a count of 0xFFFFFFFF plus the mask size would wrap in
        // 32 bits and pass the test.
        uint32_t count = LoadU32(at);
        at += 4;
        // The count is checked against the bytes left before anything is copied.
        if (uint64_t(count) + TRN_SHADOW_MASK_BYTES > uint64_t(end - at))
            return false;
        // Chunks with the same shadow as the chunk before share its bytes.
        const TrnShadowRecord& previous = map->shadows[i ? i - 1 : 0];
        // previous.byteCount was set by the last pass of this loop. Counts of 100 and 100 with
        // equal bytes, then 80, give offsets 0, 0 and 100. Two empty shadows match without a
        // memcmp.
        if (i && count == previous.byteCount &&
            (!count || !std::memcmp(map->shadowData.Ptr() + offsets[i - 1], at, count))) {
            offsets[i] = offsets[i - 1];
        } else {
            offsets[i] = map->shadowData.Count();
            map->shadowData.Append(at, count);
        }
        at += count;
        for (uint32_t b = 0; b < TRN_SHADOW_MASK_BYTES; ++b)
            map->shadows[i].mask[b] = at[b];
        at += TRN_SHADOW_MASK_BYTES;
        map->shadows[i].byteCount = count;
    }
    ASSERT(map->shadowData.Count() <= available);
    map->shadowData.SetAlloc(map->shadowData.Count());
    for (uint32_t i = 0; i < map->shadows.Count(); ++i)
        map->shadows[i].data = map->shadowData.Ptr() + offsets[i];
    *cursor = at;
    return true;
}

// The input holds the codes chunk by chunk, 32 rows of 8 bytes each, while cellCodes runs in rows
// across the whole map. On a map 160 cells wide, row 3 of chunk (1, 2) goes to byte (64 + 3) * 40
// + 8 = 2688. Too little input returns false with nothing changed.
bool TerrainMapReadCellCodes(TerrainMap* map, const uint8_t** cursor, const uint8_t* end) {
    uint32_t bytes = map->dims.x * map->dims.y / 4;
    if (uint64_t(end - *cursor) < bytes)
        return false;
    const uint8_t* at = *cursor;
    uint32_t rowBytes = map->dims.x / 4;
    for (uint32_t cy = 0; cy < map->tileGrid.y; ++cy)
        for (uint32_t cx = 0; cx < map->tileGrid.x; ++cx)
            for (uint32_t row = 0; row < CHUNK_SIZE; ++row, at += CHUNK_SIZE / 4) {
                uint8_t* dest =
                    map->cellCodes.Ptr() + (cy * CHUNK_SIZE + row) * rowBytes + cx * CHUNK_SIZE / 4;
                for (uint32_t b = 0; b < CHUNK_SIZE / 4; ++b)
                    dest[b] = at[b];
            }
    *cursor = at;
    return true;
}

void TerrainMapSetTileProps(TerrainMap* map, uint32_t count, const uint32_t* values) {
    map->tileProps.Clear();
    map->tileProps.Append(values, count);
}

void TerrainMapSetTileTypes(TerrainMap* map, uint32_t count, const uint8_t* types) {
    map->tileTypes.Clear();
    map->tileTypes.Append(types, count);
}

void TerrainCopyHeights(const TerrainObject* terrain, TrnDims* dims, TArray<float>* heights) {
    ASSERT(terrain);
    *dims = terrain->dims;
    // dims counts cells, so the last column and row of samples are left out: 160 x 160 of 161 x
    // 161 are copied.
    heights->SetCount(dims->x * dims->y);
    for (uint32_t y = 0; y < dims->y; ++y) {
        TTiledCursor<float> cursor(&terrain->mapMgr.heights);
        cursor.Seek(0, y);
        for (uint32_t x = 0; x < dims->x; ++x, cursor.Step())
            (*heights)[y * dims->x + x] = *cursor.Cell();
    }
}

uint32_t TerrainGetTileProp(TerrainObject* terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    const TerrainMap& map = terrain->mapMgr;
    uint32_t tileId = map.tileMap.Cell(x, y);
    // Tile ids past the list are a fault of the file, not of the caller: they read as tile 0.
    if (tileId >= map.tileTypes.Count()) {
        // exchange returns the old value, so one caller per terrain logs, even when several
        // threads get here.
        if (!terrain->badTileReported.exchange(true))
            LogMsgA(2, "Terrain: tile id %u past the %u tiles reads as tile 0", tileId,
                    map.tileTypes.Count());
        tileId = 0;
    }
    // The props are set separately from the types and can be fewer; an id past them reads as 0.
    return tileId < map.tileProps.Count() ? map.tileProps[tileId] : 0;
}

const uint32_t* TerrainGetTileProps(const TerrainObject* terrain, uint32_t* count) {
    ASSERT(terrain);
    ASSERT(count);
    *count = terrain->mapMgr.tileTypes.Count();
    return terrain->mapMgr.tileProps.Ptr();
}

namespace {

// The rect is x0, y0, x1, y1 in samples with exclusive ends, so x1 may be dims.x + 1, one past the
// last sample dims.x. An empty rect is accepted.
void CheckSampleRect(const TerrainObject* terrain, const uint32_t rect[4]) {
    ASSERT(terrain);
    ASSERTMSG(rect[2] <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERTMSG(rect[3] <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERTMSG(rect[0] <= rect[2], "rect.x0 <= rect.x1");
    ASSERTMSG(rect[1] <= rect[3], "rect.y0 <= rect.y1");
}

} // namespace

// Only the rect's top-left sample places the cursor; the far corner is checked but not passed on,
// so the caller has to stop there itself.
TTiledCursor<float> TerrainHeightCursorInit(const TerrainObject* terrain, const uint32_t rect[4]) {
    CheckSampleRect(terrain, rect);
    TTiledCursor<float> cursor(&terrain->mapMgr.heights);
    cursor.Seek(rect[0], rect[1]);
    return cursor;
}

TTiledCursor<uint8_t> TerrainTileCursorInit(const TerrainObject* terrain, const uint32_t rect[4]) {
    CheckSampleRect(terrain, rect);
    TTiledCursor<uint8_t> cursor(&terrain->mapMgr.tileMap);
    cursor.Seek(rect[0], rect[1]);
    return cursor;
}

void TerrainMapChunkBox(const TerrainObject* terrain, uint32_t cx, uint32_t cy, float box[6]) {
    const TerrainMap& map = terrain->mapMgr;
    uint32_t index = cx + cy * map.tileGrid.x;
    ASSERTMSG(index < map.bounds.Count(), "index < m_count");
    // The box is min x, y, z, then max x, y, z. Rows count down from the top edge: with the
    // terrain's left at 1000 and top at 17360, chunk (1, 2) spans x 4072..7144 and y 8144..11216.
    box[0] = terrain->rect[0] + 3072.0f * float(cx);
    box[3] = box[0] + 3072.0f;
    box[4] = terrain->rect[3] - 3072.0f * float(cy);
    box[1] = box[4] - 3072.0f;
    box[2] = map.bounds[index].lowest;
    box[5] = map.bounds[index].highest;
}

// Flips the flag and nothing else; a chunk's model appears or goes at its next TrnUpdateOutline.
void TerrainToggleOutlineDebug(TerrainObject* terrain) {
    terrain->outlineDebug ^= 1;
}
