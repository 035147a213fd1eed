// Blending works on compressed blocks: an opaque or empty top layer copies a block, and only
// mixed blocks are decoded, composed and encoded again, in 5-6-5 units throughout.
#include "engine/map/terrain/trnblend.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>

namespace {

// Rows of cells handled in one step, indexed by absolute level. A chunk of 32 rows thus takes 32,
// 8, 2 and 1 steps at levels 0 to 3.
constexpr uint32_t ROWS_PER_STEP[TILE_LEVELS] = {1, 4, 16, 32};
// One row is 32 cells of (8 >> b) squared blocks: 32 * 64 = 2048 at level 0, down to 32 * 1 at
// level 3.
constexpr uint32_t BLOCKS_PER_ROW[TILE_LEVELS] = {2048, 512, 128, 32};
constexpr uint32_t BLEND_WEIGHT[TILE_LEVELS] = {700, 748, 983, 1147};
// A task's texSteps holds the level, counted from the chunk's own first level, above this shift
// and the next cell row below it.
constexpr uint32_t STEP_LEVEL_SHIFT = 16;
constexpr uint32_t STEP_ROW_MASK = 0xFFFF;
// Stands in for the layers a cell does not use. Its zero alpha makes TrnComposeBlock pass over it,
// so its colour half is not decoded.
const uint8_t TRANSPARENT_BLOCK[TRN_DXT3_BLOCK_BYTES] = {};

// A DXT3 block starts with eight bytes of alpha, two 4-bit texels to a byte, so one 64-bit compare
// tests 16 texels. The multiplication repeats value in each byte, which suits 0 and 0xFF, where
// both nibbles are equal.
bool AlphaAll(const uint8_t* block, uint8_t value) {
    return LoadU64(block) == uint64_t(value) * 0x0101010101010101ull;
}

// A DXT3 colour block read as DXT1 must not fall into three-colour mode, where index 3 is
// transparent black: endpoints in that order are swapped with their indices.
void CopyColorBlock(const uint8_t* colour, uint8_t out[8]) {
    uint16_t c0 = LoadU16(colour), c1 = LoadU16(colour + 2);
    uint32_t indices = LoadU32(colour + 4);
    if (c0 > c1) {
        std::copy(colour, colour + 8, out);
        return;
    }
    // Equal endpoints also select three-colour mode in DXT1, and swapping cannot help there, so
    // index 3 has to be removed instead.
    if (c0 == c1)
        indices = 0; // every entry is the one colour
    else
        indices ^= 0x55555555; // 0 <-> 1, 2 <-> 3
    // The larger value goes first, which is what selects four-colour mode. Index 2 leans to the
    // first endpoint and index 3 to the second, so flipping the low bit of each index keeps the
    // texel colours.
    StoreU16(out, c1);
    StoreU16(out + 2, c0);
    StoreU32(out + 4, indices);
}

} // namespace

// Sorts the four corner indices with a fixed set of compares. The first three leave the lowest
// type's corner in low, and the rest order the other three. Ties are settled by this sequence and
// not by corner number: types {2, 1, 1, 0} give 3, 2, 1, 0. Changing a compare changes which tile
// represents a group in TrnCellLayers.
uint8_t TrnCornerOrder(const uint8_t t[4]) {
    uint32_t low = 0, high = 1, mid, next, second, third, fourth;
    if (t[0] > t[1])
        low = 1, high = 0;
    if (t[low] > t[2])
        mid = low, low = 2;
    else
        mid = 2;
    if (t[low] > t[3])
        next = low, low = 3;
    else
        next = 3;
    // After this swap high refers to the smaller of the two types, despite its name, and mid to
    // the larger.
    if (t[high] > t[mid])
        std::swap(high, mid);
    // The smallest of the remaining three becomes second; next keeps the larger of this pair for
    // the last compare.
    if (t[high] > t[next])
        second = next, next = high;
    else
        second = high;
    if (t[mid] > t[next])
        third = next, fourth = mid;
    else
        third = mid, fourth = next;
    // Two bits per place with the lowest type in the low bits, so the order 0, 1, 2, 3 packs to
    // 0xE4.
    return uint8_t(low | second << 2 | third << 4 | fourth << 6);
}

// Walks the corners in sorted order and opens a layer whenever the type changes, so order must
// come from the same types or equal types would not be adjacent. Tiles {5, 6, 7, 8} with types {1,
// 0, 0, 1} visit corners 1, 2, 0, 3 and give base tile 6, then tile 5 with mask 1 | 8 = 9.
uint32_t TrnCellLayers(const uint8_t tiles[4], const uint8_t types[4], uint8_t order,
                       uint32_t variant, TrnCellLayer layers[TILE_LAYERS]) {
    uint32_t corner = order & 3, count = 1;
    layers[0] = {tiles[corner], variant};
    uint8_t type = types[corner];
    for (uint32_t i = 1; i < 4; ++i) {
        corner = (order >> (2 * i)) & 3;
        if (types[corner] != type) {
            type = types[corner];
            if (count == TILE_LAYERS)
                break; // a fourth tile type at one cell: the file's fault, its corners dropped
            // The group takes the tile of its first sorted corner, even if its other corners carry
            // different tiles of the same type. The mask starts empty and is filled below, this
            // corner included.
            layers[count++] = {tiles[corner], 0};
        }
        // The base fills the whole cell, and its shape field holds the variant, so corner bits
        // must not be added to it.
        if (count > 1) // past the base's own corners
            layers[count - 1].shape |= 1u << corner;
    }
    return count;
}

namespace {

// Texels as three planes of 16 (r, g, b), so the per-texel loops run over contiguous bytes.
struct Planes {
    uint16_t c[3][16];
};

// Builds the four-colour palette whatever the endpoint order, as DXT3 colour blocks require.
void DecodePlanes(const uint8_t block[8], Planes* out) {
    uint16_t e[2] = {LoadU16(block), LoadU16(block + 2)};
    const uint32_t shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
    uint32_t indices = LoadU32(block + 4);
    for (int k = 0; k < 3; ++k) {
        uint16_t c0 = uint16_t(e[0] >> shifts[k] & masks[k]),
                 c1 = uint16_t(e[1] >> shifts[k] & masks[k]);
        // Adding 1 before dividing by 3 rounds to the nearest unit: endpoints 31 and 0 give 62 / 3
        // as 21 and 31 / 3 as 10.
        const uint16_t palette[4] = {c0, c1, uint16_t((2 * c0 + c1 + 1) / 3),
                                     uint16_t((c0 + 2 * c1 + 1) / 3)};
        for (int i = 0; i < 16; ++i)
            out->c[k][i] = palette[indices >> (2 * i) & 3];
    }
}

// Picks two of the block's own texels as endpoints and places the others between them by a single
// brightness key. Components must fit 5, 6 and 5 bits, because packing does not mask them.
void EncodePlanes(const Planes& p, uint8_t out[8]) {
    uint32_t keys[16];
    for (uint32_t i = 0; i < 16; ++i)
        keys[i] = p.c[0][i] + 5u * p.c[1][i] + 3u * p.c[2][i];
    uint32_t dark = 0, bright = 0;
    for (uint32_t i = 1; i < 16; ++i) {
        // The strict compare keeps the first of equally dark texels, while >= below keeps the last
        // of equally bright ones.
        if (keys[i] < keys[dark])
            dark = i;
        if (keys[i] >= keys[bright])
            bright = i;
    }
    auto pack = [&p](uint32_t i) { return uint16_t(p.c[0][i] << 11 | p.c[1][i] << 5 | p.c[2][i]); };
    uint16_t darkColor = pack(dark), brightColor = pack(bright);
    // The numerically larger colour is stored first for four-colour mode, and it need not be the
    // brighter one by key. The code tables absorb the difference.
    bool darkFirst = darkColor >= brightColor;
    // Codes by place from the dark end: dark endpoint, one third, two thirds, bright endpoint.
    static const uint8_t DARK_FIRST[4] = {0, 2, 3, 1}, BRIGHT_FIRST[4] = {1, 3, 2, 0};
    const uint8_t* code = darkFirst ? DARK_FIRST : BRIGHT_FIRST;
    uint32_t low = keys[dark], range = keys[bright] - low;
    // Fixed-point factor for three places over the key range, with 16 fraction bits. A zero range
    // gets scale 1, which avoids the division and puts the texels at place 0, the dark endpoint.
    uint32_t scale = range ? std::min(0xFFFFu, 0x30000u / range) : 1;
    // Half a place expressed in key units, so that the shift below rounds instead of truncating.
    uint32_t indices = 0, round = 0x8000 / scale;
    for (uint32_t i = 0; i < 16; ++i) {
        // With range 90, scale is 2184 and round is 15. A key 30 above the darkest gives 45 * 2184
        // >> 16 = 1, the one-third colour.
        uint32_t place = ((keys[i] - low + round) * scale) >> 16;
        indices |= uint32_t(code[std::min(place, 3u)]) << (2 * i);
    }
    StoreU16(out, darkFirst ? darkColor : brightColor);
    StoreU16(out + 2, darkFirst ? brightColor : darkColor);
    StoreU32(out + 4, indices);
}

} // namespace

void TrnDecodeColorBlock(const uint8_t block[8], uint8_t texels[16][3]) {
    Planes p;
    DecodePlanes(block, &p);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            texels[i][k] = uint8_t(p.c[k][i]);
}

void TrnEncodeDxt1(const uint8_t texels[16][3], uint8_t out[8]) {
    Planes p;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            p.c[k][i] = texels[i][k];
    EncodePlanes(p, out);
}

// Finds the lowest layer that still shows and blends upwards from there. Layer 0's alpha is not
// read: its colour serves as the opaque ground.
void TrnComposeBlock(const uint8_t* const layers[TILE_LAYERS], uint8_t out[8]) {
    uint32_t from, to;
    if (AlphaAll(layers[2], 0xFF))
        return CopyColorBlock(layers[2] + 8, out);
    if (AlphaAll(layers[2], 0)) {
        if (AlphaAll(layers[1], 0xFF))
            return CopyColorBlock(layers[1] + 8, out);
        if (AlphaAll(layers[1], 0))
            return CopyColorBlock(layers[0] + 8, out);
        from = 0, to = 1;
    } else {
        // An opaque middle layer hides the base, so blending can start from it.
        from = AlphaAll(layers[1], 0xFF) ? 1 : 0;
        to = 2;
    }
    Planes current, over;
    DecodePlanes(layers[from] + 8, &current);
    for (uint32_t l = from + 1; l <= to; ++l) {
        // Reached when the middle layer is empty under a partly transparent top.
        if (AlphaAll(layers[l], 0))
            continue;
        DecodePlanes(layers[l] + 8, &over);
        uint16_t alpha[16];
        // The even texel sits in the low nibble. Multiplying by 17 spreads 0..15 over 0..255, so 5
        // becomes 85.
        for (uint32_t i = 0; i < 16; ++i)
            alpha[i] = uint16_t((layers[l][i / 2] >> (4 * (i & 1)) & 15) * 17);
        // 16-bit lanes: (A x + (255 - A) y) stays below 2^16, and x 258 >> 16 as 32-bit.
        for (int k = 0; k < 3; ++k)
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t mix =
                    uint32_t(alpha[i] * over.c[k][i] + (255 - alpha[i]) * current.c[k][i]);
                // 258 / 65536 is slightly more than 1 / 255, so exact results survive the
                // truncation: alpha 85 of 31 over 10 is 4335, and 4335 * 258 >> 16 = 17.
                current.c[k][i] = uint16_t((mix * 258) >> 16);
            }
    }
    EncodePlanes(current, out);
}

// Works down the chain, decoding the level just written as the source of the next. fromLevel must
// be at least 1, since level - 1 is read, and side is expected to be a power of two.
void TrnReduceLevels(uint8_t* const* image, uint32_t side, uint32_t fromLevel) {
    TArray<uint8_t> above;
    for (uint32_t level = fromLevel, size = side >> fromLevel; size >= 1; ++level, size /= 2) {
        // The level above as texels; below 4 texels a block's unused texels wrap.
        uint32_t aboveSide = size * 2, aboveBlocks = std::max(1u, aboveSide / 4);
        above.SetCount(aboveSide * aboveSide * 3);
        for (uint32_t by = 0; by < aboveBlocks; ++by)
            for (uint32_t bx = 0; bx < aboveBlocks; ++bx) {
                uint8_t decoded[16][3];
                TrnDecodeColorBlock(
                    image[level - 1] + (by * aboveBlocks + bx) * TRN_DXT1_BLOCK_BYTES, decoded);
                for (uint32_t i = 0; i < 16; ++i) {
                    uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Drops the padding texels of a block when the level above is only 2 texels
                    // wide.
                    if (x < aboveSide && y < aboveSide)
                        std::copy(decoded[i], decoded[i] + 3, &above[(y * aboveSide + x) * 3]);
                }
            }
        uint32_t blocks = std::max(1u, size / 4);
        for (uint32_t by = 0; by < blocks; ++by)
            for (uint32_t bx = 0; bx < blocks; ++bx) {
                uint8_t texels[16][3];
                for (uint32_t i = 0; i < 16; ++i) {
                    // The modulo repeats the small levels across their single block: at size 2 the
                    // columns read 0, 1, 0, 1.
                    uint32_t x = (bx * 4 + i % 4) % size, y = (by * 4 + i / 4) % size;
                    for (uint32_t k = 0; k < 3; ++k) {
                        uint32_t sum = 0;
                        for (uint32_t s = 0; s < 4; ++s)
                            sum += above[((2 * y + s / 2) * aboveSide + 2 * x + s % 2) * 3 + k];
                        texels[i][k] = uint8_t(sum >> 2);
                    }
                }
                TrnEncodeDxt1(texels, image[level] + (by * blocks + bx) * TRN_DXT1_BLOCK_BYTES);
            }
        if (size == 1)
            break;
    }
}

// Caches the order bytes of one chunk at a time, keyed by its coordinates, for BlendCell to read.
void TerrainTexBuildCornerOrder(TerrainObject* terrain, uint32_t cx, uint32_t cy) {
    TerrainTexturing& tex = terrain->texturing;
    if (tex.cornerChunk[0] == int32_t(cx) && tex.cornerChunk[1] == int32_t(cy))
        return;
    const TerrainMap& map = terrain->mapMgr;
    // Tile 0 is the fallback for bad ids, so its type entry has to exist.
    ASSERTMSG(map.tileTypes.Count(), "tileTypes");
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y)
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            uint8_t tiles[4], types[4];
            TrnCellTiles(terrain, cx * CHUNK_SIZE + x, cy * CHUNK_SIZE + y, tiles, types);
            tex.cornerOrder[y * CHUNK_SIZE + x] = TrnCornerOrder(types);
        }
    tex.cornerChunk[0] = int32_t(cx);
    tex.cornerChunk[1] = int32_t(cy);
}

void TrnCellTiles(const TerrainObject* terrain, uint32_t x, uint32_t y, uint8_t tiles[4],
                  uint8_t types[4]) {
    const TerrainMap& map = terrain->mapMgr;
    // Ids past the type list, or past the tile textures (at most 63), are the file's fault:
    // they read as tile 0, as everywhere.
    uint32_t limit = map.tileTypes.Count(), textures = terrain->texturing.tiles.tiles.Count();
    if (textures)
        limit = std::min(limit, textures);
    // Bit 0 of the corner number steps in x and bit 1 in y. Corners 1 to 3 reach one past the
    // cell, so a chunk's last row and column also read its neighbours' tiles.
    for (uint32_t c = 0; c < 4; ++c) {
        uint8_t id = map.tileMap.Cell(x + (c & 1), y + (c >> 1));
        if (id >= limit)
            id = 0;
        tiles[c] = id;
        types[c] = map.tileTypes[id];
    }
}

void TerrainTexReseed(TerrainObject* terrain, uint32_t cx, uint32_t cy) {
    terrain->texturing.random.Seed(cx << 16 ^ cy);
}

// Draws before looking at the cell code, so a fixed cell does not shift the variants of those
// after it. Code 0 means no fixed variant.
uint32_t TrnCellVariant(TerrainObject* terrain, uint32_t x, uint32_t y) {
    uint32_t drawn = terrain->texturing.random.Next() & 3; // advanced for every cell
    uint32_t code = TerrainGetCellCode(terrain, x, y);
    return code ? code : drawn;
}

namespace {

// The low-resolution source blocks of one layer at level b.
const uint8_t* LayerSource(const TerrainTexturing& tex, const TrnCellLayer& layer, bool base,
                           uint32_t b) {
    const TerrainTileTexture* tile = tex.tiles.tiles[layer.tile];
    // The base looks its sub-square up by variant, while an upper layer uses its corner mask
    // directly. At level 1, mask 9 starts 9 * 16 * 16 = 2304 bytes in.
    uint32_t h = 8 >> b, subSquare = base ? TILE_BASE_SUBSQUARE[layer.shape] : layer.shape;
    return tile->loRes[b] + subSquare * h * h * TRN_DXT3_BLOCK_BYTES;
}

// Draws once from the shared generator, so cells must be visited once per level in row order. The
// corner order table must already belong to this cell's chunk.
void BlendCell(TerrainObject* terrain, uint32_t x, uint32_t y, uint32_t b, uint8_t* level,
               uint32_t pitchBlocks, uint32_t bx, uint32_t by) {
    ASSERTMSG(b < TILE_LEVELS, "level < TILE_LEVELS");
    TerrainTexturing& tex = terrain->texturing;
    uint8_t tiles[4], types[4];
    TrnCellTiles(terrain, x, y, tiles, types);
    uint8_t order = tex.cornerOrder[(y % CHUNK_SIZE) * CHUNK_SIZE + x % CHUNK_SIZE];
    TrnCellLayer layers[TILE_LAYERS];
    uint32_t count = TrnCellLayers(tiles, types, order, TrnCellVariant(terrain, x, y), layers);
    const uint8_t* source[TILE_LAYERS];
    for (uint32_t l = 0; l < TILE_LAYERS; ++l)
        source[l] = l < count ? LayerSource(tex, layers[l], l == 0, b) : TRANSPARENT_BLOCK;
    uint32_t h = 8 >> b;
    for (uint32_t row = 0; row < h; ++row)
        for (uint32_t col = 0; col < h; ++col) {
            TrnComposeBlock(source,
                            level + ((by + row) * pitchBlocks + bx + col) * TRN_DXT1_BLOCK_BYTES);
            // A sub-square's blocks lie in sequence, so sources simply advance. Unused layers stay
            // put because the transparent block is a single block.
            for (uint32_t l = 0; l < count; ++l)
                source[l] += TRN_DXT3_BLOCK_BYTES;
        }
}

} // namespace

// Blends a few cell rows of one level per call and keeps its place in task->texSteps. The
// generator also carries over between calls, so nothing else may draw from it in the middle of a
// level.
bool TerrainTexBlendStep(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    TerrainChunk* chunk = TrnTaskChunk(terrain, task);
    uint32_t chunkLevel = TrnChunkLevel(chunk);
    uint32_t row = task->texSteps & STEP_ROW_MASK;
    uint32_t b = chunkLevel + (task->texSteps >> STEP_LEVEL_SHIFT);
    ASSERTMSG(b < TILE_LEVELS, "level < TILE_LEVELS");
    uint32_t rows = ROWS_PER_STEP[b];
    // With these tables the cap applies at each level: level 0 comes to 2048 * 700 / 1024 = 1400
    // and is charged 1000.
    uint64_t cost =
        std::min<uint64_t>(1000, uint64_t(BLOCKS_PER_ROW[b]) * BLEND_WEIGHT[b] * rows / 1024);
    // Tested before anything changes, so a refused call can be repeated later with the same task.
    if (*budget < cost)
        return false;
    *budget -= cost;
    TerrainTexturing& tex = terrain->texturing;
    // Repeated on each step because the table may meanwhile have been rebuilt for another chunk.
    TerrainTexBuildCornerOrder(terrain, chunk->x, chunk->y);
    uint32_t side = TRN_BLEND_SIDE >> chunkLevel;
    if (task->texSteps == 0) {
        TerrainTexReseed(terrain, chunk->x, chunk->y);
        ASSERTMSG(!tex.loResBuffer, "!m_loResBuffer");
        tex.loResBuffer = GrImageAlloc(GR_FORMAT_DXT1, {side, side}, 0, nullptr);
    }
    // Blocks per row of this level: side 1024 at b = 1 gives 512 / 4 = 128, or 32 cells of 4
    // blocks.
    uint32_t h = 8 >> b, pitchBlocks = (side >> (b - chunkLevel)) / 4;
    uint8_t* level = tex.loResBuffer[b - chunkLevel];
    for (uint32_t r = row; r < row + rows; ++r)
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c)
            BlendCell(terrain, chunk->x * CHUNK_SIZE + c, chunk->y * CHUNK_SIZE + r, b, level,
                      pitchBlocks, c * h, r * h);
    if (row + rows < CHUNK_SIZE) {
        task->texSteps = (task->texSteps & ~STEP_ROW_MASK) | (row + rows);
        return true;
    }
    TerrainTexReseed(terrain, chunk->x, chunk->y); // every level sees the same variants
    // Phase 4 is the work of TerrainTexBlendMips, which fills the levels below the blended ones.
    if (b + 1 == TILE_LEVELS) {
        task->phase = 4;
        task->texSteps = 0;
    } else {
        task->texSteps = (b + 1 - chunkLevel) << STEP_LEVEL_SHIFT;
    }
    return true;
}

bool TerrainTexBlendMips(TerrainObject* terrain, TerrainTask* task, uint64_t* budget) {
    if (*budget < COST_BLEND_MIPS)
        return false;
    *budget -= COST_BLEND_MIPS;
    TerrainChunk* chunk = TrnTaskChunk(terrain, task);
    uint32_t chunkLevel = TrnChunkLevel(chunk);
    // A chunk starting at chunkLevel has only TILE_LEVELS - chunkLevel blended levels, so
    // reduction begins right after them.
    TrnReduceLevels(terrain->texturing.loResBuffer, TRN_BLEND_SIDE >> chunkLevel,
                    TILE_LEVELS - chunkLevel);
    task->phase = 5;
    task->texSteps = 0;
    return true;
}

// Turns the layers into at most three atlas pieces. A mask can need two pieces, so two upper
// layers may ask for more than fit, and the later ones lose.
void TerrainTexQuadEntries(const uint8_t tiles[4], const uint8_t types[4], uint8_t order,
                           uint32_t variant, uint32_t entries[TILE_LAYERS]) {
    TrnCellLayer layers[TILE_LAYERS];
    uint32_t count = TrnCellLayers(tiles, types, order, variant, layers);
    entries[0] = layers[0].tile | variant << 16;
    uint32_t used = 1;
    for (uint32_t l = 1; l < count; ++l)
        for (int32_t piece : TILE_SHAPE_PIECES[layers[l].shape])
            if (piece >= 0 && used < TILE_LAYERS) // a fourth entry is dropped
                entries[used++] = layers[l].tile | uint32_t(piece) << 16;
    for (; used < TILE_LAYERS; ++used)
        entries[used] = TILE_NONE << 16;
}

void TerrainTexQuadCellCoords(const TerrainTileAtlas& atlas, const float (*tilePos)[2],
                              uint32_t tileCount, const uint32_t entries[TILE_LAYERS],
                              float coords[4][TILE_LAYERS][2]) {
    for (uint32_t set = 0; set < TILE_LAYERS; ++set) {
        uint32_t piece = entries[set] >> 16, tile = entries[set] & 0xFFFF;
        float s0, t0, s1, t1;
        // TILE_NONE has the rotation bit set too, so it must be ruled out first.
        bool rotated = piece != TILE_NONE && (piece & TILE_ROTATED);
        if (piece == TILE_NONE) {
            s0 = atlas.emptyCentre[0], t0 = atlas.emptyCentre[1];
            s1 = s0 + atlas.texelSize[0], t1 = t0 + atlas.texelSize[1];
        } else {
            ASSERTMSG(tile < tileCount, "index < m_count");
            s0 = tilePos[tile][0] + atlas.pieceOffsets[piece & 3][0];
            t0 = tilePos[tile][1] + atlas.pieceOffsets[piece & 3][1];
            s1 = s0 + atlas.pieceExtent[0], t1 = t0 + atlas.pieceExtent[1];
        }
        const float corners[4][2] = {{s0, t0}, {s1, t0}, {s0, t1}, {s1, t1}};
        for (uint32_t k = 0; k < 4; ++k) {
            // Reversing the corner order swaps both s and t, which is a half turn.
            const float* c = corners[rotated ? 3 - k : k];
            coords[k][set][0] = c[0];
            coords[k][set][1] = c[1];
        }
    }
}
