// The path view: the path data's walkable tiles laid over the ground as a red texture, one
// texel per tile or a filtered share of one when the texture is larger than the grid.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grimage.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/terrain/trnapi.h"

#include <algorithm>

namespace {

constexpr uint16_t WALKABLE_TEXEL = 0x7800; // full red in RGB 5-6-5
constexpr uint32_t RED_SHIFT = 11;
constexpr uint32_t RED_LEVELS = 15;
constexpr uint32_t CELL_FULL = 255;
constexpr uint32_t DISPLAY_NORMAL = 0;
constexpr uint32_t DISPLAY_OVERLAY = 1;
// Textures are at least 4 texels a side; a path grid reaches 4080 tiles at the largest map.
constexpr uint32_t MIN_SIDE = 4;
constexpr uint32_t MAX_SIDE = 4096;

uint32_t RoundUpPow2(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Overlap of [a0, a1) and [b0, b1).
uint64_t Overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
    const uint64_t lo = std::max(a0, b0), hi = std::min(a1, b1);
    return hi > lo ? hi - lo : 0;
}

// One texel's walkable share: in units of 1/w and 1/h of a cell the texel spans s x t, and a
// source cell w x h, so it overlaps at most two cells on each axis.
uint16_t FilteredTexel(const uint8_t* source, const uint32_t s[2], const uint32_t d[2], uint32_t i,
                       uint32_t j) {
    const uint64_t x0 = uint64_t(i) * s[0], x1 = x0 + s[0];
    const uint64_t y0 = uint64_t(j) * s[1], y1 = y0 + s[1];
    uint64_t sum = 0;
    for (uint64_t b = y0 / d[1]; b < s[1] && b * d[1] < y1; ++b) {
        const uint64_t oy = Overlap(y0, y1, b * d[1], (b + 1) * d[1]);
        for (uint64_t a = x0 / d[0]; a < s[0] && a * d[0] < x1; ++a) {
            const uint64_t ox = Overlap(x0, x1, a * d[0], (a + 1) * d[0]);
            if (source[b * s[0] + a])
                sum += CELL_FULL * ox * oy;
        }
    }
    const uint64_t area = uint64_t(s[0]) * s[1];
    const uint64_t mean = (sum + area / 2) / area;
    return uint16_t(((mean * RED_LEVELS + 128) >> 8) << RED_SHIFT);
}

void ShowPathView(Map* map) {
    uint32_t dims[2] = {0, 0};
    TArray<uint8_t> tiles;
    if (!map->path || !PathGetTileMap(map->path, dims, &tiles) || !dims[0] || !dims[1] ||
        tiles.Count() < dims[0] * dims[1])
        return;
    const uint32_t side = std::max(RoundUpPow2(std::max(dims[0], dims[1])), MIN_SIDE);
    if (side > MAX_SIDE) {
        LogMsgA(2, "Path view: a grid of %u x %u tiles is too large", dims[0], dims[1]);
        return;
    }
    const Coord2u size = {side, side};
    uint8_t** image = GrImageAlloc(GR_FORMAT_RGB565, size, 1, nullptr);
    ASSERTMSG(image, "bits");
    const uint32_t dest[2] = {side, side};
    MapPathViewFill(tiles.Ptr(), dims, reinterpret_cast<uint16_t*>(image[0]), dest);
    HandleRec* texture = GrTextureCreate(image, GR_FORMAT_RGB565, size, 1, 0);
    GrImageFree(image);
    TerrainSetOverlayTexture(map->terrain, texture);
    if (texture)
        HandleClose(texture);
    map->pathView = 1;
    TerrainSetDisplayMode(map->terrain, DISPLAY_OVERLAY);
}

} // namespace

void MapPathViewFill(const uint8_t* source, const uint32_t sourceDims[2], uint16_t* texels,
                     const uint32_t destDims[2]) {
    ASSERTMSG(destDims[0] >= sourceDims[0] && destDims[1] >= sourceDims[1],
              "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERTMSG(MathIsPow2(destDims[0]) && MathIsPow2(destDims[1]),
              "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    const bool same = destDims[0] == sourceDims[0] && destDims[1] == sourceDims[1];
    for (uint32_t j = 0; j < destDims[1]; ++j) {
        for (uint32_t i = 0; i < destDims[0]; ++i) {
            uint16_t& texel = texels[j * destDims[0] + i];
            if (same)
                texel = source[j * sourceDims[0] + i] ? WALKABLE_TEXEL : 0;
            else
                texel = FilteredTexel(source, sourceDims, destDims, i, j);
        }
    }
}

void MapTogglePathView() {
    Map* map = MapGetCurrent();
    ASSERT(map);
    ASSERTMSG(map->terrain, "map->terrain");
    if (map->pathView == 1) {
        map->pathView = 0;
        TerrainSetDisplayMode(map->terrain, DISPLAY_NORMAL);
        return;
    }
    ShowPathView(map);
}
