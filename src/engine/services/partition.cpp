/*
 * Keeps members in a grid of square cells over a world rectangle, so that those near an area can
 * be found without visiting the rest. Each pairing of a member with a cell it covers is one Tag,
 * linked into both the member's list and the cell's. PartitionCreate comes first; PartitionSetRect
 * then adds or moves a member by changing its tags. A search has two stages: PartitionQueryCells
 * collects occupied cells in m_query, and PartitionGather turns them into a list of members.
 * m_query points into m_cells, so both stages must run on the same grid.
 */
#include "engine/services/partition.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>
#include <new>

using IPartition::Cell;
using IPartition::Tag;

namespace {

constexpr unsigned QUERY_CHUNK = 64;

// The block sits inside the member's own object, at one offset for the whole partition, so every
// object put in must carry its block at that place.
PartitionMember* MemberBlock(const Partition* partition, void* member) {
    return reinterpret_cast<PartitionMember*>(static_cast<uint8_t*>(member) +
                                              partition->m_memberOffset);
}

// The ends are exclusive, so the all-zero rectangle of a member in no cell covers nothing.
bool Covers(const uint8_t rect[4], uint32_t column, uint32_t row) {
    return column >= rect[0] && column < rect[2] && row >= rect[1] && row < rect[3];
}

void FreeTag(Partition* partition, Tag* tag) {
    tag->~Tag(); // unlinks it from both lists
    partition->m_tagPool.Free(tag);
}

// Marks the member as being in no cell and not yet gathered. The tags are left alone, so callers
// must free them as well.
void ResetBlock(PartitionMember* block) {
    std::fill(block->cellRect, block->cellRect + 4, uint8_t(0));
    block->userWords[0] = block->userWords[1] = -1;
}

void AddTag(Partition* partition, void* member, PartitionMember* block, uint32_t column,
            uint32_t row) {
    Tag* tag = new (partition->m_tagPool.Alloc(sizeof(Tag), "IPartition::Tag")) Tag;
    tag->member = member;
    tag->column = uint8_t(column);
    tag->row = uint8_t(row);
    block->tags.LinkTail(tag);
    partition->m_cells[row * partition->m_dims[0] + column].tags.LinkTail(tag);
}

} // namespace

IPartition::Cell::Cell() : tags(LINK_OFFSET(Tag, cellLink)), rect{} {}

PartitionMember::PartitionMember() : tags(LINK_OFFSET(Tag, memberLink)) {}

BitArray2d::~BitArray2d() {
    // Iteratively, so a long chain cannot exhaust the stack.
    BitArray2d* row = next;
    next = nullptr;
    while (row) {
        BitArray2d* following = row->next;
        // Cut the link before deleting, or the row's own destructor would delete the rest of the
        // chain and leave the saved pointer dangling.
        row->next = nullptr;
        delete row;
        row = following;
    }
}

void PartitionClear(Partition* partition) {
    partition->m_created = 0;
    partition->m_cells.Clear();
    partition->m_tagPool.FreeAll();
    partition->m_query.Clear();
    partition->m_query.SetGrowChunk(QUERY_CHUNK);
}

namespace {

void CheckTiles(uint32_t chunkTilesXy) {
    ASSERT(MathIsPow2(chunkTilesXy));
    ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
    // The bound is exclusive, so with the power-of-two check the largest size allowed is half of
    // it.
    ASSERT(chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)));
}

// Cells along one axis before rounding; the bound is checked on it, so a huge map never
// reaches the rounding.
float CellSpan(float from, float to, uint32_t tilesPerCell) {
    return (to - from) / (float(tilesPerCell) * PARTITION_TILE_UNITS);
}

// The extra half matches the rounding in PartitionCreate: a span of the maximum plus 0.4 still
// rounds down to the maximum, while plus 0.5 is refused. Reversed and non-finite rectangles fail
// too.
bool SpanFits(float span) {
    return std::isfinite(span) && span >= 0 && span < float(PARTITION_MAX_CELLS) + 0.5f;
}

} // namespace

bool PartitionRectFits(const float worldRect[4], uint32_t tilesPerCell) {
    return SpanFits(CellSpan(worldRect[0], worldRect[2], tilesPerCell)) &&
           SpanFits(CellSpan(worldRect[1], worldRect[3], tilesPerCell));
}

bool PartitionCreate(Partition* partition, const float worldRect[4], uint32_t tilesPerCell) {
    const uint32_t chunkTilesXy = tilesPerCell;
    CheckTiles(chunkTilesXy);
    const float size = float(chunkTilesXy) * PARTITION_TILE_UNITS;
    // The members must be released while the old cells still exist, since they are reached through
    // the cells' tags.
    if (partition->m_created)
        PartitionRemoveAll(partition);
    // The rectangle is a map's, read from its file: one too large for the grid is refused
    // here rather than stopping the program.
    if (!PartitionRectFits(worldRect, tilesPerCell)) {
        LogMsgA(2, "Partition refused: %f x %f units need more than %u cells of %f a side",
                double(worldRect[2] - worldRect[0]), double(worldRect[3] - worldRect[1]),
                PARTITION_MAX_CELLS, double(size));
        partition->m_created = 0;
        partition->m_cells.Clear();
        return false;
    }
    partition->m_created = 1;
    std::copy(worldRect, worldRect + 4, partition->m_worldRect);
    partition->m_inverseCellSize = 1 / size;
    uint32_t* dims = partition->m_dims;
    // A span of 3.4 cells gives 3 and one of 3.6 gives 4, so the grid can end up to half a cell
    // short of the rectangle or beyond it. A span under half a cell gives 0.
    dims[0] = MathRoundToUnsigned(CellSpan(worldRect[0], worldRect[2], tilesPerCell));
    dims[1] = MathRoundToUnsigned(CellSpan(worldRect[1], worldRect[3], tilesPerCell));
    ASSERTMSG(dims[0] <= PARTITION_MAX_CELLS, "m_dims.x < 256");
    ASSERTMSG(dims[1] <= PARTITION_MAX_CELLS, "m_dims.y < 256");
    const uint32_t limits[4] = {0, 0, dims[0], dims[1]};
    std::copy(limits, limits + 4, partition->m_cellLimits);
    partition->m_cells.Clear();
    partition->m_cells.SetCount(dims[0] * dims[1]);
    float top = worldRect[3];
    for (uint32_t row = 0; row < dims[1]; ++row, top -= size) {
        float left = worldRect[0];
        for (uint32_t column = 0; column < dims[0]; ++column, left += size) {
            float* rect = partition->m_cells[row * dims[0] + column].rect;
            rect[0] = left;
            rect[1] = top - size;
            rect[2] = left + size;
            rect[3] = top;
        }
    }
    return true;
}

// Gives first column, first row, end column and end row, the ends exclusive and rows counted from
// the top. With cells of 32 and a world from 0 to 256, rect {40, 100, 96, 150} gives {1, 3, 3, 5};
// its right side at 96 only touches column 3 and does not take it.
uint32_t* PartitionWorldToCells(const Partition* partition, uint32_t out[4], const float rect[4]) {
    const float* world = partition->m_worldRect;
    const uint32_t* dims = partition->m_dims;
    float c[4];
    RectIntersect(c, rect, world);
    // A rectangle without area counts as outside. The test for an empty grid also keeps the
    // subtractions of 1 below from wrapping.
    if (c[2] <= c[0] || c[3] <= c[1] || !dims[0] || !dims[1]) {
        std::fill(out, out + 4, 0u);
        return out;
    }
    const float k = partition->m_inverseCellSize;
    // A grid rounded down from a rectangle that is not whole cells ends short of it; what lies
    // beyond the last column or row belongs to that column or row.
    out[0] = std::min(MathFloorToUnsigned((c[0] - world[0]) * k), dims[0] - 1);
    out[1] = std::min(MathFloorToUnsigned((world[3] - c[3]) * k), dims[1] - 1);
    out[2] = std::min(MathCeilToUnsigned((c[2] - world[0]) * k), dims[0]);
    out[3] = std::min(MathCeilToUnsigned((world[3] - c[1]) * k), dims[1]);
    return out;
}

void PartitionSetRect(Partition* partition, void* member, const float rect[4]) {
    ASSERT(partition->m_created);
    uint32_t cells[4];
    PartitionWorldToCells(partition, cells, rect);
    if (cells[2] <= cells[0] || cells[3] <= cells[1]) {
        PartitionRemove(partition, member);
        return;
    }
    PartitionMember* block = MemberBlock(partition, member);
    // The end values can equal the grid's dimensions, so a side must not exceed 255 cells: 256
    // would become 0 in a byte and read as empty.
    const uint8_t next[4] = {uint8_t(cells[0]), uint8_t(cells[1]), uint8_t(cells[2]),
                             uint8_t(cells[3])};
    // This points at the stored rectangle and is not a copy, so the block may be updated only
    // after the last use of it, at the end.
    const uint8_t* old = block->cellRect;
    if (std::equal(next, next + 4, old))
        return;
    // Tags of cells both rectangles cover stay; the rest go, and new ones come.
    for (Tag* tag = block->tags.Head(); tag;) {
        Tag* following = block->tags.Next(tag);
        if (!Covers(next, tag->column, tag->row))
            FreeTag(partition, tag);
        tag = following;
    }
    const bool empty = old[2] <= old[0] || old[3] <= old[1];
    for (uint32_t row = next[1]; row < next[3]; ++row)
        for (uint32_t column = next[0]; column < next[2]; ++column)
            if (empty || !Covers(old, column, row))
                AddTag(partition, member, block, column, row);
    std::copy(next, next + 4, block->cellRect);
}

void PartitionSetCircle(Partition* partition, void* member, const float center[2], float radius) {
    // The circle is filed by its bounding square, so it may hold cells at the corners that it does
    // not touch. A radius of 0 has no area and removes the member.
    const float rect[4] = {center[0] - radius, center[1] - radius, center[0] + radius,
                           center[1] + radius};
    PartitionSetRect(partition, member, rect);
}

void PartitionRemove(Partition* partition, void* member) {
    ASSERT(partition->m_created);
    PartitionMember* block = MemberBlock(partition, member);
    ResetBlock(block);
    while (Tag* tag = block->tags.Head())
        FreeTag(partition, tag);
}

void PartitionRemoveAll(Partition* partition) {
    if (!partition->m_created)
        return;
    for (Cell& cell : partition->m_cells) {
        while (Tag* tag = cell.tags.Head()) {
            // This writes into the member, so members must still be alive here. One that spans
            // several cells is reset once for each tag, with the same result.
            ResetBlock(MemberBlock(partition, tag->member));
            FreeTag(partition, tag);
        }
    }
}

void PartitionDestroy(Partition* partition) {
    partition->m_query.Clear();
    // The cell lists are emptied before the pool takes back the tags they link.
    for (Cell& cell : partition->m_cells)
        cell.tags.UnlinkAll();
    partition->m_tagPool.FreeAll();
    partition->m_cells.Clear();
    partition->m_created = 0;
}

// Replaces the previous result. The cells use the same half-open form as PartitionWorldToCells and
// are clipped to m_cellLimits, and empty cells are left out.
void PartitionQueryCells(Partition* partition, const uint32_t cells[4]) {
    ASSERT(partition->m_created);
    const uint32_t* limits = partition->m_cellLimits;
    const uint32_t x0 = std::max(cells[0], limits[0]), y0 = std::max(cells[1], limits[1]);
    const uint32_t x1 = std::min(cells[2], limits[2]), y1 = std::min(cells[3], limits[3]);
    partition->m_query.SetCount(0);
    if (x1 <= x0 || y1 <= y0)
        return;
    for (uint32_t row = y0; row < y1; ++row) {
        for (uint32_t column = x0; column < x1; ++column) {
            Cell* cell = &partition->m_cells[row * partition->m_dims[0] + column];
            if (!cell->tags.IsEmpty())
                partition->m_query.Add(cell);
        }
    }
}

// Appends to the list without clearing it. A member in four of the queried cells is met four
// times, but the first meeting writes the current stamp into its block and the other three are
// skipped. Each call takes a new stamp, so gathering the same query again lists the members again.
void PartitionGather(Partition* partition, TArray<void*>* members) {
    ASSERT(members);
    // Unsigned steps, so a long session's stamps wrap instead of overflowing; -1 is what a
    // new or departed member holds, never a stamp.
    if (++partition->m_queryStamp == 0xFFFFFFFFu)
        partition->m_queryStamp = 0;
    const int32_t stamp = int32_t(partition->m_queryStamp);
    for (Cell* cell : partition->m_query) {
        for (Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            PartitionMember* block = MemberBlock(partition, tag->member);
            if (block->userWords[0] == stamp)
                continue;
            block->userWords[0] = stamp;
            members->Add(tag->member);
        }
    }
}
