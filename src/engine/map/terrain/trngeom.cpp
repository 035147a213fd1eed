// Standard vertices, sample normals and peaks of a chunk.
#include "engine/map/terrain/trngeom.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnlod.h"

namespace {

constexpr uint32_t FIRST_PAIR_BOX = 85; // the boxes of size 2 are 85..340

float Height(const TerrainObject* terrain, uint32_t x, uint32_t y) {
    return terrain->mapMgr.heights.Cell(x, y);
}

void SetPeak(TerrainChunk* chunk, uint32_t box, uint16_t slot) {
    chunk->peakField[2 * box] = uint8_t(slot);
    chunk->peakField[2 * box + 1] = uint8_t(slot >> 8);
}

} // namespace

void TerrainSampleNormal(const TerrainObject* terrain, uint32_t x, uint32_t y, float normal[3]) {
    uint32_t left = x ? x - 1 : x, right = x < terrain->dims.x ? x + 1 : x;
    uint32_t up = y ? y - 1 : y, down = y < terrain->dims.y ? y + 1 : y;
    normal[0] = (Height(terrain, right, y) - Height(terrain, left, y)) / XY_DIST;
    normal[1] = (Height(terrain, x, up) - Height(terrain, x, down)) / XY_DIST;
    normal[2] = TRN_NORMAL_Z;
}

void ChunkBuildStandardVertices(const TerrainObject* terrain, uint32_t cx, uint32_t cy,
                                TrnVertexScratch* scratch) {
    if (scratch->valid && scratch->x == cx && scratch->y == cy)
        return;
    const TrnLodTables& t = TrnLodGet();
    const float x0 = terrain->rect[0] + float(CHUNK_SIZE * XY_DIST * cx);
    const float top = terrain->rect[3] - float(CHUNK_SIZE * XY_DIST * cy);
    for (uint32_t r = 0; r <= CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c <= CHUNK_SIZE; ++c) {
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

uint16_t ChunkGetPeak(const TerrainChunk* chunk, uint32_t box) {
    ASSERT(box < TRN_SPLIT_BOXES);
    return uint16_t(chunk->peakField[2 * box] | chunk->peakField[2 * box + 1] << 8);
}

void ChunkComputePeaks(const TerrainObject* terrain, TerrainChunk* chunk) {
    const TrnLodTables& t = TrnLodGet();
    float value[TRN_SPLIT_BOXES];
    float lowest = Height(terrain, CHUNK_SIZE * chunk->x, CHUNK_SIZE * chunk->y);
    float highest = lowest;
    for (uint32_t box = FIRST_PAIR_BOX; box < TRN_SPLIT_BOXES; ++box) {
        uint32_t bx = t.boxPos[box][0], by = t.boxPos[box][1];
        uint32_t peak = bx + 33 * by;
        float best = Height(terrain, CHUNK_SIZE * chunk->x + bx, CHUNK_SIZE * chunk->y + by);
        for (uint32_t r = by; r <= by + 2; ++r)
            for (uint32_t c = bx; c <= bx + 2; ++c) {
                float h = Height(terrain, CHUNK_SIZE * chunk->x + c, CHUNK_SIZE * chunk->y + r);
                lowest = h > lowest ? h : lowest;
                highest = h < highest ? h : highest;
                if (h < best) { // up is -z: the smallest z is the peak
                    best = h;
                    peak = c + 33 * r;
                }
            }
        value[box] = best;
        SetPeak(chunk, box, uint16_t(t.vertexOrder[peak]));
    }
    for (uint32_t box = FIRST_PAIR_BOX; box-- > 0;) {
        uint32_t pick = 4 * box + 1;
        for (uint32_t child = pick + 1; child <= 4 * box + 4; ++child)
            if (value[child] < value[pick])
                pick = child;
        value[box] = value[pick];
        SetPeak(chunk, box, ChunkGetPeak(chunk, pick));
    }
    chunk->lowest = lowest;
    chunk->highest = highest;
}
