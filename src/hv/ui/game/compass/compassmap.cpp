/*
 * Keeps a texture of the map around the compass's centre and shows it on a disc turned to the
 * view. CompassMap::Update passes the centre to CompassMapWindow, which finds the cells in range,
 * fills the strips its window lacks and reports whether texels changed; if so the texture is made
 * again. Strips come from one picture of the whole map, from cached world map chunks or from a
 * tiled fallback. A cell's place in the texture depends on its own coordinates alone, so cells
 * that stay in the window need no copying.
 */
#include "hv/ui/game/compass/compassmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/file/fileapi.h"
#include "base/rtl/log.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "hv/const/constmission.h"
#include "hv/const/constworld.h"
#include "hv/mission/cli/mscliapi.h"

namespace {

constexpr uint32_t FALLBACK_FILE = 9153;
constexpr uint32_t MAP_TEXTURE_FLAGS = 16;
// A cell is one texel, and DXT1 packs 4 x 4 texels into a block of eight bytes. Copies move whole
// blocks, so the rectangles to fill have corners at multiples of 4. The block count must be a
// power of two for the row mask in FillChunks.
constexpr uint32_t TEXEL_BLOCKS = COMPASS_MAP_TEXELS / 4;
constexpr size_t TEXEL_ROW_BYTES = size_t(TEXEL_BLOCKS) * COMPASS_MAP_BLOCK_BYTES;
constexpr int32_t STEP_BLOCKS = COMPASS_MAP_STEP / 4;
constexpr size_t STEP_BYTES = size_t(STEP_BLOCKS) * COMPASS_MAP_BLOCK_BYTES;

// Rounds down for negative values too, where plain division rounds towards zero: -1 by 4 gives
// -((1 + 3) / 4) = -1, not 0. The divisor must be positive.
int32_t FloorDiv(int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Floor and ceiling of a value well inside the int32 range, without the library calls.
int32_t FloorToInt(float v) {
    // The cast drops the fraction towards zero, so a negative value can land one too high: -1.5
    // becomes -1 and the comparison takes it down to -2.
    const int32_t t = int32_t(v);
    return v < float(t) ? t - 1 : t;
}

int32_t CeilToInt(float v) {
    const int32_t t = int32_t(v);
    return v > float(t) ? t + 1 : t;
}

// The built-in remainder takes the sign of the dividend; this one stays in 0..m-1, so cells left
// of or above the map still get a valid place.
int32_t Mod(int32_t a, int32_t m) {
    const int32_t r = a % m;
    return r < 0 ? r + m : r;
}

int32_t RoundUp4(int32_t a) {
    return FloorDiv(a + 3, 4) * 4;
}

// Rectangles are half-open: x1 and y1 are the first cells outside, and equal sides mean no cells.
bool Empty(const CompassCells& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

bool IsPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// A run of whole DXT1 blocks: whole steps as fixed-size moves the compiler unrolls, the rest
// eight bytes at a time (no library call).
void CopyBlocks(uint8_t* to, const uint8_t* from, int32_t blocks) {
    for (; blocks >= STEP_BLOCKS; blocks -= STEP_BLOCKS, to += STEP_BYTES, from += STEP_BYTES)
        std::memcpy(to, from, STEP_BYTES);
    for (int32_t b = 0; b < blocks; ++b) {
        // Copying through a local needs no eight-byte alignment at either address.
        uint64_t block;
        std::memcpy(&block, from + 8 * b, 8);
        std::memcpy(to + 8 * b, &block, 8);
    }
}

// A whole step's column of rows: one 64-byte move a row, as two 32-byte ones where the
// processor has them.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void CopyStepRowsWide(uint8_t* to, const uint8_t* from,
                                                      int32_t rows, size_t fromStride) {
    // Two rows a turn: four loads before four stores.
    for (; rows > 0; rows -= 2, from += 2 * fromStride, to += 2 * TEXEL_ROW_BYTES) {
        // With an odd count the last turn has one row left. The second pair of loads then reads
        // that same row again instead of running past the source, and its stores are skipped.
        const uint8_t* const next = rows > 1 ? from + fromStride : from;
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), b);
        if (rows > 1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + TEXEL_ROW_BYTES), c);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + TEXEL_ROW_BYTES + 32), d);
        }
    }
}
// Tested once at start-up. The wide version must not run unless this is true, since a processor
// without AVX2 can't execute it. It moves exactly 64 bytes a row, so STEP_BYTES has to stay 64.
const bool s_wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif

void CopyStepRows(uint8_t* to, const uint8_t* from, int32_t rows, size_t fromStride) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (s_wide) {
        CopyStepRowsWide(to, from, rows, fromStride);
        return;
    }
#endif
    for (; rows > 0; --rows, from += fromStride, to += TEXEL_ROW_BYTES)
        std::memcpy(to, from, STEP_BYTES);
}

// A whole step's column (rows of them, from the chunk's block row at `from`) into the window
// from its block row wy on: down to the texture's last row, then on from its first.
void CopyStepColumn(uint8_t* column, int32_t wy, const uint8_t* from, int32_t rows) {
    const size_t rowBytes = size_t(COMPASS_MAP_CHUNK / 4) * COMPASS_MAP_BLOCK_BYTES;
    for (; rows > 0; wy = 0) {
        // If the start is two rows above the texture's end, five rows split into a run of 2 and
        // then one of 3 from row 0. The start must be below TEXEL_BLOCKS.
        const int32_t run = std::min(rows, int32_t(TEXEL_BLOCKS) - wy);
        CopyStepRows(column + size_t(wy) * TEXEL_ROW_BYTES, from, run, rowBytes);
        from += size_t(run) * rowBytes;
        rows -= run;
    }
}

CompassDxt TransparentBlock() {
    CompassDxt image;
    image.width = image.height = 4;
    // With both end colours equal, DXT1 uses its three-colour mode, in which index 3 is
    // transparent. All bits set therefore make sixteen transparent texels.
    image.blocks.assign(COMPASS_MAP_BLOCK_BYTES, 0xFF);
    return image;
}

} // namespace

// Cells count from the map's left edge and, with y flipped, down from its top edge. The result is
// in whole steps and may reach outside the map. With steps of 32 cells the span is 3072 units, so
// a centre on the left edge gives -4500 / 3072 = -1.46, down to -2, or cell -64, and on the other
// side cell 64.
CompassCells CompassMapNeededWindow(const float mapRect[4], CompassVec centre) {
    // Flooring the cell and then the step is flooring the step: one division a side, and a
    // division by a step's world units is the division by a cell's scaled exactly.
    const int32_t step = COMPASS_MAP_STEP;
    const float span = COMPASS_CELL * float(COMPASS_MAP_STEP);
    const float cx = centre.x - mapRect[0], cy = mapRect[3] - centre.y;
    return {FloorToInt((cx - COMPASS_RANGE) / span) * step,
            FloorToInt((cy - COMPASS_RANGE) / span) * step,
            CeilToInt((cx + COMPASS_RANGE) / span) * step,
            CeilToInt((cy + COMPASS_RANGE) / span) * step};
}

// Copies the first level into memory the image owns and frees the loaded bits. On failure the
// image is left untouched.
bool CompassLoadDxt(const char16_t* path, CompassDxt* image) {
    uint8_t** bits = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims = {};
    if (!path || !GrImageLoadFile(path, &bits, nullptr, &format, &dims, &levels))
        return false;
    // Blocks are 4 x 4 texels, so a side that isn't a multiple of 4 can't be addressed by whole
    // blocks.
    if (!dims.x || !dims.y || dims.x % 4 || dims.y % 4) {
        GrImageFree(bits);
        return false;
    }
    uint8_t** converted = nullptr;
    if (format != GR_FORMAT_DXT1) {
        LogMsgA(1, "Converting world minimap texture to DXT1.\n");
        converted = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
        GrImageBlt(converted, nullptr, GR_FORMAT_DXT1, bits, nullptr, format, dims, 1, 0);
    }
    const uint8_t* blocks = converted ? converted[0] : bits[0];
    image->width = dims.x;
    image->height = dims.y;
    image->blocks.assign(blocks, blocks + size_t(dims.x / 4) * (dims.y / 4) * 8);
    GrImageFree(converted);
    GrImageFree(bits);
    return true;
}

// Never returns an empty picture: a failed load or a side that isn't a power of two gives the
// single transparent block.
CompassDxt CompassLoadFallback(uint32_t fileId) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    CompassDxt image;
    if (!CompassLoadDxt(path, &image) || !IsPowerOfTwo(image.width) || !IsPowerOfTwo(image.height))
        return TransparentBlock();
    return image;
}

CompassMapWindow::CompassMapWindow(CompassMapSource source)
    : m_source(std::move(source)), m_texels(TEXEL_BLOCKS * TEXEL_BLOCKS * COMPASS_MAP_BLOCK_BYTES) {
    // Checked again for sources that don't come through CompassLoadFallback. FillFallback divides
    // by the sides in blocks and reads without further tests, so they must not be zero and the
    // data must cover them.
    const CompassDxt& f = m_source.fallback;
    if (!IsPowerOfTwo(f.width) || !IsPowerOfTwo(f.height) || f.width < 4 || f.height < 4 ||
        f.blocks.size() < size_t(f.width / 4) * (f.height / 4) * COMPASS_MAP_BLOCK_BYTES)
        m_source.fallback = TransparentBlock();
}

// The texture wraps: cells a whole texture side apart share one place. New cells therefore land on
// those that left the window, and nothing has to be shifted when it moves.
uint8_t* CompassMapWindow::Dest(int32_t x, int32_t y) {
    const int32_t bx = Mod(x, COMPASS_MAP_TEXELS) / 4, by = Mod(y, COMPASS_MAP_TEXELS) / 4;
    return m_texels.data() + (size_t(by) * TEXEL_BLOCKS + bx) * COMPASS_MAP_BLOCK_BYTES;
}

const uint8_t* CompassMapWindow::TexelBlock(int32_t x, int32_t y) const {
    return const_cast<CompassMapWindow*>(this)->Dest(x, y);
}

bool CompassMapWindow::Update(CompassVec centre) {
    // Huge or non-finite values would overflow the casts to int32 in the window calculation. The
    // old window and its texels stay as they are.
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || std::fabs(centre.x) > 1e9f ||
        std::fabs(centre.y) > 1e9f)
        return false; // no cells for a point that is none
    const CompassCells n = CompassMapNeededWindow(m_source.mapRect, centre);
    const CompassCells& o = m_window;
    // Still covered, so the texels are good. The empty test makes sure the first call fills the
    // window.
    if (n.x0 >= o.x0 && n.x1 <= o.x1 && n.y0 >= o.y0 && n.y1 <= o.y1 && !Empty(o))
        return false;
    // Chunks loaded during this refill are stamped with the new count, which ranks them after
    // those of earlier refills.
    ++m_counter;
    // The clamped old window is the part both windows share. Going from x 0..128 to 32..160 with
    // the same rows gives left 32 and right 128, so just the column 128..160 is filled. Without
    // any shared rows top equals bottom, and the first two strips cover everything.
    const int32_t top = std::clamp(o.y0, n.y0, n.y1), bottom = std::clamp(o.y1, n.y0, n.y1);
    const int32_t left = std::clamp(o.x0, n.x0, n.x1), right = std::clamp(o.x1, n.x0, n.x1);
    if (n.y0 < top)
        Fill({n.x0, n.y0, n.x1, top});
    if (n.y1 > bottom)
        Fill({n.x0, bottom, n.x1, n.y1});
    // The side strips span only the shared rows, because the strips above and below already took
    // the full width.
    if (n.x0 < left && top != bottom)
        Fill({n.x0, top, left, bottom});
    if (n.x1 > right && top != bottom)
        Fill({right, top, n.x1, bottom});
    m_window = n;
    return true;
}

void CompassMapWindow::Fill(const CompassCells& r) {
    // The map's last partial block takes the picture, so the clip keeps whole blocks.
    const CompassCells c = {std::max(r.x0, 0), std::max(r.y0, 0),
                            std::min(r.x1, RoundUp4(m_source.mapWidth)),
                            std::min(r.y1, RoundUp4(m_source.mapHeight))};
    if (Empty(c)) {
        FillFallback(r);
        return;
    }
    // The picture repeats over the whole strip, so the parts beyond the map's edge need no
    // fallback of their own.
    if (m_source.wholeMap) {
        FillWhole(r);
        return;
    }
    if (m_source.placed)
        FillChunks(c);
    else
        FillFallback(c);
    // What the clip cut off gets the fallback: full-width bands above and below, then the sides of
    // the rows between. For a map 130 cells wide the clip ends at 132, so a strip 128..160 takes
    // its last 28 columns from here.
    if (r.y0 < c.y0)
        FillFallback({r.x0, r.y0, r.x1, c.y0});
    if (r.y1 > c.y1)
        FillFallback({r.x0, c.y1, r.x1, r.y1});
    if (r.x0 < c.x0)
        FillFallback({r.x0, c.y0, c.x0, c.y1});
    if (r.x1 > c.x1)
        FillFallback({c.x1, c.y0, r.x1, c.y1});
}

void CompassMapWindow::FillFallback(const CompassCells& r) {
    const CompassDxt& f = m_source.fallback;
    const int32_t fw = int32_t(f.width / 4), fh = int32_t(f.height / 4);
    for (int32_t y = r.y0; y < r.y1; y += 4)
        for (int32_t x = r.x0; x < r.x1; x += 4)
            std::memcpy(Dest(x, y), f.Block(Mod(FloorDiv(x, 4), fw), Mod(FloorDiv(y, 4), fh)),
                        COMPASS_MAP_BLOCK_BYTES);
}

void CompassMapWindow::FillWhole(const CompassCells& r) {
    if (!m_wholeTried) {
        // Set before the attempt, so a picture that fails to load isn't read again at each refill.
        m_wholeTried = true;
        // The remainders and block reads below rely on these checks: sides of at least 4 and
        // multiples of 4, with data for all blocks.
        m_wholeLoaded =
            m_source.wholeMap(&m_whole) && m_whole.width >= 4 && m_whole.height >= 4 &&
            m_whole.width % 4 == 0 && m_whole.height % 4 == 0 &&
            m_whole.blocks.size() >= size_t(m_whole.width / 4) * (m_whole.height / 4) * 8;
    }
    if (!m_wholeLoaded) {
        FillFallback(r);
        return;
    }
    const int32_t iw = int32_t(m_whole.width), ih = int32_t(m_whole.height);
    for (int32_t y = r.y0; y < r.y1; y += 4)
        for (int32_t x = r.x0; x < r.x1; x += 4)
            std::memcpy(Dest(x, y), m_whole.Block(Mod(x, iw) / 4, Mod(y, ih) / 4),
                        COMPASS_MAP_BLOCK_BYTES);
}

// Returns null for a missing chunk. The pointer is into the cache and holds only until a later
// call replaces that entry, so use it before asking for another chunk.
const CompassDxt* CompassMapWindow::Chunk(int32_t chunkX, int32_t chunkY) {
    // A strip lies in the chunk of the one before it as a rule: that entry is asked first.
    if (const CacheEntry& last = m_cache[m_lastChunk]; last.x == chunkX && last.y == chunkY)
        return last.image.blocks.empty() ? nullptr : &last.image;
    for (const CacheEntry& entry : m_cache)
        if (entry.x == chunkX && entry.y == chunkY) {
            m_lastChunk = uint32_t(&entry - m_cache);
            return entry.image.blocks.empty() ? nullptr : &entry.image;
        }
    // The stamp is written at loading and not renewed by a hit, so the entry replaced is the one
    // loaded longest ago, not the one unused for longest.
    CacheEntry* oldest = &m_cache[0];
    for (CacheEntry& entry : m_cache)
        if (entry.stamp < oldest->stamp)
            oldest = &entry;
    m_lastChunk = uint32_t(oldest - m_cache);
    oldest->x = chunkX;
    oldest->y = chunkY;
    oldest->stamp = m_counter;
    // Emptied before the load: if that fails, the entry remains as a known missing chunk and its
    // file isn't tried again while it is cached.
    oldest->image = {};
    ++m_chunkLoads;
    CompassDxt image;
    // Only a 512 x 512 DXT1 picture lines up with the world map's cells; any other is missing.
    if (chunkX >= 0 && chunkY >= 0 && m_source.chunk &&
        m_source.chunk(uint32_t(chunkX), uint32_t(chunkY), &image) &&
        image.width == COMPASS_MAP_CHUNK && image.height == COMPASS_MAP_CHUNK &&
        image.blocks.size() >= size_t(COMPASS_MAP_CHUNK / 4) * (COMPASS_MAP_CHUNK / 4) * 8)
        oldest->image = std::move(image);
    return oldest->image.blocks.empty() ? nullptr : &oldest->image;
}

void CompassMapWindow::FillChunks(const CompassCells& c) {
    const int32_t chunk = COMPASS_MAP_CHUNK, ox = m_source.originX, oy = m_source.originY;
    // The same cells in world map coordinates: s picks the chunk and the source block, c the place
    // in the texture.
    const CompassCells s = {c.x0 + ox, c.y0 + oy, c.x1 + ox, c.y1 + oy};
    // The usual refill, a whole step's column inside one chunk, without the general walk.
    if (c.x1 - c.x0 == int32_t(COMPASS_MAP_STEP) && c.x0 % int32_t(COMPASS_MAP_STEP) == 0 &&
        s.x0 >= 0 && s.y0 >= 0 && s.x0 / chunk == (s.x1 - 1) / chunk &&
        s.y0 / chunk == (s.y1 - 1) / chunk) {
        const CompassDxt* image = Chunk(s.x0 / chunk, s.y0 / chunk);
        if (!image) {
            FillFallback(c);
            return;
        }
        // Unsigned remainders are the floored ones: the texture's side divides 2^32.
        const uint32_t wx = uint32_t(c.x0) % COMPASS_MAP_TEXELS / 4;
        const int32_t wy = int32_t(uint32_t(c.y0) % COMPASS_MAP_TEXELS / 4);
        CopyStepColumn(m_texels.data() + size_t(wx) * COMPASS_MAP_BLOCK_BYTES, wy,
                       image->Block(uint32_t(s.x0 % chunk) / 4, uint32_t(s.y0 % chunk) / 4),
                       (c.y1 - c.y0 + 3) / 4);
        return;
    }
    for (int32_t ky = FloorDiv(s.y0, chunk); ky * chunk < s.y1; ++ky) {
        for (int32_t kx = FloorDiv(s.x0, chunk); kx * chunk < s.x1; ++kx) {
            // Cuts the strip at chunk borders. With chunks of 512, cells 500..532 become 500..512
            // from chunk 0 and 512..532 from chunk 1, three blocks and five.
            const CompassCells piece = {std::max(s.x0, kx * chunk), std::max(s.y0, ky * chunk),
                                        std::min(s.x1, (kx + 1) * chunk),
                                        std::min(s.y1, (ky + 1) * chunk)};
            const CompassCells dest = {piece.x0 - ox, piece.y0 - oy, piece.x1 - ox, piece.y1 - oy};
            const CompassDxt* image = Chunk(kx, ky);
            if (!image) {
                FillFallback(dest);
                continue;
            }
            // The piece lies inside one chunk, so its source rows are contiguous runs; in the
            // window texture a row splits in two at most, where the texture wraps. The split
            // and both column offsets are the same for every block row.
            const int32_t wx = Mod(piece.x0 - ox, COMPASS_MAP_TEXELS) / 4;
            const int32_t blocks = (piece.x1 - piece.x0 + 3) / 4;
            // Blocks that fit before the texture's right edge; the rest of each row goes on at
            // column 0.
            const int32_t first = std::min(blocks, int32_t(TEXEL_BLOCKS) - wx);
            const size_t rowBytes = size_t(COMPASS_MAP_CHUNK / 4) * COMPASS_MAP_BLOCK_BYTES;
            const uint8_t* from = image->Block(Mod(piece.x0, chunk) / 4, Mod(piece.y0, chunk) / 4);
            int32_t wy = Mod(piece.y0 - oy, COMPASS_MAP_TEXELS) / 4;
            if (blocks == STEP_BLOCKS && first == blocks) {
                // A whole step's strip, the usual refill: one 64-byte move a row, the rows in
                // at most two plain runs (down to the texture's last row, then from its first).
                CopyStepColumn(m_texels.data() + size_t(wx) * COMPASS_MAP_BLOCK_BYTES, wy, from,
                               (piece.y1 - piece.y0 + 3) / 4);
                continue;
            }
            for (int32_t y = piece.y0; y < piece.y1; y += 4, from += rowBytes) {
                uint8_t* row = m_texels.data() + size_t(wy) * TEXEL_ROW_BYTES;
                CopyBlocks(row + size_t(wx) * COMPASS_MAP_BLOCK_BYTES, from, first);
                if (first < blocks)
                    CopyBlocks(row, from + size_t(first) * COMPASS_MAP_BLOCK_BYTES, blocks - first);
                // The mask takes the row after the last one back to 0.
                wy = (wy + 1) & int32_t(TEXEL_BLOCKS - 1);
            }
        }
    }
}

namespace {

CompassMapSource CurrentSource() {
    CompassMapSource source;
    MapGetRect(source.mapRect);
    // The rectangle holds left, bottom, right and top in world units, and a cell is 96 of them, so
    // 9600 units make 100 cells.
    source.mapWidth = int32_t(std::lround((source.mapRect[2] - source.mapRect[0]) / COMPASS_CELL));
    source.mapHeight = int32_t(std::lround((source.mapRect[3] - source.mapRect[1]) / COMPASS_CELL));
    source.fallback = CompassLoadFallback(FALLBACK_FILE);
    const uint32_t mission = MissionCliGetMissionId();
    // The id is checked against the table's size before the lookup. Without data the source keeps
    // just the rectangle and the fallback, which then fills the window.
    const ConstMissionClientData* data =
        mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
    if (!data)
        return source;
    const uint32_t* row = data->words;
    if (const uint32_t file = row[CONST_MISSION_WORD_IMAGE_FILE]) {
        // Holds the file id by value, since the window calls this later, when it first needs the
        // picture.
        source.wholeMap = [file](CompassDxt* image) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(file, path);
            return CompassLoadDxt(path, image);
        };
        return source;
    }
    const unsigned first = MissionCliGetMap() != MISSION_MAP_OUTPOST
                               ? CONST_MISSION_WORD_EXPLORE_RECT
                               : CONST_MISSION_WORD_OUTPOST_RECT;
    // Equal left and right sides mean the map has no place in the world map, and Fill then uses
    // the fallback instead of chunks.
    source.placed = row[first] != row[first + 2];
    source.originX = int32_t(row[first]);
    source.originY = int32_t(row[first + 1]);
    const uint32_t world = row[CONST_MISSION_WORD_WORLD];
    if (world >= CONST_WORLD_IMAGE_WORLDS)
        return source; // no chunk images: every chunk is missing
    source.chunk = [world](uint32_t x, uint32_t y, CompassDxt* image) {
        const ConstWorldRow* w = ConstWorldGetData(world);
        // Chunks outside the world's grid count as missing. Negative ones never get here, as Chunk
        // rejects them before its cast to unsigned.
        if (x >= w->chunkCX || y >= w->chunkCY)
            return false;
        return CompassLoadDxt(ConstWorldMapGetChunkFile(world, {x, y}), image);
    };
    return source;
}

} // namespace

CompassMap::CompassMap(const CompassRect& rect) : m_rect(rect) {
    const float centre[3] = {0, 0, 0};
    // A plain colour covers the disc until the first Update brings a texture. If a texture or
    // material can't be made, the disc keeps the material it has.
    HGrMaterial black = GrMaterialCreateColor(0xFF000000, COMPASS_MATERIAL_FLAGS, 0);
    m_disc = GrBuildDiscModel(centre, COMPASS_DISC_RADIUS, 16, 0, black);
    HandleCloseIfOpen(black);
    if (m_disc)
        GrModelSetLayer(m_disc, COMPASS_MODEL_LAYER);
    Place();
}

CompassMap::~CompassMap() {
    HandleCloseIfOpen(m_disc);
    HandleCloseIfOpen(m_texture);
}

void CompassMap::SetRect(const CompassRect& rect) {
    m_rect = rect;
    Place();
}

void CompassMap::Place() {
    if (!m_disc)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // The model is built around (0, 0) in normalised units, so it is moved to the middle and
    // scaled by the side. In {0, 20, 200, 220} that is (100, 120) and 200, which puts the rim at
    // 81.25. The shorter side keeps the disc round and inside the rectangle.
    const float middle[3] = {(m_rect.x0 + m_rect.x1) / 2, (m_rect.y0 + m_rect.y1) / 2, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, middle);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD,
                            std::min(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0));
    // Must come before the pop, which drops the matrix just built.
    GrModelSetTransform(m_disc, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void CompassMap::AddModels(uint32_t frame) const {
    if (m_disc)
        FrameAddModels(frame, 1, &m_disc, COMPASS_LAYER_RING);
}

void CompassMap::Update(CompassVec centre, CompassVec up) {
    // The map's data is read at the first update and kept, so later calls go on using the map that
    // was current then.
    if (!m_window)
        m_window = std::make_unique<CompassMapWindow>(CurrentSource());
    // The window is brought up to date first, even without a disc. True means texels changed, and
    // the old texture is then closed and replaced.
    if (m_window->Update(centre) && m_disc) {
        uint8_t* level = const_cast<uint8_t*>(m_window->Texels().data());
        HandleCloseIfOpen(m_texture);
        m_texture = GrTextureCreate(&level, GR_FORMAT_DXT1,
                                    {COMPASS_MAP_TEXELS, COMPASS_MAP_TEXELS}, 1, MAP_TEXTURE_FLAGS);
        const uint32_t op = 0, param = 3584;
        if (HGrMaterial material = m_texture ? GrMaterialCreate(1, &m_texture, &op, &param, nullptr,
                                                                nullptr, COMPASS_MATERIAL_FLAGS, 0)
                                             : nullptr) {
            GrModelSetMaterialAll(m_disc, material);
            HandleClose(material);
        }
    }
    if (!m_disc)
        return;
    // Set on each call, because the centre and the view move between refills. The offsets aren't
    // reduced to 0..1: a whole texture side more or less is the same place, just as in
    // CompassMapWindow::Dest.
    const float span = COMPASS_CELL * COMPASS_MAP_TEXELS;
    const float* rect = m_window->MapRect();
    const float u0 = (centre.x - rect[0]) / span, v0 = (rect[3] - centre.y) / span;
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // The rotation of CompassDiscToWorld with its second row negated, as v grows downward from the
    // map's top edge. With up (1, 0) the first row is (0, 1), so moving up the disc moves east on
    // the map.
    const float row0[4] = {up.y, up.x, 0, u0}, row1[4] = {up.x, -up.y, 0, v0},
                row2[4] = {0, 0, 1, 0};
    GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, row0, row1, row2);
    // Turns a coordinate length of 1 into COMPASS_RANGE world units, measured in texture sides.
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, COMPASS_RANGE / span);
    GrModelSetTexTransform(m_disc, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}
