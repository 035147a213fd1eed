// The zones layer object and its zone map: five levels of toroidal cell windows around the
// camera, each cell holding up to five props in pooled groups. Coarse levels always move
// before fine ones, so a cell is populated after every coarser cell its candidates test.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grmodel.h"
#include "engine/map/mapapi.h"
#include "engine/map/zones/zonesint.h"

#include <algorithm>
#include <cmath>

namespace {

// Read once when a map is initialised, so a change does not reach maps that already exist.
uint32_t s_detail = 1;
// Each thread has its own flag, so expanding on one thread is not seen by another.
thread_local bool t_expanding = false;

// A cell word packs the prop count in 3 bits, the slot mask in 5 and the pool index in 24. Two
// props in slots 0 and 3 at index 10 give 0x4900000A. A word of 0 is an empty cell, and an index
// must stay below 2^24 or it would run into the mask.
constexpr uint32_t COUNT_SHIFT = 29;
constexpr uint32_t MASK_SHIFT = 24;
constexpr uint32_t INDEX_MASK = 0xFFFFFF;
constexpr uint32_t SLOT_MASK = 0x1F;
constexpr int32_t JUMP_CELLS = 32;       // a larger camera move re-centres every level
constexpr uint32_t BLOCK_CELLS = 4;      // level-0 cells a side of a ground-cover block
constexpr uint32_t CHUNK_CELLS_LOG2 = 5; // level-0 cells a side of a visibility chunk
constexpr int32_t VIS_CENTRE_CHUNK = 12; // the camera's chunk in the 25-chunk window
constexpr uint32_t VIS_SIDE_BITS = 400;  // bits a side of visibility level 0
constexpr float OCCLUSION_SIZE = 36;
constexpr float OCCLUDED_OPACITY = 0.2f;
constexpr float FADE_HOLD = 1.5f;
constexpr float CLEAR_HOLD = 0.5f;
constexpr float STEP_FACTORS[4] = {1.0f, 1.01f, 0.99f, 1.005f};

// Edges that merely touch do not count as an overlap.
bool Overlap(const int32_t a[4], const int32_t b[4]) {
    return std::max(a[0], b[0]) < std::min(a[2], b[2]) &&
           std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

bool IsEmpty(const int32_t r[4]) {
    return r[0] >= r[2] || r[1] >= r[3];
}

// The parts of a outside b (b overlaps a), at most four rectangles.
uint32_t Subtract(const int32_t a[4], const int32_t b[4], int32_t out[4][4]) {
    // The left and right strips take the full height and the other two only the width between
    // them, so no cell is in two parts. For (0, 0, 8, 8) without (4, 0, 12, 8) one part is left,
    // (0, 0, 4, 8).
    uint32_t n = 0;
    auto add = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (x0 < x1 && y0 < y1) {
            out[n][0] = x0, out[n][1] = y0, out[n][2] = x1, out[n][3] = y1;
            ++n;
        }
    };
    add(a[0], a[1], std::min(b[0], a[2]), a[3]);
    add(std::max(b[2], a[0]), a[1], a[2], a[3]);
    const int32_t mx0 = std::max(a[0], b[0]), mx1 = std::min(a[2], b[2]);
    add(mx0, a[1], mx1, std::min(b[1], a[3]));
    add(mx0, std::max(b[3], a[1]), mx1, a[3]);
    return n;
}

void Wrap(int32_t* value, uint32_t size) {
    while (*value >= int32_t(size))
        *value -= int32_t(size);
    while (*value < 0)
        *value += int32_t(size);
}

float DistSq2d(const float a[3], const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

// The storage column and row of a window cell: the window wraps around its storage.
void StoragePos(const ZoneLevel& level, int32_t x, int32_t y, uint32_t* sx, uint32_t* sy) {
    // Both terms are below the width, so one subtraction is enough to wrap. With width 64, origin
    // 10 and offset 60, cell 20 gives 70 and lands in column 6.
    int32_t column = x - level.origin[0] + level.offset[0];
    int32_t row = y - level.origin[1] + level.offset[1];
    if (column >= int32_t(level.width))
        column -= int32_t(level.width);
    if (row >= int32_t(level.height))
        row -= int32_t(level.height);
    *sx = uint32_t(column);
    *sy = uint32_t(row);
}

// Blocks of 4 x 4 stored cells; a row of cells not a multiple of 4 ends in a narrower block.
// (width x sy / 16 ran past the blocks of the last rows and split a block's cells.)
uint32_t ClusterColumns(const ZoneLevel& level) {
    return (level.width + 3) / 4;
}

// Any cell of a block leads to its cluster, provided that blocks start at storage columns and rows
// divisible by 4.
ZoneCluster* ClusterOf(ZoneMap* map, int32_t x, int32_t y) {
    const ZoneLevel& level = map->levels[0];
    uint32_t sx = 0, sy = 0;
    StoragePos(level, x, y, &sx, &sy);
    return &map->clusters[sx / 4 + ClusterColumns(level) * (sy / 4)];
}

} // namespace

void ZonesSetExpanding(bool expanding) {
    t_expanding = expanding;
}

bool ZonesIsExpanding() {
    return t_expanding;
}

uint32_t ZonesGetDetail() {
    return s_detail;
}

// Zero is raised to 1.
void ZonesSetDetail(uint32_t detail) {
    s_detail = detail ? detail : 1;
}

// Sets up storage and bounds but places no window; that happens on the first camera move. A map
// that is not runnable keeps only its rect, flags and detail.
void ZoneMapInit(ZoneMap* map, const float rect[4], uint32_t mapFlags, bool runnable) {
    std::copy(rect, rect + 4, map->rect);
    map->mapFlags = mapFlags;
    map->detail = s_detail;
    if (!runnable)
        return;
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l) {
        ZoneLevel& level = map->levels[l];
        // The storage is exactly as large as the widest window ZoneMapMoveLevel can ask for.
        level.width = level.height = 2 * ZoneLevelReach(l, map->detail);
        level.cells.assign(size_t(level.width) * level.height, 0);
        const float size = ZONE_LEVEL0_CELL * float(1u << l);
        // The map's rect in whole cells of this level, rounded to the nearest.
        for (int i = 0; i < 4; ++i)
            level.bounds[i] = MathRoundToInt(rect[i] / size);
    }
    map->clusters.assign(size_t(ClusterColumns(map->levels[0])) * ((map->levels[0].height + 3) / 4),
                         ZoneCluster{});
    // A camera outside the map, so that the first update counts as a move.
    map->cameraPos[0] = 2 * rect[0] - rect[2];
    // One map width to the left and one map height above: a rect from -1000 to 1000 puts the
    // camera at (-3000, 3000).
    map->cameraPos[1] = 2 * rect[3] - rect[1];
    const float d[3] = {-map->cameraPos[0], -map->cameraPos[1], 0};
    map->cameraDist = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    for (int i = 0; i < 3; ++i)
        map->cameraDir[i] = map->cameraDist > 0 ? d[i] / map->cameraDist : 0;
    map->m_propsInvalid = 1;
}

// Valid only for cells of the active window. Code that clears must therefore run before the window
// changes, and code that populates after it.
uint32_t* ZoneMapCell(ZoneMap* map, uint32_t l, int32_t x, int32_t y) {
    ZoneLevel& level = map->levels[l];
    ASSERT(x >= level.active[0] && x < level.active[2] && y >= level.active[1] &&
           y < level.active[3]);
    uint32_t sx = 0, sy = 0;
    StoragePos(level, x, y, &sx, &sy);
    return &level.cells[sx + level.width * sy];
}

// Puts the props into the pool for their count, reusing a freed group before growing. Growing may
// move the whole pool, so prop pointers taken earlier, those in the draw lists included, are no
// longer valid afterwards.
void ZoneMapStore(ZoneMap* map, uint32_t l, int32_t x, int32_t y, const ZoneProp* props,
                  uint32_t count, uint32_t mask) {
    ASSERTMSG(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    ASSERTMSG(count, "propCount");
    std::vector<ZoneProp>& pool = map->pools[count - 1];
    int32_t& head = map->freeGroups[count - 1];
    uint32_t index;
    if (head != -1) {
        index = uint32_t(head);
        // The first prop of a free group holds the index of the next free one, with -1 as the end.
        head = pool[index].nextFree;
    } else {
        index = uint32_t(pool.size());
        pool.resize(pool.size() + count);
    }
    // The old word is overwritten without freeing its group, so the cell has to be empty.
    std::copy(props, props + count, pool.begin() + index);
    *ZoneMapCell(map, l, x, y) = index | mask << MASK_SHIFT | count << COUNT_SHIFT;
}

// Unpacks a word. The pointer leads to count consecutive props and lasts until the pool grows; an
// empty cell gives null.
ZoneProp* ZoneMapRead(ZoneMap* map, uint32_t word, uint32_t* count, uint32_t* mask) {
    *count = word >> COUNT_SHIFT;
    ASSERTMSG(*count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    *mask = (word >> MASK_SHIFT) & SLOT_MASK;
    if (!*count)
        return nullptr;
    return &map->pools[*count - 1][word & INDEX_MASK];
}

// Empties the cells of rect, which must lie in the active window: closes their models, returns
// their groups to the free lists and, on level 0, releases the ground cover blocks.
void ZoneMapClear(Zones* zones, uint32_t l, const int32_t rect[4]) {
    ZoneMap* map = &zones->map;
    for (int32_t y = rect[1]; y < rect[3]; ++y) {
        for (int32_t x = rect[0]; x < rect[2]; ++x) {
            uint32_t* word = ZoneMapCell(map, l, x, y);
            uint32_t count = 0, mask = 0;
            ZoneProp* props = ZoneMapRead(map, *word, &count, &mask);
            if (!props)
                continue;
            for (uint32_t i = 0; i < count; ++i)
                if (props[i].mipLevel > 0 && props[i].model) {
                    HandleClose(props[i].model);
                    props[i].model = nullptr;
                }
            // Pushes the group to the front of the list for its size, so the group freed last is
            // used first.
            props[0].nextFree = map->freeGroups[count - 1];
            map->freeGroups[count - 1] = int32_t(*word & INDEX_MASK);
            *word = 0;
        }
    }
    if (l != 0)
        return;
    // Steps from the corner of rect, so each block is met once when the rect starts on a block
    // edge.
    for (int32_t y = rect[1]; y < rect[3]; y += BLOCK_CELLS)
        for (int32_t x = rect[0]; x < rect[2]; x += BLOCK_CELLS)
            ZoneClusterRelease(ClusterOf(map, x, y));
}

// Fills the cells of rect, which must be active and empty. Blocks are built in a second round
// because each spans 4 x 4 cells.
void ZoneMapPopulate(Zones* zones, uint32_t l, const int32_t rect[4]) {
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            ZonesPopulateCell(zones, l, x, y);
    // An export only lists props, so no cover is built for it.
    if (l != 0 || zones->set.exportOutput)
        return;
    for (int32_t y = rect[1]; y < rect[3]; y += BLOCK_CELLS)
        for (int32_t x = rect[0]; x < rect[2]; x += BLOCK_CELLS)
            ZoneClusterBuild(zones, x, y, ClusterOf(&zones->map, x, y));
}

// Moves one window so that it is centred on (cx, cy) and cut to the map. Cells that stay in view
// keep their props and their place in storage; only the strips that leave are cleared and those
// that enter are populated.
void ZoneMapMoveLevel(Zones* zones, uint32_t l, int32_t cx, int32_t cy) {
    ZoneLevel& level = zones->map.levels[l];
    const int32_t r = int32_t(ZoneLevelReach(l, zones->map.detail));
    const int32_t* b = level.bounds;
    int32_t next[4] = {std::max(cx - r, b[0]), std::max(cy - r, b[1]), std::min(cx + r, b[2]),
                       std::min(cy + r, b[3])};
    // All empty windows take the same form, so going from one to another is seen as no change
    // below.
    if (IsEmpty(next))
        std::fill(next, next + 4, 0);
    if (std::equal(next, next + 4, level.active))
        return;
    int32_t old[4];
    std::copy(level.active, level.active + 4, old);
    int32_t parts[4][4];
    if (!IsEmpty(old) && !IsEmpty(next) && Overlap(old, next)) {
        // Clearing comes first: the strips are still active, and the entering cells will take over
        // their storage.
        const uint32_t cleared = Subtract(old, next, parts);
        for (uint32_t i = 0; i < cleared; ++i)
            ZoneMapClear(zones, l, parts[i]);
        for (int i = 0; i < 2; ++i) {
            // Origin and offset move by the same amount, so a kept cell stays in its storage
            // column. With reach 32 and a centre going from 10 to 12, the window goes from -22..42
            // to -20..44. The offset grows from 0 to 2, and the new cell 42 gets 62 + 2 = 64,
            // wrapped to column 0, which cell -22 has just left.
            level.origin[i] += next[i] - old[i];
            level.offset[i] += next[i] - old[i];
            Wrap(&level.offset[i], i ? level.height : level.width);
        }
        // Must precede populating, which reads and writes cells through the active window.
        std::copy(next, next + 4, level.active);
        const uint32_t added = Subtract(next, old, parts);
        for (uint32_t i = 0; i < added; ++i)
            ZoneMapPopulate(zones, l, parts[i]);
        return;
    }
    // Without an overlap nothing can be kept, so the old window is emptied while it is still
    // active and storage starts again at column 0.
    if (!IsEmpty(old))
        ZoneMapClear(zones, l, old);
    level.origin[0] = next[0], level.origin[1] = next[1];
    level.offset[0] = level.offset[1] = 0;
    std::copy(next, next + 4, level.active);
    if (!IsEmpty(next))
        ZoneMapPopulate(zones, l, next);
}

namespace {

// Moves the windows the camera's step affects, from level 4 down to level 0, because fine cells
// test against the props of coarse ones. Going from cell 13 to 14 moves only level 1, where 6
// becomes 7; on level 2 both give 3, and the block of level 0 stays the same.
void MoveWindows(Zones* zones, const float oldPos[3], const float newPos[3]) {
    const int32_t ox = MathFloorToInt(oldPos[0] / ZONE_LEVEL0_CELL);
    const int32_t oy = MathFloorToInt(oldPos[1] / ZONE_LEVEL0_CELL);
    const int32_t nx = MathFloorToInt(newPos[0] / ZONE_LEVEL0_CELL);
    const int32_t ny = MathFloorToInt(newPos[1] / ZONE_LEVEL0_CELL);
    if (ox == nx && oy == ny)
        return;
    if (std::abs(nx - ox) > JUMP_CELLS || std::abs(ny - oy) > JUMP_CELLS) {
        for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
            ZoneMapMoveLevel(zones, l, nx >> l, ny >> l);
        // Level 0 is centred on whole blocks so that ground cover blocks keep their cells
        // together.
        ZoneMapMoveLevel(zones, 0, nx & ~3, ny & ~3);
        return;
    }
    for (uint32_t l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
        if ((nx >> l) != (ox >> l) || (ny >> l) != (oy >> l))
            ZoneMapMoveLevel(zones, l, nx >> l, ny >> l);
    if (nx / 4 != ox / 4 || ny / 4 != oy / 4)
        ZoneMapMoveLevel(zones, 0, 4 * (nx / 4), 4 * (ny / 4));
}

// Bit of visibility level vl for a window cell at column u, row v (from the map's top) with
// 2^s cells a chunk; false when it falls outside the bitmap.
bool VisBit(const uint32_t* bits, uint32_t vl, uint32_t s, uint32_t u, uint32_t v, int32_t bx,
            int32_t by) {
    // A row of the bitmap is padded to whole words: 400 bits take 13 words and 200 bits take 7.
    const int32_t side = int32_t(VIS_SIDE_BITS >> vl);
    const int32_t words = (side + 31) >> 5;
    // Shifts the cell's chunk so that the camera's chunk is number 12, then adds the place inside
    // the chunk. With s = 4, u = 37 and bx = 3, chunk 2 becomes 11 and the column 11 * 16 + 5 =
    // 181, which is bit 21 of word 5.
    const int32_t column =
        ((int32_t(u >> s) - bx + VIS_CENTRE_CHUNK) << s) + int32_t(u & ((1u << s) - 1));
    const int32_t row =
        ((int32_t(v >> s) - by + VIS_CENTRE_CHUNK) << s) + int32_t(v & ((1u << s) - 1));
    if (column < 0 || row < 0 || column >= side || row >= side)
        return false;
    return (bits[row * words + column / 32] >> (column % 32)) & 1;
}

// The chunk of the camera, counted from the map's left and upper edges. A camera outside the map
// is first moved to the nearest edge, which keeps the unsigned conversion from seeing a negative
// value.
void CameraChunk(const ZoneMap* map, int32_t* bx, int32_t* by) {
    const float x = std::clamp(map->cameraPos[0], map->rect[0], map->rect[2]);
    const float y = std::clamp(map->cameraPos[1], map->rect[1], map->rect[3]);
    *bx = int32_t(MathFloorToUnsigned((x - map->rect[0]) / ZONE_LEVEL0_CELL) >> CHUNK_CELLS_LOG2);
    *by = int32_t(MathFloorToUnsigned((map->rect[3] - y) / ZONE_LEVEL0_CELL) >> CHUNK_CELLS_LOG2);
}

// Collects the props of visible cells for both passes. A cell can be visible in one set and not in
// the other, so each is tested by itself and a prop may end up in both lists.
void ListProps(ZoneMap* map, int32_t bx, int32_t by) {
    for (uint32_t l = 1; l < ZONE_LEVEL_COUNT; ++l) {
        const ZoneLevel& level = map->levels[l];
        if (IsEmpty(level.active))
            continue;
        const uint32_t* vis[2] = {MapVisGetLevel(0, l - 1, nullptr),
                                  MapVisGetLevel(1, l - 1, nullptr)};
        // Level l is matched with visibility level l - 1. Level 1 has 16 cells a chunk, and 25
        // chunks of 16 make the 400 bits of a side.
        const uint32_t s = CHUNK_CELLS_LOG2 - l;
        for (int32_t y = level.active[3] - 1; y >= level.active[1]; --y) {
            for (int32_t x = level.active[0]; x < level.active[2]; ++x) {
                const uint32_t u = uint32_t(x - level.bounds[0]);
                // Bitmap rows run downwards from the map's upper edge, while y grows upwards.
                const uint32_t v = uint32_t(level.bounds[3] - 1 - y);
                bool shown[2];
                for (int p = 0; p < 2; ++p)
                    shown[p] = VisBit(vis[p], l - 1, s, u, v, bx, by);
                if (!shown[0] && !shown[1])
                    continue;
                uint32_t count = 0, mask = 0;
                ZoneProp* props = ZoneMapRead(map, *ZoneMapCell(map, l, x, y), &count, &mask);
                for (uint32_t i = 0; i < count; ++i)
                    for (int p = 0; p < 2; ++p)
                        if (shown[p])
                            map->drawProps[p].push_back(&props[i]);
            }
        }
    }
}

// Does for ground cover what ListProps does for models, with whole blocks in place of cells.
// Visibility level 1 fits, as its 200 bits a side are 25 chunks of 8 blocks.
void ListClusters(ZoneMap* map, int32_t bx, int32_t by) {
    const ZoneLevel& level = map->levels[0];
    if (IsEmpty(level.active))
        return;
    const uint32_t* vis[2] = {MapVisGetLevel(0, 1, nullptr), MapVisGetLevel(1, 1, nullptr)};
    const uint32_t s = 3; // a visibility chunk is 8 blocks wide
    for (int32_t y = level.active[3]; y > level.active[1]; y -= BLOCK_CELLS) {
        // y is the upper edge of the block and not a row of it, so the cluster is found from the
        // lowest row, held inside the window.
        const int32_t y0 = std::max(y - int32_t(BLOCK_CELLS), level.active[1]);
        for (int32_t x = level.active[0]; x < level.active[2]; x += BLOCK_CELLS) {
            const uint32_t u = uint32_t(x - level.bounds[0]) / BLOCK_CELLS;
            const uint32_t v = uint32_t(level.bounds[3] - y) / BLOCK_CELLS;
            ZoneCluster* cluster = ClusterOf(map, x, y0);
            if (!cluster->model)
                continue;
            for (int p = 0; p < 2; ++p)
                if (VisBit(vis[p], 1, s, u, v, bx, by))
                    map->drawClusters[p].push_back(cluster);
        }
    }
}

// The lists hold plain pointers into the pools and clusters, so they are made anew whenever
// m_propsInvalid is set.
void RebuildDrawLists(ZoneMap* map) {
    int32_t bx = 0, by = 0;
    CameraChunk(map, &bx, &by);
    for (int p = 0; p < 2; ++p) {
        map->drawProps[p].clear();
        map->drawClusters[p].clear();
    }
    ListProps(map, bx, by);
    ListClusters(map, bx, by);
}

// A flat test, seen from above: does the line from camera to target pass within radius of the
// centre?
bool SegmentNearCircle(const ZoneMap* map, const float centre[3], float radius) {
    const CVec2 p = {centre[0], centre[1]};
    const CVec2 a = {map->cameraPos[0], map->cameraPos[1]};
    const CVec2 b = {map->targetPos[0], map->targetPos[1]};
    return MathDistSqPointSegment2d(p, a, b) <= radius * radius;
}

// Tells whether a prop stands between camera and target. The cheap tests come first, and the ray
// is traced only against models this prop has just added, when its record allows fading, it is
// larger than 36 and it is near the line of sight.
bool Occluded(ZoneMap* map, const ZoneProp& prop, const HandleRec* const* models, uint32_t count) {
    const ZoneModel* record = prop.layer->modelRecords[prop.modelIndex].model;
    if (!count || map->fadeDisabled || !record || record->noFade ||
        !(record->size > OCCLUSION_SIZE))
        return false;
    if (!SegmentNearCircle(map, prop.position, record->size))
        return false;
    bool hit = false;
    for (uint32_t i = 0; i < count; ++i) {
        // Begins again at the distance to the target for each model, so what lies behind the
        // target does not count and one model's result does not shorten the next ray.
        float distance = map->cameraDist;
        hit = GrModelTestRay(const_cast<HandleRec*>(models[i]), map->cameraPos, map->cameraDir, 0,
                             &distance, 0) ||
              hit;
    }
    return hit;
}

} // namespace

void ZonePropStepOcclusion(ZoneProp* prop, bool occluded, float t) {
    if (occluded) {
        if (prop->fadeHold == 0) {
            if (prop->opacity > OCCLUDED_OPACITY)
                prop->opacity -= 2 * t;
            // Stops the fall at 0.2 and also lifts a prop that was fainter than that.
            if (prop->opacity <= OCCLUDED_OPACITY)
                prop->opacity = OCCLUDED_OPACITY;
        } else {
            prop->fadeHold = std::max(prop->fadeHold - t, 0.0f);
        }
        return;
    }
    // The hold is refilled only to 0.5 here, so a prop blocked again before it is solid waits at
    // most that long.
    if (prop->fadeHold < CLEAR_HOLD) {
        prop->fadeHold = std::min(prop->fadeHold + t, CLEAR_HOLD);
        return;
    }
    if (prop->opacity < 1) {
        prop->opacity += 4 * t;
        if (prop->opacity >= 1) {
            prop->opacity = 1;
            // Only a prop that has faded back to solid gets the long hold.
            prop->fadeHold = FADE_HOLD;
        }
    }
}

namespace {

// Beyond the fade start, distance alone sets the opacity. Closer in, level 1 props are always
// solid and the coarser levels fade when they block the view.
void UpdateOpacity(ZoneMap* map, ZoneProp* prop, float t, const HandleRec* const* models,
                   uint32_t count) {
    const float before = prop->opacity;
    const float d2 = DistSq2d(prop->position, map->cameraPos);
    const float b = prop->layer->fadeStart;
    if (d2 > b * b) {
        prop->opacity = ZonePropOpacityAt(map, *prop, d2);
    } else if (prop->mipLevel == 1) {
        prop->opacity = 1;
    } else {
        ZonePropStepOcclusion(prop, Occluded(map, *prop, models, count), t);
    }
    ASSERTMSG(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERTMSG(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
    // The model is told only when the value changed.
    if (prop->opacity != before)
        ModelSetOpacity(prop->model, MathRoundToUnsigned(prop->opacity * 255));
}

// Draws the listed props and, in pass 0, updates their opacity. Handles of drawn models are
// appended to models, which must not be shortened in between.
void DrawProps(ZoneMap* map, uint32_t pass, float t, uint32_t stamp, TArray<HandleRec*>* models) {
    uint32_t k = stamp;
    for (ZoneProp* prop : map->drawProps[pass]) {
        if (pass == 0) {
            ASSERTMSG(prop->mipLevel > 0, "prop->mipLevel > 0");
            // The window is square and the level's reach is round, so props in the corners are
            // left out.
            const float r = ZoneLevelRadius(prop->mipLevel, map->detail);
            if (DistSq2d(prop->position, map->cameraPos) >= r * r)
                continue;
        }
        float step = 0;
        // A prop listed in both passes moves its animation on only once for each stamp. The
        // factors differ by up to one percent, and since k starts at the stamp, a prop does not
        // keep the same factor.
        if (prop->drawStamp != stamp) {
            ++k;
            step = t * STEP_FACTORS[k % 4];
        }
        // Marks where this prop's handles start, so that the view test sees no other prop's. The
        // pointer is taken after ModelDraw because the array may have moved while growing.
        const uint32_t first = models->Count();
        if (prop->model)
            ModelDraw(prop->model, step, models, pass ? 2 : 0);
        if (pass == 0 && prop->model)
            UpdateOpacity(map, prop, t, models->Ptr() + first, models->Count() - first);
        prop->drawStamp = stamp;
    }
}

} // namespace

// Falls in a straight line from 1 at the fade start to 0 at the level's radius: with 800 and 1000,
// a prop 900 away gets 0.5.
float ZonePropOpacityAt(const ZoneMap* map, const ZoneProp& prop, float distSq) {
    const float r = ZoneLevelRadius(prop.mipLevel, map->detail);
    const float b = prop.layer->fadeStart;
    if (distSq >= r * r)
        return 0;
    // Past both tests the fade start is below the radius, so the division is never by zero. The
    // clamp takes up the error of the fast root.
    if (distSq > b * b)
        return std::clamp((r - MathFastSqrt(distSq)) / (r - b), 0.0f, 1.0f);
    return 1;
}

// The map comes first because the definitions take their detail from it, and they must have it
// before the set is created with them.
Zones* ZonesNew(const float rect[4], uint32_t mapFlags, bool runnable) {
    Zones* zones = new Zones;
    ZoneMapInit(&zones->map, rect, mapFlags, runnable);
    zones->defs.detail = zones->map.detail;
    ZoneSetCreate(&zones->set, rect, runnable, &zones->defs);
    return zones;
}

Zones* ZonesCreate(const float rect[4], uint32_t flags) {
    return ZonesNew(rect, flags, ZonesRectIsValid(rect));
}

// Refills the windows already placed, now from the imported zones. The cover is built first
// because CacheRecord looks it up while cells are populated, and levels go from coarse to fine for
// the conflict test.
void ZonesFinishImport(Zones* zones) {
    ZoneCoverBuild(zones);
    for (uint32_t l = ZONE_LEVEL_COUNT; l-- > 0;) {
        ZoneLevel& level = zones->map.levels[l];
        if (!IsEmpty(level.active)) {
            ZoneMapClear(zones, l, level.active);
            ZoneMapPopulate(zones, l, level.active);
        }
    }
    zones->map.m_propsInvalid = 1;
}

// Clears the windows before the pools, since that is what closes the models. The free lists are
// not reset, so the map cannot be filled again afterwards.
void ZoneMapDestroy(Zones* zones) {
    ZoneMap* map = &zones->map;
    for (uint32_t l = 0; l < ZONE_LEVEL_COUNT; ++l)
        if (!IsEmpty(map->levels[l].active))
            ZoneMapClear(zones, l, map->levels[l].active);
    ZoneCoverRelease(map);
    for (auto& pool : map->pools)
        pool.clear();
}

// The map goes before the model and definition tables because its props still point to layers and
// their records.
void ZonesDestroy(Zones* zones) {
    ASSERTMSG(zones, "zones");
    ZoneSetDestroy(&zones->set);
    ZoneMapDestroy(zones);
    ZoneModelTableDestroy(&zones->modelTable);
    ZoneDefTableDestroy(&zones->defs);
    delete zones;
}

// Only stores the pointer: cells already populated keep their props until they are populated
// again.
void ZonesSetTerrain(Zones* zones, TerrainObject* terrain) {
    zones->set.terrain = terrain;
}

void ZonesSetEnvironment(Zones* zones, Environment* env) {
    zones->set.environment = env;
}

// Turns off only the fading of props that block the view; fading with distance goes on. Props
// already faded come back step by step.
void ZonesEnableFade(Zones* zones, bool on) {
    zones->map.fadeDisabled = on ? 0 : 1;
}

// Has to run before ZonesDraw whenever the camera, the target or the cells have changed. It moves
// the windows first and then rebuilds the draw lists, as populating can move the pools they point
// into.
void ZonesUpdate(Zones* zones, const float eye[3], const float target[3]) {
    ZoneMap* map = &zones->map;
    if (eye[0] != map->cameraPos[0] || eye[1] != map->cameraPos[1]) {
        float old[3];
        std::copy(map->cameraPos, map->cameraPos + 3, old);
        // Stored before the windows move, because new props take their first opacity from the
        // camera position in the map.
        std::copy(eye, eye + 3, map->cameraPos);
        map->m_propsInvalid = 1;
        MoveWindows(zones, old, eye);
    }
    if (!std::equal(target, target + 3, map->targetPos)) {
        std::copy(target, target + 3, map->targetPos);
        map->m_propsInvalid = 1;
    }
    // The flag may also have been set by an import or a listing of placements, so it is tested
    // even if nothing moved.
    if (!map->m_propsInvalid)
        return;
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = map->targetPos[i] - map->cameraPos[i];
    map->cameraDist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // With camera and target in one place the direction becomes zero.
    const float recip = map->cameraDist > 0 ? MathFastRecip(map->cameraDist) : 0;
    for (int i = 0; i < 3; ++i)
        map->cameraDir[i] = d[i] * recip;
    RebuildDrawLists(map);
    map->m_propsInvalid = 0;
}

// Adds the models of one pass to the caller's array. The draw lists must be current, which
// ZonesUpdate sees to.
void ZonesDraw(Zones* zones, uint32_t pass, float seconds, float windRate, uint32_t stamp,
               TArray<HandleRec*>* models) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(models, "models");
    ZoneMap* map = &zones->map;
    ASSERTMSG(!map->m_propsInvalid, "!m_propsInvalid");
    DrawProps(map, pass, seconds, stamp, models);
    for (ZoneCluster* cluster : map->drawClusters[pass]) {
        // Fades the cluster before its alpha is tested; one with alpha 0 adds no model.
        ZoneClusterFade(map, cluster);
        if (cluster->flags & CLUSTER_FLAG_MULTITEXTURED)
            ZoneClusterSetLightTransform(cluster);
        if (cluster->alpha)
            models->Add(cluster->model);
    }
    ZonesAdvanceWind(map, seconds, windRate);
}

namespace {

// Stores a window fresh from its first cell and populates it.
void PlaceWindow(Zones* zones, uint32_t l, const int32_t window[4]) {
    // The old content must have been cleared, as the storage is simply taken over.
    ZoneLevel& level = zones->map.levels[l];
    std::copy(window, window + 4, level.active);
    level.origin[0] = window[0], level.origin[1] = window[1];
    level.offset[0] = level.offset[1] = 0;
    if (!IsEmpty(window))
        ZoneMapPopulate(zones, l, window);
}

// Populates and clears one storage-sized tile of level minLevel with the coarser windows over
// it, coarse levels first.
void ExportTile(Zones* zones, uint32_t minLevel, const int32_t tile[4]) {
    int32_t windows[ZONE_LEVEL_COUNT][4];
    std::copy(tile, tile + 4, windows[minLevel]);
    for (uint32_t l = minLevel + 1; l < ZONE_LEVEL_COUNT; ++l) {
        const int32_t* f = windows[l - 1];
        const int32_t* lb = zones->map.levels[l].bounds;
        // One cell more on the low sides, because ZoneCoarserConflict also looks at the left and
        // lower neighbours of a parent. A tile from 5 to 9 has the parents 2 to 4 and gets the
        // window 1 to 5, the end not included.
        windows[l][0] = std::max((f[0] >> 1) - 1, lb[0]);
        windows[l][1] = std::max((f[1] >> 1) - 1, lb[1]);
        windows[l][2] = std::min((f[2] + 1) >> 1, lb[2]);
        windows[l][3] = std::min((f[3] + 1) >> 1, lb[3]);
    }
    for (uint32_t l = ZONE_LEVEL_COUNT; l-- > minLevel;)
        PlaceWindow(zones, l, windows[l]);
    // Leaves the storage empty for the next tile. Coarse windows of neighbouring tiles overlap,
    // and the set's exported cells keep those props from being listed twice.
    for (uint32_t l = ZONE_LEVEL_COUNT; l-- > minLevel;)
        if (!IsEmpty(windows[l]))
            ZoneMapClear(zones, l, windows[l]);
}

} // namespace

// Lists the props of the whole map from minLevel upwards, not just those near the camera. It
// borrows the windows for this: saves and empties them, runs over the map in tiles, and then puts
// them back.
void ZonesGetPlacements(Zones* zones, uint32_t minLevel, bool skipZeroRadius,
                        TArray<ZonePlacement>* out) {
    ASSERTMSG(zones, "zones");
    ASSERTMSG(minLevel < ZONE_LEVEL_COUNT, "minMipLevel < ZONE_LEVEL_COUNT");
    ASSERTMSG(out, "placementArray");
    ZoneMap* map = &zones->map;
    ZonesSetExport(&zones->set, out, skipZeroRadius);
    int32_t kept[ZONE_LEVEL_COUNT][4];
    for (uint32_t l = ZONE_LEVEL_COUNT; l-- > minLevel;) {
        std::copy(map->levels[l].active, map->levels[l].active + 4, kept[l]);
        if (!IsEmpty(kept[l]))
            ZoneMapClear(zones, l, kept[l]);
    }
    const ZoneLevel& base = map->levels[minLevel];
    const int32_t* b = base.bounds;
    // A tile is as large as the storage of the finest level listed. The lower limit of 1 keeps the
    // loop from standing still when there is no storage.
    const int32_t stepX = std::max<int32_t>(int32_t(base.width), 1);
    const int32_t stepY = std::max<int32_t>(int32_t(base.height), 1);
    for (int32_t y = b[1]; y < b[3]; y += stepY) {
        for (int32_t x = b[0]; x < b[2]; x += stepX) {
            const int32_t tile[4] = {std::max(x, b[0]), std::max(y, b[1]),
                                     std::min(x + stepX, b[2]), std::min(y + stepY, b[3])};
            ExportTile(zones, minLevel, tile);
        }
    }
    // The export must end before the windows are restored, or their props would be made without
    // models.
    ZonesSetExport(&zones->set, nullptr, false);
    for (uint32_t l = ZONE_LEVEL_COUNT; l-- > minLevel;)
        PlaceWindow(zones, l, kept[l]);
    // The restored props sit in new groups, so the old draw lists no longer hold.
    map->m_propsInvalid = 1;
}
