// Visibility: a horizon test over a grid of 192-unit height blocks around the camera. Rays run
// from the camera's block to every block of the grid's border; a block that pokes through the
// running sight line is seen. The result is cut to the view frustum and reduced to five
// levels. No allocation per frame: everything is sized once.
#include "engine/map/mapvis.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grcullgrid.h"
#include "engine/map/mapint.h"
#include "engine/map/terrain/trnapi.h"
#include "engine/services/partition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t GRID_COLUMNS = MAP_CX_DWORDS * 32; // 416, 400 used
constexpr uint32_t WINDOW_SAMPLES = MAP_VIS_WINDOW_CHUNKS * MAP_CHUNK_SIZE;
// Serves as the last index of rows as well as columns, so the window must stay square.
constexpr uint32_t LAST = MAP_CX - 1;
// Kept distinct from the border's negative infinity, so that a ray can tell ground off the map
// from the end of the window.
constexpr float OUTSIDE = -FLT_MAX; // window blocks off the map
constexpr float INF = INFINITY;

// The blocks of one map chunk, tagged with the chunk's coordinates because different chunks share
// a slot over time.
struct CacheSlot {
    MapVisBlock blocks[BLOCKS_PER_CHUNK_X * BLOCKS_PER_CHUNK_Y];
    float smallestLo;
    bool valid;
    int32_t cx, cy;
};

// The whole state of the module, one instance for the process. Rows of the grid run from the
// window's greatest world y downwards, and heights are z values, so a smaller number is higher.
struct VisState {
    MapVisBlock grid[MAP_CY][GRID_COLUMNS];
    CacheSlot cache[MAP_VIS_CACHE_SIDE * MAP_VIS_CACHE_SIDE];
    // What the rays found, before the frustum cut. It stays valid over frames until the next cast,
    // while the levels are derived from it on each update.
    uint32_t raw[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
    uint32_t* level[MAP_VIS_TYPES][MAP_VIS_MIP_LEVELS];
    uint32_t levelWords[MAP_VIS_MIP_LEVELS];
    TArray<uint32_t> levelStore;
    uint16_t pairs[65536];
    int32_t spans[MAP_CY][2];
    int32_t origin[2] = {INT32_MIN, INT32_MIN}; // window origin in samples
    float originWorld[2] = {};
    int32_t intersection[4] = {};
    int32_t frustumColumn = 0, topRow = 0;
    // No real block matches this value, so the first update casts rays.
    uint32_t cameraBlock[2] = {~0u, ~0u};
    // Infinite heights mean "not computed": smallestTop forces a new grid, eyeHeight a new cast.
    float eyeHeight = INF, smallestTop = INF, margin = MAP_VIS_DEFAULT_MARGIN;
    float rayStop = 0, reflectZ = NAN;
    bool useVisData = true;
    uint32_t rebuilt = 0;
};

// Words in one bitmap row: 400 columns need 13 at level 0, 200 need 7 at level 1, and 25 need 1 at
// level 4.
uint32_t Words(uint32_t level) {
    return ((MAP_CX >> level) + 31) >> 5;
}

// Built on first use and kept for the life of the process.
VisState& State() {
    static VisState* s_state = [] {
        VisState* s = new VisState;
        uint32_t total = 0;
        for (uint32_t l = 0; l < MAP_VIS_MIP_LEVELS; ++l) {
            // Each level halves both sides, so the window must divide evenly or a reduction would
            // lose its last row or column.
            ASSERTMSG(((MAP_CX >> l) << l) == MAP_CX, "cols << level == MAP_CX");
            ASSERTMSG(((MAP_CY >> l) << l) == MAP_CY, "rows << level == MAP_CY");
            s->levelWords[l] = (MAP_CY >> l) * Words(l);
            total += s->levelWords[l];
        }
        // All levels of both sets lie in one array that is not resized afterwards. The level
        // pointers therefore stay valid, and a single fill from level[0][0] covers everything.
        s->levelStore.SetCount(MAP_VIS_TYPES * total);
        uint32_t* at = s->levelStore.Ptr();
        for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t)
            for (uint32_t l = 0; l < MAP_VIS_MIP_LEVELS; ++l) {
                s->level[t][l] = at;
                at += s->levelWords[l];
            }
        // The table shrinks 16 bits to 8, setting a bit if either of its two source bits is set:
        // binary 0110 gives binary 11.
        for (uint32_t i = 0; i < 65536; ++i) {
            uint16_t v = 0;
            for (uint32_t k = 0; k < 8; ++k)
                if (i & (3u << (2 * k)))
                    v |= uint16_t(1u << k);
            s->pairs[i] = v;
        }
        std::memset(s->level[0][0], 0, s->levelStore.Count() * sizeof(uint32_t));
        return s;
    }();
    return *s_state;
}

// Drops the cached chunks and makes the next update rebuild both grid and rays. It also returns
// the margin to its default, so a custom margin has to be set after it.
void Invalidate(VisState& s) {
    for (CacheSlot& slot : s.cache)
        slot.valid = false;
    s.eyeHeight = s.smallestTop = INF;
    s.margin = MAP_VIS_DEFAULT_MARGIN;
    s.rebuilt = 0;
}

float Height(const MapVisInput& in, int32_t x, int32_t y) {
    if (!in.height)
        return 0;
    return std::min(in.height(in.user, uint32_t(x), uint32_t(y)), 0.0f); // below 0 counts as 0
}

void BuildSlot(VisState& s, const MapVisInput& in, CacheSlot* slot, int32_t cx, int32_t cy) {
    slot->valid = true;
    slot->cx = cx;
    slot->cy = cy;
    slot->smallestLo = INF;
    // One sample more than the chunk on each side, because neighbouring blocks share their edge
    // samples and the last block reaches into the next chunk.
    float h[MAP_CHUNK_SIZE + 1][MAP_CHUNK_SIZE + 1];
    for (uint32_t r = 0; r <= MAP_CHUNK_SIZE; ++r)
        for (uint32_t c = 0; c <= MAP_CHUNK_SIZE; ++c)
            h[r][c] = Height(in, int32_t(MAP_CHUNK_SIZE) * cx + int32_t(c),
                             int32_t(MAP_CHUNK_SIZE) * cy + int32_t(r));
    for (uint32_t j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
        for (uint32_t i = 0; i < BLOCKS_PER_CHUNK_X; ++i) {
            float top = INF, bottom = -INF;
            // Block i covers samples 2i to 2i + 2; block 15, for instance, uses 30, 31 and 32.
            for (uint32_t r = 2 * j; r <= 2 * j + 2; ++r)
                for (uint32_t c = 2 * i; c <= 2 * i + 2; ++c) {
                    top = std::min(top, h[r][c]);
                    bottom = std::max(bottom, h[r][c]);
                }
            MapVisBlock& b = slot->blocks[i + BLOCKS_PER_CHUNK_X * j];
            // Only the highest point is raised by the margin, which makes a block count as seen a
            // little sooner; the lowest point stays exact, so the margin does not make it hide
            // more.
            b.lo = top - s.margin;
            b.hi = bottom;
            slot->smallestLo = std::min(slot->smallestLo, b.lo);
        }
    // Applied when the slot is built and cached with it, which is why switching the data on or off
    // invalidates the cache.
    if (in.visData && s.useVisData)
        MapVisDataApply(in.visData, uint32_t(cx), uint32_t(cy), slot->blocks);
    ++s.rebuilt;
}

// Refills the window from the chunk cache: interior first set to off-map, then the map's chunks
// copied in, then the border closed.
void BuildGrid(VisState& s, const MapVisInput& in) {
    const int32_t* r = s.intersection;
    // The loops below divide by the chunk size, so a rectangle that is not made of whole chunks
    // would lose its remainder.
    for (int i = 0; i < 4; ++i)
        ASSERTMSG(!(r[i] % int32_t(MAP_CHUNK_SIZE)), "!(s_intersection.x0 % MAP_CHUNK_SIZE)");
    s.smallestTop = INF;
    for (uint32_t y = 1; y < LAST; ++y)
        for (uint32_t x = 1; x < LAST; ++x)
            s.grid[y][x] = {OUTSIDE, OUTSIDE};
    for (int32_t cy = r[1] / 32; cy < r[3] / 32; ++cy)
        for (int32_t cx = r[0] / 32; cx < r[2] / 32; ++cx) {
            // Chunks map to slots by their coordinates modulo the cache's side. A chunk that stays
            // in the window keeps its slot when the window moves; the tag check catches another
            // chunk that used the same slot.
            CacheSlot& slot =
                s.cache[cx % MAP_VIS_CACHE_SIDE + MAP_VIS_CACHE_SIDE * (cy % MAP_VIS_CACHE_SIDE)];
            if (!slot.valid || slot.cx != cx || slot.cy != cy)
                BuildSlot(s, in, &slot, cx, cy);
            uint32_t row0 = uint32_t(32 * cy - s.origin[1]) / 2,
                     col0 = uint32_t(32 * cx - s.origin[0]) / 2;
            for (uint32_t j = 0; j < BLOCKS_PER_CHUNK_Y; ++j)
                for (uint32_t i = 0; i < BLOCKS_PER_CHUNK_X; ++i) {
                    uint32_t y = row0 + j, x = col0 + i;
                    // Blocks on the outermost ring are skipped, since it is reserved for the
                    // stopping border below.
                    if (y >= 1 && y < LAST && x >= 1 && x < LAST)
                        s.grid[y][x] = slot.blocks[i + BLOCKS_PER_CHUNK_X * j];
                }
            s.smallestTop = std::min(s.smallestTop, slot.smallestLo);
        }
    // Negative infinity lies at or above any stop height, so a ray that samples the border ends
    // there.
    for (uint32_t i = 0; i < MAP_CX; ++i) {
        s.grid[0][i] = s.grid[LAST][i] = {-INF, -INF};
        s.grid[i][0] = s.grid[i][LAST] = {-INF, -INF};
    }
}

// Column 40 of row 2 is word 2 * 13 + 1 = 27, bit 8.
void SetBit(uint32_t* bitmap, uint32_t x, uint32_t y) {
    bitmap[y * MAP_CX_DWORDS + x / 32] |= 1u << (x % 32);
}

struct RayResult {
    uint32_t firstHidden;
};

// Sampling offsets by direction and major axis: {A.x, A.y, B.x, B.y}.
void Offsets(int32_t dx, int32_t dy, bool majorX, int32_t off[4]) {
    // A is used after a step along the major axis, B after one along the minor axis. Rays walk on
    // corners, so the offset picks which adjoining block was crossed: going right from corner 5 to
    // 6, the offset -1 selects block 5.
    int32_t table[8][4] = {
        {0, -1, -1, 0},   {-1, 0, -1, 0}, // dx > 0, dy >= 0: major y, major x
        {-1, -1, -1, -1}, {0, 0, -1, -1}, // dy > 0, dx <= 0
        {-1, 0, 0, -1},   {0, -1, 0, -1}, // dx < 0, dy <= 0
        {0, 0, 0, 0},     {-1, -1, 0, 0}, // dy < 0, dx >= 0
    };
    int group;
    // Each direction falls in one group, axes included; a ray of no length fits none and fails the
    // assertion.
    if (dx > 0 && dy >= 0)
        group = 0;
    else if (dy > 0 && dx <= 0)
        group = 1;
    else if (dx < 0 && dy <= 0)
        group = 2;
    else {
        ASSERTMSG(dy < 0, "dirSign.y < 0");
        ASSERTMSG(dx >= 0, "dirSign.x >= 0");
        group = 3;
    }
    std::memcpy(off, table[2 * group + (majorX ? 1 : 0)], sizeof(int32_t) * 4);
}

// Walks one ray over block corners; marks what it sees.
uint32_t CastRay(VisState& s, int32_t sx, int32_t sy, int32_t ex, int32_t ey) {
    // Returns the first step at which a block was hidden, or UINT32_MAX if none was; CastRays uses
    // it to judge how near the horizon is.
    int32_t dx = ex - sx, dy = ey - sy;
    bool majorX = std::abs(dx) >= std::abs(dy);
    int32_t off[4];
    Offsets(dx, dy, majorX, off);
    int32_t major = majorX ? std::abs(dx) : std::abs(dy),
            minor = majorX ? std::abs(dy) : std::abs(dx);
    int32_t stepX = dx > 0 ? 1 : (dx < 0 ? -1 : 0), stepY = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    // The infinite slope drops the line below everything at the first step, so the first map block
    // is seen and sets the line. With the eye at -500 and a third block whose lowest point is -200
    // above the line, the slope becomes (-200 + 500) / 3 = 100, and the line stands at -100 on the
    // fourth step.
    float v = s.eyeHeight, slope = INF;
    uint32_t n = 0, firstHidden = UINT32_MAX;
    bool reflect = false;
    int32_t x = sx, y = sy, error = 0;
    // Samples one block; false ends the ray.
    auto sample = [&](int32_t ox, int32_t oy) {
        // Rays may end on corner 400, one past the last block, so the index is held inside the
        // grid.
        uint32_t bx = uint32_t(std::clamp(x + ox, 0, int32_t(LAST)));
        uint32_t by = uint32_t(std::clamp(y + oy, 0, int32_t(LAST)));
        const MapVisBlock& b = s.grid[by][bx];
        // The line passes at or above the block's top, so the block is hidden; the ray goes on, as
        // higher ground may follow.
        if (v <= b.lo) {
            firstHidden = std::min(firstHidden, n);
            return true;
        }
        // The whole block stands above the line, so it raises the line to its lowest point. A
        // block that only pokes through is marked but leaves the line as it is.
        if (b.hi < v) {
            if (b.hi <= s.rayStop) {
                // A descending sight line ending off the map may show that ground reflected.
                if (b.hi == OUTSIDE && slope > 0)
                    SetBit(s.raw[1], bx, by);
                return false;
            }
            ASSERTMSG(n, "steps");
            slope = (b.hi - s.eyeHeight) / float(n);
            v = b.hi;
        }
        // From the step where the line reaches the reflection height, the blocks this ray sees are
        // marked for the reflection too.
        if (v >= s.reflectZ)
            reflect = true;
        SetBit(s.raw[0], bx, by);
        if (reflect)
            SetBit(s.raw[1], bx, by);
        return true;
    };
    for (int32_t i = 0; i < major; ++i) {
        if (majorX)
            x += stepX;
        else
            y += stepY;
        // The height advances once per major step; the extra sample after a minor step uses the
        // same height and step count.
        v += slope;
        ++n;
        if (v <= s.rayStop)
            break;
        if (!sample(off[0], off[1]))
            break;
        error += minor;
        // Spreads the minor steps evenly: with 4 major and 2 minor, the error reaches 4 on the
        // second and fourth steps, and y or x moves there.
        if (error >= major && major) {
            error -= major;
            if (majorX)
                y += stepY;
            else
                x += stepX;
            if (!sample(off[2], off[3]))
                break;
        }
    }
    return firstHidden;
}

// The border clockwise from the top-right corner: right edge down, bottom row left, left
// edge up, top row right.
void BorderPoint(uint32_t i, uint32_t* x, uint32_t* y) {
    // Each side owns 399 blocks including its first corner, so no corner comes up twice: index 399
    // is (399, 399) and index 1595 is (398, 0).
    uint32_t side = i / LAST, k = i % LAST;
    switch (side) {
    case 0:
        *x = LAST, *y = k;
        break;
    case 1:
        *x = LAST - k, *y = LAST;
        ASSERTMSG(*y == MAP_CY - 1, "occluder.y == MAP_CY - 1");
        break;
    case 2:
        *x = 0, *y = LAST - k;
        break;
    default:
        *x = k, *y = 0;
        break;
    }
}

void CastRays(VisState& s) {
    std::memset(s.raw, 0, sizeof(s.raw));
    // A line above the highest measured top shows no more of that ground. Taking the eye's height
    // as an upper limit ensures that such a line is not descending and cannot come back down.
    s.rayStop = std::min(s.smallestTop - 1, s.eyeHeight);
    int32_t cx = int32_t(s.cameraBlock[0]), cy = int32_t(s.cameraBlock[1]);
    bool previousNear = false;
    for (uint32_t i = 0; i < 4 * LAST; ++i) {
        uint32_t ux, uy;
        // Starts with the border block to the right in the camera's own row, then goes once round.
        BorderPoint((uint32_t(cy) + i) % (4 * LAST), &ux, &uy);
        int32_t x = int32_t(ux), y = int32_t(uy);
        // These choose opposite corners of the two blocks. From block (200, 200) to (399, 200) the
        // first ray runs from corner (201, 200) to (399, 201), the second from (200, 201) to (400,
        // 200).
        int32_t a = (cx < x) || (x == cx && y < cy);
        int32_t b = (y < cy) || (y == cy && x < cx);
        uint32_t hidden = CastRay(s, cx + 1 - b, cy + 1 - a, x + b, y + a);
        // The second ray is spent only where something was hidden close by, and on the border
        // block after it, since near obstacles make the result differ most between corners.
        bool near = hidden <= MAP_VIS_NEAR_STEPS;
        if (near || previousNear)
            CastRay(s, cx + b, cy + a, x + 1 - b, y + 1 - a);
        previousNear = near;
    }
}

void BuildLevel0(VisState& s, uint32_t visType) {
    uint32_t* dest = s.level[visType][0];
    for (uint32_t y = 0; y < MAP_CY; ++y, dest += MAP_CX_DWORDS) {
        const uint32_t* src = s.raw[visType] + y * MAP_CX_DWORDS;
        // The spans are ordered by rising world y but the grid's rows by falling y, hence the
        // reversed index.
        int32_t c0 = s.spans[MAP_CY - 1 - y][0], c1 = s.spans[MAP_CY - 1 - y][1];
        // Spans count columns of the world, bitmaps those of the window. With the window at column
        // -200, a span from -150 to 100 becomes 50 to 300; an empty range leaves the mask at zero.
        int64_t start = std::max<int64_t>(int64_t(c0) - s.frustumColumn, 0);
        int64_t end = int64_t(c1) > int64_t(s.frustumColumn) + MAP_CX
                          ? GRID_COLUMNS
                          : int64_t(c1) - s.frustumColumn;
        for (uint32_t w = 0; w < MAP_CX_DWORDS; ++w) {
            uint32_t mask = 0;
            for (uint32_t bit = 0; bit < 32; ++bit) {
                int64_t column = int64_t(32 * w + bit);
                if (column >= start && column < end)
                    mask |= 1u << bit;
            }
            dest[w] = src[w] & mask;
        }
    }
}

void ReduceLevel(VisState& s, uint32_t visType, uint32_t level) {
    const uint32_t* src = s.level[visType][level - 1];
    uint32_t srcWords = Words(level - 1), rows = MAP_CY >> level;
    // Each source word yields one half word. Writing the halves in order places the columns
    // correctly because the platform is little-endian.
    auto* out = reinterpret_cast<uint16_t*>(s.level[visType][level]);
    uint32_t outHalves = 2 * Words(level);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint32_t* a = src + 2 * r * srcWords;
        const uint32_t* b = a + srcWords;
        uint16_t* row = out + r * outHalves;
        uint32_t h = 0;
        for (uint32_t w = 0; w < srcWords; ++w) {
            // A result bit is set if any of its four source bits is: bits 6 and 7 of both rows
            // give bit 3.
            uint16_t high = s.pairs[(a[w] >> 16) | (b[w] >> 16)];
            uint16_t low = s.pairs[(a[w] & 0xFFFF) | (b[w] & 0xFFFF)];
            row[h++] = uint16_t(high << 8 | low);
        }
        // Thirteen source words fill only 13 of 14 halves; the spare one is cleared, or ones left
        // by MapVisSetAllVisible would remain in it.
        while (h < outHalves)
            row[h++] = 0;
    }
}

void BuildLevels(VisState& s) {
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t) {
        BuildLevel0(s, t);
        for (uint32_t l = 1; l < MAP_VIS_MIP_LEVELS; ++l)
            ReduceLevel(s, t, l);
    }
}

// The frustum's column range on each of the window's 400 grid rows.
void FrustumRows(VisState& s) {
    // The window's corner in whole blocks of the world, the unit in which the culling rows are
    // counted.
    s.frustumColumn = MathRoundToInt(s.originWorld[0] / MAP_VIS_BLOCK_UNITS);
    s.topRow = MathRoundToInt(s.originWorld[1] / MAP_VIS_BLOCK_UNITS);
    const float step[2] = {MAP_VIS_BLOCK_UNITS, MAP_VIS_BLOCK_UNITS};
    const int32_t range[2] = {s.topRow - int32_t(MAP_CY), s.topRow};
    GrCullGridRows(step, range, s.spans, nullptr);
}

} // namespace

void MapVisInit() {
    State();
}

void MapVisReset() {
    Invalidate(State());
}

// Takes effect for chunks built from now on; cached ones keep the margin they were built with.
void MapVisSetMargin(float margin) {
    State().margin = margin;
}

void MapVisToggleVisData() {
    VisState& s = State();
    s.useVisData = !s.useVisData;
    Invalidate(s);
}

// Does the costly work only when needed: a new grid when the window moves, new rays when the view
// point changes enough, and the frustum cut and levels on each call. Sets changed if a grid or
// rays were made.
void MapVisUpdateFor(const MapVisInput& in, float x, float y, float z, float reflectionZ,
                     bool* changed, bool* reflectionVisible) {
    VisState& s = State();
    const float* rect = in.rect;
    // A camera off the map is treated as standing at its edge, which also keeps the unsigned
    // conversions below from getting a negative value.
    x = std::clamp(x, rect[0], rect[2]);
    y = std::clamp(y, rect[1], rect[3]);
    int32_t row = int32_t(MathFloorToUnsigned((rect[3] - y) / MAP_VIS_SAMPLE_UNITS));
    int32_t column = int32_t(MathFloorToUnsigned((x - rect[0]) / MAP_VIS_SAMPLE_UNITS));
    // The window moves in whole chunks with the camera's chunk at a fixed place in it, so walking
    // inside one chunk keeps the grid.
    int32_t originChunk[2] = {column / 32 - int32_t(CAMERA_CHUNK_X),
                              row / 32 - int32_t(CAMERA_CHUNK_Y)};
    int32_t origin[2] = {32 * originChunk[0], 32 * originChunk[1]};
    s.originWorld[0] = rect[0] + float(originChunk[0]) * MAP_CHUNK_UNITS;
    s.originWorld[1] = rect[3] - float(originChunk[1]) * MAP_CHUNK_UNITS;
    // The map's extent in whole chunks: a rectangle from the file need not be one.
    auto chunkCeil = [](float extent) {
        uint32_t samples = MathRoundToUnsigned(extent / MAP_VIS_SAMPLE_UNITS);
        return int32_t((samples + MAP_CHUNK_SIZE - 1) / MAP_CHUNK_SIZE * MAP_CHUNK_SIZE);
    };
    // Near the map's edge the window's origin can be negative, so the part to load is cut to the
    // map.
    s.intersection[0] = std::max(origin[0], 0);
    s.intersection[1] = std::max(origin[1], 0);
    s.intersection[2] = std::min(chunkCeil(rect[2] - rect[0]), origin[0] + int32_t(WINDOW_SAMPLES));
    s.intersection[3] = std::min(chunkCeil(rect[3] - rect[1]), origin[1] + int32_t(WINDOW_SAMPLES));
    *changed = false;
    if (origin[0] != s.origin[0] || origin[1] != s.origin[1] || s.smallestTop == INF) {
        s.origin[0] = origin[0];
        s.origin[1] = origin[1];
        *changed = true;
        BuildGrid(s, in);
        // The old rays belong to the old grid; this makes the test below cast them again.
        s.eyeHeight = INF;
    }
    uint32_t block[2] = {uint32_t(std::clamp((column - origin[0]) / 2, 1, int32_t(LAST) - 1)),
                         uint32_t(std::clamp((row - origin[1]) / 2, 1, int32_t(LAST) - 1))};
    ASSERTMSG(block[0] >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X,
              "cameraBlock.x >= CAMERA_CHUNK_X * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(block[1] >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y,
              "cameraBlock.y >= CAMERA_CHUNK_Y * BLOCKS_PER_CHUNK_Y");
    ASSERTMSG(block[0] < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X,
              "cameraBlock.x < (CAMERA_CHUNK_X + 1) * BLOCKS_PER_CHUNK_X");
    ASSERTMSG(block[1] < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y,
              "cameraBlock.y < (CAMERA_CHUNK_Y + 1) * BLOCKS_PER_CHUNK_Y");
    // The rays were cast from slightly above the camera, so sinking or a small rise reuses them;
    // only a rise past that height recasts. The negated comparison also treats a NaN reflection
    // height as changed.
    if (block[0] != s.cameraBlock[0] || block[1] != s.cameraBlock[1] || z < s.eyeHeight ||
        !(reflectionZ == s.reflectZ)) {
        s.reflectZ = reflectionZ;
        s.eyeHeight = z - MAP_VIS_EYE_RISE;
        s.cameraBlock[0] = block[0];
        s.cameraBlock[1] = block[1];
        *changed = true;
        CastRays(s);
    }
    // Done even without new rays, since the camera can turn in place; this also replaces a
    // previous all-visible fill.
    FrustumRows(s);
    BuildLevels(s);
    // Checked after the frustum cut, so water-side ground behind the camera does not switch the
    // reflection on.
    const uint32_t* coarse = s.level[1][MAP_VIS_MIP_LEVELS - 1];
    *reflectionVisible = std::any_of(coarse, coarse + s.levelWords[MAP_VIS_MIP_LEVELS - 1],
                                     [](uint32_t w) { return w != 0; });
}

void MapVisUpdate(float x, float y, float z, float reflectionZ, bool* changed,
                  bool* reflectionVisible) {
    Map* map = MapGetCurrent();
    ASSERT(map);
    // Without terrain the height function is null and the ground counts as flat at 0.
    MapVisInput in = {
        {map->params.rect[0], map->params.rect[1], map->params.rect[2], map->params.rect[3]},
        map->terrain ? MapVisTerrainHeight : nullptr,
        map->terrain,
        map->visData};
    MapVisUpdateFor(in, x, y, z, reflectionZ, changed, reflectionVisible);
}

// Fills the levels but not the rays' bitmaps, so it lasts until the next update.
void MapVisSetAllVisible() {
    VisState& s = State();
    std::memset(s.level[0][0], 0xFF, s.levelStore.Count() * sizeof(uint32_t));
}

// The pointer stays valid, but its contents change with each update; term receives the end, one
// past the last word.
const uint32_t* MapVisGetLevel(uint32_t visType, uint32_t level, const uint32_t** term) {
    VisState& s = State();
    ASSERT(visType < MAP_VIS_TYPES && level < MAP_VIS_MIP_LEVELS);
    if (term)
        *term = s.level[visType][level] + s.levelWords[level];
    return s.level[visType][level];
}

const MapVisBlock* MapVisGridRow(uint32_t row) {
    return State().grid[row];
}

// Shows the rays' result without the frustum cut; the row is not checked.
const uint32_t* MapVisRawRow(uint32_t visType, uint32_t row) {
    return State().raw[visType] + row * MAP_CX_DWORDS;
}

void MapVisGetCameraBlock(uint32_t block[2]) {
    block[0] = State().cameraBlock[0];
    block[1] = State().cameraBlock[1];
}

void MapVisGetIntersection(int32_t rect[4]) {
    std::memcpy(rect, State().intersection, sizeof(State().intersection));
}

float MapVisTerrainHeight(const void* terrain, uint32_t x, uint32_t y) {
    const TerrainObject* t = static_cast<const TerrainObject*>(terrain);
    TrnDims dims = TerrainGetDims(t);
    // The extra samples at a chunk's far edge, and chunks that reach past the map, repeat the
    // terrain's last height.
    return TerrainGetHeight(t, std::min(x, dims.x), std::min(y, dims.y));
}

// Gives the same corner in two units; world[1] is the window's greatest y, since rows run
// downwards from it.
void MapVisGetWindowOrigin(int32_t samples[2], float world[2]) {
    const VisState& s = State();
    for (int i = 0; i < 2; ++i) {
        samples[i] = s.origin[i];
        world[i] = s.originWorld[i];
    }
}

// NaN until the first update.
float MapVisGetReflectionZ() {
    return State().reflectZ;
}

// Counts the chunks built since the last reset, so one that was evicted and built again counts
// twice.
uint32_t MapVisCachedChunks() {
    return State().rebuilt;
}
