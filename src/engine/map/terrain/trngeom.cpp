// Standard vertices, sample normals and peaks of a chunk.
#include "engine/map/terrain/trngeom.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

#include <algorithm>

namespace {

// Turns height samples into chunk geometry in two forms: a shared 33 x 33 vertex grid whose
// indices arrive separately, and a quad form with four vertices per cell and fixed indices. New
// geosets go into a pending slot first. ChunkInstall later moves pending geosets and materials
// into the installed slots, and a model only ever combines a geoset and a material of the same
// form. The peak code finds the highest vertex of every box in a four-way tree over the chunk,
// working from the smallest boxes up.
constexpr uint32_t FIRST_PAIR_BOX = 85; // the boxes of size 2 are 85..340

float Height(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.heights.Cell(x, y);
}

bool HasFlag(const TerrainChunk* chunk, uint32_t flag) {
    return (chunk->flags & flag) != 0;
}

// The pending handle in slot becomes the installed one in the slot before it.
void Promote(TerrainChunk* chunk, ChunkHandle pending) {
    // Relies on each pending slot directly following its installed slot in the enum. The reference
    // moves without being duplicated, and an empty pending slot would leave the installed one
    // null, so callers check first.
    HandleRec*& installed = chunk->handles[pending - 1];
    HandleCloseIfOpen(installed);
    installed = chunk->handles[pending];
    chunk->handles[pending] = nullptr;
}

// Needs both pending slots filled with the same form; ChunkInstall checks this before calling.
void CreateModel(TerrainChunk* chunk) {
    HandleCloseIfOpen(chunk->handles[CHUNK_MODEL]);
    Promote(chunk, CHUNK_PENDING_GEOSET);
    Promote(chunk, CHUNK_PENDING_MATERIAL);
    HandleRec* model = GrModelCreate(1, &chunk->handles[CHUNK_GEOSET],
                                     &chunk->handles[CHUNK_MATERIAL], nullptr, nullptr);
    chunk->handles[CHUNK_MODEL] = model;
    // The vertices already hold world positions, offset by the terrain rectangle, so the world
    // transform is reset to identity before the model's transform is set.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrModelSetLayer(model, TRN_MODEL_LAYER);
    // Records the form of the geoset just installed; ChunkInstall compares later arrivals against
    // it.
    if (HasFlag(chunk, CHUNK_FLAG_PENDING_GEOSET_QUADS))
        chunk->flags |= CHUNK_FLAG_MODEL_QUADS;
    else
        chunk->flags &= ~CHUNK_FLAG_MODEL_QUADS;
}

// The index buffer waits while no standard geoset is installed to take it.
void InstallIndices(TerrainChunk* chunk) {
    if (!chunk->indexBuffer)
        return;
    // Quad geosets are created with their own indices, so a buffer meant for the standard grid is
    // dropped.
    if (HasFlag(chunk, CHUNK_FLAG_QUADS) || HasFlag(chunk, CHUNK_FLAG_MODEL_QUADS)) {
        delete[] chunk->indexBuffer;
        chunk->indexBuffer = nullptr;
        return;
    }
    HandleRec* geoset = chunk->handles[CHUNK_GEOSET];
    if (!geoset)
        return;
    // The triangle count changes only on success, 30 indices making 10 triangles, but the buffer
    // is freed either way.
    if (GrGeosetSetIndices(geoset, chunk->indexCount, chunk->indexBuffer, chunk->vertexCount, 0))
        chunk->triangleCount = chunk->indexCount / 3;
    delete[] chunk->indexBuffer;
    chunk->indexBuffer = nullptr;
}

// Stores the slot low byte first, because slots in a 1089-vertex grid do not fit one byte: 1000
// becomes 232 and 3. ChunkGetPeak joins them again.
void SetPeak(TerrainChunk* chunk, uint32_t box, uint16_t slot) {
    chunk->peakField[2 * box] = uint8_t(slot);
    chunk->peakField[2 * box + 1] = uint8_t(slot >> 8);
}

} // namespace

void TerrainSampleNormal(const TerrainObject* terrain, uint32_t x, uint32_t y, float normal[3]) {
    // At the map edge the sample stands in for its missing neighbour, so x = 0 uses columns 0 and
    // 1 and no read leaves the map.
    uint32_t left = x ? x - 1 : x, right = x < terrain->dims.x ? x + 1 : x;
    uint32_t up = y ? y - 1 : y, down = y < terrain->dims.y ? y + 1 : y;
    normal[0] = (Height(terrain, right, y) - Height(terrain, left, y)) / XY_DIST;
    // Rows grow downwards while world y falls, hence up minus down here against right minus left
    // above.
    normal[1] = (Height(terrain, x, up) - Height(terrain, x, down)) / XY_DIST;
    normal[2] = TRN_NORMAL_Z;
}

void ChunkBuildStandardVertices(const TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                TrnVertexScratch* scratch) {
    // The scratch keeps the last chunk built. After a height change, valid must be cleared or the
    // old vertices are reused.
    if (scratch->valid && scratch->x == cx && scratch->y == cy)
        return;
    const TrnLodTables& t = TrnLodGet();
    const float x0 = terrain->rect[0] + float(CHUNK_SIZE * XY_DIST * cx);
    const float top = terrain->rect[3] - float(CHUNK_SIZE * XY_DIST * cy);
    // The inclusive bounds repeat the border samples: column 32 of one chunk is column 0 of the
    // next, so their edges meet.
    for (uint32_t r = 0; r <= CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c <= CHUNK_SIZE; ++c) {
            // The grid index, such as 35 for column 2 of row 1, is mapped to a reordered slot.
            // ChunkComputePeaks stores slots from the same table.
            TrnVertex& v = scratch->vertices[t.vertexOrder[c + 33 * r]];
            uint32_t sx = CHUNK_SIZE * cx + c, sy = CHUNK_SIZE * cy + r;
            v.position[0] = x0 + XY_DIST * float(c);
            v.position[1] = top - XY_DIST * float(r);
            v.position[2] = Height(terrain, sx, sy);
            TerrainSampleNormal(terrain, sx, sy, v.normal);
            v.texCoord[0] = t.texCoord[c];
            v.texCoord[1] = t.texCoord[r];
        }
    scratch->valid = true;
    scratch->x = cx;
    scratch->y = cy;
}

void ChunkBuildQuadVertices(TerrainObject* terrain, uint32_t cx, uint32_t cy,
                            TArray<TrnQuadVertex>* vertices) {
    // Must run for this chunk before the cell loop, which reads cornerOrder by the cell's place
    // within the chunk.
    TerrainTexBuildCornerOrder(terrain, cx, cy);
    TerrainTexReseed(terrain, cx, cy); // the same variants as the blended levels
    const TerrainTexturing& tex = terrain->texturing;
    uint32_t tileCount = tex.tiles.tiles.Count();
    float positions[MAP_TILE_MAX_COUNT][2];
    for (uint32_t i = 0; i < tileCount; ++i) {
        positions[i][0] = tex.tiles.tiles[i]->atlasPos[0];
        positions[i][1] = tex.tiles.tiles[i]->atlasPos[1];
    }
    // Computed once per sample, since an inner sample is a corner of four cells: 1089 calculations
    // instead of 4096.
    float normals[33 * 33][3];
    for (uint32_t r = 0; r <= CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c <= CHUNK_SIZE; ++c)
            TerrainSampleNormal(terrain, CHUNK_SIZE * cx + c, CHUNK_SIZE * cy + r,
                                normals[c + 33 * r]);
    vertices->SetCount(TRN_QUAD_VERTICES);
    const float x0 = terrain->rect[0] + float(CHUNK_SIZE * XY_DIST * cx);
    const float top = terrain->rect[3] - float(CHUNK_SIZE * XY_DIST * cy);
    constexpr float STEP = 1.0f / CHUNK_SIZE;
    TrnQuadVertex* v = vertices->Ptr();
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c, v += 4) {
            uint32_t x = CHUNK_SIZE * cx + c, y = CHUNK_SIZE * cy + r;
            uint8_t tiles[4], types[4];
            TrnCellTiles(terrain, x, y, tiles, types);
            uint32_t entries[TILE_LAYERS];
            TerrainTexQuadEntries(tiles, types, tex.cornerOrder[r * CHUNK_SIZE + c],
                                  TrnCellVariant(terrain, x, y), entries);
            if (!tileCount) // no tile textures (made off the interactive context): empty layers
                std::fill(entries, entries + TILE_LAYERS, TILE_NONE << 16);
            float coords[4][TILE_LAYERS][2];
            TerrainTexQuadCellCoords(tex.tiles.atlas, positions, tileCount, entries, coords);
            for (uint32_t k = 0; k < 4; ++k) {
                // Bit 0 of k picks the column and bit 1 the row, so k = 2 is the left corner of
                // the next row. ChunkQuadIndices depends on this order.
                uint32_t dc = k & 1, dr = k >> 1;
                TrnQuadVertex& q = v[k];
                q.position[0] = x0 + XY_DIST * float(c + dc);
                q.position[1] = top - XY_DIST * float(r + dr);
                q.position[2] = Height(terrain, x + dc, y + dr);
                const float* n = normals[(c + dc) + 33 * (r + dr)];
                std::copy(n, n + 3, q.normal);
                for (uint32_t set = 0; set < TILE_LAYERS; ++set) {
                    q.texCoord[set][0] = coords[k][set][0];
                    q.texCoord[set][1] = coords[k][set][1];
                }
                // The last set runs from 0 to 1 across the whole chunk rather than one cell:
                // column 8 gives 0.25.
                q.texCoord[3][0] = float(c + dc) * STEP;
                q.texCoord[3][1] = float(r + dr) * STEP;
            }
        }
}

// Splits each cell into two triangles sharing the edge between corners 1 and 2; cell 1 gives 4, 5,
// 6 and 6, 5, 7. The highest index, 4095, fits 16 bits.
void ChunkQuadIndices(uint16_t indices[TRN_QUAD_CELL_INDICES]) {
    for (uint32_t k = 0; k < TRN_QUAD_VERTICES / 4; ++k) {
        const uint16_t base = uint16_t(4 * k);
        const uint16_t quad[6] = {base,
                                  uint16_t(base + 1),
                                  uint16_t(base + 2),
                                  uint16_t(base + 2),
                                  uint16_t(base + 1),
                                  uint16_t(base + 3)};
        std::copy(quad, quad + 6, indices + 6 * k);
    }
}

void ChunkCreatePendingQuadGeoset(TerrainChunk* chunk, TArray<TrnQuadVertex>* vertices) {
    ASSERTMSG(vertices->Count() == TRN_QUAD_VERTICES, "vertex");
    // The indices do not depend on the chunk, so one table is built on first use and serves all
    // quad geosets.
    static const struct Indices {
        uint16_t v[TRN_QUAD_CELL_INDICES];
        Indices() { ChunkQuadIndices(v); }
    } s_indices;
    HandleRec* geoset = GrGeosetCreate(TRN_QUAD_VERTICES, TRN_QUAD_FVF, vertices->Ptr(),
                                       TRN_QUAD_CELL_INDICES, s_indices.v, 0);
    // The caller's array is emptied once the geoset has been created from it.
    vertices->Clear();
    ChunkMgr::SetPendingGeoset(chunk, geoset);
    HandleCloseIfOpen(geoset);
}

// Returns a vertex slot in the reordered grid, not a column and row index.
uint16_t ChunkGetPeak(const TerrainChunk* chunk, uint32_t box) {
    ASSERT(box < TRN_SPLIT_BOXES);
    return uint16_t(chunk->peakField[2 * box] | chunk->peakField[2 * box + 1] << 8);
}

void ChunkComputePeaks(const TerrainObject* terrain, TerrainChunk* chunk) {
    const TrnLodTables& t = TrnLodGet();
    float value[TRN_SPLIT_BOXES];
    float lowest = Height(terrain, CHUNK_SIZE * chunk->x, CHUNK_SIZE * chunk->y);
    float highest = lowest;
    // Each of these 256 boxes covers 2 x 2 cells, thus 3 x 3 samples. Together they cover the
    // chunk, so lowest and highest see every sample.
    for (uint32_t box = FIRST_PAIR_BOX; box < TRN_SPLIT_BOXES; ++box) {
        uint32_t bx = t.boxPos[box][0], by = t.boxPos[box][1];
        uint32_t peak = bx + 33 * by;
        float best = Height(terrain, CHUNK_SIZE * chunk->x + bx, CHUNK_SIZE * chunk->y + by);
        for (uint32_t r = by; r <= by + 2; ++r)
            for (uint32_t c = bx; c <= bx + 2; ++c) {
                float h = Height(terrain, CHUNK_SIZE * chunk->x + c, CHUNK_SIZE * chunk->y + r);
                // With up being -z, the lowest point has the largest z: of -50 and -200, lowest is
                // -50 and highest -200.
                lowest = h > lowest ? h : lowest;
                highest = h < highest ? h : highest;
                // The strict comparison keeps the first sample found when heights are equal.
                if (h < best) { // up is -z: the smallest z is the peak
                    best = h;
                    peak = c + 33 * r;
                }
            }
        value[box] = best;
        SetPeak(chunk, box, uint16_t(t.vertexOrder[peak]));
    }
    // Counts down from 84 to 0 because the children of a box, 4 * box + 1 to 4 * box + 4, have
    // higher numbers and must be finished first. Box 84 reads 337 to 340.
    for (uint32_t box = FIRST_PAIR_BOX; box-- > 0;) {
        uint32_t pick = 4 * box + 1;
        for (uint32_t child = pick + 1; child <= 4 * box + 4; ++child)
            if (value[child] < value[pick])
                pick = child;
        value[box] = value[pick];
        // A parent takes over the slot of its highest child, so no heights are read again.
        SetPeak(chunk, box, ChunkGetPeak(chunk, pick));
    }
    chunk->lowest = lowest;
    chunk->highest = highest;
}

// ChunkBuildStandardVertices must have filled the scratch for this same chunk. The geoset starts
// without indices; InstallIndices supplies them later.
void ChunkCreatePendingGeoset(TerrainChunk* chunk, const TrnVertexScratch* scratch) {
    ASSERTMSG(scratch->valid && scratch->x == chunk->x && scratch->y == chunk->y, "vertex");
    HandleRec* geoset =
        GrGeosetCreate(TRN_VERTICES, TRN_VERTEX_FVF, scratch->vertices, 0, nullptr, 0);
    ChunkMgr::SetPendingGeoset(chunk, geoset);
    HandleCloseIfOpen(geoset);
}

// Swaps a pending part into the existing model when its form matches. A part of the other form
// stays pending until its partner arrives, and then CreateModel replaces the whole model. For
// example, a quad geoset arriving alone for a standard model waits for a quad material while the
// old model stays in place.
void ChunkInstall(TerrainChunk* chunk) {
    bool rebuild = false;
    HandleRec* model = chunk->handles[CHUNK_MODEL];
    const bool modelQuads = HasFlag(chunk, CHUNK_FLAG_MODEL_QUADS);
    if (chunk->handles[CHUNK_PENDING_GEOSET]) {
        // The outline model belongs to the geometry being replaced, so it is dropped even if the
        // new geoset has to wait.
        HandleCloseIfOpen(chunk->handles[CHUNK_OUTLINE_MODEL]);
        chunk->handles[CHUNK_OUTLINE_MODEL] = nullptr;
        if (!model || HasFlag(chunk, CHUNK_FLAG_PENDING_GEOSET_QUADS) != modelQuads) {
            rebuild = true;
        } else {
            Promote(chunk, CHUNK_PENDING_GEOSET);
            GrModelSetGeometry(model, 0, chunk->handles[CHUNK_GEOSET]);
        }
    }
    HandleRec* material = chunk->handles[CHUNK_PENDING_MATERIAL];
    if (material && model && HasFlag(chunk, CHUNK_FLAG_PENDING_TEXGEOSET_QUADS) == modelQuads) {
        Promote(chunk, CHUNK_PENDING_MATERIAL);
        GrModelSetMaterial(model, 0, chunk->handles[CHUNK_MATERIAL]);
    } else if (material || rebuild) {
        // The slot is read again because the geoset may have been promoted above; a material of
        // the other form then keeps waiting.
        bool bothPending = chunk->handles[CHUNK_PENDING_GEOSET] && material;
        if (bothPending && HasFlag(chunk, CHUNK_FLAG_PENDING_GEOSET_QUADS) ==
                               HasFlag(chunk, CHUNK_FLAG_PENDING_TEXGEOSET_QUADS))
            CreateModel(chunk);
    }
    // Comes after the swaps, so the indices reach the new geoset and the quad test sees the flag
    // CreateModel has set.
    InstallIndices(chunk);
    // Cleared even when a part is still pending, so these flags do not show that everything was
    // installed.
    chunk->flags &= ~(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_AWAITING_UPGRADE);
}
