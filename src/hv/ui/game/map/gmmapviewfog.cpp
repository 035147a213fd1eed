// The explored-area fog: the satellite textures take their alpha from the explored bits, one
// DXT3 block per explored block, and each detail chunk is a 16 x 16 grid of quads whose corners
// carry the explored fraction. Neighbouring blocks agree on their shared corners, so the fog is
// continuous; a block outside the grid counts as unexplored.
#include "hv/ui/game/map/gmmapviewint.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/img/imgfmt.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/const/constworld.h"

namespace {

constexpr uint32_t SATELLITE_TEXTURE_FLAGS = 0x170;
constexpr uint32_t SATELLITE_FILE_FLAGS = 2;
constexpr uint32_t ALPHA_TEXTURE_FLAGS = 0x32;
constexpr uint32_t SATELLITE_OP = 7;
constexpr uint32_t SATELLITE_LAYER = 410;
constexpr uint32_t SATELLITE_MATERIAL_FLAGS = 992;
// Must match the layout of MapViewChunkVertex: a position, the picture coordinates, then a second
// pair that carries the explored fraction.
constexpr uint32_t VIEW_FOG_CHUNK_FVF = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
// The four texels of a block sit at these fractions of its width. Weight 1 is missing because that
// position is the first texel of the next block.
constexpr float IN_BLOCK_WEIGHTS[MAP_VIEW_DXT_BLOCK] = {0.0f, 0.25f, 0.5f, 0.75f};

// Coordinates are signed because a block at the grid's edge asks for neighbours at -1. The word
// count is checked as well, so a bit list shorter than width times height reads as unexplored
// instead of past its end.
bool BitAt(const MapViewExplored& grid, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || uint32_t(x) >= grid.width || uint32_t(y) >= grid.height)
        return false;
    // In a grid 64 blocks wide, block (3, 2) is bit 3 + 2 x 64 = 131, which is bit 3 of word 4.
    const size_t bit = size_t(x) + size_t(y) * grid.width;
    return bit / 32 < grid.wordCount && (grid.words[bit / 32] >> (bit % 32)) & 1;
}

// For example 384 becomes 512, and 3 with a low bound of 4 becomes 4. The result is a power of two
// only as long as both bounds are.
uint32_t RoundUpPow2(uint32_t value, uint32_t low, uint32_t high) {
    return std::clamp(std::bit_ceil(std::max(value, 1u)), low, high);
}

// One DXT3 alpha half: 4-bit alphas row by row, low nibble first.
uint64_t AlphaHalf(uint32_t mask) {
    // A shortcut for wholly unexplored surroundings: all four corners would be 0 and the result
    // the same.
    if (!mask)
        return 0;
    const MapViewCorners c = MapViewCornerFractions(mask);
    uint64_t half = 0;
    for (uint32_t row = 0; row < MAP_VIEW_DXT_BLOCK; ++row) {
        const float w = IN_BLOCK_WEIGHTS[row];
        // Blends down the block's left and right sides for this row, then across between them for
        // each texel. With mask 0x49 the left corners are 0.5 and the right ones 0, so each row
        // gets the alphas 7, 5, 3 and 1.
        const float left = c.topLeft * (1 - w) + c.bottomLeft * w;
        const float right = c.topRight * (1 - w) + c.bottomRight * w;
        for (uint32_t column = 0; column < MAP_VIEW_DXT_BLOCK; ++column) {
            const float value = (left + (right - left) * IN_BLOCK_WEIGHTS[column]) * 15.0f;
            // Rounds down, so full alpha 15 needs all the corners involved fully explored. The
            // mask keeps a value from spilling into the neighbouring nibble.
            const uint64_t alpha = uint64_t(std::floor(value)) & 0xF;
            half |= alpha << (4 * (row * MAP_VIEW_DXT_BLOCK + column));
        }
    }
    return half;
}

} // namespace

// Gathers the block and its eight neighbours into nine bits, row by row from the top left. Bit 4
// is the block itself, bit 1 the one above it and bit 3 the one to its left.
uint32_t MapViewExploredMask(const MapViewExplored& grid, int32_t bx, int32_t by) {
    uint32_t mask = 0;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            if (BitAt(grid, bx - 1 + c, by - 1 + r))
                mask |= 1u << (3 * r + c);
    return mask;
}

// Each corner averages the four blocks that meet there. The right-hand corners use bits 1, 2, 4, 5
// and 4, 5, 7, 8, the same blocks the right neighbour sees as 0, 1, 3, 4 and 3, 4, 6, 7, so both
// get equal values. A lone explored block has 0.25 at each corner.
MapViewCorners MapViewCornerFractions(uint32_t mask) {
    auto m = [mask](unsigned i) { return float((mask >> i) & 1); };
    return {(m(0) + m(1) + m(3) + m(4)) / 4, (m(1) + m(2) + m(4) + m(5)) / 4,
            (m(3) + m(4) + m(6) + m(7)) / 4, (m(4) + m(5) + m(7) + m(8)) / 4};
}

// Position and size are in texels of all the satellite pictures laid side by side, so one grid
// block is one compressed block. The caller's buffer must hold MAP_VIEW_DXT_BYTES for each block
// of the area, and the start must lie on a block edge.
void MapViewFillAlphaBlocks(const MapViewExplored& grid, uint32_t x, uint32_t y, uint32_t width,
                            uint32_t height, uint8_t* blocks) {
    ASSERT(x % MAP_VIEW_DXT_BLOCK == 0 && y % MAP_VIEW_DXT_BLOCK == 0);
    const uint32_t across = width / MAP_VIEW_DXT_BLOCK, down = height / MAP_VIEW_DXT_BLOCK;
    for (uint32_t j = 0; j < down; ++j) {
        for (uint32_t i = 0; i < across; ++i) {
            const int32_t bx = int32_t(x / MAP_VIEW_DXT_BLOCK + i);
            const int32_t by = int32_t(y / MAP_VIEW_DXT_BLOCK + j);
            const uint64_t half = AlphaHalf(MapViewExploredMask(grid, bx, by));
            uint8_t* block = blocks + (size_t(j) * across + i) * MAP_VIEW_DXT_BYTES;
            // Writes the low byte first whatever the host's byte order, which puts the first texel
            // in the low nibble of the first byte.
            for (unsigned b = 0; b < 8; ++b)
                block[b] = uint8_t(half >> (8 * b));
            // The colour half can stay zero because MapViewSatelliteAlpha copies these blocks with
            // the destination's colours preserved.
            std::fill_n(block + 8, 8, uint8_t(0));
        }
    }
}

void MapViewChunkFadeGrid(const MapViewExplored& grid, uint32_t cx, uint32_t cy,
                          std::vector<MapViewChunkVertex>* vertices,
                          std::vector<uint16_t>* indices) {
    constexpr float CELL = float(MAP_VIEW_BLOCK_PIXELS), STEPS = float(MAP_VIEW_CHUNK_BLOCKS);
    const float x0 = float(cx * GM_MAP_CHUNK_PIXELS), y0 = float(cy * GM_MAP_CHUNK_PIXELS);
    // Clearing keeps the capacity, so a caller that passes the same vectors for several chunks
    // avoids new allocations.
    vertices->clear();
    indices->clear();
    vertices->reserve(MAP_VIEW_CHUNK_BLOCKS * MAP_VIEW_CHUNK_BLOCKS * 4);
    indices->reserve(MAP_VIEW_CHUNK_BLOCKS * MAP_VIEW_CHUNK_BLOCKS * 6);
    for (uint32_t r = 0; r < MAP_VIEW_CHUNK_BLOCKS; ++r) {
        for (uint32_t c = 0; c < MAP_VIEW_CHUNK_BLOCKS; ++c) {
            const MapViewCorners e = MapViewCornerFractions(
                MapViewExploredMask(grid, int32_t(MAP_VIEW_CHUNK_BLOCKS * cx + c),
                                    int32_t(MAP_VIEW_CHUNK_BLOCKS * cy + r)));
            // Rows run south while the model's y points up, hence the negated top and the bottom
            // corners at top - CELL.
            const float left = x0 + CELL * float(c), top = -(y0 + CELL * float(r));
            const float u0 = float(c) / STEPS, u1 = float(c + 1) / STEPS;
            const float v0 = float(r) / STEPS, v1 = float(r + 1) / STEPS;
            // Quads do not share vertices: 16 x 16 quads of four make 1024 vertices, well within
            // 16-bit indices.
            const auto base = uint16_t(vertices->size());
            // The order is top left, top right, bottom left, bottom right. The explored fraction
            // fills both parts of the second coordinate pair.
            vertices->push_back({left, top, 0, u0, v0, e.topLeft, e.topLeft});
            vertices->push_back({left + CELL, top, 0, u1, v0, e.topRight, e.topRight});
            vertices->push_back({left, top - CELL, 0, u0, v1, e.bottomLeft, e.bottomLeft});
            vertices->push_back({left + CELL, top - CELL, 0, u1, v1, e.bottomRight, e.bottomRight});
            // Two triangles split along the diagonal from top left to bottom right. Both wind
            // clockwise with y up, so any reordering must keep them alike.
            for (const uint16_t k : {0, 3, 2, 0, 1, 3})
                indices->push_back(uint16_t(base + k));
        }
    }
}

// Splits a texel rectangle over the satellite pictures into one upload per texture touched. size
// is the part of a texture the picture uses, texels the texture's real edge; they differ for 384
// in 512. The rectangle's right and bottom ends are exclusive.
std::vector<MapViewAlphaBlock> MapViewAlphaBlocks(uint32_t satelliteCX, uint32_t satelliteCY,
                                                  uint32_t size, uint32_t texels,
                                                  const uint32_t rect[4]) {
    std::vector<MapViewAlphaBlock> blocks;
    // Clearing the low bits moves the start back to a block edge, 13 to 12 for example. The far
    // ends are only clipped to the pictures, since rounding up the width covers a partial block.
    const uint32_t x0 = rect[0] & ~(MAP_VIEW_DXT_BLOCK - 1);
    const uint32_t y0 = rect[1] & ~(MAP_VIEW_DXT_BLOCK - 1);
    const uint32_t x1 = std::min(rect[2], satelliteCX * size);
    const uint32_t y1 = std::min(rect[3], satelliteCY * size);
    // Also catches a rectangle that starts beyond the last picture. No blocks are returned then.
    if (x1 <= x0 || y1 <= y0)
        return blocks;
    for (uint32_t ty = y0 / size; ty * size < y1; ++ty) {
        for (uint32_t tx = x0 / size; tx * size < x1; ++tx) {
            const uint32_t left = std::max(x0, tx * size), top = std::max(y0, ty * size);
            const uint32_t right = std::min(x1, tx * size + size);
            const uint32_t bottom = std::min(y1, ty * size + size);
            ASSERTMSG(left % MAP_VIEW_DXT_BLOCK == 0, "updateRect.x0 % DXT_BLOCK_SIZE == 0");
            ASSERTMSG(top % MAP_VIEW_DXT_BLOCK == 0, "updateRect.y0 % DXT_BLOCK_SIZE == 0");
            // Widths become powers of two: 36 texels upload as 64, and a full 384 as 512, which
            // includes the texture's unused margin.
            const uint32_t width = RoundUpPow2(right - left, MAP_VIEW_DXT_BLOCK, texels);
            const uint32_t height = RoundUpPow2(bottom - top, MAP_VIEW_DXT_BLOCK, texels);
            // A block that would reach past the texture ends at its edge instead.
            const uint32_t offsetX = std::min(left - tx * size, texels - width);
            const uint32_t offsetY = std::min(top - ty * size, texels - height);
            // The source position moves with the offset, so the alphas still match their place.
            // With 256-texel textures, texels 100 to 255 need a width of 256; the offset falls
            // back from 100 to 0 and the first 100 texels are simply computed again.
            blocks.push_back({tx + ty * satelliteCX, tx * size + offsetX, ty * size + offsetY,
                              offsetX, offsetY, width, height});
        }
    }
    return blocks;
}

MapViewExplored MapViewGetExplored(MapView* view) {
    uint32_t width = 0, height = 0;
    CharCliGetMapDims(&width, &height);
    const std::vector<uint32_t>& bits = CharCliGetMapBits();
    MapViewExplored grid;
    // An empty bit list gives the default grid and logs nothing, unlike the mismatch below.
    if (bits.empty())
        return grid;
    // The server decides the grid's size: one that does not fit the world's satellite
    // pictures is drawn as unexplored rather than read past.
    if (view->satelliteCX * view->satelliteSize != width * MAP_VIEW_DXT_BLOCK) {
        // The widths must agree exactly: one 256-texel picture needs 64 blocks of 4 texels. The
        // flag limits the message to once per view, since the grid is fetched again on each
        // refresh.
        if (!view->gridMismatchLogged)
            LogMsgA(1, "Map view: explored grid of %u blocks across does not fit world %u", width,
                    view->world);
        view->gridMismatchLogged = true;
        return grid;
    }
    // The grid borrows the vector's storage, so use it at once and do not keep it across a change
    // of the explored bits.
    grid.words = bits.data();
    grid.wordCount = bits.size();
    grid.width = width;
    grid.height = height;
    return grid;
}

void MapViewSatelliteAlpha(MapView* view, const uint32_t rect[4]) {
    const MapViewExplored grid = MapViewGetExplored(view);
    for (const MapViewAlphaBlock& block :
         MapViewAlphaBlocks(view->satelliteCX, view->satelliteCY, view->satelliteSize,
                            view->satelliteTexels, rect)) {
        const size_t bytes = size_t(block.width / MAP_VIEW_DXT_BLOCK) *
                             (block.height / MAP_VIEW_DXT_BLOCK) * MAP_VIEW_DXT_BYTES;
        std::vector<uint8_t> blocks(bytes);
        MapViewFillAlphaBlocks(grid, block.x, block.y, block.width, block.height, blocks.data());
        uint8_t* levels[1] = {blocks.data()};
        HGrTexture alpha = GrTextureCreate(levels, GR_FORMAT_DXT3, {block.width, block.height}, 1,
                                           ALPHA_TEXTURE_FLAGS);
        // On failure this block keeps its former alpha and the others are still updated.
        if (!alpha)
            continue;
        // Only alpha may change here: the uploaded blocks have no colours, so a plain copy would
        // wipe the picture.
        GrTextureCopy(view->satelliteTextures[block.texture], {block.offsetX, block.offsetY}, alpha,
                      GR_BLT_PRESERVE_DEST_RGB);
        HandleClose(alpha);
    }
}

void MapViewCreateSatellite(MapView* view) {
    const uint32_t size = view->satelliteSize, texels = view->satelliteTexels;
    std::vector<HGrMaterial> materials;
    for (uint32_t ty = 0; ty < view->satelliteCY; ++ty) {
        for (uint32_t tx = 0; tx < view->satelliteCX; ++tx) {
            HGrTexture texture =
                GrTextureCreateEmpty(GR_FORMAT_DXT3, {texels, texels}, 1, SATELLITE_TEXTURE_FLAGS);
            // A missing file or failed load skips only the copy. The texture is still stored
            // below, because MapViewAlphaBlocks indexes them as tx + ty * satelliteCX and a gap
            // would shift the rest.
            if (const char16_t* file = ConstWorldMapGetSatelliteFile(view->world, {tx, ty})) {
                if (HGrTexture picture = GrTextureCreateFromFile(file, SATELLITE_FILE_FLAGS)) {
                    GrTextureCopy(texture, {0, 0}, picture, 0);
                    HandleClose(picture);
                }
            }
            const uint32_t op = SATELLITE_OP, layer = SATELLITE_LAYER;
            materials.push_back(GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr,
                                                 SATELLITE_MATERIAL_FLAGS, GR_SORT_DEFAULT));
            // The view keeps these handles because later refreshes write new alpha into the same
            // textures.
            view->satelliteTextures.push_back(texture);
        }
    }
    const uint32_t whole[4] = {0, 0, view->satelliteCX * size, view->satelliteCY * size};
    // Runs after the pictures are copied in, as those copies do not preserve the destination and
    // would overwrite the fog.
    MapViewSatelliteAlpha(view, whole);
    const GmMapRectF plane = {0, -float(view->chunkCY * GM_MAP_CHUNK_PIXELS),
                              float(view->chunkCX * GM_MAP_CHUNK_PIXELS), 0};
    // The last argument scales the texture coordinates to the used part: 384 of 512 texels gives
    // 0.75.
    view->satelliteModel =
        GmMapBuildTileGridModel(plane, view->satelliteCX, view->satelliteCY, size, size, false,
                                materials.data(), float(size) / float(texels));
    for (HGrMaterial material : materials)
        HandleClose(material);
}

// Brings both forms of the fog up to date after explored bits change: new geometry for loaded
// chunks near the rectangle, new alpha for the satellite texels under it.
void MapViewRefreshExplored(MapView* view, const GmMapRectF& rect) {
    if (!view)
        return;
    // A changed block also alters corners of the blocks around it, so chunks slightly outside the
    // rectangle can need new geometry.
    constexpr float MARGIN = 128.0f, CHUNK = float(GM_MAP_CHUNK_PIXELS);
    const MapViewExplored grid = MapViewGetExplored(view);
    // Negative values are raised to 0 before the conversion, which is undefined for a negative
    // float out of range. The ends are exclusive: 192 + 128 = 320 lies in the first chunk and
    // rounds up to an end of 1.
    const auto firstX = uint32_t(std::max(0.0f, std::floor((rect.x0 - MARGIN) / CHUNK)));
    const auto firstY = uint32_t(std::max(0.0f, std::floor((rect.y0 - MARGIN) / CHUNK)));
    const auto endX = uint32_t(std::max(0.0f, std::ceil((rect.x1 + MARGIN) / CHUNK)));
    const auto endY = uint32_t(std::max(0.0f, std::ceil((rect.y1 + MARGIN) / CHUNK)));
    std::vector<MapViewChunkVertex> vertices;
    std::vector<uint16_t> indices;
    for (uint32_t cy = firstY; cy < endY; ++cy) {
        for (uint32_t cx = firstX; cx < endX; ++cx) {
            auto found = view->chunks.find(uint64_t(cx) | uint64_t(cy) << 32);
            // Cells without a record or a model are skipped, so the range needs no clipping to the
            // world's size.
            if (found == view->chunks.end() || !found->second->model)
                continue;
            MapViewChunkFadeGrid(grid, cx, cy, &vertices, &indices);
            HGrGeoset geoset =
                GrGeosetCreate(uint32_t(vertices.size()), VIEW_FOG_CHUNK_FVF, vertices.data(),
                               uint32_t(indices.size()), indices.data(), 0);
            // If the new geometry cannot be made, the chunk keeps its old one.
            if (!geoset)
                continue;
            GrModelSetGeometry(found->second->model, 0, geoset);
            HandleClose(geoset);
        }
    }
    // Map pixels per satellite texel: 8 where a block is 32 pixels and 4 texels.
    const float perTexel =
        float(view->chunkCX * GM_MAP_CHUNK_PIXELS) / float(view->satelliteSize * view->satelliteCX);
    // Adds 16 texels, or four blocks, on each side. Pixels 160 to 192 at 8 per texel give 160 / 8
    // - 16 = 4 to 192 / 8 + 16 = 40. Starts are held at 0 here, and MapViewAlphaBlocks clips the
    // far ends.
    const uint32_t texels[4] = {
        uint32_t(std::max(0.0f, std::floor(rect.x0 / perTexel - 16))),
        uint32_t(std::max(0.0f, std::floor(rect.y0 / perTexel - 16))),
        uint32_t(std::max(0.0f, std::ceil(rect.x1 / perTexel + 16))),
        uint32_t(std::max(0.0f, std::ceil(rect.y1 / perTexel + 16))),
    };
    MapViewSatelliteAlpha(view, texels);
}
