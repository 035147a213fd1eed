// Tile textures and the tile set. The expanded file's footer, offsets and both images are
// checked before anything is used: a file that breaks them is not loaded and the substitute
// takes its place, logged.
#include "engine/map/terrain/trntile.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/trnblend.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>

namespace {

constexpr uint32_t SUBSQUARES = 16;
// Four sub-squares of 32 texels span the 128-texel side of the shape image, and each takes one
// whole quadrant of the 64 x 64 source, so pieces are copied without scaling.
constexpr uint32_t SUBSQUARE_TEXELS = 32;
constexpr uint32_t QUADRANT_BLOCKS = 8; // of the 64 x 64 level the shapes are cut from
constexpr uint32_t SHAPE_SOURCE_LEVEL = 2;
constexpr uint32_t SHAPE_SOURCE_SIDE = 64;
constexpr uint32_t ATLAS_LEVELS = 6;
constexpr uint32_t ATLAS_FLAGS = 0x350;
constexpr uint32_t EMPTY_TILE_COLOR = 0x8410; // grey, fully transparent
constexpr float PIECE_INSET = 8.5f;           // texels in from a quadrant's edges
const char16_t SUBSTITUTE_NAME[] = u"SolidWhite";

// Owns the levels of a decoded image until Take hands them on. Take leaves the bits null, so the
// destructor does not free images that have moved into a tile.
struct Image {
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    ~Image() { GrImageFree(bits); }
    uint8_t** Take() {
        uint8_t** taken = bits;
        bits = nullptr;
        return taken;
    }
};

bool ReadImage(const uint8_t* bytes, uint32_t size, Image* image) {
    return GrImageRead(size, bytes, &image->bits, nullptr, &image->format, &image->dims,
                       &image->levels) != 0;
}

bool IsDxt3(const Image& image, uint32_t side, uint32_t levels) {
    return image.bits && image.format == GR_FORMAT_DXT3 && image.dims.x == side &&
           image.dims.y == side && image.levels >= levels;
}

// A DXT3 block covers 4 x 4 texels, and a smaller level still stores one block. So 256 gives 64 *
// 64 = 4096 blocks, and sides 2 and 1 give 1 where side / 4 alone would give 0.
uint32_t BlocksOf(uint32_t side) {
    uint32_t blocks = std::max(1u, side / 4);
    return blocks * blocks;
}

void FillBlocks(uint8_t** image, uint32_t side, uint32_t levels, const uint8_t block[16]) {
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t b = 0; b < BlocksOf(side >> level); ++b)
            std::copy(block, block + 16, image[level] + b * TRN_DXT3_BLOCK_BYTES);
}

// A DXT3 block turned by 180 degrees: its 16 texels in reverse order.
void TurnBlock(const uint8_t* in, uint8_t* out) {
    // Alpha takes 4 bits a texel, low half first, so reversing the texels means reversing the
    // bytes and swapping the halves of each: 0x21 in byte 0 becomes 0x12 in byte 7.
    for (int i = 0; i < 8; ++i)
        out[7 - i] = uint8_t(in[i] << 4 | in[i] >> 4);
    std::copy(in + 8, in + 12, out + 8);
    // Each index byte is a row of four 2-bit indices. The rows go in reverse and so do the indices
    // in a row: 0x1B, which is 0, 1, 2, 3 from the top bits down, becomes 0xE4.
    for (int i = 0; i < 4; ++i) {
        uint8_t b = in[12 + i];
        out[15 - i] = uint8_t((b & 3) << 6 | (b & 12) << 2 | (b & 48) >> 2 | b >> 6);
    }
}

// Level 0 of a 64 x 64 image whose four quadrants are each turned in place.
void TurnQuadrants(const uint8_t* in, uint8_t* out) {
    constexpr uint32_t side = 2 * QUADRANT_BLOCKS;
    for (uint32_t r = 0; r < side; ++r)
        for (uint32_t c = 0; c < side; ++c) {
            uint32_t qr = r / QUADRANT_BLOCKS * QUADRANT_BLOCKS;
            uint32_t qc = c / QUADRANT_BLOCKS * QUADRANT_BLOCKS;
            // A block's place is mirrored on both axes inside its own quadrant, and TurnBlock does
            // the same inside the block; together they give the half turn. Row 10 lies in the
            // quadrant starting at 8, so it lands at 8 + 7 - 2 = 13.
            uint32_t tr = qr + QUADRANT_BLOCKS - 1 - (r - qr),
                     tc = qc + QUADRANT_BLOCKS - 1 - (c - qc);
            TurnBlock(in + (r * side + c) * TRN_DXT3_BLOCK_BYTES,
                      out + (tr * side + tc) * TRN_DXT3_BLOCK_BYTES);
        }
}

// Every level of the 128 x 128 shape image into sub-square order.
void ToSubSquareOrder(uint8_t** image) {
    TArray<uint8_t> copy;
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        // Both are in blocks: the pitch goes 32, 16, 8, 4 and a sub-square's side 8, 4, 2, 1. One
        // level further a sub-square would be smaller than a block and h would be 0.
        uint32_t pitch = (LTILE_TEXEL_CX >> level) / 4, h = 8 >> level;
        uint32_t bytes = pitch * pitch * TRN_DXT3_BLOCK_BYTES;
        copy.SetCount(bytes);
        std::copy(image[level], image[level] + bytes, copy.Ptr());
        uint8_t* out = image[level];
        for (uint32_t s = 0; s < SUBSQUARES; ++s)
            for (uint32_t r = 0; r < h; ++r)
                for (uint32_t c = 0; c < h; ++c, out += TRN_DXT3_BLOCK_BYTES) {
                    // The output only moves forward, so each sub-square ends up in one run of h *
                    // h blocks. At level 0, s = 6, r = 2, c = 3 reads row 10, column 19, which is
                    // block 339, and writes block 403.
                    uint32_t row = s / 4 * h + r, col = s % 4 * h + c;
                    const uint8_t* from = copy.Ptr() + (row * pitch + col) * TRN_DXT3_BLOCK_BYTES;
                    std::copy(from, from + TRN_DXT3_BLOCK_BYTES, out);
                }
    }
}

void BltPiece(uint8_t** dest, uint32_t s, const uint8_t* const* plain, const uint8_t* const* turned,
              int32_t piece, uint32_t flags) {
    const uint8_t* const* source = (piece & TILE_ROTATED) ? turned : plain;
    // Bit 0 of the piece picks the right half and bit 1 the lower half: piece 2 starts at (0, 32).
    // Turning keeps every quadrant in its place, so the same rectangle serves both sources.
    uint32_t x = (piece & 1) * SUBSQUARE_TEXELS, y = (piece >> 1 & 1) * SUBSQUARE_TEXELS;
    GrImageRect rect = {x, y, x + SUBSQUARE_TEXELS, y + SUBSQUARE_TEXELS};
    GrImageBltRect(dest, nullptr, GR_FORMAT_DXT3,
                   {s % 4 * SUBSQUARE_TEXELS, s / 4 * SUBSQUARE_TEXELS},
                   {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, source, nullptr, GR_FORMAT_DXT3, rect,
                   {SHAPE_SOURCE_SIDE, SHAPE_SOURCE_SIDE}, LTILE_LEVELS, flags);
}

// The 16 shapes at 32 x 32 from the plain and the turned quadrants of the 64 x 64 level.
uint8_t** BuildShapes(uint8_t* const* hiRes) {
    uint8_t* const* plain = hiRes + SHAPE_SOURCE_LEVEL;
    uint8_t** turned =
        GrImageAlloc(GR_FORMAT_DXT3, {SHAPE_SOURCE_SIDE, SHAPE_SOURCE_SIDE}, 0, nullptr);
    TurnQuadrants(plain[0], turned[0]);
    GrImageBuildMips(turned, nullptr, GR_FORMAT_DXT3, {SHAPE_SOURCE_SIDE, SHAPE_SOURCE_SIDE}, 1, 0,
                     0);
    uint8_t** shapes =
        GrImageAlloc(GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS, nullptr);
    for (uint32_t s = 0; s < SUBSQUARES; ++s) {
        // The first piece overwrites the sub-square and the second is blended over it, so the
        // order matters. A negative entry means there is no second piece.
        BltPiece(shapes, s, plain, turned, TILE_SHAPE_PIECES[s][0], 0);
        if (TILE_SHAPE_PIECES[s][1] >= 0)
            BltPiece(shapes, s, plain, turned, TILE_SHAPE_PIECES[s][1], GR_BLT_BLEND);
    }
    GrImageFree(turned);
    // Has to come after the last blit: BltPiece addresses the image by rows of texels, which no
    // longer holds once the blocks are regrouped.
    ToSubSquareOrder(shapes);
    return shapes;
}

// Texel 0 of the 1 x 1 level, through 8-8-8 and back to 5-6-5.
uint16_t AverageColor(const uint8_t* block) {
    uint16_t c[2] = {LoadU16(block + 8), LoadU16(block + 10)};
    uint32_t rgb[4][3];
    for (int e = 0; e < 2; ++e) {
        uint32_t r = c[e] >> 11, g = c[e] >> 5 & 63, b = c[e] & 31;
        rgb[e][0] = r << 3 | r >> 2;
        rgb[e][1] = g << 2 | g >> 4;
        rgb[e][2] = b << 3 | b >> 2;
    }
    for (int k = 0; k < 3; ++k) {
        // Entries 2 and 3 lie a third of the way from each endpoint, and the + 1 rounds to
        // nearest: endpoints 255 and 0 give 170 and 85. DXT3 has these four colours whichever
        // endpoint is larger.
        rgb[2][k] = (2 * rgb[0][k] + rgb[1][k] + 1) / 3;
        rgb[3][k] = (rgb[0][k] + 2 * rgb[1][k] + 1) / 3;
    }
    const uint32_t* t = rgb[block[12] & 3];
    // Taking off t / 32 first keeps the rounding in range: 255 gives (255 - 7 + 4) / 8 = 31, where
    // 259 / 8 would be 32 and spill into the next field.
    uint32_t r5 = (t[0] - t[0] / 32 + 4) / 8, g6 = (t[1] - t[1] / 64 + 2) / 4,
             b5 = (t[2] - t[2] / 32 + 4) / 8;
    return uint16_t(r5 << 11 | g6 << 5 | b5);
}

struct RiffOwner {
    HRiff riff;
    ~RiffOwner() { HandleCloseIfOpen(riff); }
};

void ShowName(const TerrainTileTexture* tile, FileName* shown) {
    FileNameInit(shown, tile->name.Ptr());
}

} // namespace

void TerrainTileSetCreate(TerrainTileSet* set) {
    set->atlas = TerrainTileAtlas();
    set->tiles.Clear();
    set->cache.Clear();
}

void TerrainTileSetDestroy(TerrainTileSet* set) {
    // Goes through the cache because it lists each tile once, whereas the tiles array holds the
    // same pointer for every id with a repeated name and would free it twice.
    for (TerrainTileTexture* tile : set->cache) {
        GrImageFree(tile->loRes);
        GrImageFree(tile->hiRes);
        delete tile;
    }
    set->cache.Clear();
    set->tiles.Clear();
    HandleCloseIfOpen(set->atlas.texture);
    set->atlas = TerrainTileAtlas();
}

// Lays out the expanded form: the nine-level image from byte 0 to n, then the container with
// shapes and colour, then the footer. On false the output may be half written, so the result has
// to be checked first.
bool TerrainTileConvert(const uint8_t* bytes, uint32_t size, TArray<uint8_t>* out) {
    Image hi;
    if (!ReadImage(bytes, size, &hi) || !IsDxt3(hi, HTILE_TEXEL_CX, 1))
        return false;
    const Coord2u dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    if (hi.levels < HTILE_LEVELS) {
        uint8_t** full = GrImageAlloc(GR_FORMAT_DXT3, dims, 0, nullptr);
        std::copy(hi.bits[0], hi.bits[0] + BlocksOf(HTILE_TEXEL_CX) * TRN_DXT3_BLOCK_BYTES,
                  full[0]);
        GrImageFree(hi.Take());
        hi.bits = full;
        hi.levels = HTILE_LEVELS;
    }
    GrImageBuildMips(hi.bits, nullptr, GR_FORMAT_DXT3, dims, 1, 0, 0);
    out->Clear();
    if (!GrImageWrite(out, u"tile.ottx", hi.bits, nullptr, GR_FORMAT_DXT3, dims, HTILE_LEVELS))
        return false;
    // Taken before RiffSave appends to the output, because the image's length is also the
    // container's offset, which the footer records.
    uint32_t n = out->Count();
    RiffOwner container{RiffCreate(TILE_RIFF_TYPE)};
    uint8_t** shapes = BuildShapes(hi.bits);
    TArray<uint8_t>* lo = RiffChunkBeginWrite(container.riff, TILE_CHUNK_LORES);
    uint32_t written = GrImageWrite(lo, u"tile.dds", shapes, nullptr, GR_FORMAT_DXT3,
                                    {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS);
    RiffChunkEndWrite(container.riff, TILE_CHUNK_LORES);
    GrImageFree(shapes);
    if (!written)
        return false;
    TArray<uint8_t>* colour = RiffChunkBeginWrite(container.riff, TILE_CHUNK_COLOR);
    StoreU16(colour->Grow(2), AverageColor(hi.bits[HTILE_LEVELS - 1]));
    RiffChunkEndWrite(container.riff, TILE_CHUNK_COLOR);
    RiffSave(container.riff, out);
    StoreU32(out->Grow(4), n);
    StoreU32(out->Grow(4), 0);
    StoreU32(out->Grow(4), TILE_FOOTER_MAGIC);
    return true;
}

bool TerrainTileHasFooter(const uint8_t* bytes, uint32_t size) {
    return size >= TILE_FOOTER_BYTES && LoadU32(bytes + size - 4) == TILE_FOOTER_MAGIC &&
           LoadU32(bytes + size - 8) == 0;
}

// Everything is read into local owners and moved to the tile only after the last check, so on
// false the tile keeps the images and colour it had.
bool TerrainTileReadExpanded(TerrainTileTexture* tile, const uint8_t* bytes, uint32_t size) {
    if (!TerrainTileHasFooter(bytes, size))
        return false;
    uint32_t n = LoadU32(bytes + size - TILE_FOOTER_BYTES);
    // The footer test made sure of the 12 bytes, so this subtraction cannot wrap, and the check
    // keeps the container length below from wrapping. With size 100, n = 88 leaves an empty
    // container and 89 is refused.
    if (n > size - TILE_FOOTER_BYTES)
        return false; // the container would start past the footer
    RiffOwner container{RiffOpen(RIFF_OPEN_BORROW, size - TILE_FOOTER_BYTES - n, bytes + n)};
    if (!container.riff)
        return false;
    uint32_t loBytes = 0, colourBytes = 0;
    const uint8_t* lo = RiffChunkLock(container.riff, TILE_CHUNK_LORES, &loBytes);
    Image loImage;
    bool loOk =
        lo && ReadImage(lo, loBytes, &loImage) && IsDxt3(loImage, LTILE_TEXEL_CX, LTILE_LEVELS);
    if (lo)
        RiffChunkUnlock(container.riff, TILE_CHUNK_LORES);
    const uint8_t* colour = RiffChunkLock(container.riff, TILE_CHUNK_COLOR, &colourBytes);
    uint16_t value = colour && colourBytes == 2 ? LoadU16(colour) : 0;
    if (colour)
        RiffChunkUnlock(container.riff, TILE_CHUNK_COLOR);
    if (!loOk || colourBytes != 2)
        return false;
    Image hiImage;
    if (!ReadImage(bytes, size, &hiImage) || !IsDxt3(hiImage, HTILE_TEXEL_CX, HTILE_LEVELS))
        return false;
    GrImageFree(tile->loRes);
    GrImageFree(tile->hiRes);
    tile->loRes = loImage.Take();
    tile->hiRes = hiImage.Take();
    tile->color = value;
    return true;
}

// Identical blocks need neither mip building nor sub-square order, so both images are simply
// filled level by level. Images the tile already holds are freed first.
void TerrainTileSubstitute(TerrainTileTexture* tile) {
    static const uint8_t WHITE[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0,    0,    0,    0,    0,    0};
    GrImageFree(tile->loRes);
    GrImageFree(tile->hiRes);
    tile->loRes =
        GrImageAlloc(GR_FORMAT_DXT3, {LTILE_TEXEL_CX, LTILE_TEXEL_CY}, LTILE_LEVELS, nullptr);
    tile->hiRes =
        GrImageAlloc(GR_FORMAT_DXT3, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, nullptr);
    FillBlocks(tile->loRes, LTILE_TEXEL_CX, LTILE_LEVELS, WHITE);
    FillBlocks(tile->hiRes, HTILE_TEXEL_CX, HTILE_LEVELS, WHITE);
    tile->color = TILE_SUBSTITUTE_COLOR;
}

bool TerrainTileLoad(TerrainTileTexture* tile, HandleRec* file, bool writable) {
    bool loaded = false;
    if (file) {
        uint32_t size = 0;
        const uint8_t* bytes = FileLock(file, &size);
        if (bytes && TerrainTileHasFooter(bytes, size)) {
            loaded = TerrainTileReadExpanded(tile, bytes, size);
        } else if (bytes) {
            FileName shown;
            ShowName(tile, &shown);
            LogMsg(1, u"Bloating terrain texture: '%s'", shown.text);
            TArray<uint8_t> converted;
            loaded = TerrainTileConvert(bytes, size, &converted) &&
                     TerrainTileReadExpanded(tile, converted.Ptr(), converted.Count());
            // Written back only once the converted bytes have been read successfully, so a failed
            // conversion does not replace the original. The lock is released first, and the null
            // pointer keeps the unlock below from running again.
            if (loaded && writable) {
                FileUnlock(file, bytes);
                bytes = nullptr;
                FileWrite(file, converted.Ptr(), converted.Count());
            }
        }
        if (bytes)
            FileUnlock(file, bytes);
    }
    if (!loaded)
        TerrainTileSubstitute(tile);
    return loaded;
}

// Keeps the slot number and the matching texture coordinate in step, row by row. On a 4 x 2 atlas
// slot (3, 0) is followed by (0, 1) with the cursor at (0, 0.5). After the last slot the row
// equals tileDims[1], so one more call would assert.
void TerrainAtlasAdvance(TerrainTileAtlas* atlas) {
    ASSERTMSG(atlas->advTilePos[0] < atlas->tileDims[0], "m_advTilePos.x < m_tileDims.x");
    ASSERTMSG(atlas->advTilePos[1] < atlas->tileDims[1], "m_advTilePos.y < m_tileDims.y");
    atlas->advTilePos[0] += 1;
    atlas->cursor[0] += atlas->slotSize[0];
    if (atlas->advTilePos[0] == atlas->tileDims[0]) {
        atlas->advTilePos[0] = 0;
        atlas->cursor[0] = 0;
        atlas->advTilePos[1] += 1;
        atlas->cursor[1] += atlas->slotSize[1];
    }
}

void TerrainAtlasReset(TerrainTileAtlas* atlas, uint32_t count) {
    ASSERTMSG(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    HandleCloseIfOpen(atlas->texture);
    *atlas = TerrainTileAtlas();
    // The extra slot is the empty one at the origin. Six tiles need 7 slots, so k = 3 and the
    // atlas is 4 x 2, with the odd power going to the width; 63 tiles and the empty slot fill 8 x
    // 8 exactly.
    uint32_t k = 0;
    while ((1u << k) < count + 1)
        ++k;
    atlas->tileDims[0] = 1u << (k - k / 2);
    atlas->tileDims[1] = 1u << (k / 2);
    for (int a = 0; a < 2; ++a) {
        atlas->slotSize[a] = 1.0f / float(atlas->tileDims[a]);
        atlas->texelSize[a] = 1.0f / float(HTILE_TEXEL_CX * atlas->tileDims[a]);
        float half = atlas->slotSize[a] / 2;
        atlas->emptyCentre[a] = half;
        // Half a slot is 128 texels; taking the inset from both ends, 17 in all, leaves 111.
        // Quadrant 3 then starts 128 + 8.5 = 136.5 texels into its slot on both axes.
        atlas->pieceExtent[a] = half - 17 * atlas->texelSize[a];
        for (uint32_t q = 0; q < 4; ++q)
            atlas->pieceOffsets[q][a] =
                PIECE_INSET * atlas->texelSize[a] + float(a == 0 ? (q & 1) : (q >> 1)) * half;
    }
    if (GrDeviceExists()) {
        atlas->texture = GrTextureCreateEmpty(
            GR_FORMAT_DXT3,
            {HTILE_TEXEL_CX * atlas->tileDims[0], HTILE_TEXEL_CY * atlas->tileDims[1]},
            ATLAS_LEVELS, ATLAS_FLAGS);
        uint8_t** empty =
            GrImageAlloc(GR_FORMAT_DXT3, {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, nullptr);
        uint8_t block[16] = {};
        StoreU16(block + 8, EMPTY_TILE_COLOR);
        StoreU16(block + 10, EMPTY_TILE_COLOR);
        FillBlocks(empty, HTILE_TEXEL_CX, HTILE_LEVELS, block);
        HandleRec* slot = GrTextureCreate(empty, GR_FORMAT_DXT3, {HTILE_TEXEL_CX, HTILE_TEXEL_CY},
                                          HTILE_LEVELS, 2);
        const uint32_t rect[4] = {0, 0, HTILE_TEXEL_CX, HTILE_TEXEL_CY};
        if (atlas->texture && slot)
            GrTextureBlt(atlas->texture, {0, 0}, slot, rect, 0, 0);
        HandleCloseIfOpen(slot);
        GrImageFree(empty);
    }
    // Steps over the empty slot, so the first tile placed lands in slot 1.
    TerrainAtlasAdvance(atlas);
}

// Uses up a slot even when there is no texture or image, so positions do not depend on the device.
// Without a texture the tile keeps hiRes, and TerrainTileSetDestroy frees it.
void TerrainAtlasPlaceTile(TerrainTileAtlas* atlas, TerrainTileTexture* tile) {
    tile->atlasPos[0] = atlas->cursor[0];
    tile->atlasPos[1] = atlas->cursor[1];
    if (atlas->texture && tile->hiRes) {
        HandleRec* texture = GrTextureCreate(tile->hiRes, GR_FORMAT_DXT3,
                                             {HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, 3);
        tile->hiRes = nullptr; // the texture took the levels
        if (texture)
            GrTextureCopy(
                atlas->texture,
                {HTILE_TEXEL_CX * atlas->advTilePos[0], HTILE_TEXEL_CY * atlas->advTilePos[1]},
                texture, 0);
        HandleCloseIfOpen(texture);
    }
    TerrainAtlasAdvance(atlas);
}

namespace {

// One name of the list: its first occurrence's tile, so a repeated name is read once.
struct NamedTile {
    const char16_t* name;
    TerrainTileTexture* tile;
};

// The name is stored with its terminator because ShowName reads it as a plain string. The cache
// keeps the tile for TerrainTileSetDestroy to delete.
TerrainTileTexture* MakeTile(TerrainTileSet* set, const char16_t* name) {
    TerrainTileTexture* tile = new TerrainTileTexture;
    tile->name.Append(name, StrLen(name) + 1);
    set->cache.Add(tile);
    return tile;
}

// Only an archive file is converted in place: a path from the downloaded dependency list
// must not choose a local file to overwrite, so it is read only and converted in memory.
void LoadNamed(TerrainTileTexture* tile, const char16_t* name) {
    HandleRec* file = FileOpen(name, 1, nullptr);
    bool writable = false;
    if (file && ExtractArchiveFileId(name)) {
        // If this second open fails, the first handle stays in use and the conversion happens in
        // memory only.
        if (HandleRec* rw = FileOpen(name, 3, nullptr)) {
            HandleClose(file);
            file = rw;
            writable = true;
        }
    }
    if (!TerrainTileLoad(tile, file, writable)) {
        FileName shown;
        FileNameInit(&shown, name);
        LogMsg(2, u"Terrain texture '%s' failed to load.Solid texture substituted.", shown.text);
    }
    HandleCloseIfOpen(file);
}

} // namespace

// The names are a run of terminated strings closed by an empty one; null counts as an empty list.
// The list keeps pointers into them, so they must not lie in tileNames, which is cleared first.
void TerrainTexSetTiles(TerrainObject* terrain, const char16_t* names) {
    TerrainTexturing& tex = terrain->texturing;
    tex.tileNames.Clear();
    TArray<NamedTile> list;
    for (const char16_t* name = names; name && *name; name += StrLen(name) + 1) {
        tex.tileNames.Append(name, StrLen(name) + 1);
        list.Add({name, nullptr});
    }
    tex.tileNames.Add(0);
    if (!tex.interactive)
        return; // an expansion off the interactive context loads and converts nothing
    if (list.Count() > MAP_TILE_MAX_COUNT) {
        LogMsgA(2, "Terrain: %u tile textures, only the first %u are used", list.Count(),
                MAP_TILE_MAX_COUNT);
        list.SetCount(MAP_TILE_MAX_COUNT);
    }
    // Tile ids without a tile texture get the substitute, so every type has a tile.
    uint32_t types = std::min(terrain->mapMgr.tileTypes.Count(), MAP_TILE_MAX_COUNT);
    // Four names and six types give 6; no names and no types still give 1, so id 0 has a tile.
    uint32_t count = std::max({list.Count(), types, 1u});
    TerrainTileSet& set = tex.tiles;
    set.tiles.SetCount(count);
    TerrainAtlasReset(&set.atlas, count);
    tex.tileColors.SetCount(list.Count() ? count : 0);
    for (uint32_t i = 0; i < count; ++i) {
        TerrainTileTexture* tile = nullptr;
        if (i < list.Count()) {
            // Earlier entries have their tile set already, so the first match, compared without
            // regard to case, ends the search. A repeated name shares both the tile and its atlas
            // slot.
            for (uint32_t j = 0; j < i && !tile; ++j)
                if (!StrCmpI(list[j].name, list[i].name))
                    tile = list[j].tile;
            if (!tile) {
                tile = MakeTile(&set, list[i].name);
                LoadNamed(tile, list[i].name);
                TerrainAtlasPlaceTile(&set.atlas, tile);
            }
            list[i].tile = tile;
        } else {
            tile = MakeTile(&set, SUBSTITUTE_NAME);
            TerrainTileSubstitute(tile);
            TerrainAtlasPlaceTile(&set.atlas, tile);
        }
        set.tiles[i] = tile;
        if (i < tex.tileColors.Count())
            tex.tileColors[i] = tile->color;
    }
}
