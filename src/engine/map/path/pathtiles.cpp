// Walkable tiles: the ground path map rasterised into 96-unit tiles for the map's queries.
// Trapezoids reaching past the tile map (a map rectangle smaller than its path data) are
// clipped to it, row and column alike.
#include <cmath>

#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/path/pathint.h"

namespace {

constexpr float TILE = 96.0f;
// Positions lie within +-131,071 units, at most 2,731 tiles across: more is a broken rect.
constexpr float MAX_TILES = 4096.0f;

void MarkTrapezoid(const PathTrapezoid& t, float originX, float originY, uint32_t columns,
                   uint32_t rows, uint8_t* tiles) {
    const float height = t.yTop - t.yBottom;
    if (!(height > 0) || !std::isfinite(t.xLeftTop) || !std::isfinite(t.xRightTop) ||
        !std::isfinite(t.xLeftBottom) || !std::isfinite(t.xRightBottom))
        return;
    const float stepLeft = (t.xLeftBottom - t.xLeftTop) / height * TILE;
    const float stepRight = (t.xRightBottom - t.xRightTop) / height * TILE;
    float left = t.xLeftTop, right = t.xRightTop;
    int64_t row = int64_t(std::floor((originY - t.yTop) / TILE));
    for (float y = t.yTop; y > t.yBottom; y -= TILE, ++row, left += stepLeft, right += stepRight) {
        if (row < 0 || row >= int64_t(rows))
            continue;
        int64_t column = int64_t(std::floor((left - originX) / TILE));
        for (float width = right - left; width >= 0; width -= TILE, ++column) {
            if (column >= 0 && column < int64_t(columns))
                tiles[size_t(row) * columns + size_t(column)] = 0;
        }
    }
}

} // namespace

void PathMarkWalkableTiles(const Path* path, float originX, float originY, uint32_t columns,
                           uint32_t rows, uint8_t* tiles) {
    // Path data without path maps has no ground: nothing is walkable.
    if (path->staticData.map.empty())
        return;
    for (const PathTrapezoid& t : path->staticData.map[0].trapezoids)
        MarkTrapezoid(t, originX, originY, columns, rows, tiles);
}

bool PathGetWalkTiles(const Path* path, uint32_t tileDims[2], TArray<uint8_t>* tileMap) {
    float rect[4];
    MapGetRect(rect);
    return PathGetWalkTilesOver(path, rect, tileDims, tileMap);
}

bool PathGetWalkTilesOver(const Path* path, const float rect[4], uint32_t tileDims[2],
                          TArray<uint8_t>* tileMap) {
    tileDims[0] = tileDims[1] = 0;
    tileMap->SetCount(0);
    const float width = (rect[2] - rect[0]) / TILE, height = (rect[3] - rect[1]) / TILE;
    if (!(width >= 0 && width <= MAX_TILES && height >= 0 && height <= MAX_TILES)) {
        LogMsgA(2, "PathGetWalkTiles: map rectangle out of range");
        return false;
    }
    tileDims[0] = MathRoundToUnsigned(width);
    tileDims[1] = MathRoundToUnsigned(height);
    tileMap->SetCount(tileDims[0] * tileDims[1]);
    for (uint8_t& tile : *tileMap)
        tile = 1;
    PathMarkWalkableTiles(path, rect[0], rect[3], tileDims[0], tileDims[1], tileMap->Ptr());
    return true;
}
