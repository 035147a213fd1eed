// Intensity, light fill and light-map encoding of a chunk.
#include "engine/map/terrain/trnlight.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>

namespace {

// From a step along the ramp, 0 to 7, to its DXT5 alpha code: the format numbers the two end
// points 0 and 1 and the six values between them 2 to 7.
constexpr uint8_t ALPHA_CODE[8] = {0, 2, 3, 4, 5, 6, 7, 1};
constexpr int32_t WEIGHT[3] = {1, 2, 1};

// Coordinates count from the chunk's own first sub-cell and may go down to -TRN_SHADOW_BORDER,
// because the bitmap carries a border. The leftmost sub-cell is the top bit of its byte.
bool ShadowBit(const uint8_t* shadow, int32_t sx, int32_t sy) {
    uint32_t col = uint32_t(sx + int32_t(TRN_SHADOW_BORDER));
    uint32_t row = uint32_t(sy + int32_t(TRN_SHADOW_BORDER));
    return (shadow[row * TRN_SHADOW_ROW_BYTES + col / 8] >> (7 - col % 8)) & 1;
}

// Set sub-cells of the square of side at (sx, sy).
int32_t CountBits(const uint8_t* shadow, int32_t sx, int32_t sy, int32_t side) {
    int32_t count = 0;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            count += ShadowBit(shadow, sx + x, sy + y);
    return count;
}

// The shadow s of the texel whose first sub-cell is (sx, sy), and its scale S as a shift.
int32_t Shadow(uint32_t level, const uint8_t* shadow, int32_t sx, int32_t sy, uint32_t* shift) {
    // The result runs from 0 (lit) to 1 << shift (fully shadowed), which the caller relies on when
    // it subtracts. The weights sum to 16, so level 0 reaches 16 = 1 << 4 and level 1, with 4 bits
    // a group, 64 = 1 << 6.
    int32_t s = 0;
    switch (level) {
    case 0:
    case 1: {
        // 1-2-1 by 1-2-1 over the texel's neighbours: sub-cells, or groups of 2 x 2.
        int32_t side = level ? 2 : 1;
        // Reaches one texel past each side, so texels at the chunk's edge read the border:
        // sub-cell -1 at level 0, -2 at level 1.
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                s += WEIGHT[dx + 1] * WEIGHT[dy + 1] *
                     CountBits(shadow, sx + dx * side, sy + dy * side, side);
        *shift = level ? 6 : 4;
        return s;
    }
    case 2:
        *shift = 4;
        return CountBits(shadow, sx, sy, 4);
    case 3:
        *shift = 6;
        return CountBits(shadow, sx, sy, 8);
    default:
        FATAL("context.level < arrsize(s_tileShader)");
    }
}

// The value of the cell's two triangles (split from corner 1 to corner 2) at texel (i, j).
int32_t Interpolate(int32_t n, uint32_t log2n, const int32_t corner[4], int32_t i, int32_t j) {
    // Each half is a plane through three corners, and both give the same value on the diagonal i +
    // j = n. With n = 8 and corners 0, 80, 40, 100, texel (2, 1) is (4 + 160 + 40) >> 3 = 25. The
    // n / 2 rounds to nearest; with n = 1 the result is simply corner 0.
    const int32_t a = corner[0], b = corner[1], c = corner[2], d = corner[3];
    if (i + j <= n)
        return (n * a + n / 2 + i * (b - a) + j * (c - a)) >> log2n;
    return (n * d + n / 2 - (n - i) * (d - c) - (n - j) * (d - b)) >> log2n;
}

void EncodeBlock(const uint8_t values[16], uint16_t shadeColor, uint8_t* out) {
    uint8_t lo = *std::min_element(values, values + 16),
            hi = *std::max_element(values, values + 16);
    // The stored alpha is darkness, so the darkest texel gives the first and larger end point.
    // That order selects DXT5's eight-value ramp; when both are equal every code is 0 and the mode
    // does not matter.
    out[0] = uint8_t(255 - lo);
    out[1] = uint8_t(255 - hi);
    // Seven steps in 16.16 fixed point, with a flat block kept from dividing by zero. For lo 100
    // and hi 200 the scale is 4587, so value 130 gives (30 * 4587 + 0x8000) >> 16 = 2, which is
    // code 3. The step cannot exceed 7.
    uint32_t scale = hi == lo ? 0 : 0x70000u / uint32_t(hi - lo);
    uint64_t codes = 0;
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t p = ((uint32_t(values[k] - lo)) * scale + 0x8000) >> 16;
        codes |= uint64_t(ALPHA_CODE[p]) << (3 * k);
    }
    // Sixteen 3-bit codes fill 48 bits, stored lowest byte first.
    for (uint32_t k = 0; k < 6; ++k)
        out[2 + k] = uint8_t(codes >> (8 * k));
    // Equal colour end points and zero indices paint the whole block in the shade colour; only
    // alpha varies.
    StoreU16(out + 8, shadeColor);
    StoreU16(out + 10, shadeColor);
    StoreU32(out + 12, 0);
}

} // namespace

void TerrainComputeIntensityRect(TerrainObject* terrain, const uint32_t rect[4]) {
    const TrnDims dims = terrain->dims;
    const float* lightDir = terrain->texturing.lightDir;
    TerrainMap& map = terrain->mapMgr;
    auto h = [&](uint32_t x, uint32_t y) { return map.heights.Cell(x, y); };
    // The rect is first x, first y, end x, end y, ends excluded. The clamp is to dims + 1 because
    // the sample grid has one more column and row than there are cells.
    uint32_t x1 = std::min(rect[2], dims.x + 1), y1 = std::min(rect[3], dims.y + 1);
    for (uint32_t y = rect[1]; y < y1; ++y)
        for (uint32_t x = rect[0]; x < x1; ++x) {
            // A neighbour past the grid is replaced by the sample itself, which halves the slope
            // there instead of reading outside the array.
            float z = h(x, y);
            map.intensity.Cell(x, y) = TrnSampleIntensity(
                z, y ? h(x, y - 1) : z, x ? h(x - 1, y) : z, x < dims.x ? h(x + 1, y) : z,
                y < dims.y ? h(x, y + 1) : z, lightDir);
        }
}

void TrnLightFill(uint32_t level, const uint8_t* intensity, const uint8_t* shadow,
                  const uint8_t* fullShadow, uint32_t row0, uint32_t row1, uint8_t* buffer) {
    ASSERTMSG(level < TRN_LIGHT_LEVELS, "context.level < arrsize(s_tileShader)");
    // Texels per cell side: 8, 4, 2, 1 for levels 0 to 3. The shift log2n matches n only while
    // TRN_SHADOW_BORDER is 8, so the two must change together.
    const int32_t n = int32_t(TRN_SHADOW_BORDER >> level);
    const uint32_t log2n = 3 - level, pitch = TRN_LIGHT_SIDE >> level;
    const int32_t subcells = int32_t(TRN_SHADOW_BORDER) / n; // per texel side
    for (uint32_t y = row0; y < row1; ++y)
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            // One bit per cell, 4 bytes a row, leftmost cell in the top bit. A set bit makes all
            // the cell's texels 0 without looking at the finer shadow.
            bool dark = (fullShadow[4 * y + x / 8] >> (7 - x % 8)) & 1;
            const int32_t corner[4] = {intensity[x + TRN_INTENSITY_SIDE * y],
                                       intensity[x + 1 + TRN_INTENSITY_SIDE * y],
                                       intensity[x + TRN_INTENSITY_SIDE * (y + 1)],
                                       intensity[x + 1 + TRN_INTENSITY_SIDE * (y + 1)]};
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    uint8_t& texel = buffer[(y * uint32_t(n) + uint32_t(j)) * pitch +
                                            x * uint32_t(n) + uint32_t(i)];
                    if (dark) {
                        texel = 0;
                        continue;
                    }
                    int32_t value = Interpolate(n, log2n, corner, i, j);
                    uint32_t shift = 0;
                    // A cell is 8 sub-cells wide at every level, so each texel steps by 8 / n of
                    // them.
                    int32_t s = Shadow(level, shadow, int32_t(x) * 8 + i * subcells,
                                       int32_t(y) * 8 + j * subcells, &shift);
                    // Scales the light by the unshadowed share: value 200 with s = 4 of 16 gives
                    // 200 * 12 >> 4 = 150, and s = 16 gives 0.
                    texel = uint8_t((value * ((1 << shift) - s)) >> shift);
                }
        }
}

// Appends the whole mip chain to out, largest level first, and uses buffer as its workspace, so
// the filled light values are gone afterwards.
void TrnLightEncode(uint32_t level, uint8_t* buffer, uint16_t shadeColor, TArray<uint8_t>* out) {
    ASSERT(level < TRN_LIGHT_LEVELS);
    const uint32_t m = TRN_LIGHT_SIDE >> level;
    // The pitch stays m for every size, as smaller levels are packed into the top-left corner of
    // the same buffer. Sizes 2 and 1 still take one whole block, the least DXT5 can store.
    for (uint32_t size = m;; size /= 2) {
        uint32_t blocks = std::max(1u, size / 4);
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                uint8_t values[16];
                for (uint32_t k = 0; k < 16; ++k)
                    values[k] = buffer[(4 * by + k / 4) * m + 4 * bx + k % 4];
                // The next level, in place: it only reaches blocks already read.
                for (uint32_t g = 0; g < 4; ++g) {
                    // Each 2 x 2 group becomes one texel, its mean rounded down. Block (3, 2)
                    // writes columns 6 and 7 of rows 4 and 5, inside block (1, 1); block (0, 0)
                    // writes over itself, which works because values is already a copy.
                    uint32_t gx = 2 * (g % 2), gy = 2 * (g / 2);
                    uint32_t sum = values[gy * 4 + gx] + values[gy * 4 + gx + 1] +
                                   values[(gy + 1) * 4 + gx] + values[(gy + 1) * 4 + gx + 1];
                    buffer[(2 * by + gy / 2) * m + 2 * bx + gx / 2] = uint8_t(sum >> 2);
                }
                EncodeBlock(values, shadeColor, out->Grow(TRN_DXT5_BLOCK_BYTES));
            }
        // The exit sits here because size is unsigned: halving 1 gives 0, and the loop would never
        // end by itself.
        if (size <= 1)
            break;
    }
}

namespace {

// Fills one slice of the light buffer, relying on shadowBits being decoded for this same chunk.
// The slices cover the chunk only if the step count divides CHUNK_SIZE: with 4 steps each has 8
// rows, and step 2 fills rows 16 to 23.
void FillStep(TerrainObject* terrain, const TerrainChunk* chunk, uint32_t level, uint32_t step) {
    TerrainUpdater& u = terrain->updater;
    // A chunk needs one column and row more than its cells for the far corners; the map's extra
    // border samples supply them for the last chunks.
    uint8_t intensity[TRN_INTENSITY_SIDE * TRN_INTENSITY_SIDE];
    for (uint32_t y = 0; y < TRN_INTENSITY_SIDE; ++y)
        for (uint32_t x = 0; x < TRN_INTENSITY_SIDE; ++x)
            intensity[y * TRN_INTENSITY_SIDE + x] = terrain->mapMgr.intensity.Cell(
                CHUNK_SIZE * chunk->x + x, CHUNK_SIZE * chunk->y + y);
    const TerrainMap& map = terrain->mapMgr;
    const uint8_t* full = map.shadows[chunk->y * map.tileGrid.x + chunk->x].mask;
    uint32_t rows = CHUNK_SIZE / LIGHT_FILL_STEPS[level];
    TrnLightFill(level, intensity, u.shadowBits, full, step * rows, (step + 1) * rows,
                 u.lightBuffer);
}

// The light map waits in the texturing until the install phase makes it a texture.
void EncodeLightMap(TerrainObject* terrain, uint32_t level) {
    TArray<uint8_t>& bytes = terrain->texturing.lightMap;
    // Encoding appends, so an earlier light map still waiting here would end up joined to the new
    // one.
    ASSERTMSG(!bytes.Count(), "!m_lightMap");
    TrnLightEncode(level, terrain->updater.lightBuffer, uint16_t(terrain->texturing.shadeColor),
                   &bytes);
}

} // namespace

TerrainChunk* TrnTaskChunk(TerrainObject* terrain, const TerrainTask* task) {
    TerrainChunk* chunk = terrain->chunkMgr.Get(task->x, task->y);
    ASSERTMSG(chunk, "chunk");
    return chunk;
}

uint32_t TrnChunkLevel(const TerrainChunk* chunk) {
    // Bands beyond the last light level share that level, which keeps the result a valid index
    // into the per-level cost and step tables.
    return std::min(chunk->textureBand, TRN_LIGHT_LEVELS - 1);
}

bool TerrainTexShadowStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    // A step that cannot be paid for returns before it changes anything, so the same call can be
    // repeated with a new budget.
    if (*budget < COST_SHADOW_DECODE)
        return false;
    *budget -= COST_SHADOW_DECODE;
    TerrainChunk* chunk = TrnTaskChunk(terrain, task);
    uint8_t* bits = terrain->updater.shadowBits;
    if (!TerrainMapDecodeShadow(&terrain->mapMgr, chunk->x, chunk->y, bits)) {
        // A failed decode leaves the chunk without fine shadow and the task carries on; clearing
        // also removes whatever was in the shared buffer.
        std::fill(bits, bits + TRN_SHADOW_ROWS * TRN_SHADOW_ROW_BYTES, uint8_t(0));
        LogMsgA(2, "Shadow decompression failure");
    }
    task->phase = 2;
    // The light phase counts its fill slices in texSteps, so it has to start from 0.
    task->texSteps = 0;
    return true;
}

bool TerrainTexLightStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    TerrainChunk* chunk = TrnTaskChunk(terrain, task);
    uint32_t level = TrnChunkLevel(chunk);
    // texSteps counts the slices from 0 and then jumps to TRN_LIGHT_ENCODE_STEP, so one call does
    // either one slice or the encoding. The level is read again on each call, and the slices and
    // the encoding must all see the same one, since it sets the buffer's layout.
    if (task->texSteps < TRN_LIGHT_ENCODE_STEP) {
        // The cap means that a budget of 1000 is enough for a slice at any level.
        uint64_t cost = std::min(1000u, COST_LIGHT_FILL[level]);
        if (*budget < cost)
            return false;
        *budget -= cost;
        FillStep(terrain, chunk, level, task->texSteps);
        task->texSteps = task->texSteps + 1 == LIGHT_FILL_STEPS[level] ? TRN_LIGHT_ENCODE_STEP
                                                                       : task->texSteps + 1;
        return true;
    }
    if (task->texSteps != TRN_LIGHT_ENCODE_STEP)
        FATAL("No valid case for switch variable 'task->step'");
    if (*budget < COST_LIGHT_ENCODE[level])
        return false;
    *budget -= COST_LIGHT_ENCODE[level];
    EncodeLightMap(terrain, level);
    // Reset for the next phase, which starts with the encoded light map waiting in the texturing.
    task->texSteps = 0;
    task->phase = 3;
    return true;
}
