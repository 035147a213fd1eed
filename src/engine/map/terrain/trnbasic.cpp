// Conversions between world positions and the sample grid, and the full-light test.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grapi.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cmath>

namespace {

// Equals 48 world units at the 96-unit spacing. TerrainWorldToSample accepts points up to this far
// off the grid.
constexpr float HALF_SAMPLE = XY_DIST / 2;
constexpr float INV_CHUNK_UNITS = 0.00032552084f; // 1 / 3072
constexpr uint32_t FULL_LIGHT = 255;
constexpr uint32_t LIGHT_MAP_MIP_BASE = 2; // levels 0 and 1 sample mip 2 - level

int32_t Nearest(float v) {
    return MathRoundToInt(v);
}

// Clearing the low bits rounds to a multiple only when alignment is a power of two, which
// TerrainGetVertexRect asserts first. With alignment 4, 5 becomes 4.
uint32_t AlignDown(uint32_t v, uint32_t alignment) {
    return v & ~(alignment - 1);
}

// Adding alignment - 1 before masking leaves exact multiples alone: with alignment 4, 10 becomes
// 12 and 12 stays 12.
uint32_t AlignUp(uint32_t v, uint32_t alignment) {
    return (v + alignment - 1) & ~(alignment - 1);
}

} // namespace

bool TerrainWorldToSample(const TerrainObject* terrain, const float point[2], uint32_t coord[2]) {
    ASSERTMSG(coord, "coord");
    // Rows count down from the top edge rect[3], so dy grows as world y falls. The range test
    // below is negated as a whole, so a NaN coordinate is rejected too, and coord stays unwritten
    // on false.
    const float dx = point[0] - terrain->rect[0], dy = terrain->rect[3] - point[1];
    // Points up to half a spacing off the terrain still find its edge samples.
    if (!(dx >= -HALF_SAMPLE && dy >= -HALF_SAMPLE &&
          dx < XY_DIST * float(terrain->dims.x) + HALF_SAMPLE &&
          dy < XY_DIST * float(terrain->dims.y) + HALF_SAMPLE))
        return false;
    // A point just left of the terrain may round below 0, and the clamp stops that from wrapping
    // to a huge unsigned column. Inside, dx = 338 gives 3.52 and so column 4.
    coord[0] = uint32_t(std::max(Nearest(dx / XY_DIST), 0));
    coord[1] = uint32_t(std::max(Nearest(dy / XY_DIST), 0));
    return true;
}

// Turns a world rectangle into half-open vertex bounds {x0, y0, x1, y1} with rows counted from the
// top. centre and size may be null.
bool TerrainGetVertexRect(const TerrainObject* terrain, const float worldRect[4],
                          uint32_t alignment, uint32_t vertexRect[4], uint32_t centre[2],
                          uint32_t size[2]) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERTMSG(worldRect[2] >= worldRect[0], "worldRect.x1 >= worldRect.x0");
    ASSERTMSG(worldRect[3] >= worldRect[1], "worldRect.y1 >= worldRect.y0");
    ASSERTMSG(alignment && !(alignment & (alignment - 1)), "MathBitCount(alignment) == 1");
    const float* rect = terrain->rect;
    const float hw = (worldRect[2] - worldRect[0]) / 2, hh = (worldRect[3] - worldRect[1]) / 2;
    // The centre snaps to a world multiple of XY_DIST and the half extents are laid around it
    // again. A span of 90 to 190 has centre 140, which snaps to 96, giving 46 to 146.
    const float cx = float(Nearest((worldRect[0] + hw) / XY_DIST)) * XY_DIST;
    const float cy = float(Nearest((worldRect[1] + hh) / XY_DIST)) * XY_DIST;
    float left = cx - hw, right = cx + hw, bottom = cy - hh, top = cy + hh;
    // Taken before clipping, so size describes the whole snapped rectangle even where it hangs off
    // the terrain. 46 to 146 rounds to columns 0 to 2, a size of 3.
    if (size) {
        size[0] = uint32_t(Nearest(right / XY_DIST) - Nearest(left / XY_DIST) + 1);
        size[1] = uint32_t(Nearest(top / XY_DIST) - Nearest(bottom / XY_DIST) + 1);
    }
    // Also unclipped, and held at 0 from below but not at the far edge.
    if (centre) {
        centre[0] = uint32_t(std::max(Nearest((cx - rect[0]) / XY_DIST), 0));
        centre[1] = uint32_t(std::max(Nearest((rect[3] - cy) / XY_DIST), 0));
    }
    left = std::max(left, rect[0]);
    right = std::min(right, rect[2]);
    bottom = std::max(bottom, rect[1]);
    top = std::min(top, rect[3]);
    if (left > right || bottom > top) {
        // Wholly off the terrain: nothing to round into the grid.
        vertexRect[0] = vertexRect[1] = vertexRect[2] = vertexRect[3] = 0;
        return false;
    }
    vertexRect[0] = MathRoundToUnsigned((left - rect[0]) / XY_DIST);
    // The + 1 makes the end exclusive, so a rectangle reaching the right edge of 64 samples ends
    // at 65 and includes the border column.
    vertexRect[2] = MathRoundToUnsigned((right - rect[0]) / XY_DIST) + 1;
    vertexRect[1] = MathRoundToUnsigned((rect[3] - top) / XY_DIST);
    vertexRect[3] = MathRoundToUnsigned((rect[3] - bottom) / XY_DIST) + 1;
    if (alignment > 1) {
        vertexRect[0] = AlignDown(vertexRect[0], alignment);
        vertexRect[1] = AlignDown(vertexRect[1], alignment);
        // Aligned ends stop at the dims, which leaves out the border vertex: with alignment 8 and
        // 64 samples, 65 rounds up to 72 and is cut to 64.
        vertexRect[2] = std::min(AlignUp(vertexRect[2], alignment), terrain->dims.x);
        vertexRect[3] = std::min(AlignUp(vertexRect[3], alignment), terrain->dims.y);
    }
    // Alignment can empty the result: a rectangle touching only border column 64 gets start 64 and
    // end 64.
    return vertexRect[0] < vertexRect[2] && vertexRect[1] < vertexRect[3];
}

void TerrainGetElementSize(float size[2], uint32_t element) {
    switch (element) {
    case TERRAIN_ELEMENT_CHUNK:
        size[0] = size[1] = TRN_CHUNK_UNITS;
        return;
    case TERRAIN_ELEMENT_SAMPLE:
        size[0] = size[1] = XY_DIST;
        return;
    default:
        FATAL("No valid case for switch variable 'element'");
    }
}

void TerrainGetSampleRect(uint32_t rect[4], const TerrainObject* terrain) {
    rect[0] = rect[1] = 0;
    // A grid of 64 intervals has 65 vertices per row, and the end is exclusive.
    rect[2] = terrain->dims.x + 1;
    rect[3] = terrain->dims.y + 1;
}

bool TerrainIsPointInFullLight(TerrainObject* terrain, const float point[2]) {
    const float* rect = terrain->rect;
    if (!(point[0] >= rect[0] && point[0] < rect[2] && point[1] >= rect[1] && point[1] < rect[3]))
        return false;
    const float fx = (point[0] - rect[0]) * INV_CHUNK_UNITS;
    const float fy = (rect[3] - point[1]) * INV_CHUNK_UNITS;
    // The bottom edge passes the test above and gives fy equal to chunks.y, so the index is held
    // to the last chunk. On x the clamp covers float rounding just inside the right edge.
    const uint32_t cx = std::min(uint32_t(fx), terrain->chunks.x - 1);
    const uint32_t cy = std::min(uint32_t(fy), terrain->chunks.y - 1);
    uint32_t level = 0;
    HandleRec* lightMap =
        TerrainGetChunkLightMap(terrain, CHUNK_SIZE * cx, CHUNK_SIZE * cy, &level);
    if (!lightMap)
        return false;
    // The fraction of the chunk coordinate is the position within that chunk's light map: x 3572
    // units from the left gives 1.163, so chunk 1 at 0.163.
    const float at[2] = {fx - std::floor(fx), fy - std::floor(fy)};
    const uint32_t mip = level <= 1 ? LIGHT_MAP_MIP_BASE - level : 0;
    const uint32_t value = GrTextureSampleAlpha(lightMap, at, mip);
    // The handle is released once the sample is taken. The null return above has nothing to
    // release.
    HandleClose(lightMap);
    // The light map keeps darkness in alpha: as written, 255 is the test's answer.
    return value == FULL_LIGHT;
}
